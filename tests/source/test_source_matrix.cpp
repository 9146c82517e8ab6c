// The widened total region, the source variables of the interface edges,
// the source matrix against a direct assembly from the element files, the
// byte layout of "source_matrix", and its read-back with damaged files.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "mesh/total_potential_region.h"
#include "source/coupling_fixture.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

MATERIAL_SPEC total_material() { return MATERIAL_SPEC{}; }
MATERIAL_SPEC reduced_air() {
   MATERIAL_SPEC air;
   air.potential_region = 1;
   return air;
}

class SourceMatrix : public CouplingRun {
 protected:
   // 3 x 3 x 3 unit cells, only the centre one total.
   void make_centre_total() { make_block(3, 1.0, 1, 1, {total_material(), reduced_air()}); }

   std::string file_bytes() { return read_whole_file(dir.file("source_matrix")); }
};

int count_surface_elements_on_interface() {
   int count = 0;
   for (int k = 0; k < no_s_elements; k++) {
      bool all = true;
      for (int i = 0; i < s_elements[k].type->no_nodes; i++)
         all = all && s_elements[k].nodes[i]->int_code == 1;
      count += all;
   }
   return count;
}

// The centre cell's six faces are the interface; its twelve edges get one
// source variable each, coefficient -1, numbered in edge order; the 18
// cells that share an edge with it (not the 8 that share only a corner)
// carry the interface bit.
TEST_F(SourceMatrix, CentreCellMakesSixFacesTwelveVariablesEighteenElements) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   EXPECT_EQ(count_surface_elements_on_interface(), 6);
   EXPECT_EQ(count_interface_elements(), 18);
   make_external_field_source_matrices(no_unknowns_made);
   EXPECT_EQ(no_source_variables, 12);
   int last = 0;
   for (int k = 0; k < no_edges; k++) {
      const _VARIABLE *v = find_variable(edges[k].potential, A_EDGE_SOURCE);
      ASSERT_EQ(v != nullptr, edges[k].int_code != 0) << "edge " << k;
      if (v == nullptr) continue;
      EXPECT_EQ(v->coefficient, -1.0);
      EXPECT_EQ(v->unknown, ++last);
   }
}

// The values are sum c_u c_k s_i s_j h_ij over the ordered edge pairs of
// the interface elements, from the records of "element_h_matrices"; the
// file holds the count, the entry count, n + 1 row starts, the columns and
// the values, and reads back to the same record.
TEST_F(SourceMatrix, MatrixEqualsDirectAssemblyAndFileHoldsIt) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   make_external_field_source_matrices(no_unknowns_made);
   const int n = no_unknowns_made;

   std::map<std::pair<int, int>, double> T;
   const std::vector<MATRIX_RECORD> records = sections("element_h_matrices")[0];
   for (const MATRIX_RECORD &r : records) {
      const _V_ELEMENT &e = v_elements[r.number - 1];
      if (!e.interface) continue;
      auto K = [&](int a, int b) {
         return r.values[a >= b ? a * (a + 1) / 2 + b : b * (b + 1) / 2 + a];
      };
      for (int a = 0; a < e.type->no_edges; a++)
         for (int b = 0; b < e.type->no_edges; b++) {
            const _POTENTIAL *pa = e.edges[a]->potential, *pb = e.edges[b]->potential;
            for (int i = 0; pa && i < pa->no_variables; i++)
               for (int j = 0; pb && j < pb->no_variables; j++) {
                  const _VARIABLE &p = pa->variables[i], &q = pb->variables[j];
                  if (p.type != A_EDGE || q.type != A_EDGE_SOURCE) continue;
                  T[std::make_pair(p.unknown, q.unknown)] += K(a, b) * signed_direction(e.directions, a) *
                                               signed_direction(e.directions, b) *
                                               p.coefficient * q.coefficient;
               }
         }
   }
   ASSERT_FALSE(T.empty());
   double largest = 0;
   for (const auto &t : T) largest = std::max(largest, std::abs(t.second));

   ByteReader r(file_bytes());
   EXPECT_EQ(r.i(), 12);
   const int L = r.i();
   EXPECT_EQ(L, (int)T.size());
   EXPECT_EQ(L, source_matrix_length);
   std::vector<int> starts(n + 1), columns(L);
   for (int &s : starts) s = r.i();
   for (int &c : columns) c = r.i();
   std::vector<double> values(L);
   for (double &v : values) v = r.d();
   EXPECT_EQ(r.left(), 0u);
   EXPECT_EQ(starts[0], 0);
   EXPECT_EQ(starts[n], L);
   for (int i = 0; i < n; i++)
      for (int k = starts[i]; k < starts[i + 1]; k++) {
         const double expected = T[std::make_pair(i + 1, columns[k])];
         EXPECT_NEAR(values[k], expected, 1e-13 * largest);
         if (k > starts[i]) {
            EXPECT_LT(columns[k - 1], columns[k]);
         }
      }

   SOURCE_H_MATRIX *read = read_source_h_matrix(n);
   EXPECT_EQ(read->no_source_variables, 12);
   ASSERT_EQ(read->length, L);
   for (int i = 0; i <= n; i++) EXPECT_EQ(read->p_ksum[i], starts[i]);
   for (int k = 0; k < L; k++) {
      EXPECT_EQ(read->p_index[k], columns[k]);
      EXPECT_EQ(read->matrix[k], values[k]);
   }
   free_source_h_matrix(&read);
   EXPECT_EQ(read, nullptr);
}

// EXTEND_TOTAL moves every cell that shares a node with the centre (all of
// them here) into the total region: no interface, no source variable, and
// the file holds 0, 0 and n + 1 zeros.
TEST_F(SourceMatrix, ExtendedTotalRegionLeavesNoInterface) {
   extend_total_potential_region_switch = 1;
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   for (int k = 0; k < no_v_elements; k++) EXPECT_EQ(v_elements[k].rgn, 0) << k;
   EXPECT_EQ(count_interface_elements(), 0);
   make_external_field_source_matrices(no_unknowns_made);
   EXPECT_EQ(no_source_variables, 0);
   std::string expected(4 * (size_t)(no_unknowns_made + 3), '\0');
   EXPECT_EQ(file_bytes(), expected);
}

// One layer only: in a 5-cell row of cells the total centre moves its two
// neighbours, not theirs.
TEST_F(SourceMatrix, ExtensionIsOneLayerDeep) {
   extend_total_potential_region_switch = 1;
   make_block(5, 1.0, 2, 2, {total_material(), reduced_air()});
   ASSERT_FALSE(HasFatalFailure());
   int total = 0;
   for (int k = 0; k < no_v_elements; k++) {
      const double *c = v_elements[k].center;
      const bool near = std::abs(c[0]) < 2 && std::abs(c[1]) < 2 && std::abs(c[2]) < 2;
      EXPECT_EQ(v_elements[k].rgn == 0, near) << k;
      total += v_elements[k].rgn == 0;
   }
   EXPECT_EQ(total, 27);
}

// A cut or altered file stops with the damaged-file message naming
// "source_matrix"; none reads past its end or allocates by a wrong count.
TEST_F(SourceMatrix, DamagedFilesStop) {
   make_centre_total();
   ASSERT_FALSE(HasFatalFailure());
   make_external_field_source_matrices(no_unknowns_made);
   const int n = no_unknowns_made;
   const std::string good = file_bytes();
   ByteReader r(good);
   r.i();
   const int length = r.i();
   std::vector<int> starts(n + 1);
   for (int &v : starts) v = r.i();
   int pair = -1;   // the first entry that follows another of its row
   for (int i = 0; i < n && pair < 0; i++)
      if (starts[i + 1] - starts[i] >= 2) pair = starts[i] + 1;
   ASSERT_GE(pair, 1);
   const int first_of_pair = [&] {
      int32_t v;
      memcpy(&v, &good[8 + 4 * (size_t)(n + 1) + 4 * (size_t)(pair - 1)], 4);
      return (int)v;
   }();
   const size_t starts_at = 8, columns_at = starts_at + 4 * (size_t)(n + 1),
                values_at = columns_at + 4 * (size_t)length;
   auto with_int = [&](size_t at, int32_t v) { return with_int32(good, at, v); };
   const struct {
      const char *what;
      std::string bytes;
   } cases[] = {
       {"empty", ""},
       {"cut in the row starts", good.substr(0, starts_at + 12)},
       {"cut in the values", good.substr(0, values_at + 8 * (size_t)length - 3)},
       {"negative variables", with_int(0, -1)},
       {"negative entries", with_int(4, -5)},
       {"huge entries", with_int(4, 0x7fffffff)},
       {"first start not 0", with_int(starts_at, 1)},
       {"falling starts", with_int(starts_at + 4 * (size_t)(n / 2), 0x40000000)},
       {"column 0", with_int(columns_at, 0)},
       {"column beyond the variables", with_int(columns_at, 13)},
       {"columns not ascending", with_int(columns_at + 4 * (size_t)pair, first_of_pair)},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      expect_damaged_source_matrix_stops(c.bytes, n);
   }
}

}   // namespace
