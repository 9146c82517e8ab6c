// The direct-current mode (POTENTIAL 4) through the real program: a bar of
// square section s = 20 mm and length h = 20 mm, sigma = 1 MS/m, in a
// uniform field along the bar that rises at 1 T/s. The eddy currents are
// the Saint-Venant torsion problem of the section: loss
// sigma dB/dt^2 h J_t / 4 with J_t = 0.140577015 s^4 the square's torsion
// constant. Three steps of a transient run; the loss of the last printed
// step within 2 % at 8 cells across, and the error at least halved at 16.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "source/program_run_support.h"

namespace {

const double SIGMA = 1e6, S = 0.02, H = 0.02;

std::string control_input(int cells) {
   STATIC_RUN_CARDS cards;
   cards.potential = 4;
   cards.tree_gauge = -1, cards.regularization = 1;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "TEMP_DEPEND * STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n",
                "TEMP_DEPEND * STEADY_CURRENT *\n0 0 0 1 0 0 0 0\n");
   // Three Gauss points per direction: the edge integrals still take one.
   s = replaced(s, "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n",
                "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n3 3 0\n");
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n",
                "CYCLE_OPTION *\n3 0.0 0.1 0 0 0 0 0 0 0\n");
   s = replaced(s, "ALL_STEP_OUTPUT * CONT *\n1 1 1 0 0 0 0\n", "ALL_STEP_OUTPUT * CONT *\n1 3 1 1 0 0 0\n");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n");
   s = replaced(s, "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n", "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n");
   // The field along z is the same at every height: one cell along the bar.
   const std::string across = "-2 " + std::to_string(cells) + " -2";
   std::ostringstream m, materials;
   m << block_mesh_cards("-0.03 -0.01 0.01 0.03", {across, across, "-2 1 -2"});
   for (int k = 0; k < 6; k++) m << "* DIVISION_RATIO *\n1 1\n";
   materials << "1 0 0 " << SIGMA << " 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n";
   m << material_cards(2, materials.str());
   // The amplitude t: a field rising at 1 T/s.
   std::string closing = static_run_closing_cards("COIL 1 1 1 0 0 1 0\nUNIF 0 0 1 0\n");
   closing = replaced(closing, "1.0 0 0 0 0 0 0\n", "0 1.0 0 0 0 0 0\n");
   return s + m.str() + closing;
}

struct RESULT {
   double loss = NAN;
   std::string check;
};

RESULT run(int cells) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(cells));
   RESULT r;
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "");
   const std::string listing = read_whole_file(dir.file("output"));
   const std::string key = "        Total      ";
   const size_t at = listing.rfind(key);
   if (at != std::string::npos) r.loss = std::strtod(listing.c_str() + at + key.size(), nullptr);
   r.check = read_whole_file(dir.file("check"));
   return r;
}

TEST(DirectCurrentRun, TorsionLossOfASquareBar) {
   const double truth = SIGMA * 1.0 * H * 0.140577015 * std::pow(S, 4) / 4;
   EXPECT_NEAR(truth, 1.12462e-4, 1e-9);
   const RESULT coarse = run(8), fine = run(16);
   const double coarse_error = std::fabs(coarse.loss / truth - 1), fine_error = std::fabs(fine.loss / truth - 1);
   EXPECT_LT(coarse_error, 0.02) << coarse.loss;
   EXPECT_LT(fine_error, 0.5 * coarse_error) << fine.loss;
   for (const char *operation : {"external_field_source_A_on_edges_direct_current",
                                 "load_vector_by_external_field_source_direct_current2"}) {
      const std::string line = std::string("      Calculation time( ") + operation + "); ";
      EXPECT_NE(coarse.check.find(line), std::string::npos) << operation;
   }
}

}  // namespace
