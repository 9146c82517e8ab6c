// The gap element's matrix against the energy of a uniform normal flux
// through a flat gap, its zero next to a non-magnetic side, and the gap
// section of the h file: a record that does not fit its gap stops the run.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "element/element.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "matrix/gap_element.h"
#include "matrix/matrix_profile.h"
#include "mesh/mesh_test_support.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "utility/files.h"

namespace {

// A flat gap surface element of the kind on the given corners (m), its
// edges along the kind's edge table, with THICK t and relative MU.
struct FlatGap {
   std::vector<_NODE>  node_records;
   std::vector<_NODE *> node_list;
   std::vector<_EDGE>   edge_records;   // no unknowns: the scatter passes them over
   std::vector<_EDGE *> edge_list;
   GapProperty          property;
   _SMAT_PROPERTY       material = {};
   _S_ELEMENT           s = {};
   _GAP_ELEMENT         gap = {};

   FlatGap(_S_ELEMENT_TYPE *kind, const std::vector<std::array<double, 3>> &corners, double t,
           double mu_r)
       : node_records(corners.size()), node_list(corners.size()) {
      for (size_t k = 0; k < corners.size(); k++) {
         node_records[k] = _NODE{};
         node_records[k].x = corners[k][0];
         node_records[k].y = corners[k][1];
         node_records[k].z = corners[k][2];
         node_records[k].number = (int)k + 1;
         node_list[k] = &node_records[k];
      }
      property = {mu_r * mu0, t};
      material.id = 21;
      material.type = 3;
      material.prop.gap_prop = &property;
      s.type = kind;
      s.property = S_GAP;
      s.material = &material;
      s.nodes = node_list.data();
      edge_records.assign(kind->no_edges, _EDGE{});
      for (_EDGE &e : edge_records) edge_list.push_back(&e);
      s.edges = edge_list.data();
      gap.s_element = &s;
   }

   std::vector<double> matrix() {
      std::vector<double> G(78, 0.0);
      int                 n = 0;
      gap_element_h_matrix(&gap, G.data(), &n);
      G.resize(n);
      return G;
   }
};

// +1 when local edge j runs along the corner cycle of the kind (from its
// corner i to corner i + 1), -1 against it.
int turn_of_edge(const _S_ELEMENT_TYPE *kind, int j) {
   const int n = kind->no_corners, a = kind->edge_nodes[j][0] - 1, b = kind->edge_nodes[j][1] - 1;
   return (a + 1) % n == b ? 1 : -1;
}

// 1/2 a^T G a for the packed lower triangle G.
double energy(const std::vector<double> &G, const std::vector<double> &a) {
   double e = 0.0;
   int    m = 0;
   for (size_t j = 0; j < a.size(); j++)
      for (size_t k = 0; k <= j; k++, m++) e += (j == k ? 0.5 : 1.0) * G[m] * a[j] * a[k];
   return e;
}

class GapElement : public MeshRun {};

// Flux Phi through a flat gap of area A: edge values whose cycle sum is Phi
// carry B_n = Phi / A, energy B_n^2 t A / (2 mu) whatever the shape or tilt.
TEST_F(GapElement, EnergyOfAUniformNormalFlux) {
   const double c = std::cos(0.3), s = std::sin(0.3), w = 0.02;
   const struct {
      _S_ELEMENT_TYPE                    *kind;
      std::vector<std::array<double, 3>> corners;
      double                              area;
   } cases[] = {
      {QUAD_N4E4, {{0, 0, 0}, {w, 0, 0}, {w, w * c, w * s}, {0, w * c, w * s}}, w * w},
      {QUAD_N4E4, {{0, 0, 0.05}, {w, 0, 0.05}, {w, w, 0.05}, {0, w, 0.05}}, w * w},
      {TRIANGLE_N3E3, {{0, 0, 0}, {w, 0, 0}, {0, w * c, w * s}}, w * w / 2},
   };
   for (const auto &k : cases) {
      for (const double mu_r : {1.0, 4.0}) {
         FlatGap      gap(k.kind, k.corners, 0.001, mu_r);
         const auto   G = gap.matrix();
         const int    e = k.kind->no_edges;
         ASSERT_EQ((int)G.size(), e * (e + 1) / 2);
         const double B = 0.5, phi = B * k.area;
         std::vector<double> a(e);
         for (int j = 0; j < e; j++) a[j] = turn_of_edge(k.kind, j) * phi / e;
         const double expected = B * B * 0.001 * k.area / (2 * mu_r * mu0);
         EXPECT_NEAR(energy(G, a), expected, 1e-9 * expected) << k.kind->name << " " << mu_r;
         // Edge values of no net flux carry no energy.
         std::vector<double> circulating(e, 0.0);
         circulating[0] = turn_of_edge(k.kind, 0), circulating[1] = -turn_of_edge(k.kind, 1);
         EXPECT_NEAR(energy(G, circulating), 0.0, 1e-12 * expected / (phi * phi));
      }
   }
}

TEST_F(GapElement, ANonMagneticSideMakesItVanish) {
   const double w = 0.01;
   FlatGap      gap(QUAD_N4E4, {{0, 0, 0}, {w, 0, 0}, {w, w, 0}, {0, w, 0}}, 0.001, 1.0);
   _MagneticProperty iron_law = {}, air_law = {};
   _MAT_PROPERTY     iron = {}, air = {};
   iron.flags = MAT_MAGNETIC, iron.magnetic_property = &iron_law;
   air.magnetic_property = &air_law;
   _V_ELEMENT iron_side = {}, air_side = {};
   iron_side.material = &iron, air_side.material = &air;
   gap.gap.v_element1 = &iron_side;
   for (double v : gap.matrix()) EXPECT_NE(v, 0.0);
   gap.gap.v_element2 = &air_side;
   for (double v : gap.matrix()) EXPECT_EQ(v, 0.0);
   gap.gap.v_element1 = nullptr;
   for (double v : gap.matrix()) EXPECT_EQ(v, 0.0);
}

// The gap section as written: record k of gap k, then -1.
std::string gap_section(const std::vector<std::pair<int, int>> &records) {
   std::string bytes;
   auto put = [&](const void *p, size_t n) { bytes.append(static_cast<const char *>(p), n); };
   for (const auto &r : records) {
      const int32_t number = r.first, count = r.second;
      put(&number, 4);
      put(&count, 4);
      const std::vector<double> values(count, 1.0);
      put(values.data(), 8 * values.size());
   }
   const int32_t end = -1;
   put(&end, 4);
   return bytes;
}

// A record whose length is not that of its gap's kind, or that names no
// gap, or a cut file: the damaged-file stop, not a read beyond the buffer.
TEST_F(GapElement, DamagedGapSectionsStop) {
   const double w = 0.01;
   FlatGap      gap(TRIANGLE_N3E3, {{0, 0, 0}, {w, 0, 0}, {0, w, 0}}, 0.001, 1.0);
   gap_elements = &gap.gap;
   no_gap_elements = 1;
   const std::string whole = gap_section({{1, 6}});
   const struct {
      const char *name;
      std::string bytes;
      const char *message;
   } cases[] = {
       {"the length of a quadrilateral", gap_section({{1, 10}}), "(gap record 1)"},
       {"more values than any gap holds", gap_section({{1, 1000}}),
        "(element matrix length beyond the element buffer)"},
       {"a gap beyond the model", gap_section({{2, 6}}),
        "(element number out of order or beyond the model)"},
       {"cut in the values", whole.substr(0, 20), "(element matrix cut short)"},
       {"cut before the end", whole.substr(0, whole.size() - 4), "(element number cut short)"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      write("element_h_matrices", c.bytes);
      const ChildResult r = run_in_child([&] {
         double          h[1] = {0.0};
         _MATRIX_PROFILE no_unknowns = {};
         ffile_open(ffile_element_h_matrices, "r");
         assemble_gap_h_matrix(&no_unknowns, h, ffile_element_h_matrices);
      });
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("****  file element_h_matrices is damaged "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
   }
   gap_elements = nullptr;
   no_gap_elements = 0;
}

}  // namespace
