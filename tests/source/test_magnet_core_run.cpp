// A permanent magnet driving an iron C-core across an air gap, through the
// real program on a KORVA mesh of bricks. The core (mu_r 5000) has a
// 20 x 20 mm section and runs round a 60 x 60 mm window; the magnet
// (mu_r 1.05, M = 1.2 T along the leg) fills l_m = 10 mm of one leg and
// the gap g lies on it. Half of the depth is meshed: Bn0 on z = 0 is the
// outer boundary's own condition. The magnetic circuit gives the gap
// B = Br l_m / (l_m + mu_r g); the flux that fringes round the gap's edges
// is what it leaves out, less as the gap closes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "source/c_core_mesh.h"
#include "source/magnet_run_support.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"

namespace {

using namespace core_mesh;
const double BR = 1.2, MU_MAGNET = 1.05;

std::string core_input() {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   return with_magnet_post_files(static_run_leading_cards(cards), 0) +
          c_core_magnet_cards(BR, 5000, MU_MAGNET);
}

// The mean By of the gap's elements (one layer of equal cells across the
// leg), T; NaN when the run failed.
double gap_B(double gap) {
   const KORVA_BRICKS mesh = c_core(gap);
   ScratchDirectory   dir;
   write_whole_file(dir.file("pre_geom"), mesh.text());
   write_whole_file(dir.file("input"), core_input());
   double seconds = 0.0;
   if (!timed_run(dir, &seconds)) return NAN;
   const auto B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
   int    number = 0, counted = 0;
   double sum = 0.0;
   for (int k = 0; k + 1 < (int)mesh.z.size(); k++)
      for (int j = 0; j + 1 < (int)mesh.y.size(); j++)
         for (int i = 0; i + 1 < (int)mesh.x.size(); i++) {
            number++;
            if (mesh.material(i, j, k) != GAP) continue;
            const auto found = B.find(number);
            EXPECT_NE(found, B.end()) << number;
            if (found == B.end()) continue;
            sum += found->second[1];
            counted++;
         }
   EXPECT_GT(counted, 0);
   return sum / counted;
}

double circuit_B(double gap) { return BR * MAGNET_LENGTH / (MAGNET_LENGTH + MU_MAGNET * gap); }

TEST(MagnetCoreRun, GapFluxDensityMeetsTheMagneticCircuitCloserAsTheGapCloses) {
   const double wide = gap_B(0.001), narrow = gap_B(0.0005);
   ASSERT_FALSE(std::isnan(wide) || std::isnan(narrow));
   const double wide_error = std::fabs(wide / circuit_B(0.001) - 1);
   const double narrow_error = std::fabs(narrow / circuit_B(0.0005) - 1);
   RecordProperty("gap_1mm_B", std::to_string(wide));
   RecordProperty("gap_1mm_error", std::to_string(wide_error));
   RecordProperty("gap_half_mm_error", std::to_string(narrow_error));
   EXPECT_NEAR(circuit_B(0.001), 1.086, 5e-4);
   // The fringing flux grows with g / 20 mm: 6.9 % at 1 mm, 4.0 % at 0.5 mm.
   EXPECT_LE(wide_error, 0.10) << wide;
   EXPECT_LE(narrow_error, 0.7 * wide_error) << narrow;
}

}   // namespace
