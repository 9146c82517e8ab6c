// The result blocks of the control input that follow the print cards: each
// is read through in its empty form (and clears its print switch where it
// has one), stops the run naming the block at any content, and refuses a
// faulty count card with its card number. The iron-loss card is read in full.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "output/iron_loss.h"
#include "output/nodal_force_region.h"
#include "output/output_control.h"

static const std::string region_header = "* NO_FORCE_REGIONS *\n";
static const std::string iron_loss_header = "* FREQUENCY * ALPHA * BETA * GAMMA *\n";

static void read_regions() {
   read_nodal_force_region_data();
   printf("regions %s\n", nodal_force_regions == nullptr ? "absent" : "present");
}

TEST(ResultBlocks, NodalForceRegions) {
   const BlockCase cases[] = {
      {"no region leaves the regions absent", "* NO_FORCE_REGIONS *\n0\nNEXT\n", read_regions,
       READ_THROUGH, region_header + "0\n", "regions absent\n", 2},
      {"regions are not built", "1\n* NO_MAT_IDS *\n1\n", read_regions, NOT_BUILT,
       region_header + "1\n", "the nodal-force region block", 0},
      {"a negative count", "-1\n", read_regions, CARD_ERROR, region_header + "-1\n", "", 1},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

TEST(ResultBlocks, RegionBindingWithoutRegionsDoesNothing) {
   const CardRun run = run_block_reader("", set_mat_pointers_to_nodal_force_region);
   expect_read_through(run, "", "", 0);
}

static void read_iron_loss_card() {
   read_iron_loss_Bmax_parm();
   printf("%g %g %g %g\n", iron_loss_calc.FREQUENCY, iron_loss_calc.ALPHA, iron_loss_calc.BETA,
          iron_loss_calc.GAMMA);
}

static void read_iron_loss_in_fft_run() {
   static FFT_CONTROL fft = {60.0, nullptr, 0};
   fft_control = &fft;
   read_iron_loss_card();
}

TEST(ResultBlocks, IronLossCard) {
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
