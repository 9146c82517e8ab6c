// Element force matrices, the nodal force of a step and its symmetry
// completion, on hand-set solutions in small hexahedral blocks. The truth
// is the Maxwell stress of a uniform field, whose element force at a corner
// of a cube of side h is -T s h^2 / 4 (s the corner's outward signs), and
// the identity that a region's force by its surrounding elements equals
// the sum of the completed nodal forces at its nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "json/ZDLOJson.h"
#include "mesh/plane.h"
#include "output/element_force.h"
#include "output/force_test_support.h"

namespace {

const double B0[3] = {0.3, -0.2, 0.9};   // T

double norm(const double *v) { return std::sqrt(dot(v, v)); }

// The Maxwell stress of a uniform field in a linear material.
void stress(const double B[3], double mu, double T[3][3]) {
   const double b2 = dot(B, B);
   for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) T[a][b] = (B[a] * B[b] - (a == b ? b2 / 2 : 0.0)) / mu;
}

using NodalForce = ForceRun;

TEST_F(NodalForce, ElementForceOfAUniformFieldIsTheStressOnTheCornerFaces) {
   const double h = 0.02;
   for (int material : {AIR, IRON})
      for (int at_points : {0, 1}) {
         SCOPED_TRACE(::testing::Message() << "material " << material << " MAT_POINTS " << at_points);
         build_block(1, h, [&](int, int, int) { return material; });
         set_edge_integrals(x, B0);
         use_mat_property_at_gauss_points = at_points;
         double T[3][3];
         stress(B0, material == IRON ? MU_R_IRON * MU0 : MU0, T);
         const _V_ELEMENT *e = &v_elements[0];
         double f[MAX_ELEMENT_FORCE_NODES][3];
         magnetic_element_force_matrix(e, f);
         const double scale = dot(B0, B0) / MU0 * h * h;
         for (int j = 0; j < 8; j++) {
            const _NODE *n = e->nodes[j];
            const double s[3] = {n->x > h / 2 ? 1.0 : -1.0, n->y > h / 2 ? 1.0 : -1.0,
                                 n->z > h / 2 ? 1.0 : -1.0};
            for (int a = 0; a < 3; a++)
               EXPECT_NEAR(f[j][a], -dot(T[a], s) * h * h / 4, 1e-12 * scale) << "node " << j;
         }
      }
}

// The electric stress eps0 (E E^T - |E|^2 I / 2) of a uniform E = -grad V
// in vacuum, through the node potentials of a conductor's nodes.
TEST_F(NodalForce, ElectricElementForceOfAUniformFieldIsItsStressOnTheCornerFaces) {
   const double h = 0.02, EPS0 = 8.854187817e-12;
   const double E0[3] = {1.5e3, -0.5e3, 2.0e3};   // V/m
   build_block(1, h, [](int, int, int) { return PLATE; });
   set_node_values(x, [&](const _NODE *n) { return -(E0[0] * n->x + E0[1] * n->y + E0[2] * n->z); });
   for (int at_points : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "MAT_POINTS " << at_points);
      use_mat_property_at_gauss_points = at_points;
      double T[3][3];
      stress(E0, 1.0 / EPS0, T);
      const _V_ELEMENT *e = &v_elements[0];
      double f[MAX_ELEMENT_FORCE_NODES][3];
      electric_element_force_matrix(e, f);
      const double scale = EPS0 * dot(E0, E0) * h * h;
      for (int j = 0; j < 8; j++) {
         const _NODE *n = e->nodes[j];
         const double s[3] = {n->x > h / 2 ? 1.0 : -1.0, n->y > h / 2 ? 1.0 : -1.0,
                              n->z > h / 2 ? 1.0 : -1.0};
         for (int a = 0; a < 3; a++)
            EXPECT_NEAR(f[j][a], -dot(T[a], s) * h * h / 4, 1e-12 * scale) << "node " << j;
      }
   }
}

TEST_F(NodalForce, UniformFieldLeavesInteriorNodesWithoutForce) {
   const double h = 0.01;
   build_block(3, h, [](int, int, int) { return IRON; });
   set_edge_integrals(x, B0);
   print_out.FORCE_NODAL = 1;
   force_to_nodes(nodal_forces.data(), element_forces.data(), nullptr);
   const std::string out = listing();
   EXPECT_NE(out.find("Total NODAL Forces and Torques"), std::string::npos);
   EXPECT_EQ(out.find("Force in regions"), std::string::npos) << "no regions, no region table";
   const double scale = dot(B0, B0) / (MU_R_IRON * MU0) * h * h;
   int interior = 0, boundary_loaded = 0;
   for (int i = 0; i < no_nodes; i++) {
      const _NODE *n = &nodes[i];
      const bool inside = n->x > h / 2 && n->x < 2.5 * h && n->y > h / 2 && n->y < 2.5 * h &&
                          n->z > h / 2 && n->z < 2.5 * h;
      if (inside) {
         interior++;
         EXPECT_LT(norm(force_at(i)), 1e-12 * scale) << "node " << n->number;
      } else {
         boundary_loaded += norm(force_at(i)) > 0.01 * scale;
      }
   }
   EXPECT_EQ(interior, 8);
   EXPECT_EQ(boundary_loaded, no_nodes - 8);
   // The stress of a uniform field has no divergence: nothing in total.
   EXPECT_LT(norm(total_force), 1e-12 * scale);
   EXPECT_LT(norm(force_to_region + 3 * (IRON - 1)), 1e-12 * scale);
}

TEST_F(NodalForce, OptionsTwoAndOneLeaveOutElements) {
   const double h = 0.01;
   build_block(2, h, [](int i, int, int) { return i == 0 ? IRON : AIR; });
   set_edge_integrals(x, B0);
   nodal_force_option = 2;   // only gap elements, and there are none
   force_to_nodes(nodal_forces.data(), element_forces.data(), nullptr);
   for (double F : nodal_forces) EXPECT_EQ(F, 0.0);
   for (double F : element_forces) EXPECT_EQ(F, 0.0);
   nodal_force_option = 1;   // the iron elements are left out
   force_to_nodes(nodal_forces.data(), element_forces.data(), nullptr);
   double largest = 0.0;
   for (int i = 0; i < no_nodes; i++) {
      if (nodes[i].x < 0.5 * h) {
         EXPECT_EQ(norm(force_at(i)), 0.0) << nodes[i].number;
      }
      largest = std::max(largest, norm(force_at(i)));
   }
   EXPECT_GT(largest, 0.0);
}

// A field of no particular form: every edge unknown from a fixed sequence.
void set_arbitrary_solution(std::vector<double> &x) {
   uint32_t state = 12345;
   for (double &value : x) {
      state = state * 1664525u + 1013904223u;
      value = 1e-4 * ((double)(state >> 8) / (1u << 24) - 0.5);
   }
}

_NODAL_FORCE_REGION *add_region(std::vector<int> ids) {
   if (nodal_force_regions == nullptr) {
      nodal_force_regions = (_NODAL_FORCE_REGIONS *)CALLOC(1, sizeof(_NODAL_FORCE_REGIONS), "nodal_force_regions");
      nodal_force_regions->regions = (_NODAL_FORCE_REGION *)CALLOC(
          4, sizeof(_NODAL_FORCE_REGION), "nodal_force_regions->regions");
   }
   _NODAL_FORCE_REGION *r = &nodal_force_regions->regions[nodal_force_regions->no_regions++];
   r->no_mats = (int)ids.size();
   r->mats = (_REGION_MAT *)CALLOC(ids.size(), sizeof(_REGION_MAT), "region->mats");
   for (size_t k = 0; k < ids.size(); k++) r->mats[k].material = get_mat_property_ptr(ids[k]);
   return r;
}

TEST_F(NodalForce, RegionForceEqualsTheMaterialRowAndTheTablesShowBoth) {
   const double h = 0.01;
   build_block(3, h, [](int i, int j, int k) { return i == 1 && j == 1 && k == 1 ? IRON : AIR; });
   set_arbitrary_solution(x);
   _NODAL_FORCE_REGION *iron = add_region({IRON});
   _NODAL_FORCE_REGION *everything = add_region({AIR, IRON});
   _NODAL_FORCE_REGION *absent = add_region({PLATE});
   print_out.FORCE_NODAL = 2;
   force_to_nodes(nodal_forces.data(), element_forces.data(), nullptr);
   EXPECT_EQ(iron->no_integrated_elements, 26);
   EXPECT_EQ(iron->no_integrated_nodes, 8);
   double F[3], T[3];
   calculate_force_in_a_region(iron, F, T);
   const double *row = force_to_region + 3 * (IRON - 1);
   const double *torque_row = torque_by_force_to_region + 3 * (IRON - 1);
   EXPECT_GT(norm(F), 0.0);
   for (int c = 0; c < 3; c++) {
      EXPECT_NEAR(F[c], row[c], 1e-9 * norm(F)) << c;
      EXPECT_NEAR(T[c], torque_row[c], 1e-9 * norm(T)) << c;
   }
   for (_NODAL_FORCE_REGION *r : {everything, absent}) {
      calculate_force_in_a_region(r, F, T);
      EXPECT_EQ(r->no_integrated_elements, 0);
      EXPECT_EQ(norm(F) + norm(T), 0.0);
   }
   const std::string out = listing();
   EXPECT_NE(out.find("***   Total NODAL Forces and Torques   ****"), std::string::npos) << out;
   EXPECT_NE(out.find("\n   MAT       2  "), std::string::npos) << out;
   EXPECT_EQ(out.find("\n   MAT       1  "), std::string::npos) << out;   // air has no row
   EXPECT_NE(out.find("\n Total          "), std::string::npos) << out;
   EXPECT_NE(out.find("***   Force in regions (N) and torque(Nm)      ****"), std::string::npos);
   EXPECT_NE(out.find("\n   RGN No.   3    0.00000e+00  "), std::string::npos) << out;
}

// The post-file switch given negative divides the forces handed to the
// post file by the copy counts, after totals and shares were formed.
TEST_F(NodalForce, NegativePostSwitchDividesOnlyThePostedForces) {
   const double h = 0.01;
   build_block(2, h, [](int, int k, int) { return k == 0 ? IRON : AIR; });
   set_arbitrary_solution(x);
   Ht0_planes = add_plane(nullptr, 0.0, 0.0, 1.0, 0.0);
   for (int i = 0; i < no_nodes; i++) nodes[i].Ht0 = nodes[i].z < 1e-9;
   std::vector<double> first, second;
   double totals[2][3];
   std::vector<double> regions[2];
   for (int negative : {0, 1}) {
      post_file_out.FORCE_NODAL_NEGATIVE = negative;
      force_to_nodes(nodal_forces.data(), element_forces.data(), nullptr);
      (negative ? second : first) = nodal_forces;
      for (int c = 0; c < 3; c++) totals[negative][c] = total_force[c];
      regions[negative].assign(force_to_region, force_to_region + 9);
   }
   free_planes(&Ht0_planes);
   for (int c = 0; c < 3; c++) EXPECT_DOUBLE_EQ(totals[0][c], totals[1][c]);
   EXPECT_EQ(regions[0], regions[1]);
   for (int i = 0; i < no_nodes; i++) {
      const double d = nodes[i].z < 1e-9 ? 2.0 : 1.0;
      for (int c = 0; c < 3; c++) EXPECT_DOUBLE_EQ(second[3 * i + c], first[3 * i + c] / d);
      if (nodes[i].z < 1e-9) {
         EXPECT_EQ(first[3 * i + 2], 0.0) << "the normal part is dropped";
      }
   }
}

// --- the symmetry completion on nodes set by hand

struct SYMMETRY_NODE {
   double x, y, z;
   int    Ht0, Bn0, interface;
   double F[3];
   double completed[3];
   int    count;
};

void expect_completion(std::vector<SYMMETRY_NODE> table, std::vector<_NODE> &node) {
   std::vector<double> F;
   for (const SYMMETRY_NODE &t : table) F.insert(F.end(), t.F, t.F + 3);
   std::vector<int> counts(table.size(), -1);
   nodes = node.data(), no_nodes = (int)node.size();
   force_symmetry(F.data(), counts.data());
   for (size_t i = 0; i < table.size(); i++) {
      SCOPED_TRACE(::testing::Message() << "node " << i);
      EXPECT_EQ(counts[i], table[i].count);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(F[3 * i + c], table[i].completed[c], 1e-12) << c;
   }
   nodes = nullptr, no_nodes = 0;
}

std::vector<_NODE> nodes_of(const std::vector<SYMMETRY_NODE> &table) {
   std::vector<_NODE> node(table.size());
   for (size_t i = 0; i < table.size(); i++) {
      node[i] = _NODE{};
      node[i].x = table[i].x, node[i].y = table[i].y, node[i].z = table[i].z;
      node[i].Ht0 = table[i].Ht0 & 1, node[i].Bn0 = table[i].Bn0 & 1;
      node[i].int_code = table[i].interface & 3;
   }
   return node;
}

struct SymmetryCompletion : public ::testing::Test {
   void SetUp() override {
      distance_for_judgement2 = 1e-8;
      geometry_2D = _GEOMETRY_2D{};
      cyclics = {0, nullptr};
   }
   void TearDown() override {
      free_planes(&Ht0_planes);
      free_planes(&Bn0_planes);
      cyclics = {0, nullptr};
      geometry_2D = _GEOMETRY_2D{};
   }
};

TEST_F(SymmetryCompletion, PlanesAxesAndPeriodicPartners) {
   const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
   std::vector<SYMMETRY_NODE> table = {
       // On the Ht0 plane z = 0: twice the tangential part.
       {0.1, 0.2, 0.0, 1, 0, 0, {1, 2, 3}, {2, 4, 0}, 2},
       // Flagged but off the plane: as it was.
       {0.1, 0.2, 0.5, 1, 0, 0, {1, 2, 3}, {1, 2, 3}, 1},
       // On the Bn0 plane x = 0.
       {0.0, 0.3, 0.4, 0, 1, 0, {1, 2, 3}, {0, 4, 6}, 2},
       // On both planes: four images.
       {0.0, 0.5, 0.0, 1, 1, 0, {1, 2, 3}, {0, 8, 0}, 4},
       // An interface node counts nothing.
       {0.2, 0.2, 0.2, 0, 0, 1, {1, 2, 3}, {0, 0, 0}, 0},
       // On the axis of six sectors: six times Fz.
       {0.0, 0.0, 0.7, 0, 0, 0, {1, 2, 3}, {0, 0, 18}, 6},
       // A rotation pair 60 degrees apart: each gets the other's force turned.
       {1.0, 0.0, 0.2, 0, 0, 0, {1, 0, 0.5}, {1 + s60, c60, 0.25}, 2},
       {c60, s60, 0.2, 0, 0, 0, {0, 1, -0.25}, {c60, 1 + s60, 0.25}, 2},
       // A translation pair: both get the sum.
       {2.0, 0.0, 0.0, 0, 0, 0, {1, 0, 0}, {1, 1, 0}, 2},
       {2.0, 0.0, 1.0, 0, 0, 0, {0, 1, 0}, {1, 1, 0}, 2},
   };
   Ht0_planes = add_plane(nullptr, 0, 0, 1, 0);
   Bn0_planes = add_plane(nullptr, 1, 0, 0, 0);
   std::vector<_NODE> node = nodes_of(table);
   _CYCLIC conditions[2] = {};
   conditions[0].index = 0, conditions[0].type = CYCLIC_ROTATION, conditions[0].angle = M_PI / 3;
   conditions[1].index = 1, conditions[1].type = CYCLIC_TRANSLATION;
   cyclics = {2, conditions};
   _CYCLIC_LINK links[2] = {};
   links[0].partner.node = &node[7], links[0].index = 0, links[0].sign = 1;
   links[1].partner.node = &node[9], links[1].index = 1, links[1].sign = 1;
   _CYCLIC_LINKS records[2] = {{&links[0], 1}, {&links[1], 1}};
   node[6].cyclic = &records[0];
   node[8].cyclic = &records[1];
   expect_completion(table, node);
}

TEST_F(SymmetryCompletion, AxisymmetricAxisKeepsOnlyTheAxialForce) {
   geometry_2D.GEOMETRY = 2;
   std::vector<SYMMETRY_NODE> table = {{0.0, 0.0, 0.3, 0, 0, 0, {1, 2, 3}, {0, 0, 3}, 1},
                                       {0.1, 0.0, 0.3, 0, 0, 0, {1, 2, 3}, {1, 2, 3}, 1}};
   std::vector<_NODE> node = nodes_of(table);
   expect_completion(table, node);
}

}  // namespace
