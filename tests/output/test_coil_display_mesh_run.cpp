// The display meshes of a meshed coil and of an EXMAG body in the geometry
// post file and the interface file, through the real program: the coil's
// nodes follow the mesh's own numbers from the next thousand and one, one
// node per element corner in element order, at the coordinates of the
// coil and body meshes; each coil element keeps its kind. The native file
// is read back with the program's own mesh reader.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/hdf5_read_back.h"
#include "output/korva_box_support.h"
#include "output/timed_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

// Two hexahedra of the coil mesh (material 7) beside one of another
// material, and the 2 x 2 x 2 body of the EXMAG source.
KORVA_BOX coil_box() {
   KORVA_BOX box;
   box.xs = {0.5, 0.51, 0.52, 0.53}, box.ys = {0.0, 0.01}, box.zs = {0.0, 0.01};
   return box;
}
KORVA_BOX body_box() {
   KORVA_BOX box;
   box.xs = {-0.75, -0.625, -0.5}, box.ys = {0.25, 0.375, 0.5}, box.zs = {0.125, 0.25, 0.375};
   return box;
}

std::string body_magnetization() {
   std::ostringstream s;
   s << "STEP\n1 1 0.0\nEVAL MAGNETIZATION\n";
   for (int k = 1; k <= 8; k++) s << k << " 0.0 0.0 1.0 0.0\n";
   return s.str() + "-1\n";
}

std::string control_input(int post_format) {
   std::string s = static_run_leading_cards(STATIC_RUN_CARDS());
   s = replaced(s, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n",
                "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 0\n");
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n0 0\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n" + std::to_string(post_format) + " 1 1 0 0 0 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n1 0 0 0 0 0 0 0 0 0 0 0\n");
   return s + block_mesh_cards("-0.3 -0.04 0.04 0.3", {"1 2 1", "1 2 1", "1 2 1"}) +
          material_cards(2, "1 0 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n") +
          static_run_closing_cards("COIL 1 1 1 0 0 1 0\nMESH 1.0 7\nEND\nCOIL 2 1 1 0 0 1 0\nEXMAG\n");
}

struct RUN {
   std::string failure, dir;
};

// The blocks of a native post file in order: the card word ("GRID",
// "CONC") and the numbers up to its "-1".
struct BLOCK {
   std::string              card;
   std::vector<std::string> lines;
};
std::vector<BLOCK> blocks_of(const std::string &text) {
   std::vector<BLOCK> blocks;
   std::istringstream in(text);
   std::string        line;
   bool               inside = false;
   while (std::getline(in, line)) {
      if (!inside && (line.rfind("GRID", 0) == 0 || line.rfind("CONC", 0) == 0)) {
         blocks.push_back({line.substr(0, 4), {}});
         inside = true;
      } else if (inside && line == "      -1") {
         inside = false;
      } else if (inside) {
         blocks.back().lines.push_back(line);
      }
   }
   return blocks;
}

struct NODE {
   int                   number;
   std::array<double, 3> x;
};
std::vector<NODE> nodes_of(const BLOCK &b) {
   std::vector<NODE> nodes;
   for (const std::string &line : b.lines) {
      NODE n;
      std::istringstream(line) >> n.number >> n.x[0] >> n.x[1] >> n.x[2];
      nodes.push_back(n);
   }
   return nodes;
}

struct ELEMENT {
   int              number, code, property;
   std::vector<int> nodes;
};
std::vector<ELEMENT> elements_of(const BLOCK &b) {
   std::string all;
   for (const std::string &line : b.lines) all += line + " ";
   std::istringstream   in(all);
   std::vector<ELEMENT> elements;
   ELEMENT              e;
   while (in >> e.number >> e.code >> e.property) {
      e.nodes.assign((size_t)(e.code % 100), 0);
      for (int &n : e.nodes) in >> n;
      elements.push_back(e);
   }
   return elements;
}

// The corner sets of the box's cells of one material, in the mesh file's
// element order (x fastest, then y, then z).
std::vector<std::multiset<std::array<double, 3>>> cell_corners(const KORVA_BOX &box,
                                                               bool (*wanted)(double x)) {
   std::vector<std::multiset<std::array<double, 3>>> cells;
   for (size_t k = 0; k + 1 < box.zs.size(); k++)
      for (size_t j = 0; j + 1 < box.ys.size(); j++)
         for (size_t i = 0; i + 1 < box.xs.size(); i++) {
            if (!wanted((box.xs[i] + box.xs[i + 1]) / 2)) continue;
            std::multiset<std::array<double, 3>> corners;
            for (int c = 0; c < 8; c++)
               corners.insert({box.xs[i + (c & 1)], box.ys[j + (c >> 1 & 1)], box.zs[k + (c >> 2)]});
            cells.push_back(corners);
         }
   return cells;
}

bool in_coil(double x) { return x < 0.52; }
bool anywhere(double) { return true; }

int coil_material(double x) { return x < 0.52 ? 7 : 8; }

void write_run_files(const ScratchDirectory &dir, int post_format) {
   write_whole_file(dir.file("input"), control_input(post_format));
   write_whole_file(dir.file("COIL_geom"),
                    korva_box_text(coil_box(), [](double x, double, double) { return coil_material(x); }, {}, {}));
   write_whole_file(dir.file("EXMAG_mesh"),
                    korva_box_text(body_box(), [](double, double, double) { return 1; }, {}, {}));
   write_whole_file(dir.file("EXMAG_magnetization"), body_magnetization());
}

// The display cells, coil mesh first, then the body.
std::vector<std::multiset<std::array<double, 3>>> display_cells() {
   auto cells = cell_corners(coil_box(), in_coil);
   const auto body = cell_corners(body_box(), anywhere);
   cells.insert(cells.end(), body.begin(), body.end());
   return cells;
}

}  // namespace

TEST(CoilDisplayMeshRun, MeshedCoilAndBodyInTheNativeGeometryFile) {
   ScratchDirectory dir;
   write_run_files(dir, 2);
   ASSERT_EQ(run_program(dir.path()), "");
   const std::vector<BLOCK> geometry = blocks_of(read_whole_file(dir.file("post_geom")));
   ASSERT_EQ(geometry.size(), 4u);   // the mesh's nodes and elements, the coils' nodes and elements
   int largest_node = 0, largest_element = 0;
   for (const NODE &n : nodes_of(geometry[0])) largest_node = std::max(largest_node, n.number);
   for (const ELEMENT &e : elements_of(geometry[1])) largest_element = std::max(largest_element, e.number);
   const int first_node = largest_node / 1000 * 1000 + 1001;
   const int first_element = largest_element / 1000 * 1000 + 1001;
   const auto cells = display_cells();
   ASSERT_EQ(cells.size(), 10u);

   const std::vector<NODE>    coil_nodes = nodes_of(geometry[2]);
   const std::vector<ELEMENT> coil_elements = elements_of(geometry[3]);
   ASSERT_EQ(coil_nodes.size(), 8 * cells.size());
   ASSERT_EQ(coil_elements.size(), cells.size());
   std::map<int, std::array<double, 3>> at;
   for (size_t k = 0; k < coil_nodes.size(); k++) {
      EXPECT_EQ(coil_nodes[k].number, first_node + (int)k);
      at[coil_nodes[k].number] = coil_nodes[k].x;
   }
   for (size_t e = 0; e < cells.size(); e++) {
      SCOPED_TRACE("coil element " + std::to_string(e));
      EXPECT_EQ(coil_elements[e].number, first_element + (int)e);
      EXPECT_EQ(coil_elements[e].code, 308);
      std::multiset<std::array<double, 3>> written;
      for (int n : coil_elements[e].nodes) {
         EXPECT_GE(n, first_node + 8 * (int)e);
         EXPECT_LT(n, first_node + 8 * (int)e + 8);
         written.insert(at[n]);
      }
      for (auto a = written.begin(), b = cells[e].begin(); a != written.end() && b != cells[e].end(); ++a, ++b)
         for (int c = 0; c < 3; c++) EXPECT_NEAR((*a)[c], (*b)[c], 1e-12);
   }

   // The interface file carries the same coil meshes after its surfaces.
   const std::vector<BLOCK> interface = blocks_of(read_whole_file(dir.file("t_r_interface")));
   ASSERT_EQ(interface.size(), 4u);
   EXPECT_EQ(interface[2].lines, geometry[2].lines);
   const std::vector<ELEMENT> interface_elements = elements_of(interface[3]);
   ASSERT_EQ(interface_elements.size(), cells.size());
   for (size_t e = 0; e < cells.size(); e++) EXPECT_EQ(interface_elements[e].nodes, coil_elements[e].nodes);
}

// The HDF5 meshes "post_geom" and "t_r_interface": the same numbering, the
// coordinates exactly those of the coil and body meshes.
TEST(CoilDisplayMeshRun, MeshedCoilAndBodyInTheHdf5Meshes) {
   ScratchDirectory dir;
   write_run_files(dir, 100);
   ASSERT_EQ(run_program(dir.path()), "");
   const std::string path = dir.file("input_msh.h5");
   EXPECT_EQ(std::system(("h5dump " + path + " > /dev/null 2>&1").c_str()), 0);
   Hdf5File file(path);
   ASSERT_TRUE(file.is_open());
   const auto cells = display_cells();
   for (const char *mesh : {"/mesh/post_geom", "/mesh/t_r_interface"}) {
      SCOPED_TRACE(mesh);
      const std::string group = mesh;
      const std::vector<int>    ids = file.ints(group + "/node/id");
      const std::vector<double> xyz = file.doubles(group + "/node/xyz");
      ASSERT_EQ(xyz.size(), 3 * ids.size());
      std::map<int, std::array<double, 3>> at;
      for (size_t k = 0; k < ids.size(); k++) at[ids[k]] = {xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]};
      const std::vector<hsize_t> dims = file.dims(group + "/element/node");
      ASSERT_EQ(dims.size(), 2u);
      const std::vector<int> rows = file.ints(group + "/element/node");
      // The mesh's 5 x 5 x 5 nodes and 64 elements put the coils at 1001.
      size_t found = 0;
      for (size_t r = 0; r < dims[0]; r++) {
         const int *row = &rows[r * dims[1]];
         if (row[0] < 1001) continue;
         const size_t e = (size_t)(row[0] - 1001);
         ASSERT_LT(e, cells.size());
         found++;
         std::multiset<std::array<double, 3>> written;
         for (int j = 0; j < 8; j++) {
            const int n = row[3 + j];
            EXPECT_EQ((n - 1001) / 8, (int)e) << n;
            ASSERT_TRUE(at.count(n)) << n;
            written.insert(at[n]);
         }
         EXPECT_EQ(written, cells[e]);
      }
      EXPECT_EQ(found, cells.size());
   }
}
