// The stored lower and upper halves of the steady moving-conductor matrix,
// made by the real program on the moving-sheet model. At rest the halves
// are one symmetric matrix. In motion they differ only where the speed
// changes them, and that change D must be the up-wind difference alone: confined to the conductor's
// own rows, and blind to any field that repeats layer by layer (every
// term pairs an unknown with its upstream image at the opposite sign, and
// the conduction terms of the electric potential vanish on a constant).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/moving_sheet_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

using namespace moving_sheet;

// The profile (rows, row offsets from 0, columns from 1) and the first
// two value blocks of "system_matrices".
struct STORED_HALVES {
   int                  rows = 0, entries = 0;
   std::vector<int32_t> heads, columns;
   std::vector<double>  lower, upper;
};

bool read_halves(const std::string &path, STORED_HALVES *m) {
   FILE *f = fopen(path.c_str(), "rb");
   if (f == nullptr) return false;
   int32_t counts[2] = {0, 0};
   bool ok = fread(counts, sizeof(int32_t), 2, f) == 2 && counts[0] > 0 && counts[1] > 0;
   if (ok) {
      m->rows = counts[0], m->entries = counts[1];
      m->heads.resize((size_t)m->rows + 1);
      m->columns.resize((size_t)m->entries);
      m->lower.resize((size_t)m->entries);
      m->upper.resize((size_t)m->entries);
      ok = fread(m->heads.data(), sizeof(int32_t), m->heads.size(), f) == m->heads.size() &&
           fread(m->columns.data(), sizeof(int32_t), m->columns.size(), f) == m->columns.size() &&
           fread(m->lower.data(), sizeof(double), m->lower.size(), f) == m->lower.size() &&
           fread(m->upper.data(), sizeof(double), m->upper.size(), f) == m->upper.size();
   }
   fclose(f);
   return ok;
}

STORED_HALVES make_matrices(double velocity, int layers) {
   SHEET_CASE c;
   c.layers = layers;
   c.velocity = velocity;
   c.sigma = 1e6;
   std::string input = sheet_input(c);
   const std::string solve = "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n";
   input.replace(input.find(solve), solve.size(), "* SOLVE_EQUATION * POST_PROCESSING *\n0 0\n");
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), sheet_mesh(c).text());
   write_whole_file(dir.file("input"), input);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   const int status = std::system(command.c_str());
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_whole_file(dir.file("said"));
   STORED_HALVES m;
   EXPECT_TRUE(read_halves(dir.file("system_matrices"), &m));
   return m;
}

// y = M x of the full matrix whose entry (i, j), j <= i, is lower and
// whose entry (j, i) is upper.
std::vector<double> product(const STORED_HALVES &m, const std::vector<double> &lower,
                            const std::vector<double> &upper, const std::vector<double> &x) {
   std::vector<double> y((size_t)m.rows, 0.0);
   for (int i = 0; i < m.rows; i++)
      for (int e = m.heads[(size_t)i]; e < m.heads[(size_t)i + 1]; e++) {
         const int j = m.columns[(size_t)e] - 1;
         y[(size_t)i] += lower[(size_t)e] * x[(size_t)j];
         if (j != i) y[(size_t)j] += upper[(size_t)e] * x[(size_t)i];
      }
   return y;
}

TEST(UpWindMatrixRun, HalvesDifferOnlyByTheUpWindDifferenceOfTheConductor) {
   const int L = 6;
   const STORED_HALVES rest = make_matrices(0.0, L);
   ASSERT_GT(rest.rows, 0);
   EXPECT_EQ(rest.lower, rest.upper);
   // Every moving term grows with the speed (the node terms too, as the
   // square of the rate over the rate), so the change from one speed to
   // twice it is the up-wind difference at the first speed.
   const STORED_HALVES slow = make_matrices(100.0, L), motion = make_matrices(200.0, L);
   ASSERT_GT(motion.rows, 0);
   ASSERT_EQ(slow.heads, motion.heads);
   ASSERT_EQ(slow.columns, motion.columns);
   EXPECT_NE(motion.lower, motion.upper);
   for (size_t e = 0; e < motion.lower.size(); e++)
      if (motion.lower[e] != motion.upper[e]) {
         ASSERT_TRUE(motion.lower[e] != slow.lower[e] || motion.upper[e] != slow.upper[e]) << e;
      }

   std::vector<double> d_lower(motion.lower), d_upper(motion.upper);
   for (size_t e = 0; e < d_lower.size(); e++) {
      d_lower[e] -= slow.lower[e];
      d_upper[e] -= slow.upper[e];
   }
   // Rows and columns the change touches: the conductor's own unknowns,
   // at most its 8L + 4 edges and 4L nodes of one period.
   std::vector<char> touched((size_t)motion.rows, 0);
   double scale = 0.0;
   for (int i = 0; i < motion.rows; i++)
      for (int e = motion.heads[(size_t)i]; e < motion.heads[(size_t)i + 1]; e++) {
         if (d_lower[(size_t)e] == 0.0 && d_upper[(size_t)e] == 0.0) continue;
         touched[(size_t)i] = touched[(size_t)motion.columns[(size_t)e] - 1] = 1;
         scale = std::fmax(scale, std::fmax(std::fabs(d_lower[(size_t)e]), std::fabs(d_upper[(size_t)e])));
      }
   int no_touched = 0;
   for (char t : touched) no_touched += t;
   EXPECT_GT(no_touched, 0);
   EXPECT_LE(no_touched, 12 * L + 4);
   EXPECT_LT(no_touched, motion.rows / 4);

   const std::vector<double> ones((size_t)motion.rows, 1.0);
   const std::vector<double> y = product(motion, d_lower, d_upper, ones);
   double worst = 0.0;
   for (double v : y) worst = std::fmax(worst, std::fabs(v));
   EXPECT_LE(worst, 1e-10 * scale) << "scale " << scale;
}

}   // namespace
