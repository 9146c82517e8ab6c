// Splitting a mesh along its gap surfaces: which nodes are rim nodes, which
// are copied, in what order the copies are numbered, which elements take
// them, the sides recorded for every gap element, the conductor and Bn0
// marks of the copies, and the mesh dump of the result.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mesh/dump_test_support.h"
#include "mesh/gap_processing.h"
#include "mesh/plane.h"
#include "mesh/surface.h"
#include "settings/boundary_conditions.h"

namespace {

// A block of nx x ny x nz unit hexahedra; the layers below z = level are
// material 1, the others material 2; gap quadrilaterals (material 21, normal
// +z) on the cells (i, j) of the plane z = level.
struct Block {
   int nx, ny, nz, level;
   std::vector<std::pair<int, int>> gap_cells;

   int node(int i, int j, int k) const { return 1 + i + (nx + 1) * (j + (ny + 1) * k); }
   int no_nodes() const { return (nx + 1) * (ny + 1) * (nz + 1); }
   int no_elements() const { return nx * ny * nz; }

   std::string text() const {
      std::string t = "GRID    (I8,3E16.8)\n";
      for (int k = 0; k <= nz; k++)
         for (int j = 0; j <= ny; j++)
            for (int i = 0; i <= nx; i++) t += node_line(node(i, j, k), i, j, k);
      t += "      -1\nCONC\n";
      int number = 1;
      for (int k = 0; k < nz; k++)
         for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
               t += std::to_string(number++) + " 308 " + (k < level ? "1" : "2");
               static const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
               for (int kk : {k, k + 1})
                  for (const auto &d : corner)
                     t += " " + std::to_string(node(i + d[0], j + d[1], kk));
               t += "\n";
            }
      for (const auto &c : gap_cells)
         t += std::to_string(number++) + " 204 21 " + std::to_string(node(c.first, c.second, level)) +
              " " + std::to_string(node(c.first + 1, c.second, level)) + " " +
              std::to_string(node(c.first + 1, c.second + 1, level)) + " " +
              std::to_string(node(c.first, c.second + 1, level)) + "\n";
      return t + "-1\n";
   }
};

class GapProcessing : public DumpRun {
 protected:
   void TearDown() override {
      smat_properties = nullptr;
      no_smat_properties = 0;
      free_planes(&Bn0_planes);
      for (_MESHED_MODEL *m = global_model; m != nullptr; m = m->next) {
         FREE(&m->gap_elements, "gap_elements->elements");
         FREE(&m->coincident_nodes, "coincident_nodes");
         FREE(&m->new_gap_nodes, "new_nodes");
      }
      DumpRun::TearDown();
   }

   // The mesh with its surface elements of material 21 made gap surfaces,
   // its topology built and its gaps processed.
   template <class MATERIALS>
   _MESHED_MODEL *split(const std::string &text, MATERIALS *materials) {
      _MESHED_MODEL *m = read_meshes({text}, materials);
      gap_material.id = 21;
      gap_material.type = 3;
      gap_material.prop.gap_prop = &gap_property;
      smat_properties = &gap_material;
      no_smat_properties = 1;
      for (int k = 0; k < m->no_input_s_elements; k++)
         if (material_code_of(&m->input_s_elements[k]) == 21) {
            m->input_s_elements[k].property = S_GAP;
            m->input_s_elements[k].material = &gap_material;
         }
      set_s_region(m);
      define_mesh(m);
      gap_processing(m);
      return m;
   }

   GapProperty    gap_property = {1.2566370614359173e-6, 0.001};
   _SMAT_PROPERTY gap_material = {};

   static std::set<int> rim_numbers(const _MESHED_MODEL *m) {
      std::set<int> rim;
      for (int k = 0; k < m->no_nodes; k++)
         if (m->nodes[k].gap_rim) rim.insert(m->nodes[k].number);
      return rim;
   }

   // The node numbers an element uses.
   static std::set<int> numbers_of(const _V_ELEMENT *v) {
      std::set<int> numbers;
      for (int i = 0; i < v->type->no_nodes; i++) numbers.insert(v->nodes[i]->number);
      return numbers;
   }
};

TEST_F(GapProcessing, ASingleTriangleIsAllRim) {
   TestMaterials materials({false, false});
   std::string text = "GRID    (I8,3E16.8)\n" + node_line(1, 0, 0, 0) + node_line(2, 1, 0, 0) +
                      node_line(3, 0, 1, 0) + node_line(4, 0, 0, 1) + node_line(5, 0, 0, -1) +
                      "      -1\nCONC\n1 304 1 1 2 3 4\n2 304 1 1 3 2 5\n3 203 21 1 2 3\n-1\n";
   _MESHED_MODEL *m = split(text, &materials);
   ASSERT_EQ(m->no_gap_elements, 1);
   EXPECT_EQ(m->no_coincident_nodes, 0);
   EXPECT_EQ(m->max_node_no, 5);
   EXPECT_EQ(m->gap_elements[0].v_element1, nullptr);
   EXPECT_EQ(m->gap_elements[0].v_element2, nullptr);
   EXPECT_EQ(rim_numbers(m), (std::set<int>{1, 2, 3}));
}

TEST_F(GapProcessing, TwoQuadrilateralsSharingAnEdgeKeepTheirNodes) {
   TestMaterials materials({false, false});
   const Block block{2, 1, 2, 1, {{0, 0}, {1, 0}}};
   _MESHED_MODEL *m = split(block.text(), &materials);
   ASSERT_EQ(m->no_gap_elements, 2);
   EXPECT_EQ(m->no_coincident_nodes, 0);
   // The shared edge is inside, but both its ends lie on rim edges too.
   std::set<int> gap_nodes;
   for (int i = 0; i <= 2; i++)
      for (int j = 0; j <= 1; j++) gap_nodes.insert(block.node(i, j, 1));
   EXPECT_EQ(rim_numbers(m), gap_nodes);
   for (int e = 0; e < m->no_v_elements; e++)
      for (int i = 0; i < 8; i++) EXPECT_LT(m->v_elements[e].nodes[i]->number, 19);
}

// The gap covers the whole plane z = 1 of a 3 x 3 x 2 block: its rim is the
// block's outside, its four inner nodes split the block in two regions.
TEST_F(GapProcessing, AGapAcrossTheMeshMakesTwoRegions) {
   TestMaterials materials({true, false});
   Block block{3, 3, 2, 1, {}};
   for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++) block.gap_cells.push_back({i, j});
   _MESHED_MODEL *m = split(block.text(), &materials);
   const int old_max = block.no_nodes();
   const int inner[4] = {block.node(1, 1, 1), block.node(2, 1, 1), block.node(1, 2, 1),
                         block.node(2, 2, 1)};
   ASSERT_EQ(m->no_coincident_nodes, 8);
   EXPECT_EQ(m->max_node_no, old_max + 8);
   std::set<int> copied_lower, copied_upper;
   for (int k = 0; k < 8; k++) {
      const _NODE &copy = m->new_gap_nodes[k];
      EXPECT_EQ(copy.number, old_max + 1 + k);
      EXPECT_EQ(copy.x, m->coincident_nodes[k]->x);
      EXPECT_EQ(copy.z, 1.0);
      (k < 4 ? copied_lower : copied_upper).insert(m->coincident_nodes[k]->number);
      // Region 1 (below, material 1) conducts; region 2 does not.
      EXPECT_EQ(copy.cnd, k < 4 ? 1 : 0) << k;
   }
   const std::set<int> inner_set(inner, inner + 4);
   EXPECT_EQ(copied_lower, inner_set);
   EXPECT_EQ(copied_upper, inner_set);
   for (int e = 0; e < m->no_v_elements; e++) {
      const bool lower = e < 9;
      for (int n : numbers_of(&m->v_elements[e])) {
         EXPECT_EQ(inner_set.count(n), 0u) << "element " << e + 1 << " keeps node " << n;
         if (n > old_max) {
            EXPECT_EQ(n <= old_max + 4, lower) << "element " << e + 1;
         }
      }
   }
   // The rim is the outside of the plane: twelve nodes.
   EXPECT_EQ(rim_numbers(m).size(), 12u);
   // The lower element's top face runs like the gap quadrilateral (normal
   // up): it is side 2; the upper element meets the gap reversed: side 1.
   for (int g = 0; g < 9; g++) {
      const _GAP_ELEMENT &gap = m->gap_elements[g];
      ASSERT_NE(gap.v_element1, nullptr);
      ASSERT_NE(gap.v_element2, nullptr);
      EXPECT_EQ(gap.v_element2 - m->v_elements, g);
      EXPECT_EQ(gap.v_element1 - m->v_elements, g + 9);
      EXPECT_EQ(gap.direction1, 0);
      EXPECT_EQ(gap.direction2, 1);
      // The gap surface element keeps the nodes it was read with.
      for (int i = 0; i < 4; i++) EXPECT_LE(gap.s_element->nodes[i]->number, old_max);
   }
}

// Bn0 on the four sides of a column closes the gap's rim: all four nodes of
// the gap split, and the copies keep Bn0 since the gap crosses the planes.
TEST_F(GapProcessing, SymmetryPlanesCloseTheRim) {
   TestMaterials materials({false, false});
   const Block block{1, 1, 2, 1, {{0, 0}}};
   Bn0_planes = add_plane(nullptr, 1, 0, 0, 0);
   Bn0_planes = add_plane(Bn0_planes, 1, 0, 0, -1);
   Bn0_planes = add_plane(Bn0_planes, 0, 1, 0, 0);
   Bn0_planes = add_plane(Bn0_planes, 0, 1, 0, -1);
   _MESHED_MODEL *m = split(block.text(), &materials);
   EXPECT_TRUE(rim_numbers(m).empty());
   ASSERT_EQ(m->no_coincident_nodes, 8);
   for (int k = 0; k < 8; k++) EXPECT_EQ(m->new_gap_nodes[k].Bn0, 1) << k;
   EXPECT_EQ(numbers_of(&m->v_elements[0]), (std::set<int>{1, 2, 3, 4, 13, 14, 15, 16}));
   EXPECT_EQ(numbers_of(&m->v_elements[1]), (std::set<int>{17, 18, 19, 20, 9, 10, 11, 12}));
   EXPECT_EQ(m->gap_elements[0].v_element2, &m->v_elements[0]);
   EXPECT_EQ(m->gap_elements[0].v_element1, &m->v_elements[1]);
}

// A gap surface that lies in a Bn0 plane frees its split nodes of Bn0.
TEST_F(GapProcessing, AGapInABn0PlaneFreesItsCopies) {
   TestMaterials materials({false, false});
   Block block{3, 3, 2, 1, {}};
   for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++) block.gap_cells.push_back({i, j});
   Bn0_planes = add_plane(nullptr, 0, 0, 1, -1);
   _MESHED_MODEL *m = split(block.text(), &materials);
   ASSERT_EQ(m->no_coincident_nodes, 8);
   for (int k = 0; k < 8; k++) EXPECT_EQ(m->new_gap_nodes[k].Bn0, 0) << k;
}

TEST_F(GapProcessing, TheDumpKeepsGapsCopiesAndRimMarks) {
   TestMaterials materials({true, false});
   Block block{3, 3, 2, 1, {}};
   for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++) block.gap_cells.push_back({i, j});
   _MESHED_MODEL *m = split(block.text(), &materials);
   const std::vector<std::string> before = picture(m, true);
   std::vector<std::vector<int>> sides;
   for (int g = 0; g < m->no_gap_elements; g++) {
      const _GAP_ELEMENT &gap = m->gap_elements[g];
      sides.push_back({(int)(gap.v_element1 - m->v_elements), (int)(gap.v_element2 - m->v_elements),
                       gap.face1, gap.face2, gap.orientation1, gap.orientation2});
   }
   std::vector<std::vector<int>> copies;
   for (int k = 0; k < m->no_coincident_nodes; k++)
      copies.push_back({m->new_gap_nodes[k].number, m->new_gap_nodes[k].cnd,
                        m->new_gap_nodes[k].gap_rim, m->new_gap_nodes[k].Bn0});
   const int old_no = m->no_nodes;
   write_and_read_back(m);
   m = global_model;
   ASSERT_EQ(m->no_nodes, old_no + 8);
   // The copies follow the nodes of the mesh array.
   std::vector<std::string> after = picture(m, false);
   after.erase(after.begin() + 1 + old_no, after.begin() + 1 + old_no + 8);
   EXPECT_EQ(after, before);
   for (int k = 0; k < 8; k++) {
      const _NODE &n = m->nodes[old_no + k];
      EXPECT_EQ(copies[k], (std::vector<int>{n.number, n.cnd, n.gap_rim, n.Bn0}));
   }
   ASSERT_EQ(m->no_gap_elements, 9);
   // The directions live on in the order of the side node lists.
   for (int g = 0; g < 9; g++) {
      const _GAP_ELEMENT &gap = m->gap_elements[g];
      EXPECT_EQ(sides[g], (std::vector<int>{(int)(gap.v_element1 - m->v_elements),
                                            (int)(gap.v_element2 - m->v_elements), gap.face1,
                                            gap.face2, gap.orientation1, gap.orientation2}));
   }
}

}  // namespace
