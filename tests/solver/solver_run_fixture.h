// solver/solver_run_fixture.h
// A run directory with the matrix phase's files written by the test itself
// ("system_matrices": the profile; "system_t_matrix": the values), the check
// file and the listing open, and the run settings a solve reads set to a
// linear static real run with scaling on. Tests change settings before
// make_equation() and read "check" and "output" back as text.
#ifndef ZENDREL_TESTS_SOLVER_RUN_FIXTURE_H
#define ZENDREL_TESTS_SOLVER_RUN_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrix/profile_fixture.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/matrix_refill.h"
#include "solver/plain_solve.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "support/test_support.h"
#include "utility/files.h"

class SolverRun : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ffile_open(ffile_print_out, "w");
      saved_control = cg_iteration;
      saved_non_linear = non_linear_iteration;
      set_plain_solve(&control, &non_linear);
      calculation = CALCULATION{};
      calculation.STATIC = 1;
   }
   void TearDown() override {
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_check, ffile_print_out, ffile_system_matrices, ffile_t_matrix,
                        ffile_r_matrix})
         ffile_close(f);
      cg_iteration = saved_control;
      non_linear_iteration = saved_non_linear;
      calculation = CALCULATION{};
      run_directory = "";
   }

   // Writes the pattern and the values (k doubles per entry) of the files.
   void write_system(const ProfileMatrix &a, const std::vector<double> &t_values = {}) {
      write_system_files(dir, a, t_values);
   }

   // system_equation_create and the first refill, with the files open.
   _SYSTEM_EQUATION *make_equation(const ProfileMatrix &a) {
      ffile_open(ffile_system_matrices, "rb");
      ffile_open(ffile_t_matrix, "rb");
      equation = system_equation_create(a.n, a.no_entries());
      t_matrix_read(equation);
      return equation;
   }

   // One solve of the equation for b from the guess x0; returns x.
   std::vector<double> solve(std::vector<double> b, std::vector<double> x0 = {},
                             _ICCGstatus *outcome = nullptr) {
      const int k = equation->complex ? 2 : 1;
      if (x0.empty()) x0.assign(k * equation->no_unknowns, 0.0);
      sparse_matrix_solver(t_matrix_read(equation), b.data(), x0.data(), equation, cg_iteration,
                           outcome);
      return x0;
   }

   std::string check() {
      fflush(ffile_check->stream);
      return read_whole_file(dir.file("check"));
   }
   std::string listing() {
      fflush(ffile_print_out->stream);
      return read_whole_file(dir.file("output"));
   }

   ScratchDirectory       dir;
   _CG_ITERATION          control = {};
   _NON_LINEAR_ITERATION  non_linear = {};
   _CG_ITERATION         *saved_control = nullptr;
   _NON_LINEAR_ITERATION *saved_non_linear = nullptr;
   _SYSTEM_EQUATION      *equation = nullptr;
};

#endif
