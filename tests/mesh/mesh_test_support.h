// mesh/mesh_test_support.h
// What the mesh tests share: the 10 mm cube with a pyramid on top as a KORVA
// file, a run directory with the check file open, the element kinds and
// the pre-processing pools, and a reader that turns KORVA text into the
// run's mesh set. Everything a test allocates hangs off global_model or is
// freed here, so the leak check at the end of a test sees nothing lost.
#ifndef ZENDREL_TESTS_MESH_MESH_TEST_SUPPORT_H
#define ZENDREL_TESTS_MESH_MESH_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "element/element.h"
#include "io/mesh_convert.h"
#include "material/material.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/meshed_model.h"
#include "motion/motion.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/files.h"

// Nodes 1-4 at z = 0, 5-8 above them, the apex 9; a hexahedron, a pyramid
// on its top face, a quadrilateral of material 7 on its bottom face and a
// line element that only sliding faces would keep.
inline const char *const CUBE_AND_PYRAMID =
    "UNIT MM\n"
    "GRID    (I8,3E16.8)\n"
    "       1  0.00000000E+00  0.00000000E+00  0.00000000E+00\n"
    "       2  1.00000000E+01  0.00000000E+00  0.00000000E+00\n"
    "       3  1.00000000E+01  1.00000000E+01  0.00000000E+00\n"
    "       4  0.00000000E+00  1.00000000E+01  0.00000000E+00\n"
    "       5  0.00000000E+00  0.00000000E+00  1.00000000E+01\n"
    "       6  1.00000000E+01  0.00000000E+00  1.00000000E+01\n"
    "       7  1.00000000E+01  1.00000000E+01  1.00000000E+01\n"
    "       8  0.00000000E+00  1.00000000E+01  1.00000000E+01\n"
    "       9  5.00000000E+00  5.00000000E+00  1.50000000E+01\n"
    "      -1\n"
    "CONC    (8I8)\n"
    "       1     308       1       1       2       3       4       5\n"
    "       6       7       8\n"
    "       2     305       1       5       6       7       8       9\n"
    "       3     204       7       1       2       3       4\n"
    "       4     102      11       1       2\n"
    "      -1\n";

// The hexahedron alone, on nodes 1-8.
inline std::string hexahedron_only() {
   std::string text = CUBE_AND_PYRAMID;
   const size_t apex = text.find("       9  5.0");
   text.erase(apex, text.find('\n', apex) + 1 - apex);
   const size_t pyramid = text.find("       2     305");
   text.erase(pyramid, text.find("      -1\n", pyramid) - pyramid);
   return text;
}

// A node line of the (I8,3E16.8) layout, coordinates in the file's unit.
inline std::string node_line(int number, double x, double y, double z) {
   char line[80];
   snprintf(line, sizeof line, "%8d%16.8E%16.8E%16.8E\n", number, x, y, z);
   return line;
}

// The node number of grid point (i, j, k) of a block of n cells a side,
// numbered x fastest from 1.
inline int block_node(int n, int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); }

// The node section of such a block, up to the element section's title.
inline std::string block_nodes_text(int n) {
   std::string text = "GRID    (I8,3E16.8)\n";
   for (int k = 0; k <= n; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++) text += node_line(block_node(n, i, j, k), i, j, k);
   return text + "      -1\nCONC\n";
}

// The corners of cell (i, j, k) of such a block in hexahedron order.
inline void block_cell_corners(int n, int i, int j, int k, int corners[8]) {
   static const int offsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
   for (int c = 0; c < 8; c++)
      corners[c] = block_node(n, i + offsets[c][0], j + offsets[c][1], k + offsets[c][2]);
}

// A block of n x n x n unit hexahedra, nodes numbered x fastest from 1.
inline std::string hexahedron_block(int n) {
   std::string text = block_nodes_text(n);
   int number = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++) {
            int corners[8];
            block_cell_corners(n, i, j, k, corners);
            text += std::to_string(++number) + " 308 1";
            for (int c : corners) text += " " + std::to_string(c);
            text += "\n";
         }
   return text + "-1\n";
}

inline void prepare_element_kinds() {
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
}

// The run settings the mesh code reads, back at their start values.
inline void reset_mesh_settings() {
   calculation = CALCULATION{};
   calculation.STATIC = 1;
   number_of_meshes = 1;
   pre_mesh_file = 2;
   unit_of_pre_mesh = 0;
   set_input_mesh_file_type(2, 0);
   without_mesh = 0;
   post_data_file = 0;
   print_out = _PRINT_OUT{};
   Potential_in_reduced_region = 0;
   apply_nonconformal_mesh = 0;
   geometry_2D = _GEOMETRY_2D{};
   order_of_node_shape_functions = order_of_edge_shape_functions = 1;
   deformed_mesh = nullptr;
   no_motions = 0;
   global_motion = nullptr;
   rotor_motions = nullptr;
   cyclics = {0, nullptr};
   distance_for_judgement = 1.0e-4;
   distance_for_judgement2 = 1.0e-8;
}

// A run directory with "check" and "output" open, the element kinds and
// the pre-processing pools.
class MeshRun : public ::testing::Test {
 protected:
   void SetUp() override {
      reset_mesh_settings();
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ffile_open(ffile_print_out, "w");
      prepare_element_kinds();
      create_mesh_pools();
   }
   void TearDown() override {
      release_read_model();
      free_mesh_pools();
      ffile_close(ffile_check);
      ffile_close(ffile_print_out);
   }

   std::string check() {
      fflush(ffile_check->stream);
      return read_whole_file(dir.file("check"));
   }
   std::string listing() {
      fflush(ffile_print_out->stream);
      return read_whole_file(dir.file("output"));
   }

   void write(const std::string &name, const std::string &text) {
      write_whole_file(dir.file(name), text);
   }

   // The mesh set as the mesh input leaves it, freed with its arrays.
   static void release_read_model() {
      if (global_model == nullptr) return;
      for (_MESHED_MODEL *m = global_model; m != nullptr; m = m->next) {
         FREE(&m->nodes, "nodes");
         FREE(&m->v_elements, "v_elements");
         FREE(&m->input_s_elements, "s_elements");
         if (m != global_model) FREE(&m->name, "global_model");   // rotor names are made
      }
      FREE(&global_model, "global_model");
   }

   // The text as "pre_geom", read into the first mesh of a fresh set.
   _MESHED_MODEL *read(const std::string &text, int sliding_lines = 0, int nodes_only = 0) {
      release_read_model();
      write("pre_geom", text);
      _MESHED_MODEL *model = set_meshed_model();
      _FFILE *file = get_KORVA_mesh_ffile(0);
      read_KORVA_geom_data(model, file, sliding_lines, nodes_only, v_element_nodes_list);
      ffile_free(&file);
      return model;
   }

   ScratchDirectory dir;
};

// Materials for the tests that bind elements by hand: material k + 1 at
// position k; `conducting` ones have a conductivity and the conductor flag.
struct TestMaterials {
   std::vector<_MAT_PROPERTY> records;
   int sigma_marker = 0, eps_marker = 0;   // addresses stand for the properties
   explicit TestMaterials(std::vector<bool> conducting, std::vector<bool> permittive = {}) {
      records.resize(conducting.size());
      for (size_t k = 0; k < records.size(); k++) {
         records[k] = _MAT_PROPERTY{};
         records[k].id = (int)k + 1;
         if (conducting[k]) {
            records[k].sigma = reinterpret_cast<_LinearProperty *>(&sigma_marker);
            records[k].flags = MAT_CONDUCTOR;
         }
         if (k < permittive.size() && permittive[k])
            records[k].eps = reinterpret_cast<_LinearProperty *>(&eps_marker);
      }
      mat_properties = records.data();
      no_mat_properties = (int)records.size();
   }
   ~TestMaterials() {
      mat_properties = nullptr;
      no_mat_properties = 0;
   }
   // Binds every volume element of the mesh to the material of its id.
   void bind(_MESHED_MODEL *m) {
      for (int k = 0; k < m->no_v_elements; k++)
         m->v_elements[k].material = &records[material_id_of(&m->v_elements[k]) - 1];
   }
};

#endif
