// The leading cards of the control input, from the release card to the
// output steps: what each card turns into, the checks that refuse a card
// (with its number), and the stops that span several cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "input/control_cards.h"
#include "input/leading_cards_fixture.h"
#include "utility/release.h"

static const std::string stop_line = "exception error occured!! no.= 1\n";

static void expect_card_error_at(const LeadingRun &run, int card_no) {
   expect_card_error(run, card_no);
}

TEST(LeadingCards, CheckFileEchoesHeadersAndLines) {
   LeadingCards cards;
   cards.element = "1 1 0 0 0 0 1 1";
   const LeadingRun run = read_leading_cards(cards.text());
   ASSERT_EQ(run.child.status, 0) << run.child.err << run.check;
   const std::string banner = std::string("**** Execution module: ZNDRL  r") +
                              exec_release.release_no + "." +
                              std::to_string(exec_release.build_no) + "  " +
                              exec_release.build_date + " ****\n";
   const std::string expected_start =
       "* File input start. *\n* RLS_NO *\nr12.0\n" + banner +
       "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
       "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
       "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
       "0 0 0 1 0 0 0 0\n"
       "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
       "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * "
       "MATRIX_ASYMMETRICITY *\n0 0 0 0 0 0\n"
       "* NODE_ORDER * EDGE_ORDER *  METRIC_MOD * QUAD_TRI * CALC_IND *  THIN_ELEM * PARALLEL_NO "
       "* PARALLEL_OPTION\n1 1 0 0 0 0 1 1\n"
       "**** Number of parallel threads: 1 ****\n**         priority : memory\n"
       "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK "
       "* THETA_MOTION * MAX_ITERATIONS *\n1.e-6 1.0 1.0 100 0 0 0 0 0\n"
       "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B "
       "* DELTA_A * NON_LINEAR_METHOD *\n1.e-3 1.0 20 0 0 0 0 0\n"
       "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS * \n2 3 0\n"
       "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI * \n-1 0 0 0\n"
       "* NO_STEPS * INITIAL_TIME(s) *  DELTA_TIME(s) * NO_DATA * CYCLE * N_CORRECT * N_BACK * "
       "TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n10 0 1.e-3 0 0 0 0 0 0 0\n";
   EXPECT_EQ(run.check.substr(0, expected_start.size()), expected_start);
   const std::string text = cards.text();
   const long no_lines = std::count(text.begin(), text.end(), '\n');
   const std::string end =
       "\n* File input end *  " + std::to_string(no_lines) + " cards are read.\n\n\n";
   EXPECT_EQ(run.check.substr(run.check.size() - end.size()), end);
}

TEST(LeadingCards, ReleaseTag) {
   static const struct {
      const char *tag;
      const char *frelease;   // "" for a card error at card 2
   } cases[] = {{"r12.0", "12"}, {"R12.0", "12"}, {"12.0", ""}, {"r123456789", ""}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.tag);
      LeadingCards cards;
      cards.release = c.tag;
      const LeadingRun run = read_leading_cards(cards.text());
      if (*c.frelease == '\0') {
         expect_card_error_at(run, 2);
      } else {
         EXPECT_EQ(run.child.status, 0) << run.check;
         EXPECT_EQ(run["frelease"], c.frelease);
      }
   }
}

TEST(LeadingCards, JobSwitches) {
   LeadingCards cards;
   cards.job1 = "1 0";
   cards.job2 = "0 1";
   const LeadingRun run = read_leading_cards(cards.text());
   EXPECT_EQ(run["PRE_PROCESSING"] + run["MAKE_SYSTEM_MATRICES"] + run["SOLVE_EQUATION"] +
                 run["POST_PROCESSING"],
             "1001");
   cards.job2 = "2 1";
   expect_card_error_at(read_leading_cards(cards.text()), 6);
}

TEST(LeadingCards, AnalysisSwitches) {
   static const struct {
      const char *card;
      bool ac_run;   // reads the frequency and phase cards after the restart card
      std::vector<std::pair<const char *, const char *>> settings;
   } cases[] = {
      {"2 0 0 0 0 1 0 0", false, {{"STATIC", "1"}, {"static_type", "1"}, {"NON_LINEAR", "0"}}},
      {"2 0 1 0 0 0 0 0", false, {{"STATIC", "1"}, {"static_type", "0"}, {"AC", "0"}}},
      {"0 0 0 0 0 0 0 0", false, {{"TRANSIENT", "1"}, {"STATIC", "0"}}},
      {"0 0 3 1 0 0 0 0", true,
       {{"AC", "1"}, {"displacement_current", "1"}, {"TRANSIENT", "0"}}},
      {"0 0 4 0 0 0 0 0", true, {{"AC", "1"}, {"high_frequency", "1"}}},
      {"0 0 1 0 0 0 0 1", false, {{"STATIC", "1"}, {"AC", "0"}, {"STEADY_CURRENT", "1"}}},
      {"0 0 0 3 0 0 0 0", false, {{"TRANSIENT", "1"}, {"displacement_current", "1"}}},
      {"4 0 0 0 0 1 0 0", false, {{"heat_conduction", "1"}, {"NON_LINEAR", "1"}}},
      {"1 0 2 3 0 0 0 0", false, {{"STATIC", "1"}, {"AC", "0"}, {"TRANSIENT", "0"}}},
      {"0 0 0 1 0 1 0 0 7", false, {{"iterate_non_linear", "1"}, {"motion", "0"}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.card);
      LeadingCards cards;
      cards.analysis = c.card;
      if (c.ac_run) cards.after_restart = {"50 0 0 0", "0 180 45"};
      const LeadingRun run = read_leading_cards(cards.text());
      ASSERT_EQ(run.child.status, 0) << run.check;
      for (const auto &[name, value] : c.settings)
         EXPECT_EQ(run[std::string("calculation.") + name], value) << name;
   }
}

TEST(LeadingCards, MotionFlags) {
   static const struct {
      int motion, coil, rotor, deformed, any;
   } cases[] = {{0, 0, 0, 0, 0}, {1, 1, 0, 0, 1}, {2, 0, 1, 0, 1},
                {3, 0, 0, 1, 1}, {4, 1, 0, 1, 1}, {7, 0, 0, 0, 0}};
   for (const auto &c : cases) {
      set_motion_type(c.motion);
      EXPECT_EQ(calculation.coil_motion, c.coil) << c.motion;
      EXPECT_EQ(calculation.rotor_motion, c.rotor) << c.motion;
      EXPECT_EQ(calculation.deformed_motion, c.deformed) << c.motion;
      EXPECT_EQ(calculation.motion, c.any) << c.motion;
   }
   set_motion_type(0);
}

// MOTION 4 reads its motion list and global motion, then stops at the
// deforming regions' cards.
// MOTION 4 reads the deformation cards after GLOBAL_MOTION_ID: an input
// that ends before them is insufficient.
TEST(LeadingCards, DeformingMotionNeedsTheDeformationCards) {
   LeadingCards cards;
   cards.analysis = "0 0 0 1 4 0 0 0";
   cards.after_source = {"MOTION 1", "1 0 0 1 0 0", "1"};
   const LeadingRun run = read_leading_cards(cards.text());
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, stop_line);
   const std::string end = "* DEFORM_MOTION_ID *\ninput is insufficient.\n" + stop_line;
   ASSERT_GE(run.check.size(), end.size());
   EXPECT_EQ(run.check.substr(run.check.size() - end.size()), end);
}

TEST(LeadingCards, StaticWithTransientStops) {
   for (const char *card : {"1 0 0 1 0 0 0 0", "1 0 0 3 0 0 0 0"}) {
      LeadingCards cards;
      cards.analysis = card;
      const LeadingRun run = read_leading_cards(cards.text());
      const std::string message =
          "Zendrel does not allow 'STATIC=1 and TRANSIENT=1' calculations.\n"
          "Set correctly 'STATIC=1 and TRANSIENT=0' or 'STATIC=0 and TRANSIENT=1'.\n";
      EXPECT_EQ(run.child.status, 1);
      EXPECT_EQ(run.child.err, message + stop_line);
      EXPECT_EQ(run.check.substr(run.check.size() - message.size() - stop_line.size()),
                message + stop_line);
   }
}

// Leading cards that each run alone but have no sound meaning together stop
// as soon as they are read, naming both as the user wrote them.
TEST(LeadingCards, CombinationsWithoutMeaningStopNamingBoth) {
   const std::vector<std::string> ac_cards = {"50 0 0 0", "0 180 45"};
   const auto analysis = [](const char *card, std::vector<std::string> after_restart = {}) {
      return [=](LeadingCards &c) {
         c.analysis = card;
         if (!after_restart.empty()) c.after_restart = after_restart;
      };
   };
   std::vector<Case> cases = {
       {"moving coils in AC", analysis("0 0 1 0 1 0 0 0", ac_cards), {}, 0, {"MOTION 1", "AC 1"}},
       {"moving coils and deforming regions in AC", analysis("0 0 2 0 4 0 0 0", ac_cards), {}, 0,
        {"MOTION 4", "AC 2"}},
       {"deforming regions in a dielectric AC run", analysis("0 0 3 0 3 0 0 0", ac_cards), {}, 0,
        {"MOTION 3", "AC 3"}},
       {"temperatures in steady-current steps", analysis("0 0 0 0 0 0 1 1"), {}, 0,
        {"TEMP_DEPEND 1", "STEADY_CURRENT 1"}},
       {"temperatures in direct-current steps",
        [](LeadingCards &c) {
           c.analysis = "1 0 0 0 0 0 1 0";
           c.potential = "4 0 0 0";
        },
        {}, 0, {"TEMP_DEPEND 1", "POTENTIAL 4"}},
       {"temperatures in transient direct-current steps",
        [](LeadingCards &c) {
           c.analysis = "0 0 0 1 0 0 1 0";
           c.potential = "4 0 0 0";
        },
        {}, 0, {"TEMP_DEPEND 1", "POTENTIAL 4"}},
       {"the time-periodic correction of a dielectric run",
        analysis("0 0 0 3 0 0 0 0", {"10 0 1.e-3 0 0 4 0 0 0 0", "1 10 1 0 0 0 0"}), {}, 0,
        {"N_CORRECT 4", "TRANSIENT 3"}},
       {"the anti-periodic correction of a dielectric run",
        analysis("0 0 0 3 0 0 0 0", {"10 0 1.e-3 0 0 -5 0 0 0 0", "1 10 1 0 0 0 0"}), {}, 0,
        {"N_CORRECT -5", "TRANSIENT 3"}},
   };
   run_cases(cases);
}

TEST(LeadingCards, AnalysisFieldsOutOfRange) {
   for (const char *card : {"5 0 0 1 0 0 0 0", "0 2 0 1 0 0 0 0", "0 0 5 0 0 0 0 0",
                            "0 0 0 2 0 0 0 0", "0 0 0 1 5 0 0 0", "0 0 0 1 0 3 0 0",
                            "0 0 0 1 0 0 2 0", "0 0 0 1 0 0 0 2"}) {
      SCOPED_TRACE(card);
      LeadingCards cards;
      cards.analysis = card;
      expect_card_error_at(read_leading_cards(cards.text()), 8);
   }
}

// One changed line of the fixture and the settings it must give.
struct SettingsCase {
   const char *what;
   std::function<void(LeadingCards &)> change;
   std::vector<std::pair<const char *, const char *>> settings;
};

static void expect_settings(const std::vector<SettingsCase> &cases) {
   std::vector<Case> all;
   for (const auto &c : cases) all.push_back({c.what, c.change, c.settings});
   run_cases(all);
}

// One changed line of the fixture and the card whose number the error gives.
struct RefusedCase {
   const char *what;
   std::function<void(LeadingCards &)> change;
   int card_no;
};

static void expect_refused(const std::vector<RefusedCase> &cases) {
   std::vector<Case> all;
   for (const auto &c : cases) all.push_back({c.what, c.change, {}, c.card_no});
   run_cases(all);
}

TEST(LeadingCards, FormulationAndElements) {
   expect_settings({
      {"POTENTIAL 4", [](LeadingCards &l) { l.potential = "4 1 1 1"; },
       {{"Direct_Current", "1"}, {"Potential_in_reduced_region", "0"}, {"Phi_gauge", "0"},
        {"Phi_gauge0", "0"}, {"nodal_force_option", "1"}, {"asymmetric_formula", "1"}}},
      {"POTENTIAL 1", [](LeadingCards &l) { l.potential = "1 0 0 0"; },
       {{"Phi_gauge", "1"}, {"Potential_in_reduced_region", "1"}, {"Direct_Current", "0"}}},
      {"PHI_OPTION without STEADY_CURRENT", [](LeadingCards &l) { l.potential = "2 0 1 0"; },
       {{"Phi_option", "0"}}},
      {"PHI_OPTION with STEADY_CURRENT",
       [](LeadingCards &l) {
          l.analysis = "1 0 0 0 0 0 0 1";
          l.potential = "2 0 1 0";
       },
       {{"Phi_option", "1"}, {"matrix_asymmetry", "1"}}},
      {"scaling and renumbering", [](LeadingCards &l) { l.gauge = "2 1 -1 -1 1 0"; },
       {{"gauge_of_tree_edges", "2"}, {"cg.regularization", "1"}, {"cg.renumbering_mode", "0"},
        {"cg.scaling", "0"}, {"nl.LINE_SEARCH", "1"}, {"nl.RELAXATION", "1"},
        {"cg.update_lhs_norm", "1"}}},
      {"renumbering 0 and 1", [](LeadingCards &l) { l.gauge = "0 0 1 0 0 1"; },
       {{"cg.renumbering_mode", "2"}, {"cg.scaling", "1"}, {"matrix_asymmetry", "1"}}},
      {"orders 0 read as 1", [](LeadingCards &l) { l.element = "0 0 -1 1 1 0 0 0"; },
       {{"order_of_node_shape_functions", "1"}, {"order_of_edge_shape_functions", "1"},
        {"apply_nonconformal_mesh", "1"}, {"calculate_COIL_inductance", "1"},
        {"thin_element_calculation", "0"}, {"global_gauss", "2 3 5"},
        {"max_no_nodes_in_v_element", "8"}}},
      {"second order, edge type 1",
       [](LeadingCards &l) {
          l.element = "2 2 0 0 0 0 0 0";
          l.higher_order_edge = "1 -1 0";
       },
       {{"TETRA_QUAD", "TETRA_N10E18"}, {"HEXA_QUAD", "HEXA_N20E36"},
        {"eliminate_higher_order_edges", "0"}, {"high_order_element_biro_style", "1"},
        {"global_gauss", "2 3 4"}, {"max_no_nodes_in_v_element", "27"},
        {"max_no_nodes_in_s_element", "9"}, {"max_no_edges_in_v_element", "54"},
        {"max_no_edges_in_s_element", "12"}}},
      {"second order, edge type 0",
       [](LeadingCards &l) {
          l.element = "2 2 0 0 0 0 0 0";
          l.higher_order_edge = "0 0 -1";
       },
       {{"TETRA_QUAD", "TETRA_N10E24"}}},
      {"second-order nodes on first-order edges",
       [](LeadingCards &l) { l.element = "2 1 0 0 0 0 0 0"; },
       {{"HEXA_QUAD", "HEXA_N20E12"}, {"TETRA_QUAD", "TETRA_N10E6"}}},
      {"integration 12 points, edge-midpoint triangle",
       [](LeadingCards &l) { l.integration = "12 -3 1"; },
       {{"no_gauss_points_of_1d", "12"}, {"no_gauss_points_of_triangle", "-3"},
        {"use_mat_property_at_gauss_points", "1"}, {"global_gauss", "12 -3 5"}}},
   });
}

// THIN_ELEM on: the material block ends with the thin-element card and its
// material list.
TEST(LeadingCards, ThinElementsReadTheirRegion) {
   LeadingCards cards;
   cards.element = "1 1 0 0 0 1 0 0";
   cards.materials = {"0 0 0", "2.0 2", "3 7"};
   const LeadingRun run = read_leading_cards(cards.text());
   EXPECT_EQ(run.child.status, 0) << run.check;
   EXPECT_NE(run.check.find("* THIN_CRITERION * NO_MAT_IDS *\n2.0 2\n* MAT_IDS *\n3 7\n"),
             std::string::npos)
       << run.check;
}

TEST(LeadingCards, FormulationCardsRefused) {
   expect_refused({
      {"POTENTIAL 5", [](LeadingCards &l) { l.potential = "5 0 0 0"; }, 10},
      {"SCALING 1", [](LeadingCards &l) { l.gauge = "0 0 0 1 0 0"; }, 12},
      {"RENUMBERING 2", [](LeadingCards &l) { l.gauge = "0 0 2 0 0 0"; }, 12},
      {"PARALLEL_NO -2", [](LeadingCards &l) { l.element = "1 1 0 0 0 0 -2 0"; }, 14},
      {"EDGE_TYPE 2",
       [](LeadingCards &l) {
          l.element = "1 2 0 0 0 0 0 0";
          l.higher_order_edge = "2 0 0";
       },
       16},
      {"POINTS_IN_1D 11", [](LeadingCards &l) { l.integration = "11 3 0"; }, 20},
      {"POINTS_IN_1D 0", [](LeadingCards &l) { l.integration = "0 3 0"; }, 20},
      {"POINT_IN_TRIANGLE 5", [](LeadingCards &l) { l.integration = "2 5 0"; }, 20},
      {"MAT_POINTS 2", [](LeadingCards &l) { l.integration = "2 3 2"; }, 20},
   });
}

TEST(LeadingCards, ThreadRule) {
   static const struct {
      const char *parallel_no;
      int processors;
      const char *threads;         // "" for the parallel_type stop
      const char *parallel_type;
   } cases[] = {
      {"", 8, "1", "0"},   {"0", 8, "1", "0"},  {"1", 8, "1", "0"}, {"64", 8, "8", "1"},
      {"-1", 8, "8", "1"}, {"3", 8, "3", "1"},  {"-1", 1, "", ""},  {"2", 1, "", ""},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.parallel_no) + " on " + std::to_string(c.processors));
      LeadingCards cards;
      cards.element = std::string("1 1 0 0 0 0 ") + c.parallel_no;
      const LeadingRun run = read_leading_cards(cards.text(), c.processors);
      if (*c.threads == '\0') {
         EXPECT_EQ(run.child.status, 1);
         EXPECT_EQ(run.child.err, "wrong input - parallel_type\n" + stop_line);
         EXPECT_NE(run.check.find("wrong input - parallel_type\n" + stop_line),
                   std::string::npos);
         continue;
      }
      ASSERT_EQ(run.child.status, 0) << run.check;
      EXPECT_EQ(run["numthreads"], c.threads);
      EXPECT_EQ(run["calculation.PARALLEL_NO"], c.threads);
      EXPECT_EQ(run["numBlockICCG"], c.threads);
      EXPECT_EQ(run["parallel_type"], c.parallel_type);
      EXPECT_NE(run.check.find(std::string("**** Number of parallel threads: ") + c.threads +
                               " ****\n**         priority : speed\n"),
                std::string::npos);
      // How idle threads wait matters, and is said, only when there are several.
      EXPECT_EQ(run.check.find("**         waiting  : ") != std::string::npos,
                std::string(c.threads) != "1");
   }
}

TEST(LeadingCards, SolverCard) {
   expect_settings({
      {"theta 0 in a transient run", [](LeadingCards &) {},
       {{"theta_method_theta", "0.66666666666666663"}, {"theta_network", "0.5"},
        {"theta_motion", "0.5"}, {"theta_method.scheme", "0"}}},
      {"every theta is 1 in a static run",
       [](LeadingCards &l) {
          l.analysis = "1 0 0 0 0 0 0 0";
          l.solver = "1.e-6 1.0 1.0 100 0 0.5 1 0.25 0";
       },
       {{"theta_method_theta", "1"}, {"theta_network", "1"}, {"theta_motion", "0.25"}}},
      {"negative acceleration factor", [](LeadingCards &l) { l.solver = "1.e-6 -1.2 1.0 3 0 0.5 0 0 500"; },
       {{"cg.accel_factor", "1.2"}, {"cg.accel_fixed", "1"}, {"cg.div_iterations", "3"},
        {"cg.max_iterations", "500"}, {"theta_method_theta", "0.5"}}},
   });
}

TEST(LeadingCards, ComplexSymmetricSolverCodes) {
   static const struct {
      const char *card_solver;
      const char *stored;
   } cases[] = {{"0", "0"}, {"1", "12"}, {"2", "0"}, {"3", "13"}, {"4", "14"}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.card_solver);
      LeadingCards cards;
      cards.analysis = "0 0 1 0 0 0 0 0";
      cards.solver = std::string("1.e-6 1.0 1.0 100 ") + c.card_solver + " 0 0 0 0";
      cards.after_restart = {"50 0 0 0", "0 180 45"};
      const LeadingRun run = read_leading_cards(cards.text());
      ASSERT_EQ(run.child.status, 0) << run.check;
      EXPECT_EQ(run["cg.solver"], c.stored);
   }
}

TEST(LeadingCards, DirectSolverIsNotAvailable) {
   LeadingCards cards;
   cards.analysis = "0 0 1 0 0 0 0 0";
   cards.solver = "1.e-6 1.0 1.0 100 10 0 0 0 0";
   const LeadingRun run = read_leading_cards(cards.text());
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, stop_line);
   const std::string tail = "1.e-6 1.0 1.0 100 10 0 0 0 0\n"
                            "PARDISO needs to link Intel MKL library!\n" + stop_line;
   EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail);
}

TEST(LeadingCards, SolverCardsRefused) {
   const auto solver = [](const char *line) {
      return [line](LeadingCards &l) { l.solver = line; };
   };
   const auto in_run = [](const char *analysis, const char *gauge, const char *line) {
      return [=](LeadingCards &l) {
         l.analysis = analysis;
         l.gauge = gauge;
         l.solver = line;
         if (analysis[4] != '0') l.after_restart = {"50 0 0 0", "0 180 45"};
      };
   };
   expect_refused({
      {"ICCG_CONV 1", solver("1 1.0 1.0 100 0 0 0 0 0"), 16},
      {"ICCG_CONV 0", solver("0 1.0 1.0 100 0 0 0 0 0"), 16},
      {"DIV_FACTOR 0", solver("1.e-6 1.0 0 100 0 0 0 0 0"), 16},
      {"DIV_ITERATIONS 2", solver("1.e-6 1.0 1.0 2 0 0 0 0 0"), 16},
      {"SOLVER 5", solver("1.e-6 1.0 1.0 100 5 0 0 0 0"), 16},
      {"THETA 1.5", solver("1.e-6 1.0 1.0 100 0 1.5 0 0 0"), 16},
      {"THETA -0.1", solver("1.e-6 1.0 1.0 100 0 -0.1 0 0 0"), 16},
      {"THETA nan", solver("1.e-6 1.0 1.0 100 0 nan 0 0 0"), 16},
      {"MAX_ITERATIONS -1", solver("1.e-6 1.0 1.0 100 0 0 0 0 -1"), 16},
      // codes for which the linear solver has no iteration
      {"real symmetric 10", solver("1.e-6 1.0 1.0 100 10 0 0 0 0"), 16},
      {"real symmetric 11", solver("1.e-6 1.0 1.0 100 11 0 0 0 0"), 16},
      {"real non-symmetric 4", in_run("0 0 0 1 0 0 0 0", "0 0 0 0 0 1", "1.e-6 1 1 9 4 0 0 0 0"), 16},
      {"complex symmetric 11", in_run("0 0 1 0 0 0 0 0", "0 0 0 0 0 0", "1.e-6 1 1 9 11 0 0 0 0"), 16},
      {"complex non-symmetric 2", in_run("0 0 1 0 0 0 0 0", "0 0 0 0 0 1", "1.e-6 1 1 9 2 0 0 0 0"), 16},
      {"complex non-symmetric 3", in_run("0 0 1 0 0 0 0 0", "0 0 0 0 0 1", "1.e-6 1 1 9 3 0 0 0 0"), 16},
      {"complex non-symmetric 4", in_run("0 0 1 0 0 0 0 0", "0 0 0 0 0 1", "1.e-6 1 1 9 4 0 0 0 0"), 16},
   });
   expect_settings({
      {"real non-symmetric 10 runs BiCGSTAB",
       in_run("0 0 0 1 0 0 0 0", "0 0 0 0 0 1", "1.e-6 1 1 9 10 0 0 0 0"), {{"cg.solver", "10"}}},
      {"complex non-symmetric 11", in_run("0 0 1 0 0 0 0 0", "0 0 0 0 0 1", "1.e-6 1 1 9 11 0 0 0 0"),
       {{"cg.solver", "11"}}},
   });
}

TEST(LeadingCards, NonLinearCard) {
   expect_settings({
      {"ratio from the tolerances", [](LeadingCards &) {},
       {{"nl.ICCG_CONV_RATIO", "0.001"}, {"nl.NON_LINEAR_METHOD", "0"},
        {"nl.FIXED_POINT_VACUUM", "0"}, {"nl.RELAXATION", "1"}, {"nl.NO_ITERATIONS", "20"}}},
      {"fixed point in vacuum", [](LeadingCards &l) { l.non_linear = "1.e-3 0.5 5 1 0.1 -0.01 1 -1"; },
       {{"nl.NON_LINEAR_METHOD", "1"}, {"nl.FIXED_POINT_VACUUM", "1"}, {"nl.RELAXATION", "0.5"},
        {"nl.ICCG_CONV_RATIO", "0.10000000000000001"}, {"nl.CHECK_B", "0.01"},
        {"nl.CHECK_B_NEGATIVE", "1"}, {"nl.INIT_OPTION", "1"}, {"nl.DELTA_A", "1"}}},
      {"line search fixes the relaxation",
       [](LeadingCards &l) {
          l.gauge = "0 0 0 0 1 0";
          l.non_linear = "1.e-3 0.3 20 0 0 0 0 1";
       },
       {{"nl.RELAXATION", "1"}, {"nl.NON_LINEAR_METHOD", "1"}}},
   });
   expect_refused({
      {"RELAXATION 2.1", [](LeadingCards &l) { l.non_linear = "1.e-3 2.1 20 0 0 0 0 0"; }, 18},
      {"RELAXATION 0", [](LeadingCards &l) { l.non_linear = "1.e-3 0 20 0 0 0 0 0"; }, 18},
      {"NON_LINEAR_METHOD 2", [](LeadingCards &l) { l.non_linear = "1.e-3 1 20 0 0 0 0 2"; }, 18},
      {"ICCG_CONV_RATIO -1", [](LeadingCards &l) { l.non_linear = "1.e-3 1 20 0 -1 0 0 0"; }, 18},
   });
}

TEST(LeadingCards, OldReleaseHasOneRawSolverLine) {
   LeadingCards cards;
   cards.release = "r2.4";
   cards.raw_solver_line = "0 1.e-6 50 1.e-3 1.0";
   const LeadingRun run = read_leading_cards(cards.text());
   ASSERT_EQ(run.child.status, 0) << run.check;
   EXPECT_EQ(run["cg.solver"], "0");
   EXPECT_EQ(run["cg.iccg_conv"], "9.9999999999999995e-07");
   EXPECT_EQ(run["nl.NO_ITERATIONS"], "50");
   EXPECT_EQ(run["nl.NON_LINEAR_CONV"], "0.001");
   EXPECT_EQ(run["nl.RELAXATION"], "1");
   EXPECT_EQ(run["theta_method_theta"], "0.66666666699999999");
   EXPECT_EQ(run["theta_network"], "0.5");
   EXPECT_EQ(run.check.find("0 1.e-6 50"), std::string::npos);   // never echoed
   // every line but the raw one is counted
   const std::string text = cards.text();
   const long no_lines = std::count(text.begin(), text.end(), '\n');
   EXPECT_NE(run.check.find("* File input end *  " + std::to_string(no_lines - 1) +
                            " cards are read."),
             std::string::npos);

   // A faulty card after the raw line (line 17) reports a number one lower.
   cards.integration = "0 3 0";
   expect_card_error_at(read_leading_cards(cards.text()), 16);
}

TEST(LeadingCards, RawSolverLineRefused) {
   for (const char *line : {"* ICCG_CONV *", "0 1.e-6 50 1.e-3", "10 1.e-6 50 1.e-3 1.0"}) {
      SCOPED_TRACE(line);
      LeadingCards cards;
      cards.release = "r2.4";
      cards.raw_solver_line = line;
      expect_card_error_at(read_leading_cards(cards.text()), 14);
   }
}

TEST(LeadingCards, RestartCard) {
   const auto restart = [](const char *line, bool ac) {
      return [=](LeadingCards &l) {
         l.restart = line;
         if (ac) {
            l.analysis = "0 0 1 0 0 0 0 0";
            l.after_restart = {"50 0 0 0", "0 180 45"};
         }
      };
   };
   expect_settings({
      {"transient -1 type 3", restart("-1 3 0 0", false),
       {{"initial_solution_type", "0"}, {"initial_solution_no", "-1"}}},
      {"transient 5 type 3", restart("5 3 0 0", false),
       {{"initial_solution_type", "3"}, {"initial_solution_no", "5"}}},
      {"type 1 step 7", restart("7 1 0 0", false),
       {{"initial_solution_type", "1"}, {"initial_solution_no", "0"}}},
      {"type 2 kept", restart("4 2 0 3", false),
       {{"initial_solution_type", "2"}, {"initial_solution_no", "4"},
        {"initial_solution_multi", "3"}}},
      {"AC type 0", restart("-1 0 90 0", true),
       {{"initial_solution_type", "1"}, {"initial_solution_no", "-1"},
        {"initial_solution_phase", "1.5707963267948966"}}},
   });
   expect_refused({
      {"INITIAL_STEP -2", [](LeadingCards &l) { l.restart = "-2 0 0 0"; }, 22},
      {"DATA_TYPE 4", [](LeadingCards &l) { l.restart = "0 4 0 0"; }, 22},
      {"MULTI -1", [](LeadingCards &l) { l.restart = "0 0 0 -1"; }, 22},
   });
}

TEST(LeadingCards, TimeControl) {
   expect_settings({
      {"three segments",
       [](LeadingCards &l) {
          l.after_restart = {"10 0.5 1.e-3 3 0 0 0 0 0 0", "20 2.e-3", "5 1.e-2", "1 35 1 2 1 0 0"};
       },
       {{"NO_DATA", "3"}, {"segment 1", "10 0.001"}, {"segment 2", "20 0.002"},
        {"segment 3", "5 0.01"}, {"total_steps", "35"}, {"INITIAL_TIME", "0.5"},
        {"CYCLE_OPTION", "1"}, {"TIME_DIFF", "2"}}},
      {"signed correction and period",
       [](LeadingCards &l) { l.after_restart = {"10 0 1.e-3 1 10 -4 2 1 -36 2", "1 10 1 0 0 0 0"}; },
       {{"N_CORRECT", "4"}, {"N_CORRECT_sign", "-1"}, {"N_BACK", "2"}, {"TP_EEC_OPTION", "1"},
        {"TP_STEP", "36"}, {"TP_STEP_sign", "-1"}, {"CYCLE", "10"}, {"CYCLE_OPTION", "2"}}},
      {"no correction record without N_CORRECT",
       [](LeadingCards &l) { l.after_restart = {"10 0 1.e-3 0 0 0 0 -2 0 0", "1 10 1 0 0 0 0"}; },
       {{"N_CORRECT", ""}, {"TP_STEP_sign", "0"}}},
      {"polynomial cards of the correction",
       [](LeadingCards &l) {
          l.after_restart = {"10 0 1.e-3 0 0 4 0 -2 0 0", "3 0 0", "1 2 3", "4 5 6", "1 10 1 0 0 0 0"};
       },
       {{"TP_EEC_OPTION", "-2"}, {"total_steps", "10"}}},
      {"output steps 1 100 10",
       [](LeadingCards &l) { l.after_restart = {"100 0 1.e-3 0 0 0 0 0 0 0", "1 100 10 0 0 0 0"}; },
       {{"TIME_DIFF", "3"}}},
   });
   expect_refused({
      {"CYCLE with two segments",
       [](LeadingCards &l) { l.after_restart = {"10 0 1.e-3 2 10 0 0 0 0 0", "5 1.e-3"}; }, 24},
      {"TP_EEC_OPTION 2",
       [](LeadingCards &l) { l.after_restart = {"10 0 1.e-3 0 0 1 0 2 0 0"}; }, 24},
      // N_BACK reaches back within one window only.
      {"N_BACK of the whole window",
       [](LeadingCards &l) { l.after_restart = {"10 0 1.e-3 0 0 4 4 0 0 0"}; }, 24},
      {"N_BACK beyond the window",
       [](LeadingCards &l) { l.after_restart = {"10 0 1.e-3 0 0 4 5 0 0 0"}; }, 24},
      {"N_BACK beyond an anti-periodic window",
       [](LeadingCards &l) { l.after_restart = {"10 0 1.e-3 0 0 -4 5 1 0 0"}; }, 24},
      {"NO_STEPS 0", [](LeadingCards &l) { l.after_restart = {"0 0 1.e-3 0 0 0 0 0 0 0"}; }, 24},
      {"further segment with DELTA_TIME 0",
       [](LeadingCards &l) { l.after_restart = {"10 0 1.e-3 2 0 0 0 0 0 0", "5 0"}; }, 26},
      {"first output step 0", [](LeadingCards &l) { l.after_restart[1] = "0 10 1 0 0 0 0"; }, 26},
      {"first output step beyond the steps",
       [](LeadingCards &l) { l.after_restart[1] = "11 20 1 0 0 0 0"; }, 26},
      {"RESTART_FILE_OPTION 2", [](LeadingCards &l) { l.after_restart[1] = "1 10 1 0 2 0 0"; }, 26},
   });
}

TEST(LeadingCards, AcFrequencyAndPhases) {
   const auto ac = [](const char *release, std::vector<std::string> lines) {
      return [=](LeadingCards &l) {
         l.release = release;
         l.analysis = "0 0 1 0 0 0 0 0";
         l.after_restart = lines;
      };
   };
   expect_settings({
      {"four-field card", ac("r7.9", {"50 0 0 0", "0 180 45"}),
       {{"FREQUENCY", "50"}, {"omega", "314.15926535897933"}, {"AC.INITIAL_PHASE", "0"},
        {"AC.PHASE_INTERVAL", "45"}, {"AC.LAST_PHASE", "180"}, {"NO_DATA", "1"},
        {"total_steps", "0"}}},
      {"one-field card: the first sinusoid gives the frequency", ac("r7.8", {"60", "0 0 180"}),
       {{"FREQUENCY", "50"}, {"omega", "314.15926535897933"}, {"AC.PHASE_INTERVAL", "180"}}},
   });
   expect_refused({
      {"second value below the frequency", ac("r7.9", {"50 40 0 0", "0 180 45"}), 24},
      {"frequency 0", ac("r7.9", {"0 0 0 0", "0 180 45"}), 24},
      {"phase interval 0", ac("r7.9", {"50 0 0 0", "0 180 0"}), 26},
      {"last phase below the first", ac("r7.9", {"50 0 0 0", "90 45 10"}), 26},
   });
}

TEST(LeadingCards, EndOfFileWhereACardIsDue) {
   LeadingCards cards;
   std::string text = cards.text();
   text = text.substr(0, text.find("* INITIAL_STEP *"));
   expect_card_error_at(read_leading_cards(text), 20);
   expect_card_error_at(read_leading_cards(""), 0);
}
