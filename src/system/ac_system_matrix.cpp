// system/ac_system_matrix.cpp
// Each stored block is streamed once through a slot rule that adds its
// value, scaled by omega as the block and the slot's member code require,
// to the real or imaginary part of the lower array and, when asymmetric,
// of the upper array; only the dielectric and high-frequency code-2
// couplings treat the two arrays differently.
#include "system/ac_system_matrix.h"

#include "matrix/impedance_matrix.h"
#include "matrix/matrix_profile.h"
#include "matrix/scalar_view.h"
#include "matrix/sparse_matrix.h"
#include "matrix/stored_matrix_kernels.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "source/network.h"
#include "source/rotor_slip.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

static const int STREAM_PIECE = 4096;

struct _AC_TARGET {
   COMPLEX *lower, *upper;   // upper null with symmetric storage
   double   omega;
};

static void add_to_both(const _AC_TARGET *t, int slot, COMPLEX a) {
   t->lower[slot] += a;
   if (t->upper != nullptr) t->upper[slot] += a;
}

static void magnetic_slot(void *context, int slot, double v, int) {
   const _AC_TARGET *t = static_cast<const _AC_TARGET *>(context);
   t->lower[slot].re = v;
   if (t->upper != nullptr) t->upper[slot].re = v;
}

static void imaginary_magnetic_slot(void *context, int slot, double v, int) {
   add_to_both(static_cast<const _AC_TARGET *>(context), slot, {0.0, v});
}

static void conductivity_slot(void *context, int slot, double v, int code) {
   const _AC_TARGET *t = static_cast<const _AC_TARGET *>(context);
   if (code == 1) add_to_both(t, slot, {v, 0.0});
   else if (code == 2) add_to_both(t, slot, {0.0, -v / t->omega});
   else add_to_both(t, slot, {0.0, t->omega * v});
}

// Code 2 in E: the real part of the lower array and omega v in the
// imaginary part of the upper one.
static void split_potential_coupling(const _AC_TARGET *t, int slot, double v) {
   t->lower[slot].re += v;
   if (t->upper != nullptr) t->upper[slot].im += t->omega * v;
}

static void high_frequency_permittivity_slot(void *context, int slot, double v, int code) {
   const _AC_TARGET *t = static_cast<const _AC_TARGET *>(context);
   if (code == 1) add_to_both(t, slot, {v, 0.0});
   else if (code == 2) split_potential_coupling(t, slot, v);
   else add_to_both(t, slot, {-t->omega * t->omega * v, 0.0});
}

static void dielectric_permittivity_slot(void *context, int slot, double v, int code) {
   const _AC_TARGET *t = static_cast<const _AC_TARGET *>(context);
   if (code == 1) add_to_both(t, slot, {v, 0.0});
   else if (code == 2 && t->upper == nullptr) t->lower[slot].im += t->omega * v;
   else if (code == 2) split_potential_coupling(t, slot, v);
}

// Without member codes a dielectric run forms T = H + j omega C - omega^2 E
// as a high-frequency run does: the permittivity enters edges and nodes
// alike as the complex conductivity sigma + j omega eps.
static void (*permittivity_slot(bool dielectric))(void *, int, double, int) {
   return dielectric && Phi_option != 0 ? dielectric_permittivity_slot
                                        : high_frequency_permittivity_slot;
}

void add_impedance_terms(double omega, _SPARSE_MATRIX *matrix, const _MATRIX_PROFILE *profile,
                         int mode, const double *solution) {
   assemble_impedance_matrix(omega, matrix->matrix_lower, profile->row_head_pointers,
                             profile->index, mode, solution);
   if (matrix->asymmetric)
      assemble_impedance_matrix(omega, matrix->matrix_upper, profile->row_head_pointers,
                                profile->index, mode, solution);
}

static void write_linear_part(const _SPARSE_MATRIX *matrix, unsigned long nnz) {
   ffile_open(ffile_t_matrix, "wb");
   blocked_write(matrix->matrix_lower, sizeof(double), 2 * nnz, ffile_t_matrix);
   if (matrix->matrix_upper != nullptr)
      blocked_write(matrix->matrix_upper, sizeof(double), 2 * nnz, ffile_t_matrix);
   ffile_close(ffile_t_matrix);
}

void system_matrix_in_AC(_FFILE *file, double omega, _SPARSE_MATRIX *matrix,
                         const _MATRIX_PROFILE *profile) {
   const bool dielectric = calculation.displacement_current != 0;
   const int nnz = profile->no_entries;
   _AC_TARGET target = {as_complex(matrix->matrix_lower),
                        matrix->asymmetric ? as_complex(matrix->matrix_upper) : nullptr, omega};
   for (int k = 0; k < nnz; k++) {
      target.lower[k] = {0.0, 0.0};
      if (target.upper != nullptr) target.upper[k] = {0.0, 0.0};
   }
   double *buffer = double_allocate(STREAM_PIECE, "AC matrix stream piece");
   stream_stored_block(file, nnz, STREAM_PIECE, buffer, NO_MEMBER_CODES, magnetic_slot, &target);
   if (calculation.AC == 2)
      stream_stored_block(file, nnz, STREAM_PIECE, buffer, NO_MEMBER_CODES,
                          imaginary_magnetic_slot, &target);
   stream_stored_block(file, nnz, STREAM_PIECE, buffer, MEMBER_CODES_OF_C, conductivity_slot,
                       &target);
   if (dielectric || calculation.high_frequency != 0)
      stream_stored_block(file, nnz, STREAM_PIECE, buffer, MEMBER_CODES_OF_E,
                          permittivity_slot(dielectric), &target);
   FREE(&buffer, "AC matrix stream piece");
   void (*assemble)(double *, const _MATRIX_PROFILE *, double, double) =
       circuit.on != 0    ? assemble_t_matrix_in_AC_by_circuit
       : network != nullptr ? assemble_t_matrix_in_AC_by_network
                            : nullptr;
   if (assemble != nullptr) {
      const double slip = slip_of_rotor_side();
      assemble(matrix->matrix_lower, profile, omega, slip);
      if (matrix->asymmetric) assemble(matrix->matrix_upper, profile, omega, slip);
   }
   if (no_impedance_elements > 0) add_impedance_terms(omega, matrix, profile, LINEAR_IMPEDANCE_TERMS, nullptr);
   matrix->scaled = 0;
   matrix->preconditioned = 0;
   if (calculation.NON_LINEAR >= 1) write_linear_part(matrix, (unsigned long)nnz);
}
