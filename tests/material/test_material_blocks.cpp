// The material block, the B-H curve block (which an input may leave out),
// the conductivity-versus-temperature block and the play-model file: their
// count cards, empty forms read through with their echo, content this build
// lacks stops the run naming it, a refused count card is the card error with
// its number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "material/bh_curve.h"
#include "material/bh_curve2D.h"
#include "material/material.h"
#include "material/play_model.h"
#include "material/t_depend_sigma.h"
#include "settings/run_settings.h"

// Control inputs are given as text to small functions that run a block reader and then print the
// globals it filled. A run is judged by how it ended, the echo in the check output, the printed
// line and the number of lines read, title lines included. Since the print comes after the reader
// returns, a refused card leaves no printed line, and the expected number is then that of the
// refused card. The expected echoes are built from the title constants, because the readers write
// their own titles whatever title the input carries, or when it carries none.
static const std::string counts_header = "* NO_MAT_IDS *  EXTEND_TOTAL *  NO_SMAT_IDS \n";
// Echoed ahead of the volume material cards. The input in Counts has just "* MAT_ID *" here, so a
// change of the reader's title text must be followed in this constant, not in the inputs.
static const std::string mat_header =
    "* MAT_ID  *  POTENTIAL * B_H_CURVE_ID * SIGMA * MU  * PACKING *  ANISOTROPY * IRON_LOSS * "
    "SIGMA_DEPEND_ID * EPS *\n";

// The tables count as empty when both pointers are still null, so one material of either kind is
// enough to print "made".
static void read_materials() {
   read_mat_properties();
   printf("mats = %d smats = %d extend = %d tables %s\n", no_mat_properties, no_smat_properties,
          extend_total_potential_region_switch,
          mat_properties == nullptr && smat_properties == nullptr ? "empty" : "made");
}

// The switch must be set before the read: with it on, the reader goes on after the material tables
// to a criterion card and a list of material ids. The setting must not outlast its case, since
// later cases end right after the count card.
static void read_materials_with_thin_elements() {
   thin_element_calculation = 1.0;
   read_materials();
}

// The numbers at the end count title lines but not what lies beyond the block: "NEXT" stays
// unread, so the first case gives 2. A count card may stop early, as "0 1" does, and the surface
// count is then 0. A criterion of 2.0 passes and 1.5 is refused at its own card, before the id
// list is read.
TEST(MaterialBlock, Counts) {
   const BlockCase cases[] = {
      {"no material of either kind", "* NO_MAT_IDS *\n0 0 0\nNEXT\n", read_materials,
       READ_THROUGH, counts_header + "0 0 0\n", "mats = 0 smats = 0 extend = 0 tables empty\n", 2},
      {"EXTEND_TOTAL is kept", "0 1\n", read_materials, READ_THROUGH, counts_header + "0 1\n",
       "mats = 0 smats = 0 extend = 1 tables empty\n", 1},
      {"a volume material", "1 0 0\n* MAT_ID *\n1 0 0 0 1 0 0 0 0 0\n", read_materials,
       READ_THROUGH, counts_header + "1 0 0\n" + mat_header + "1 0 0 0 1 0 0 0 0 0\n",
       "mats = 1 smats = 0 extend = 0 tables made\n", 3},
      {"a surface material", "0 0 1\n* SMAT *\n5 1 1 0\n", read_materials, READ_THROUGH,
       counts_header + "0 0 1\n* SMAT_ID  * SIGMA *   MU  * THICK *\n5 1 1 0\n",
       "mats = 0 smats = 1 extend = 0 tables made\n", 3},
      // the count is held against the cards that follow before it sizes the table
      {"two surface materials announced, none there", "0 0 2\n", read_materials, CARD_ERROR,
       counts_header + "0 0 2\n", "", 1},
      {"a thin-element region", "0 0 0\n* THIN_CRITERION *\n2.0 1\n3\n",
       read_materials_with_thin_elements, READ_THROUGH,
       counts_header + "0 0 0\n* THIN_CRITERION * NO_MAT_IDS *\n2.0 1\n* MAT_IDS *\n3\n",
       "mats = 0 smats = 0 extend = 0 tables empty\n", 4},
      {"a thin-element criterion below 2", "0 0 0\n1.5 1\n3\n",
       read_materials_with_thin_elements, CARD_ERROR,
       counts_header + "0 0 0\n* THIN_CRITERION * NO_MAT_IDS *\n1.5 1\n", "", 2},
      {"EXTEND_TOTAL 2", "0 2 0\n", read_materials, CARD_ERROR, counts_header + "0 2 0\n", "", 1},
      {"a negative volume count", "-1 0 0\n", read_materials, CARD_ERROR,
       counts_header + "-1 0 0\n", "", 1},
      {"a negative surface count", "* c *\n0 0 -1\n", read_materials, CARD_ERROR,
       counts_header + "0 0 -1\n", "", 2},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// The order of these five titles is the order of the numbers on the count card and in the line of
// print_curve_counts.
static const std::string curves_header =
    "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
    "NO_T_DEPEND_B_H_MAGNET_CURVES *\n";

// Prints the counts as the reader stored them, which need not be those on the card: "3 1 2 4 5"
// without TEMP_DEPEND prints as 3 0 2 4 0.
static void print_curve_counts() {
   printf("curves %d %d %d %d %d\n", no_b_h_curves, no_T_dependent_B_H_curves, no_b_h_curves2D,
          no_b_h_magnet_curves, no_T_depend_b_h_magnet_curves);
}

// Leaves calculation untouched and so relies on NON_LINEAR being off at the start of the run. The
// counts are then stored, but the curve cards behind them stay unread.
static void read_curves_linear() {
   read_B_H_curves();
   print_curve_counts();
}

// NON_LINEAR has to be set before the reader is called, as it decides whether the curve cards
// after the counts are read.
static void read_curves_non_linear() {
   calculation.NON_LINEAR = 1;
   read_curves_linear();
}

// TEMP_DEPEND makes the reader keep the second and fifth counts and read their sets; without it
// both are stored as 0. It is added on top of NON_LINEAR, since a linear run reads no tables.
static void read_curves_non_linear_with_temperatures() {
   calculation.TEMP_DEPEND = 1;
   read_curves_non_linear();
}

// The input already at its end, as after a last block that ended the file.
static void read_curves_at_end_of_input() {
   char rest[64];
   // Reading until fgets returns null leaves the stream with its end-of-file state already set,
   // unlike a fresh empty input, where the reader's own first read finds the end. A line longer
   // than the buffer just takes several turns. The lines taken here bypass the card counter, so
   // the case expects 0 cards although the input held one line.
   while (fgets(rest, sizeof rest, ffile_control_input->stream) != nullptr) {
   }
   read_curves_non_linear();
}

// The echo tells an empty block from a missing one: five zeros leave the title and the card, while
// a missing block leaves neither and still gives five zero counts. Comment lines passed on the way
// to the end are counted as cards. The last case follows one that turned TEMP_DEPEND on and
// expects it off again, so the cases must not share settings.
TEST(BHCurveBlock, EmptyOrMissing) {
   const BlockCase cases[] = {
      {"five counts 0", "* NO_CURVES *\n0 0 0 0 0\nNEXT\n", read_curves_non_linear, READ_THROUGH,
       curves_header + "0 0 0 0 0\n", "curves 0 0 0 0 0\n", 2},
      {"an empty input", "", read_curves_non_linear, READ_THROUGH, "", "curves 0 0 0 0 0\n", 0},
      {"only comment lines are left, and counted", "* end of input *\n  * more *\n",
       read_curves_non_linear, READ_THROUGH, "", "curves 0 0 0 0 0\n", 2},
      {"the input already at its end", "x\n", read_curves_at_end_of_input, READ_THROUGH, "",
       "curves 0 0 0 0 0\n", 0},
      {"a linear run reads no table", "3 1 2 4 5\n* B_H *\n1 10\n", read_curves_linear,
       READ_THROUGH, curves_header + "3 1 2 4 5\n", "curves 3 0 2 4 0\n", 1},
      {"temperature counts kept only with TEMP_DEPEND", "0 0 0 0 0\n",
       read_curves_non_linear_with_temperatures, READ_THROUGH, curves_header + "0 0 0 0 0\n",
       "curves 0 0 0 0 0\n", 1},
      {"temperature sets ignored without TEMP_DEPEND", "0 2 0 0 3\n", read_curves_non_linear,
       READ_THROUGH, curves_header + "0 2 0 0 3\n", "curves 0 0 0 0 0\n", 1},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// The second curve has a title line of its own in the input and the first has none; both get the
// reader's titles in the echo. The input's "* curve 6 *" is not echoed but is counted, which makes
// 8 cards: the count card, three for curve 5 and four for curve 6.
TEST(BHCurveBlock, IsotropicCurvesAreReadInNonLinearRuns) {
   expect_block_case({"two curves", "2 0 0 0 0\n5 2\n0 0\n10 1\n* curve 6 *\n6 2\n0 0\n20 2\n",
                      read_curves_non_linear, READ_THROUGH,
                      curves_header + "2 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n5 2\n" +
                          "*   H_AT/M     *      B_T    *\n0 0\n10 1\n" +
                          "* BH_CURVE_ID * NO_DATA *\n6 2\n*   H_AT/M     *      B_T    *\n" +
                          "0 0\n20 2\n",
                      "curves 2 0 0 0 0\n", 8});
}

// A magnet curve must end at its remanence, H = 0, which a common H grid of
// values above 0 cannot hold: a magnet set must give every curve its own
// points.
TEST(BHCurveBlock, TemperatureDependentMagnetSetsNeedTheirOwnCurves) {
   // The last number on the set card, TYPE 0, chooses the common H grid. The set is refused at
   // that card, number 2, so the temperatures after it are neither read nor echoed.
   expect_block_case({"a magnet set on one H grid", "0 0 0 0 1\n1 2 2 0\n20 120\n",
                      read_curves_non_linear_with_temperatures, CARD_ERROR,
                      curves_header + "0 0 0 0 1\n" +
                          "* BH_CURVE_ID * NO_DATA * NO_CURVES * TYPE * \n1 2 2 0\n",
                      "", 2});
}

// A set of two curves on one H grid, each row one list, and its Bm table:
// every title as the reader writes it, every line echoed.
TEST(BHCurveBlock, TemperatureDependentSetIsRead) {
   // The set card "4 2 2 0" announces two rows and two curves, so a row such as "10 1 0.9" holds
   // one H and a B for each of the temperatures 20 and 120. "3 100" then announces three Bm
   // values, given as a line of temperatures and a line of Bm. With the count card that makes 8
   // cards.
   expect_block_case({"one set", "0 1 0 0 0\n4 2 2 0\n20 120\n0 0 0\n10 1 0.9\n3 100\n0 100 200\n1.8 1.7 1.6\n",
                      read_curves_non_linear_with_temperatures, READ_THROUGH,
                      curves_header + "0 1 0 0 0\n" +
                          "* BH_CURVE_ID * NO_DATA * NO_CURVES * TYPE * \n4 2 2 0\n" +
                          "* TEMPERATURE *\n20 120\n" +
                          "*   H_AT/M     *      B_T    *\n0 0 0\n10 1 0.9\n" +
                          "* NO_BM_DATA *  HM    *\n3 100\n" + "*   TEMPERATURE     *\n0 100 200\n" +
                          "*  BM     *\n1.8 1.7 1.6\n",
                      "curves 0 1 0 0 0\n", 8});
}

// The card is checked in linear runs too, as the case with "x" shows, although no table would be
// read. The count 2147483647 is the largest 32-bit int, so comparing it with the cards left must
// not overflow. The blank line contrasts with EmptyOrMissing, where comments followed by the end
// of the input read through.
TEST(BHCurveBlock, RefusedCountCard) {
   const BlockCase cases[] = {
      {"a negative count", "* c *\n* c *\n0 0 0 -1 0\n", read_curves_non_linear, CARD_ERROR,
       curves_header + "0 0 0 -1 0\n", "", 3},
      {"a count that is no number", "0 x\n", read_curves_linear, CARD_ERROR,
       curves_header + "0 x\n", "", 1},
      // Magnet curves announced that the block does not hold: the count
      // is refused before it sizes anything.
      {"magnet curves without their cards", "0 0 0 2 0\n", read_curves_non_linear, CARD_ERROR,
       curves_header + "0 0 0 2 0\n", "", 1},
      {"2D curves beyond the cards left", "0 0 2147483647 0 0\n1 2\n", read_curves_non_linear,
       CARD_ERROR, curves_header + "0 0 2147483647 0 0\n", "", 1},
      // A blank line is no comment: the block is there, and its card is faulty.
      {"a blank line after comments", "* c *\n\n", read_curves_non_linear, CARD_ERROR,
       curves_header + "\n", "", 2},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

static const std::string sigma_header = "* NO_SIGMA_DEPENDENT_CURVES *\n";

// The printed line appears only if the reader returns, so its absence marks a refused block.
static void read_sigma_tables() {
   read_Temperature_Dependent_Sigma();
   printf("tables %d\n", no_T_dependent_sigma_curves);
}

// Unlike the B-H curve block, this one may not be left out once its reader is called: an empty
// input is a card error. The title is echoed before the first read, so it stands in the check
// output even then, with card number 0.
TEST(TemperatureDependentSigma, Block) {
   const BlockCase cases[] = {
      {"no table", "* NO_SIGMA_DEPENDENT_CURVES *\n0\n", read_sigma_tables, READ_THROUGH,
       sigma_header + "0\n", "tables 0\n", 2},
      {"a negative count", "-1\n", read_sigma_tables, CARD_ERROR, sigma_header + "-1\n", "", 1},
      {"the end of the input", "", read_sigma_tables, CARD_ERROR, sigma_header, "", 0},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// A table's values are held against what the rise and the matrices need:
// the refused card is the one that carries the faulty value.
TEST(TemperatureDependentSigma, Tables) {
   // These two lines are cards 1 and 2, so a table's own first line is card 3. For the zero
   // conductivity, "1 2 0" is card 3, "20 1e6" card 4 and the faulty "120 0" card 5. TYPE 1 puts a
   // density card before the rows and a heat capacity in their third column, which moves the rows
   // on by one card.
   const std::string head = "1\n* CURVE_ID * NO_DATA * TYPE *\n";
   static const struct {
      const char *name, *table;
      int         tables, card;   // card 0: read through; the title lines count
   } cases[] = {
       {"conductivity only", "1 2 0\n* T *\n20 1e6\n120 5e5\n", 1, 0},
       {"with heat capacity", "1 2 1\n* D *\n8900\n* T *\n20 1e6 385\n120 5e5 400\n", 1, 0},
       {"a zero CURVE_ID", "0 2 0\n20 1e6\n120 5e5\n", 0, 3},
       {"a single row", "1 1 0\n20 1e6\n120 5e5\n", 0, 3},
       {"TYPE 2", "1 2 2\n20 1e6\n120 5e5\n", 0, 3},
       {"a zero density", "1 2 1\n0\n20 1e6 385\n120 5e5 400\n", 0, 4},
       {"a zero conductivity", "1 2 0\n20 1e6\n120 0\n", 0, 5},
       {"a negative heat capacity", "1 2 1\n8900\n20 1e6 -1\n120 5e5 400\n", 0, 5},
       {"falling temperatures", "1 3 0\n20 1e6\n120 5e5\n100 6e5\n", 0, 6},
       {"rows missing", "1 3 0\n20 1e6\n120 5e5\n", 0, 3},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(head + c.table, [] {
         read_Temperature_Dependent_Sigma();
         printf("tables %d rise %d\n", no_T_dependent_sigma_curves,
                IsCalculateAdiabaticTemperatureRise());
      });
      if (c.card == 0) {
         EXPECT_EQ(run.child.status, 0) << run.child.err;
         // Searching backwards from position 0 can match only at the start, so this tests the
         // beginning of the output. The value after "rise" is left open.
         EXPECT_EQ(run.child.out.rfind("tables 1 rise ", 0), 0u) << run.child.out;
         continue;
      }
      EXPECT_EQ(run.child.status, 1);
      // The words after the number keep card 3 from matching a message about card 30.
      const std::string error = "Error in card No." + std::to_string(c.card) + " in file";
      EXPECT_NE(run.check.find(error), std::string::npos) << run.check;
   }
}

// A shape file that ends its model list at once reads through when no
// material asks for a model; the lines after the end are never read.
TEST(PlayModel, ShapeFileEndsAtANegativeId) {
   // The control input is empty because the models come from a file of their own. The line "-1"
   // gives no dimension, and the echo shows 2 for it.
   const CardRun run = run_block_reader("", [] {
      // Has to be written before readShapeFile looks for it, inside the same run. The second line
      // would be a faulty card if the reader went past the negative id.
      write_whole_file(std::string(run_directory) + "shape", "-1\nnot a card\n");
      readShapeFile();
   });
   EXPECT_EQ(run.child.status, 0) << run.child.err;
   EXPECT_NE(run.check.find("* File shape start. *\n* PlayModel_ID * dimension*\n-1   2\n"),
             std::string::npos)
       << run.check;
   EXPECT_NE(run.check.find("* File shape end *  0 cards are read."), std::string::npos) << run.check;
}

// ---- two-dimensional data sets -------------------------------------------------------------

static const std::string set_header = "* BH_2D_ID * NO_B_DATA * NO_ANGLE_DATA * TYPE *\n";

// Every value is followed by a tab, the last of a row too, so the rows built from this end in a
// tab and a line break.
static std::string e15(double v) {
   char text[40];
   snprintf(text, sizeof text, "%15.5e\t", v);
   return text;
}

// The converted tables of a set of three directions: the rows as echoed.
static std::string echo_of_three_directions(const double (*Hr)[3], const double (*Ht)[3]) {
   // The arrays are indexed by flux density, then by direction. The row index also serves as the
   // flux density itself, so this fits only sets whose rows are at B = 0, 1 and 2, with directions
   // 0, 45 and 90 degrees.
   std::string s = "**** Input B-Hr, Ht relations ********************\nHr\n\t"
                   "0.0e+00\t4.5e+01\t9.0e+01\t\n";
   for (int j = 0; j < 3; j++) s += e15(j) + e15(Hr[j][0]) + e15(Hr[j][1]) + e15(Hr[j][2]) + "\n";
   s += "Htheta\n\t0.0e+00\t4.5e+01\t9.0e+01\t\n";
   for (int j = 0; j < 3; j++) s += e15(j) + e15(Ht[j][0]) + e15(Ht[j][1]) + e15(Ht[j][2]) + "\n";
   return s;
}

// Reads set 0 without looking at the count, so an input that reads through must hold at least one
// set. The two initial values are H over B at the first row above zero, at 0 and at 90 degrees:
// for set 3 they are 100 / 1 and 30 / 1.
static void print_first_set() {
   read_curves_non_linear();
   const _B_H_CURVE2D &c = b_h_curves2D[0];
   printf("set %d: %d points, %d directions, nu %.6g %.6g\n", c.id, c.no_B_data, c.no_angle_data,
          c.nu_initial_rolling, c.nu_initial_transverse);
}

TEST(BHCurveBlock, TwoDimensionalSetsAreStoredAlongAndAcrossB) {
   const double r = 1 / std::sqrt(2.0);
   // Rolling x and transverse y: at 45 degrees (x + y)/sqrt 2 along B and
   // (y - x)/sqrt 2 across it; at 0 and 90 degrees H along B alone.
   const double Hr[3][3] = {{0, 0, 0}, {100, 220 * r, 30}, {400, 400 * r, 60}};
   // At B = 1 and 45 degrees the input has x = 200 and y = 20, which gives 220 r along B and (20 -
   // 200) r = -180 r across it. At 0 and 90 degrees the across part is dropped although the rows
   // hold 10 and 300 there. These zeros are matched as printed text, so a rounding remainder or a
   // negative zero would show.
   const double Ht[3][3] = {{0, 0, 0}, {0, -180 * r, 0}, {0, -300 * r, 0}};
   const std::string rows = "0 0 0 0\n1 100 200 300\n2 400 350 600\n"
                            "0 0 0 0\n1 10 20 30\n2 40 50 60\n";
   expect_block_case({"components", "0 0 1 0 0\n* set *\n3 3 3 0\n" + rows, print_first_set,
                      READ_THROUGH,
                      curves_header + "0 0 1 0 0\n" + set_header + "3 3 3 0\n" +
                          "*  B(T)     * H_ROLLING(0deg)(A/m) **** H_ROLLING(90deg) *\n"
                          "0 0 0 0\n1 100 200 300\n2 400 350 600\n"
                          "*  B(T)     * H_TRANSVERSE(0deg)(A/m) **** H_TRANSVERSE(90deg) *\n"
                          "0 0 0 0\n1 10 20 30\n2 40 50 60\n" +
                          echo_of_three_directions(Hr, Ht),
                      "curves 0 0 1 0 0\nset 3: 3 points, 3 directions, nu 100 30\n", 9});
   // Magnitude and angle: 0 degrees at the first direction is H along B;
   // H along rolling for B at 45 degrees has equal parts along and across.
   const double Hm[3][3] = {{0, 0, 0}, {100, 200 * r, 300}, {400, 500 * r, 600}};
   // The input angles are measured from the rolling direction, not from B. For B at 45 degrees, H
   // = 200 at angle 0 gives 200 cos(-45) = 200 r along B and 200 sin(-45) = -200 r across it. At
   // 90 degrees the angle 90 puts H wholly along B.
   const double Ha[3][3] = {{0, 0, 0}, {0, -200 * r, 0}, {0, -500 * r, 0}};
   const std::string polar = "0 0 0 0\n1 100 200 300\n2 400 500 600\n"
                             "0 0 0 0\n1 0 0 90\n2 0 0 90\n";
   expect_block_case({"magnitudes and angles", "0 0 1 0 0\n4 3 3 1\n" + polar, print_first_set,
                      READ_THROUGH,
                      curves_header + "0 0 1 0 0\n" + set_header + "4 3 3 1\n" +
                          "*  B(T)     * H_ABS(0deg)(A/m) **** H_ABS(90deg) *\n"
                          "0 0 0 0\n1 100 200 300\n2 400 500 600\n"
                          "*  B(T)     * H_ANGLE(0deg)(A/m) **** H_ANGLE(90deg) *\n"
                          "0 0 0 0\n1 0 0 90\n2 0 0 90\n" +
                          echo_of_three_directions(Hm, Ha),
                      "curves 0 0 1 0 0\nset 4: 3 points, 3 directions, nu 100 300\n", 8});
}

TEST(BHCurveBlock, TwoDimensionalRowsOfElevenAndTen) {
   // Nineteen directions: rows of 20 numbers, one line or 11 and 9.
   std::string zero_row = "0", row = "1", split = "1";
   for (int i = 0; i < 19; i++) {
      zero_row += " 0";
      row += " " + std::to_string(100 + i);
      // The break before value 10 leaves the flux density and ten values on the first line, 11
      // numbers, and the other nine on the second.
      split += (i == 10 ? "\n" : " ") + std::to_string(100 + i);
   }
   const std::string input = "0 0 1 0 0\n1 2 19 0\n" + zero_row + "\n" + row + "\n" + zero_row +
                             "\n" + split + "\n";
   const CardRun run = run_block_reader(input, print_first_set);
   EXPECT_EQ(run.child.status, 0) << run.check;
   // The 118 is the last value of the transverse row, which was given in two lines, so it comes
   // out right only if the second line was joined to the first.
   EXPECT_NE(run.child.out.find("set 1: 2 points, 19 directions, nu 100 118"), std::string::npos)
       << run.child.out;
   // A first line of 10 numbers does not make a row of 20.
   std::string short_first = "1";
   // Breaking one value earlier leaves 10 numbers on the first line and 10 on the second. The
   // total is still 20, so it is the split that is refused, not the amount.
   for (int i = 0; i < 19; i++) short_first += (i == 9 ? "\n" : " ") + std::to_string(100 + i);
   const CardRun refused = run_block_reader("0 0 1 0 0\n1 2 19 0\n" + zero_row + "\n" + short_first +
                                                "\n" + zero_row + "\n" + row + "\n",
                                            print_first_set);
   EXPECT_EQ(refused.child.status, 1);
   EXPECT_NE(refused.check.find("Error in card No."), std::string::npos);
}

TEST(BHCurveBlock, RefusedTwoDimensionalSets) {
   // Two tables of two rows for two directions, valid in themselves, so that a case using them
   // fails for its set card alone.
   const std::string good = "0 0 0\n1 1 1\n0 0 0\n1 1 1\n";
   const BlockCase cases[] = {
      {"one flux density", "0 0 1 0 0\n1 1 2 0\n0 0 0\n0 0 0\n", read_curves_non_linear,
       CARD_ERROR, "", "", 2},
      {"TYPE 2", "0 0 1 0 0\n1 2 2 2\n" + good, read_curves_non_linear, CARD_ERROR, "", "", 2},
      {"an id of 0", "0 0 1 0 0\n0 2 2 0\n" + good, read_curves_non_linear, CARD_ERROR, "", "", 2},
      {"row 0 not zero", "0 0 1 0 0\n1 2 2 0\n0 5 0\n1 1 1\n0 0 0\n1 1 1\n",
       read_curves_non_linear, CARD_ERROR, "", "", 3},
      {"a flux density that does not rise",
       "0 0 1 0 0\n1 3 2 0\n0 0 0\n1 1 1\n1 2 2\n0 0 0\n1 1 1\n2 2 2\n",
       read_curves_non_linear, CARD_ERROR, "", "", 5},
      {"a negative rolling value", "0 0 1 0 0\n1 2 2 0\n0 0 0\n1 -1 1\n0 0 0\n1 1 1\n",
       read_curves_non_linear, CARD_ERROR, "", "", 4},
      {"an angle beyond 90", "0 0 1 0 0\n1 2 2 1\n0 0 0\n1 1 1\n0 0 0\n1 0 91\n",
       read_curves_non_linear, CARD_ERROR, "", "", 6},
      {"rows announced that are not there", "0 0 1 0 0\n1 2000000 2 0\n" + good,
       read_curves_non_linear, CARD_ERROR, "", "", 2},
      {"directions announced that are not there", "0 0 1 0 0\n1 2 2000000000 0\n" + good,
       read_curves_non_linear, CARD_ERROR, "", "", 2},
   };
   // The empty echo and output in these cases are placeholders that are not compared, which is why
   // the loop makes its own checks instead of calling expect_block_case. It looks for the refused
   // card's number and for the absence of the counts line, which is printed once the reader has
   // returned.
   for (const BlockCase &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, c.body);
      EXPECT_EQ(run.child.status, 1) << run.check;
      const std::string tail = "Error in card No." + std::to_string(c.cards) + " in file input\n";
      EXPECT_EQ(run.child.out.find("curves"), std::string::npos);   // the block never ended
      EXPECT_NE(run.check.find(tail), std::string::npos) << run.check;
   }
}
