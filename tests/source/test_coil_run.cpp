// COIL-driven magnetostatic runs of the real program on a generated block
// mesh: the block |x|, |y|, |z| <= 0.04 m (material 1, total potential)
// in air to +-0.3 m (material 2, reduced), one static step. The model,
// numbering and solution are read back from "mesh_data", "potentials" and
// "solutions" and B is taken at the centre of every block element; truth
// is the uniform field itself, or the filament ring's closed form.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model/field_sources.h"
#include "source/block_run_support.h"
#include "source/loop_field.h"
#include "support/test_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;

double distance(const std::array<double, 3> &a, const std::array<double, 3> &b) {
   return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

double centre_Bz(const BLOCK_FIELD &f) {
   size_t nearest = 0;
   for (size_t k = 0; k < f.centre.size(); k++)
      if (std::hypot(f.centre[k][0], f.centre[k][1], f.centre[k][2]) <
          std::hypot(f.centre[nearest][0], f.centre[nearest][1], f.centre[nearest][2]))
         nearest = k;
   return f.B[nearest][2];
}

const std::array<double, 3> B0 = {0.3, -0.2, 1.0};

// Hexahedra, prisms and tetrahedra, each gauge of the uniform field's
// potential: B0 in every block element, and the gauges agree; with the
// reduced scalar potential (POTENTIAL 1) as well.
TEST(CoilRun, UniformFieldThroughTheProgram) {
   for (const int kind : {0, 1, 2}) {
      std::vector<std::array<double, 3>> first;
      for (const int form : {0, 1, 2}) {
         SCOPED_TRACE("element type " + std::to_string(kind) + ", A_FORM " + std::to_string(form));
         RUN r;
         r.element_type = kind;
         r.block_cells = 4, r.air_cells = 5;
         r.coil = "UNIF 0.3 -0.2 1.0 " + std::to_string(form);
         std::string failure;
         const BLOCK_FIELD f = run_and_read_back(r, &failure);
         ASSERT_EQ(failure, "");
         ASSERT_FALSE(f.B.empty());
         for (const auto &B : f.B) EXPECT_LT(distance(B, B0), 1e-6 * std::abs(B0[2]));
         if (form == 0) first = f.B;
         for (size_t k = 0; k < f.B.size() && k < first.size(); k++)
            EXPECT_LT(distance(f.B[k], first[k]), 1e-8 * std::abs(B0[2]));
      }
   }
   RUN scalar;
   scalar.potential = 1;
   std::string failure;
   const BLOCK_FIELD f = run_and_read_back(scalar, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(f.B.empty());
   for (const auto &B : f.B) EXPECT_LT(distance(B, B0), 1e-6 * std::abs(B0[2]));
}

double largest_loop_error(const BLOCK_FIELD &f) {
   double worst = 0;
   for (size_t k = 0; k < f.B.size(); k++)
      worst = std::max(worst, distance(f.B[k], loop_B(0.1, 1000.0, f.centre[k])));
   return worst;
}

// A filament ring of 0.1 m carrying 1000 A: within 3 % of B(0) with the
// tree gauge; the fast path (no tree, regularized load) gives the
// tree-gauged B to 1e-5 of the largest |B|, and with every division
// doubled an error at most 0.6 of the coarse one.
TEST(CoilRun, FilamentLoopThroughTheProgram) {
   const double B_centre = MU0 * 1000.0 / (2 * 0.1);
   RUN r;
   r.coil = "LOOP 1000 0.1 0 0 0";
   std::string failure;
   const BLOCK_FIELD gauged = run_and_read_back(r, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(gauged.B.empty());
   const double coarse = largest_loop_error(gauged);
   EXPECT_LT(coarse, 0.03 * B_centre);

   RUN fast = r;
   fast.tree_gauge = -1, fast.regularization = 1;
   const BLOCK_FIELD regularized = run_and_read_back(fast, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(regularized.B.size(), gauged.B.size());
   double largest = 0, worst = 0;
   for (size_t k = 0; k < gauged.B.size(); k++) {
      largest = std::max(largest, std::hypot(gauged.B[k][0], gauged.B[k][1], gauged.B[k][2]));
      worst = std::max(worst, distance(gauged.B[k], regularized.B[k]));
   }
   EXPECT_LT(worst, 1e-5 * largest);

   RUN fine = fast;   // the same field as the tree-gauged run, at a fraction of its iterations
   fine.block_cells *= 2, fine.air_cells *= 2;
   const BLOCK_FIELD refined = run_and_read_back(fine, &failure);
   ASSERT_EQ(failure, "");
   EXPECT_LT(largest_loop_error(refined), 0.6 * coarse);
}

// An iron block of mu_r 1000: Bz at its centre rises by a factor in
// [2, 4.5] over the air block, moving less than 5 % when divisions double.
TEST(CoilRun, IronBlockThroughTheProgram) {
   double factor[2];
   for (int scale : {1, 2}) {
      RUN air;
      air.coil = "LOOP 1000 0.1 0 0 0";
      air.block_cells *= scale, air.air_cells *= scale;
      // Without the tree the iron's contrast costs far fewer iterations; the
      // field is the tree-gauged one (FilamentLoopThroughTheProgram).
      air.tree_gauge = -1, air.regularization = 1;
      RUN iron = air;
      iron.mu_r = 1000.0;
      std::string failure;
      const BLOCK_FIELD a = run_and_read_back(air, &failure);
      ASSERT_EQ(failure, "");
      const BLOCK_FIELD i = run_and_read_back(iron, &failure);
      ASSERT_EQ(failure, "");
      ASSERT_FALSE(a.B.empty());
      factor[scale - 1] = centre_Bz(i) / centre_Bz(a);
      EXPECT_GE(factor[scale - 1], 2.0);
      EXPECT_LE(factor[scale - 1], 4.5);
   }
   EXPECT_LT(std::abs(factor[1] - factor[0]), 0.05 * factor[0]);
}

// The errors of the first solve that "check" lists, the one before its
// verdict line.
std::vector<double> first_solve_errors(const std::string &check) {
   const std::string heading = "*** ICCG iteration **\n       No.       Error\n";
   std::vector<double> errors;
   size_t at = check.find(heading);
   if (at == std::string::npos) return errors;
   std::istringstream lines(check.substr(at + heading.size()));
   for (std::string line; std::getline(lines, line) && line.rfind("***", 0) != 0;) {
      int iteration = 0;
      double error = 0;
      if (std::sscanf(line.c_str(), "%d %lf", &iteration, &error) == 2) errors.push_back(error);
   }
   return errors;
}

// A ring of 0.5 m round the block, the bundled example's radius: its field
// is nearly uniform there, so the regularization's right-hand side, a small
// difference of large surface terms, is largely rounding, and the block's
// interface surface touches no held node, so its surface stiffness is
// singular. The regularization, the first solve of the run, reaches
// ICCG_CONV 1e-8 with no error above ten times the best before it, and the
// regularized load is free of divergence at every node whose edges all
// carry unknowns.
TEST(CoilRun, RegularizationOfANearlyUniformRingFieldConverges) {
   RUN r;
   r.coil = "LOOP 1000 0.5 0 0 0";
   r.tree_gauge = -1, r.regularization = 1;
   r.iccg_conv = "1.e-8";
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(r));
   ASSERT_EQ(run_program(dir.path()), "");
   const std::string check = read_whole_file(dir.file("check"));
   EXPECT_EQ(check.find("*** ICCG doesn't converge ***"), std::string::npos);
   const std::vector<double> errors = first_solve_errors(check);
   ASSERT_GT(errors.size(), 2u);
   double best = errors[0], rise = 1.0;
   for (double e : errors) {
      rise = std::max(rise, e / best);
      best = std::min(best, e);
   }
   EXPECT_LE(rise, 10.0);
   EXPECT_LT(errors.back(), 1e-8);
   std::string failure;
   const double divergence = stored_load_divergence(dir.path(), &failure);
   ASSERT_EQ(failure, "");
   EXPECT_LT(divergence, 1e-8);
}

// The threaded ICCG on four threads and each of the other symmetric
// solvers give the field of the one-thread ICCG. MRTR reads DIV_FACTOR 10
// as its small-change bound, which every step meets, so DIV_ITERATIONS is
// raised to let it reach the tolerance.
TEST(CoilRun, EverySolverAndThreadCountGiveTheSameField) {
   RUN r;
   r.coil = "LOOP 1000 0.1 0 0 0";
   r.div_iterations = 100000;
   r.block_cells = 4, r.air_cells = 5;
   std::string failure;
   const BLOCK_FIELD reference = run_and_read_back(r, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(reference.B.empty());
   double largest = 0;
   for (const auto &B : reference.B) largest = std::max(largest, std::hypot(B[0], B[1], B[2]));
   struct Choice { int parallel, solver; } choices[] = {{4, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
   for (const Choice &choice : choices) {
      SCOPED_TRACE("PARALLEL_NO " + std::to_string(choice.parallel) + ", SOLVER " +
                   std::to_string(choice.solver));
      RUN other = r;
      other.parallel = choice.parallel, other.solver = choice.solver;
      std::string check;
      const BLOCK_FIELD f = run_and_read_back(other, &failure, &check);
      ASSERT_EQ(failure, "");
      ASSERT_EQ(f.B.size(), reference.B.size());
      double worst = 0;
      for (size_t k = 0; k < f.B.size(); k++) worst = std::max(worst, distance(f.B[k], reference.B[k]));
      EXPECT_LT(worst, 1e-6 * largest);
      // A system this small is solved on one thread, with the full factor,
      // whatever PARALLEL_NO asks.
      EXPECT_EQ(check.find("No. of dropping elements"), std::string::npos);
   }
}

}   // namespace
