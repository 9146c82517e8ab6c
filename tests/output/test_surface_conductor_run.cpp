// output/test_surface_conductor_run.cpp
// Conducting sheets and impedance surfaces through the real program, on the
// Gmsh meshes of tests/fixtures/gmsh (disc_quarter.geo, conductor_surface.geo).
//
// A disc sheet of radius R = 50 mm, THICK d = 0.5 mm, sigma 1e6 S/m, in the
// uniform axial field B0 = 0.01 T at 50 Hz: mu0 sigma d omega R is 0.01, so
// the sheet hardly reacts, E = omega B0 r / 2 and the one-cycle mean loss
// of the whole disc is P = pi sigma d omega^2 B0^2 R^4 / 16 (a quarter is
// meshed, Bn0 on x = 0 and y = 0). The same disc meshed as one layer of
// prisms loses what the sheet loses; a transient run with a sinusoidal
// field loses it on average over a period.
//
// The surface of a good conductor (sigma 5.8e7, 10 kHz, skin depth 0.66
// mm) under a uniform tangential field H0: Bn0 and Ht0 planes make the
// problem one-dimensional, and a linear impedance surface loses
// H0^2 / (2 sigma delta) per area, as the conductor meshed with more than
// four elements per skin depth does. The saturating impedance models take
// their surface resistance from the curve at H0: 16 / (3 pi) / (sigma
// delta) for a straight curve (model 1), 1.786 / (sigma delta) with delta
// of the secant permeability at H0 (model 2), the linear value when K = 0
// (model 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "output/timed_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const std::string FIXTURES = std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/";

// ---- the control input -------------------------------------------------------------

struct RUN_CARDS {
   std::string mesh;                       // fixture file
   std::string analysis = "0 0 1 0 0 0 0 0";
   std::string potential = "0";            // POTENTIAL: 0 without, 2 with the electric scalar potential
   std::string jobs = "1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 1";
   std::string time_cards;                 // frequency and phases, or steps and outputs
   std::string non_linear = "1.e-6 1.0 30 0 0 0 0 0";
   std::string iccg_conv = "1.e-10";
   std::string average = "1";              // AVERAGE of the post-data card
   std::string post_format = "0";          // POST_DATA_FILE; 2 writes KORVA post files
   std::string current_post = "0";         // the CURRENT post switch
   std::string heat_post = "0";            // the HEAT post switch
   std::string planes;
   std::string materials;                  // from the count card to the last SMAT card
   std::string source;                     // the UNIF line
   std::string time_function = "1.0 0.02 0";
   std::string curves = "0 0 0 0 0\n";
   std::string B_integ;                    // the B integration cards, none when empty
   std::string print_forces = "1";         // FORCE_J_B of the printed output
   int         initial_step = -1;          // INITIAL_STEP: a restart from "old_solutions"
};

std::string ac_time_cards(double frequency, const std::string &phases = "0 90 90") {
   std::ostringstream s;
   s << "* FREQUENCY *\n" << frequency << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n"
     << phases << "\n";
   return s.str();
}

std::string control_input(const RUN_CARDS &c) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n"
     << c.jobs << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << c.analysis << "\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n"
     << c.potential << " 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
     << c.iccg_conv << " 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
     << c.non_linear << "\n"
     << "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n"
     << c.initial_step << " 0 0 0\n"
     << c.time_cards
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n3 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
     << c.post_format << " 1 0 0 " << c.average << " 1 0 0 0 0\n"
     << "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 "
     << c.current_post << " 0 0 0 0 0 " << c.heat_post << " 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 "
     << (c.B_integ.empty() ? "0" : "3") << " 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n"
     << c.print_forces << " 0 0 0\n"
     << c.B_integ
     << "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
     << c.planes << "* NO_A0_LINES *\n0\n"
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
     << c.materials << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\n"
     << c.source << "\nEND\n* END *\nEND\n"
     << "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n"
     << c.time_function << "\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
     << c.curves;
   return s.str();
}

// ---- what a run leaves --------------------------------------------------------------

struct RUN {
   bool        finished = false;
   std::string listing, json, check, stdout_text, current, surface_current, heat;
};

RUN run_in(ScratchDirectory &dir, const RUN_CARDS &c) {
   if (!c.mesh.empty())
      write_whole_file(dir.file("pre_geom.nas"), read_whole_file(FIXTURES + c.mesh));
   write_whole_file(dir.file("input"), control_input(c));
   RUN    run;
   double seconds = 0.0;
   run.finished = timed_run(dir, &seconds);
   run.listing = read_whole_file(dir.file("output"));
   run.json = read_whole_file(dir.file("output.json"));
   run.check = read_whole_file(dir.file("check"));
   run.stdout_text = read_whole_file(dir.file("stdout"));
   if (file_exists(dir.file("current"))) run.current = read_whole_file(dir.file("current"));
   if (file_exists(dir.file("heat"))) run.heat = read_whole_file(dir.file("heat"));
   if (file_exists(dir.file("surface_current")))
      run.surface_current = read_whole_file(dir.file("surface_current"));
   return run;
}

RUN run(const RUN_CARDS &c) {
   ScratchDirectory dir;
   return run_in(dir, c);
}

// Every number of the JSON value at the path of keys, arrays flattened.
std::vector<double> json_numbers(const std::string &json, const std::vector<std::string> &path) {
   size_t at = 0;
   for (const std::string &key : path) {
      at = json.find("\"" + key + "\":", at);
      if (at == std::string::npos) return {};
      at += key.size() + 3;
   }
   std::vector<double> values;
   int                 depth = 0;
   for (size_t k = at; k < json.size(); k++) {
      const char c = json[k];
      if (c == '[' || c == '{') depth++;
      else if (c == ']' || c == '}') {
         if (--depth <= 0) break;
      } else if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
         char        *end = nullptr;
         const double v = std::strtod(json.c_str() + k, &end);
         values.push_back(v);
         k = (size_t)(end - json.c_str()) - 1;
         if (depth == 0) break;
      }
   }
   return values;
}

double first(const std::vector<double> &v) { return v.empty() ? NAN : v[0]; }

// ---- the disc sheet -----------------------------------------------------------------

const double SIGMA = 1e6, THICK = 5e-4, B0 = 0.01, RADIUS = 0.05, F50 = 50.0;
const double OMEGA50 = 2 * M_PI * F50;
// The quarter of the disc.
const double DISC_LOSS = M_PI * SIGMA * THICK * OMEGA50 * OMEGA50 * B0 * B0 *
                         std::pow(RADIUS, 4) / 16 / 4;

const char DISC_PLANES[] =
    "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
    "* NO_HT0_PLANES *\n0\n";

std::string sheet_materials(double thick, bool ac) {
   std::ostringstream s;
   s.precision(17);
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n1 0 1\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 1 0 0 1 0 0 0 0 0\n";
   if (ac) s << "* SMAT_ID*TYPE*  SIGMA  *  MU   *  THICK * SIGMA_DEPEND *\n31 3 1.e6 1 " << thick << " 0\n";
   else s << "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n31 3 1.e6 1 " << thick << "\n";
   return s.str();
}

RUN_CARDS disc_cards(const std::string &mesh) {
   RUN_CARDS c;
   c.mesh = mesh;
   c.time_cards = ac_time_cards(F50);
   c.planes = DISC_PLANES;
   c.materials = sheet_materials(THICK, true);
   c.source = "UNIF 0 0 0.01 0";
   return c;
}

double sheet_loss(const RUN &r) { return first(json_numbers(r.json, {"HEAT", "JOULE", "31"})); }

TEST(SurfaceConductorRun, DiscSheetLosesTheClosedFormLossAndTheErrorFallsWithTheMeshSize) {
   const RUN coarse = run(disc_cards("disc_sheet_0.01.nas"));
   const RUN fine = run(disc_cards("disc_sheet_0.005.nas"));
   ASSERT_TRUE(coarse.finished && fine.finished);
   EXPECT_NE(fine.stdout_text.find("job is finished"), std::string::npos);
   const double coarse_error = std::fabs(sheet_loss(coarse) / DISC_LOSS - 1);
   const double fine_error = std::fabs(sheet_loss(fine) / DISC_LOSS - 1);
   EXPECT_LT(fine_error, 0.03) << sheet_loss(fine) << " against " << DISC_LOSS;
   EXPECT_LE(fine_error, 0.5 * coarse_error);
   // The loss is the sheet's: the one-cycle table carries it under SMAT 31
   // and as the total.
   EXPECT_DOUBLE_EQ(first(json_numbers(fine.json, {"HEAT", "JOULE", "TOTAL"})), sheet_loss(fine));
   EXPECT_NE(fine.listing.find("( 1 cycle average )"), std::string::npos);
}

// With the electric scalar potential on the sheet's nodes (POTENTIAL 2)
// the node terms join the sheet's matrix, E and loss; the induced E of the
// disc has no gradient part, so the loss stays that of the edges alone.
TEST(SurfaceConductorRun, DiscSheetWithNodePotentialsLosesAsWithout) {
   RUN_CARDS with_nodes = disc_cards("disc_sheet_0.01.nas");
   with_nodes.potential = "2";
   const RUN nodes = run(with_nodes), edges = run(disc_cards("disc_sheet_0.01.nas"));
   ASSERT_TRUE(nodes.finished && edges.finished);
   EXPECT_NEAR(sheet_loss(nodes) / DISC_LOSS, 1.0, 0.03);
   EXPECT_NEAR(sheet_loss(nodes) / sheet_loss(edges), 1.0, 0.01);
   EXPECT_NE(sheet_loss(nodes), sheet_loss(edges));
}

TEST(SurfaceConductorRun, DiscSheetAndTheSameDiscMeshedAsPrismsLoseAlike) {
   const RUN sheet = run(disc_cards("disc_sheet_0.01.nas"));
   RUN_CARDS slab = disc_cards("disc_slab_0.01.nas");
   slab.materials =
       "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
       "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
       "1 1 0 0 1 0 0 0 0 0\n2 0 0 1.e6 1 0 0 0 0 0\n";
   const RUN volume = run(slab);
   ASSERT_TRUE(sheet.finished && volume.finished);
   const double volume_loss = first(json_numbers(volume.json, {"HEAT", "JOULE", "2"}));
   EXPECT_NEAR(sheet_loss(sheet) / volume_loss, 1.0, 0.02);
   EXPECT_NEAR(volume_loss / DISC_LOSS, 1.0, 0.03);
}

// 40 steps a period over three periods; the last period's steps average.
TEST(SurfaceConductorRun, TransientDiscSheetLosesTheMeanLossOverAPeriod) {
   RUN_CARDS c = disc_cards("disc_sheet_0.01.nas");
   c.analysis = "0 0 0 1 0 0 0 0";
   c.time_cards =
       "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
       "120 0.0 0.0005 0 0 0 0 0 0 0\n"
       "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
       "80 120 1 0 0 0 0\n";
   c.average = "0";
   c.iccg_conv = "1.e-7";
   c.materials = sheet_materials(THICK, false);
   const RUN transient = run(c);
   const RUN ac = run(disc_cards("disc_sheet_0.01.nas"));
   ASSERT_TRUE(transient.finished && ac.finished);
   const std::vector<double> losses = json_numbers(transient.json, {"HEAT", "JOULE", "31"});
   ASSERT_EQ(losses.size(), 40u);
   double mean = 0.0;
   for (double q : losses) mean += q / (double)losses.size();
   EXPECT_NEAR(mean / DISC_LOSS, 1.0, 0.03);
   EXPECT_NEAR(mean / sheet_loss(ac), 1.0, 0.01);
}

// The transient sheet run of 8 steps, and the same run continued from its
// step 4 by a job that starts from the stored solutions: the eddy currents
// of the sheet carry the history, and the continued job's steps repeat the
// uninterrupted ones to the last digit, losses, forces and stored vectors.
RUN_CARDS transient_sheet_cards(int initial_step, int no_steps) {
   RUN_CARDS c = disc_cards("disc_sheet_0.01.nas");
   c.analysis = "0 0 0 1 0 0 0 0";
   c.initial_step = initial_step;
   const int first = initial_step < 0 ? 0 : initial_step;
   std::ostringstream time;
   time.precision(17);
   time << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        << no_steps << " " << first * 0.0005 << " 0.0005 0 0 0 0 0 0 0\n"
        << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        << "1 " << no_steps << " 1 0 0 0 0\n";
   c.time_cards = time.str();
   c.average = "0";
   c.materials = sheet_materials(THICK, false);
   return c;
}

TEST(SurfaceConductorRun, TransientSheetRunContinuedFromAStoredStepEndsAsTheWholeRun) {
   ScratchDirectory whole_dir, continued_dir;
   const RUN        whole = run_in(whole_dir, transient_sheet_cards(-1, 8));
   ASSERT_TRUE(whole.finished) << whole.stdout_text;
   write_whole_file(continued_dir.file("old_solutions"), read_whole_file(whole_dir.file("solutions")));
   const RUN continued = run_in(continued_dir, transient_sheet_cards(4, 4));
   ASSERT_TRUE(continued.finished) << continued.stdout_text;
   const std::vector<double> q_whole = json_numbers(whole.json, {"HEAT", "JOULE", "31"});
   const std::vector<double> q_continued = json_numbers(continued.json, {"HEAT", "JOULE", "31"});
   const std::vector<double> f_whole = json_numbers(whole.json, {"FORCE_J_B", "FORCE", "31"});
   const std::vector<double> f_continued =
       json_numbers(continued.json, {"FORCE_J_B", "FORCE", "31"});
   // The step losses printed: the continued job's are the whole run's last.
   ASSERT_EQ(q_whole.size(), 7u);
   ASSERT_EQ(q_continued.size(), 3u);
   EXPECT_GT(q_whole.back(), 0.0);
   EXPECT_EQ(q_continued, std::vector<double>(q_whole.begin() + 4, q_whole.end()));
   // The continued job stores the whole run's steps 4 .. 8 as its own 0 .. 4
   // (one record of step number, time and vector each, behind one table):
   // the same times and vectors, byte for byte.
   const std::string s_whole = read_whole_file(whole_dir.file("solutions"));
   const std::string s_continued = read_whole_file(continued_dir.file("solutions"));
   ASSERT_GT(s_whole.size(), s_continued.size());
   const size_t record = (s_whole.size() - s_continued.size()) / 4;
   ASSERT_GT(record, 12u);
   for (size_t k = 1; k <= 4; k++) {
      const size_t at_whole = s_whole.size() - k * record, at_continued = s_continued.size() - k * record;
      EXPECT_TRUE(s_whole.compare(at_whole + 4, record - 4, s_continued, at_continued + 4, record - 4) == 0)
          << "stored step " << 9 - k;
   }
   ASSERT_EQ(f_whole.size(), 7 * f_continued.size() / 3);
   EXPECT_EQ(f_continued, std::vector<double>(f_whole.end() - (long)f_continued.size(), f_whole.end()));
}

// The element records of the last phase (90 degrees) of the current post
// file: the sheet's, the only ones with a current, hold J, |J| and Q of the
// element centre. There J = sigma E runs round the axis with |J| below
// sigma omega B0 R / 2 of the rim, and Q = |J|^2 / sigma.
void expect_sheet_current_records(const std::string &current) {
   size_t last = current.rfind("EVAL");
   ASSERT_NE(last, std::string::npos);
   const auto records = block_records(current.substr(last), "EVAL");
   const double rim = SIGMA * OMEGA50 * B0 * RADIUS / 2;
   int          sheets = 0;
   double       largest = 0.0;
   for (const auto &r : records) {
      const std::vector<double> &v = r.second;
      ASSERT_EQ(v.size(), 5u) << r.first;
      if (v[3] == 0.0) continue;
      sheets++;
      largest = std::max(largest, v[3]);
      EXPECT_NEAR(v[3], std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1e-6 * v[3]);
      EXPECT_NEAR(v[4], v[3] * v[3] / SIGMA, 1e-5 * v[4]);
      EXPECT_LT(std::fabs(v[2]), 1e-6 * v[3]);   // in the sheet's plane
      EXPECT_LT(v[3], rim);
   }
   EXPECT_EQ(sheets, 48);
   EXPECT_GT(largest, 0.7 * rim);
}

// The heat post file holds, per phase, every sheet element's loss density
// and loss; the losses add up to the SMAT's total of that phase (to the
// file's nine digits).
void expect_heat_records_sum_to(const std::string &heat, const std::vector<double> &totals) {
   std::vector<std::string> steps;
   for (size_t at = heat.find("STEP"); at != std::string::npos;) {
      const size_t next = heat.find("STEP", at + 1);
      steps.push_back(heat.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
   }
   ASSERT_EQ(steps.size(), totals.size()) << heat.substr(0, 500);
   for (size_t k = 0; k < steps.size(); k++) {
      const auto records = block_records(steps[k], "EVAL");
      EXPECT_EQ(records.size(), 48u);
      double sum = 0.0;
      for (const auto &r : records) sum += r.second.at(1);
      EXPECT_NEAR(sum, totals[k], 1e-8 * std::fabs(totals[k])) << "phase " << k;
   }
}

// The losses and forces of a stored solution post-processed again with the
// sheet twice as thick: the same currents density, twice the sheet.
TEST(SurfaceConductorRun, ThickerSheetOfTheSameSolutionDoublesLossAndForce) {
   ScratchDirectory dir;
   RUN_CARDS        c = disc_cards("disc_sheet_0.01.nas");
   c.average = "0";
   c.time_cards = ac_time_cards(F50, "0 90 45");
   c.post_format = "2";
   c.current_post = "1";
   c.heat_post = "1";
   const RUN thin = run_in(dir, c);
   c.mesh.clear();
   c.jobs = "0 0\n* SOLVE_EQUATION * POST_PROCESSING *\n0 1";
   c.materials = sheet_materials(2 * THICK, true);
   const RUN thick = run_in(dir, c);
   ASSERT_TRUE(thin.finished && thick.finished);
   const std::vector<double> q1 = json_numbers(thin.json, {"HEAT", "JOULE", "31"});
   const std::vector<double> q2 = json_numbers(thick.json, {"HEAT", "JOULE", "31"});
   const std::vector<double> f1 = json_numbers(thin.json, {"FORCE_J_B", "FORCE", "31"});
   const std::vector<double> f2 = json_numbers(thick.json, {"FORCE_J_B", "FORCE", "31"});
   ASSERT_EQ(q1.size(), 3u);
   ASSERT_EQ(q2.size(), q1.size());
   ASSERT_EQ(f1.size(), 18u);
   ASSERT_EQ(f2.size(), f1.size());
   for (size_t k = 0; k < q1.size(); k++) EXPECT_NEAR(q2[k], 2 * q1[k], 1e-9 * std::fabs(q1[k]));
   for (size_t k = 0; k < f1.size(); k++) EXPECT_NEAR(f2[k], 2 * f1[k], 1e-9 * std::fabs(f1[k]) + 1e-30);
   // At 45 degrees J ~ sin and B ~ cos: the hoop force of the quarter,
   // sigma d omega B0^2 R^3 / 12 along x and along y.
   const double hoop = SIGMA * THICK * OMEGA50 * B0 * B0 * std::pow(RADIUS, 3) / 12;
   EXPECT_NEAR(std::fabs(f1[6]) / hoop, 1.0, 0.03);
   EXPECT_NEAR(std::fabs(f1[7]) / hoop, 1.0, 0.03);
   EXPECT_LT(std::fabs(f1[8]), 1e-3 * hoop);
   expect_sheet_current_records(thin.current);
   expect_heat_records_sum_to(thin.heat, q1);
}

// The whole disc, the quarter mirrored on its planes and no plane
// condition: four times the quarter's loss, and, the currents circling the
// axis, no net force at any phase.
TEST(SurfaceConductorRun, WholeDiscSheetLosesFourQuartersAndFeelsNoNetForce) {
   RUN_CARDS c = disc_cards("disc_sheet_whole_0.01.nas");
   c.planes = "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n";
   c.average = "0";
   c.time_cards = ac_time_cards(F50, "0 90 45");
   const RUN whole = run(c);
   const RUN quarter = run(disc_cards("disc_sheet_0.01.nas"));
   ASSERT_TRUE(whole.finished && quarter.finished) << whole.stdout_text;
   const std::vector<double> q = json_numbers(whole.json, {"HEAT", "JOULE", "31"});
   const std::vector<double> f = json_numbers(whole.json, {"FORCE_J_B", "FORCE", "31"});
   ASSERT_EQ(q.size(), 3u);
   ASSERT_EQ(f.size(), 18u);
   // Phases 0, 45 and 90 degrees: the losses at 0 and 90 add up to twice
   // the mean loss, which the quarter's averaging run prints.
   EXPECT_NEAR((q[0] + q[2]) / 2 / (4 * sheet_loss(quarter)), 1.0, 1e-6);
   const double bound = 1e-6 * SIGMA * THICK * OMEGA50 * B0 * B0 * std::pow(RADIUS, 3);
   for (int phase = 0; phase < 3; phase++)
      for (int axis = 0; axis < 3; axis++)
         EXPECT_LE(std::fabs(f[(size_t)(6 * phase + axis)]), bound) << phase << " " << axis;
}

// The field of the sheet's own current on the disc's axis, at 90 degrees
// where E = omega B0 r / 2 round the axis is largest: rings of current
// K = sigma d omega B0 r / 2 give Bz(z) = mu0 sigma d omega B0 / 4
// ((R^2 + 2 z^2) / sqrt(R^2 + z^2) - 2 |z|), along +z (the current holds
// up the falling flux). Only the sheet is integrated (MAT_IDS 31), over the
// four quarters; the disc meshed as prisms (MAT_IDS 2) gives the same field.
const std::vector<double> AXIS_Z = {0.01, 0.03, -0.02};

std::string axis_B_integ_cards(int mat_id) {
   std::ostringstream s;
   s << "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n1 1 0 1\n"
     << "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n"
     << AXIS_Z.size() << " 1 0 0 0\n";
   for (double z : AXIS_Z) s << "0 0 " << z << "\n";
   s << "* MAT_IDS *\n" << mat_id << "\n* COIL_SERIES *\n";
   return s.str();
}

double axis_field_of_the_sheet(double z) {
   const double R2 = RADIUS * RADIUS;
   return MU0 * SIGMA * THICK * OMEGA50 * B0 / 4 *
          ((R2 + 2 * z * z) / std::sqrt(R2 + z * z) - 2 * std::fabs(z));
}

TEST(SurfaceConductorRun, SheetCurrentGivesTheFieldOfItsRingsOnTheAxisAsTheMeshedDiscDoes) {
   RUN_CARDS sheet = disc_cards("disc_sheet_0.005.nas");
   sheet.time_cards = ac_time_cards(F50, "90 90 90");
   sheet.average = "0";
   sheet.B_integ = axis_B_integ_cards(31);
   RUN_CARDS slab = disc_cards("disc_slab_0.01.nas");
   slab.time_cards = sheet.time_cards;
   slab.average = "0";
   slab.B_integ = axis_B_integ_cards(2);
   slab.materials =
       "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
       "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
       "1 1 0 0 1 0 0 0 0 0\n2 0 0 1.e6 1 0 0 0 0 0\n";
   const RUN on_sheet = run(sheet), on_slab = run(slab);
   ASSERT_TRUE(on_sheet.finished && on_slab.finished) << on_sheet.stdout_text << on_slab.stdout_text;
   const std::vector<double> rows = json_numbers(on_sheet.json, {"B_INTEG"});
   const std::vector<double> slab_rows = json_numbers(on_slab.json, {"B_INTEG"});
   ASSERT_EQ(rows.size(), 7 * AXIS_Z.size());
   ASSERT_EQ(slab_rows.size(), rows.size());
   for (size_t p = 0; p < AXIS_Z.size(); p++) {
      const double *b = &rows[7 * p + 3], *slab_b = &slab_rows[7 * p + 3];
      const double  truth = axis_field_of_the_sheet(AXIS_Z[p]);
      EXPECT_NEAR(b[2] / truth, 1.0, 0.01) << "z = " << AXIS_Z[p];
      EXPECT_LT(std::hypot(b[0], b[1]), 1e-6 * truth);
      EXPECT_NEAR(slab_b[2] / b[2], 1.0, 0.02) << "z = " << AXIS_Z[p];
   }
}

// Two tetrahedra sharing a face and a sheet across them on no face of
// either: the run stops when its results are prepared, though it asks only
// for losses.
const char LONELY_SHEET_MESH[] =
    "GRID    1               0.0     0.0     0.0\n"
    "GRID    2               0.1     0.0     0.0\n"
    "GRID    3               0.0     0.1     0.0\n"
    "GRID    4               0.0     0.0     0.1\n"
    "GRID    5               0.1     0.1     0.1\n"
    "CTETRA  1       1       1       2       3       4\n"
    "CTETRA  2       1       2       3       4       5\n"
    "CTRIA3  3       31      1       2       5\n"
    "ENDDATA\n";

TEST(SurfaceConductorRun, SheetOnNoFaceStopsTheRunThatAsksOnlyForItsLoss) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom.nas"), LONELY_SHEET_MESH);
   RUN_CARDS c = disc_cards("");
   c.planes = "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n";
   c.print_forces = "0";
   write_whole_file(dir.file("input"), control_input(c));
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << failure;
   EXPECT_NE(failure.find("*** thin conductor element 3 touches no volume element. Job stops.\n"),
             std::string::npos)
       << failure;
}

// ---- the impedance surface ----------------------------------------------------------

const double H0 = 1000.0, AREA = 0.01;   // A/m over the 0.1 m square

const char SURFACE_PLANES[] =
    "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 1 0 0\n0 1 0 0.1\n"
    "* NO_HT0_PLANES *\n3\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n1 0 0 0.1\n0 0 1 0.05\n";

const char AIR_MATERIALS[] =
    "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
    "1 0 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n";

RUN_CARDS surface_cards(double frequency, const std::string &smat) {
   RUN_CARDS c;
   c.mesh = "conductor_surface.nas";
   c.time_cards = ac_time_cards(frequency);
   c.planes = SURFACE_PLANES;
   c.materials = "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 1\n" + std::string(AIR_MATERIALS) + smat;
   std::ostringstream source;
   source.precision(17);
   source << "UNIF " << MU0 * H0 << " 0 0 0";
   c.source = source.str();
   return c;
}

std::string linear_smat(double sigma) {
   std::ostringstream s;
   s << "* SMAT_ID*TYPE*  SIGMA  *  MU   *  THICK * SIGMA_DEPEND *\n31 1 " << sigma << " 1 0 0\n";
   return s.str();
}

// A saturating surface and its curve (H, B points from the origin).
void make_non_linear(RUN_CARDS &c, double sigma, int model, const std::string &curve_card,
                     const std::vector<std::pair<double, double>> &curve) {
   std::ostringstream smat, curves;
   smat.precision(17);
   curves.precision(17);
   smat << "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n31 1 " << sigma << " 1 " << model
        << "\n*B_H_CURVE * AGARWAL *   K  *    HK  *\n" << curve_card << "\n";
   c.materials = "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 1\n" + std::string(AIR_MATERIALS) + smat.str();
   c.analysis = "0 0 1 0 0 2 0 0";
   curves << "1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 " << curve.size() << "\n*   H_AT/M     *      B_T    *\n";
   for (const auto &p : curve) curves << p.first << " " << p.second << "\n";
   c.curves = curves.str();
}

double impedance_loss(const RUN &r) { return first(json_numbers(r.json, {"HEAT", "IMPEDANCE", "31"})); }

double skin_depth(double sigma, double omega, double mu) { return std::sqrt(2 / (sigma * omega * mu)); }

const double COPPER = 5.8e7, F10K = 1e4, OMEGA10K = 2 * M_PI * F10K;

TEST(SurfaceConductorRun, ImpedanceSurfaceLosesWhatTheSkinOfTheConductorLoses) {
   const RUN surface = run(surface_cards(F10K, linear_smat(COPPER)));
   const RUN doubled = run(surface_cards(2 * F10K, linear_smat(COPPER)));
   RUN_CARDS block = surface_cards(F10K, "");
   block.mesh = "conductor_block.nas";
   block.materials = "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n3 0 0\n" + std::string(AIR_MATERIALS) +
                     "3 0 0 5.8e7 1 0 0 0 0 0\n";
   const RUN meshed = run(block);
   ASSERT_TRUE(surface.finished && doubled.finished && meshed.finished);
   const double truth = AREA * H0 * H0 / (2 * COPPER * skin_depth(COPPER, OMEGA10K, MU0));
   EXPECT_NEAR(impedance_loss(surface) / truth, 1.0, 0.03);
   EXPECT_NEAR(impedance_loss(doubled) / impedance_loss(surface), std::sqrt(2.0), 0.01 * std::sqrt(2.0));
   EXPECT_NEAR(first(json_numbers(meshed.json, {"HEAT", "JOULE", "3"})) / truth, 1.0, 0.05);
   EXPECT_NE(surface.listing.find("in impedance_elements regions"), std::string::npos);
}

// The surface current is the tangential field turned round the normal:
// n x H = z x (H0 x) = H0 y, at every element centre and node, its phases
// 0 and 90 degrees together of amplitude H0.
TEST(SurfaceConductorRun, ImpedanceSurfaceCarriesTheTangentialFieldAsItsCurrent) {
   RUN_CARDS c = surface_cards(F10K, linear_smat(COPPER));
   c.average = "0";
   c.post_format = "2";
   c.current_post = "1";
   const RUN surface = run(c);
   ASSERT_TRUE(surface.finished);
   const size_t second = surface.surface_current.find("STEP", 1);
   ASSERT_NE(second, std::string::npos) << surface.surface_current.substr(0, 500);
   const auto at0 = block_records(surface.surface_current.substr(0, second), "EVAL");
   const auto at90 = block_records(surface.surface_current.substr(second), "EVAL");
   ASSERT_EQ(at0.size(), 4u);
   ASSERT_EQ(at90.size(), at0.size());
   for (const auto &r : at0) {
      const std::vector<double> &a = r.second, &b = at90.at(r.first);
      ASSERT_EQ(a.size(), 4u);
      EXPECT_NEAR(std::hypot(a[1], b[1]), H0, 1e-6 * H0);
      EXPECT_LT(std::fabs(a[0]) + std::fabs(b[0]) + std::fabs(a[2]) + std::fabs(b[2]), 1e-6 * H0);
      EXPECT_NEAR(a[3], std::fabs(a[1]), 1e-9 * H0);
   }
}

// Model 3 with K = 0 is the linear impedance of its MU, whatever its curve.
TEST(SurfaceConductorRun, SaturatingModelWithoutSaturationEqualsTheLinearImpedance) {
   const RUN linear = run(surface_cards(F10K, linear_smat(COPPER)));
   RUN_CARDS c = surface_cards(F10K, "");
   c.non_linear = "1.e-10 1.0 30 0 0 0 0 0";
   make_non_linear(c, COPPER, 3, "1 1 0 100", {{0, 0}, {100, 0.5}, {1000, 1.2}, {10000, 1.8}});
   const RUN blended = run(c);
   ASSERT_TRUE(linear.finished && blended.finished);
   EXPECT_NEAR(impedance_loss(blended) / impedance_loss(linear), 1.0, 1e-8);
}

TEST(SurfaceConductorRun, StraightCurveUnderTheStepProfileLosesSixteenOverThreePiMore) {
   const RUN linear = run(surface_cards(F10K, linear_smat(COPPER)));
   RUN_CARDS c = surface_cards(F10K, "");
   make_non_linear(c, COPPER, 1, "1 1 0 0", {{0, 0}, {1000, MU0 * 1000}, {1e5, MU0 * 1e5}});
   const RUN step = run(c);
   ASSERT_TRUE(linear.finished && step.finished);
   EXPECT_NEAR(impedance_loss(step) / impedance_loss(linear), 16 / (3 * M_PI), 0.01 * 1.6977);
   const std::vector<double> iterations = json_numbers(step.json, {"NEWTON", "ITERATION"});
   ASSERT_EQ(iterations.size(), 1u);
   EXPECT_LE(iterations[0], 4);
   EXPECT_NE(step.listing.find("Non_linear iteration No.    2"), std::string::npos);
}

// B = 0.05 sqrt(H): at H0, a point of the curve, the iteration's fixed
// point gives the surface resistance of the secant permeability there.
TEST(SurfaceConductorRun, SaturatingSurfaceConvergesToTheImpedanceOfItsSurfaceField) {
   const double sigma = 2e6;
   RUN_CARDS    c = surface_cards(F10K, "");
   std::vector<std::pair<double, double>> curve;
   for (double h : {0.0, 10.0, 100.0, 400.0, 1000.0, 2500.0, 1e4, 1e5})
      curve.push_back({h, 0.05 * std::sqrt(h)});
   make_non_linear(c, sigma, 2, "1 1 0 0", curve);
   const RUN saturating = run(c);
   ASSERT_TRUE(saturating.finished);
   const double delta = std::sqrt(2 * H0 / (sigma * OMEGA10K * 0.05 * std::sqrt(H0)));
   const double R = 1.786 / (sigma * delta);
   EXPECT_NEAR(impedance_loss(saturating) / (0.5 * R * H0 * H0 * AREA), 1.0, 1e-5);
   EXPECT_EQ(json_numbers(saturating.json, {"NEWTON", "CONVERGE"}).size(), 0u);   // a true, no number
   EXPECT_NE(saturating.json.find("\"CONVERGE\":[true]"), std::string::npos);
   const std::vector<double> residual = json_numbers(saturating.json, {"NEWTON", "RESIDUAL"});
   ASSERT_EQ(residual.size(), 1u);
   EXPECT_LT(residual[0], 1e-6);
   // The first iterate comes from point 1 of the curve, far from H0: the
   // loop must have gone on well past the second iteration.
   EXPECT_GT(first(json_numbers(saturating.json, {"NEWTON", "ITERATION"})), 4);
}

}  // namespace
