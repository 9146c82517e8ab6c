// The partner mesh readers on small files: node and element numbering,
// kinds and materials as each format gives them, and the damaged files
// that must stop with a message naming the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element/element_types.h"
#include "mesh/mesh_test_support.h"
#include "mesh/partner_mesh.h"

namespace {

// Fixture that gives a partner mesh reader its input as text in the test itself: the text goes to
// disk, passes through the reader under test, and comes back as a filled model to be checked field
// by field.
class PartnerMesh : public MeshRun {
 protected:
   // Takes the reader as a parameter so that both formats share one path. The result is
   // global_model itself, not a copy, and each call starts by releasing the model read before, so
   // take what you need from one result before reading again.
   _MESHED_MODEL *read(void (*reader)(_MESHED_MODEL *, _FFILE *, int), const std::string &text) {
      release_read_model();
      // The expected messages in the damaged-file cases quote this name, so the two must change
      // together.
      write("pre_geom", text);
      global_model = set_meshed_model();
      _FFILE *file = ffile_create("pre_geom", TEXT_FILE);
      reader(global_model, file, 0);
      ffile_free(&file);
      return global_model;
   }
};

// Follows the element's node pointers in their stored order, so a comparison checks the local
// ordering as well as the set of nodes.
std::vector<int> node_numbers(const _V_ELEMENT &e) {
   std::vector<int> n;
   for (int k = 0; k < e.type->no_nodes; k++) n.push_back(e.nodes[k]->number);
   return n;
}

TEST_F(PartnerMesh, MorventaMakesOneLayerOfPrisms) {
   // After the triangles come two material lists, each led by a pair whose second number is its
   // length: "0 1" then 2, and "0 2" then 2 1. Line breaks inside a list do not matter. The
   // damaged cases below leave out the leading "-1 0" pair, and the reader takes both forms.
   const _MESHED_MODEL *m = read(read_MORVENTA_geom_data,
                                 "-1 0\n4 2\n0 0\n500 0\n500 250\n0 250\n1 2 3\n1 3 4\n"
                                 "0 1 2\n0 2\n2 1\n");
   ASSERT_EQ(m->no_nodes, 8);
   EXPECT_EQ(m->nodes[2].number, 3);
   // 500 in the file becomes 0.5 in the model; the scaled x and y are compared with a rounding
   // tolerance, z exactly.
   EXPECT_DOUBLE_EQ(m->nodes[2].x, 0.5);
   EXPECT_DOUBLE_EQ(m->nodes[2].y, 0.25);
   EXPECT_EQ(m->nodes[2].z, 0.0);
   // The upper layer repeats the lower one with numbers raised by the node count: 3 + 4 = 7.
   EXPECT_EQ(m->nodes[6].number, 7);
   EXPECT_EQ(m->nodes[6].z, 1.0);
   ASSERT_EQ(m->no_v_elements, 2);
   EXPECT_EQ(m->v_elements[0].type, PRISM_N6E9);
   EXPECT_EQ(node_numbers(m->v_elements[0]), (std::vector<int>{1, 2, 3, 5, 6, 7}));
   EXPECT_EQ(material_id_of(&m->v_elements[0]), 3);   // in both lists: the second wins
   EXPECT_EQ(material_id_of(&m->v_elements[1]), 3);
   EXPECT_EQ(m->no_input_s_elements, 0);
}

TEST_F(PartnerMesh, QrtTakesItsKindsAsGiven) {
   order_of_node_shape_functions = 2;   // an 8-node record stays a linear hexahedron
   std::string text = "21\n";
   // Writes k in base 3 as the coordinates, so all 21 points differ: node 114 (k = 14) lies at 2 1
   // 1.
   for (int k = 1; k <= 21; k++)
      text += std::to_string(100 + k) + " 0 " + std::to_string(k % 3) + " " +
              std::to_string(k / 3 % 3) + " " + std::to_string(k / 9) + "\n";
   // An element record is number, node count, material, a 0, then the nodes; the node count alone
   // selects the kind.
   text += "3 0 0\n7 8 2 0 101 102 103 104 105 106 107 108\n8 4 5 0 101 102 103 109\n"
           "9 20 1 0";
   for (int k = 1; k <= 20; k++) text += " " + std::to_string(100 + k);
   const _MESHED_MODEL *m = read(read_QRT_geom_data, text + "\n");
   ASSERT_EQ(m->no_v_elements, 3);
   EXPECT_EQ(m->v_elements[0].type, HEXA_N8E12);
   EXPECT_EQ(m->v_elements[1].type, TETRA_N4E6);
   EXPECT_EQ(m->v_elements[2].type, HEXA_QUAD);
   EXPECT_EQ(material_id_of(&m->v_elements[1]), 5);
   EXPECT_EQ(m->min_element_no, 7);
   EXPECT_EQ(m->max_element_no, 9);
   EXPECT_EQ(m->min_node_no, 101);
   // Node 121 belongs to no element, yet it counts towards the range.
   EXPECT_EQ(m->max_node_no, 121);
}

// Covers input that is cut short, out of range or not numeric. With three nodes, corner 4 is found
// as the upper copy of node 1, so the failure comes only at its own upper copy, 4 + 3 = 7. The
// huge QRT node counts must be refused before the node list is read, or the message would be about
// the file's end.
TEST_F(PartnerMesh, DamagedFilesStopNamingTheFile) {
   static const struct {
      void (*reader)(_MESHED_MODEL *, _FFILE *, int);
      const char *what, *text, *message;
   } cases[] = {
       {read_MORVENTA_geom_data, "ends in a triangle", "3 1\n0 0\n1 0\n0 1\n1 2\n",
        "**** file pre_geom ends before all its nodes and elements are read. Job stops. ****\n"},
       {read_MORVENTA_geom_data, "more nodes than the file can hold", "2000000000 1\n0 0\n",
        "**** file pre_geom ends before all its nodes and elements are read. Job stops. ****\n"},
       {read_MORVENTA_geom_data, "a negative count", "3 -1\n0 0\n1 0\n0 1\n",
        "**** file pre_geom gives the count -1, which cannot be. Job stops. ****\n"},
       {read_MORVENTA_geom_data, "a list past the triangles",
        "3 1\n0 0\n1 0\n0 1\n1 2 3\n0 1\n2\n0 0\n",
        "**** MORVENTA material list names element 2, which does not exist. Job stops. ****\n"},
       {read_MORVENTA_geom_data, "a corner past the nodes", "3 1\n0 0\n1 0\n0 1\n1 2 4\n0 0\n0 0\n",
        "**** Node 7 is not found for element No. 1****\n"},
       {read_MORVENTA_geom_data, "a word for a number", "3 1\n0 0\n1 0\n0 x\n",
        "**** file pre_geom holds \"x\" where a number is due. Job stops. ****\n"},
       {read_QRT_geom_data, "five nodes", "1\n1 0 0 0 0\n1 0 0\n1 5 1 0 1 1 1 1 1\n",
        "**** QRT element No. 1 has 5 nodes, which no element kind takes. Job stops. ****\n"},
       {read_QRT_geom_data, "a node count at the int limit", "1\n1 0 0 0 0\n1 0 0\n1 2147483647 1 0 1\n",
        "**** QRT element No. 1 has 2147483647 nodes, which no element kind takes. Job stops. ****\n"},
       {read_QRT_geom_data, "a negative node count", "1\n1 0 0 0 0\n1 0 0\n1 -2147483648 1 0 1\n",
        "**** QRT element No. 1 has -2147483648 nodes, which no element kind takes. Job stops. ****\n"},
       {read_QRT_geom_data, "a node no record defines", "1\n1 0 0 0 0\n1 0 0\n1 4 1 0 1 1 1 2\n",
        "**** Node 2 is not found for element No. 1****\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      // The reader ends the process on bad input, so it runs in a child whose exit status and
      // error text can be examined.
      const ChildResult child = run_in_child([&] { read(c.reader, c.text); });
      EXPECT_EQ(child.status, 1);
      // The whole error output is compared, so an additional warning fails the case too; the
      // closing line is common to all cases and is therefore kept out of the table.
      EXPECT_EQ(child.err, std::string(c.message) + "exception error occured!! no.= 1\n");
   }
}

}  // namespace
