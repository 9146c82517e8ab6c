// mesh/field_test_support.h
// What the field-value tests share: a KORVA mesh of separate affine
// elements of every kind a mesh file gives (hexahedron, prism, tetrahedron,
// pyramid, pyramid from a collapsed prism, and an insulating hexahedron),
// taken through the topology, the dump and the numbering with no tree and
// far-boundary condition 1, so every edge carries its own unknown; the
// materials the elements are bound to; and the exact line integrals of the
// linear potential A = C x r / 2 that the patch tests put into the vectors.
#ifndef ZENDREL_TESTS_MESH_FIELD_TEST_SUPPORT_H
#define ZENDREL_TESTS_MESH_FIELD_TEST_SUPPORT_H

#include <cmath>
#include <string>
#include <vector>

#include "element/element_test_support.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "mesh/dump_test_support.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/unknown_numbering.h"
#include "settings/boundary_conditions.h"

// Materials 1 and 2 conduct (material 2 non-linear), material 3 does not.
const double SIGMA_1 = 2.0e6, SIGMA_2 = 5.0e5;   // S/m

struct FieldMaterials {
   _LinearProperty            sigma1{}, sigma2{};
   _MagneticProperty          linear{}, nonlinear{};
   std::vector<_MAT_PROPERTY> records;
   FieldMaterials() {
      sigma1.kind = sigma2.kind = 1;
      sigma1.value.real = SIGMA_1;
      sigma2.value.real = SIGMA_2;
      linear.type = MAGNETIC_LINEAR;
      nonlinear.type = MAGNETIC_ISOTROPIC_NONLINEAR;
      records.resize(3);
      for (int k = 0; k < 3; k++) {
         records[k] = _MAT_PROPERTY{};
         records[k].id = k + 1;
         records[k].magnetic_property = k == 1 ? &nonlinear : &linear;
      }
      records[0].sigma = &sigma1, records[0].flags = MAT_CONDUCTOR;
      records[1].sigma = &sigma2, records[1].flags = MAT_CONDUCTOR;
      mat_properties = records.data();
      no_mat_properties = 3;
   }
   ~FieldMaterials() {
      mat_properties = nullptr;
      no_mat_properties = 0;
   }
   void bind(_MESHED_MODEL *m) {
      for (int k = 0; k < m->no_v_elements; k++)
         m->v_elements[k].material = &records[material_id_of(&m->v_elements[k]) - 1];
   }
};

// One element of the fixture: its kind, material and the affine map
// r = origin + M xi of its reference element.
struct FIXTURE_ELEMENT {
   _V_ELEMENT_TYPE *type;
   int              material;
   double           origin[3];
   double           M[3][3];
   double           volume() const { return affine_element_volume(type, M); }
};

inline std::vector<FIXTURE_ELEMENT> first_order_elements() {
   return {
       {HEXA_N8E12, 1, {0.0, 0.0, 0.0}, {{0.13, 0.02, -0.04}, {0.01, 0.09, 0.03}, {-0.02, 0.025, 0.11}}},
       {PRISM_N6E9, 2, {1.0, 0.1, 0.0}, {{0.3, 0.05, 0.02}, {-0.04, 0.25, 0.01}, {0.03, -0.02, 0.12}}},
       {TETRA_N4E6, 1, {2.0, -0.2, 0.1}, {{0.4, 0.1, -0.05}, {0.02, 0.35, 0.1}, {0.05, -0.1, 0.3}}},
       {PYRAMID_N5E8, 2, {3.0, 0.3, -0.1}, {{0.2, -0.03, 0.02}, {0.04, 0.18, -0.01}, {0.0, 0.05, 0.25}}},
       {PYRAMID_N5E8_PH, 1, {4.0, 0.0, 0.2}, {{0.22, 0.01, 0.03}, {-0.02, 0.2, 0.04}, {0.01, 0.02, 0.3}}},
       {HEXA_N8E12, 3, {5.0, 0.5, 0.0}, {{0.1, 0.0, 0.01}, {0.0, 0.12, 0.0}, {0.02, 0.0, 0.09}}},
   };
}

// The second-order run: 20-node hexahedra and 10-node tetrahedra of the
// given higher-order edge type.
inline std::vector<FIXTURE_ELEMENT> second_order_elements(_V_ELEMENT_TYPE *tetra) {
   return {{HEXA_N20E36, 1, {0.0, 0.0, 0.0}, {{0.13, 0.02, -0.04}, {0.01, 0.09, 0.03}, {-0.02, 0.025, 0.11}}},
           {tetra, 2, {2.0, -0.2, 0.1}, {{0.4, 0.1, -0.05}, {0.02, 0.35, 0.1}, {0.05, -0.1, 0.3}}},
           {HEXA_N20E36, 3, {5.0, 0.5, 0.0}, {{0.1, 0.0, 0.01}, {0.0, 0.12, 0.0}, {0.02, 0.0, 0.09}}}};
}

// The KORVA text of the elements, each on nodes of its own: element k's
// node i (from 1) is node 100 k + i.
inline std::string korva_text(const std::vector<FIXTURE_ELEMENT> &elements) {
   std::string grid = "GRID    (I8,3E16.8)\n", conc = "CONC\n";
   for (size_t k = 0; k < elements.size(); k++) {
      const FIXTURE_ELEMENT &e = elements[k];
      const int base = 100 * (int)(k + 1);
      for (int i = 0; i < e.type->no_nodes; i++) {
         const double *xi = e.type->node_local_coordinates[i];
         double r[3];
         for (int c = 0; c < 3; c++)
            r[c] = e.origin[c] + e.M[c][0] * xi[0] + e.M[c][1] * xi[1] + e.M[c][2] * xi[2];
         grid += node_line(base + i + 1, r[0], r[1], r[2]);
      }
      const int code = e.type->KORVA_type;
      conc += std::to_string(k + 1) + " " + std::to_string(code) + " " +
              std::to_string(e.material);
      for (int j = 0; j < code % 100; j++)
         conc += " " + std::to_string(base + e.type->KORVA_nodes[j]);
      conc += "\n";
   }
   return grid + "      -1\n" + conc + "      -1\n";
}

// A = C x r / 2, linear, so its integral along a straight edge is
// A(midpoint) . (end - start).
inline double line_integral(const double C[3], const _NODE *start, const _NODE *end) {
   const double m[3] = {(start->x + end->x) / 2, (start->y + end->y) / 2, (start->z + end->z) / 2};
   const double A[3] = {(C[1] * m[2] - C[2] * m[1]) / 2, (C[2] * m[0] - C[0] * m[2]) / 2,
                        (C[0] * m[1] - C[1] * m[0]) / 2};
   return A[0] * (end->x - start->x) + A[1] * (end->y - start->y) + A[2] * (end->z - start->z);
}

inline double dot(const double a[3], const double b[3]) {
   return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Every A_EDGE unknown of the vector set to the integral of C x r / 2 along
// its edge: the potential of the uniform field B = C.
inline void set_edge_integrals(std::vector<double> &vector, const double C[3]) {
   for (int k = 0; k < no_edges; k++) {
      const _VARIABLE *v = find_variable(edges[k].potential, A_EDGE);
      if (v != nullptr) vector[v->unknown - 1] = line_integral(C, edges[k].start, edges[k].end);
   }
}

// Every A_EDGE unknown of the vector set to U . (end - start): the integral
// of the uniform vector U along its edge.
inline void set_uniform_edge_values(std::vector<double> &vector, const double U[3]) {
   for (int k = 0; k < no_edges; k++) {
      const _VARIABLE *v = find_variable(edges[k].potential, A_EDGE);
      const _NODE     *a = edges[k].start, *b = edges[k].end;
      if (v != nullptr)
         vector[v->unknown - 1] = U[0] * (b->x - a->x) + U[1] * (b->y - a->y) + U[2] * (b->z - a->z);
   }
}

// A KORVA mesh built, dumped, read back as arrays and numbered, with the
// materials of MATERIALS bound. The run is transient with conductors unless
// a test changes the switches before numbering.
template <class MATERIALS> class FieldRunOf : public DumpRun {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      calculation.STATIC = 0;
      calculation.TRANSIENT = 1;
      gauge_of_tree_edges = -1;
      far_boundary_condition = 1;
      Phi_gauge = Phi_gauge0 = 0;
      Phi_option = Direct_Current = 0;
      max_no_edges_in_v_element = 54;
      max_no_nodes_in_v_element = 27;
   }
   void TearDown() override {
      HEXA_QUAD = saved_hexa, TETRA_QUAD = saved_tetra;
      eliminate_higher_order_edges = 0, high_order_element_biro_style = 0;
      free_potentials();
      solution = t_dot_of_solution = t_dot2_of_solution = nullptr;
      A_source = given_potentials = A_source_time_derivative = nullptr;
      t_dot_solutions_for_slide = nullptr;
      Phi_gauge = Phi_gauge0 = Phi_option = 0;
      gauge_of_tree_edges = 0;
      far_boundary_condition = 0;
      DumpRun::TearDown();
   }

   // The mesh of the KORVA text taken through the topology and the dump,
   // and read back; not yet numbered.
   void read_back(const std::string &text) {
      if (restored) release_restored_model();
      write_and_read_back(build({text}, &materials));
   }

   // The unknowns numbered; the solution vectors sized and zero.
   void number() {
      no_total = define_unknowns();
      x.assign(no_total, 0.0);
      x_dot.assign(no_total, 0.0);
      solution = x.data();
      t_dot_of_solution = x_dot.data();
   }

   void build_text(const std::string &text) {
      read_back(text);
      number();
   }

   // Every PHI_NODE unknown set to f(node).
   template <typename F> void set_node_values(std::vector<double> &vector, F f) {
      for (int k = 0; k < no_nodes; k++) {
         const _VARIABLE *v = find_variable(nodes[k].potential, PHI_NODE);
         if (v != nullptr) vector[v->unknown - 1] = f(&nodes[k]);
      }
   }

   MATERIALS           materials;
   std::vector<double> x, x_dot;
   int                 no_total = 0;
   _V_ELEMENT_TYPE    *saved_hexa = HEXA_QUAD, *saved_tetra = TETRA_QUAD;
};

// The fixture elements through the pipeline.
class FieldRun : public FieldRunOf<FieldMaterials> {
 protected:
   // NODE_ORDER and EDGE_ORDER 2, higher-order edges kept: the card's
   // ELIMINATE_HIGHER_ORDER_EDGES and BIRO_STYLE -1, held as their value + 1.
   void second_order(_V_ELEMENT_TYPE *tetra) {
      order_of_node_shape_functions = order_of_edge_shape_functions = 2;
      eliminate_higher_order_edges = 0;
      high_order_element_biro_style = 0;
      HEXA_QUAD = HEXA_N20E36;
      TETRA_QUAD = tetra;
   }

   void build_and_number(const std::vector<FIXTURE_ELEMENT> &elements) {
      fixture = elements;
      build_text(korva_text(elements));
   }

   std::vector<FIXTURE_ELEMENT> fixture;
};

#endif
