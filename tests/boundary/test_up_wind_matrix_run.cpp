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
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/moving_sheet_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

using namespace moving_sheet;

// The profile (rows, row offsets from 0, columns from 1), the first two
// value blocks of "system_matrices" and, in a transient run, the
// symmetric conductivity block that follows them.
struct STORED_HALVES {
   int                  rows = 0, entries = 0;
   std::vector<int32_t> heads, columns;
   std::vector<double>  lower, upper, conductivity;
   std::string          listing;   // the unknown maps printed to "output"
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
      m->conductivity.resize((size_t)m->entries);
      if (fread(m->conductivity.data(), sizeof(double), m->conductivity.size(), f) !=
          m->conductivity.size())
         m->conductivity.clear();
   }
   fclose(f);
   return ok;
}

std::string edited(std::string text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos) text.replace(at, from.size(), to);
   return text;
}

// transient: a time-stepped run, whose stored blocks end with C; it also
// lists the unknown maps.
STORED_HALVES make_matrices(double velocity, int layers, bool transient = false) {
   SHEET_CASE c;
   c.layers = layers;
   c.velocity = velocity;
   c.sigma = 1e6;
   std::string input = edited(sheet_input(c), "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                              "* SOLVE_EQUATION * POST_PROCESSING *\n0 0\n");
   if (transient) {
      input = edited(input, "STEADY_CURRENT *\n1 0 0 0 0 0 0 1\n", "STEADY_CURRENT *\n0 0 0 1 0 0 0 1\n");
      input = edited(input, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0", "* MESH * A * V * B * B_INTEG * J_Q *\n1 0");
   }
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), sheet_mesh(c).text());
   write_whole_file(dir.file("input"), input);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.path() + "said 2>&1";
   const int status = std::system(command.c_str());
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_whole_file(dir.file("said"));
   STORED_HALVES m;
   EXPECT_TRUE(read_halves(dir.file("system_matrices"), &m));
   if (transient) m.listing = read_whole_file(dir.file("output"));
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

// Each edge unknown and the unknown of its upstream image, with the sign of
// the image, from the listed maps: "number: kind unknown coefficient ...".
// The edges on the far periodic face repeat the maps of their partners;
// an unknown is taken once.
struct UPSTREAM {
   int    own = 0, image = 0;
   double sign = 0.0;
};

std::vector<UPSTREAM> upstream_images(const std::string &listing) {
   std::vector<UPSTREAM> found;
   std::istringstream in(listing);
   for (std::string line; std::getline(in, line);) {
      if (line.find("A_EDGE") == std::string::npos || line.find("UPWIND") == std::string::npos)
         continue;
      std::istringstream words(line.substr(line.find(':') + 1));
      UPSTREAM u;
      std::string kind;
      int unknown = 0;
      double coefficient = 0.0;
      while (words >> kind >> unknown >> coefficient) {
         if (kind == "A_EDGE") u.own = unknown;
         if (kind == "UPWIND") u.image = unknown, u.sign = coefficient;
      }
      bool known = false;
      for (const UPSTREAM &f : found) known = known || f.own == u.own;
      if (!known) found.push_back(u);
   }
   return found;
}

// The change of doubling the speed, D = (at 2v) - (at v), is the up-wind
// part at v (every edge term grows with the speed), and it must be the
// conductivity matrix applied to the difference of an edge and its
// upstream image, scaled by a = v / pitch: D x = a C (x - x_up), that is,
// column m of D is a (C e_m - C e_k) over the edges k whose upstream image
// is m. C is the symmetric conductivity block the same run stores for its
// time steps, assembled by other code; a comes from the card values.
TEST(UpWindMatrixRun, EdgesCoupleToTheirUpstreamImageAtMinusRateTimesConductivity) {
   const int L = 6;
   const double v = 100.0, a = v / (LAMBDA / L);
   const STORED_HALVES rest = make_matrices(v, L, true), motion = make_matrices(2 * v, L, true);
   ASSERT_GT(motion.rows, 0);
   ASSERT_EQ(rest.heads, motion.heads);
   ASSERT_EQ(rest.columns, motion.columns);
   ASSERT_EQ(motion.conductivity.size(), motion.lower.size());
   const std::vector<UPSTREAM> images = upstream_images(motion.listing);
   // The sheet's z edges of one period, each with an upstream image.
   ASSERT_EQ(images.size(), (size_t)(2 * L));

   std::vector<double> d_lower(motion.lower), d_upper(motion.upper);
   for (size_t e = 0; e < d_lower.size(); e++) {
      d_lower[e] -= rest.lower[e];
      d_upper[e] -= rest.upper[e];
   }
   double scale = 0.0;
   for (double c : motion.conductivity) scale = std::fmax(scale, a * std::fabs(c));
   ASSERT_GT(scale, 0.0);
   const size_t n = (size_t)motion.rows;
   for (const UPSTREAM &m : images) {
      ASSERT_GT(m.own, 0);
      ASSERT_GT(m.image, 0);
      ASSERT_NE(m.image, m.own);
      EXPECT_EQ(std::fabs(m.sign), 1.0);
      // x = e at the image's unknown: D x against a C (x - x_up).
      std::vector<double> x(n, 0.0), shifted(n, 0.0);
      x[(size_t)m.image - 1] = 1.0;
      shifted[(size_t)m.image - 1] = 1.0;
      for (const UPSTREAM &k : images)
         if (k.image == m.image) shifted[(size_t)k.own - 1] -= k.sign;
      const std::vector<double> got = product(motion, d_lower, d_upper, x);
      const std::vector<double> want = product(motion, motion.conductivity, motion.conductivity, shifted);
      for (size_t i = 0; i < n; i++)
         ASSERT_NEAR(got[i], a * want[i], 1e-10 * scale) << "row " << i + 1 << ", unknown " << m.image;
   }
}

}   // namespace
