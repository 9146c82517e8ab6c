// The KORVA mesh reader: the cube-and-pyramid fixture read whole and
// measured against its closed-form geometry, the format's rules one case
// at a time, the degenerate elements, the node sort, the GRID descriptor
// interpreter, and the messages of bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "mesh/KORVA_mesh.h"
#include "mesh/mesh_test_support.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"

using KORVAMesh = MeshRun;

// The element volume by the kind's Gauss rule: exact for these shapes.
static double volume_by_gauss(const _V_ELEMENT *e) {
   // The kind stores the address of its rule's pointer, so the extra dereference takes the rule
   // that is in force at the time of the call.
   const GAUSSN *g = *e->type->gauss;
   double volume = 0.0;
   // The weighted Jacobians are added with their sign, so an element whose nodes are in the wrong
   // order gives a negative volume instead of hiding the mistake.
   for (int k = 0; k < g->no_points; k++)
      volume += g->w[k] * Jacobian_and_gradients(e, g->p[0][k], g->p[1][k], g->p[2][k], gradients);
   return volume;
}

// The pyramid stands on the cube's upper face: both use nodes 5 to 8, and node 9 is the apex. The
// report counts volume and surface elements together, 2 + 1 = 3, and its number range covers both
// kinds.
TEST_F(KORVAMesh, CubeAndPyramid) {
   const _MESHED_MODEL *m = read(CUBE_AND_PYRAMID);
   EXPECT_EQ(check(),
             "*** pre_geom file has been read ******************\n"
             "    Number of elements 3 : min 1 : max 3\n"
             "    Number of nodes    9 : min 1 : max 9\n\n");
   ASSERT_EQ(m->no_nodes, 9);
   EXPECT_DOUBLE_EQ(m->nodes[8].x, 0.005);
   EXPECT_DOUBLE_EQ(m->nodes[8].y, 0.005);
   EXPECT_DOUBLE_EQ(m->nodes[8].z, 0.015);
   ASSERT_EQ(m->no_v_elements, 2);
   ASSERT_EQ(m->no_input_s_elements, 1);

   const _V_ELEMENT &hexa = m->v_elements[0], &pyramid = m->v_elements[1];
   EXPECT_EQ(hexa.type, HEXA_N8E12);
   EXPECT_EQ(pyramid.type, PYRAMID_N5E8);
   // Nodes are compared by number through the element's pointers, which checks both the lookup of
   // each corner and its local place.
   const int pyramid_nodes[5] = {9, 5, 6, 7, 8};   // the apex is local node 1
   for (int i = 0; i < 5; i++) EXPECT_EQ(pyramid.nodes[i]->number, pyramid_nodes[i]);
   for (int i = 0; i < 8; i++) EXPECT_EQ(hexa.nodes[i]->number, i + 1);
   EXPECT_EQ(material_id_of(&hexa), 1);

   const _S_ELEMENT &quad = m->input_s_elements[0];
   EXPECT_EQ(quad.type, QUAD_N4E4);
   EXPECT_EQ(quad.number, 3);
   EXPECT_EQ(quad.property, S_NO_PROPERTY);
   EXPECT_EQ(material_code_of(&quad), 7);

   EXPECT_NEAR(volume_by_gauss(&hexa), 1.0e-6, 1e-18);
   // A third of base area times height: 0.01 * 0.01 * 0.005 / 3 = 1.67e-7. The tolerance of 1e-18
   // leaves room for rounding only.
   EXPECT_NEAR(volume_by_gauss(&pyramid), 0.01 * 0.01 * 0.005 / 3, 1e-18);
   double centre[3];
   const double *c = PYRAMID_N5E8->center;
   // The kind's centre maps to a third of the height above the base, z = 0.010 + 0.005 / 3 =
   // 0.01167. The centroid would lie at a quarter of the height, so the two must not be exchanged.
   global_position_in_v_element(&pyramid, c[0], c[1], c[2], centre);
   EXPECT_NEAR(centre[0], 0.005, 1e-15);
   EXPECT_NEAR(centre[1], 0.005, 1e-15);
   EXPECT_NEAR(centre[2], 0.010 + 0.005 / 3, 1e-15);
}

// ---- the format's rules ------------------------------------------------------

static std::string grid(const std::string &descriptor, const std::vector<std::string> &lines) {
   // The lines are joined as they are, so each must bring its own newline. The closing -1 ends the
   // block, and another GRID or CONC block can follow directly.
   std::string text = "GRID    " + descriptor + "\n";
   for (const std::string &l : lines) text += l;
   return text + "      -1\n";
}

// Corners of the unit square in order round its edge, so that the record 1 2 3 4 is a proper
// quadrilateral.
static const std::string four_nodes =
    node_line(1, 0, 0, 0) + node_line(2, 1, 0, 0) + node_line(3, 1, 1, 0) + node_line(4, 0, 1, 0);
// Element 3 of code 204 with material code 7, written in columns of eight. It needs nodes 1 to 4
// from a GRID block before it.
static const std::string one_quad =
    "CONC    (8I8)\n       3     204       7       1       2       3       4\n      -1\n";

// A corner is found by its number whether the numbers run without gaps
// (where the node's place follows from its number) or not: with gaps
// before it, after it or round it, in file order or shuffled, the place
// its number would have without gaps holds another node or none.
TEST_F(KORVAMesh, CornersAreFoundWithAndWithoutGapsInTheNumbers) {
   // The order of the corners differs from the file order in each row, so a reader that simply
   // took the nodes as they come would fail.
   static const struct {
      std::vector<int> numbers;   // node numbers in file order
      int corners[4];
   } cases[] = {
       {{1, 2, 3, 4}, {4, 1, 3, 2}},
       {{11, 12, 13, 14}, {14, 11, 13, 12}},   // gapless from another first number
       {{1, 3, 4, 5}, {3, 4, 5, 1}},           // the gap puts 3 where 4 would be
       {{2, 7, 8, 40}, {40, 8, 7, 2}},
       {{8, 1, 40, 3}, {3, 40, 1, 8}},         // shuffled, sorted on reading
       {{5, 6, 7, 9}, {9, 7, 6, 5}},           // 9 past the gapless range
   };
   for (const auto &c : cases) {
      std::string lines, conc = "CONC    (8I8)\n       3     204       7";
      const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      // The k-th node line gets the k-th corner of the square whatever its number is, so the
      // coordinates tell later which line a node came from.
      for (int k = 0; k < 4; k++) lines += node_line(c.numbers[(size_t)k], xy[k][0], xy[k][1], 0);
      // Each number is padded on the left to eight columns to fit the (8I8) of the card.
      for (int corner : c.corners) conc += std::string(8 - std::to_string(corner).size(), ' ') +
                                           std::to_string(corner);
      SCOPED_TRACE(conc);
      const _MESHED_MODEL *m = read(grid("(I8,3E16.8)", {lines}) + conc + "\n      -1\n");
      ASSERT_EQ(m->no_input_s_elements, 1);
      const _S_ELEMENT &quad = m->input_s_elements[0];
      for (int j = 0; j < 4; j++) {
         // KORVA_nodes gives, counted from 1, the local place of the record's j-th corner; hence
         // the - 1 for the array index.
         const _NODE *node = quad.nodes[QUAD_N4E4->KORVA_nodes[j] - 1];
         EXPECT_EQ(node->number, c.corners[j]);
         // The place of the number in file order is also its row in xy. For numbers 1, 3, 4, 5 and
         // corner 3 it is 1, so the node must lie at (1, 0), even if sorting has moved it.
         const size_t line = (size_t)(std::find(c.numbers.begin(), c.numbers.end(),
                                                c.corners[j]) - c.numbers.begin());
         EXPECT_EQ(node->x, xy[line][0]);
         EXPECT_EQ(node->y, xy[line][1]);
      }
   }
   // A number inside a gap, whose gapless place holds a node, is missing.
   const std::string gapped = node_line(1, 0, 0, 0) + node_line(3, 1, 0, 0) +
                              node_line(4, 1, 1, 0) + node_line(5, 0, 1, 0);
   // With 1 as the first number, node 2 would have index 1, but node 3 is there. The number found
   // at the computed place must therefore be compared before it is accepted. The error ends the
   // process, so the read runs in a child.
   const ChildResult child = run_in_child([&] {
      read(grid("(I8,3E16.8)", {gapped}) + "CONC\n3 204 7 1 2 4 5\n-1\n");
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, "**** Node 2 is not found for element No. 3****\n"
                        "exception error occured!! no.= 1\n");
}

// The quadrilateral after the blank line is well formed and its nodes exist, so the count of zero
// can only come from reading having stopped at the blank line.
TEST_F(KORVAMesh, BlankLineEndsTheFile) {
   const _MESHED_MODEL *m = read("GRID    (I8,3E16.8)\n" + four_nodes + "      -1\n\n" + one_quad);
   EXPECT_EQ(m->no_nodes, 4);
   EXPECT_EQ(m->no_input_s_elements, 0);
}

// The scale is applied as each node line is read; a later UNIT line does not go back over nodes
// already stored.
TEST_F(KORVAMesh, UnitsApplyToTheNodesReadAfterThem) {
   static const struct {
      // Value for unit_of_pre_mesh, the scale in force before any UNIT line: in these rows 0
      // leaves coordinates as they are, 1 multiplies them by 0.001 and 2 by 1e-6.
      int unit_of_mesh_card;
      const char *before, *after;
      double first, last;   // x of node 2 and node 4
   } cases[] = {
       {0, "", "UNIT MM\n", 1.0, 0.001},   // after a GRID: only later nodes scaled
       {0, "UNIT MM\n", "", 0.001, 0.001},
       {2, "", "", 1e-6, 1e-6},              // the card's micrometres
       {1, "UNIT XX\n", "", 0.001, 0.001},   // another word keeps the scale
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.before + std::string("|") + c.after);
      // Has to be set before read(), which starts from this scale and keeps it until a UNIT line
      // with a known word replaces it.
      unit_of_pre_mesh = c.unit_of_mesh_card;
      // Two GRID blocks with the optional UNIT line before or between them. Node numbers rise
      // through both, so node 2 ends at index 1 and node 4 at index 2.
      const std::string text = c.before +
                               grid("(I8,3E16.8)", {node_line(1, 0, 0, 0), node_line(2, 1, 0, 0)}) +
                               c.after + grid("(I8,3E16.8)", {node_line(4, 1, 0, 0)});
      const _MESHED_MODEL *m = read(text);
      ASSERT_EQ(m->no_nodes, 3);
      EXPECT_DOUBLE_EQ(m->nodes[1].x, c.first);
      EXPECT_DOUBLE_EQ(m->nodes[2].x, c.last);
   }
}

TEST_F(KORVAMesh, DescriptorsOfTheWriterGiveTheirColumns) {
   char wide[200], narrow[200], long_line[200];
   // Number fields of 12 and 8 columns and reals of 16 and 13: a reader with fixed widths would
   // cut at least one of these lines in the wrong places.
   snprintf(wide, sizeof wide, "%12d%16.8E%16.8E%16.8E\n", 123456789, -1.5, 2.25, 3.125);
   snprintf(narrow, sizeof narrow, "%8d%13.5E%13.5E%13.5E\n", 7, -1.5, 2.25, 3.125);
   // Columns beyond 100 are not part of the record.
   snprintf(long_line, sizeof long_line, "%8d%16.8E%16.8E%16.8E%44s%s\n", 8, -1.5, 2.25, 3.125, "",
            "99");
   // In long_line the fields take 8 + 3 * 16 = 56 columns and the blanks 44 more, so 99 stands in
   // columns 101 and 102, just past the record's end.
   static const struct {
      const char *descriptor;
      const char *line;
      int number;
   } cases[] = {{"(I12,3E16.8)", wide, 123456789},
                {"(I8,3E13.5)", narrow, 7},
                {"(I8,3E16.8)", long_line, 8}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.descriptor);
      const _MESHED_MODEL *m = read(grid(c.descriptor, {c.line}));
      ASSERT_EQ(m->no_nodes, 1);
      EXPECT_EQ(m->nodes[0].number, c.number);
      // The three values have short exact forms both in binary and in the printed digits, so
      // nothing is lost on the way through the text.
      EXPECT_DOUBLE_EQ(m->nodes[0].x, -1.5);
      EXPECT_DOUBLE_EQ(m->nodes[0].y, 2.25);
      EXPECT_DOUBLE_EQ(m->nodes[0].z, 3.125);
   }
}

// The comment line is passed over, the keyword is found behind blanks and without a gap before its
// bracket, and a -1 in the first column ends the block as well as an indented one.
TEST_F(KORVAMesh, KeywordMayBeIndentedAndTouchItsDescriptor) {
   const _MESHED_MODEL *m =
       read("* a comment line\n  GRID(I8,3E16.8)\n" + node_line(5, 2, 0, 0) + "-1\n");
   ASSERT_EQ(m->no_nodes, 1);
   EXPECT_EQ(m->nodes[0].number, 5);
   EXPECT_DOUBLE_EQ(m->nodes[0].x, 2.0);
}

// The element's code decides how many nodes are collected, over as many lines as needed. Element 3
// has its four nodes partway through the third line; the rest of that line is dropped and the next
// record starts on a new line.
TEST_F(KORVAMesh, RecordsSpanLinesAndEndAtTheirLastNode) {
   const _MESHED_MODEL *m = read(grid("(I8,3E16.8)", {four_nodes}) +
                                 "CONC    (8I8)\n"
                                 "       3     204\n"
                                 "       7       1\n"
                                 "       2       3       4      55      66\n"   // 55 66 ignored
                                 "       5     204       7       4       3       2       1\n"
                                 "      -1\n");
   ASSERT_EQ(m->no_input_s_elements, 2);
   EXPECT_EQ(m->input_s_elements[0].number, 3);
   EXPECT_EQ(m->input_s_elements[0].nodes[3]->number, 4);
   EXPECT_EQ(m->input_s_elements[1].number, 5);
   // The second record lists the corners backwards, so node 4 in first place shows that the
   // record's own order is kept.
   EXPECT_EQ(m->input_s_elements[1].nodes[0]->number, 4);
}

// The continuation line "2 3" of the 307 record must not produce an element either, although it
// begins with two integers as a record's head does.
TEST_F(KORVAMesh, UnknownCodesAreSkippedAndNotCounted) {
   const _MESHED_MODEL *m =
       read(grid("(I8,3E16.8)", {four_nodes}) +
            "CONC    (8I8)\n"
            "       1     307       1       1       2       3       4       1\n"
            "       2       3\n"
            "       2     202       1       1       2\n"
            "       9     204       7       1       2       3       4\n"
            "      -1\n");
   EXPECT_EQ(m->no_v_elements, 0);
   EXPECT_EQ(m->no_input_s_elements, 1);
   // The range starts at 9, not 1: a skipped record's number must not enter the minimum and
   // maximum.
   EXPECT_EQ(m->min_element_no, 9);
   EXPECT_NE(check().find("Number of elements 1 : min 9 : max 9"), std::string::npos);
}

// The CONC card of the volume form gives its records' columns: the head,
// 12 columns of the element volume, then the nodes of a volume record on
// its line, read even where fields touch (a negative volume, eight-digit
// node numbers); other records continue free-format after the head.
TEST_F(KORVAMesh, VolumeFormRecordsAreReadByColumns) {
   std::string nodes;
   // Eight digits fill an I8 field completely, so neighbouring numbers have no blank between them
   // and only the columns can separate them.
   const int numbers[4] = {10000001, 10000002, 10000003, 10000004};
   const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   for (int k = 0; k < 4; k++) {
      char line[80];
      // A blank and 15 columns make the 16 of each E16.8 field, after the 12 of the number.
      snprintf(line, sizeof line, "%12d %15.8e %15.8e %15.8e\n", numbers[k], xyz[k][0], xyz[k][1],
               xyz[k][2]);
      nodes += line;
   }
   struct CASE {
      const char *card;
      // In the first set, element 1 has 24 columns of head, 12 for -1.66667e-01 and 4 * 8 for its
      // nodes; the 1234 behind them is surplus and ignored. Element 7 is a surface record and
      // carries no volume field. The blank line after it is passed over, unlike a blank line
      // between blocks, which ends the file.
      std::string records;
   } cases[] = {
       {"CONC    (3I8,12X,20I8)",
        "       1     304       2-1.66667e-01100000011000000210000003100000041234\n"
        "       7     203       5\n10000001 10000002\n10000003\n"
        "\n"
        "       8     304       3 1.66667e-011000000110000002100000031000000499\n"
        "      -1\n"},
       {"CONC    (3I12,12X,20I12)",
        "           1         304           2-1.66667e-01    10000001    10000002    10000003"
        "    10000004\n"
        "           7         203           5    10000001    10000002    10000003\n"
        "           8         304           3 1.66667e-01    10000001    10000002    10000003"
        "    10000004\n"
        "      -1\n"},
   };
   for (const CASE &c : cases) {
      SCOPED_TRACE(c.card);
      const _MESHED_MODEL *m =
          read(grid("(I12,3E16.8)", {nodes}) + c.card + "\n" + c.records);
      ASSERT_EQ(m->no_v_elements, 2);
      ASSERT_EQ(m->no_input_s_elements, 1);
      EXPECT_EQ(material_id_of(&m->v_elements[0]), 2);
      EXPECT_EQ(material_id_of(&m->v_elements[1]), 3);
      // Only the set of node numbers is compared with the file, since the local order of the kind
      // may differ from the record's.
      std::vector<int> read_numbers;
      for (int j = 0; j < 4; j++) {
         read_numbers.push_back(m->v_elements[0].nodes[j]->number);
         // Pointers are compared, not numbers: both elements must share the same nodes in the same
         // order, although one record's volume is negative and the other's positive.
         EXPECT_EQ(m->v_elements[1].nodes[j], m->v_elements[0].nodes[j]);
      }
      std::sort(read_numbers.begin(), read_numbers.end());
      EXPECT_EQ(read_numbers, std::vector<int>(numbers, numbers + 4));
      EXPECT_EQ(m->input_s_elements[0].number, 7);
      EXPECT_EQ(m->input_s_elements[0].nodes[2]->number, numbers[2]);
   }

   // A head that is no number in its columns names the line.
   const ChildResult child = run_in_child([&] {
      read(grid("(I12,3E16.8)", {nodes}) + "CONC    (3I8,12X,20I8)\n" +
           "       1    304x       2 1.66667e-01100000011000000210000003\n      -1\n");
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("**** CONC record of element No. 1 in file pre_geom cannot be read "
                            "(line 8) ****\n"),
             std::string::npos)
       << child.err;
}

// Six nodes on two triangles, and eight on two squares, 1-based numbers.
static std::string prism_nodes() {
   std::string text;
   // The remainder by 3 picks the corner (0,0), (1,0) or (0,1), and the quotient the level z. Node
   // 5 has k = 4, so it lies at (1, 0, 1).
   for (int k = 0; k < 6; k++) text += node_line(k + 1, k % 3 == 1, k % 3 == 2, k / 3);
   return text;
}

// A prism with one upright edge shrunk to a point has five distinct nodes left. The shared node
// may be p1 = p4, p2 = p5 or p3 = p6; the record is turned until that node comes first, as the
// pyramid's apex.
TEST_F(KORVAMesh, DegeneratePrismsBecomePyramids) {
   static const struct {
      const char *record;
      // Address of the kind's pointer, followed only at the comparison, so the table does not hold
      // a copy of the value from the moment it was built.
      _V_ELEMENT_TYPE *const *kind;
      int first_node;
   } cases[] = {
       {"1 306 1 1 2 3 4 5 6", &PRISM_N6E9, 1},
       {"1 306 1 1 2 3 1 5 6", &PYRAMID_N5E8_PH, 1},
       {"1 306 1 1 2 3 4 2 6", &PYRAMID_N5E8_PH, 2},   // p2 = p5 turns the record
       {"1 306 1 1 2 3 4 5 3", &PYRAMID_N5E8_PH, 3},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.record);
      const _MESHED_MODEL *m =
          read(grid("(I8,3E16.8)", {prism_nodes()}) + "CONC\n" + c.record + "\n-1\n");
      ASSERT_EQ(m->no_v_elements, 1);
      EXPECT_EQ(m->v_elements[0].type, *c.kind);
      EXPECT_EQ(m->v_elements[0].nodes[0]->number, c.first_node);
   }
}

// Each collapsed row has five distinct nodes. The function reports 1 and rewrites the numbers, or
// reports 0 and leaves a full hexahedron as it was.
TEST_F(KORVAMesh, CollapsedHexahedraAreRewritten) {
   static const struct {
      int in[8];
      int found;
      // In a rewritten row the apex stands first and fourth, the p1 = p4 form of a degenerate
      // prism. For {1,2,3,4,5,5,5,5} the apex is 5, and the triangles 5 1 4 and 5 2 3 are joined
      // by the base edges 1-2 and 4-3.
      int first_six[6];
   } cases[] = {
       {{1, 1, 1, 1, 5, 6, 7, 8}, 1, {1, 8, 5, 1, 7, 6}},
       {{1, 2, 3, 4, 5, 5, 5, 5}, 1, {5, 1, 4, 5, 2, 3}},
       {{1, 1, 3, 4, 1, 1, 7, 8}, 1, {1, 4, 8, 1, 3, 7}},
       {{1, 2, 2, 4, 5, 2, 2, 8}, 1, {2, 1, 5, 2, 4, 8}},
       {{1, 2, 3, 3, 5, 6, 3, 3}, 1, {3, 2, 6, 3, 1, 5}},
       {{1, 2, 3, 1, 1, 6, 7, 1}, 1, {1, 3, 7, 1, 2, 6}},
       {{1, 2, 3, 1, 5, 6, 3, 5}, 1, {3, 1, 2, 3, 5, 6}},   // the edge pattern
       {{1, 2, 3, 4, 5, 6, 7, 8}, 0, {1, 2, 3, 4, 5, 6}},
   };
   for (const auto &c : cases) {
      int numbers[8];
      // The function changes the numbers in place through record.node_numbers, so it is given a
      // copy and the constant table stays intact.
      std::copy(c.in, c.in + 8, numbers);
      _CONC_DATA record = {};
      record.code = 308;
      record.node_numbers = numbers;
      EXPECT_EQ(KORVA_pyramid_element_from_hexa(&record), c.found);
      // A prism record has six nodes, so what is left in the last two places after a rewrite does
      // not matter and is not compared.
      EXPECT_EQ(std::vector<int>(numbers, numbers + 6),
                std::vector<int>(c.first_six, c.first_six + 6));
   }
}

TEST_F(KORVAMesh, CollapsedHexahedronIsReadAsAPyramid) {
   std::string nodes;
   // Nodes 1 to 4 are the unit square at z = 0, and node 5 lies at (0, 0, 1), straight above node
   // 1.
   for (int k = 0; k < 5; k++) nodes += node_line(k + 1, k == 1 || k == 2, k >= 2 && k < 4, k == 4);
   const _MESHED_MODEL *m =
       read(grid("(I8,3E16.8)", {nodes}) + "CONC\n1 308 1 1 2 3 4 5 5 5 5\n-1\n");
   ASSERT_EQ(m->no_v_elements, 1);
   const _V_ELEMENT &e = m->v_elements[0];
   EXPECT_EQ(e.type, PYRAMID_N5E8_PH);
   // (p5, p1, p4, p5, p2, p3) placed by the degenerate prism's order.
   EXPECT_EQ(e.nodes[0]->number, 5);
   // The sign is the check on orientation: a rewrite that mirrored the element would still have
   // the right size but a negative volume.
   EXPECT_GT(volume_by_gauss(&e), 0.0);
   // Base area 1 times height 1, divided by 3.
   EXPECT_NEAR(volume_by_gauss(&e), 1.0 / 3, 1e-12);
}

// The kind is the one of the 8-node hexahedron, yet all twenty node pointers are kept, so code
// that uses the type alone sees the corners and the mid-edge nodes stay available behind them.
TEST_F(KORVAMesh, QuadraticHexahedronOfALinearRunKeepsItsTwentyNodes) {
   std::string nodes;
   // All nodes lie on one line, which is enough because only their order is checked; no volume
   // could be computed from them.
   for (int k = 1; k <= 20; k++) nodes += node_line(k, k, 0, 0);
   std::string record = "1 320 1";
   for (int k = 1; k <= 20; k++) record += " " + std::to_string(k);
   const _MESHED_MODEL *m = read(grid("(I8,3E16.8)", {nodes}) + "CONC\n" + record + "\n-1\n");
   ASSERT_EQ(m->no_v_elements, 1);
   EXPECT_EQ(m->v_elements[0].type, HEXA_N8E12);
   // Record node j lands at the kind's KORVA position of j: corners first.
   static const int KORVA_positions[20] = {1,  9,  2, 16, 3, 10, 4, 13, 17, 18,
                                           19, 20, 5, 12, 6, 15, 7, 11, 8,  14};
   // Record nodes 1, 3, 5, 7 and 13, 15, 17, 19 are the corners and go to places 1 to 8, the
   // others to 9 to 20. Record node 2, for example, lands in place 9.
   for (int j = 0; j < 20; j++)
      EXPECT_EQ(m->v_elements[0].nodes[KORVA_positions[j] - 1]->number, j + 1);
}

// With the last argument 1 the nodes are neither sorted nor followed by elements: 3 stays before 1
// and the element array is not allocated. The minimum and maximum are still right, so they cannot
// be taken from the first and last node here.
TEST_F(KORVAMesh, NodesOnlyLeavesFileOrderAndSkipsElements) {
   const _MESHED_MODEL *m =
       read(grid("(I8,3E16.8)", {node_line(3, 0, 0, 0), node_line(1, 0, 0, 0)}) + one_quad, 0, 1);
   ASSERT_EQ(m->no_nodes, 2);
   EXPECT_EQ(m->nodes[0].number, 3);
   EXPECT_EQ(m->no_input_s_elements, 0);
   EXPECT_EQ(m->input_s_elements, nullptr);
   EXPECT_EQ(check(),
             "*** pre_geom file has been read ******************\n"
             "    Number of nodes    2 : min 1 : max 3\n\n");
}

TEST_F(KORVAMesh, ControlVolumeElementsGoToTheirDeformingRegion) {
   _DEFORMED_MESH region = {};
   region.CONTROL_VOLUME_ID = 7;
   // The first entry is null on purpose: the search for a matching region has to step over motions
   // that have none.
   _DEFORMED_MESH *regions[2] = {nullptr, &region};
   // The reader finds the regions through these globals, so both must be set before read().
   deformed_mesh = regions;
   no_motions = 2;
   const _MESHED_MODEL *m = read(grid("(I8,3E16.8)", {prism_nodes()}) +
                                 "CONC\n1 306 7 1 2 3 4 5 6\n2 306 1 1 2 3 4 5 6\n-1\n");
   // Element 1 has material 7, the region's id, and leaves the ordinary volume elements; element 2
   // stays. The report still counts both.
   EXPECT_EQ(m->no_v_elements, 1);
   EXPECT_EQ(m->v_elements[0].number, 2);
   ASSERT_EQ(region.no_control_volumes, 1);
   // The region's entry points into the shared array control_v_elements instead of holding the
   // element itself, so that array has to live as long as the region's list is used.
   EXPECT_EQ(region.control_volumes[0].element, &control_v_elements[0]);
   EXPECT_EQ(control_v_elements[0].number, 1);
   EXPECT_NE(check().find("Number of elements 2 : min 1 : max 2"), std::string::npos);
   // The region is a local variable and its list was allocated during the read, so the list is
   // freed here while the region still exists.
   FREE(&region.control_volumes, "control_volumes");
   FREE(&control_v_elements, "control_v_elements");
   // The global points to the local array regions and must be cleared before the test returns, or
   // a later read would follow a dead pointer.
   deformed_mesh = nullptr;
   no_motions = 0;
}

// ---- the node sort -------------------------------------------------------------

static std::vector<_NODE> numbered(const std::vector<int> &numbers) {
   std::vector<_NODE> v(numbers.size());
   for (size_t k = 0; k < numbers.size(); k++) {
      v[k] = _NODE{};
      v[k].number = numbers[k];
      v[k].x = (double)k;   // the line it came from
   }
   return v;
}

TEST(SortNodes, ShuffledNumbersComeOutAscendingWithTheirCoordinates) {
   std::vector<int> numbers(5000);
   // The numbers run from -100 to 4899, so the sort has to cope with negative keys and zero too.
   std::iota(numbers.begin(), numbers.end(), -100);
   // The fixed seed makes the shuffle the same on every run with a given library.
   std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
   std::vector<_NODE> v = numbered(numbers);
   sort_nodes(v.data(), (int)v.size());
   for (size_t k = 0; k < v.size(); k++) {
      ASSERT_EQ(v[k].number, (int)k - 100);
      // x still holds the index of the line the node came from; looking that line up must give the
      // node's own number, which fails if numbers were moved without their coordinates.
      ASSERT_EQ(numbers[(size_t)v[k].x], v[k].number);
   }
}

TEST(SortNodes, AscendingInputAsksForNothing) {
   std::vector<_NODE> v = numbered({1, 5, 9, 1000});
   // The order has to be recognised as ascending before any work space is requested; the nodes
   // themselves are prepared before the limit is set.
   fail_allocation_after(0);   // a request would stop the run
   sort_nodes(v.data(), (int)v.size());
   // Lifts the limit again, so that later requests in the same process succeed.
   fail_allocation_after(-1);
   EXPECT_EQ(v[3].number, 1000);
}

TEST(SortNodes, RepeatNamesTheFirstLineThatRepeats) {
   static const struct {
      std::vector<int> numbers;
      int named;
   } cases[] = {
       {{1, 2, 3, 3, 4}, 3},
       {{9, 4, 7, 4, 9}, 4},   // line 4 repeats 4 before line 5 repeats 9
       {{5, 1, 5, 2, 1}, 5},
       {{3, 2, 1, 2, 3, 1}, 2},
   };
   for (const auto &c : cases) {
      const ChildResult child = run_in_child([&] {
         std::vector<_NODE> v = numbered(c.numbers);
         sort_nodes(v.data(), (int)v.size());
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, "**** Node No." + std::to_string(c.named) +
                               " is input in double ****\nexception error occured!! no.= 1\n");
   }
}

// The two indices bound the search and both belong to it. The result is an index, not a node
// number, and the caller must compare the number found: asking for 5 gives index 2, which holds 6.
// If all numbers in the range are below, the result is -1.
TEST(SortNodes, FindNodeGivesTheFirstNotBelow) {
   const std::vector<_NODE> v = numbered({2, 4, 6, 8});
   EXPECT_EQ(find_node(v.data(), 0, 3, 5), 2);
   EXPECT_EQ(find_node(v.data(), 0, 3, 6), 2);
   EXPECT_EQ(find_node(v.data(), 0, 3, 1), 0);
   EXPECT_EQ(find_node(v.data(), 0, 3, 9), -1);
   // Nothing before the lower bound is looked at: 4 at index 1 would be the first not below 3, but
   // the search starts at index 2.
   EXPECT_EQ(find_node(v.data(), 2, 3, 3), 2);
}

// ---- the GRID descriptor --------------------------------------------------------

// The fields of a line, each already as wide as its descriptor says.
static std::string joined(const std::vector<std::string> &fields) {
   std::string line;
   for (const std::string &f : fields) line += f;
   return line;
}

TEST(GridLine, FieldsUnderTheFortranRules) {
   static const struct {
      const char *descriptor;
      // Columns skipped by an X in the descriptor are written out as fields too, so that the
      // joined line has the full layout.
      std::vector<std::string> fields;
      int number;
      double x, y, z;
   } cases[] = {
       // implied decimals; a blank field reads 0; a short record is padded
       {"(I8,3E16.8)", {"       1", "        12345678"}, 1, 0.12345678, 0, 0},
       // D exponent, lower case, blanks inside a field ignored
       {"(I8,3E16.8)",
        {"       2", "  1.5D+01       ", "     -2.5e-1    ", "   3 . 2 5      "},
        2,
        15.0,
        -0.25,
        3.25},
       // an exponent by its sign alone; implied decimals with an exponent
       {"(I8,3E16.8)", {"       3", "         1.5+01 ", "          150-01"}, 3, 15.0, 1.5e-7, 0},
       {"(I8,3F10.3)", {"       4", "      1500", "     -25.5", "       1E2"}, 4, 1.5, -25.5, 0.1},
       {"(1X,I7,3(E16.8))",
        {"X", "      5", "  1.0           ", "  2.0           ", "  3.0"},
        5,
        1,
        2,
        3},
       {"(2X,I6,2X,3G14.6)",
        {"XX", "     6", "XX", "  1.0         ", "  2.0         ", "  3.0"},
        6,
        1,
        2,
        3},
       // the scale factor acts only on a real without an exponent
       {"(I8,1P3E16.8)", {"       7", "             123", "  4.5E+00       "}, 7, 1.23e-7, 4.5, 0},
       {" ( i8 , 3e16.8 ) ", {"      -8", "  1.0"}, -8, 1.0, 0, 0},
       {"(I8,3E16.8)", {}, 0, 0, 0, 0},
   };
   for (const auto &c : cases) {
      const std::string line = joined(c.fields);
      SCOPED_TRACE(std::string(c.descriptor) + " | " + line);
      // Start values that no case expects, so a field the call leaves unset is noticed. Blank and
      // absent fields have to be set to 0, not left alone.
      int number = -99;
      double x = -1, y = -1, z = -1;
      // With E16.8, 150-01 means 150 * 1e-8 * 1e-1 = 1.5e-7, and with F10.3, 1E2 means 1e-3 * 100
      // = 0.1. Under 1P, 123 gives 1.23e-6 / 10 = 1.23e-7, while 4.5E+00 keeps its value.
      ASSERT_EQ(gridrd_(line.c_str(), c.descriptor, &number, &x, &y, &z), 0);
      EXPECT_EQ(number, c.number);
      EXPECT_DOUBLE_EQ(x, c.x);
      EXPECT_DOUBLE_EQ(y, c.y);
      EXPECT_DOUBLE_EQ(z, c.z);
   }
}

TEST(GridLine, MisfitsAreRefused) {
   static const struct {
      const char *descriptor, *line;
   } cases[] = {
       {"(I8,3E16.8)", "     1.5  1.0"},    // a point in the integer
       {"(I8,3E16.8)", "       1  1.0E"},   // an exponent without digits
       {"(I8,3E16.8)", "       1  abc"},  {"(I8,3E16.8)", "       1  +"},
       {"(I8,2E16.8)", "       1  1.0"},   // too few fields
       {"(3E16.8,I8)", "       1  1.0"},   // the number must come first
       {"(I8,3E16)", "       1  1.0"},     // a real needs its decimals
       {"I8,3E16.8", "       1  1.0"},    {"(I8,3A16)", "       1  1.0"},
       {"(I8,3E16.8", "       1  1.0"},   {"(I12,3E16.8)", "999999999999"},   // beyond an int
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.descriptor) + " | " + c.line);
      int number;
      double x, y, z;
      // A refusal is reported by the result 1 alone; the four outputs have no defined value then
      // and are not looked at.
      EXPECT_EQ(gridrd_(c.line, c.descriptor, &number, &x, &y, &z), 1);
   }
}

// ---- bad files ----------------------------------------------------------------------

TEST_F(KORVAMesh, BadFilesStopWithTheirMessage) {
   const std::string nodes = grid("(I8,3E16.8)", {four_nodes});
   // A bad descriptor is reported with the line of the GRID card itself, a bad node with its own
   // line. A record cut off by the end of the file names the line it began on. Node numbers must
   // be unique over all GRID blocks, even with a CONC block between them.
   static const struct {
      std::string text;
      std::string message;
   } cases[] = {
       {nodes + "CONC\n3 204 0 1 2 3 4\n-1\n", "**** mat_id is not defined in element No. 3****\n"},
       {nodes + "CONC\n3 304 -2 1 2 3 4\n-1\n",
        "**** mat_id is not defined in element No. 3****\n"},
       {nodes + "CONC\n3 204 7 1 2 3 5\n-1\n", "**** Node 5 is not found for element No. 3****\n"},
       {nodes + "CONC\n3 204 7 0 2 3 4\n-1\n", "**** Node 0 is not found for element No. 3****\n"},
       {nodes + "CONC\n3 204 7 1 2 3 3\n-1\n" + "GRID (I8,3E16.8)\n" + node_line(2, 0, 0, 0) +
            "-1\n",
        "**** Node No.2 is input in double ****\n"},
       {"GRID    (I8,3E16.8)\n" + node_line(1, 0, 0, 0) + "       2  x.0\n-1\n",
        "**** GRID line 3 of file pre_geom does not fit the format (I8,3E16.8) ****\n"},
       {"GRID    (I8,3X16.8)\n" + node_line(1, 0, 0, 0) + "-1\n",
        "**** GRID line 1 of file pre_geom does not fit the format (I8,3X16.8) ****\n"},
       {nodes + "CONC\n3 204 7 1 2 three 4\n-1\n",
        "**** CONC record of element No. 3 in file pre_geom cannot be read (line 8) ****\n"},
       {nodes + "CONC\n3 204 7 1 2\n",
        "**** CONC record of element No. 3 in file pre_geom cannot be read (line 8) ****\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      const ChildResult child = run_in_child([&] { read(c.text); });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, c.message + "exception error occured!! no.= 1\n");
      // The message must reach the check file as well as the error output, and it has to be
      // written out before the child ends for the parent to find it.
      EXPECT_NE(check().find(c.message), std::string::npos);
   }
}

// The reader is called directly, because read() takes the text of a mesh and here there must be
// none. The argument 1 selects the file the message calls rotor_mesh, where the other tests'
// messages name pre_geom.
TEST_F(KORVAMesh, MissingFileStops) {
   const ChildResult child = run_in_child([&] {
      _MESHED_MODEL *model = set_meshed_model();
      _FFILE *file = get_KORVA_mesh_ffile(1);
      read_KORVA_geom_data(model, file, 0, 0, v_element_nodes_list);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err,
             "****  file rotor_mesh cannot be opened **** \nexception error occured!! no.= 1\n");
}

// Elements are given to a region by this id, so with two equal ids the choice would be ambiguous.
// The mesh read here has no elements at all: the ids alone are enough for the refusal.
TEST_F(KORVAMesh, SharedControlVolumeIdIsRefused) {
   _DEFORMED_MESH a = {}, b = {};
   a.CONTROL_VOLUME_ID = b.CONTROL_VOLUME_ID = 4;
   _DEFORMED_MESH *regions[2] = {&a, &b};
   const ChildResult child = run_in_child([&] {
      // The globals are set inside the child, so the parent's values stay unchanged and need no
      // reset afterwards.
      deformed_mesh = regions;
      no_motions = 2;
      read(grid("(I8,3E16.8)", {four_nodes}));
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err,
             "**** CONTROL_VOLUME_ID 4 is given to more than one deforming region ****\n"
             "exception error occured!! no.= 1\n");
}
