// The up-wind terms on a hand-built stack of L layers: one base edge (two
// base nodes F and G) repeated in every layer, and the two parallel edges
// that join the images of F and of G. Each edge and node holds its own
// unknown; the terms name the neighbours one layer up and down the stack.
#include <gtest/gtest.h>

#include <vector>

#include "mesh/potential.h"
#include "mesh/regular_mesh.h"
#include "mesh/up_wind_terms.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"

namespace {

struct STACK {
   int                        L;
   std::vector<_NODE>         node;    // (L + 1) x 2
   std::vector<_EDGE>         edge;    // transverse (L + 1), then parallel 2L
   std::vector<_NODE *>       grid;
   std::vector<_REGULAR_EDGE> transverse, parallel;
   _REGULAR_MESH              mesh{};
   REGULAR_MESHES             meshes{};
   _CYCLIC                    condition{};

   int saved_fixed = static_coordinate_in_steady_current, saved_gauge = Phi_gauge,
       saved_option = Phi_option, saved_transient = calculation.TRANSIENT;

   STACK(int layers, bool full_circle, int symmetricity) : L(layers) {
      // The terms of a transient step: a steady (static) run refuses the
      // settings whose closed lines leave the node unknowns unfixed, which
      // the cases here also build.
      calculation.TRANSIENT = 1;
      node.resize((size_t)(L + 1) * 2);
      edge.resize((size_t)(L + 1) + 2 * (size_t)L);
      int unknown = 0;
      for (_NODE &n : node) n.potential = add_variable_to_potential(nullptr, ++unknown, 1.0, PHI_NODE, nullptr);
      for (_EDGE &e : edge) e.potential = add_variable_to_potential(nullptr, ++unknown, 1.0, A_EDGE, nullptr);
      for (int r = 0; r <= L; r++) {
         grid.push_back(&node[(size_t)(2 * r)]);
         grid.push_back(&node[(size_t)(2 * r + 1)]);
         transverse.push_back({&edge[(size_t)r], 1, r, 0, 1});
      }
      for (int r = 0; r < L; r++)
         for (int c = 0; c < 2; c++)
            parallel.push_back({&edge[(size_t)(L + 1 + 2 * r + c)], 1, 0, 0, 0});
      mesh.no_layers = L;
      mesh.no_base_nodes = 2;
      mesh.no_base_edges = 1;
      mesh.nodes = grid.data();
      mesh.transverse_edges = transverse.data();
      mesh.parallel_edges = parallel.data();
      mesh.full_circle = full_circle ? 1 : 0;
      meshes = {1, &mesh};
      regular_meshes = &meshes;
      condition.type = full_circle ? CYCLIC_ROTATION : CYCLIC_TRANSLATION;
      condition.symmetricity = symmetricity;
      cyclics = {1, &condition};
   }
   ~STACK() {
      static_coordinate_in_steady_current = saved_fixed;
      Phi_gauge = saved_gauge;
      Phi_option = saved_option;
      calculation.TRANSIENT = saved_transient;
      regular_meshes = nullptr;
      cyclics = {0, nullptr};
      free_potentials();
   }
   int own(const _EDGE *e) const { return find_variable(e->potential, A_EDGE)->unknown; }
   int own(const _NODE *n) const { return find_variable(n->potential, PHI_NODE)->unknown; }
};

// The single term of a kind: its unknown and coefficient; (0, 0) when none,
// (-1, 0) when there are several.
std::pair<int, double> term(const _POTENTIAL *p, _VARIABLE_TYPE kind) {
   std::pair<int, double> found = {0, 0.0};
   for (int k = 0; p != nullptr && k < p->no_variables; k++) {
      if (p->variables[k].type != kind) continue;
      if (found.first != 0) return {-1, 0.0};
      found = {p->variables[k].unknown, p->variables[k].coefficient};
   }
   return found;
}

struct SETTINGS {
   int fixed, gauge, option;
};

void apply(const SETTINGS &s) {
   static_coordinate_in_steady_current = s.fixed;
   Phi_gauge = s.gauge;
   Phi_option = s.option;
}

TEST(UpWindTerms, NeighboursAcrossTheStackAndItsEnds) {
   const struct {
      const char *name;
      bool        full_circle;
      int         symmetricity;
      double      sigma;
   } cases[] = {{"periodic", false, 0, 1.0}, {"anti-periodic", false, 1, -1.0},
                {"full turn", true, 0, 1.0}};
   for (const auto &c : cases) {
      STACK s(4, c.full_circle, c.symmetricity);
      apply({0, 0, 0});
      set_up_wind_potential_of_regular_meshes();
      const int L = s.L;
      // Transverse layer 0 takes layer L-1 across the period; layer 2 its neighbours.
      EXPECT_EQ(term(s.edge[0].potential, UPWIND), std::make_pair(s.own(&s.edge[(size_t)L - 1]), c.sigma)) << c.name;
      EXPECT_EQ(term(s.edge[2].potential, UPWIND), std::make_pair(s.own(&s.edge[1]), 1.0)) << c.name;
      EXPECT_EQ(term(s.edge[2].potential, DOWNWIND), std::make_pair(s.own(&s.edge[3]), 1.0)) << c.name;
      if (c.full_circle) {
         // Layer L-1 flows into layer 0, and layer L is not visited.
         EXPECT_EQ(term(s.edge[(size_t)L - 1].potential, DOWNWIND), std::make_pair(s.own(&s.edge[0]), 1.0));
         EXPECT_EQ(term(s.edge[(size_t)L].potential, UPWIND).first, 0);
      } else {
         EXPECT_EQ(term(s.edge[(size_t)L].potential, DOWNWIND), std::make_pair(s.own(&s.edge[1]), c.sigma)) << c.name;
      }
      // Parallel row 0 of column F takes row L-1 across the period.
      const _EDGE *p0 = s.parallel[0].edge, *last = s.parallel[(size_t)(2 * (L - 1))].edge;
      EXPECT_EQ(term(p0->potential, UPWIND), std::make_pair(s.own(last), c.sigma)) << c.name;
      // Nodes: row 0 from row L-1.
      EXPECT_EQ(term(s.grid[0]->potential, UPWIND), std::make_pair(s.own(s.grid[(size_t)(2 * (L - 1))]), c.sigma)) << c.name;
   }
}

TEST(UpWindTerms, SwitchesAndASecondCall) {
   const SETTINGS without_nodes[] = {{0, 1, 0}, {0, 0, 1}};
   for (const SETTINGS &settings : without_nodes) {
      STACK s(3, false, 0);
      apply(settings);
      set_up_wind_potential_of_regular_meshes();
      for (const _NODE &n : s.node) {
         EXPECT_EQ(term(n.potential, UPWIND).first, 0);
         EXPECT_EQ(term(n.potential, DOWNWIND).first, 0);
      }
      EXPECT_NE(term(s.edge[1].potential, UPWIND).first, 0);
   }
   STACK s(3, false, 0);
   apply({0, 0, 0});
   set_up_wind_potential_of_regular_meshes();
   std::vector<int> counts;
   for (const _EDGE &e : s.edge) counts.push_back(e.potential->no_variables);
   for (const _NODE &n : s.node) counts.push_back(n.potential->no_variables);
   set_up_wind_potential_of_regular_meshes();
   size_t k = 0;
   for (const _EDGE &e : s.edge) EXPECT_EQ(e.potential->no_variables, counts[k++]);
   for (const _NODE &n : s.node) EXPECT_EQ(n.potential->no_variables, counts[k++]);
}

// In the conductor's frame a parallel edge names itself both ways, and a
// transverse edge adds the parallel edges at its two ends with opposite signs.
TEST(UpWindTerms, FixedCoordinates) {
   STACK s(3, false, 0);
   apply({1, 0, 0});
   set_up_wind_potential_of_regular_meshes();
   const _EDGE *p = s.parallel[2].edge;
   EXPECT_EQ(term(p->potential, UPWIND), std::make_pair(s.own(p), 1.0));
   EXPECT_EQ(term(p->potential, DOWNWIND), std::make_pair(s.own(p), 1.0));
   // Transverse layer 2: upstream row 1; PF = parallel(1, F) with -1, PG = parallel(1, G) with +1.
   const _POTENTIAL *t = s.edge[2].potential;
   double to_upstream = 0, to_pf = 0, to_pg = 0;
   for (int k = 0; k < t->no_variables; k++) {
      const _VARIABLE &v = t->variables[k];
      if (v.type != UPWIND) continue;
      if (v.unknown == s.own(&s.edge[1])) to_upstream = v.coefficient;
      if (v.unknown == s.own(s.parallel[2].edge)) to_pf = v.coefficient;
      if (v.unknown == s.own(s.parallel[3].edge)) to_pg = v.coefficient;
   }
   EXPECT_EQ(to_upstream, 1.0);
   EXPECT_EQ(to_pf, -1.0);
   EXPECT_EQ(to_pg, 1.0);
}

}   // namespace
