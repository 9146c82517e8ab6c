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

class ForceRun : public FieldRunOf<ForceMaterials> {
 protected:
   void SetUp() override {
      FieldRunOf::SetUp();
      post_file_out = _POST_FILE_OUT{};
      print_out = _PRINT_OUT{};
      nodal_force_option = 0;
      use_mat_property_at_gauss_points = 0;
   }
   void TearDown() override {
      free_nodal_force_regions(1);
      FieldRunOf::TearDown();
   }

   void build_block(int n, double h, const std::function<int(int, int, int)> &material_of) {
      build_text(block_text(n, h, material_of));
      for (int k = 0; k < no_v_elements; k++) v_elements[k].volume = h * h * h;   // as pre-processing leaves it
      nodal_forces.assign(3 * (size_t)no_nodes, 0.0);
      element_forces.assign(3 * (size_t)no_v_elements, 0.0);
   }

   const double *force_at(int node) const { return &nodal_forces[3 * (size_t)node]; }

   std::vector<double> nodal_forces, element_forces;
};

#endif
