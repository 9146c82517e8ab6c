// The system pattern of numbered block meshes against the unknown pairs the
// test finds per element.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/profile_rows.h"
#include "mesh/block_mesh.h"
#include "mesh/dump_test_support.h"
#include "mesh/potential.h"
#include "mesh/unknown_numbering.h"
#include "model/circuit.h"
#include "settings/boundary_conditions.h"
#include "support/test_support.h"
#include "system/system_profile.h"

namespace {

// Every term's unknown of the maps.
void collect(std::set<int> &unknowns, const _POTENTIAL *map) {
   // A null map adds nothing, and the set keeps an unknown once however many edges or nodes share
   // it.
   for (int j = 0; map != nullptr && j < map->no_variables; j++)
      unknowns.insert(map->variables[j].unknown);
}

// The far_condition and normal_term values go straight into the globals far_boundary_condition and
// normal_boundary_term. The name becomes the test's suffix, so it must be unique and hold only
// letters, digits and underscores.
struct MeshCase {
   const char *name;
   int         element_type, division_type;
   int         far_condition, normal_term;
};

// Serves both TEST_P and TEST_F. GetParam() has a value only in the former, so numbered_block
// takes its case as an argument.
class SystemPattern : public DumpRun, public ::testing::WithParamInterface<MeshCase> {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      calculation.STATIC = 0;
      calculation.TRANSIENT = 1;
      gauge_of_tree_edges = 0;
      // With no gauge on Phi the electric potentials stay among the unknowns; numbered_block
      // counts on finding them at all eight corners of the conducting cell.
      Phi_gauge = Phi_gauge0 = 0;
      Direct_Current = 0;
   }
   void TearDown() override {
      free_potentials();
      // These settings are globals that outlive the fixture, so a far-boundary case would
      // otherwise leak into the next test.
      far_boundary_condition = 0;
      no_boundary_terms = 3, normal_boundary_term = 1;
      circuit.on = 0;
      DumpRun::TearDown();
   }

   // A 3 x 3 x 3 block whose middle cell conducts, built, dumped, read back
   // and numbered; returns the number of unknowns.
   int numbered_block(const MeshCase &c) {
      // Static because the global axis meshes keep pointers to this array after the function
      // returns.
      static double ones[4] = {1, 1, 1, 1};
      const mesh_of_block axis = {0, 1, 2, 3, 1, ones, 1, ones, 1, ones};
      x_mesh = y_mesh = z_mesh = axis;
      element_type = c.element_type, division_type = c.division_type, hybrid = 0;
      far_boundary_condition = c.far_condition;
      no_boundary_terms = 3, normal_boundary_term = c.normal_term;
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      materials.bind(m);
      define_mesh(m);
      write_and_read_back(m);
      const int n = define_unknowns();
      int no_phi_nodes = 0;   // the conducting cell's corners
      for (int k = 0; k < no_nodes; k++) no_phi_nodes += find_variable(nodes[k].potential, PHI_NODE) != nullptr;
      // Splitting the cell into prisms or tetrahedra adds no corners, so eight holds for each
      // element type. Another count would mean the conducting region is not the single cell that
      // the expected rows rely on.
      EXPECT_EQ(no_phi_nodes, 8);
      return n;
   }

   // The rows the pattern must have: every pair of unknowns that one element
   // couples. An electric potential lives only where current can flow, so a
   // non-conducting element couples its edges alone; a far-boundary element
   // couples every term of its edges and nodes.
   static std::vector<std::set<int>> expected_lower_rows(int n) {
      // Unknowns count from 1 and rows from 0. The set {2, 5, 7} puts column 2 in row 5 and
      // columns 2 and 5 in row 7; the diagonal is left to the caller. Pairs met again in a
      // neighbouring element fall together in the sets.
      std::vector<std::set<int>> lower(n);
      auto couple = [&](const std::set<int> &u) {
         for (int a : u)
            for (int b : u)
               if (b < a) lower[a - 1].insert(b);
      };
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT &v = v_elements[k];
         std::set<int> u;
         for (int j = 0; j < v.type->no_edges; j++) collect(u, v.edges[j]->potential);
         if (v.material->sigma != nullptr)
            for (int j = 0; j < v.type->no_nodes; j++) collect(u, v.nodes[j]->potential);
         couple(u);
      }
      // With normal_boundary_term 0 the loop is skipped, so boundary elements then contribute no
      // pairs of their own.
      for (int k = 0; normal_boundary_term != 0 && k < no_boundary_elements; k++) {
         const _S_ELEMENT &s = boundary_elements[k];
         std::set<int> u;
         for (int j = 0; j < s.type->no_edges; j++) collect(u, s.edges[j]->potential);
         for (int j = 0; j < s.type->no_nodes; j++) collect(u, s.nodes[j]->potential);
         couple(u);
      }
      return lower;
   }

   TestMaterials materials{{true, false}};
};

TEST_P(SystemPattern, HoldsTheCoupledPairsAndTheDiagonal) {
   const int n = numbered_block(GetParam());
   ASSERT_GT(n, 0);
   const std::vector<std::set<int>> lower = expected_lower_rows(n);
   long pairs = 0;
   Rows expected_lower(n), expected_full(n);
   for (int i = 0; i < n; i++) {
      pairs += (long)lower[i].size();
      // The set iterates in ascending order and the diagonal is the largest column of a lower row,
      // so appending it last keeps the row sorted, as the exact comparison needs.
      expected_lower[i].assign(lower[i].begin(), lower[i].end());
      expected_lower[i].push_back(i + 1);
      for (int c : lower[i]) expected_full[i].push_back(c);
   }
   for (int i = 0; i < n; i++) {
      expected_full[i].push_back(i + 1);
      // Columns right of the diagonal come from later rows that hold this one: the pair (5, 2)
      // puts 5 in full row 2, besides 2 in full row 5. Each pair thus counts twice, giving 2 *
      // pairs + n entries.
      for (int r = i + 1; r < n; r++)
         if (lower[r].count(i + 1) != 0) expected_full[i].push_back(r + 1);
   }

   _MATRIX_PROFILE *p = create_matrix_profile(n);
   set_global_matrix_profile(p);
   EXPECT_EQ(p->no_entries, pairs + n);
   EXPECT_EQ(profile_rows(p), expected_lower);
   free_matrix_profile(&p);

   p = create_matrix_profile(n);
   // The storage kind has to be set before the pattern is filled, since it decides which columns a
   // row receives.
   p->storage_kind = PROFILE_FULL_SYMMETRIC;
   set_global_matrix_profile(p);
   EXPECT_EQ(p->no_entries, 2 * pairs + n);
   EXPECT_EQ(profile_rows(p), expected_full);
   free_matrix_profile(&p);
}

INSTANTIATE_TEST_SUITE_P(
    BlockMeshes, SystemPattern,
    ::testing::Values(MeshCase{"hexahedra", 0, 0, 1, 1}, MeshCase{"five_tetrahedra", 2, 0, 1, 1},
                      MeshCase{"prisms", 1, 0, 1, 1},
                      MeshCase{"far_boundary_with_normal_term", 0, 0, 2, 1},
                      MeshCase{"far_boundary_without_normal_term", 0, 0, 2, 0}),
    [](const ::testing::TestParamInfo<MeshCase> &info) { return std::string(info.param.name); });

// A voltage-driven supply's unknown after the field unknowns couples with
// the other supply unknowns in the system pattern only.
TEST_F(SystemPattern, SupplyUnknownsEnterTheSystemPatternOnly) {
   const int n = numbered_block({"hexahedra", 0, 0, 1, 1});
   _POWER_SUPPLY supplies[2] = {};
   for (int j = 0; j < 2; j++) {
      supplies[j].type = 1;
      supplies[j].potential = potential_allocate(1);
      // One term of factor 1 each, numbered n + 1 and n + 2 directly after the field unknowns,
      // hence the profiles of n + 2 rows below.
      supplies[j].potential->variables[0] = {1.0, n + 1 + j, LOOP_CURRENT};
   }
   circuit.on = 1, circuit.no_power_supplies = 2, circuit.power_supplies = supplies;
   _MATRIX_PROFILE *system = create_matrix_profile(n + 2);
   system->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_global_matrix_profile(system);
   // Row n + 2 holds column n + 1 and its diagonal.
   EXPECT_EQ(system->row_head_pointers[n + 2] - system->row_head_pointers[n + 1], 2);
   // Row heads are indexed from 0, so entry n + 1 is where row n + 2 starts, while the stored
   // columns count from 1.
   EXPECT_EQ(system->index[system->row_head_pointers[n + 1]], n + 1);
   _MATRIX_PROFILE *ordering = create_matrix_profile(n + 2);
   ordering->storage_kind = PROFILE_FULL_SYMMETRIC;
   set_global_matrix_profile(ordering);
   // The full symmetric pattern leaves the supplies' pair out: the same row has one entry here
   // against two above.
   EXPECT_EQ(ordering->row_head_pointers[n + 2] - ordering->row_head_pointers[n + 1], 1);
   free_matrix_profile(&system);
   free_matrix_profile(&ordering);
   // The circuit points at the local supplies array, so it must let go of it before the test
   // returns; TearDown clears only the on flag.
   circuit = _CIRCUIT{};
}

}  // namespace
