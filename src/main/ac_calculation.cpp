// main/ac_calculation.cpp
// Rotor meshes stand at their position of time 0: their sliding faces are
// bound there once, and their conductors see the slip frequency.
#include "main/ac_calculation.h"

#include "main/compaction.h"
#include "main/non_linear_ac_iteration.h"
#include "main/transient.h"
#include "material/temperature.h"
#include "matrix/scalar_view.h"
#include "matrix/sliding_face_matrix.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potentials_file.h"
#include "model/meshed_model.h"
#include "mesh/sliding_faces.h"
#include "mesh/solutions_file.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "system/ac_system_matrix.h"
#include "system/load_vectors.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

// The complex unknowns' doubles.
static unsigned long doubles_of_solution() { return 2ul * (unsigned long)total_no_unknowns; }

// The field is the one of the starting temperatures, which the element
// matrices took; the compacted elements are bound to them again.
static void bind_temperatures_of_kept_elements() {
   if (calculation.TEMP_DEPEND == 0) return;
   set_temperature_data(no_v_elements, v_elements);
   set_temperature_at_a_time(time_controls.INITIAL_TIME);
}

static _SYSTEM_EQUATION *prepare_equation(int no_entries, double omega) {
   double *initial = static_cast<double *>(
       CALLOC(doubles_of_solution(), sizeof(double), "intial_solution"));
   double time = 0.0;
   set_initial_solution2(total_no_unknowns, &time, initial);
   if (calculation.rotor_motion == 0) data_compress();
   bind_temperatures_of_kept_elements();
   allocate_for_source_term(total_no_unknowns);
   _SYSTEM_EQUATION *equation = system_equation_create(no_unknowns, no_entries);
   for (unsigned long k = 0; k < doubles_of_solution(); k++) equation->solution[k] = initial[k];
   FREE(&initial, "intial_solution");
   total_load_vector_in_AC(omega, no_unknowns, as_complex(equation->RHS));
   free_for_source_term();
   _SPARSE_MATRIX *matrix = equation->t_matrix;
   system_matrix_in_AC(ffile_system_matrices, omega, matrix, matrix->profile);
   ffile_close(ffile_system_matrices);
   if (apply_nonconformal_mesh == 2)
      set_matrix_with_disconnect_variables_on_nonconformal_faces(&nonconformal_faces, matrix);
   if (calculation.rotor_motion) set_sliding_matrix_in_AC(matrix, no_unknowns);
   return equation;
}

_SYSTEM_EQUATION *make_AC_equation() {
   const int no_entries = open_system_matrices();
   total_no_unknowns = no_unknowns;
   if (calculation.rotor_motion) {
      moved_position(0.0);
      total_no_unknowns = no_unknowns + set_sliding_matrix_initial(no_unknowns);
   }
   return prepare_equation(no_entries, omega_control->omega);
}

// The non-linear iterate becomes the equation's solution; no solver
// outcome lists are written.
static void solve_non_linear(_SYSTEM_EQUATION *equation) {
   const double *x = loop_of_non_linear_AC_iteration(omega_control->omega, equation->RHS,
                                                     equation->solution, equation);
   for (unsigned long k = 0; k < doubles_of_solution(); k++) equation->solution[k] = x[k];
}

static void solve_linear(_SYSTEM_EQUATION *equation) {
   _SOLVE_OUTCOMES outcomes;
   _ICCGstatus status = {0, 0.0, false};
   parallelFlag = 1;   // the solve may take its threads, as a time step's does
   sparse_matrix_solver(equation->t_matrix, equation->RHS, equation->solution, equation,
                        cg_iteration, &status);
   parallelFlag = 0;
   record_solve_outcome(status, &outcomes);
   write_solve_outcomes(outcomes);
}

int AC_calculation() {
   // Moving coils and deforming regions were refused with the analysis card.
   if (calculation.NON_LINEAR != 0) check_non_linear_AC_method();
   _SYSTEM_EQUATION *equation = make_AC_equation();
   (calculation.NON_LINEAR != 0 ? solve_non_linear : solve_linear)(equation);
   // The block stays kept through the non-linear iteration's refills.
   if (calculation.rotor_motion) release_sliding_face_matrices();
   file_solutions_write_1(0, 0.0, (int)doubles_of_solution(), equation->solution,
                          ffile_solutions);
   if (calculation.rotor_motion) output_sliding_edge_potentials(&sliding_faces, ffile_solutions);
   ffile_close(ffile_solutions);
   system_equation_free(&equation);
   if (calculation.NON_LINEAR != 0) free_non_linear_AC_iteration();
   return 0;
}
