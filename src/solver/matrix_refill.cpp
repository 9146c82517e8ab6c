// solver/matrix_refill.cpp
// A linear static run reads its matrix once; rotor meshes, deforming
// regions, non-linearity, a network that switches, a new theta-method
// matrix or shared R and T arrays make every call read again. The files
// are checked for length, so a cut file ends in the damaged-file stop
// rather than in stale values.
#include "solver/matrix_refill.h"

#include <cstring>

#include "matrix/sliding_face_matrix.h"
#include "matrix/sparse_matrix.h"
#include "model/circuit.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "solver/system_equation.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/files.h"

static bool t_matrix_read_once = false, r_matrix_read_once = false,
            second_r_matrix_read_once = false;

void forget_matrix_refills() {
   t_matrix_read_once = r_matrix_read_once = second_r_matrix_read_once = false;
}

bool t_matrix_values_read_again(const _SYSTEM_EQUATION *equation) {
   const _SPARSE_MATRIX *t = equation->t_matrix;
   return !potential_run_with_temperatures() && calculation.rotor_motion == 0 &&
          calculation.deformed_motion == 0 && apply_nonconformal_mesh != 2 &&
          !equation->r_matrix_shared && !equation->complex && t->asymmetric == 0;
}

void t_matrix_values_given_away() { t_matrix_read_once = false; }

static bool dielectric_conductivity_run() {
   return calculation.TRANSIENT == 1 && calculation.displacement_current != 0;
}

static bool reorders_at_solve_time() {
   return calculation.rotor_motion != 0 || apply_nonconformal_mesh == 2;
}

// Reasons other than shared arrays for which the values in memory cannot
// serve; a network's variable resistors, switches and non-linear elements
// are added to every step's or iteration's copy.
// A mesh that moves as a whole (MOTION 1) leaves the matrix as it is;
// rotor meshes and deforming regions change it, and moving coils the
// circuit or network terms added to every step's copy.
static bool t_matrix_may_have_changed() {
   return matricesChanged != 0 || calculation.NON_LINEAR == 1 || calculation.NON_LINEAR == 2 ||
          (network != nullptr && network->time_dependent_elements != 0) ||
          calculation.network_non_linear != 0 ||
          calculation.rotor_motion != 0 || calculation.deformed_motion != 0 ||
          (calculation.coil_motion != 0 && (network != nullptr || circuit.on != 0)) ||
          calculation.dynamic_motion != 0 || apply_nonconformal_mesh == 2;
}

static void read_values(_FFILE *file, double *values, unsigned long count, const char *item) {
   read_checked(values, sizeof(double), count, file, item);
}

_SPARSE_MATRIX *t_matrix_read(_SYSTEM_EQUATION *equation) {
   _SPARSE_MATRIX *t = equation->t_matrix;
   // Electrostatic and conduction runs with temperature dependence assemble
   // their matrix in memory.
   if (potential_run_with_temperatures()) return t;
   if (t_matrix_read_once && !equation->r_matrix_shared && !t_matrix_may_have_changed()) return t;
   const unsigned long k = equation->complex ? 2 : 1, nnz = t->no_nonzeros;
   blocked_rewind(ffile_t_matrix);
   read_values(ffile_t_matrix, t->matrix_lower, k * nnz, "matrix_lower");
   if (t->asymmetric) {
      if (calculation.STEADY_CURRENT || dielectric_conductivity_run())
         read_values(ffile_t_matrix, t->matrix_upper, k * nnz, "matrix_upper");
      else
         memcpy(t->matrix_upper, t->matrix_lower, sizeof(double) * k * nnz);
   }
   // Rotor runs: the added block's values of the present position come
   // back with the matrix proper, unscaled and without what an iteration
   // added (with shared arrays, over R's block).
   if (calculation.rotor_motion != 0) inverse_scaling(t);
   // Fresh values are unscaled and have no factor, whatever made them be
   // read (shared R and T arrays included).
   t->scaled = 0;
   t->preconditioned = 0;
   t->renumbered = reorders_at_solve_time() ? 0 : 1;
   t_matrix_read_once = true;
   return t;
}

static _SPARSE_MATRIX *read_r_block(_SYSTEM_EQUATION *equation, bool *read_once,
                                    bool second_block) {
   if (calculation.TRANSIENT == 0 || Direct_Current) return nullptr;
   _SPARSE_MATRIX *r = equation->r_matrix;
   // A deforming mesh adds its conductances to the values in memory.
   const bool may_have_changed = matricesChanged != 0 || calculation.rotor_motion != 0 ||
                                 calculation.deformed_motion != 0 ||
                                 apply_nonconformal_mesh == 2 || dielectric_conductivity_run() ||
                                 equation->r_matrix_shared != 0;
   if (*read_once && !may_have_changed) return r;
   const unsigned long nnz = r->no_nonzeros;
   const bool asymmetric = r->asymmetric != 0;
   blocked_rewind(ffile_r_matrix);
   if (second_block) skip_checked(ffile_r_matrix, sizeof(double), (asymmetric ? 2 : 1) * nnz, "first R block");
   read_values(ffile_r_matrix, r->matrix_lower, nnz, "matrix_lower");
   const bool with_upper = second_block ? asymmetric
                                        : calculation.STEADY_CURRENT ||
                                              (dielectric_conductivity_run() && asymmetric);
   if (with_upper) read_values(ffile_r_matrix, r->matrix_upper, nnz, "matrix_upper");
   // R sharing T's arrays holds T's block until its own is put back.
   if (calculation.rotor_motion != 0) restore_sliding_block(r);
   *read_once = true;
   return r;
}

_SPARSE_MATRIX *r_matrix_read(_SYSTEM_EQUATION *equation, double /*dt*/) {
   return read_r_block(equation, &r_matrix_read_once, false);
}

_SPARSE_MATRIX *r_matrix_read_for_dielectric_conductivity(_SYSTEM_EQUATION *equation,
                                                          double /*dt*/) {
   return read_r_block(equation, &second_r_matrix_read_once, true);
}
