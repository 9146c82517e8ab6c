// output/force_test_support.h
// What the force tests share: a block of n x n x n cubic hexahedra of side h
// from the origin as a KORVA mesh, each element of the material a rule
// picks, taken through the topology, the dump and the numbering with no
// tree, so every edge carries its own unknown; three materials (air, a
// linear magnetic material and a conductor) with a real linear law; and
// the exact edge integrals of the linear potentials the tests set.
#ifndef ZENDREL_TESTS_OUTPUT_FORCE_TEST_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_FORCE_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "mesh/field_test_support.h"
#include "output/nodal_force.h"
#include "output/nodal_force_region.h"

const double MU0 = 1.2566370614359173e-6;
const double MU_R_IRON = 50.0;
const double SIGMA_PLATE = 3.5e7;   // S/m

enum { AIR = 1, IRON = 2, PLATE = 3 };

// Material 1 air, 2 linear iron (non-air, magnetic), 3 a conductor of
// vacuum permeability (non-air, current-carrying).
struct ForceMaterials {
   _LinearProperty            mu_air{}, mu_iron{}, sigma{};
   _MagneticProperty          air_law{}, iron_law{};
   std::vector<_MAT_PROPERTY> records;
   ForceMaterials() {
      _MagneticProperty *made = create_Magnetic_Property(MAGNETIC_LINEAR);
      air_law = iron_law = *made;
      FREE(&made->parameter, "parameter");
      FREE(&made, "MagneticProperty");
      for (_LinearProperty *p : {&mu_air, &mu_iron, &sigma}) p->kind = 1;
      mu_air.value.real = MU0;
      mu_iron.value.real = MU_R_IRON * MU0;
      sigma.value.real = SIGMA_PLATE;
      air_law.parameter = &mu_air;
      iron_law.parameter = &mu_iron;
      records.resize(3);
      for (int k = 0; k < 3; k++) {
         records[k] = _MAT_PROPERTY{};
         records[k].id = k + 1;
         records[k].magnetic_property = k == 1 ? &iron_law : &air_law;
      }
      records[1].flags = MAT_MAGNETIC | MAT_FORCE_LISTED;
      records[2].sigma = &sigma;
      records[2].flags = MAT_CONDUCTOR | MAT_CURRENT_REGION | MAT_FORCE_LISTED;
      mat_properties = records.data();
      no_mat_properties = 3;
   }
   ~ForceMaterials() {
      mat_properties = nullptr;
      no_mat_properties = 0;
   }
   void bind(_MESHED_MODEL *m) {
      for (int k = 0; k < m->no_v_elements; k++)
         m->v_elements[k].material = &records[material_id_of(&m->v_elements[k]) - 1];
   }
};

// The KORVA text of the block; node (i, j, k) is number 1 + i + (n+1) j + (n+1)^2 k.
inline std::string block_text(int n, double h, const std::function<int(int, int, int)> &material_of) {
   std::string grid = "GRID    (I8,3E16.8)\n", conc = "CONC\n";
   const int m = n + 1;
   for (int k = 0; k <= n; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++) grid += node_line(1 + i + m * j + m * m * k, i * h, j * h, k * h);
   int number = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++) {
            conc += std::to_string(++number) + " 308 " + std::to_string(material_of(i, j, k));
            for (int p = 0; p < 8; p++) {
               const double *xi = HEXA_N8E12->node_local_coordinates[HEXA_N8E12->KORVA_nodes[p] - 1];
               const int a = i + (xi[0] > 0), b = j + (xi[1] > 0), c = k + (xi[2] > 0);
               conc += " " + std::to_string(1 + a + m * b + m * m * c);
            }
            conc += "\n";
         }
   return grid + "      -1\n" + conc + "      -1\n";
}

class ForceRun : public DumpRun {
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
      post_file_out = _POST_FILE_OUT{};
      print_out = _PRINT_OUT{};
      nodal_force_option = 0;
      use_mat_property_at_gauss_points = 0;
   }
   void TearDown() override {
      free_nodal_force_regions(1);
      free_potentials();
      solution = t_dot_of_solution = t_dot2_of_solution = nullptr;
      A_source = given_potentials = A_source_time_derivative = nullptr;
      Phi_gauge = Phi_gauge0 = Phi_option = 0;
      gauge_of_tree_edges = 0;
      far_boundary_condition = 0;
      DumpRun::TearDown();
   }

   void build_block(int n, double h, const std::function<int(int, int, int)> &material_of) {
      if (restored) release_restored_model();
      release_read_model();
      number_of_meshes = 1;
      _MESHED_MODEL *set = set_meshed_model();
      write("pre_geom", block_text(n, h, material_of));
      _FFILE *file = ffile_create("pre_geom", TEXT_FILE);
      read_KORVA_geom_data(set, file, 0, 0, v_element_nodes_list);
      ffile_free(&file);
      materials.bind(set);
      define_mesh(set);
      write_and_read_back(set);
      no_total = define_unknowns();
      for (int k = 0; k < no_v_elements; k++) v_elements[k].volume = h * h * h;   // as pre-processing leaves it
      x.assign(no_total, 0.0);
      x_dot.assign(no_total, 0.0);
      solution = x.data();
      t_dot_of_solution = x_dot.data();
      nodal_forces.assign(3 * (size_t)no_nodes, 0.0);
      element_forces.assign(3 * (size_t)no_v_elements, 0.0);
   }

   // Every A_EDGE unknown of the vector set to the integral of C x r / 2.
   void set_uniform_B(std::vector<double> &vector, const double C[3]) {
      for (int k = 0; k < no_edges; k++) {
         const _VARIABLE *v = find_variable(edges[k].potential, A_EDGE);
         if (v != nullptr) vector[v->unknown - 1] = line_integral(C, edges[k].start, edges[k].end);
      }
   }
   // Every A_EDGE unknown of the vector set to the integral of the uniform
   // vector a along its edge.
   void set_uniform_A(std::vector<double> &vector, const double a[3]) {
      for (int k = 0; k < no_edges; k++) {
         const _VARIABLE *v = find_variable(edges[k].potential, A_EDGE);
         const _NODE *s = edges[k].start, *e = edges[k].end;
         if (v != nullptr)
            vector[v->unknown - 1] = a[0] * (e->x - s->x) + a[1] * (e->y - s->y) + a[2] * (e->z - s->z);
      }
   }

   // Every PHI_NODE unknown of the solution set to f(node).
   template <typename F> void set_node_potentials(F f) {
      for (int k = 0; k < no_nodes; k++) {
         const _VARIABLE *v = find_variable(nodes[k].potential, PHI_NODE);
         if (v != nullptr) x[v->unknown - 1] = f(&nodes[k]);
      }
   }

   const double *force_at(int node) const { return &nodal_forces[3 * (size_t)node]; }

   ForceMaterials      materials;
   std::vector<double> x, x_dot, nodal_forces, element_forces;
   int                 no_total = 0;
};

#endif
