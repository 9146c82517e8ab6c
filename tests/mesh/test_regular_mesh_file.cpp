// "regular_mesh_pot" of a hand-built regular mesh of 2 layers, 3 base nodes
// and 4 base edges: the layout is read back line by line by a reader of
// its own, and the values read back into a cleared solution are the
// numbers written, digit for digit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/mesh_test_support.h"
#include "mesh/potential.h"
#include "mesh/regular_mesh.h"
#include "model/mesh.h"

namespace {

const int LAYERS = 2, BASE_NODES = 3, BASE_EDGES = 4;

// Every table entry holds an edge with its own unknown, numbered table by
// table and row by row from 1; the row past the last layer of the
// transverse table is never written.
struct HAND_MESH {
   std::vector<_EDGE>         edge;
   std::vector<_REGULAR_EDGE> transverse, parallel;
   _REGULAR_MESH              mesh{};
   REGULAR_MESHES             meshes{};

   HAND_MESH() {
      const int no_transverse = (LAYERS + 1) * BASE_EDGES, no_parallel = LAYERS * BASE_NODES;
      edge.resize((size_t)(no_transverse + no_parallel));
      int unknown = 0;
      for (_EDGE &e : edge) e.potential = add_variable_to_potential(nullptr, ++unknown, 1.0, A_EDGE, nullptr);
      for (int k = 0; k < no_transverse; k++) transverse.push_back({&edge[(size_t)k], 1, k / BASE_EDGES, 0, 1});
      for (int k = 0; k < no_parallel; k++) parallel.push_back({&edge[(size_t)(no_transverse + k)], 1, 0, 0, 0});
      mesh.no_layers = LAYERS;
      mesh.no_base_nodes = BASE_NODES;
      mesh.no_base_edges = BASE_EDGES;
      mesh.transverse_edges = transverse.data();
      mesh.parallel_edges = parallel.data();
      meshes = {1, &mesh};
      regular_meshes = &meshes;
   }
   ~HAND_MESH() {
      regular_meshes = nullptr;
      free_potentials();
   }
   HAND_MESH(const HAND_MESH &) = delete;
   HAND_MESH &operator=(const HAND_MESH &) = delete;
   int unknowns() const { return (int)edge.size(); }
   int unknown_of(const _REGULAR_EDGE &entry) const {
      return find_variable(entry.edge->potential, A_EDGE)->unknown;
   }
};

std::vector<std::string> lines_of(const std::string &text) {
   std::vector<std::string> lines;
   std::istringstream in(text);
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

// A value line: one number right-aligned in 30 characters, 17 significant
// digits in exponent form.
bool is_value_line(const std::string &line) {
   if (line.size() != 30) return false;
   char *end = nullptr;
   std::strtod(line.c_str(), &end);
   return *end == '\0' && line.find('e') != std::string::npos && line.find('.') != std::string::npos;
}

using RegularMeshFile = MeshRun;

TEST_F(RegularMeshFile, LayoutAndValuesReadBackDigitForDigit) {
   HAND_MESH hand;
   std::vector<double> solution((size_t)hand.unknowns());
   for (size_t k = 0; k < solution.size(); k++)
      solution[k] = (k % 2 == 0 ? 1.0 : -1.0) * std::exp((double)k / 3.0) * 1e-7 / 3.0;
   output_regular_mesh_potential(solution.data());

   const std::vector<std::string> lines = lines_of(read_whole_file(dir.file("regular_mesh_pot")));
   ASSERT_EQ(lines.size(), 1u + 17u);
   EXPECT_EQ(lines[0], "1");
   EXPECT_EQ(lines[1], "2");
   EXPECT_EQ(lines[2], "3");
   EXPECT_EQ(lines[3], "4");
   // Transverse rows 0 and 1 (four base edges each), then parallel rows 0
   // and 1 (three base nodes each), each entry the value of its own unknown.
   std::vector<const _REGULAR_EDGE *> order;
   for (int k = 0; k < LAYERS * BASE_EDGES; k++) order.push_back(&hand.transverse[(size_t)k]);
   for (int k = 0; k < LAYERS * BASE_NODES; k++) order.push_back(&hand.parallel[(size_t)k]);
   for (size_t k = 0; k < order.size(); k++) {
      const std::string &line = lines[4 + k];
      ASSERT_TRUE(is_value_line(line)) << "line " << 5 + k << ": [" << line << "]";
      EXPECT_EQ(std::strtod(line.c_str(), nullptr), solution[(size_t)hand.unknown_of(*order[k]) - 1])
          << "line " << 5 + k;
   }

   std::vector<double> read_back((size_t)hand.unknowns(), 0.0);
   std::vector<unsigned char> covered((size_t)hand.unknowns(), 0);
   input_regular_mesh_potential(read_back.data(), 1, covered.data());
   for (size_t k = 0; k < order.size(); k++) {
      const size_t u = (size_t)hand.unknown_of(*order[k]) - 1;
      EXPECT_EQ(read_back[u], std::strtod(lines[4 + k].c_str(), nullptr)) << "line " << 5 + k;
      EXPECT_EQ(covered[u], 1) << "line " << 5 + k;
   }
   // The row past the last layer is neither written nor read, nor marked
   // as given (the solve starts it as it starts any other unknown).
   for (int b = 0; b < BASE_EDGES; b++) {
      const size_t u =
          (size_t)hand.unknown_of(hand.transverse[(size_t)(LAYERS * BASE_EDGES + b)]) - 1;
      EXPECT_EQ(read_back[u], 0.0);
      EXPECT_EQ(covered[u], 0);
   }
}

}   // namespace
