// The conduction solve driven through a cut of gap elements: a ring of
// eight unit bricks round a square hole, one brick face doubled into a gap
// (first side in the brick before it, second side in the brick after),
// one node held at zero on a Bn0 plane. The cut takes the first numbers,
// the second side copies the first side's term and adds the unit drive,
// and after the scaling the potential jumps by CURRENT / G across the cut
// while the power I V equals the integral of sigma |grad phi|^2 computed
// here over the bricks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "element/gauss.h"
#include "material/material.h"
#include "mesh/mesh_test_support.h"
#include "mesh/potential.h"
#include "mesh/volume_domain.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/solver_settings.h"
#include "source/conduction_solve.h"
#include "utility/allocate.h"

namespace {

struct RING {
   std::vector<_NODE>         nodes;   // a 4 x 4 x 2 grid, then the cut's second side
   std::vector<_V_ELEMENT>    elements;
   std::vector<_NODE *>       element_nodes;   // 8 per element
   _S_ELEMENT                 cut_face = {};
   _SMAT_PROPERTY             cut_material = {};
   _NODE                     *first_side[4], *second_side[4];
   _GAP_ELEMENT               gap = {};
   _MAT_PROPERTY              material = {};
};

int grid(int i, int j, int k) { return i + 4 * (j + 4 * k); }

// Cells (i, j) of the ring in order round the hole; the cut is the face
// x = 1 between cells (0, 0) and (1, 0).
void build_ring(RING *r) {
   r->nodes.resize(32 + 4);
   for (int k = 0; k < 2; k++)
      for (int j = 0; j < 4; j++)
         for (int i = 0; i < 4; i++) {
            _NODE &n = r->nodes[(size_t)grid(i, j, k)];
            n.x = i, n.y = j, n.z = k, n.number = grid(i, j, k) + 1;
         }
   const int cut[4][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}};
   for (int c = 0; c < 4; c++) {
      _NODE &copy = r->nodes[(size_t)(32 + c)];
      copy = r->nodes[(size_t)grid(cut[c][0], cut[c][1], cut[c][2])];
      copy.number = 33 + c;
      copy.gap = 1;
      r->nodes[(size_t)grid(cut[c][0], cut[c][1], cut[c][2])].gap = 1;
   }
   r->nodes[(size_t)grid(2, 2, 0)].Bn0 = 1;   // the ground
   const int cells[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
   const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
   r->elements.resize(8);
   r->element_nodes.resize(64);
   for (int e = 0; e < 8; e++) {
      for (int a = 0; a < 8; a++) {
         int index = grid(cells[e][0] + corner[a][0], cells[e][1] + corner[a][1], corner[a][2]);
         // The brick after the cut stands on the second side's copies.
         for (int c = 0; c < 4 && e == 1; c++)
            if (index == grid(cut[c][0], cut[c][1], cut[c][2])) index = 32 + c;
         r->element_nodes[(size_t)(8 * e + a)] = &r->nodes[(size_t)index];
      }
      _V_ELEMENT &v = r->elements[(size_t)e];
      v.number = e + 1;
      v.type = HEXA_N8E12;
      v.nodes = &r->element_nodes[(size_t)(8 * e)];
      v.material = &r->material;
   }
   for (int c = 0; c < 4; c++) {
      r->first_side[c] = &r->nodes[(size_t)grid(cut[c][0], cut[c][1], cut[c][2])];
      r->second_side[c] = &r->nodes[(size_t)(32 + c)];
   }
   r->cut_material.id = 70;
   r->cut_face.property = S_GAP;
   r->cut_face.material = &r->cut_material;
   r->cut_face.type = QUAD_N4E4;
   r->cut_face.nodes = r->first_side;
   r->gap.s_element = &r->cut_face;
   r->gap.v_element1 = &r->elements[0];
   r->gap.v_element2 = &r->elements[1];
   r->gap.nodes1 = r->first_side;
   r->gap.nodes2 = r->second_side;
}

double potential_of(const _NODE *node) {
   return node_potential_of_kind(node->potential, PHICOIL_NODE + 1);
}

// The integral of |grad phi|^2 over the bricks, by their Gauss rule.
double dissipation(const RING &r) {
   double sum = 0.0;
   for (const _V_ELEMENT &v : r.elements) {
      const GAUSSN *rule = *v.type->gauss;
      for (int g = 0; g < rule->no_points; g++) {
         const double det =
             Jacobian_and_gradients(&v, rule->p[0][g], rule->p[1][g], rule->p[2][g], gradients);
         double G[3] = {0, 0, 0};
         for (int i = 0; i < 8; i++)
            for (int c = 0; c < 3; c++) G[c] += potential_of(v.nodes[i]) * gradients[i][c];
         sum += det * rule->w[g] * (G[0] * G[0] + G[1] * G[1] + G[2] * G[2]);
      }
   }
   return sum;
}

// Installs the ring as the mesh for the call, with ICCG_CONV 1e-8.
template <typename BODY>
void with_ring(RING *r, BODY &&body) {
   _NODE         *saved_nodes = nodes;
   _V_ELEMENT    *saved_elements = v_elements;
   _GAP_ELEMENT  *saved_gaps = gap_elements;
   _CG_ITERATION *saved_cg = cg_iteration;
   const int saved_counts[4] = {no_nodes, no_v_elements, no_gap_elements, no_input_s_elements};
   static _CG_ITERATION control = {};
   control.iccg_conv = 1e-8;
   cg_iteration = &control;
   nodes = r->nodes.data(), no_nodes = (int)r->nodes.size();
   v_elements = r->elements.data(), no_v_elements = (int)r->elements.size();
   gap_elements = &r->gap, no_gap_elements = 1;
   no_input_s_elements = 0;
   body();
   nodes = saved_nodes, v_elements = saved_elements, gap_elements = saved_gaps;
   no_nodes = saved_counts[0], no_v_elements = saved_counts[1];
   no_gap_elements = saved_counts[2], no_input_s_elements = saved_counts[3];
   cg_iteration = saved_cg;
}

_CONDUCTION_DRIVE ring_drive(double current) {
   _CONDUCTION_DRIVE drive = {};
   drive.kind = PHICOIL_NODE + 1;
   drive.terminal = 70;
   drive.current = current;
   drive.source_name = "PHICOIL";
   drive.series_no = drive.part_no = 1;
   return drive;
}

TEST(ConductionCut, TheCutIsNumberedFirstAndItsSecondSideDriven) {
   prepare_element_kinds();
   RING r;
   build_ring(&r);
   with_ring(&r, [&] {
      _VOLUME_DOMAIN domain = {};
      domain.material = &r.material;
      domain_nodes_and_elements(&domain);
      // 32 grid nodes less the ground, the 4 copies on the cut take none.
      EXPECT_EQ(define_unknowns_of_conductor(&domain, ring_drive(3.0)), 31);
      for (int c = 0; c < 4; c++) {
         const _VARIABLE *term = find_variable(r.first_side[c]->potential, PHICOIL_NODE + 1);
         ASSERT_NE(term, nullptr);
         EXPECT_EQ(term->unknown, c + 1);
         EXPECT_EQ(find_variable(r.first_side[c]->potential, UNIT_POTENTIAL_NODE), nullptr);
         const _VARIABLE *copy = find_variable(r.second_side[c]->potential, PHICOIL_NODE + 1);
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ(copy->unknown, c + 1);
         const _VARIABLE *unit = find_variable(r.second_side[c]->potential, UNIT_POTENTIAL_NODE);
         ASSERT_NE(unit, nullptr);
         EXPECT_EQ(unit->unknown, 5);   // one past the cut's first side
      }
      EXPECT_EQ(r.nodes[(size_t)grid(2, 2, 0)].potential, nullptr);
      FREE(&domain.nodes->nodes, " domain->nodes->nodes");
      FREE(&domain.nodes, "part->nodes");
      FREE(&domain.v_elements->elements, "domain->v_elements->elements");
      FREE(&domain.v_elements, "part->v_elements");
   });
}

TEST(ConductionCut, TheJumpAcrossTheCutDrivesTheCurrentRoundTheRing) {
   prepare_element_kinds();
   RING r;
   build_ring(&r);
   const double current = 3.0;
   with_ring(&r, [&] {
      _VOLUME_DOMAIN domain = {};
      domain.material = &r.material;
      domain_nodes_and_elements(&domain);
      const double G = solve_conduction_of_domain(&domain, ring_drive(current));
      ASSERT_GT(G, 0.0);
      const double V = current / G;
      for (int c = 0; c < 4; c++)
         EXPECT_NEAR(potential_of(r.second_side[c]) - potential_of(r.first_side[c]), V,
                     1e-12 * V);
      EXPECT_EQ(potential_of(&r.nodes[(size_t)grid(2, 2, 0)]), 0.0);
      // Unit conductivity: the power I V is the dissipation |grad phi|^2.
      EXPECT_NEAR(dissipation(r), current * V, 1e-7 * current * V);
   });
}

}   // namespace
