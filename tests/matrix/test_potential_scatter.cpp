// The scatter of map contributions into a lower-triangle profile, checked
// against the dense symmetric product written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/potential_scatter.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"
#include "mesh/unknown_map_support.h"
#include "support/test_support.h"

namespace {

// The full lower triangle of order 5: row r holds columns 1..r.
struct Profile {
   std::vector<int>    row_start, columns;
   std::vector<double> values;
   Profile() {
      row_start.push_back(0);
      for (int r = 1; r <= 5; r++) {
         for (int c = 1; c <= r; c++) columns.push_back(c);
         row_start.push_back((int)columns.size());
      }
      values.assign(columns.size(), 0.0);
   }
   double at(int i, int j) const {
      if (i < j) std::swap(i, j);
      return values[(i - 1) * i / 2 + j - 1];
   }
};

TEST_F(UnknownMaps, ScatterIntoTheLowerTriangle) {
   static const struct {
      std::initializer_list<Term> p, q;
      bool                        same;
      int                         i, j;
      double                      added;
   } cases[] = {
       {{{2, A_EDGE, 1.0}, {2, A_EDGE, 1.0}}, {}, true, 2, 2, 4.0},
       {{{2, A_EDGE, 1.0}}, {{2, A_EDGE, 3.0}}, false, 2, 2, 6.0},
       {{{2, A_EDGE, 1.0}}, {{5, A_EDGE, 3.0}}, false, 5, 2, 3.0},
   };
   for (const auto &c : cases) {
      Profile     m;
      _POTENTIAL *p = map_of(c.p);
      _POTENTIAL *q = c.same ? p : map_of(c.q);
      add_value_in_matrix_for_potentials(m.values.data(), m.row_start.data(), m.columns.data(), p,
                                         q, 1.0);
      double total = 0.0;
      for (double v : m.values) total += v;
      EXPECT_EQ(m.at(c.i, c.j), c.added);
      EXPECT_EQ(total, c.added);   // nothing anywhere else
   }
   // the term pairs of a two-term map against its dense form: value^T A value
   Profile     m;
   _POTENTIAL *p = map_of({{1, A_EDGE, 2.0}, {3, A_EDGE, -1.0}});
   add_value_in_matrix_for_potentials(m.values.data(), m.row_start.data(), m.columns.data(), p, p,
                                      1.0);
   EXPECT_EQ(m.at(1, 1), 4.0);
   EXPECT_EQ(m.at(3, 3), 1.0);
   EXPECT_EQ(m.at(3, 1), -2.0);
   // the complex twin puts re and im times the same pair values
   _MATRIX_PROFILE profile = {};
   profile.row_head_pointers = m.row_start.data();
   profile.index = m.columns.data();
   std::vector<double> complex_values(2 * m.values.size(), 0.0);
   add_value_in_matrix_for_potentials_complex(complex_values.data(), &profile, p, p, 1.0, -0.5);
   const int slot = 3 * 2 / 2 + 0;   // (3, 1)
   EXPECT_EQ(complex_values[2 * slot], -2.0);
   EXPECT_EQ(complex_values[2 * slot + 1], 1.0);
   // a sparse vector into row and column of each term
   Profile        n;
   SPARSE_VECTOR *v = one_component_sparse_vector(1, 1.0);   // position 1: unknown 2
   add_vector_in_matrix_for_potential(n.values.data(), n.row_start.data(), n.columns.data(), p, v,
                                      1.0);
   free_sparse_vector(v);
   EXPECT_EQ(n.at(1, 2), 2.0);
   EXPECT_EQ(n.at(3, 2), -1.0);
}

TEST_F(UnknownMaps, ScatterOutsideTheProfileStops) {
   const ChildResult child = run_in_child([] {
      int         row_start[3] = {0, 1, 2}, columns[2] = {1, 2};   // diagonal only
      double      values[2] = {};
      _POTENTIAL *p = map_of({{1, A_EDGE, 1.0}});
      _POTENTIAL *q = map_of({{2, A_EDGE, 1.0}});
      add_value_in_matrix_for_potentials(values, row_start, columns, p, q, 1.0);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Location error in matrix i=1, j=2\n"), std::string::npos)
       << child.err;
}

}  // namespace
