// The mesh input: which files a run reads, the rotor meshes of a rotating
// run with their numbers moved clear of the meshes before them, the
// meshless run, foreign files converted before they are read, and the
// sources this build does not read.
#include <gtest/gtest.h>

#include <string>

#include "mesh/mesh_input.h"
#include "mesh/mesh_test_support.h"

using MeshInput = MeshRun;

// Builds one triangle. The third node is numbered second_node + 1, so the caller can open a gap
// after the first node but not between the last two: small_mesh(1, 2345, 10) has nodes 1, 2345 and
// 2346 and element 10. Each of the two sections is closed by a line with -1.
static std::string small_mesh(int first_node, int second_node, int element) {
   return "GRID (I8,3E16.8)\n" + node_line(first_node, 0, 0, 0) + node_line(second_node, 1, 0, 0) +
          node_line(second_node + 1, 1, 1, 0) + "-1\nCONC\n" + std::to_string(element) + " 203 1 " +
          std::to_string(first_node) + " " + std::to_string(second_node) + " " +
          std::to_string(second_node + 1) + "\n-1\n";
}

// The numbers are picked so that rotor 1 collides with the stator in both nodes and elements,
// while rotor 2 already lies above everything read before it and has to stay as it is.
TEST_F(MeshInput, RotatingRunReadsEveryMeshAndMovesItsNumbers) {
   calculation.rotor_motion = 1;
   number_of_meshes = 3;
   write("pre_geom", small_mesh(1, 2345, 10));
   write("rotor_mesh", small_mesh(1, 2, 7));
   write("rotor_mesh2", small_mesh(5000, 5001, 8000));
   _MESHED_MODEL *set = set_meshed_model();
   input_mesh_data(set);
   const _MESHED_MODEL *stator = set, *rotor1 = set->next, *rotor2 = rotor1->next;
   EXPECT_EQ(stator->nodes[1].number, 2345);
   // The stator ends at node 2346 and rotor 1 starts at 1. A shift of 2000 would give 2001, still
   // inside the stator's range, so 3000 is the first whole thousand that clears it. The smallest
   // and largest numbers have to move with the nodes, as the next mesh is compared with them.
   EXPECT_EQ(rotor1->node_no_offset, 3000);
   EXPECT_EQ(rotor1->nodes[0].number, 3001);
   EXPECT_EQ(rotor1->min_node_no, 3001);
   EXPECT_EQ(rotor1->max_node_no, 3003);
   // Elements get a shift of their own, independent of the nodes: the stator ends at element 10
   // and rotor 1 starts at 7, so 1000 is enough.
   EXPECT_EQ(rotor1->element_no_offset, 1000);
   EXPECT_EQ(rotor1->input_s_elements[0].number, 1007);
   // Rotor 1 ends at node 3003 and element 1007 after its shift; 5000 and 8000 lie above these, so
   // nothing is added.
   EXPECT_EQ(rotor2->node_no_offset, 0);
   EXPECT_EQ(rotor2->element_no_offset, 0);
   EXPECT_EQ(rotor2->nodes[0].number, 5000);
   EXPECT_EQ(rotor2->mesh_index, 2u);
   const std::string log = check();
   EXPECT_NE(log.find("*** pre_geom file has been read"), std::string::npos);
   EXPECT_NE(log.find("*** rotor_mesh file has been read"), std::string::npos);
   EXPECT_NE(log.find("*** rotor_mesh2 file has been read"), std::string::npos);
   EXPECT_NE(log.find("*** 3000 is added to node numbers of rotor mesh 1 ***\n"),
             std::string::npos);
   EXPECT_NE(log.find("*** 1000 is added to element numbers of rotor mesh 1 ***\n"),
             std::string::npos);
   // A zero shift is not logged. The search is for the words with spaces, so the line about the
   // file rotor_mesh2, which has an underscore, does not match it.
   EXPECT_EQ(log.find("rotor mesh 2"), std::string::npos);
}

// NASTRAN files for the stator and the rotor, in millimetres: both are
// converted into their KORVA files and read with the unit applied.
TEST_F(MeshInput, ForeignMeshesAreConvertedFirst) {
   calculation.rotor_motion = 1;
   number_of_meshes = 2;
   pre_mesh_file = 3;
   unit_of_pre_mesh = 1;
   set_input_mesh_file_type(pre_mesh_file, unit_of_pre_mesh);
   // NASTRAN's fixed fields are eight columns wide, so the spacing inside these strings counts.
   // Each of the first three nodes has one nonzero coordinate, on a different axis, so a swapped
   // axis or a lost sign would show in the checks below.
   const std::string triangle = "GRID    1               25.0    0.0     0.0\n"
                                "GRID    2               0.0     40.0    0.0\n"
                                "GRID    3               0.0     0.0     -5.0\n"
                                "GRID    4               0.0     0.0     0.0\n"
                                "CTRIA3  4       7       1       2       3\n"
                                "CTETRA  5       7       1       2       3       4\nENDDATA\n";
   write("pre_geom.nas", triangle);
   write("rotor_mesh.nas", triangle);
   _MESHED_MODEL *set = set_meshed_model();
   input_mesh_data(set);
   for (const _MESHED_MODEL *m : {set, set->next}) {
      // Asserted before the nodes are indexed, so that a failed conversion ends the test instead
      // of reading past the array.
      ASSERT_EQ(m->no_nodes, 4);
      EXPECT_DOUBLE_EQ(m->nodes[0].x, 0.025);
      EXPECT_DOUBLE_EQ(m->nodes[1].y, 0.040);
      EXPECT_DOUBLE_EQ(m->nodes[2].z, -0.005);
      // Only the CTRIA3 is counted here; the CTETRA is a volume element.
      ASSERT_EQ(m->no_input_s_elements, 1);
   }
   // Both files use the same numbers, so the rotor's triangle 4 collides with the stator's
   // elements 4 and 5 and becomes 1004.
   EXPECT_EQ(set->next->input_s_elements[0].number, 1004);
   EXPECT_TRUE(file_exists(dir.file("pre_geom")));
   EXPECT_TRUE(file_exists(dir.file("rotor_mesh")));
}

TEST(RenumberRotorMesh, ShiftsByWholeThousandsOnlyWhenNumbersOverlap) {
   // The expected shift is the smallest whole thousand that puts the rotor's smallest number above
   // the previous largest, or 0 if it is there already. Equal numbers count as an overlap: 1000
   // against 1000 moves to 2000, and 0 against 0 moves to 1000. For 1999 against 1, a shift of
   // 1000 would give only 1001, so 2000 is needed.
   static const struct {
      int previous_largest, rotor_smallest, shift;
   } cases[] = {{2345, 1, 3000}, {999, 1000, 0}, {1000, 1000, 1000}, {1999, 1, 2000}, {0, 0, 1000}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.previous_largest);
      _MESHED_MODEL previous = {}, rotor = {};
      previous.max_node_no = c.previous_largest;
      previous.max_element_no = -1;   // elements never overlap here
      // The rotor's element range stays 0 to 0, which is above the -1 set for the previous mesh,
      // so the element shift is expected to be 0.
      rotor.min_node_no = rotor.max_node_no = c.rotor_smallest;
      _NODE node = {};
      node.number = c.rotor_smallest;
      rotor.nodes = &node;
      rotor.no_nodes = 1;
      renumber_rotor_mesh(&previous, &rotor);
      EXPECT_EQ(rotor.node_no_offset, c.shift);
      EXPECT_EQ(node.number, c.rotor_smallest + c.shift);
      EXPECT_EQ(rotor.element_no_offset, 0);
   }
}

// Clearing 2000000000 from a smallest number of 1 takes a shift of 2000000000, which would carry
// the largest node to 4000000000. The rotor has a range but no node array, so the refusal has to
// come from the range alone. It ends the process, hence the child.
TEST(RenumberRotorMesh, ShiftBeyondTheIntRangeIsRefused) {
   const ChildResult child = run_in_child([] {
      _MESHED_MODEL previous = {}, rotor = {};
      previous.max_node_no = 2000000000;
      rotor.min_node_no = 1;
      rotor.max_node_no = 2000000000;
      rotor.mesh_index = 1;
      renumber_rotor_mesh(&previous, &rotor);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err,
             "**** node numbers of rotor mesh 1 exceed 2147483647 after renumbering ****\n"
             "exception error occured!! no.= 1\n");
}

TEST_F(MeshInput, MeshlessRunReadsNoFile) {
   without_mesh = 1;
   _MESHED_MODEL *set = set_meshed_model();
   input_mesh_data(set);   // no pre_geom in the directory
   EXPECT_EQ(set->no_nodes, 0);
   EXPECT_EQ(set->nodes, nullptr);
   EXPECT_EQ(set->no_v_elements, 0);
   // The log stays empty too: no line may claim that a file has been read.
   EXPECT_EQ(check(), "");
}

// Three meshes are asked for but only two files exist. Both of these are valid, so the stop can
// come only from the third, and the message has to name it.
TEST_F(MeshInput, MissingRotorMeshStops) {
   write("pre_geom", small_mesh(1, 2, 1));
   write("rotor_mesh", small_mesh(1, 2, 1));
   const ChildResult child = run_in_child([&] {
      calculation.rotor_motion = 1;
      number_of_meshes = 3;
      input_mesh_data(set_meshed_model());
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err,
             "****  file rotor_mesh2 cannot be opened **** \nexception error occured!! no.= 1\n");
}
