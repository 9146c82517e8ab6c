// The sheets tied to the volume elements on their two sides: two stacked
// bricks with a sheet between them, a sheet on the outer face of the lower
// brick, and a sheet that lies on no face at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element/element_types.h"
#include "mesh/mesh_test_support.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "output/thin_conductor.h"
#include "support/test_support.h"

namespace {

struct STACK {
   std::vector<_NODE>      nodes = std::vector<_NODE>(12);
   std::vector<_V_ELEMENT> bricks = std::vector<_V_ELEMENT>(2);
   std::vector<_S_ELEMENT> sheets;
   std::vector<_NODE *>    brick_nodes, sheet_nodes;
   _MESHED_MODEL           model = {};

   // Nodes x fastest over the 2 x 2 x 3 grid of unit steps.
   _NODE *node(int i, int j, int k) { return &nodes[(size_t)(i + 2 * j + 4 * k)]; }

   explicit STACK(const std::vector<std::vector<int>> &sheet_corners) {
      prepare_element_kinds();
      for (int k = 0; k < 3; k++)
         for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) {
               _NODE *n = node(i, j, k);
               n->x = i, n->y = j, n->z = k;
               n->number = 1 + i + 2 * j + 4 * k;
            }
      brick_nodes.reserve(16);
      for (int b = 0; b < 2; b++) {
         const int c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
         for (auto &p : c) brick_nodes.push_back(node(p[0], p[1], p[2] + b));
         bricks[(size_t)b].type = HEXA_N8E12;
         bricks[(size_t)b].number = b + 1;
      }
      for (int b = 0; b < 2; b++) bricks[(size_t)b].nodes = &brick_nodes[8 * (size_t)b];
      sheet_nodes.reserve(4 * sheet_corners.size());
      sheets.resize(sheet_corners.size());
      for (size_t s = 0; s < sheet_corners.size(); s++) {
         for (int n : sheet_corners[s]) sheet_nodes.push_back(&nodes[(size_t)n - 1]);
         sheets[s].number = 100 + (int)s;
         sheets[s].property = S_THIN_CONDUCTOR;
         sheets[s].type = QUAD_N4E4;
      }
      for (size_t s = 0; s < sheets.size(); s++) sheets[s].nodes = &sheet_nodes[4 * s];
      model.no_nodes = (int)nodes.size();
      model.nodes = nodes.data();
      model.no_v_elements = (int)bricks.size();
      model.v_elements = bricks.data();
      model.no_input_s_elements = (int)sheets.size();
      model.input_s_elements = sheets.data();
   }
};

// Node numbers: the plane z = 1 holds 5..8, z = 0 holds 1..4.
const std::vector<int> MIDDLE_UP = {5, 6, 8, 7}, BOTTOM_UP = {1, 2, 4, 3};

TEST(ThinConductorSet, SheetBetweenBricksHasBothSidesAndABoundarySheetOne) {
   STACK                        stack({MIDDLE_UP, BOTTOM_UP});
   _THIN_CONDUCTOR_ELEMENT_SET *set = set_thin_conductor_set(&stack.model);
   ASSERT_EQ(set->no_elements, 2);
   const _THIN_CONDUCTOR_ELEMENT &middle = set->elements[0], &bottom = set->elements[1];
   EXPECT_EQ(middle.s_element, &stack.sheets[0]);
   // The normal +z points into the upper brick: side 0; the lower one is
   // behind the sheet.
   EXPECT_EQ(middle.sides[0].element, &stack.bricks[1]);
   EXPECT_EQ(middle.sides[1].element, &stack.bricks[0]);
   EXPECT_TRUE(middle.sides[0].found && middle.sides[1].found);
   EXPECT_EQ(bottom.sides[0].element, &stack.bricks[0]);
   EXPECT_EQ(bottom.sides[1].element, nullptr);
   EXPECT_FALSE(bottom.sides[1].found);
   free_thin_conductor_set(set);
   free_thin_conductor_set(nullptr);
}

// The sheet turned over swaps its sides.
TEST(ThinConductorSet, ReversedSheetSwapsItsSides) {
   STACK                        stack({{5, 7, 8, 6}});
   _THIN_CONDUCTOR_ELEMENT_SET *set = set_thin_conductor_set(&stack.model);
   EXPECT_EQ(set->elements[0].sides[0].element, &stack.bricks[0]);
   EXPECT_EQ(set->elements[0].sides[1].element, &stack.bricks[1]);
   free_thin_conductor_set(set);
}

TEST(ThinConductorSet, SheetOnNoFaceStopsNamingIt) {
   const ChildResult child = run_in_child([] {
      // Corners of both planes: no face of either brick.
      STACK stack({MIDDLE_UP, {1, 2, 7, 8}});
      set_thin_conductor_set(&stack.model);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** thin conductor element 101 touches no volume element. Job stops.\n"),
             std::string::npos)
       << child.err;
}

}  // namespace
