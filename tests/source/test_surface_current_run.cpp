// A current fed into a conducting bar through a surface (SUFCUR), in a
// transient run of the real program on a KORVA mesh of bricks. The bar
// (|x|, |y| <= 5 mm, 0 <= z <= 100 mm, 1e6 S/m) stands in air between the
// mesh's bottom and top; its bottom face is the source's surface and its top
// end lies on the outer boundary. The POTENTIAL card leaves the electric
// scalar potential out; the surface current brings it back. A tree gauge
// and the ungauged (regularized) solve are two ways of fixing the same
// field: B and the Joule loss of every step must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"

namespace {

const int STEPS = 3;

KORVA_BRICKS bar_in_air() {
   KORVA_BRICKS m;
   m.x = m.y = {-0.03, -0.015, -0.005, 0.0, 0.005, 0.015, 0.03};
   m.z = {0.0, 0.025, 0.05, 0.075, 0.1};
   m.material = [](int i, int j, int) { return i >= 2 && i <= 3 && j >= 2 && j <= 3 ? 1 : 2; };
   m.bottom_surface = [](int i, int j) { return i >= 2 && i <= 3 && j >= 2 && j <= 3 ? 11 : 0; };
   return m;
}

// Three steps of 1 ms with the current ramped from 0 to 100 A in the first
// 2 ms: the eddy currents of the ramp and of its end both show.
std::string control_input(int tree_gauge, int regularization) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.tree_gauge = tree_gauge;
   cards.regularization = regularization;
   cards.iccg_conv = "1.e-12";
   // KORVA post file with the B of every element, 8 digits, and the loss table.
   std::string s = with_element_post_files(static_run_leading_cards(cards), "0 0 1 0 0 0 0 0 0 0 0 0");
   s = replaced(s, "TEMP_DEPEND * STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n",
                "TEMP_DEPEND * STEADY_CURRENT *\n0 0 0 1 0 0 0 0\n");
   s = replaced(s, "\n1.e-12 1.1 10.0 100 0 0 0 0 0\n", "\n1.e-12 1.1 1000.0 100000 0 1 0 0 0\n");
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n",
                "CYCLE_OPTION *\n" + std::to_string(STEPS) + " 0.0 1.e-3 0 0 0 0 0 0 0\n");
   s = replaced(s, "ALL_STEP_OUTPUT * CONT *\n1 1 1 0 0 0 0\n",
                "ALL_STEP_OUTPUT * CONT *\n1 " + std::to_string(STEPS) + " 1 1 0 0 0\n");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n");
   // The current's time table: 0 at t = 0, 1 from 2 ms on.
   const std::string closing = materials_and_sources(2, "1 0 0 1e6 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n",
                                                     "SUFCUR 1 1 11 100.0 0 0\n");
   return s + replaced(closing,
                       "* TIME_ID * OPTION *\n1 0\n"
                       "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
                       "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n",
                       "* TIME_ID * OPTION *\n1 1\n* NO_TIME_POINTS * CYCLE *\n3 0\n0 0\n2.e-3 1\n1 1\n");
}

struct BAR_RUN {
   std::string                                     failure, check, json;
   std::vector<std::map<int, std::vector<double>>> B;   // per step, by element
};

// The records of every step's block after `card` in a post file.
std::vector<std::map<int, std::vector<double>>> every_step(const std::string &text,
                                                           const std::string &card) {
   std::vector<std::map<int, std::vector<double>>> steps;
   for (size_t at = text.find(card); at != std::string::npos; at = text.find(card, at + 1))
      steps.push_back(block_records(text.substr(at), card));
   return steps;
}

BAR_RUN run_bar(int tree_gauge, int regularization) {
   BAR_RUN          result;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(tree_gauge, regularization));
   write_whole_file(dir.file("pre_geom"), bar_in_air().text());
   result.failure = run_program(dir.path());
   result.check = read_whole_file(dir.file("check"));
   if (!result.failure.empty()) return result;
   result.json = read_whole_file(dir.file("output.json"));
   result.B = every_step(read_whole_file(dir.file("magnetic")), "EVAL   3");
   return result;
}

std::string tail(const std::string &text) {
   return text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
}

}   // namespace

TEST(SurfaceCurrentRun, TreeGaugedAndRegularizedTransientsGiveOneField) {
   const BAR_RUN gauged = run_bar(0, 0), ungauged = run_bar(-1, 1);
   ASSERT_EQ(gauged.failure, "") << tail(gauged.check);
   ASSERT_EQ(ungauged.failure, "") << tail(ungauged.check);
   ASSERT_EQ(gauged.B.size(), (size_t)STEPS);
   ASSERT_EQ(ungauged.B.size(), (size_t)STEPS);
   for (int step = 0; step < STEPS; step++) {
      SCOPED_TRACE("step " + std::to_string(step + 1));
      expect_one_element_field(ungauged.B[(size_t)step], gauged.B[(size_t)step]);
   }
   const std::vector<double> loss_a = json_values(gauged.json, "HEAT", "JOULE", "1");
   const std::vector<double> loss_b = json_values(ungauged.json, "HEAT", "JOULE", "1");
   ASSERT_EQ(loss_a.size(), (size_t)STEPS);
   ASSERT_EQ(loss_b.size(), loss_a.size());
   // The bar's resistance is L / (sigma A) = 1 mohm; at 50, 100 and 100 A the
   // eddy currents add no more than 1e-5 of the loss (the tree-gauged run
   // lost a quarter of it).
   const double current[STEPS] = {50.0, 100.0, 100.0}, resistance = 0.1 / (1e6 * 1e-4);
   for (size_t k = 0; k < loss_a.size(); k++) {
      const double dc = current[k] * current[k] * resistance;
      EXPECT_NEAR(loss_a[k], loss_b[k], 1e-6 * loss_b[k]) << k;
      EXPECT_NEAR(loss_a[k], dc, 1e-4 * dc) << k;
   }
}
