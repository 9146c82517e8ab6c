// The block mesh: its cards and the grid planes of an axis, the counts and
// numbering of every generator mode against closed forms and hand-worked
// cells, and the geometry every mode must have whatever its tables say --
// the elements fill the box exactly once, the block exactly once, with
// positive volumes, and meet face to face.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "element/element_geometry.h"
#include "io/block_reader_run.h"
#include "mesh/block_mesh.h"
#include "mesh/mesh_test_support.h"
#include "mesh/topology.h"
#include "utility/processor_load.h"

// ---- cards -------------------------------------------------------------------

static const char *const HEADERS[7] = {
    "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n",
    "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n",
    "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n",
    "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n",
    "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n",
    "*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n",
    "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n",
};
// Kept apart from HEADERS because this card appears once for each range whose count is negative,
// so a deck may have none or several. A card with two data lines still has a single header.
static const char *const RATIO_HEADER = "* DIVISION_RATIO *\n";

// One input deck in two forms: input() is what the reader is fed, data lines only, and echo() is
// what it must print back, each card under its header. The entries of seven must stay in the order
// of HEADERS, since echo() pairs them by index.
struct BlockCards {
   std::vector<std::string> seven;   // the data lines of cards 1-7
   std::vector<std::vector<std::string>> ratio_cards;   // the lines of each DIVISION_RATIO card
   std::string input() const {
      std::string s;
      for (const auto &line : seven) s += line + "\n";
      for (const auto &card : ratio_cards)
         for (const auto &line : card) s += line + "\n";
      return s;
   }
   // The echo of every card up to (not including) card `upto` of the seven,
   // or of all of them and the first `ratio_upto` ratio cards.
   std::string echo(size_t upto = 7, size_t ratio_upto = 0) const {
      std::string s;
      for (size_t k = 0; k < upto && k < seven.size(); k++) s += HEADERS[k] + seven[k] + "\n";
      for (size_t c = 0; c < ratio_upto; c++) {
         s += RATIO_HEADER;
         for (const auto &line : ratio_cards[c]) s += line + "\n";
      }
      return s;
   }
};

// A valid deck for the failing cases to spoil in one place. Its counts are all positive, so the
// reader asks for no ratio card after card 7.
static BlockCards plain_cards() {
   return {{"0 0 0 0", "0 1 2 3", "0 1 2 3", "0 1 2 3", "1 1 1", "1 1 1", "1 1 1"}, {}};
}

// Formats both the printed ratios and the long expected list, so the two cannot differ in layout.
// With a count of 0 the pointer is not read, and the result is just the name and a newline. Six
// significant digits hide the rounding of computed ratios.
static std::string ratios_of(const char *name, int count, const double *ratios) {
   std::string s = name;
   char value[40];
   for (int k = 0; k < count; k++) {
      snprintf(value, sizeof value, " %.6g", ratios[k]);
      s += value;
   }
   return s + "\n";
}

// What the reader left: the switches, each axis's bounds and counts, and
// the ratios of every range.
static void print_block_records() {
   // RATIO_TYPE is not among the three switches printed; its effect shows only in the ratios
   // below.
   printf("switches %d %d %d\n", element_type, division_type, hybrid);
   const mesh_of_block *axes[3] = {&x_mesh, &y_mesh, &z_mesh};
   for (const mesh_of_block *a : axes) {
      printf("axis %g %g %g %g / %d %d %d\n", a->air_lower, a->mat_lower, a->mat_upper,
             a->air_upper, a->div_air_lower, a->div_mat, a->div_air_upper);
      // The reader leaves a negative count negative, as the axis line shows, so the length of the
      // ratio array is the absolute value.
      printf("%s", ratios_of("lower", std::abs(a->div_air_lower), a->ratio_air_lower).c_str());
      printf("%s", ratios_of("mat", std::abs(a->div_mat), a->ratio_mat).c_str());
      printf("%s", ratios_of("upper", std::abs(a->div_air_upper), a->ratio_air_upper).c_str());
   }
}

static void read_and_print() {
   read_block_data();
   print_block_records();
}

TEST(BlockMeshCards, ReadThroughWithEveryCardEchoed) {
   // Negative counts call for listed ratios under RATIO_TYPE 0. Here they are x lower (-2), x
   // upper (-4) and z upper (-12), and the cards follow in that order. Twelve ratios take two
   // lines, ten and then two.
   BlockCards listed = {{"2 1 0 1", "-1 0 0.5 2", "0 1 2 3", "0 0 1 1", "-2 3 -4", "1 0 0",
                         "0 1 -12"},
                        {{"1 3"}, {"1 1 1 5"}, {"1 2 3 4 5 6 7 8 9 10", "11 12"}}};
   BlockCards geometric = {{"0", "0 0 1 1", "0 0 1 1", "0 0 1 1", "0 -3 0", "0 -1 0", "0 1 0"},
                           {{"4"}, {"7"}}};
   // RATIO_TYPE becomes 1, so each negative count is followed by one number, the last ratio over
   // the first. HYBRID is left off the line and must read as 0.
   geometric.seven[0] = "0 0 1";
   const double      first_twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
   const std::string twelve = ratios_of("upper", 12, first_twelve);
   // The closing 11 counts data lines and not cards: seven, then 1 + 1 + 2 for the three ratio
   // lists.
   expect_block_case({"lists on x and z", listed.input(), read_and_print, READ_THROUGH,
                      listed.echo(7, 3),
                      "switches 2 1 1\n"
                      "axis -1 0 0.5 2 / -2 3 -4\nlower 1 3\nmat 1 1 1\nupper 1 1 1 5\n"
                      "axis 0 1 2 3 / 1 0 0\nlower 1\nmat\nupper\n"
                      "axis 0 0 1 1 / 0 1 -12\nlower\nmat 1\n" + twelve,
                      11});
   // Three divisions with last over first 4 grow by the square root of 4, giving 1 2 4. A single
   // division has nothing to grade, so its 7 has no effect, yet its card is still read and
   // counted: 7 + 2 = 9 lines.
   expect_block_case({"last over first; a single division ignores its ratio", geometric.input(),
                      read_and_print, READ_THROUGH, geometric.echo(7, 2),
                      "switches 0 0 0\n"
                      "axis 0 0 1 1 / 0 -3 0\nlower\nmat 1 2 4\nupper\n"
                      "axis 0 0 1 1 / 0 -1 0\nlower\nmat 1\nupper\n"
                      "axis 0 0 1 1 / 0 1 0\nlower\nmat 1\nupper\n",
                      9});
   BlockCards shortest = plain_cards();
   shortest.seven[0] = "0";
   expect_block_case({"missing fields read as 0", shortest.input(),
                      [] {
                         // The switches start at 9 so that a 0 afterwards can only have come from
                         // the reader, not from a value left by an earlier test.
                         element_type = division_type = hybrid = 9;
                         read_block_data();
                         printf("switches %d %d %d\n", element_type, division_type, hybrid);
                      },
                      READ_THROUGH, shortest.echo(), "switches 0 0 0\n", 7});
}

TEST(BlockMeshCards, BadCardsStopWithTheCardError) {
   struct Bad {
      const char *name;
      int card_index;   // of the seven, or 7 for the ratio cards
      // Null for the ratio cases, which leave cards 1-7 valid and go wrong only after them.
      const char *line;
      std::vector<std::vector<std::string>> ratio_cards;
      int counts_card, refused;   // a counts line to put on card 5, the refused card number
      const char *counts;
   };
   // The refused number counts data lines, as the reader does. A bad value on the second line of
   // the first ratio list is therefore 7 + 2 = 9, and a missing ratio card is reported as 7, the
   // last line that was read.
   const Bad cases[] = {
       {"ELEMENT_TYPE 4", 0, "4 0 0 0", {}, 0, 1, nullptr},
       {"DIVISION_TYPE 3", 0, "2 3 0 0", {}, 0, 1, nullptr},
       {"RATIO_TYPE 2", 0, "0 0 2 0", {}, 0, 1, nullptr},
       {"a negative ELEMENT_TYPE", 0, "-1 0 0 0", {}, 0, 1, nullptr},
       {"bounds out of order on y", 2, "0 2 1 3", {}, 0, 3, nullptr},
       {"upper air below the block on z", 3, "0 1 2 1.5", {}, 0, 4, nullptr},
       {"a listed ratio of 0", 7, nullptr, {{"1 0 2"}}, 1, 8, "0 -3 0"},
       {"a negative listed ratio", 7, nullptr, {{"1 2 3 4 5 6 7 8 9 10", "-1 2"}}, 1, 9, "-12 0 0"},
       {"a short first line of a long list", 7, nullptr, {{"1 2 3 4 5 6 7 8 9", "10 11 12"}}, 1, 8,
        "-12 0 0"},
       {"a list running past its count", 7, nullptr, {{"1 2 3 4 5 6 7 8 9 10", "11 12 13"}}, 1, 9,
        "-12 0 0"},
       {"a missing ratio card", 7, nullptr, {}, 1, 7, "1 -2 1"},
   };
   for (const Bad &c : cases) {
      BlockCards cards = plain_cards();
      // A single card of a valid deck is replaced, so the refusal can be put down to that line
      // alone.
      if (c.line != nullptr) cards.seven[c.card_index] = c.line;
      // Index 4 is the x counts card. Its negative entry makes the reader look for a ratio list.
      if (c.counts != nullptr) cards.seven[4] = c.counts;
      cards.ratio_cards = c.ratio_cards;
      // The offending card is echoed before it is refused, so the expected text ends with its
      // header and its own line. For a ratio card the text up to here is all seven cards and the
      // ratio header.
      std::string before = c.card_index < 7 ? cards.echo(c.card_index) + HEADERS[c.card_index] +
                                                  cards.seven[c.card_index] + "\n"
                                            : cards.echo() + RATIO_HEADER;
      if (c.card_index == 7 && !c.ratio_cards.empty()) {
         // the list reader echoes each line it reads before it refuses one
         const auto &lines = c.ratio_cards[0];
         const int echoed = c.refused - 7;
         for (int k = 0; k < echoed && k < (int)lines.size(); k++) before += lines[k] + "\n";
      }
      expect_block_case(
          {c.name, cards.input(), read_block_data, CARD_ERROR, before, "", c.refused});
   }
}

TEST(BlockMeshCards, RatioTypeOneRefusesANonPositiveRatio) {
   BlockCards cards = plain_cards();
   cards.seven[0] = "0 0 1 0";
   cards.seven[6] = "-4 1 1";
   cards.ratio_cards = {{"0"}};
   expect_block_case({"r = 0", cards.input(), read_block_data, CARD_ERROR,
                      cards.echo() + RATIO_HEADER + "0\n", "", 8});
}

// ---- grid planes ---------------------------------------------------------------

static mesh_of_block axis_of(std::array<double, 4> bounds, std::array<int, 3> counts,
                             std::array<double *, 3> ratios) {
   // The result takes the four bounds first, then a count and its ratios for each range. The ratio
   // pointers are stored and not copied, so the arrays must live as long as the axis is in use.
   return {bounds[0], bounds[1], bounds[2], bounds[3], counts[0], ratios[0],
           counts[1], ratios[1], counts[2], ratios[2]};
}

// Each range is cut in proportion to its ratios. Upper ratios 1 1 1 5 sum to 8 over a length of 2,
// so the steps are 0.25, 0.25, 0.25 and 1.25, giving 2.25, 2.5, 2.75 and 4. With no material
// divisions the upper range starts where the lower one ended, at 1, and keeps its own length 4 -
// 2, so it ends at 3.
TEST(BlockMeshAxis, PointsFollowTheRatiosOfEachRange) {
   double lower[] = {1, 3}, mat[] = {1, 2, 1}, upper[] = {1, 1, 1, 5}, ones[] = {1, 1, 1, 1};
   const struct {
      const char *name;
      mesh_of_block axis;
      std::vector<double> points;
   } cases[] = {
       {"three ranges with given ratios", axis_of({0, 1, 2, 4}, {2, 3, 4}, {lower, mat, upper}),
        {0, 0.25, 1, 1.25, 1.75, 2, 2.25, 2.5, 2.75, 4}},
       {"an empty material range takes no length",
        axis_of({0, 1, 2, 4}, {2, 0, 1}, {ones, nullptr, ones}), {0, 0.5, 1, 3}},
       {"no divisions at all", axis_of({-2, 1, 2, 4}, {0, 0, 0}, {nullptr, nullptr, nullptr}),
        {-2}},
       {"air of zero length gives coincident planes",
        axis_of({0, 0, 1, 1}, {1, 2, 1}, {ones, ones, ones}), {0, 0, 0.5, 1, 1}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // n counts divisions, one less than the planes. With no divisions n is 0 and the array still
      // holds one plane, the lower bound.
      const int n = (int)c.points.size() - 1;
      double   *p = one_d_coordinates(n, c.axis);
      for (int k = 0; k <= n; k++) EXPECT_DOUBLE_EQ(p[k], c.points[k]) << k;
      // The array belongs to the caller and is released here with the library's own FREE.
      FREE(&p, "one_d_coordinates");
   }
}

// ---- generators ------------------------------------------------------------------

// The axis records with equal ratios for the tests of the generators; the
// ratio storage outlives every mesh made from it.
class BlockMesh : public MeshRun {
 protected:
   // The switches are globals that other tests also write, so they are reset for each test. The
   // axis records are not: a test must set all three before it generates, because their ratio
   // pointers may refer to the storage of a finished test.
   void SetUp() override {
      MeshRun::SetUp();
      element_type = division_type = hybrid = 0;
      // 64 equal ratios cover every range of the ordinary tests. A test with a longer range must
      // enlarge this vector before it sets the axes, since growing it may move the storage they
      // point to.
      ones.assign(64, 1.0);
   }
   void set_axis(mesh_of_block *axis, std::array<double, 4> bounds, std::array<int, 3> counts) {
      *axis = axis_of(bounds, counts, {ones.data(), ones.data(), ones.data()});
   }
   // The same bounds and counts on every axis.
   void set_cube(std::array<double, 4> bounds, std::array<int, 3> counts) {
      set_axis(&x_mesh, bounds, counts);
      set_axis(&y_mesh, bounds, counts);
      set_axis(&z_mesh, bounds, counts);
   }
   // Sets every switch on each call, so nothing carries over from the mode before. The earlier
   // model is released first; a test therefore finishes with one model, or copies what it needs,
   // before it asks for the next.
   _MESHED_MODEL *generate(int type, int division, int mixed, int order = 1) {
      release_read_model();
      element_type = type;
      division_type = division;
      hybrid = mixed;
      order_of_node_shape_functions = order;
      _MESHED_MODEL *model = set_meshed_model();
      generate_block_mesh(model);
      return model;
   }
   // The generator of 27-node hexahedra is reached directly: no block
   // switch selects it.
   _MESHED_MODEL *generate_hexa27() {
      release_read_model();
      _MESHED_MODEL *model = set_meshed_model();
      // The generator returns its node count, which must agree with the count it stored in the
      // model.
      const int      no_nodes = generate_block_mesh_Q_hexa2(model);
      EXPECT_EQ(no_nodes, model->no_nodes);
      return model;
   }
   std::vector<double> ones;
};

// Gives the numbers in the element's own node order, unsorted, so a comparison also catches a
// reordered or mirrored element.
static std::vector<int> node_numbers(const _V_ELEMENT *e) {
   std::vector<int> numbers;
   for (int k = 0; k < e->type->no_nodes; k++) numbers.push_back(e->nodes[k]->number);
   return numbers;
}

TEST_F(BlockMesh, OneCellInTheLowerAir) {
   set_cube({0, 1, 2, 3}, {1, 0, 0});
   const _MESHED_MODEL *m = generate(0, 0, 0);
   ASSERT_EQ(m->no_nodes, 8);
   ASSERT_EQ(m->no_v_elements, 1);
   // Nodes are numbered with x running fastest, then y, then z: k = 6 is binary 110, that is x =
   // 0, y = 1, z = 1.
   for (int k = 0; k < 8; k++) {
      EXPECT_EQ(m->nodes[k].number, k + 1);
      EXPECT_EQ(m->nodes[k].x, k % 2);
      EXPECT_EQ(m->nodes[k].y, k / 2 % 2);
      EXPECT_EQ(m->nodes[k].z, k / 4);
   }
   // The element goes round its lower face and then its upper one, while the nodes run row by row.
   // Hence 4 comes before 3 and 8 before 7.
   EXPECT_EQ(node_numbers(&m->v_elements[0]), (std::vector<int>{1, 2, 4, 3, 5, 6, 8, 7}));
   EXPECT_EQ(material_id_of(&m->v_elements[0]), 2);
   EXPECT_EQ(m->v_elements[0].type, HEXA_N8E12);
   EXPECT_EQ(m->min_node_no, 1);
   EXPECT_EQ(m->max_node_no, 8);
   EXPECT_EQ(m->min_element_no, 1);
   EXPECT_EQ(m->max_element_no, 1);
}

TEST_F(BlockMesh, ThreeByThreeByThreeWithTheBlockInTheMiddle) {
   set_cube({0, 1, 2, 3}, {1, 1, 1});
   const _MESHED_MODEL *hexa = generate(0, 0, 0);
   ASSERT_EQ(hexa->no_nodes, 64);
   ASSERT_EQ(hexa->no_v_elements, 27);
   // Cells are also numbered with x fastest, so the middle cell (1, 1, 1) is 1 + 3 + 9 = 13.
   // Material 1 is the block and 2 the air.
   for (int k = 0; k < 27; k++)
      EXPECT_EQ(material_id_of(&hexa->v_elements[k]), k == 13 ? 1 : 2) << k;
   // node of grid index (i, j, k) is 1 + i + 4j + 16k
   EXPECT_EQ(hexa->nodes[1 + 4 * 2 + 16 * 3].x, 1);
   EXPECT_EQ(hexa->nodes[1 + 4 * 2 + 16 * 3].y, 2);
   EXPECT_EQ(hexa->nodes[1 + 4 * 2 + 16 * 3].z, 3);

   const _MESHED_MODEL *mixed = generate(2, 0, 1);
   // 26 air cells of six tetrahedra and one hexahedron make 157. Thirteen air cells come before
   // the block cell, so the hexahedron has index 13 * 6 = 78.
   ASSERT_EQ(mixed->no_v_elements, 157);
   for (int k = 0; k < 157; k++) {
      EXPECT_EQ(mixed->v_elements[k].number, k + 1);
      EXPECT_EQ(mixed->v_elements[k].type, k == 78 ? HEXA_N8E12 : TETRA_N4E6) << k;
      EXPECT_EQ(material_id_of(&mixed->v_elements[k]), k == 78 ? 1 : 2) << k;
   }

   const _MESHED_MODEL *five = generate(2, 0, 0);
   ASSERT_EQ(five->no_v_elements, 135);
   // Neighbouring cells are split as mirror images so that their shared face gets the same
   // diagonal. The first tetrahedron of the even cell sits at corner 1. That of the odd cell next
   // to it sits at grid point (1, 1, 0), node 6, and holds the edge 2-22, which is also the
   // diagonal the even cell has on that face.
   EXPECT_EQ(node_numbers(&five->v_elements[0]), (std::vector<int>{1, 2, 5, 17}));   // even
   EXPECT_EQ(node_numbers(&five->v_elements[5]), (std::vector<int>{6, 2, 7, 22}));   // odd
}

// Every cell is a block cell here, so if HYBRID acted on prisms there would be a hexahedron in
// place of the two prisms.
TEST_F(BlockMesh, PrismsIgnoreHybridAndAllMaterialCellsGetTheBlock) {
   set_cube({0, 0, 1, 1}, {0, 1, 0});
   const _MESHED_MODEL *m = generate(1, 0, 1);
   ASSERT_EQ(m->no_v_elements, 2);
   for (int k = 0; k < 2; k++) {
      EXPECT_EQ(m->v_elements[k].type, PRISM_N6E9);
      EXPECT_EQ(material_id_of(&m->v_elements[k]), 1);
   }
}

TEST_F(BlockMesh, QuadraticHexahedraNumberTheirMidNodesRowByRow) {
   set_axis(&x_mesh, {0, 1, 2, 3}, {1, 1, 0});
   set_axis(&y_mesh, {0, 1, 2, 3}, {1, 0, 0});
   set_axis(&z_mesh, {0, 1, 2, 3}, {1, 0, 0});
   // HYBRID is set on purpose: second-order hexahedra must come out the same with it.
   const _MESHED_MODEL *m = generate(0, 0, 1, 2);
   ASSERT_EQ(m->no_nodes, 32);
   ASSERT_EQ(m->no_v_elements, 2);
   EXPECT_EQ(m->v_elements[0].type, HEXA_QUAD);
   // Two cells share the 8 nodes of a face, so 20 + 20 - 8 = 32. In the bottom layer 1-5 are the
   // row at y = 0, 6-8 the mid-nodes of the y edges and 9-13 the row at y = 1. The z edges have
   // 14-19, and the top layer repeats the pattern from 20.
   EXPECT_EQ(node_numbers(&m->v_elements[0]),
             (std::vector<int>{1, 3, 11, 9, 20, 22, 30, 28, 2, 10, 29, 21, 6, 25, 26, 7, 14, 15,
                               18, 17}));
}

TEST_F(BlockMesh, QuadraticTetrahedraNumberTheirNodesInSevenGroups) {
   set_cube({0, 0, 1, 1}, {0, 1, 0});
   const _MESHED_MODEL *one = generate(2, 0, 0, 2);
   // A cell's 27 half-step points less its centre, which no edge of the five-tetrahedra split
   // passes through.
   ASSERT_EQ(one->no_nodes, 26);
   ASSERT_EQ(one->no_v_elements, 5);
   EXPECT_EQ(one->v_elements[0].type, TETRA_N10E6);
   // The groups can be read off this element: corners 1-8, then mid-nodes of x edges from 9, y
   // edges from 13 and z edges from 17, then face diagonals from 21, 23 and 25. The diagonal
   // between corners 2 and 3 lies in the bottom face and has node 25.
   EXPECT_EQ(node_numbers(&one->v_elements[0]),
             (std::vector<int>{1, 2, 3, 5, 9, 13, 17, 25, 21, 23}));
   for (int k = 0; k < 5; k++) EXPECT_EQ(material_id_of(&one->v_elements[k]), 1);

   set_axis(&x_mesh, {0, 1, 2, 3}, {2, 0, 0});
   set_axis(&y_mesh, {0, 1, 2, 3}, {1, 0, 0});
   set_axis(&z_mesh, {0, 1, 2, 3}, {1, 0, 0});
   const _MESHED_MODEL *two = generate(2, 0, 0, 2);
   ASSERT_EQ(two->no_nodes, 43);
   ASSERT_EQ(two->no_v_elements, 10);
   // Element 5 is the first of the second cell, which takes the mirrored split. With three nodes
   // to a row its corner (1, 1, 0) is node 1 + 1 + 3 = 5.
   const std::vector<int> second = node_numbers(&two->v_elements[5]);
   EXPECT_EQ(std::vector<int>(second.begin(), second.begin() + 4), (std::vector<int>{5, 2, 6, 11}));
   EXPECT_EQ(material_id_of(&two->v_elements[5]), 2);

   set_axis(&x_mesh, {0, 1, 2, 3}, {1, 1, 0});
   set_axis(&y_mesh, {0, 1, 2, 3}, {-1, 1, 1});
   set_axis(&z_mesh, {0, 1, 2, 3}, {1, -1, 0});
   // The signs do not affect the size: 2 x 3 x 2 cells give 5 * 7 * 5 - 12 = 163 nodes and 12 * 5
   // = 60 elements. The negative counts come back positive.
   const _MESHED_MODEL *grid = generate(2, 0, 0, 2);
   EXPECT_EQ(grid->no_nodes, 163);
   EXPECT_EQ(grid->no_v_elements, 60);
   EXPECT_EQ(y_mesh.div_air_lower, 1);
   EXPECT_EQ(z_mesh.div_mat, 1);
}

// Order 2 changes only hexahedra and the split into five tetrahedra. Both splits into six, the
// prisms and the pyramids keep their corner nodes alone.
TEST_F(BlockMesh, SecondOrderRunsKeepFirstOrderElementsOutsideTheTwoQuadraticForms) {
   set_cube({0, 1, 2, 3}, {1, 0, 0});
   EXPECT_EQ(generate(2, 1, 0, 2)->v_elements[0].type, TETRA_N4E6);
   EXPECT_EQ(generate(2, 2, 0, 2)->v_elements[0].type, TETRA_N4E6);
   EXPECT_EQ(generate(1, 0, 0, 2)->v_elements[0].type, PRISM_N6E9);
   EXPECT_EQ(generate(3, 0, 0, 2)->v_elements[0].type, PYRAMID_N5E8);
   EXPECT_EQ(generate(2, 0, 0, 2)->v_elements[0].type, TETRA_N10E6);
}

TEST_F(BlockMesh, NegativeCountsAreStoredBackPositiveAndGiveTheSameMesh) {
   set_cube({0, 1, 2, 3}, {1, 1, 1});
   const _MESHED_MODEL *plain = generate(2, 0, 0);
   // The node numbers are copied out because the next generate() releases the model they come
   // from.
   std::vector<std::vector<int>> expected;
   for (int k = 0; k < plain->no_v_elements; k++)
      expected.push_back(node_numbers(&plain->v_elements[k]));
   set_cube({0, 1, 2, 3}, {-1, 1, -1});
   const _MESHED_MODEL *signed_counts = generate(2, 0, 0);
   EXPECT_EQ(x_mesh.div_air_lower, 1);
   EXPECT_EQ(z_mesh.div_air_upper, 1);
   ASSERT_EQ(signed_counts->no_v_elements, (int)expected.size());
   for (int k = 0; k < signed_counts->no_v_elements; k++)
      EXPECT_EQ(node_numbers(&signed_counts->v_elements[k]), expected[k]);
}

TEST_F(BlockMesh, AnAxisWithoutDivisionsGivesNodesAndNoElements) {
   set_cube({0, 1, 2, 3}, {1, 1, 1});
   set_axis(&z_mesh, {0, 1, 2, 3}, {0, 0, 0});
   const _MESHED_MODEL *m = generate(0, 0, 0);
   // With no divisions z still has one plane, so the nodes are 4 * 4 * 1. There is no layer
   // between planes and so no cell.
   EXPECT_EQ(m->no_nodes, 16);
   EXPECT_EQ(m->no_v_elements, 0);
}

TEST_F(BlockMesh, AMeshBeyondTheIntRangeStopsBeforeItIsAllocated) {
   // The ratios are enlarged before the axes are set, because the axes keep pointers into this
   // vector.
   ones.assign(1300, 1.0);
   set_cube({0, 1, 2, 3}, {0, 1300, 0});
   // Run in a child process because the error ends the program with status 1. The numbers are 1301
   // cubed nodes and 1300 cubed elements, both above the largest int, so the counts have to be
   // formed in a wider type.
   const ChildResult child = run_in_child([&] { generate(0, 0, 0); });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, "**** block mesh of 2202073901 nodes and 2197000000 elements exceeds "
                        "2147483647 ****\nexception error occured!! no.= 1\n");
}

// ---- geometry of every mode --------------------------------------------------------

namespace {

using Point = std::array<double, 3>;

Point position(const _NODE *n) { return {n->x, n->y, n->z}; }

// Signed volume, a sixth of the triple product of the edges from a. It is positive when d lies on
// the side that (b - a) x (c - a) points to, so swapping two corners flips the sign and an
// inverted element shows as negative.
double tetra_volume(const Point &a, const Point &b, const Point &c, const Point &d) {
   const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
   const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
   const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
   return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0])) /
          6.0;
}

// Tetrahedra of each corner layout, oriented so that the library's
// reference element of the kind has a positive volume.
struct Shape {
   int                             no_corners;
   std::vector<std::array<int, 4>> tetrahedra;
   // The order within a face does not matter to the tests, which sort the node numbers before they
   // compare faces.
   std::vector<std::vector<int>>   faces;
};

const Shape TETRA = {4, {{0, 1, 2, 3}}, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}};
// (the hexahedron as six tetrahedra round its diagonal from corner 0 to 6)
const Shape HEXA = {
    8,
    {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}},
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};
// The three tetrahedra follow the corners upwards, each dropping the lowest corner of the last.
// For a right prism each has a third of its volume.
const Shape PRISM = {6,
                     {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}},
                     {{0, 1, 2}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}};
// Corner 0 is the apex and 1-2-3-4 the base, which is cut along its diagonal 1-3.
const Shape PYRAMID = {5,
                       {{0, 1, 3, 2}, {0, 1, 4, 3}},
                       {{1, 2, 3, 4}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}};

// The quadratic kinds use the shape of their linear ones, since their corner nodes come first.
// Whatever is not a tetrahedron, prism or pyramid is taken as a hexahedron, so a new kind needs
// its own line here.
const Shape &shape_of(const _V_ELEMENT *e) {
   if (e->type == TETRA_N4E6 || e->type == TETRA_N10E6) return TETRA;
   if (e->type == PRISM_N6E9) return PRISM;
   if (e->type == PYRAMID_N5E8) return PYRAMID;
   return HEXA;
}

// Works from the corner positions alone and not from the library's shape functions, so it is a
// check independent of library_determinant().
double element_volume(const _V_ELEMENT *e) {
   double volume = 0.0;
   for (const auto &t : shape_of(e).tetrahedra)
      volume += tetra_volume(position(e->nodes[t[0]]), position(e->nodes[t[1]]),
                             position(e->nodes[t[2]]), position(e->nodes[t[3]]));
   return volume;
}

// The Jacobian determinant of the library's map at the kind's centre.
double library_determinant(_V_ELEMENT *e) {
   double dN[MAX_V_ELEMENT_NODES][3], X[3][3];
   const double *c = e->type->center;
   e->type->local_gradients_fn(c[0], c[1], c[2], dN);
   return v_jacobian(e, c[0], c[1], c[2], dN, X);
}

// The mid-node pairs of the two quadratic kinds, as corner indices.
const int TETRA_MID_EDGES[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {1, 3}};
// Four edges along x, four along y, four along z. Entry m belongs to node 8 + m of the element, so
// the order must match the library's.
const int HEXA_MID_EDGES[12][2] = {{0, 1}, {3, 2}, {7, 6}, {4, 5}, {0, 3}, {4, 7},
                                   {5, 6}, {1, 2}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// For a first-order element there are no mid-nodes and the loop does nothing, so it can be called
// in every mode.
void expect_mid_nodes_halfway(const _V_ELEMENT *e) {
   const int no_mid = e->type->no_nodes - shape_of(e).no_corners;
   for (int m = 0; m < no_mid; m++) {
      const int *pair = e->type == TETRA_N10E6 ? TETRA_MID_EDGES[m] : HEXA_MID_EDGES[m];
      const _NODE *a = e->nodes[pair[0]], *b = e->nodes[pair[1]];
      const _NODE *mid = e->nodes[shape_of(e).no_corners + m];
      EXPECT_DOUBLE_EQ(mid->x, (a->x + b->x) / 2) << e->number << " mid " << m;
      EXPECT_DOUBLE_EQ(mid->y, (a->y + b->y) / 2) << e->number << " mid " << m;
      EXPECT_DOUBLE_EQ(mid->z, (a->z + b->z) / 2) << e->number << " mid " << m;
   }
}

// Whether every node of the face lies on one plane of the given box.
bool on_box_surface(const std::vector<const _NODE *> &face, const Point &low, const Point &high) {
   // All nodes must lie on the same plane. Asking only that each node touch some plane would also
   // accept an inner face whose corners reach different sides.
   for (int axis = 0; axis < 3; axis++)
      for (double plane : {low[axis], high[axis]}) {
         bool all = true;
         for (const _NODE *n : face) all = all && std::fabs(position(n)[axis] - plane) < 1e-12;
         if (all) return true;
      }
   return false;
}

}  // namespace

struct Mode {
   const char *name;
   int         type, division, mixed, order;
   // Takes the number of all cells and of block cells. For the hybrid modes with 48 cells, 2 of
   // them in the block, it gives 2 + 6 * 46 = 278.
   long (*expected_elements)(long cells, long material_cells);
   bool        quadratic_tetra;
};

TEST_F(BlockMesh, EveryModeFillsTheBoxAndTheBlockExactlyOnceFaceToFace) {
   // x: 1 + 2 + 1 cells over [0, 4]; y: 2 + 1 + 0 over [0, 3]; z: 1 + 1 + 2 over [-1, 2]
   set_axis(&x_mesh, {0, 1, 3, 4}, {1, 2, 1});
   // The upper air on y has no length and no divisions, so the block reaches the side of the box.
   // Its faces there are on the surface of both.
   set_axis(&y_mesh, {0, 2, 3, 3}, {2, 1, 0});
   set_axis(&z_mesh, {-1, 0, 0.5, 2}, {1, 1, 2});
   const long nx = 4, ny = 3, nz = 4, cells = nx * ny * nz, material_cells = 2;
   const Point box_low = {0, 0, -1}, box_high = {4, 3, 2}, block_low = {1, 2, 0},
               block_high = {3, 3, 0.5};
   // The two hybrid entries expect the same count although one asks for pyramids, because the air
   // around the block is cut into six tetrahedra either way. The 20-node entry sets HYBRID and
   // must ignore it.
   const Mode modes[] = {
       {"hexahedra", 0, 0, 0, 1, [](long g, long) { return g; }, false},
       {"prisms", 1, 0, 0, 1, [](long g, long) { return 2 * g; }, false},
       {"five tetrahedra", 2, 0, 0, 1, [](long g, long) { return 5 * g; }, false},
       {"six tetrahedra round the diagonal", 2, 1, 0, 1, [](long g, long) { return 6 * g; }, false},
       {"six tetrahedra round a corner", 2, 2, 0, 1, [](long g, long) { return 6 * g; }, false},
       {"pyramids and tetrahedra", 3, 0, 0, 1, [](long g, long) { return 4 * g; }, false},
       {"hybrid", 0, 0, 1, 1, [](long g, long m) { return m + 6 * (g - m); }, false},
       {"hybrid over pyramids", 3, 2, 1, 1, [](long g, long m) { return m + 6 * (g - m); }, false},
       {"20-node hexahedra", 0, 0, 1, 2, [](long g, long) { return g; }, false},
       {"10-node tetrahedra", 2, 0, 0, 2, [](long g, long) { return 5 * g; }, true},
   };
   for (const Mode &mode : modes) {
      SCOPED_TRACE(mode.name);
      _MESHED_MODEL *m = generate(mode.type, mode.division, mode.mixed, mode.order);
      long expected_nodes = (nx + 1) * (ny + 1) * (nz + 1);
      // Corners plus one node for each cell edge. For 4 x 3 x 4 cells the formula gives 3 * 90 +
      // 16 + 48 + 1 = 335, the same as 100 corners and 80 + 75 + 80 edges.
      if (mode.order == 2 && mode.type == 0)
         expected_nodes = ny * ((4 * nx + 3) * nz + 3 * nx + 2) + 2 * (nx + nz) + 3 * nx * nz + 1;
      // Each half-step lattice point except the cell centres: 9 * 7 * 9 - 48 = 519.
      if (mode.quadratic_tetra) expected_nodes = (2 * nx + 1) * (2 * ny + 1) * (2 * nz + 1) - cells;
      ASSERT_EQ(m->no_nodes, expected_nodes);
      ASSERT_EQ(m->no_v_elements, mode.expected_elements(cells, material_cells));
      for (int k = 0; k < m->no_nodes; k++) ASSERT_EQ(m->nodes[k].number, k + 1);

      double total = 0.0, block = 0.0;
      // Faces are keyed by their sorted corner numbers; once keeps the nodes for the surface check
      // and uses counts the elements that have the face.
      std::map<std::vector<int>, std::vector<const _NODE *>> once;
      std::map<std::vector<int>, int> uses;
      for (int k = 0; k < m->no_v_elements; k++) {
         _V_ELEMENT *e = &m->v_elements[k];
         ASSERT_EQ(e->number, k + 1);
         const double volume = element_volume(e);
         EXPECT_GT(volume, 0.0) << e->number;
         EXPECT_GT(library_determinant(e), 0.0) << e->number;
         total += volume;
         if (material_id_of(e) == 1) block += volume;
         expect_mid_nodes_halfway(e);
         for (const auto &face : shape_of(e).faces) {
            std::vector<int> key;
            std::vector<const _NODE *> nodes;
            for (int c : face) {
               key.push_back(e->nodes[c]->number);
               nodes.push_back(e->nodes[c]);
            }
            // Two neighbours list a shared face in different orders, so without sorting it would
            // be counted as two separate faces.
            std::sort(key.begin(), key.end());
            uses[key]++;
            once[key] = nodes;
         }
      }
      // The sum alone would miss a gap offset by an overlap. It is conclusive only together with
      // the positive volumes and the face matching below.
      EXPECT_NEAR(total, 4.0 * 3.0 * 3.0, 1e-12);
      EXPECT_NEAR(block, 2.0 * 1.0 * 0.5, 1e-12);
      for (const auto &[key, count] : uses) {
         ASSERT_LE(count, 2);
         if (count == 2) continue;
         // an unshared face lies on the box, or in a hybrid mesh on the
         // block, where a hexahedron face meets two tetrahedron faces
         const bool on_box = on_box_surface(once[key], box_low, box_high);
         // Limited to the modes where HYBRID takes effect; prisms and second-order hexahedra must
         // match face to face even when it is set.
         const bool on_block = mode.mixed && mode.type != 1 && mode.order == 1 &&
                               on_box_surface(once[key], block_low, block_high);
         EXPECT_TRUE(on_box || on_block);
      }
   }
}

// The layers of cells made on a team give the elements one thread makes:
// numbers, kinds, materials and nodes, and the same nodes, in every
// first-order mode and the 20-node one (where a layer's cells differ by material, the layers
// differ in size).
TEST_F(BlockMesh, ElementsMadeOnATeamAreTheOneThreadElements) {
   set_axis(&x_mesh, {0, 1, 3, 4}, {1, 2, 1});
   set_axis(&y_mesh, {0, 2, 3, 3}, {2, 1, 0});
   // Three cells in the upper air make five along z, a number that three threads cannot share
   // evenly.
   set_axis(&z_mesh, {-1, 0, 0.5, 2}, {1, 1, 3});
   // Both settings are globals that later tests in this program would see, so they are saved here
   // and put back at the end. The loop uses only EXPECT, which does not return early and so cannot
   // skip the restoring lines.
   const int saved_threads = numthreads;
   const bool saved_follow = follow_processor_load;
   follow_processor_load = false;
   const struct {
      const char *name;
      int         type, division, mixed, order;
   } modes[] = {{"hexahedra", 0, 0, 0, 1},         {"prisms", 1, 0, 0, 1},
                {"five tetrahedra", 2, 0, 0, 1},   {"six round a corner", 2, 2, 0, 1},
                {"pyramids", 3, 0, 0, 1},          {"hybrid", 0, 0, 1, 1},
                {"hybrid over pyramids", 3, 2, 1, 1}, {"20-node hexahedra", 0, 0, 1, 2}};
   for (const auto &mode : modes) {
      SCOPED_TRACE(mode.name);
      std::vector<std::vector<int>> one;
      // The one-thread run must come first, since it fills the reference that the three-thread run
      // is compared with.
      for (int threads : {1, 3}) {
         numthreads = threads;
         const _MESHED_MODEL *m = generate(mode.type, mode.division, mode.mixed, mode.order);
         std::vector<std::vector<int>> elements;
         for (int k = 0; k < m->no_v_elements; k++) {
            const _V_ELEMENT *e = &m->v_elements[k];
            std::vector<int> picture = {e->number, (int)e->type->id, material_id_of(e)};
            for (int n : node_numbers(e)) picture.push_back(n);
            elements.push_back(picture);
         }
         for (int k = 0; k < m->no_nodes; k++) {   // and the nodes' numbers and places
            const _NODE &n = m->nodes[k];
            // The places here are multiples of a quarter, so 1024 times each is a whole number and
            // the conversion to int loses nothing.
            elements.push_back({n.number, (int)(n.x * 1024), (int)(n.y * 1024), (int)(n.z * 1024)});
         }
         if (threads == 1) one = elements;
         else EXPECT_EQ(elements, one);
      }
   }
   numthreads = saved_threads;
   follow_processor_load = saved_follow;
}

// With edges built, the cells, faces, edges and nodes of a conforming mesh
// of the box satisfy V - E + F - C = 1. (Hybrid meshes are left out: there
// a hexahedron face meets two triangles and is no face of a complex.)
TEST_F(BlockMesh, ConformingModesHaveTheEulerCharacteristicOfABall) {
   set_axis(&x_mesh, {0, 1, 3, 4}, {1, 2, 1});
   set_axis(&y_mesh, {0, 2, 3, 3}, {2, 1, 0});
   set_axis(&z_mesh, {-1, 0, 0.5, 2}, {1, 1, 2});
   const int kinds[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 0}};
   TestMaterials materials({false, false});
   for (const auto &kind : kinds) {
      SCOPED_TRACE(std::to_string(kind[0]) + " " + std::to_string(kind[1]));
      _MESHED_MODEL *m = generate(kind[0], kind[1], 0);
      materials.bind(m);
      // The model is made the global mesh before define_edges(), and no_edges is read only after
      // that call.
      get_global_mesh(m);
      define_edges();
      // Only the number of distinct keys is used below; how often a face occurs does not matter
      // here.
      std::map<std::vector<int>, int> faces;
      for (int k = 0; k < m->no_v_elements; k++)
         for (const auto &face : shape_of(&m->v_elements[k]).faces) {
            std::vector<int> key;
            for (int c : face) key.push_back(m->v_elements[k].nodes[c]->number);
            std::sort(key.begin(), key.end());
            faces[key]++;
         }
      // For the hexahedra this is 100 - 235 + 184 - 48 = 1. A face cut along different diagonals
      // by its two cells would be counted as different triangles and upset the sum.
      EXPECT_EQ((long)m->no_nodes - no_edges + (long)faces.size() - m->no_v_elements, 1);
   }
}

// ---- 27-node hexahedra --------------------------------------------------------------

TEST_F(BlockMesh, TwentySevenNodeHexahedronOfOneCellNumbersTheLatticeXFastest) {
   set_cube({0, 0, 1, 1}, {0, 1, 0});
   const _MESHED_MODEL *m = generate_hexa27();
   ASSERT_EQ(m->no_nodes, 27);
   ASSERT_EQ(m->no_v_elements, 1);
   // lattice point (X, Y, Z) of the 3 x 3 x 3 lattice is node 1 + X + 3Y + 9Z
   for (int k = 0; k < 27; k++) {
      EXPECT_EQ(m->nodes[k].x, 0.5 * (k % 3));
      EXPECT_EQ(m->nodes[k].y, 0.5 * (k / 3 % 3));
      EXPECT_EQ(m->nodes[k].z, 0.5 * (k / 9));
   }
   const _V_ELEMENT *e = &m->v_elements[0];
   EXPECT_EQ(e->type, HEXA_N27E54);
   EXPECT_EQ(e->number, 1);
   EXPECT_EQ(material_id_of(e), 1);
   // Eight corners, twelve edge nodes in the order of HEXA_MID_EDGES, then the face centres z low,
   // z high, x low, x high, y low, y high, and the cell centre last. The x-low face centre is
   // lattice point (0, 1, 1), node 1 + 3 + 9 = 13.
   EXPECT_EQ(node_numbers(e), (std::vector<int>{1,  3,  9,  7,  19, 21, 27, 25, 2,  8,  26, 20, 4, 22,
                                                24, 6,  10, 12, 18, 16, 5,  23, 13, 15, 11, 17, 14}));
   EXPECT_EQ(m->min_node_no, 1);
   EXPECT_EQ(m->max_node_no, 27);
   EXPECT_EQ(m->max_element_no, 1);

   // This generator is reached without generate_block_mesh(), so the air material and the storing
   // back of negative counts are checked for it separately.
   set_cube({0, 1, 2, 3}, {-1, 0, 0});
   const _MESHED_MODEL *air = generate_hexa27();
   EXPECT_EQ(material_id_of(&air->v_elements[0]), 2);
   EXPECT_EQ(x_mesh.div_air_lower, 1);
   EXPECT_EQ(z_mesh.div_air_lower, 1);
}

namespace {

// The volume of an element by the library's own map: the Jacobian
// determinant summed over the Gauss points of its kind.
double library_volume(_V_ELEMENT *e) {
   const GAUSSN *g = *e->type->gauss;
   double        volume = 0.0, dN[MAX_V_ELEMENT_NODES][3], X[3][3];
   for (int p = 0; p < g->no_points; p++) {
      e->type->local_gradients_fn(g->p[0][p], g->p[1][p], g->p[2][p], dN);
      const double det = v_jacobian(e, g->p[0][p], g->p[1][p], g->p[2][p], dN, X);
      // Checked at each point, because a map that folds over in one part of the element could
      // still sum to a plausible volume.
      EXPECT_GT(det, 0.0) << e->number << " point " << p;
      // The determinant scales reference volume to real volume. In a unit cell mapped from the
      // cube of side 2 it is 1/8 throughout, against weights that sum to 8.
      volume += g->w[p] * det;
   }
   return volume;
}

}  // namespace

TEST_F(BlockMesh, TwentySevenNodeHexahedraFillTheBoxAndShareEveryEdgeAndFaceNode) {
   // x: 1 + 2 + 1 cells over [0, 4] with unequal ratios; y: 2 + 1 + 0 over
   // [0, 3]; z: 1 + 1 + 2 over [-1, 2]
   double lower[] = {1}, mat[] = {1, 3}, upper[] = {1};
   // Ratios 1 and 3 put a plane at 1.5 between 1 and 3, so the cells differ in width. A mid-node
   // placed by the spacing of a neighbouring cell would then be in the wrong place.
   x_mesh = axis_of({0, 1, 3, 4}, {1, 2, 1}, {lower, mat, upper});
   set_axis(&y_mesh, {0, 2, 3, 3}, {2, 1, 0});
   set_axis(&z_mesh, {-1, 0, 0.5, 2}, {1, 1, 2});
   const long nx = 4, ny = 3, nz = 4;
   const Point box_low = {0, 0, -1}, box_high = {4, 3, 2};
   _MESHED_MODEL *m = generate_hexa27();
   // The full half-step lattice, 9 * 7 * 9 = 567. Unlike the 10-node tetrahedra, these cells do
   // have a node at their centre.
   ASSERT_EQ(m->no_nodes, (2 * nx + 1) * (2 * ny + 1) * (2 * nz + 1));
   ASSERT_EQ(m->no_v_elements, nx * ny * nz);
   EXPECT_EQ(m->max_node_no, m->no_nodes);
   EXPECT_EQ(m->max_element_no, m->no_v_elements);

   // distinct nodes at distinct points: a mid-node two cells both make
   // would show up here as two nodes in one place
   std::map<Point, int> at;
   for (int k = 0; k < m->no_nodes; k++) {
      ASSERT_EQ(m->nodes[k].number, k + 1);
      // emplace() reports false when the point is already there, and the printed number is then
      // the second node at that place.
      EXPECT_TRUE(at.emplace(position(&m->nodes[k]), k + 1).second) << "node " << k + 1;
   }

   const double (*local)[3] = HEXA_N27E54->node_local_coordinates;
   // Counts the elements at each node; its size is compared with the node count below, so a node
   // that no element uses is found.
   std::map<const _NODE *, int> used;
   std::map<std::vector<int>, int> faces;
   std::map<std::vector<int>, std::vector<const _NODE *>> face_nodes;
   double total = 0.0, block = 0.0;
   for (int k = 0; k < m->no_v_elements; k++) {
      _V_ELEMENT *e = &m->v_elements[k];
      ASSERT_EQ(e->number, k + 1);
      ASSERT_EQ(e->type, HEXA_N27E54);
      // every node where the library's reference node maps onto the cell
      const Point low = position(e->nodes[0]), high = position(e->nodes[6]);
      // A reference coordinate of -1, 0 or 1 must land on the low side, the middle or the high
      // side of the cell. In the cell from 1.5 to 3 the middle is 2.25.
      for (int n = 0; n < 27; n++) {
         used[e->nodes[n]]++;
         for (int a = 0; a < 3; a++)
            EXPECT_NEAR(position(e->nodes[n])[a],
                        low[a] + (local[n][a] + 1) / 2 * (high[a] - low[a]), 1e-12)
                << e->number << " node " << n << " axis " << a;
      }
      const double volume = library_volume(e);
      EXPECT_NEAR(volume, (high[0] - low[0]) * (high[1] - low[1]) * (high[2] - low[2]), 1e-12);
      total += volume;
      if (material_id_of(e) == 1) block += volume;
      // the nine nodes of each face: those on one side of the reference cube
      for (int axis = 0; axis < 3; axis++)
         for (double side : {-1.0, 1.0}) {
            std::vector<int>           key;
            std::vector<const _NODE *> nodes;
            for (int n = 0; n < 27; n++)
               if (local[n][axis] == side) {
                  key.push_back(e->nodes[n]->number);
                  nodes.push_back(e->nodes[n]);
               }
            // Nine nodes to a side confirms that the reference coordinates are exactly -1 and 1
            // there, as the comparison with side requires.
            ASSERT_EQ(key.size(), 9u);
            std::sort(key.begin(), key.end());
            // The key holds all nine nodes, so two cells match only if they share the edge and
            // centre nodes of the face as well as its corners.
            faces[key]++;
            face_nodes[key] = nodes;
         }
   }
   EXPECT_EQ((long)used.size(), (long)m->no_nodes);
   EXPECT_NEAR(total, 4.0 * 3.0 * 3.0, 1e-12);
   EXPECT_NEAR(block, 2.0 * 1.0 * 0.5, 1e-12);
   long shared = 0;
   for (const auto &[key, count] : faces) {
      ASSERT_LE(count, 2);
      if (count == 2)
         shared++;
      else
         EXPECT_TRUE(on_box_surface(face_nodes[key], box_low, box_high));
   }
   // The faces between neighbouring cells along x, y and z: 36 + 32 + 36 = 104. Without this count
   // a mesh with too few shared faces could go unnoticed.
   EXPECT_EQ(shared, (nx - 1) * ny * nz + nx * (ny - 1) * nz + nx * ny * (nz - 1));
}
