// matrix/element_matrix_run.h
// A run directory in which pre-processing makes the element-matrix files
// of a generated block or a KORVA fixture, with real material records
// (a linear permeability, a conductivity, optionally a permittivity, a B-H
// kind or a reduced-potential region), and the readers of those files as records.
#ifndef ZENDREL_TESTS_MATRIX_ELEMENT_MATRIX_RUN_H
#define ZENDREL_TESTS_MATRIX_ELEMENT_MATRIX_RUN_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "matrix/element_matrix_files.h"
#include "mesh/block_mesh.h"
#include "mesh/dump_test_support.h"
#include "mesh/potential.h"
#include "mesh/unknown_numbering.h"
#include "model/field_sources.h"
#include "settings/boundary_conditions.h"
#include "solver/solve_state.h"

// One material of the fixture, id = position + 1.
struct MATERIAL_SPEC {
   double mu_r = 1.0;
   double sigma = 0.0;           // S/m; 0 for an insulator
   double eps = 0.0;             // F/m; 0 for none (used by dielectric runs only)
   bool   non_linear = false;    // a B-H kind in place of the linear mu
   int    potential_region = 0;  // 0 total, 1-3 reduced
};

struct RealMaterials {
   std::vector<_LinearProperty>   mu, sigma, eps;
   std::vector<_MagneticProperty> magnetic;
   std::vector<_MAT_PROPERTY>     records;
   explicit RealMaterials(const std::vector<MATERIAL_SPEC> &specs) {
      const size_t n = specs.size();
      mu.resize(n), sigma.resize(n), eps.resize(n), magnetic.resize(n), records.resize(n);
      for (size_t k = 0; k < n; k++) {
         mu[k] = _LinearProperty{0, 0, 1, {specs[k].mu_r * 1.2566370614359173e-6}};
         sigma[k] = _LinearProperty{0, 0, 1, {specs[k].sigma}};
         eps[k] = _LinearProperty{0, 0, 1, {specs[k].eps}};
         magnetic[k] = _MagneticProperty{};
         magnetic[k].type = specs[k].non_linear ? MAGNETIC_ISOTROPIC_NONLINEAR : MAGNETIC_LINEAR;
         magnetic[k].parameter = specs[k].non_linear ? nullptr : &mu[k];
         records[k] = _MAT_PROPERTY{};
         records[k].id = (int)k + 1;
         records[k].magnetic_property = &magnetic[k];
         if (specs[k].sigma != 0.0) {
            records[k].sigma = &sigma[k];
            records[k].flags = MAT_CONDUCTOR;
         }
         if (specs[k].eps != 0.0) records[k].eps = &eps[k];
         records[k].flags2 = (unsigned char)(specs[k].potential_region & MAT_POTENTIAL_REGION);
      }
      mat_properties = records.data();
      no_mat_properties = (int)n;
   }
   ~RealMaterials() {
      mat_properties = nullptr;
      no_mat_properties = 0;
   }
   void bind(_MESHED_MODEL *m) {
      for (int k = 0; k < m->no_v_elements; k++) {
         _V_ELEMENT &e = m->v_elements[k];
         e.material = &records[material_id_of(&e) - 1];
         e.rgn = e.material->flags2 & MAT_POTENTIAL_REGION;
      }
   }
};

// One record of an element-matrix file; number -1 is a section's end.
struct MATRIX_RECORD {
   int                 number;
   std::vector<double> values;
};

// The records of a file, section by section.
inline std::vector<std::vector<MATRIX_RECORD>> read_sections(const std::string &bytes) {
   std::vector<std::vector<MATRIX_RECORD>> sections(1);
   size_t at = 0;
   auto take_int = [&] {
      int32_t v;
      memcpy(&v, bytes.data() + at, 4);
      at += 4;
      return v;
   };
   while (at + 4 <= bytes.size()) {
      const int number = take_int();
      if (number == -1) {
         sections.push_back({});
         continue;
      }
      const int n = take_int();
      MATRIX_RECORD r{number, std::vector<double>((size_t)n)};
      memcpy(r.values.data(), bytes.data() + at, 8 * (size_t)n);
      at += 8 * (size_t)n;
      sections.back().push_back(r);
   }
   sections.pop_back();   // the empty one after the last end
   return sections;
}

class ElementMatrixRun : public DumpRun {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      gauge_of_tree_edges = 0;
      Phi_gauge = Phi_gauge0 = 1;
      Direct_Current = 0;
      far_boundary_condition = 1;
      element_type = division_type = hybrid = 0;
   }
   void TearDown() override {
      free_potentials();
      Phi_gauge = Phi_gauge0 = 0;
      Direct_Current = Potential_in_reduced_region = 0;
      far_boundary_condition = 0;
      no_boundary_terms = 3, normal_boundary_term = 1;
      total_no_unknowns = 0;
      field_sources = {0, nullptr, nullptr};
      no_given_potentials = 0;
      element_type = division_type = hybrid = 0;
      DumpRun::TearDown();
   }

   // A block of cells x cells x cells unit cells of material 1 (no air).
   _MESHED_MODEL *generate_block(int cells, RealMaterials *materials) {
      static double ones[64];
      for (double &r : ones) r = 1;
      const mesh_of_block axis = {0, 0, (double)cells, (double)cells, 0, nullptr, cells, ones, 0,
                                  nullptr};
      x_mesh = y_mesh = z_mesh = axis;
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      materials->bind(m);
      return m;
   }

   _MESHED_MODEL *read_fixture(const std::string &text, RealMaterials *materials) {
      _MESHED_MODEL *m = read(text);
      materials->bind(m);
      return m;
   }

   // Topology, element matrices, "mesh_data" and back.
   int make_files(_MESHED_MODEL *m) {
      define_mesh(m);
      const int status = calculate_element_matrices(m);
      write_and_read_back(m);
      return status;
   }

   std::vector<std::vector<MATRIX_RECORD>> sections(const char *name) {
      return read_sections(read_whole_file(dir.file(name)));
   }
};

#endif
