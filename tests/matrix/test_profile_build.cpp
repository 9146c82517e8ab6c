// The pattern builders: the connection vector, the row sets under the three
// storage kinds against sets kept by the test, and the system pattern of
// numbered block meshes against the unknown pairs the test finds per element.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "matrix/matrix_profile.h"
#include "mesh/block_mesh.h"
#include "mesh/dump_test_support.h"
#include "mesh/potential.h"
#include "mesh/unknown_numbering.h"
#include "model/circuit.h"
#include "settings/boundary_conditions.h"
#include "support/test_support.h"
#include "system/system_profile.h"

namespace {

typedef std::vector<std::vector<int>> Rows;   // columns of every row, from 1

Rows rows_of(const _MATRIX_PROFILE *p) {
   Rows rows(p->no_rows);
   for (int i = 0; i < p->no_rows; i++) {
      rows[i].assign(p->index + p->row_head_pointers[i], p->index + p->row_head_pointers[i + 1]);
      EXPECT_EQ(p->no_elements_in_rows[i], (int)rows[i].size()) << "row " << i + 1;
   }
   EXPECT_EQ(p->row_head_pointers[0], 0);
   EXPECT_EQ(p->row_head_pointers[p->no_rows], p->no_entries);
   return rows;
}

_CONNECTION_VECTOR *vector_of(const std::vector<int> &numbers) {
   _CONNECTION_VECTOR *v = create_connection_vector(2);
   for (int k : numbers) {
      _POTENTIAL map = {};
      _VARIABLE term = {1.0, k, A_EDGE};
      map.no_variables = 1, map.variables = &term;
      add_connection(&map, A_EDGE, v);
   }
   return v;
}

// The profile of n rows from symmetric groups under a storage kind.
_MATRIX_PROFILE *build(int n, int kind, const std::vector<std::vector<int>> &groups) {
   _MATRIX_PROFILE *p = create_matrix_profile(n);
   p->storage_kind = kind;
   _PROFILE_ROWS *rows = create_profile_rows(n);
   for (const auto &g : groups) {
      _CONNECTION_VECTOR *v = vector_of(g);
      symmetric_put_numbers_in_list(v, rows);
      free_connection_vector(&v);
   }
   set_profile_index(p, rows);
   free_profile_rows(&rows);
   return p;
}

TEST(ProfileBuild, SmallPatternsUnderTheThreeKinds) {
   static const struct {
      const char                   *name;
      int                           n, kind;
      std::vector<std::vector<int>> groups;
      Rows                          expected;
   } cases[] = {
       {"pairs (2,1) (3,1), full", 3, PROFILE_FULL_SYMMETRIC, {{2, 1}, {1, 3}}, {{1, 2, 3}, {1, 2}, {1, 3}}},
       {"pairs (2,1) (3,1), lower", 3, PROFILE_LOWER_WITH_DIAGONAL, {{2, 1}, {1, 3}}, {{1}, {1, 2}, {1, 3}}},
       {"pairs (2,1) (3,1), strict", 3, PROFILE_LOWER_WITHOUT_DIAGONAL, {{2, 1}, {1, 3}}, {{}, {1}, {1}}},
       {"untouched row keeps its diagonal", 4, PROFILE_LOWER_WITH_DIAGONAL, {{3, 1}}, {{1}, {2}, {1, 3}, {4}}},
       {"an unknown twice in one group", 3, PROFILE_LOWER_WITH_DIAGONAL, {{3, 1, 3, 2, 1}}, {{1}, {1, 2}, {1, 2, 3}}},
       {"a group of one couples nothing", 2, PROFILE_FULL_SYMMETRIC, {{2}, {2, 2}}, {{1}, {2}}},
       {"overlapping groups merge", 5, PROFILE_FULL_SYMMETRIC, {{5, 2}, {4, 5, 1}, {2, 4}},
        {{1, 4, 5}, {2, 4, 5}, {3}, {1, 2, 4, 5}, {1, 2, 4, 5}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      _MATRIX_PROFILE *p = build(c.n, c.kind, c.groups);
      EXPECT_EQ(rows_of(p), c.expected);
      free_matrix_profile(&p);
   }
}

TEST(ProfileBuild, DimensionZeroHasOneHeadPointerAndNoEntries) {
   for (int kind : {0, 1, 2}) {
      _MATRIX_PROFILE *p = build(0, kind, {{}});
      EXPECT_EQ(p->no_entries, 0);
      EXPECT_EQ(p->row_head_pointers[0], 0);
      free_matrix_profile(&p);
   }
}

// Random groups in random order: every row against the set of columns the
// test collects itself, for the three kinds.
TEST(ProfileBuild, RandomGroupsGiveTheDistinctPairs) {
   std::mt19937 random(7);
   const int n = 60;
   std::vector<std::vector<int>> groups(300);
   for (auto &g : groups) {
      const int size = 1 + (int)(random() % 12);
      for (int k = 0; k < size; k++) g.push_back(1 + (int)(random() % n));
   }
   std::vector<std::set<int>> lower(n), full(n);
   for (const auto &g : groups)
      for (int a : g)
         for (int b : g)
            if (b < a) lower[a - 1].insert(b), full[a - 1].insert(b), full[b - 1].insert(a);
   for (int kind : {0, 1, 2}) {
      SCOPED_TRACE(kind);
      Rows expected(n);
      for (int i = 0; i < n; i++) {
         const std::set<int> &row = kind == 2 ? full[i] : lower[i];
         for (int c : row)
            if (c < i + 1) expected[i].push_back(c);
         if (kind != 0) expected[i].push_back(i + 1);
         for (int c : row)
            if (c > i + 1) expected[i].push_back(c);
      }
      _MATRIX_PROFILE *p = build(n, kind, groups);
      EXPECT_EQ(rows_of(p), expected);
      free_matrix_profile(&p);
   }
}

TEST(ProfileBuild, RectangularRowsTakeEveryColumnOnce) {
   _MATRIX_PROFILE *p = create_matrix_profile(3);
   p->storage_kind = PROFILE_LOWER_WITHOUT_DIAGONAL;
   _PROFILE_ROWS      *rows = create_profile_rows(3);
   _CONNECTION_VECTOR *r = vector_of({2, 1}), *c = vector_of({5, 3, 3, 8});
   put_numbers_in_list(r, c, rows);
   _CONNECTION_VECTOR *r2 = vector_of({2}), *c2 = vector_of({4, 1});
   put_numbers_in_list(r2, c2, rows);
   set_profile_index(p, rows);
   EXPECT_EQ(rows_of(p), (Rows{{3, 5, 8}, {1, 3, 4, 5, 8}, {}}));
   EXPECT_EQ(location_in_general_matrix(2, 4, p->row_head_pointers, p->index), 5);
   for (auto *v : {&r, &c, &r2, &c2}) free_connection_vector(v);
   free_profile_rows(&rows);
   free_matrix_profile(&p);
}

TEST(ProfileBuild, AddConnectionTakesTheTermsOfOneKindInOrderAndGrows) {
   _VARIABLE terms[] = {{1.0, 7, A_EDGE}, {0.5, 3, PHI_NODE}, {-1.0, 9, A_EDGE}, {2.0, 7, A_EDGE}};
   _POTENTIAL map = {};
   map.no_variables = 4, map.variables = terms;
   _CONNECTION_VECTOR *v = create_connection_vector(1);
   add_connection(nullptr, A_EDGE, v);
   EXPECT_EQ(v->length, 0);
   for (int k = 0; k < 40; k++) add_connection(&map, A_EDGE, v);
   ASSERT_EQ(v->length, 120);
   EXPECT_GE(v->capacity, 120);
   EXPECT_EQ(std::vector<int>(v->v, v->v + 3), (std::vector<int>{7, 9, 7}));
   add_connection(&map, PHI_NODE, v);
   EXPECT_EQ(v->v[120], 3);
   reset_connection(v);
   EXPECT_EQ(v->length, 0);
   free_connection_vector(&v);
   EXPECT_EQ(v, nullptr);
}

TEST(ProfileBuild, AnUnknownOutsideTheRowsStops) {
   for (int bad : {0, 4}) {
      const ChildResult child = run_in_child([&] { build(3, 1, {{1, bad}}); });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("*** Unknown " + std::to_string(bad) + " outside the 3 rows"),
                std::string::npos)
          << child.err;
   }
}

// ---- the system pattern of numbered block meshes ------------------------------------

// Every term's unknown of the maps.
void collect(std::set<int> &unknowns, const _POTENTIAL *map) {
   for (int j = 0; map != nullptr && j < map->no_variables; j++)
      unknowns.insert(map->variables[j].unknown);
}

struct MeshCase {
   const char *name;
   int         element_type, division_type;
   int         far_condition, normal_term;
};

class SystemPattern : public DumpRun, public ::testing::WithParamInterface<MeshCase> {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      calculation.STATIC = 0;
      calculation.TRANSIENT = 1;
      gauge_of_tree_edges = 0;
      Phi_gauge = Phi_gauge0 = 0;
      Direct_Current = 0;
   }
   void TearDown() override {
      free_potentials();
      far_boundary_condition = 0;
      no_boundary_terms = 3, normal_boundary_term = 1;
      circuit.on = 0;
      DumpRun::TearDown();
   }

   // A 3 x 3 x 3 block whose middle cell conducts, built, dumped, read back
   // and numbered; returns the number of unknowns.
   int numbered_block(const MeshCase &c) {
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
      EXPECT_EQ(no_phi_nodes, 8);
      return n;
   }

   // The rows the pattern must have: every pair of unknowns that one element
   // couples. An electric potential lives only where current can flow, so a
   // non-conducting element couples its edges alone; a far-boundary element
   // couples every term of its edges and nodes.
   static std::vector<std::set<int>> expected_lower_rows(int n) {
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
      expected_lower[i].assign(lower[i].begin(), lower[i].end());
      expected_lower[i].push_back(i + 1);
      for (int c : lower[i]) expected_full[i].push_back(c);
   }
   for (int i = 0; i < n; i++) {
      expected_full[i].push_back(i + 1);
      for (int r = i + 1; r < n; r++)
         if (lower[r].count(i + 1) != 0) expected_full[i].push_back(r + 1);
   }

   _MATRIX_PROFILE *p = create_matrix_profile(n);
   set_global_matrix_profile(p);
   EXPECT_EQ(p->no_entries, pairs + n);
   EXPECT_EQ(rows_of(p), expected_lower);
   free_matrix_profile(&p);

   p = create_matrix_profile(n);
   p->storage_kind = PROFILE_FULL_SYMMETRIC;
   set_global_matrix_profile(p);
   EXPECT_EQ(p->no_entries, 2 * pairs + n);
   EXPECT_EQ(rows_of(p), expected_full);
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
      supplies[j].potential->variables[0] = {1.0, n + 1 + j, LOOP_CURRENT};
   }
   circuit.on = 1, circuit.no_power_supplies = 2, circuit.power_supplies = supplies;
   _MATRIX_PROFILE *system = create_matrix_profile(n + 2);
   system->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_global_matrix_profile(system);
   // Row n + 2 holds column n + 1 and its diagonal.
   EXPECT_EQ(system->row_head_pointers[n + 2] - system->row_head_pointers[n + 1], 2);
   EXPECT_EQ(system->index[system->row_head_pointers[n + 1]], n + 1);
   _MATRIX_PROFILE *ordering = create_matrix_profile(n + 2);
   ordering->storage_kind = PROFILE_FULL_SYMMETRIC;
   set_global_matrix_profile(ordering);
   EXPECT_EQ(ordering->row_head_pointers[n + 2] - ordering->row_head_pointers[n + 1], 1);
   free_matrix_profile(&system);
   free_matrix_profile(&ordering);
   circuit = _CIRCUIT{};
}

}  // namespace
