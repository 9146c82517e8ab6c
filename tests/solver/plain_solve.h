// solver/plain_solve.h
// The project's ICCG path run on a matrix a test has built: the settings of
// a linear static real solve with scaling on, the matrix phase's files
// ("system_matrices": the profile; "system_t_matrix": the values) written
// by the test, and one solve through them for tests that are not solver
// fixtures themselves.
#ifndef ZENDREL_TESTS_SOLVER_PLAIN_SOLVE_H
#define ZENDREL_TESTS_SOLVER_PLAIN_SOLVE_H

#include <string>
#include <vector>

#include "matrix/profile_fixture.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/matrix_refill.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "support/test_support.h"
#include "utility/files.h"

// The run settings a solve reads, for a linear static real run with
// scaling on; the caller owns the two records and the run's calculation.
inline void set_plain_solve(_CG_ITERATION *control, _NON_LINEAR_ITERATION *non_linear) {
   *control = _CG_ITERATION{};
   control->iccg_conv = 1e-6;
   control->div_factor = 1.0;
   control->div_iterations = 100;
   control->scaling = 1;
   control->update_lhs_norm = 1;
   control->gcr_k = 10;
   cg_iteration = control;
   *non_linear = _NON_LINEAR_ITERATION{};
   non_linear->ICCG_CONV_RATIO = 0.1;
   non_linear_iteration = non_linear;
   // A serial symmetric solve of a conforming mesh, from a zero guess.
   matrix_asymmetry = parallel_type = parallelFlag = 0;
   Direct_Current = apply_nonconformal_mesh = 0;
   initial_solution_type = matricesChanged = total_no_unknowns = 0;
   time_controls = TIME_CONTROLS{};
   forget_matrix_refills();
}

// The pattern and the values (k doubles per entry) as the matrix phase
// writes them.
inline void write_system_files(const ScratchDirectory &dir, const ProfileMatrix &a,
                               const std::vector<double> &t_values = {}) {
   write_whole_file(dir.file("system_matrices"), profile_bytes(a));
   std::string values;
   append_doubles(values, t_values.empty() ? a.values : t_values);
   write_whole_file(dir.file("system_t_matrix"), values);
}

// x with A x = b from x = 0, to the relative tolerance, in the run
// directory `dir` (already the run's); the settings are put back after.
inline std::vector<double> solve_by_iccg(const ScratchDirectory &dir, const ProfileMatrix &a,
                                         std::vector<double> b, double tolerance,
                                         _ICCGstatus *outcome = nullptr) {
   _CG_ITERATION *const saved_control = cg_iteration;
   _NON_LINEAR_ITERATION *const saved_non_linear = non_linear_iteration;
   const int saved_direct_current = Direct_Current;
   _CG_ITERATION control;
   _NON_LINEAR_ITERATION non_linear;
   set_plain_solve(&control, &non_linear);
   control.iccg_conv = tolerance;
   write_system_files(dir, a);
   ffile_open(ffile_system_matrices, "rb");
   ffile_open(ffile_t_matrix, "rb");
   _SYSTEM_EQUATION *equation = system_equation_create(a.n, a.no_entries());
   std::vector<double> x(a.n, 0.0);
   sparse_matrix_solver(t_matrix_read(equation), b.data(), x.data(), equation, &control, outcome);
   system_equation_free(&equation);
   ffile_close(ffile_system_matrices);
   ffile_close(ffile_t_matrix);
   forget_matrix_refills();
   cg_iteration = saved_control;
   non_linear_iteration = saved_non_linear;
   Direct_Current = saved_direct_current;
   total_no_unknowns = 0;
   return x;
}

#endif
