// The result blocks of the control input that follow the print cards: each
// is read through in its empty form (and clears its print switch where it
// has one), stops the run naming the block at any content, and refuses a
// faulty count card with its card number. The nodal-force regions and the
// iron-loss card are read in full.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "output/iron_loss.h"
#include "output/nodal_force_region.h"
#include "output/output_control.h"

// Feeds short card texts to the readers of the nodal-force regions and the iron-loss card, and
// compares the echo, the printed result, the outcome and the number of lines consumed. A small
// wrapper calls each reader and then prints the global it filled, so stdout shows the stored
// values. The echo carries these full headers even where the input shortens or omits its own
// header lines.
static const std::string region_header = "* NO_FORCE_REGIONS *\n";
static const std::string iron_loss_header = "* FREQUENCY * ALPHA * BETA * GAMMA *\n";

// Prints what the reader stored, one line per region. A count of 0 leaves the pointer null, so
// that is tested before the loop. On a card error the run stops inside the reader and nothing is
// printed, hence the empty expected output of those cases.
static void read_regions() {
   read_nodal_force_region_data();
   if (nodal_force_regions == nullptr) {
      printf("regions absent\n");
      return;
   }
   for (int i = 0; i < nodal_force_regions->no_regions; i++) {
      const _NODAL_FORCE_REGION &r = nodal_force_regions->regions[i];
      printf("region %d:", i + 1);
      for (int k = 0; k < r.no_mats; k++) printf(" %d", r.mats[k].id);
      printf("\n");
   }
}

// Builds one card line of consecutive ids with a newline after the last: ids_from(21, 23) gives
// "21 22 23\n". If first exceeds last the result is empty, without a newline.
static std::string ids_from(int first, int last) {
   std::string line;
   for (int id = first; id <= last; id++) line += std::to_string(id) + (id < last ? " " : "\n");
   return line;
}

TEST(ResultBlocks, NodalForceRegions) {
   const std::string ids_header = "* NO_MAT_IDS *\n";
   const std::string list_header = "* MAT_IDS *\n";
   // 23 ids fill lines of 10, 10 and 3. With the cards 2, 23, 1 and 7 and the two header lines
   // that makes the 9 lines expected below.
   const std::string lines_23 = ids_from(1, 10) + ids_from(11, 20) + ids_from(21, 23);
   const BlockCase cases[] = {
      {"no region leaves the regions absent", "* NO_FORCE_REGIONS *\n0\nNEXT\n", read_regions,
       READ_THROUGH, region_header + "0\n", "regions absent\n", 2},
      {"23 ids on lines of 10, 10 and 3, then a second region",
       "2\n* NO_MAT_IDS *\n23\n* MAT_IDS *\n" + lines_23 + "1\n7\nNEXT\n", read_regions,
       READ_THROUGH,
       region_header + "2\n" + ids_header + "23\n" + list_header + lines_23 + ids_header + "1\n" +
           list_header + "7\n",
       "region 1: " + ids_from(1, 23).substr(0, ids_from(1, 23).size() - 1) + "\nregion 2: 7\n", 9},
      {"nine ids on the first line of 23", "1\n23\n" + ids_from(1, 9) + ids_from(10, 19),
       read_regions, CARD_ERROR,
       region_header + "1\n" + ids_header + "23\n" + list_header + ids_from(1, 9), "", 3},
      {"a region without materials", "1\n0\n", read_regions, CARD_ERROR,
       region_header + "1\n" + ids_header + "0\n", "", 2},
      {"a material id of 0", "1\n2\n3 0\n", read_regions, CARD_ERROR,
       region_header + "1\n" + ids_header + "2\n" + list_header + "3 0\n", "", 3},
      {"a negative count", "-1\n", read_regions, CARD_ERROR, region_header + "-1\n", "", 1},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// Reading accepts id 4, as it only refuses ids such as 0; the lookup among the materials happens
// in the binding call, which must follow the read.
TEST(ResultBlocks, RegionOfAnUnknownMaterialStopsAtBinding) {
   const CardRun run = run_block_reader("1\n1\n4\n", [] {
      read_nodal_force_region_data();
      set_mat_pointers_to_nodal_force_region();
   });
   EXPECT_EQ(run.child.status, 1);
   EXPECT_NE(run.check.find("***** mat_property 4 is not found. \n"), std::string::npos) << run.check;
}

// With no regions read, the binding must accept the null pointer, echo nothing and consume no
// line.
TEST(ResultBlocks, RegionBindingWithoutRegionsDoesNothing) {
   const CardRun run = run_block_reader("", set_mat_pointers_to_nodal_force_region);
   expect_read_through(run, "", "", 0);
}

// Prints the values after the reader's defaults are applied: the card "50 0 0 0" comes out as "50
// 2 2 2".
static void read_iron_loss_card() {
   read_iron_loss_Bmax_parm();
   printf("%g %g %g %g\n", iron_loss_calc.FREQUENCY, iron_loss_calc.ALPHA, iron_loss_calc.BETA,
          iron_loss_calc.GAMMA);
}

// The control is static because fft_control keeps its address after the return. With it set, the
// reader leaves the card "50 1 1 1" unread and takes 60 from the control, with exponents of 2.
static void read_iron_loss_in_fft_run() {
   static FFT_CONTROL fft = {60.0, nullptr, 0};
   fft_control = &fft;
   read_iron_loss_card();
}

TEST(ResultBlocks, IronLossCard) {
   // A zero or missing exponent becomes 2, but a zero or missing frequency is an error. Negative,
   // infinite and NaN entries are refused after the card is echoed; at the end of the input only
   // the header has been echoed.
   const BlockCase cases[] = {
      {"exponents given as 0 are the square law", "* FREQUENCY *\n50 0 0 0\nNEXT\n",
       read_iron_loss_card, READ_THROUGH, iron_loss_header + "50 0 0 0\n", "50 2 2 2\n", 2},
      {"exponents kept as given", "60 1.5 2.5 1\n", read_iron_loss_card, READ_THROUGH,
       iron_loss_header + "60 1.5 2.5 1\n", "60 1.5 2.5 1\n", 1},
      {"missing exponents read as 0", "400\n", read_iron_loss_card, READ_THROUGH,
       iron_loss_header + "400\n", "400 2 2 2\n", 1},
      {"an FFT run reads no card", "50 1 1 1\n", read_iron_loss_in_fft_run, READ_THROUGH, "",
       "60 2 2 2\n", 0},
      {"a zero frequency", "0 2 2 2\n", read_iron_loss_card, CARD_ERROR,
       iron_loss_header + "0 2 2 2\n", "", 1},
      {"a missing frequency", "\n", read_iron_loss_card, CARD_ERROR, iron_loss_header + "\n", "",
       1},
      {"a negative exponent", "50 2 -1 2\n", read_iron_loss_card, CARD_ERROR,
       iron_loss_header + "50 2 -1 2\n", "", 1},
      {"an infinite frequency", "inf 2 2 2\n", read_iron_loss_card, CARD_ERROR,
       iron_loss_header + "inf 2 2 2\n", "", 1},
      {"an infinite exponent", "50 2 2 inf\n", read_iron_loss_card, CARD_ERROR,
       iron_loss_header + "50 2 2 inf\n", "", 1},
      {"a NaN exponent", "50 nan\n", read_iron_loss_card, CARD_ERROR,
       iron_loss_header + "50 nan\n", "", 1},
      {"the end of the input", "* FREQUENCY *\n", read_iron_loss_card, CARD_ERROR,
       iron_loss_header, "", 1},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}
