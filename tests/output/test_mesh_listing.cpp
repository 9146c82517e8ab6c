// The mesh tables of the printed listing as the restored model gives them,
// the interface surface file written through a recording writer table, and
// the frame of the boundary-surface file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/file_type.h"
#include "mesh/dump_test_support.h"
#include "mesh/recording_writer.h"
#include "output/mesh_listing.h"

namespace {

// A reference and not a copy, so what the recording writer adds during a test shows up here for
// the comparison.
std::vector<std::string> &calls = recorded_calls();

// Adds one quadrilateral surface element to the mesh by hand. `corners` holds four 1-based
// positions in the mesh's node array, so the mesh must be built first. The call belongs before
// write_and_read_back, or the restored model will not hold the element.
_S_ELEMENT *generated(_MESHED_MODEL *m, int number, int code, std::vector<int> corners) {
   _S_ELEMENT *s =
       static_cast<_S_ELEMENT *>(get_element_from_blocked_array(s_elements_block_list, 1));
   s->type = QUAD_N4E4;
   s->number = number;
   s->nodes = static_cast<_NODE **>(get_element_from_blocked_array(s_element_nodes_list, 4));
   // Corner 5, for example, becomes &m->nodes[4]; a corner of 0 would point before the array.
   for (int i = 0; i < 4; i++) s->nodes[i] = &m->nodes[corners[i] - 1];
   set_material_code(s, code);
   s->next = m->s_elements;   // the newest heads the chain
   m->s_elements = s;
   // The count has to grow with the chain, since both describe the same elements.
   m->no_s_elements++;
   return s;
}

// Two unit hexahedra sharing the face x = 1, the second turned about z.
std::string two_hexahedra() {
   // Nodes 1 to 8 are the first cube and 9 to 12 the far face x = 2; nodes 2, 3, 6 and 7 lie on
   // the shared face.
   static const double xyz[12][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                     {2, 1, 0}, {2, 0, 0}, {2, 1, 1}, {2, 0, 1}};
   std::string text = "GRID    (I8,3E16.8)\n";
   for (int k = 0; k < 12; k++) text += node_line(k + 1, xyz[k][0], xyz[k][1], xyz[k][2]);
   // The second element starts at node 9 (2, 1, 0) and goes to node 3 (1, 1, 0), so its first side
   // runs towards -x: a half turn about z. Its material is 2, the first one's is 1.
   return text + "      -1\nCONC\n1 308 1 1 2 3 4 5 6 7 8\n2 308 2 9 3 2 10 11 7 6 12\n-1\n";
}

}   // namespace

using MeshListing = DumpRun;

// The summary's own lines are the output tests' business; here only that it
// is all the listing gets.
TEST_F(MeshListing, WithoutTheMeshSwitchOnlyTheSummary) {
   TestMaterials materials({false});
   write_and_read_back(build({CUBE_AND_PYRAMID}, &materials));
   print_mesh_data(global_model);
   const std::string text = listing();
   // The pyramid shares its base with the cube, so it adds one node and four edges: 8 + 1 = 9
   // nodes and 12 + 4 = 16 edges.
   const std::string head =
       "      No. of Parallel = 1\n\n\n\n"
       "*************************************** Global Mesh ***************************************** \n\n"
       "                      *****************  Summary of mesh  ***************** \n\n"
       "                         total number of nodes                   =      9\n"
       "                         total number of volume elements         =      2\n"
       "                         total number of surface elements        =      0\n"
       "                         total number of edges                   =     16\n\n\n";
   const std::string tail = "                         number of tree edges                    =      0\n\n\n";
   EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
   // Without this stop a short text would make the subtraction below wrap round, and substr would
   // throw.
   ASSERT_GE(text.size(), tail.size());
   EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
   // The search starts behind the head, which holds the title once itself; a hit here would be a
   // second summary.
   EXPECT_EQ(text.find("Summary of mesh", head.size()), std::string::npos);
}

// Changes two nodes of the built model, sends it through the dump and checks that the node table
// shows the values from the restored model.
TEST_F(MeshListing, NodeTable) {
   TestMaterials materials({true});
   _MESHED_MODEL *m = build({CUBE_AND_PYRAMID}, &materials);
   _CYCLIC conditions[2] = {};
   conditions[1].index = 1;
   // Node 1 gets two partners, 9 and then 3. Its row must end with both in this order, while node
   // 2, which has none, ends with a dash.
   add_cyclic_node(&m->nodes[0], &m->nodes[8], &conditions[0], 1);
   add_cyclic_node(&m->nodes[0], &m->nodes[2], &conditions[1], 1);
   m->nodes[1].Bn0 = 1;
   m->nodes[1].int_code = 2;
   write_and_read_back(m);
   print_nodes(global_model);
   const std::string text = listing();
   const std::string title =
       std::string(97, '*') + "\n* \t\t" + std::string(57, ' ') + "\t\t        *\n" +
       "*\t\t\t   NODE\t\tnumber of nodes =      9                                *\n"
       "*" +
       std::string(95, ' ') + "*\n" + std::string(97, '*') + "\n\n";
   EXPECT_EQ(text.compare(0, title.size(), title), 0) << text;
   EXPECT_NE(
       text.find(
           "\n        No.         X (m)         Y (m)         Z (m)      cnd  Bn0  Ht0  bnd  int related\n"
           "         1:   0.00000e+00   0.00000e+00   0.00000e+00       1    0    0    1    0        9        3\n"
           "         2:   1.00000e-02   0.00000e+00   0.00000e+00       1    1    0    1    2        - \n"),
       std::string::npos);
   EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
}

// One mesh serves both tables, so the edge numbers in the element rows can be checked against the
// edge list. A minus sign marks an edge that the element runs through backwards.
TEST_F(MeshListing, VolumeElementsEdgesAndTheirConnections) {
   TestMaterials materials({false, false});
   write_and_read_back(build({two_hexahedra()}, &materials));
   print_v_elements(global_model);
   print_edges(global_model);
   const std::string text = listing();
   EXPECT_NE(
       text.find(
           "*                        Volume elements        no_v_elements =     2                           *\n"),
       std::string::npos);
   EXPECT_NE(
       text.find(
           "        1:       H1      0      1      5.00000e-01    5.00000e-01    5.00000e-01    0.00000e+00\n"),
       std::string::npos);
   // The corners keep the order of the CONC line; sorting them would lose the turn of the element.
   EXPECT_NE(
       text.find("        2:       9       3       2      10      11       7       6      12\n"),
       std::string::npos);
   // Local edges 7 and 8 of the turned element run against the shared edges.
   EXPECT_NE(
       text.find(
           "        2:      8      7      6      5      4      3    -14    -13      2     10     11      1\n"),
       std::string::npos);
   // 6-7 lies on the top face: an outer edge, which condition 0 keeps out of the tree.
   EXPECT_NE(
       text.find(
           "      14:          6          7       0       0       1       0       0       1       0        - \n"),
       std::string::npos);
}

// The chain holds 11 before 12, yet the table must show 12 first, the order in which they were
// generated.
TEST_F(MeshListing, GeneratedSurfaceElementsLastFirst) {
   TestMaterials materials({false});
   _MESHED_MODEL *m = build({hexahedron_only()}, &materials);
   generated(m, 12, 1, {1, 2, 6, 5});
   generated(m, 11, 1, {2, 3, 7, 6});   // heads the chain: first in the array
   write_and_read_back(m);
   print_s_elements(global_model);
   const std::string text = listing();
   const size_t twelve = text.find("       12:       LQ        1       2       6       5\n");
   const size_t eleven = text.find("       11:       LQ        2       3       7       6\n");
   // Both must be found before they are compared: npos is the largest size_t, so a missing element
   // 11 would pass the "less than" check.
   ASSERT_NE(twelve, std::string::npos);
   ASSERT_NE(eleven, std::string::npos);
   EXPECT_LT(twelve, eleven);
   EXPECT_EQ(text.find("Impedance"), std::string::npos);
}

TEST_F(MeshListing, InterfaceFileNumbersOnAcrossMeshes) {
   TestMaterials materials({false});
   _MESHED_MODEL *set = build({hexahedron_only(), hexahedron_only()}, &materials);
   // Both meshes start their own numbering at 1. The file must go on counting, so element 1 of the
   // second mesh comes out as 3, after the two of the first.
   generated(set, 1, 2, {1, 2, 6, 5});
   generated(set, 2, 2, {2, 3, 7, 6});
   generated(set->next, 1, 3, {5, 6, 7, 8});
   // Gives the node a number that differs from its place in the array (5), to show that the file
   // takes the stored number in both the node line and the element line.
   set->next->nodes[4].number = 105;
   write_and_read_back(set);
   // Recording starts after the round trip and right before the call under test.
   record_post_calls();
   output_T_R_interface(global_model);
   // Nodes that no surface element uses are left out: 4 and 8 in the first mesh, 1 to 4 in the
   // second. Node lines follow the node array, whereas element lines follow the chain, newest
   // first. Node numbers get no offset, so 6 and 7 appear in both blocks.
   const std::vector<std::string> expected = {
       "header 2",
       "nodes",
       "node 1 0.000000",
       "node 2 0.010000",
       "node 3 0.010000",
       "node 5 0.000000",
       "node 6 0.010000",
       "node 7 0.010000",
       "terminator",
       "elements",
       "element 2 QUAD_N4E4 2: 2 3 7 6",
       "element 1 QUAD_N4E4 2: 1 2 6 5",
       "terminator",
       "nodes",
       "node 105 0.000000",
       "node 6 0.010000",
       "node 7 0.010000",
       "node 8 0.000000",
       "terminator",
       "elements",
       "element 3 QUAD_N4E4 3: 105 6 7 8",
       "terminator",
   };
   EXPECT_EQ(calls, expected);
}

// Here build itself writes the file, so recording has to be on before it and no print call
// follows.
TEST_F(MeshListing, BoundarySurfaceFrame) {
   TestMaterials materials({false});
   record_post_calls();
   build({hexahedron_only()}, &materials);
   // One block for the one mesh: its six outer faces, outward, code 3.
   std::vector<std::string> expected = {"header 3"};
   const std::vector<std::string> nodes = recorded_hexahedron_nodes();
   expected.insert(expected.end(), nodes.begin(), nodes.end());
   // The corner order gives the outward side: 1 4 3 2 on the bottom face points down, where 1 2 3
   // 4 would point into the body.
   expected.insert(expected.end(), {"elements",
                                    "element 1 QUAD_N4E4 3: 1 4 3 2",
                                    "element 2 QUAD_N4E4 3: 5 6 7 8",
                                    "element 3 QUAD_N4E4 3: 1 2 6 5",
                                    "element 4 QUAD_N4E4 3: 2 3 7 6",
                                    "element 5 QUAD_N4E4 3: 4 8 7 3",
                                    "element 6 QUAD_N4E4 3: 1 5 8 4",
                                    "terminator",
                                    "end"});
   EXPECT_EQ(calls, expected);
   EXPECT_TRUE(file_exists(dir.file("boundary_surface")));
   // Besides the recorded calls, the file must exist on disk and its handle must be closed once
   // build returns.
   EXPECT_EQ(ffile_post_b_surf->state, FFILE_CLOSED);
}
