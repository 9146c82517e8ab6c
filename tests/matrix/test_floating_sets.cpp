// Floating sets of a node stiffness: graph Laplacians built here from
// weighted couplings, some sets tied to a held node (which adds to the
// diagonal only), numbered across one another; the sets found, the same
// on scaled values, and the right-hand side made consistent.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "matrix/floating_sets.h"
#include "matrix/profile_fixture.h"
#include "matrix/scaling.h"
#include "matrix/sparse_matrix.h"

namespace {

struct COUPLING {
   int i, j;   // rows from 0; j < 0: a held node
   double w;
};

// K_ii = sum of the weights at i, K_ij = -w.
struct Laplacian {
   ProfileMatrix       a;
   _MATRIX_PROFILE     view;
   std::vector<double> D;
   _SPARSE_MATRIX      m = {};
   Laplacian(int n, const std::vector<COUPLING> &couplings) {
      std::vector<std::map<int, double>> rows(n);
      for (int i = 0; i < n; i++) rows[i][i] = 0.0;
      for (const COUPLING &c : couplings) {
         rows[c.i][c.i] += c.w;
         if (c.j < 0) continue;
         rows[c.j][c.j] += c.w;
         rows[std::max(c.i, c.j)][std::min(c.i, c.j)] -= c.w;
      }
      a = profile_from_rows(rows);
      view = a.profile();
      D.assign(n, 1.0);
      m.no_unknowns = n;
      m.no_nonzeros = a.no_entries();
      m.profile = &view;
      m.matrix_lower = a.values.data();
      m.D = D.data();
   }
};

// Three chains over 9 rows, taken in turn: rows 0, 3, 6 float; rows 1, 4,
// 7 float; rows 2, 5, 8 are tied to a held node at row 5.
std::vector<COUPLING> three_chains() {
   return {{0, 3, 1.0}, {3, 6, 1.3}, {1, 4, 0.7}, {4, 7, 2.1}, {7, 1, 0.4},
           {2, 5, 1.1}, {5, 8, 0.9}, {5, -1, 0.6}};
}

TEST(FloatingSets, ChainsWithoutAHeldNodeFloat) {
   Laplacian k(9, three_chains());
   std::vector<int> set;
   ASSERT_EQ(floating_sets(&k.m, &set), 2);
   EXPECT_EQ(set[0], set[3]);
   EXPECT_EQ(set[0], set[6]);
   EXPECT_EQ(set[1], set[4]);
   EXPECT_EQ(set[1], set[7]);
   EXPECT_NE(set[0], set[1]);
   EXPECT_GE(set[0], 0);
   EXPECT_GE(set[1], 0);
   for (int i : {2, 5, 8}) EXPECT_EQ(set[i], -1) << i;
}

// The scaled values D K D judge alike.
TEST(FloatingSets, ScaledValuesGiveTheSameSets) {
   Laplacian plain(9, three_chains()), scaled(9, three_chains());
   rscale_c(9, &scaled.m);
   scaled.m.scaled = 1;
   std::vector<int> before, after;
   EXPECT_EQ(floating_sets(&plain.m, &before), floating_sets(&scaled.m, &after));
   EXPECT_EQ(before, after);
}

// A held node's coupling far below the entries still anchors its set; a
// stored zero joins nothing, so the set on its other side still floats.
TEST(FloatingSets, AWeakTieAnchorsAndAStoredZeroJoinsNothing) {
   std::vector<COUPLING> couplings = three_chains();
   couplings.push_back({8, -1, 1e-6});
   couplings.push_back({6, 8, 0.0});
   Laplacian k(9, couplings);
   std::vector<int> set;
   EXPECT_EQ(floating_sets(&k.m, &set), 2);
   EXPECT_GE(set[6], 0);
   EXPECT_EQ(set[8], -1);
   Laplacian weak(3, {{0, 1, 1.0}, {1, 2, 1.0}, {2, -1, 1e-6}});
   EXPECT_EQ(floating_sets(&weak.m, &set), 0);
}

// b loses its mean on each floating set, so it sums to zero there and
// keeps its differences; the anchored rows keep their values exactly.
TEST(FloatingSets, RemovingTheMeansMakesTheSystemConsistent) {
   Laplacian k(9, three_chains());
   const std::vector<double> b0 = {1e-8, -2e-8, 5.0, 4e-8, 3e-8, -7.0, -1e-8, 1e-8, 2.0};
   std::vector<double> b = b0;
   EXPECT_EQ(remove_floating_set_means(&k.m, b.data()), 2);
   for (const std::vector<int> &rows : {std::vector<int>{0, 3, 6}, std::vector<int>{1, 4, 7}}) {
      double sum = 0;
      for (int i : rows) sum += b[i];
      EXPECT_LT(std::abs(sum), 1e-22);
      EXPECT_NEAR(b[rows[1]] - b[rows[0]], b0[rows[1]] - b0[rows[0]], 1e-22);
      EXPECT_NEAR(b[rows[2]] - b[rows[0]], b0[rows[2]] - b0[rows[0]], 1e-22);
   }
   for (int i : {2, 5, 8}) EXPECT_EQ(b[i], b0[i]);
}

}   // namespace
