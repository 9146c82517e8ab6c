// The NASTRAN bulk-data converter on hand-written cards: small and large
// fixed fields with their continuation marks, the node orders of the
// quadratic kinds, block switching, the free-field path and the lines at
// which a faulty file stops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/converted_mesh.h"

using NastranConvert = ConverterRun;

// One small-field line: every field left-aligned in 8 columns.
static std::string small(const std::vector<std::string> &fields) {
   // Trailing blanks are cut at the end, so a line built here equals the card text that a stop
   // reports, such as "PSOLID  3       1".
   std::string line;
   // The size test matters because the subtraction is unsigned: for a field of nine characters, 8
   // - 9 would wrap to a huge count. Such a field goes in whole and shifts those after it.
   for (const std::string &f : fields) line += f + std::string(f.size() < 8 ? 8 - f.size() : 0, ' ');
   while (!line.empty() && line.back() == ' ') line.pop_back();
   return line + "\n";
}

// One large-field line: the name in 8 columns, then 16-column fields.
static std::string large(const std::vector<std::string> &fields) {
   // The name may have at most 8 characters and each field at most 16, since these subtractions
   // have no such test. Trailing blanks stay, so a name with four fields gives 8 + 4 * 16 = 72
   // characters before the line end.
   std::string line = fields[0] + std::string(8 - fields[0].size(), ' ');
   for (size_t k = 1; k < fields.size(); k++)
      line += fields[k] + std::string(16 - fields[k].size(), ' ');
   return line + "\n";
}

// Node numbers 1 ... n as fields.
static std::vector<std::string> numbers(int from, int to) {
   // Both ends are included: numbers(7, 14) gives eight fields, as many as a small-field line
   // holds between its name and its continuation mark. With from above to the result is empty.
   std::vector<std::string> fields;
   for (int k = from; k <= to; k++) fields.push_back(std::to_string(k));
   return fields;
}

// The first list is taken by value and extended, so calls can be nested to put a card together:
// name, numbers and property, then nodes, then the mark.
static std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string> &b) {
   a.insert(a.end(), b.begin(), b.end());
   return a;
}

// Expected texts read as blocks separated by " | ". "GRID 1" is a block of one node; "CONC
// 5:308/7[1 2 ...]" is element 5 of kind 308 with property 7 and its nodes in KORVA order.
// Neighbouring elements share a block, and a node card between them opens a new one.
TEST_F(NastranConvert, CardsOfTheTable) {
   static const struct {
      const char *what;
      std::string input;
      // The quadratic kinds show the reordering, because the card lists corners first and KORVA
      // wants mid-edge nodes between them. For the 20-node brick, corners 1 to 4 alternate with 9
      // to 12, then 13 to 16 follow, then 5 to 8 alternate with 17 to 20.
      const char *expected;
   } cases[] = {
       {"eight-node hexahedron, ninth field blank",
        small(join({"CHEXA", "5", "7"}, join(numbers(1, 6), {"+E1"}))) + small({"+E1", "7", "8"}),
        "CONC 5:308/7[1 2 3 4 5 6 7 8]"},
       {"twenty-node hexahedron on three lines",
        small(join({"CHEXA", "6", "2"}, join(numbers(1, 6), {"+E1"}))) +
            small(join({"+E1"}, join(numbers(7, 14), {"+F1"}))) + small(join({"+F1"}, numbers(15, 20))),
        "CONC 6:320/2[1 9 2 10 3 11 4 12 13 14 15 16 5 17 6 18 7 19 8 20]"},
       {"six-node prism as the last card", small(join({"CPENTA", "1", "3"}, numbers(1, 6))) + "ENDDATA\n",
        "CONC 1:306/3[1 2 3 4 5 6]"},
       {"six-node prism before a new card",
        small(join({"CPENTA", "1", "3"}, numbers(1, 6))) + small({"CTRIA3", "2", "4", "1", "2", "3"}),
        "CONC 1:306/3[1 2 3 4 5 6] 2:203/4[1 2 3]"},
       {"six-node prism closed by a continuation of its mark alone",
        small(join({"CPENTA", "1", "3"}, join(numbers(1, 6), {"+P"}))) + small({"+P"}) +
            small({"CTRIA3", "2", "4", "1", "2", "3"}),
        "CONC 1:306/3[1 2 3 4 5 6] 2:203/4[1 2 3]"},
       {"fifteen-node prism",
        small(join({"CPENTA", "1", "3"}, join(numbers(1, 6), {"+P"}))) +
            small(join({"+P"}, join(numbers(7, 14), {"+Q"}))) + small({"+Q", "15"}),
        "CONC 1:315/3[1 7 2 8 3 9 10 11 12 4 13 5 14 6 15]"},
       {"five- and thirteen-node pyramids",
        small(join({"CPYRAM", "1", "2"}, numbers(1, 5))) +
            small(join({"CPYRAM", "2", "2"}, join(numbers(1, 6), {"+A"}))) +
            small(join({"+A"}, numbers(7, 13))),
        "CONC 1:305/2[1 2 3 4 5] 2:313/2[5 11 2 6 1 10 7 9 12 3 8 4 13]"},
       {"four- and ten-node tetrahedra",
        small(join({"CTETRA", "1", "2"}, numbers(1, 4))) +
            small(join({"CTETRA", "2", "2"}, join(numbers(1, 6), {"+T"}))) +
            small(join({"+T"}, numbers(7, 10))),
        "CONC 1:304/2[1 2 3 4] 2:310/2[1 5 2 6 3 7 8 9 10 4]"},
       {"surfaces and bars",
        small(join({"CTRIA6", "1", "9"}, numbers(1, 6))) +
            small(join({"CQUAD8", "2", "9"}, join(numbers(1, 6), {"+Q"}))) + small({"+Q", "7", "8"}) +
            small({"CQUAD4", "3", "9", "1", "2", "3", "4"}) +
            small({"CBAR", "4", "8", "1", "2", "0.", "0.", "1.", "+B"}) + small({"+B", "77", "88"}) +
            small({"CBEAM", "5", "8", "3", "4"}) + small({"CROD", "6", "8", "5", "6"}),
        "CONC 1:206/9[1 4 2 5 3 6] 2:208/9[1 5 2 6 3 7 4 8] 3:204/9[1 2 3 4] 4:102/8[1 2] "
        "5:102/8[3 4] 6:102/8[5 6]"},
       {"alternating nodes and elements, names in lower case",
        small({"grid", "1", "", "0.", "0.", "0."}) + small({"ctria3", "1", "4", "1", "2", "3"}) +
            small({"Grid", "2", "", "1.", "0.", "0."}) + small({"cQuad4", "2", "4", "1", "2", "3", "4"}),
        "GRID 1 | CONC 1:203/4[1 2 3] | GRID 1 | CONC 2:204/4[1 2 3 4]"},
       {"large fields with star and blank continuations",
        large({"GRID*", "11", "0", "1.0", "2.0"}) + large({"*", "3.0"}) +
            large({"CHEXA*", "7", "5", "1", "2"}) + large({"*", "3", "4", "5", "6"}) +
            small({"", "7", "8"}),
        "GRID 1 | CONC 7:308/5[1 2 3 4 5 6 7 8]"},
       {"comments, property cards and one-node masses are passed over",
        "$ Created by hand\n" + small({"PSOLID", "3", "1"}) + small({"CMASS1", "1", "0", "1"}) +
            small({"CONM2", "2", "5", "0", "1.0"}) + small({"CTRIA3", "9", "3", "1", "2", "3"}) +
            "ENDDATA\n",
        "CONC 9:203/3[1 2 3]"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      // The converter gets the cards as the file in.nas. If it stops, the message shows the card
      // it stopped at, which tells more than the status alone.
      const Outcome o = convert(NASTRAN_to_KORVA, "in.nas", c.input);
      EXPECT_EQ(o.status, 0) << o.card;
      // The output is parsed back and compared as a short description, so this test fixes numbers,
      // order and blocks but not the column layout.
      EXPECT_EQ(describe(parse_korva(o.output)), c.expected);
   }
   // The two are the CMASS1 and CONM2 cards of the last case. The comment line and the PSOLID card
   // beside them aren't elements and don't add to the count.
   EXPECT_NE(check().find("*** 2 elements of unknown kinds were passed over ***\n"),
             std::string::npos);
}

// The field after the node number chooses the system: 0 takes the three values as x, y, z, and 1
// takes them as radius, angle in degrees and z. The third node also has its z on a continuation
// line, so the conversion has to wait for both lines.
TEST_F(NastranConvert, CoordinateSystems) {
   const Outcome o = convert(NASTRAN_to_KORVA, "in.nas",
                             small({"GRID", "1", "0", "1.", "2.", "3."}) +
                                 small({"GRID", "2", "1", "2.", "90.", "-4.5"}) +
                                 large({"GRID*", "3", "1", "2.0", "-30.0"}) + large({"*", "7.25"}));
   // The checks below index into the parsed blocks, so the test ends here if the conversion
   // failed, and again if there isn't exactly one block of three nodes.
   ASSERT_EQ(o.status, 0);
   const std::vector<KorvaBlock> b = parse_korva(o.output);
   ASSERT_EQ(describe(b), "GRID 3");
   // Radius 2 at 90 degrees gives (0, 2), and radius 2 at -30 degrees gives (2 cos 30, -2 sin 30)
   // = (1.732..., -1). The negative angle catches a lost sign.
   const double expected[3][3] = {{1, 2, 3}, {0, 2, -4.5}, {sqrt(3.0), -1.0, 7.25}};
   for (int n = 0; n < 3; n++) {
      EXPECT_EQ(b[0].nodes[n].id, n + 1);
      // The root of 3 has no finite decimal form and the values went through a text file, so they
      // can agree only to a tolerance.
      for (int c = 0; c < 3; c++) EXPECT_NEAR(b[0].nodes[n].x[c], expected[n][c], 1e-8);
   }
   // With pi rounded to a double, 2 cos 90 degrees comes out near 1e-16 instead of 0. The tighter
   // limit lets that pass but not an angle converted with a coarse value of pi.
   EXPECT_NEAR(b[0].nodes[1].x[0], 0.0, 1e-12);
}

TEST_F(NastranConvert, FreeField) {
   // All twenty nodes stand on one line without continuation marks, each with six blanks in front,
   // 182 characters with the line end. Fixed fields would need three lines for the same element.
   const std::string padded_hexa = [] {
      std::string line = "CHEXA,12,3";
      for (int k = 1; k <= 20; k++) line += ",      " + std::to_string(k);
      return line + "\n";
   }();
   // This guards the test itself: if the padding were shortened, the case would no longer try a
   // long line.
   ASSERT_GT(padded_hexa.size(), 150u);
   // Each input begins its cards with a comma-separated GRID, so each expected text starts with
   // "GRID 1".
   static const struct {
      const char *what;
      std::string input;
      // The marks are fields of their own and never become nodes: "+E9,27,25" adds 27 and 25 as
      // nodes 7 and 8. The 3 at the end of the CBAR card isn't a node either, so that bar has two.
      const char *expected;
   } cases[] = {
       {"Gmsh's hexahedron and continuation marks",
        "$ Created by Gmsh\nGRID,1,,0.5,0.,1.0\nCHEXA,9,3,1,2,3,4,5,6,+E9\n+E9,27,25\nENDDATA\n",
        "GRID 1 | CONC 9:308/3[1 2 3 4 5 6 27 25]"},
       {"a line of any length", "GRID,1,0,0.,0.,0.\n" + padded_hexa,
        "GRID 1 | CONC 12:320/3[1 9 2 10 3 11 4 12 13 14 15 16 5 17 6 18 7 19 8 20]"},
       {"quadratic kinds",
        "GRID,1,0,0.,0.,0.\n"
        "CTETRA,1,2,1,2,3,4,5,6,+E1\n+E1,7,8,9,10\n"
        "CPYRAM,2,2,1,2,3,4,5,6,+E2\n+E2,7,8,9,10,11,12,13\n"
        "CPENTA,3,2,1,2,3,4,5,6,+E3\n+E3,7,8,9,10,11,12,13,14,+F3\n+F3,15\n"
        "CTRIA6,4,9,1,2,3,4,5,6\nCQUAD8,5,9,1,2,3,4,5,6,+E5\n+E5,7,8\nCBAR,6,8,1,2,3\n",
        "GRID 1 | CONC 1:310/2[1 5 2 6 3 7 8 9 10 4] 2:313/2[5 11 2 6 1 10 7 9 12 3 8 4 13] "
        "3:315/2[1 7 2 8 3 9 10 11 12 4 13 5 14 6 15] 4:206/9[1 4 2 5 3 6] "
        "5:208/9[1 5 2 6 3 7 4 8] 6:102/8[1 2]"},
       {"a six-node prism ends at any card name",
        "GRID,1,0,0.,0.,0.\nCPENTA,1,2,1,2,3,4,5,6\nGRID,2,0,1.,0.,0.\n"
        "CPENTA,2,2,1,2,3,4,5,6\nENDDATA\n",
        "GRID 1 | CONC 1:306/2[1 2 3 4 5 6] | GRID 1 | CONC 2:306/2[1 2 3 4 5 6]"},
       {"lower-case names, masses passed over",
        "grid,1,0,0.,0.,0.\ncmass1,4,0,1\nconm2,5,1,0,2.\nctetra,2,2,1,2,3,4\n",
        "GRID 1 | CONC 2:304/2[1 2 3 4]"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const Outcome o = convert(NASTRAN_to_KORVA, "in.nas", c.input);
      EXPECT_EQ(o.status, 0) << o.card;
      // The node orders expected here equal those of the fixed-field table, so both ways of
      // reading must lead to the same reordering.
      EXPECT_EQ(describe(parse_korva(o.output)), c.expected);
   }
}

TEST_F(NastranConvert, FaultyFilesStopAtTheirLine) {
   // A valid card goes before the faulty one, so the test can tell whether the stop names the line
   // at fault or merely the first line.
   const std::string tetra = small(join({"CTETRA", "1", "2"}, numbers(1, 4)));
   static const struct {
      const char *what;
      std::string input;
      // A new card where a continuation must follow gives 2; the other faults in this table give
      // 1, a wrong continuation mark included.
      int         status;
      // This is the text of the line where reading stopped, without its line end. At the end of
      // the file it is the last line read; for a wrong mark it is the continuation, not the card
      // it belongs to. Long lines are cut: the 10 characters of "CTETRA,3,0" and 89 blanks make
      // 99.
      std::string card;
   } cases[] = {
       {"a six-node prism before a property card",
        small(join({"CPENTA", "1", "3"}, numbers(1, 6))) + small({"PSOLID", "3", "1"}), 1,
        "PSOLID  3       1"},
       {"a property below 1", tetra + small(join({"CTETRA", "2", "0"}, numbers(1, 4))), 1,
        "CTETRA  2       0       1       2       3       4"},
       {"a hexahedron whose continuation is a new card",
        small(join({"CHEXA", "5", "7"}, join(numbers(1, 6), {"+E1"}))) + small({"GRID", "1"}), 2,
        "GRID    1"},
       {"a hexahedron cut by the end of the file",
        small(join({"CHEXA", "5", "7"}, join(numbers(1, 6), {"+E1"}))), 1,
        "CHEXA   5       7       1       2       3       4       5       6       +E1"},
       {"a large GRID without its second line", large({"GRID*", "1", "0", "1.0", "2.0"}), 1,
        large({"GRID*", "1", "0", "1.0", "2.0"}).substr(0, 72)},
       {"a continuation whose mark does not match",
        small(join({"CHEXA", "5", "7"}, join(numbers(1, 6), {"+E1"}))) + small({"+E2", "7", "8"}),
        1, "+E2     7       8"},
       {"free field: a property below 1", "GRID,1,0,0.,0.,0.\nCTETRA,3,-1,1,2,3,4\n", 1,
        "CTETRA,3,-1,1,2,3,4"},
       {"free field: a card cut by the end of the file",
        "GRID,1,0,0.,0.,0.\nCHEXA,9,3,1,2,3,4,5,6,+E9\n", 1, "CHEXA,9,3,1,2,3,4,5,6,+E9"},
       {"a long line shows its first 99 characters",
        "GRID,1,0,0.,0.,0.\nCTETRA,3,0" + std::string(120, ' ') + ",1,2,3,4\n", 1,
        "CTETRA,3,0" + std::string(89, ' ')},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const Outcome o = convert(NASTRAN_to_KORVA, "in.nas", c.input);
      EXPECT_EQ(o.status, c.status);
      // The card is compared in full, because a user finds the place in a large file by this text.
      EXPECT_EQ(o.card, c.card);
   }
}
