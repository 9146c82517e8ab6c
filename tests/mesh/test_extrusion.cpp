// The three-dimensional file written from a section: node numbering by
// whole thousands, the level positions of the planar and turned kinds,
// axis nodes written once, element orientation and the split at the axis,
// and the node file of a deforming region on the levels of the mesh.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/extrusion.h"
#include "mesh/mesh_test_support.h"

namespace {

struct WRITTEN {
   std::map<int, std::array<double, 3>> nodes;
   std::vector<std::vector<int>> records;   // number, code, material, nodes...
   bool ends_after_conc_header = false;
};

WRITTEN parse(const std::string &text) {
   WRITTEN w;
   std::istringstream in(text);
   std::string line;
   std::getline(in, line);
   EXPECT_EQ(line, "GRID    (I12,3E16.8)");
   while (std::getline(in, line) && line != "      -1") {
      int n;
      double x, y, z;
      EXPECT_EQ(sscanf(line.c_str(), "%d %lf %lf %lf", &n, &x, &y, &z), 4) << line;
      w.nodes[n] = {x, y, z};
   }
   std::getline(in, line);
   EXPECT_EQ(line, "CONC    (8I12)");
   int number;
   while (in >> number && number != -1) {
      std::vector<int> r = {number, 0, 0};
      in >> r[1] >> r[2];
      for (int k = 0; k < r[1] % 100; k++) {
         int node;
         in >> node;
         r.push_back(node);
      }
      w.records.push_back(r);
   }
   w.ends_after_conc_header = w.records.empty() && !(in >> line);
   return w;
}

std::string section(const std::vector<std::string> &nodes, const std::vector<std::string> &records) {
   std::string s = "GRID (I8,3E16.8)\n";
   for (const std::string &n : nodes) s += n;
   s += "-1\nCONC\n";
   for (const std::string &r : records) s += r + "\n";
   return s + "-1\n";
}

class Extrusion : public MeshRun {
 protected:
   WRITTEN extrude(const std::string &text) {
      write("pre_geom2D", text);
      translate_2D_to_3D("pre_geom2D", "pre_geom", 0);
      return parse(read_whole_file(dir.file("pre_geom")));
   }
};

void expect_at(const WRITTEN &w, int node, double x, double y, double z) {
   SCOPED_TRACE("node " + std::to_string(node));
   ASSERT_EQ(w.nodes.count(node), 1u);
   EXPECT_NEAR(w.nodes.at(node)[0], x, 1e-9);
   EXPECT_NEAR(w.nodes.at(node)[1], y, 1e-9);
   EXPECT_NEAR(w.nodes.at(node)[2], z, 1e-9);
}

// A clockwise quadrilateral (number 7) and a line (9): the quadrilateral is
// written counter-clockwise, then the hexahedron 10 and the quadrilateral
// 11 follow; largest node 999 gives the step 1000, 1000 the step 2000; the
// planar level lies DELTA_Z above, turned by the pitch.
TEST_F(Extrusion, PlanarLevelsNumbersAndOrientation) {
   geometry_2D.GEOMETRY = 1;
   geometry_2D.DELTA_Z = 0.01;
   geometry_2D.PITCH = 0.04;   // a quarter turn per level
   const std::vector<std::string> nodes = {node_line(1, 0, 0, 0), node_line(2, 0, 1, 0),
                                           node_line(3, 1, 1, 0), node_line(999, 1, 0, 0)};
   WRITTEN w = extrude(section(nodes, {"7 204 3 1 2 3 999", "9 102 5 1 2"}));
   ASSERT_EQ(w.records.size(), 4u);
   EXPECT_EQ(w.records[0], (std::vector<int>{7, 204, 3, 1, 999, 3, 2}));
   EXPECT_EQ(w.records[1], (std::vector<int>{9, 102, 5, 1, 2}));
   EXPECT_EQ(w.records[2],
             (std::vector<int>{10, 308, 3, 1, 999, 3, 2, 1001, 1999, 1003, 1002}));
   EXPECT_EQ(w.records[3], (std::vector<int>{11, 204, 5, 1, 2, 1002, 1001}));
   expect_at(w, 999, 1, 0, 0);
   expect_at(w, 1999, 0, 1, 0.01);   // (1, 0) turned by 90 degrees
   expect_at(w, 1003, -1, 1, 0.01);

   std::vector<std::string> more = nodes;
   more.push_back(node_line(1000, 2, 0, 0));
   w = extrude(section(more, {"1 204 3 1 2 3 999"}));
   EXPECT_EQ(w.nodes.count(2001), 1u);
   EXPECT_EQ(w.nodes.count(3000), 1u);
}

// DELTA_THETA 10 degrees about the z axis, the section in the x-z plane:
// levels at -5 and +5 degrees; an axis node written once; a quadrilateral
// with one corner on the axis split along its shorter diagonal into two
// triangles that become degenerate prisms; a triangle with an edge on the
// axis becomes a tetrahedron.
TEST_F(Extrusion, TurnedLevelsAndElementsOnTheAxis) {
   geometry_2D.GEOMETRY = 2;
   geometry_2D.DELTA_THETA = 10.0 * M_PI / 180.0;
   const std::vector<std::string> nodes = {node_line(1, 0, 0, 0), node_line(2, 1, 0, 0),
                                           node_line(3, 1.2, 0, 1), node_line(4, 0, 0, 1),
                                           node_line(5, 0, 0, 2)};
   const WRITTEN w = extrude(section(nodes, {"1 204 1 1 2 3 4"}));
   EXPECT_EQ(w.nodes.size(), 5u + 2u);   // 2 and 3 on both levels, 1, 4, 5 on level 0 only
   const double c = std::cos(5 * M_PI / 180), s = std::sin(5 * M_PI / 180);
   expect_at(w, 2, c, -s, 0);
   expect_at(w, 1002, c, s, 0);
   EXPECT_EQ(w.nodes.count(1001), 0u);
   // Edge 1-4 on the axis: no split; one prism with the two axis nodes.
   ASSERT_EQ(w.records.size(), 2u);
   EXPECT_EQ(w.records[1][1], 306);

   // A triangle with its edge 1-4 on the axis: a tetrahedron.
   const WRITTEN t = extrude(section(nodes, {"2 203 2 1 3 4"}));
   ASSERT_EQ(t.records.size(), 2u);
   EXPECT_EQ(t.records[1], (std::vector<int>{3, 304, 2, 1, 3, 1003, 4}));
}

TEST_F(Extrusion, QuadrilateralWithOneCornerOnTheAxisIsSplit) {
   geometry_2D.GEOMETRY = 2;
   geometry_2D.DELTA_THETA = 10.0 * M_PI / 180.0;
   // Corner 1 on the axis, the corners counter-clockwise in (z, x); the
   // diagonal 1-3 is longer than 4-2, so the split runs along 4-2.
   const std::vector<std::string> nodes = {node_line(1, 0, 0, 0), node_line(2, 1, 0, 0),
                                           node_line(3, 1, 0, 1), node_line(4, 0.3, 0, 0.7)};
   const WRITTEN w = extrude(section(nodes, {"4 204 1 1 4 3 2"}));
   ASSERT_EQ(w.records.size(), 4u);
   EXPECT_EQ(w.records[0], (std::vector<int>{4, 203, 1, 1, 4, 2}));
   EXPECT_EQ(w.records[1], (std::vector<int>{5, 203, 1, 4, 3, 2}));
   // (1, 4, 2): a prism whose first and fourth corners are the axis node.
   EXPECT_EQ(w.records[2], (std::vector<int>{6, 306, 1, 1, 4, 2, 1, 1004, 1002}));
   EXPECT_EQ(w.records[3], (std::vector<int>{7, 306, 1, 4, 3, 2, 1004, 1003, 1002}));
}

// A full turn of 36 levels closes on level 0; the node file of a deforming
// region puts each node where the mesh put the node of its number.
TEST_F(Extrusion, ClosedTurnAndTheDeformingNodeFile) {
   geometry_2D.GEOMETRY = 3;
   geometry_2D.DELTA_THETA = 10.0 * M_PI / 180.0;
   const std::vector<std::string> nodes = {node_line(1, 1, 0, 0), node_line(2, 2, 0, 0),
                                           node_line(3, 2, 0, 1), node_line(4, 1, 0, 1)};
   const WRITTEN w = extrude(section(nodes, {"1 204 1 1 2 3 4"}));
   EXPECT_EQ(w.nodes.size(), 36u * 4);
   ASSERT_EQ(w.records.size(), 1u + 36u);
   const std::vector<int> &last = w.records.back();
   EXPECT_EQ(std::vector<int>(last.begin() + 7, last.end()), (std::vector<int>{1, 4, 3, 2}));

   write("deform_mesh2D", section({node_line(2, 2, 0, 0), node_line(3, 2, 0, 1)}, {}));
   translate_nodes_2D_to_3D("deform_mesh2D", "deform_mesh");
   const WRITTEN moved = parse(read_whole_file(dir.file("deform_mesh")));
   EXPECT_TRUE(moved.ends_after_conc_header);
   EXPECT_EQ(moved.nodes.size(), 36u * 2);
   for (const auto &n : moved.nodes) {
      SCOPED_TRACE(n.first);
      ASSERT_EQ(w.nodes.count(n.first), 1u);
      for (int c = 0; c < 3; c++) EXPECT_EQ(n.second[c], w.nodes.at(n.first)[c]);
   }
}

}  // namespace
