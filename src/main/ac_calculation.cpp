// main/ac_calculation.cpp
// Sliding rotor meshes stop when the system equation is made, before any
// AC work that would need their sliding faces.
#include "main/ac_calculation.h"

#include "io/files.h"
#include "io/read_control_input.h"
#include "main/compaction.h"
#include "main/transient.h"
#include "matrix/ac_system_matrix.h"
#include "matrix/load_vectors.h"
#include "matrix/scalar_view.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "solver/solve_state.h"
#include "solver/solver_settings.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "utility/allocate.h"
#include "utility/exit.h"

// The complex unknowns' doubles.
static unsigned long doubles_of_solution() { return 2ul * (unsigned long)total_no_unknowns; }

static _SYSTEM_EQUATION *prepare_equation(int no_entries, double omega) {
   double *initial = static_cast<double *>(
       CALLOC(doubles_of_solution(), sizeof(double), "intial_solution"));
   double time = 0.0;
   set_initial_solution2(total_no_unknowns, &time, initial);
   if (calculation.rotor_motion == 0) data_compress();
   allocate_for_source_term(total_no_unknowns);
   _SYSTEM_EQUATION *equation = system_equation_create(no_unknowns, no_entries);
   for (unsigned long k = 0; k < doubles_of_solution(); k++) equation->solution[k] = initial[k];
   FREE(&initial, "intial_solution");
   total_load_vector_in_AC(omega, no_unknowns, as_complex(equation->RHS));
   free_for_source_term();
   _SPARSE_MATRIX *matrix = equation->t_matrix;
   system_matrix_in_AC(ffile_system_matrices, omega, matrix, matrix->profile);
   ffile_close(ffile_system_matrices);
   return equation;
}

int AC_calculation() {
   const int no_entries = open_system_matrices();
   total_no_unknowns = no_unknowns;
   _SYSTEM_EQUATION *equation = prepare_equation(no_entries, omega_control->omega);
   _SOLVE_OUTCOMES outcomes;
   if (calculation.NON_LINEAR != 0) stop_not_built("the non-linear AC iteration");
   _ICCGstatus status = {0, 0.0, false};
   sparse_matrix_solver(equation->t_matrix, equation->RHS, equation->solution, equation,
                        cg_iteration, &status);
   record_solve_outcome(status, &outcomes);
   write_solve_outcomes(outcomes);
   file_solutions_write_1(0, 0.0, (int)doubles_of_solution(), equation->solution,
                          ffile_solutions);
   ffile_close(ffile_solutions);
   system_equation_free(&equation);
   return 0;
}
