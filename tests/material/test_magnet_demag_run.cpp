// A permanent magnet with a knee, driven below it and back by a coil, in
// the iron C-core through the real program. The magnet (Br 1.2 T, recoil
// mu_r 1.05, knee at (-682 kA/m, 0.3 T)) fills l_m = 10 mm of the right
// leg under a 1 mm gap; a one-turn loop round the left leg carries
// NI(t) = NI_max sin(2 pi t / 8) over the static steps t = 0 .. 4,
// opposing the magnet, so that NI rises from 0 to NI_max at t = 2 and
// falls back to 0.
//
// The truth is the test's own load line: an effective gap taken from the
// first step's gap flux density, the intersection of
// l_m H + g_eff B / mu0 = -NI_max with the curve, and the recoil line of
// slope 1.05 mu0 through it, which gives the remanence left, Br'.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "source/c_core_mesh.h"
#include "source/magnet_run_support.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"

namespace {

using namespace core_mesh;
const double BR = 1.2, MU_R = 1.05, MU_0 = 1.2566370614359173e-6, GAP_LENGTH = 0.001;
const double KNEE_H = -682000.0, KNEE_B = 0.3;
// The recoil slope is the curve's last segment: mu_r 1.05 to the
// rounding of the knee's field.
const double RECOIL = (BR - KNEE_B) / -KNEE_H;

// The core with fewer cells in the air round it: the magnet and the iron
// keep theirs, and the test's load line takes the fringing from the
// first step's field whatever it is.
KORVA_BRICKS demag_core() { return c_core(GAP_LENGTH, true); }

struct DEMAG_RUN {
   int    type = 1;        // TYPE of the magnet card
   double NI_max = 7000;   // A
   int    mat_points = 0;
   int    parallel = 1;
   int    steps = 5;       // t = first_time .. first_time + steps - 1
   int    first_time = 0;
   int    initial_step = -1;   // the stored step a continued run starts from
   int    average_from = 0;    // > 0: the demagnetization values of the steps from here to the last
   int    output_interval = 1;
   int    keep_output_steps_only = 0;   // RESTART_FILE_OPTION
   int    magnetization = 0;   // MAGNETIZATION of the post files at every output step
   int    average_format = 2;  // POST_DATA_FILE of an averaging run: 6 and 8 share one file
   bool   replay = false;      // the results by a later job that only post-processes
   // INPUT_TYPE 5: the magnet at this uniform temperature, its curve taken
   // from a set; otherwise INPUT_TYPE 4 with `curve` (H, B pairs).
   double temperature = 0.0;
   std::string curve = "-800000 -1.0\n-750000 0\n-682000 0.3\n0 1.2\n";
   std::string curve_set;   // the set's cards after the count card, with its table
   // The coil's NI / NI_max at t = 0, 1, ... as a time table; empty: the sine.
   std::vector<double> coil_table;
};

std::string demag_input(const DEMAG_RUN &r) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.parallel = r.parallel;
   // Conjugate residuals solved this close make the fields of any thread
   // count agree to round-off, whatever blocks the threads' preconditioner
   // drops.
   cards.solver = 1;
   cards.iccg_conv = "1.e-13";
   std::string s = with_magnet_post_files(static_run_leading_cards(cards),
                                          r.average_from > 0 ? 2 : r.magnetization);
   if (r.average_from > 0)
      s = replaced(s, "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 0\n",
                   "COIL_OPTION * POST_FFT *\n" + std::to_string(r.average_format) +
                       " 1 0 0 1 1 0 0 0 0\n");
   s = replaced(s, "* STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "* STEADY_CURRENT *\n1 0 0 0 0 1 0 0\n");
   s = replaced(s, "* MAT_POINTS *\n2 3 0\n", "* MAT_POINTS *\n2 3 " + std::to_string(r.mat_points) + "\n");
   s = replaced(s, "* CYCLE_OPTION *\n1 0.0 1.0 ",
                "* CYCLE_OPTION *\n" + std::to_string(r.steps) + " " + std::to_string(r.first_time - 1) + " 1.0 ");
   s = replaced(s, "* MULTI *\n-1 0 0 0\n", "* MULTI *\n" + std::to_string(r.initial_step) + " 0 0 0\n");
   const int from = r.average_from > 0 ? r.average_from : 1;
   const int interval = r.average_from > 0 ? r.steps - from + 1 : r.output_interval;
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n",
                "* CONT *\n" + std::to_string(from) + " " + std::to_string(r.steps) + " " +
                    std::to_string(interval) + " 0 " + std::to_string(r.keep_output_steps_only) +
                    " 0 0\n");
   // The loop's frame: z along the left leg, centred on it.
   s = replaced(s, "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n",
                "* COORDINATE * NO_COORDINATES *\nCOORDINATE 1\n1 1 -0.04 0 0\n1 0 0\n0 1 0\n");
   std::ostringstream sources;
   sources << "COIL 1 1 1 0 0 1 0\nCOORDID 1\nLOOP " << r.NI_max << " 0.02 0 0 0\nEND\n"
           << "MAGNET 2 2 1 " << (r.curve_set.empty() ? "4\n" : "5\n") << MAGNET << " " << r.type
           << " 1 " << MU_R << (r.curve_set.empty() ? " 0" : "") << "\n0 0 1 0\n";
   std::string closing = static_run_closing_cards(sources.str());
   closing.erase(closing.find("* END *\nEND\n"), 12);
   closing = replaced(closing, "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
                               "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
                               "1.0 0 0 0 0 0 0\n",
                      "* NO_DATA *\n2 0\n* TIME_ID * OPTION *\n1 0\n* C0 *\n0 0 0 1 0 0 0\n"
                      "*  TEXP   *   TCYCLE  *    PHASE4   *\n0 8 0\n"
                      "* TIME_ID * OPTION *\n2 0\n* C0 *\n1.0 0 0 0 0 0 0\n");
   if (!r.coil_table.empty()) {
      std::ostringstream table;
      table << "* TIME_ID * OPTION *\n1 1\n* NO_TIME_POINTS * CYCLE *\n" << r.coil_table.size()
            << " 0\n";
      for (size_t k = 0; k < r.coil_table.size(); k++) table << k << " " << r.coil_table[k] << "\n";
      closing = replaced(closing, "* TIME_ID * OPTION *\n1 0\n* C0 *\n0 0 0 1 0 0 0\n"
                                  "*  TEXP   *   TCYCLE  *    PHASE4   *\n0 8 0\n",
                         table.str());
   }
   if (r.curve_set.empty()) {
      const long points = std::count(r.curve.begin(), r.curve.end(), '\n');
      closing = replaced(closing, "* NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n",
                         "* NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 1 0\n"
                         "* BH_MAGNET_CURVE_ID * NO_DATA * ADD_EXTEND_POINT *\n1 " +
                             std::to_string(points) + " 0\n" + r.curve);
   } else {
      s = replaced(s, "* STEADY_CURRENT *\n1 0 0 0 0 1 0 0\n", "* STEADY_CURRENT *\n1 0 0 0 0 1 1 0\n");
      closing = replaced(closing, "* NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n",
                         "* NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 1\n" + r.curve_set);
   }
   return s + NO_PERIODIC_CARDS + material_cards(4, c_core_material_lines(5000, MU_R, 1)) + closing;
}

// One record of "demagnetization_solution".
struct DBR_RECORD {
   int                 step;
   std::vector<double> dBr;
};

std::vector<DBR_RECORD> dBr_records(const std::string &bytes, std::string *fault) {
   std::vector<DBR_RECORD> records;
   size_t at = 0;
   while (at < bytes.size()) {
      int32_t head[2];
      if (bytes.size() - at < sizeof head) return *fault = "cut in a head", records;
      std::memcpy(head, bytes.data() + at, sizeof head);
      at += sizeof head;
      if (head[1] < 0 || bytes.size() - at < (size_t)head[1] * 8) return *fault = "cut in values", records;
      DBR_RECORD r{head[0], std::vector<double>((size_t)head[1])};
      std::memcpy(r.dBr.data(), bytes.data() + at, (size_t)head[1] * 8);
      at += (size_t)head[1] * 8;
      records.push_back(r);
   }
   return records;
}

struct DEMAG_RESULT {
   std::string             failure;
   std::string             solutions, demagnetization;   // the work files, whole
   std::vector<double>     gap_B;   // mean gap By per step
   std::vector<std::vector<double>> element_B;   // By of every element per step
   std::vector<DBR_RECORD> records;
   std::string             magnetization;   // the post file
   std::string             shared_post;     // the one post file of formats 6 and 8
   std::string             listing;         // "output"
};

// The mean By of the gap's elements in one step's block of the "magnetic" file.
void read_step_fields(const std::string &text, const KORVA_BRICKS &mesh, DEMAG_RESULT *out) {
   size_t at = 0;
   for (;;) {
      const size_t found = text.find("EVAL   3", at);
      if (found == std::string::npos) return;
      const size_t next = text.find("EVAL   3", found + 8);
      const auto   B = block_records(text.substr(found, next == std::string::npos ? std::string::npos : next - found), "EVAL   3");
      std::vector<double> all;
      int    number = 0, counted = 0;
      double sum = 0.0;
      for (int k = 0; k + 1 < (int)mesh.z.size(); k++)
         for (int j = 0; j + 1 < (int)mesh.y.size(); j++)
            for (int i = 0; i + 1 < (int)mesh.x.size(); i++) {
               number++;
               const auto e = B.find(number);
               if (e == B.end()) continue;
               all.push_back(e->second[1]);
               if (mesh.material(i, j, k) != GAP) continue;
               sum += e->second[1];
               counted++;
            }
      out->gap_B.push_back(counted > 0 ? sum / counted : NAN);
      out->element_B.push_back(all);
      if (next == std::string::npos) return;
      at = next;
   }
}

// old: the work files of an earlier run to continue from.
DEMAG_RESULT run_demag(const DEMAG_RUN &r, const DEMAG_RESULT *old = nullptr) {
   const KORVA_BRICKS mesh = demag_core();
   ScratchDirectory   dir;
   if (old != nullptr) {
      write_whole_file(dir.file("old_solutions"), old->solutions);
      write_whole_file(dir.file("old_demagnetization_solution"), old->demagnetization);
   }
   write_whole_file(dir.file("pre_geom"), mesh.text());
   if (!r.curve_set.empty())
      write_whole_file(dir.file("temperature.dat"),
                       "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n1 1 1 0 0 0\n" +
                           std::to_string(MAGNET) + "\n0 " + std::to_string(r.temperature) + "\n");
   const std::string input = demag_input(r);
   const std::string solve = "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n";
   write_whole_file(dir.file("input"), r.replay ? replaced(input, solve, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n") : input);
   DEMAG_RESULT result;
   double       seconds = 0.0;
   bool         ran = timed_run(dir, &seconds);
   if (ran && r.replay) {
      const std::string phases = "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n";
      write_whole_file(dir.file("input"),
                       replaced(replaced(input, phases, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n"),
                                solve, "* SOLVE_EQUATION * POST_PROCESSING *\n0 1\n"));
      ran = timed_run(dir, &seconds);
   }
   if (!ran) {
      const std::string check = read_whole_file(dir.file("check"));
      result.failure = "the run failed: " + check.substr(check.size() > 1500 ? check.size() - 1500 : 0);
      return result;
   }
   read_step_fields(read_whole_file(dir.file("magnetic")), mesh, &result);
   result.solutions = read_whole_file(dir.file("solutions"));
   result.magnetization = read_whole_file(dir.file("magnetization"));
   if (r.average_format == 6 || r.average_format == 8)
      result.shared_post = read_whole_file(dir.file(r.average_format == 6 ? "post.mrx" : "post.hwascii"));
   result.listing = read_whole_file(dir.file("output"));
   result.demagnetization = read_whole_file(dir.file("demagnetization_solution"));
   result.records = dBr_records(result.demagnetization, &result.failure);
   return result;
}

// Where the load line l_m H + g B / mu0 = -NI crosses the curve, and the
// remanence of the recoil line through that point.
double remanence_left(double g_eff, double NI) {
   const double points[][2] = {{-800000, -1.0}, {-750000, 0.0}, {KNEE_H, KNEE_B}, {0.0, BR}};
   for (int s = 3; s >= 1; s--) {
      const double H0 = points[s - 1][0], B0 = points[s - 1][1];
      const double slope = (points[s][1] - B0) / (points[s][0] - H0);
      // B = B0 + slope (H - H0) and l_m H + g B / mu0 = -NI.
      const double H = (-NI - g_eff / MU_0 * (B0 - slope * H0)) / (MAGNET_LENGTH + g_eff / MU_0 * slope);
      if (H >= H0 && H <= points[s][0]) return B0 + slope * (H - H0) - RECOIL * H;
   }
   return NAN;
}

// The remanence of the recoil line through the curve's point at B.
double remanence_through(double B) {
   const double points[][2] = {{-800000, -1.0}, {-750000, 0.0}, {KNEE_H, KNEE_B}, {0.0, BR}};
   int s = 1;
   while (s < 3 && B >= points[s][1]) s++;
   const double H = points[s - 1][0] + (B - points[s - 1][1]) * (points[s][0] - points[s - 1][0]) /
                                           (points[s][1] - points[s - 1][1]);
   return B - RECOIL * H;
}

double mean(const std::vector<double> &v) {
   double sum = 0.0;
   for (double x : v) sum += x;
   return v.empty() ? NAN : sum / (double)v.size();
}

double largest_change(const std::vector<double> &a, const std::vector<double> &b) {
   double largest = a.size() == b.size() ? 0.0 : HUGE_VAL;
   for (size_t i = 0; i < a.size() && i < b.size(); i++) largest = std::fmax(largest, std::fabs(a[i] - b[i]));
   return largest;
}

// The remanence lost against the test's load line, the gap's field after
// the coil is off against the recoil line, and the record layout.
void expect_recoil_against_load_line(const DEMAG_RESULT &r) {
   ASSERT_EQ(r.gap_B.size(), 5u);
   const double B_gap0 = r.gap_B.front();
   // The fringing round the gap's edges, 6.9 % on this mesh (see the
   // linear C-core run), is what the circuit leaves out.
   EXPECT_NEAR(B_gap0 / (BR * MAGNET_LENGTH / (MAGNET_LENGTH + MU_R * GAP_LENGTH)), 1.0, 0.10);
   const double g_eff = MAGNET_LENGTH * (BR / B_gap0 - 1) / MU_R;
   const double loss = BR - remanence_left(g_eff, 7000.0);
   // One record per stored step, 48 magnet elements each, in step order.
   ASSERT_EQ(r.records.size(), 5u);
   for (size_t k = 0; k < r.records.size(); k++) {
      EXPECT_EQ(r.records[k].step, (int)k + 1);
      EXPECT_EQ(r.records[k].dBr.size(), 48u);
   }
   const double mean_dBr = mean(r.records.back().dBr);
   ::testing::Test::RecordProperty("expected_loss", std::to_string(loss));
   ::testing::Test::RecordProperty("mean_dBr", std::to_string(mean_dBr));
   // The ideal circuit drives all of the coil's MMF across the magnet; in
   // the model part of it returns through the air between the legs, so the
   // magnet goes less deep and loses less (about half here), but it must
   // lose some, and no more than the circuit allows.
   EXPECT_GT(mean_dBr, 0.3 * loss) << loss;
   EXPECT_LT(mean_dBr, 1.0 * loss) << loss;
   // Element by element: the step after the deepest one renews each site
   // from the deepest field (t = 2, the 3rd step), read back here; a point
   // below the knee leaves the curve on the recoil line through it.
   const KORVA_BRICKS mesh = demag_core();
   int number = 0, site = 0, below_knee = 0;
   for (int k = 0; k + 1 < (int)mesh.z.size(); k++)
      for (int j = 0; j + 1 < (int)mesh.y.size(); j++)
         for (int i = 0; i + 1 < (int)mesh.x.size(); i++) {
            number++;
            if (mesh.material(i, j, k) != MAGNET) continue;
            const double B_deepest = r.element_B[2][(size_t)number - 1];
            const double expected = B_deepest < KNEE_B ? BR - remanence_through(B_deepest) : 0.0;
            below_knee += B_deepest < KNEE_B;
            EXPECT_NEAR(r.records.back().dBr[(size_t)site], expected, 1e-6) << number;
            site++;
         }
   EXPECT_GT(below_knee, 0);
   EXPECT_LT(below_knee, 48);   // the field is not uniform: some stay above the knee
   EXPECT_NEAR(r.gap_B.back() / B_gap0 / (1 - mean_dBr / BR), 1.0, 0.01);
   // The memory never heals: the last records all keep the deepest loss.
   EXPECT_EQ(r.records[3].dBr, r.records.back().dBr);
}

TEST(MagnetDemagnetizationRun, WorkingPointsAboveTheKneeOrAReversibleMagnetComeBackWhole) {
   // The reversible run keeps only its output steps 1, 3 and 5, and so
   // only their records.
   static const struct {
      const char      *name;
      int              type;
      double           NI_max;
      int              output_interval, keep_output_steps_only;
      std::vector<int> steps;
   } cases[] = {{"irreversible above the knee", 1, 5000, 1, 0, {1, 2, 3, 4, 5}},
                {"reversible below the knee", 0, 7000, 2, 1, {1, 3, 5}}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      DEMAG_RUN run;
      run.type = c.type, run.NI_max = c.NI_max;
      run.output_interval = c.output_interval, run.keep_output_steps_only = c.keep_output_steps_only;
      const DEMAG_RESULT r = run_demag(run);
      ASSERT_EQ(r.failure, "");
      ASSERT_EQ(r.element_B.size(), c.steps.size());
      std::vector<int> steps;
      for (const DBR_RECORD &record : r.records) steps.push_back(record.step);
      EXPECT_EQ(steps, c.steps);
      // The post file carries B to about 1e-8 T.
      EXPECT_LE(largest_change(r.element_B.front(), r.element_B.back()), 1e-7);
      for (const DBR_RECORD &record : r.records)
         for (double dBr : record.dBr) EXPECT_NEAR(dBr, 0.0, 1e-12);
      EXPECT_EQ(r.records.back().dBr.size(), c.type == 1 ? 48u : 0u);
   }
}

// Then the same run on more threads, at the Gauss points, and split in two
// after the deepest step and continued from the first half's files.
TEST(MagnetDemagnetizationRun, OpposingCoilBelowTheKneeLowersTheRemanenceOnItsRecoilLine) {
   const DEMAG_RESULT whole = run_demag(DEMAG_RUN{});
   ASSERT_EQ(whole.failure, "");
   expect_recoil_against_load_line(whole);
   ASSERT_EQ(whole.records.size(), 5u);
   const std::vector<double> &final_dBr = whole.records.back().dBr;
   // The step after the deepest one has renewed every site from it: the
   // runs below stop there.
   const int renewed = 4;
   {
      SCOPED_TRACE("8 threads");
      DEMAG_RUN run;
      run.parallel = 8, run.steps = renewed;
      const DEMAG_RESULT r = run_demag(run);
      ASSERT_EQ(r.failure, "");
      // The threads add every matrix value in the one thread's order, and
      // the solves agree to their tolerance.
      ASSERT_EQ(r.element_B.size(), (size_t)renewed);
      EXPECT_LE(largest_change(r.element_B.back(), whole.element_B[renewed - 1]), 1e-12);
      ASSERT_EQ(r.records.size(), (size_t)renewed);
      EXPECT_LE(largest_change(r.records.back().dBr, final_dBr), 1e-12);
   }
   {
      SCOPED_TRACE("Gauss points");
      DEMAG_RUN run;
      run.mat_points = 1, run.steps = renewed;
      const DEMAG_RESULT r = run_demag(run);
      ASSERT_EQ(r.failure, "");
      ASSERT_EQ(r.records.size(), (size_t)renewed);
      EXPECT_EQ(r.records.back().dBr.size(), 48u * 8u);   // eight points per brick, in element order
      const double remanence = BR - mean(r.records.back().dBr);
      EXPECT_NEAR(remanence / (BR - mean(final_dBr)), 1.0, 0.01);
   }
   {
      SCOPED_TRACE("restart after the deepest step");
      DEMAG_RUN first;
      first.steps = 3;   // t = 0 .. 2
      const DEMAG_RESULT a = run_demag(first);
      ASSERT_EQ(a.failure, "");
      DEMAG_RUN second;
      second.steps = 2, second.first_time = 3, second.initial_step = 3;
      const DEMAG_RESULT b = run_demag(second, &a);
      ASSERT_EQ(b.failure, "");
      // The continued file starts with the stored step's record.
      ASSERT_EQ(b.records.size(), 3u);
      EXPECT_EQ(b.records.front().step, 3);
      EXPECT_EQ(b.records.front().dBr, a.records.back().dBr);
      EXPECT_LE(largest_change(b.records.back().dBr, final_dBr), 1e-10);
      EXPECT_LE(largest_change(b.element_B.back(), whole.element_B.back()), 1e-10);
      EXPECT_EQ(b.solutions.empty(), false);
   }
}

}   // namespace

namespace {

// A faulty input: what the program said (stdout and stderr together) and
// its check file.
struct BAD_RUN {
   std::string said, check;
};

BAD_RUN run_bad(const std::string &input, const DEMAG_RESULT *old = nullptr,
                const std::string &old_demagnetization = "", const std::string &temperatures = "") {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), demag_core().text());
   write_whole_file(dir.file("input"), input);
   if (!temperatures.empty()) write_whole_file(dir.file("temperature.dat"), temperatures);
   if (old != nullptr) {
      write_whole_file(dir.file("old_solutions"), old->solutions);
      if (!old_demagnetization.empty())
         write_whole_file(dir.file("old_demagnetization_solution"), old_demagnetization);
   }
   return {run_program(dir.path()), read_whole_file(dir.file("check"))};
}

const std::string CARD_ERROR = "Error in card No.";

std::string magnet_card(const std::string &fields) {
   return "MAGNET 2 2 1 4\n" + fields + "\n0 0 1 0\n";
}

TEST(MagnetDemagnetizationRun, FaultyCurvesAndMagnetCardsStopWithTheirMessage) {
   const std::string input = demag_input(DEMAG_RUN{});
   const std::string head = "* BH_MAGNET_CURVE_ID * NO_DATA * ADD_EXTEND_POINT *\n1 4 0\n";
   const std::string points = "-800000 -1.0\n-750000 0\n-682000 0.3\n0 1.2\n";
   const std::string card = magnet_card("2 1 1 1.05 0");
   static const std::string not_valid = "***** Magnet_B_H_curve No. 1 is not valid: ";
   const struct {
      const char *name;
      std::string from, to;
      std::string said;    // the start of what the program says
      std::string check;   // a line the check file holds
   } cases[] = {
       {"curve id 0", head, "* c *\n0 4 0\n", CARD_ERROR, ""},
       {"one point", head + points, "* c *\n1 1 0\n0 1.2\n", CARD_ERROR, ""},
       {"extension 2", head, "* c *\n1 4 2\n", CARD_ERROR, ""},
       {"magnet MAT_ID 0", card, magnet_card("0 1 1 1.05 0"), CARD_ERROR, ""},
       {"TYPE -1", card, magnet_card("2 -1 1 1.05 0"), CARD_ERROR, ""},
       {"TYPE 2", card, magnet_card("2 2 1 1.05 0"), CARD_ERROR, ""},
       {"MU 0", card, magnet_card("2 1 1 0 0"), CARD_ERROR, ""},
       {"coercivity table", card, magnet_card("2 1 1 1.05 1"), CARD_ERROR, ""},
       {"INPUT_TYPE 2", card, magnet_card("2 1 1 1.05 2"),
        "status 256: **** MAGNET INPUT_TYPE=4: magnet card INPUT_TYPE 2 of MAT_ID 2 is not supported. Job stops.\n", ""},
       {"zero direction", card, "MAGNET 2 2 1 4\n2 1 1 1.05 0\n0 0 0 0\n",
        "status 256: **** MAGNET series 2: the direction of MAT_ID 2 is zero. Job stops.\n", ""},
       {"curve 5 of none", card, magnet_card("2 1 5 1.05 0"), "status 256: ",
        "***** Magnet_B_H_curve No. 5 is not found.\n"},
       {"curve 0 of none", card, magnet_card("2 1 0 1.05 0"), "status 256: ",
        "***** Magnet_B_H_curve No. 0 is not found.\n"},
       {"no curve block", "0 0 0 1 0\n" + head + points, "", "status 256: ",
        "***** Magnet_B_H_curve No. 1 is not found.\n"},
       {"B falling", points, "-800000 -1.0\n-750000 0\n-682000 0.3\n0 0.2\n",
        "status 256: " + not_valid + "B does not rise from point to point. Job stops.\n", ""},
       {"remanence off H = 0", points, "-800000 -1.0\n-750000 0\n-682000 0.3\n10 1.2\n",
        "status 256: " + not_valid + "the last point has H other than 0. Job stops.\n", ""},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NE(input.find(c.from), std::string::npos);
      std::string faulty = input;
      faulty.replace(faulty.find(c.from), c.from.size(), c.to);
      if (std::string(c.name) == "no curve block")
         faulty.erase(faulty.find("* NO_CURVES"));
      const BAD_RUN r = run_bad(faulty);
      EXPECT_EQ(r.said.substr(0, 11), "status 256:") << r.said;
      EXPECT_NE(r.said.find(c.said == CARD_ERROR ? "status 256: " + CARD_ERROR : c.said), std::string::npos)
          << r.said;
      if (!c.check.empty()) {
         EXPECT_NE(r.check.find(c.check), std::string::npos);
         EXPECT_EQ(r.said.find("is not found"), std::string::npos) << r.said;   // the check file only
      }
   }
}

// A run continued from a stored step needs the demagnetization file of the
// run that stored it, whole and of this mesh.
TEST(MagnetDemagnetizationRun, OldDemagnetizationFileMissingCutOrOfAnotherMesh) {
   DEMAG_RUN first;
   first.steps = 2;
   const DEMAG_RESULT a = run_demag(first);
   ASSERT_EQ(a.failure, "");
   ASSERT_EQ(a.records.size(), 2u);
   DEMAG_RUN second;
   second.steps = 1, second.first_time = 2, second.initial_step = 2;
   const std::string input = demag_input(second);
   // Two records: step 1 and step 2 with 48 values each.
   std::string other_mesh = a.demagnetization;
   const int32_t three = 3;
   std::memcpy(&other_mesh[8 + 48 * 8 + 4], &three, 4);
   const struct {
      const char *name;
      std::string file;
      std::string said;
   } cases[] = {
       {"missing", "", "****  file old_demagnetization_solution cannot be opened **** \n"},
       {"another mesh", other_mesh,
        "**** File old_demagnetization_solution does not match this mesh (3 values, 48 sites). Job stops.\n"},
       {"cut in its last record", a.demagnetization.substr(0, a.demagnetization.size() - 5),
        "old_demagnetization_solution"},
       {"without the step", a.demagnetization.substr(0, 8 + 48 * 8), "holds no record of step 2"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const BAD_RUN r = run_bad(input, &a, c.file);
      EXPECT_EQ(r.said.substr(0, 11), "status 256:") << r.said;
      EXPECT_NE(r.said.find(c.said), std::string::npos) << r.said;
   }
}

// The averaging pass over the last three steps writes per magnet element
// the largest demagnetization ratio and the remanence lost as a part of
// the remanence, from the memory the solve had at each step.
TEST(MagnetDemagnetizationRun, AveragingPassWritesTheDemagnetizationOfEachMagnet) {
   const DEMAG_RESULT whole = run_demag(DEMAG_RUN{});
   ASSERT_EQ(whole.failure, "");
   DEMAG_RUN run;
   run.average_from = 3;
   const DEMAG_RESULT r = run_demag(run);
   ASSERT_EQ(r.failure, "");
   const auto values = block_records(r.magnetization, "EVAL   5");
   ASSERT_EQ(values.size(), 48u) << r.magnetization.substr(0, 2000);
   const KORVA_BRICKS mesh = demag_core();
   const std::vector<double> &dBr = whole.records.back().dBr;
   int number = 0, site = 0;
   for (int k = 0; k + 1 < (int)mesh.z.size(); k++)
      for (int j = 0; j + 1 < (int)mesh.y.size(); j++)
         for (int i = 0; i + 1 < (int)mesh.x.size(); i++) {
            number++;
            if (mesh.material(i, j, k) != MAGNET) continue;
            const auto found = values.find(number);
            ASSERT_NE(found, values.end()) << number;
            // The ratio is largest at step 3, where the field is lowest.
            ASSERT_EQ(whole.element_B[4].size(), (size_t)(mesh.x.size() - 1) * (mesh.y.size() - 1) * (mesh.z.size() - 1));
            const double B3 = whole.element_B[2][(size_t)number - 1];
            EXPECT_NEAR(found->second[0], 1.0 - B3 / BR, 1e-7) << number;
            EXPECT_NEAR(found->second[2], dBr[(size_t)site] / BR, 1e-7) << number;
            EXPECT_GT(found->second[1], 0.0);
            site++;
         }
}

}   // namespace

namespace {

// The per-element values of each step's block of the magnetization post
// file, in step order.
std::vector<std::map<int, std::vector<double>>> magnetization_blocks(const std::string &text) {
   std::vector<std::map<int, std::vector<double>>> blocks;
   const std::string card = "EVAL   5";
   for (size_t at = text.find(card); at != std::string::npos;) {
      const size_t next = text.find(card, at + card.size());
      blocks.push_back(block_records(text.substr(at, next == std::string::npos ? std::string::npos : next - at), card));
      at = next;
   }
   return blocks;
}

// The printed magnetic energies, one line per step.
std::vector<std::string> energy_lines(const std::string &listing) {
   std::vector<std::string> lines;
   std::istringstream       in(listing);
   for (std::string line; std::getline(in, line);)
      if (line.find("nergy") != std::string::npos) lines.push_back(line);
   return lines;
}

// A job that only post-processes the run continued after the deepest step
// gives, step by step, the demagnetization values and energies of the run
// that went through in one piece: the knees of the stored step it started
// from are rebuilt from that step's field, as the solve did.
TEST(MagnetDemagnetizationRun, ReplayOfAContinuedRunPrintsTheUninterruptedResults) {
   DEMAG_RUN run;
   run.magnetization = 2;
   const DEMAG_RESULT whole = run_demag(run);
   ASSERT_EQ(whole.failure, "");
   run.steps = 3;
   const DEMAG_RESULT first = run_demag(run);
   ASSERT_EQ(first.failure, "");
   run.steps = 2, run.first_time = 3, run.initial_step = 3, run.replay = true;
   const DEMAG_RESULT replay = run_demag(run, &first);
   ASSERT_EQ(replay.failure, "");
   const auto expected = magnetization_blocks(whole.magnetization);
   const auto got = magnetization_blocks(replay.magnetization);
   ASSERT_EQ(expected.size(), 5u) << whole.magnetization.substr(0, 3000);
   ASSERT_EQ(got.size(), 2u);
   for (size_t k = 0; k < got.size(); k++) {
      SCOPED_TRACE(k + 4);
      const auto &want = expected[k + 3];
      ASSERT_EQ(got[k].size(), want.size());
      for (const auto &[element, values] : want) {
         const auto found = got[k].find(element);
         ASSERT_NE(found, got[k].end()) << element;
         ASSERT_EQ(found->second.size(), values.size());
         for (size_t c = 0; c < values.size(); c++)
            EXPECT_NEAR(found->second[c], values[c], 1e-6 * (1 + std::fabs(values[c]))) << element << " " << c;
      }
   }
   const std::vector<std::string> energies = energy_lines(whole.listing), replayed = energy_lines(replay.listing);
   ASSERT_EQ(energies.size() % 5, 0u) << whole.listing.substr(0, 3000);
   ASSERT_FALSE(energies.empty());
   ASSERT_EQ(replayed.size(), energies.size() / 5 * 2);
   for (size_t k = 0; k < replayed.size(); k++) EXPECT_EQ(replayed[k], energies[energies.size() / 5 * 3 + k]);
}

// MAGNETIZATION 4 writes per magnet element the diagonal of dH/dB at its
// working point: along the magnetization the slope of the curve's segment
// that holds B there, across it the reluctivity of the magnet's
// permeability, and their magnitude. The opposing coil drives some
// elements of the reversible magnet below the knee, where the slope is
// three times steeper in B, and back.
TEST(MagnetDemagnetizationRun, MagnetizationFourWritesTheDiagonalOfDHdBAtTheWorkingPoint) {
   DEMAG_RUN run;
   run.type = 0, run.magnetization = 4;
   const DEMAG_RESULT r = run_demag(run);
   ASSERT_EQ(r.failure, "");
   const auto blocks = magnetization_blocks(r.magnetization);
   ASSERT_EQ(blocks.size(), 5u) << r.magnetization.substr(0, 2000);
   ASSERT_EQ(r.element_B.size(), 5u);
   const double points[][2] = {{-800000, -1.0}, {-750000, 0.0}, {KNEE_H, KNEE_B}, {0.0, BR}};
   const double across = 1.0 / (MU_R * MU_0);
   const KORVA_BRICKS mesh = demag_core();
   int below_knee = 0, above_knee = 0;
   for (size_t step = 0; step < blocks.size(); step++) {
      SCOPED_TRACE(step + 1);
      ASSERT_EQ(blocks[step].size(), 48u);
      int number = 0;
      for (int k = 0; k + 1 < (int)mesh.z.size(); k++)
         for (int j = 0; j + 1 < (int)mesh.y.size(); j++)
            for (int i = 0; i + 1 < (int)mesh.x.size(); i++) {
               number++;
               if (mesh.material(i, j, k) != MAGNET) continue;
               const auto found = blocks[step].find(number);
               ASSERT_NE(found, blocks[step].end()) << number;
               ASSERT_EQ(found->second.size(), 4u);
               // The magnet points along y: By is the flux density along it.
               const double B = r.element_B[step][(size_t)number - 1];
               int s = 1;
               while (s < 3 && B >= points[s][1]) s++;
               // The printed B cannot tell the segment of a point on a break.
               if (std::fabs(B - points[s - 1][1]) < 1e-6 || std::fabs(B - points[s][1]) < 1e-6) continue;
               const double along = (points[s][0] - points[s - 1][0]) / (points[s][1] - points[s - 1][1]);
               below_knee += B < KNEE_B;
               above_knee += B > KNEE_B;
               const double expected[4] = {across, along, across,
                                           std::sqrt(2 * across * across + along * along)};
               for (int c = 0; c < 4; c++)
                  EXPECT_NEAR(found->second[(size_t)c], expected[c], 1e-6 * expected[c]) << number << " " << c;
            }
   }
   EXPECT_GT(below_knee, 0);
   EXPECT_GT(above_knee, 0);
}

}   // namespace

namespace {

// Demagnetization curves as (H, B) points, B rising to the remanence at
// H = 0.
typedef std::vector<std::array<double, 2>> MAGNET_CURVE;

// H of a curve at B, its end segments continued.
double H_on(const MAGNET_CURVE &c, double B) {
   size_t k = 1;
   while (k + 1 < c.size() && c[k][1] <= B) k++;
   return c[k - 1][0] + (B - c[k - 1][1]) * (c[k][0] - c[k - 1][0]) / (c[k][1] - c[k - 1][1]);
}

std::string points_text(const MAGNET_CURVE &c) {
   std::ostringstream s;
   s.precision(17);
   for (const auto &p : c) s << p[0] << " " << p[1] << "\n";
   return s.str();
}

// A set of two curves of their own points, at 20 and 120 degrees.
std::string set_cards(const MAGNET_CURVE &cold, const MAGNET_CURVE &hot) {
   return "* BH_CURVE_ID * NO_DATA * NO_CURVES * TYPE * \n1 4 2 1\n* TEMPERATURE *\n20 120\n"
          "* BH_MAGNET_CURVE_ID * NO_DATA * ADD_EXTEND_POINT *\n1 4 0\n" +
          points_text(cold) + "* BH_MAGNET_CURVE_ID * NO_DATA * ADD_EXTEND_POINT *\n2 4 0\n" +
          points_text(hot) + "* NO_SIGMA_DEPENDENT_CURVES *\n0\n";
}

const MAGNET_CURVE COLD_CURVE = {{-800000, -1.0}, {-750000, 0.0}, {KNEE_H, KNEE_B}, {0.0, BR}};
const MAGNET_CURVE HOT_CURVE = {{-800000, -1.1}, {-750000, -0.1}, {KNEE_H, KNEE_B - 0.1}, {0.0, BR - 0.1}};

}  // namespace

// A magnet whose curves follow its temperature: curves at 20 and 120
// degrees with remanences 1.2 and 1.1 and one recoil slope; at 70 its
// curve is the mean of the two in H at every B, ending at Br 1.15. The
// test builds that curve on the union of both curves' points and runs it
// as a plain magnet: both runs must give the same fields and the same loss
// of remanence, step by step, while the coil drives the magnet below its
// knee and back.
MAGNET_CURVE curve_at_70_degrees() {
   const MAGNET_CURVE &cold = COLD_CURVE, &hot = HOT_CURVE;
   const double       Br_blend = BR - 0.05;
   std::vector<double> Bs;
   for (const MAGNET_CURVE *c : {&cold, &hot})
      for (const auto &p : *c)
         if (p[1] < Br_blend) Bs.push_back(p[1]);
   std::sort(Bs.begin(), Bs.end());
   MAGNET_CURVE blend;
   for (double B : Bs) blend.push_back({0.5 * H_on(cold, B) + 0.5 * H_on(hot, B), B});
   blend.push_back({0.0, Br_blend});
   return blend;
}

TEST(MagnetDemagnetizationRun, CurvesFollowingTheTemperatureActAsTheirBlend) {
   const MAGNET_CURVE &cold = COLD_CURVE, &hot = HOT_CURVE;
   const MAGNET_CURVE  blend = curve_at_70_degrees();

   DEMAG_RUN plain;
   plain.first_time = 2;   // the coil at its peak, then one step after
   plain.steps = 2;
   plain.curve = points_text(blend);
   DEMAG_RUN set = plain;
   set.temperature = 70.0;
   set.curve_set = set_cards(cold, hot);
   const DEMAG_RESULT a = run_demag(plain), b = run_demag(set);
   ASSERT_EQ(a.failure, "");
   ASSERT_EQ(b.failure, "");
   ASSERT_EQ(a.element_B.size(), 2u);
   ASSERT_EQ(b.element_B.size(), a.element_B.size());
   double largest_B = 0.0, largest_loss = 0.0;
   for (size_t k = 0; k < a.element_B.size(); k++) {
      EXPECT_LT(largest_change(a.element_B[k], b.element_B[k]), 1e-8) << "step " << k + 1;
      for (double B : a.element_B[k]) largest_B = std::fmax(largest_B, std::fabs(B));
   }
   ASSERT_EQ(b.records.size(), a.records.size());
   for (size_t k = 0; k < a.records.size(); k++) {
      EXPECT_LT(largest_change(a.records[k].dBr, b.records[k].dBr), 1e-8) << "step " << k + 1;
      for (double d : a.records[k].dBr) largest_loss = std::fmax(largest_loss, d);
   }
   std::printf("blended magnet: |B| up to %.3f T, dBr up to %.4f T\n", largest_B, largest_loss);
   EXPECT_GT(largest_loss, 0.01);   // the coil did drive the magnet below its knee
}

// The averaging pass over steps 3 to 5 rebuilds each step's knees from
// the stored losses: at 70 degrees on the blend of the set's curves, so
// that it writes the demagnetization values of the blended curve run as a
// plain magnet.
TEST(MagnetDemagnetizationRun, AveragingPassOfATemperatureMagnetIsThatOfItsBlend) {
   DEMAG_RUN plain;
   plain.average_from = 3;
   plain.curve = points_text(curve_at_70_degrees());
   DEMAG_RUN set = plain;
   set.temperature = 70.0;
   set.curve_set = set_cards(COLD_CURVE, HOT_CURVE);
   const DEMAG_RESULT a = run_demag(plain), b = run_demag(set);
   ASSERT_EQ(a.failure, "");
   ASSERT_EQ(b.failure, "");
   const auto expected = block_records(a.magnetization, "EVAL   5");
   const auto got = block_records(b.magnetization, "EVAL   5");
   ASSERT_EQ(expected.size(), 48u) << a.magnetization.substr(0, 2000);
   ASSERT_EQ(got.size(), expected.size());
   double largest_loss = 0.0;
   for (const auto &[number, values] : expected) {
      const auto found = got.find(number);
      ASSERT_NE(found, got.end()) << number;
      ASSERT_EQ(found->second.size(), values.size());
      for (size_t c = 0; c < values.size(); c++)
         EXPECT_NEAR(found->second[c], values[c], 1e-7 * (1 + std::fabs(values[c]))) << number;
      largest_loss = std::fmax(largest_loss, values[2]);
   }
   EXPECT_GT(largest_loss, 0.01);   // the knee-point ratio: some remanence was lost
}

// The same magnet assembled by three threads, each with its own work
// curves, gives the fields and losses of one thread.
TEST(MagnetDemagnetizationRun, TemperatureMagnetOnThreadsActsAsOnOne) {
   DEMAG_RUN one;
   one.first_time = 2;
   one.steps = 2;
   one.temperature = 70.0;
   one.curve_set = set_cards(COLD_CURVE, HOT_CURVE);
   DEMAG_RUN three = one;
   three.parallel = 3;
   const DEMAG_RESULT a = run_demag(one), b = run_demag(three);
   ASSERT_EQ(a.failure, "");
   ASSERT_EQ(b.failure, "");
   ASSERT_EQ(a.element_B.size(), 2u);
   ASSERT_EQ(b.element_B.size(), a.element_B.size());
   for (size_t k = 0; k < a.element_B.size(); k++)
      EXPECT_LT(largest_change(a.element_B[k], b.element_B[k]), 1e-12) << "step " << k + 1;
   ASSERT_EQ(b.records.size(), a.records.size());
   for (size_t k = 0; k < a.records.size(); k++)
      EXPECT_LT(largest_change(a.records[k].dBr, b.records[k].dBr), 1e-12) << "step " << k + 1;
}

// A run split after a step that has renewed its sites below the knee and
// continued from the first part's files gives the fields and losses of the
// run that went through in one piece: the coil drives the magnet below its
// knee (t = 2), eases off (t = 3, where the run is split), then drives it
// deeper than before (t = 4), where a site must still answer from its curve
// down to the knee it had, and eases off again. Plain curves, and curves
// that follow the temperature between and beyond their temperatures.
TEST(MagnetDemagnetizationRun, RunSplitAfterALossContinuesAsTheWholeRun) {
   static const struct {
      const char *name;
      double      temperature;   // 0: a plain curve
   } cases[] = {{"plain curve", 0.0}, {"between the curves", 70.0}, {"beyond the curves", 150.0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      DEMAG_RUN run;
      run.coil_table = {0.0, 0.7, 1.0, 0.5, 1.2, 0.25};
      run.steps = 6;
      if (c.temperature != 0.0) {
         run.temperature = c.temperature;
         run.curve_set = set_cards(COLD_CURVE, HOT_CURVE);
      }
      const DEMAG_RESULT whole = run_demag(run);
      ASSERT_EQ(whole.failure, "");
      ASSERT_EQ(whole.records.size(), 6u);
      run.steps = 4;
      const DEMAG_RESULT first = run_demag(run);
      ASSERT_EQ(first.failure, "");
      ASSERT_EQ(first.records.size(), 4u);
      // The split step holds losses: the knees are rebuilt from them.
      double loss = 0.0;
      for (double d : first.records.back().dBr) loss = std::fmax(loss, d);
      EXPECT_GT(loss, 0.01);
      run.steps = 2, run.first_time = 4, run.initial_step = 4;
      const DEMAG_RESULT rest = run_demag(run, &first);
      ASSERT_EQ(rest.failure, "");
      ASSERT_EQ(rest.element_B.size(), 2u);
      ASSERT_EQ(rest.records.size(), 3u);
      EXPECT_EQ(rest.records.front().dBr, first.records.back().dBr);
      double largest_B = 0.0, largest_dBr = 0.0;
      for (size_t k = 0; k < 2; k++) {
         SCOPED_TRACE("step " + std::to_string(k + 5));
         largest_B = std::fmax(largest_B, largest_change(rest.element_B[k], whole.element_B[k + 4]));
         largest_dBr =
             std::fmax(largest_dBr, largest_change(rest.records[k + 1].dBr, whole.records[k + 4].dBr));
      }
      std::printf("%s: split after a loss of up to %.4f T; continued run off by %.2e T in B, %.2e T in dBr\n",
                  c.name, loss, largest_B, largest_dBr);
      EXPECT_LE(largest_B, 1e-10);
      EXPECT_LE(largest_dBr, 1e-10);
      // The deeper drive lowered the remanence further.
      EXPECT_GT(mean(whole.records.back().dBr), mean(first.records.back().dBr) + 1e-3);
   }
}

// The cards of a magnet whose curves follow its temperature, and its sets.
TEST(MagnetDemagnetizationRun, FaultyTemperatureMagnetCardsStopWithTheirMessage) {
   DEMAG_RUN run;
   run.curve_set = set_cards(COLD_CURVE, HOT_CURVE);
   const std::string input = demag_input(run);
   const std::string card = "MAGNET 2 2 1 5\n2 1 1 1.05\n0 0 1 0\n";
   const auto magnet = [](const std::string &fields, const std::string &direction = "0 0 1 0") {
      return "MAGNET 2 2 1 5\n" + fields + "\n" + direction + "\n";
   };
   const struct {
      const char *name;
      std::string from, to;
      std::string said;    // the start of what the program says
      std::string check;   // a line the check file holds
   } cases[] = {
       {"MAT_ID 0", card, magnet("0 1 1 1.05"), CARD_ERROR, ""},
       {"TYPE -1", card, magnet("2 -1 1 1.05"), CARD_ERROR, ""},
       {"MU 0", card, magnet("2 1 1 0"), CARD_ERROR, ""},
       {"set 5 of none", card, magnet("2 1 5 1.05"), "status 256: ",
        "***** Temparature_Dependent_Magnet_B_H_curve No. 5 is not found.\n"},
       {"zero direction", card, magnet("2 1 1 1.05", "0 0 0 0"),
        "status 256: **** MAGNET series 2: the direction of MAT_ID 2 is zero. Job stops.\n", ""},
       {"without TEMP_DEPEND", "* STEADY_CURRENT *\n1 0 0 0 0 1 1 0\n", "* STEADY_CURRENT *\n1 0 0 0 0 1 0 0\n",
        "status 256:  Need to NON_LINEAR=1 and TEMP_DEPEND=1 for MAGNET INPUT_TYPE=5!\n", ""},
       {"one H grid", "1 4 2 1\n", "1 4 2 0\n", CARD_ERROR, ""},
       {"equal curve temperatures", "20 120\n", "20 20\n", CARD_ERROR, ""},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NE(input.find(c.from), std::string::npos);
      std::string faulty = input;
      faulty.replace(faulty.find(c.from), c.from.size(), c.to);
      const BAD_RUN bad = run_bad(faulty, nullptr, "",
                                  "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n"
                                  "1 1 1 0 0 0\n2\n0 70\n");
      EXPECT_EQ(bad.said.substr(0, 11), "status 256:") << bad.said;
      EXPECT_NE(bad.said.find(c.said == CARD_ERROR ? "status 256: " + CARD_ERROR : c.said),
                std::string::npos)
          << bad.said;
      if (!c.check.empty()) {
         EXPECT_NE(bad.check.find(c.check), std::string::npos) << bad.check;
      }
   }
}

namespace {

// The element rows "number value value value" of the first HyperView
// block of element results in a file.
std::map<int, std::vector<double>> first_hyperview_element_block(const std::string &text) {
   std::map<int, std::vector<double>> rows;
   const size_t binding = text.find("$BINDING = ELEMENT");
   if (binding == std::string::npos) return rows;
   std::istringstream in(text.substr(binding));
   std::string        line;
   while (std::getline(in, line) && line.rfind("$TIME", 0) != 0) continue;
   while (std::getline(in, line) && !line.empty() && line[0] != '$') {
      std::istringstream fields(line);
      int                number = 0;
      std::vector<double> values;
      fields >> number;
      for (double v; fields >> v;) values.push_back(v);
      rows[number] = values;
   }
   return rows;
}

// The MERIX blocks M-X, M-Y and M-Z of a file ("number value" pairs, a
// blank line ends a block) as rows of three values.
std::map<int, std::vector<double>> merix_components(const std::string &text) {
   std::map<int, std::vector<double>> rows;
   const char *const blocks[] = {"M-X ", "M-Y ", "M-Z "};
   for (int k = 0; k < 3; k++) {
      const size_t at = text.find(std::string("\n") + blocks[k]);
      const size_t start = at == std::string::npos && text.rfind(blocks[k], 0) == 0 ? 0 : at;
      if (start == std::string::npos) return {};
      std::istringstream in(text.substr(start));
      std::string        line;
      while (std::getline(in, line) && line.rfind(blocks[k], 0) != 0) continue;
      while (std::getline(in, line) && !line.empty()) {
         std::istringstream pairs(line);
         int                number = 0;
         for (double v; pairs >> number >> v;) {
            rows[number].resize(3, 0.0);
            rows[number][(size_t)k] = v;
         }
      }
   }
   return rows;
}

}  // namespace

// The averaging pass writes the demagnetization values into the one post
// file of the MERIX and HyperView formats (it wrote to a file it never
// opened and fell over): each magnet element's values as the KORVA file
// holds them, to the digits of the format.
TEST(MagnetDemagnetizationRun, AveragingPassWritesIntoTheSharedFileOfItsFormat) {
   DEMAG_RUN run;
   run.average_from = 3;
   const DEMAG_RESULT korva = run_demag(run);
   ASSERT_EQ(korva.failure, "");
   const auto expected = block_records(korva.magnetization, "EVAL   5");
   ASSERT_EQ(expected.size(), 48u);
   for (const int format : {6, 8}) {
      SCOPED_TRACE(format);
      run.average_format = format;
      const DEMAG_RESULT r = run_demag(run);
      ASSERT_EQ(r.failure, "");
      const auto rows = format == 8 ? first_hyperview_element_block(r.shared_post)
                                    : merix_components(r.shared_post);
      const double digits = format == 8 ? 1e-7 : 1e-5;
      ASSERT_EQ(rows.size(), expected.size()) << r.shared_post.substr(0, 2000);
      for (const auto &[number, values] : expected) {
         const auto found = rows.find(number);
         ASSERT_NE(found, rows.end()) << number;
         ASSERT_EQ(found->second.size(), 3u) << number;
         for (int k = 0; k < 3; k++) {
            const double v = values[(size_t)k];
            EXPECT_NEAR(found->second[(size_t)k], v, digits * (1e-6 + std::fabs(v)))
                << number << " value " << k;
         }
      }
   }
}
