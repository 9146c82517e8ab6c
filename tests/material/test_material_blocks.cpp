// The material block, the B-H curve block (which an input may leave out),
// the conductivity-versus-temperature block and the play-model file: their
// count cards, empty forms read through with their echo, content this build
// lacks stops the run naming it, a refused count card is the card error with
// its number.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "material/bh_curve.h"
#include "material/material.h"
#include "material/play_model.h"
#include "material/t_depend_sigma.h"
#include "settings/run_settings.h"

static const std::string counts_header = "* NO_MAT_IDS *  EXTEND_TOTAL *  NO_SMAT_IDS \n";
static const std::string mat_header =
    "* MAT_ID  *  POTENTIAL * B_H_CURVE_ID * SIGMA * MU  * PACKING *  ANISOTROPY * IRON_LOSS * "
    "SIGMA_DEPEND_ID * EPS *\n";

static void read_materials() {
   read_mat_properties();
   printf("mats = %d smats = %d extend = %d tables %s\n", no_mat_properties, no_smat_properties,
          extend_total_potential_region_switch,
          mat_properties == nullptr && smat_properties == nullptr ? "empty" : "made");
}

static void read_materials_with_thin_elements() {
   thin_element_calculation = 1.0;
   read_materials();
}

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

static const std::string curves_header =
    "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
    "NO_T_DEPEND_B_H_MAGNET_CURVES *\n";

static void print_curve_counts() {
   printf("curves %d %d %d %d %d\n", no_b_h_curves, no_T_dependent_B_H_curves, no_b_h_curves2D,
          no_b_h_magnet_curves, no_T_depend_b_h_magnet_curves);
}

static void read_curves_linear() {
   read_B_H_curves();
   print_curve_counts();
}

static void read_curves_non_linear() {
   calculation.NON_LINEAR = 1;
   read_curves_linear();
}

static void read_curves_non_linear_with_temperatures() {
   calculation.TEMP_DEPEND = 1;
   read_curves_non_linear();
}

// The input already at its end, as after a last block that ended the file.
static void read_curves_at_end_of_input() {
   char rest[64];
   while (fgets(rest, sizeof rest, ffile_control_input->stream) != nullptr) {
   }
   read_curves_non_linear();
}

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

TEST(BHCurveBlock, IsotropicCurvesAreReadInNonLinearRuns) {
   expect_block_case({"two curves", "2 0 0 0 0\n5 2\n0 0\n10 1\n* curve 6 *\n6 2\n0 0\n20 2\n",
                      read_curves_non_linear, READ_THROUGH,
                      curves_header + "2 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n5 2\n" +
                          "*   H_AT/M     *      B_T    *\n0 0\n10 1\n" +
                          "* BH_CURVE_ID * NO_DATA *\n6 2\n*   H_AT/M     *      B_T    *\n" +
                          "0 0\n20 2\n",
                      "curves 2 0 0 0 0\n", 8});
}

TEST(BHCurveBlock, TablesStopNamingTheirKind) {
   const BlockCase cases[] = {
      {"temperature-dependent curves", "0 1 0 0 0\n", read_curves_non_linear_with_temperatures,
       NOT_BUILT, curves_header + "0 1 0 0 0\n", "the temperature-dependent B-H curves", 0},
      {"two-dimensional data", "0 0 1 0 0\n", read_curves_non_linear, NOT_BUILT,
       curves_header + "0 0 1 0 0\n", "the two-dimensional B-H data", 0},
      {"temperature-dependent magnet curves", "0 0 0 0 1\n",
       read_curves_non_linear_with_temperatures, NOT_BUILT, curves_header + "0 0 0 0 1\n",
       "the temperature-dependent magnet B-H curves", 0},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

TEST(BHCurveBlock, RefusedCountCard) {
   const BlockCase cases[] = {
      {"a negative count", "* c *\n* c *\n0 0 0 -1 0\n", read_curves_non_linear, CARD_ERROR,
       curves_header + "0 0 0 -1 0\n", "", 3},
      {"a count that is no number", "0 x\n", read_curves_linear, CARD_ERROR,
       curves_header + "0 x\n", "", 1},
      // Magnet curves announced that the block does not hold.
      {"magnet curves without their cards", "0 0 0 2 0\n", read_curves_non_linear, CARD_ERROR,
       curves_header + "0 0 0 2 0\n* BH_MAGNET_CURVE_ID * NO_DATA * ADD_EXTEND_POINT *\n", "", 1},
      // A blank line is no comment: the block is there, and its card is faulty.
      {"a blank line after comments", "* c *\n\n", read_curves_non_linear, CARD_ERROR,
       curves_header + "\n", "", 2},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

static const std::string sigma_header = "* NO_SIGMA_DEPENDENT_CURVES *\n";

static void read_sigma_tables() {
   read_Temperature_Dependent_Sigma();
   printf("tables %d\n", no_T_dependent_sigma_curves);
}

TEST(TemperatureDependentSigma, Block) {
   const BlockCase cases[] = {
      {"no table", "* NO_SIGMA_DEPENDENT_CURVES *\n0\n", read_sigma_tables, READ_THROUGH,
       sigma_header + "0\n", "tables 0\n", 2},
      {"tables are not built", "1\n* CURVE_ID *\n1 2 0\n", read_sigma_tables, NOT_BUILT,
       sigma_header + "1\n", "the temperature-dependent conductivity block", 0},
      {"a negative count", "-1\n", read_sigma_tables, CARD_ERROR, sigma_header + "-1\n", "", 1},
      {"the end of the input", "", read_sigma_tables, CARD_ERROR, sigma_header, "", 0},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

TEST(PlayModel, ShapeFileIsNotBuilt) {
   expect_block_case(
       {"shape file", "", readShapeFile, NOT_BUILT, "", "the play-model shape file", 0});
}
