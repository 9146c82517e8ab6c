// The ordering of the unknowns applied to the maps of a small mesh: a
// system assembled through the renumbered maps is the original system with
// rows and columns permuted, and it gives every edge and node the same value;
// given and source terms keep their numbers; a failed ordering leaves every
// map as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/ordering.h"
#include "matrix/profile_fixture.h"
#include "mesh/potential.h"
#include "mesh/unknown_renumbering.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/solver_settings.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

bool system_term(const _VARIABLE &v) {
   return v.type != A_EDGE_SOURCE && v.type != PHI_NODE_GIVEN && v.type != A_EDGE_GIVEN;
}

// The value a given or source term stands for, whatever it is numbered.
double given_value(const _VARIABLE &v) { return 0.5 * v.type + v.unknown; }

// A 3 x 3 grid of nodes (node x + 3y), the 12 edges between neighbours
// (6 along x, then 6 along y) and four square elements of 4 nodes and 4
// edges. The system unknowns are handed out in a scrambled order, as a raw
// mesh numbering leaves them; edge 0 holds a source term, edge 5 a given
// edge value, node 8 a given potential, node 4 no map at all, and edge 7 a
// second term on the unknown of edge 3.
struct TinyMesh {
   static const int NO_NODES = 9, NO_EDGES = 12, NO_UNKNOWNS = 17;
   _NODE node_store[NO_NODES] = {};
   _EDGE edge_store[NO_EDGES] = {};
   _NODE *saved_nodes;
   _EDGE *saved_edges;
   int    saved_no_nodes, saved_no_edges;

   TinyMesh() {
      saved_nodes = nodes;
      saved_edges = edges;
      saved_no_nodes = no_nodes;
      saved_no_edges = no_edges;
      nodes = node_store;
      edges = edge_store;
      no_nodes = NO_NODES;
      no_edges = NO_EDGES;
      const std::vector<int> order = shuffled_order(NO_UNKNOWNS, 11);
      int next = 0;
      auto unknown = [&] { return order[next++] + 1; };
      for (int e = 0; e < NO_EDGES; e++) {
         if (e == 0) edge_store[e].potential = set_variable(nullptr, A_EDGE_SOURCE, 1, 1.0);
         else if (e == 5) edge_store[e].potential = set_variable(nullptr, A_EDGE_GIVEN, 2, 1.0);
         else edge_store[e].potential = set_variable(nullptr, A_EDGE, unknown(), 1.0);
      }
      const int linked = edge_store[3].potential->variables[0].unknown;
      edge_store[7].potential = potential_reallocate(edge_store[7].potential, 1);
      edge_store[7].potential->variables[1] = {-0.5, linked, A_EDGE};
      for (int k = 0; k < NO_NODES; k++) {
         if (k == 4) continue;
         node_store[k].potential = k == 8 ? set_variable(nullptr, PHI_NODE_GIVEN, 1, 1.0)
                                          : set_variable(nullptr, PHI_NODE, unknown(), 1.0);
      }
   }
   ~TinyMesh() {
      nodes = saved_nodes;
      edges = saved_edges;
      no_nodes = saved_no_nodes;
      no_edges = saved_no_edges;
      free_potentials();
   }

   // The eight maps of square (i, j): its nodes, then its edges.
   std::vector<const _POTENTIAL *> element_maps(int i, int j) const {
      auto node = [&](int x, int y) { return node_store[x + 3 * y].potential; };
      auto along_x = [&](int x, int y) { return edge_store[x + 2 * y].potential; };
      auto along_y = [&](int x, int y) { return edge_store[6 + x + 3 * y].potential; };
      return {node(i, j),        node(i + 1, j),    node(i + 1, j + 1), node(i, j + 1),
              along_x(i, j),     along_x(i, j + 1), along_y(i, j),      along_y(i + 1, j)};
   }

   // Every term of every map, edges then nodes, in storage order.
   std::vector<_VARIABLE> all_terms() const {
      std::vector<_VARIABLE> terms;
      auto add = [&](const _POTENTIAL *p) {
         if (p == nullptr) return;
         for (int k = 0; k < p->no_variables; k++) terms.push_back(p->variables[k]);
      };
      for (const _EDGE &e : edge_store) add(e.potential);
      for (const _NODE &n : node_store) add(n.potential);
      return terms;
   }
};

// A fixed symmetric positive definite 8 x 8 matrix per element and a load.
struct ElementData {
   double k[8][8];
   double f[8];
};

std::vector<ElementData> element_data() {
   std::mt19937                           generator(3);
   std::uniform_real_distribution<double> uniform(-1.0, 1.0);
   std::vector<ElementData>               data(4);
   for (ElementData &d : data) {
      double m[8][8];
      for (auto &row : m)
         for (double &v : row) v = uniform(generator);
      for (int a = 0; a < 8; a++) {
         d.f[a] = uniform(generator);
         for (int b = 0; b < 8; b++) {
            d.k[a][b] = a == b ? 1.0 : 0.0;
            for (int c = 0; c < 8; c++) d.k[a][b] += m[c][a] * m[c][b];
         }
      }
   }
   return data;
}

struct DenseSystem {
   std::vector<std::vector<double>> K;
   std::vector<double>              b;
};

// The system assembled through the maps by this test's own loops: system
// terms into the matrix and the load, given and source terms moved to the
// right-hand side with their values.
DenseSystem assemble(const TinyMesh &mesh, const std::vector<ElementData> &data) {
   const int   n = TinyMesh::NO_UNKNOWNS;
   DenseSystem s = {std::vector<std::vector<double>>(n, std::vector<double>(n, 0.0)),
                    std::vector<double>(n, 0.0)};
   for (int e = 0; e < 4; e++) {
      const std::vector<const _POTENTIAL *> maps = mesh.element_maps(e % 2, e / 2);
      const ElementData                    &d = data[e];
      for (int a = 0; a < 8; a++) {
         if (maps[a] == nullptr) continue;
         for (int s1 = 0; s1 < maps[a]->no_variables; s1++) {
            const _VARIABLE &u = maps[a]->variables[s1];
            if (!system_term(u)) continue;
            s.b[u.unknown - 1] += u.coefficient * d.f[a];
            for (int b = 0; b < 8; b++) {
               if (maps[b] == nullptr) continue;
               for (int t = 0; t < maps[b]->no_variables; t++) {
                  const _VARIABLE &v = maps[b]->variables[t];
                  const double     value = d.k[a][b] * u.coefficient * v.coefficient;
                  if (system_term(v)) s.K[u.unknown - 1][v.unknown - 1] += value;
                  else s.b[u.unknown - 1] -= value * given_value(v);
               }
            }
         }
      }
   }
   return s;
}

// The value of every map, edges then nodes (0 for a node without one).
std::vector<double> map_values(const TinyMesh &mesh, const std::vector<double> &x) {
   std::vector<double> values;
   auto value = [&](const _POTENTIAL *p) {
      double sum = 0.0;
      for (int k = 0; p != nullptr && k < p->no_variables; k++) {
         const _VARIABLE &v = p->variables[k];
         sum += v.coefficient * (system_term(v) ? x[v.unknown - 1] : given_value(v));
      }
      return sum;
   };
   for (const _EDGE &e : mesh.edge_store) values.push_back(value(e.potential));
   for (const _NODE &n : mesh.node_store) values.push_back(value(n.potential));
   return values;
}

// The full pattern of a dense matrix: per row, every non-zero column
// (from 1) ascending, the diagonal included.
class UnknownRenumbering : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      saved = cg_iteration;
      cg_iteration = &control;
   }
   void TearDown() override {
      cg_iteration = saved;
      ffile_close(ffile_check);
      run_directory = "";
   }
   std::string check() {
      fflush(ffile_check->stream);
      return read_whole_file(dir.file("check"));
   }
   ScratchDirectory dir;
   _CG_ITERATION    control = {};
   _CG_ITERATION   *saved = nullptr;
};

}  // namespace

TEST_F(UnknownRenumbering, OrderedMapsAssembleThePermutedSystemWithTheSameSolution) {
   static const struct {
      int         kind;
      const char *report;
   } orderings[] = {{RCM_ORDERING, "scaling connect=1\n"},
                    {AMD_ORDERING, "finish AMD ordering=0 :AMD_OK=0\n"}};
   const int                      n = TinyMesh::NO_UNKNOWNS;
   const std::vector<ElementData> data = element_data();
   for (const auto &ordering : orderings) {
      SCOPED_TRACE(ordering.report);
      TinyMesh                     mesh;
      const DenseSystem            before = assemble(mesh, data);
      const ProfileMatrix          a = profile_from_dense(before.K);
      const std::vector<double>    values = map_values(mesh, dense_cholesky_solve(a, before.b));
      const std::vector<_VARIABLE> terms = mesh.all_terms();

      control.renumbering_mode = ordering.kind;
      FullPattern    full(before.K);
      _MATRIX_PROFILE  profile = full.profile();
      std::vector<int> permutation(n), work(4 * n);
      renumber_variables(&profile, permutation.data(), work.data());
      EXPECT_NE(check().find(ordering.report), std::string::npos);
      EXPECT_EQ(check().find("Warning"), std::string::npos);

      std::vector<int> sorted = permutation;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < n; i++) ASSERT_EQ(sorted[i], i + 1);
      int moved = 0;
      for (int i = 0; i < n; i++) moved += permutation[i] != i + 1;
      EXPECT_GT(moved, n / 2);   // the scrambled numbering is really reordered

      // given and source terms keep their numbers; the system unknowns of
      // the maps move by the permutation the ordering returned
      const std::vector<_VARIABLE> renumbered = mesh.all_terms();
      ASSERT_EQ(renumbered.size(), terms.size());
      for (size_t k = 0; k < terms.size(); k++)
         EXPECT_EQ(renumbered[k].unknown,
                   system_term(terms[k]) ? permutation[terms[k].unknown - 1] : terms[k].unknown)
             << k;

      const DenseSystem after = assemble(mesh, data);
      for (int i = 0; i < n; i++) {
         EXPECT_EQ(after.b[permutation[i] - 1], before.b[i]) << i;
         for (int j = 0; j < n; j++)
            EXPECT_EQ(after.K[permutation[i] - 1][permutation[j] - 1], before.K[i][j]) << i << j;
      }
      const ProfileMatrix       ordered = profile_from_dense(after.K);
      const std::vector<double> again = map_values(mesh, dense_cholesky_solve(ordered, after.b));
      for (size_t k = 0; k < values.size(); k++)
         EXPECT_NEAR(again[k], values[k], 1e-12 * (1.0 + std::fabs(values[k]))) << k;
   }
}

TEST_F(UnknownRenumbering, AFailedOrderingLeavesEveryMapAsItWas) {
   const int                      n = TinyMesh::NO_UNKNOWNS;
   TinyMesh                       mesh;
   const std::vector<_VARIABLE>   terms = mesh.all_terms();
   const DenseSystem              system = assemble(mesh, element_data());
   FullPattern                  full(system.K);
   // a column stored twice in the first row: AMD refuses the pattern
   full.index.insert(full.index.begin(), full.index.front());
   for (size_t k = 1; k < full.row_head_pointers.size(); k++) full.row_head_pointers[k]++;
   const std::vector<int> kept = full.index;
   control.renumbering_mode = AMD_ORDERING;
   _MATRIX_PROFILE  profile = full.profile();
   std::vector<int> permutation(n), work(4 * n);
   renumber_variables(&profile, permutation.data(), work.data());
   EXPECT_NE(check().find("AMD failed!\n*** Warning: System matrix is disconnected. Number of "
                          "connections =-1\n"),
             std::string::npos);
   EXPECT_EQ(full.index, kept);
   const std::vector<_VARIABLE> after = mesh.all_terms();
   ASSERT_EQ(after.size(), terms.size());
   for (size_t k = 0; k < terms.size(); k++) {
      EXPECT_EQ(after[k].unknown, terms[k].unknown) << k;
      EXPECT_EQ(after[k].type, terms[k].type) << k;
      EXPECT_EQ(after[k].coefficient, terms[k].coefficient) << k;
   }
}

TEST_F(UnknownRenumbering, SlidingFaceTermsMoveWithTheOthers) {
   const int   permutation[] = {3, 1, 2};
   _POTENTIAL *map = set_variable(nullptr, A_EDGE, 1, 1.0);
   _VARIABLE   earlier[] = {{1.0, 2, A_EDGE}, {1.0, 2, A_EDGE_GIVEN}};
   _VARIABLE   later[] = {{-1.0, 3, PHI_NODE}};
   map->earlier_variables = earlier;
   map->no_earlier_variables = 2;
   map->later_variables = later;
   map->no_later_variables = 1;
   renumber_potential(map, permutation);
   renumber_potential(nullptr, permutation);
   EXPECT_EQ(map->variables[0].unknown, 3);
   EXPECT_EQ(earlier[0].unknown, 1);
   EXPECT_EQ(earlier[1].unknown, 2);
   EXPECT_EQ(later[0].unknown, 2);
   free_potentials();
}

// The unknowns a source or a supply holds are rows of the same system: a
// coil's circuit current, a SUFCUR surface's shared potential and a voltage
// supply's loop current move with the ordering; a current supply's map and a
// given surface potential do not.
TEST_F(UnknownRenumbering, SourceAndSupplyMapsMoveWithTheOthers) {
   const int       permutation[] = {4, 3, 2, 1};
   _CIRCUIT_PARM   coil_current = {set_variable(nullptr, LOOP_CURRENT, 1, 1.0), 0, 0, 0, 0};
   _SURFACE_SOURCE sufcur = {7, set_variable(nullptr, PHI_NODE, 2, 1.0), 1.0, 0};
   _SURFACE_SOURCE mpotsuf = {8, set_variable(nullptr, A_EDGE_GIVEN, 1, 1.0), 0.0, 1};
   _FIELD_SOURCE   sources[3] = {};
   sources[0].source_type = COIL_SOURCE, sources[0].circuit_parm = &coil_current;
   sources[1].source_type = SUFCUR_SOURCE, sources[1].field = &sufcur;
   sources[2].source_type = MPOTSUF_SOURCE, sources[2].field = &mpotsuf;
   _POWER_SUPPLY supplies[2] = {};
   supplies[0].type = 1, supplies[0].potential = set_variable(nullptr, LOOP_CURRENT, 3, 1.0);
   supplies[1].type = 0, supplies[1].potential = set_variable(nullptr, LOOP_CURRENT, 3, 1.0);
   field_sources = {3, sources, nullptr};
   circuit.on = 1, circuit.no_power_supplies = 2, circuit.power_supplies = supplies;
   no_edges = no_nodes = 0;   // no mesh: only the source and supply maps
   renumber_unknown_maps(permutation);
   field_sources = {0, nullptr, nullptr};
   circuit = _CIRCUIT{};
   EXPECT_EQ(coil_current.potential->variables[0].unknown, 4);
   EXPECT_EQ(sufcur.potential->variables[0].unknown, 3);
   EXPECT_EQ(mpotsuf.potential->variables[0].unknown, 1);
   EXPECT_EQ(supplies[0].potential->variables[0].unknown, 2);
   EXPECT_EQ(supplies[1].potential->variables[0].unknown, 3);
   free_potentials();
}
