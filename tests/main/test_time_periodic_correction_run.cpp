// The time-periodic correction through the real program, on the strip line
// of the circuit tests: the ELMCUR strip |x| <= 50 mm, |y| <= 5 mm,
// |z| <= 50 mm in air to y = +-55 mm, B.n = 0 on y = +-55 mm and z = +-50
// mm, four hexahedra across the strip, so the field is one-dimensional and
// the inductance exact:
//    L_h = mu0 (l / w) [t (1 - 1/16) / 12 + d / 2], l = w = 0.1, t = 0.01,
//    d = 0.05 m.
// The strip (1e-4 ohm) and 1e-4 ohm in the circuit make R = 2e-4 ohm; a
// voltage-driven supply V cos(wt - 90 deg) = V sin(wt) with tau = L_h / R =
// 10 periods. Started from rest the current carries a DC offset of almost
// its whole amplitude, which the plain transient sheds as e^(-t/tau). The
// steady state is the AC run of the same deck, whose current phasor is
// -j V / (R + j w L_h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const double MU0 = 4e-7 * M_PI;
const double R_TOTAL = 2e-4, VOLTAGE = 1e-3;
const double L_H = MU0 * (0.01 * (1.0 - 1.0 / 16.0) / 12.0 + 0.05 / 2.0);
const double PERIOD = L_H / R_TOTAL / 10.0;
const int    STEPS_PER_PERIOD = 100;

struct STRIP_DECK {
   bool        ac = false;
   int         periods = 6;
   int         n_correct = 0, n_back = 0, option = 0;
   std::string phases = "1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 1";
   int         initial_step = -1, data_type = 0;
   double      initial_time = 0.0;
   int         steps = 0;   // 0: periods x STEPS_PER_PERIOD
   int         restart_file_option = 0;
   int         step_interval = 1;
   double      initial_current = 0.0;   // 999: taken from the restart's stored step
};

int steps_of(const STRIP_DECK &d) {
   return d.steps != 0 ? d.steps : d.periods * STEPS_PER_PERIOD;
}

std::string strip_deck(const STRIP_DECK &d) {
   std::ostringstream s;
   s.precision(17);
   const double dt = PERIOD / STEPS_PER_PERIOD;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << d.phases << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << (d.ac ? "0 0 1 0" : "0 0 0 1") << " 0 0 0 0\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-12 1.1 10.0 100 0 0.5 0.5 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n"
     << d.initial_step << " " << d.data_type << " 0 0\n";
   if (d.ac)
      s << "* FREQUENCY *\n" << 1.0 / PERIOD
        << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n";
   else
      s << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        << steps_of(d) << " " << d.initial_time << " " << dt << " 0 0 " << d.n_correct << " "
        << d.n_back << " " << d.option << " 0 0\n"
        << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        << d.step_interval << " " << steps_of(d) << " " << d.step_interval << " 1 "
        << d.restart_file_option << " 0 0\n";
   s << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n4\n*     CX        *       CY        *      CZ       *      C(m)   *\n"
        "0 1 0 0.055\n0 1 0 -0.055\n0 0 1 0.05\n0 0 1 -0.05\n"
        "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
        "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.055 -0.005 0.005 0.055\n"
        "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n0 1 0\n"
        "*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n1 4 1\n"
        "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n0 1 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nELMCUR 1 1 1 0\n1 1 2 1000 1e6 0\nCIRCUIT\n"
        "1 1 0 2 1 1 0\n1\n1e-4\n1 1 1 "
     << d.initial_current << "\nEND\nEND\n* NO_DATA *\n1 0\n"
        "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n"
     << VOLTAGE << " " << PERIOD << " -90\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

struct STRIP_OUTCOME {
   std::string         failure, listing, check, corrections, solutions;
   std::vector<double> current;
   bool                correction_matrix = false;   // the file was left
};

// One job in dir; its status and words must be a finished job's.
std::string run_job(const ScratchDirectory &dir, const std::string &deck, std::string *words) {
   write_whole_file(dir.file("input"), deck);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.file("stdout") + " 2>&1";
   const int         status = std::system(command.c_str());
   const std::string said = read_whole_file(dir.file("stdout"));
   if (words != nullptr) *words = said;
   if (status != 0 || said != "job is finished\n")
      return "status " + std::to_string(status) + ": " + said;
   return "";
}

STRIP_OUTCOME outcome_of(const ScratchDirectory &dir, const std::string &failure) {
   STRIP_OUTCOME o;
   o.failure = failure;
   if (!failure.empty()) return o;
   o.listing = read_whole_file(dir.file("output"));
   o.check = read_whole_file(dir.file("check"));
   o.corrections = read_whole_file(dir.file("time_correction_solutions"));
   o.solutions = read_whole_file(dir.file("solutions"));
   o.correction_matrix = std::ifstream(dir.file("correction_matrix")).good();
   o.current = json_values(read_whole_file(dir.file("output.json")), "POWER_SOURCES", "CURRENT",
                           "1");
   return o;
}

// The jobs in one directory, each with its phase cards; files named in
// `given` are written there first.
STRIP_OUTCOME run_strip(const STRIP_DECK &d, const std::vector<std::string> &phases = {},
                        const std::vector<std::pair<std::string, std::string>> &given = {}) {
   ScratchDirectory dir;
   for (const auto &file : given) write_whole_file(dir.file(file.first), file.second);
   if (phases.empty()) return outcome_of(dir, run_job(dir, strip_deck(d), nullptr));
   for (const std::string &p : phases) {
      STRIP_DECK job = d;
      job.phases = p;
      const std::string failure = run_job(dir, strip_deck(job), nullptr);
      if (!failure.empty()) return outcome_of(dir, p + ": " + failure);
   }
   return outcome_of(dir, "");
}

// The AC run's current phasor: Re I at 0 degrees, -Im I at 90.
std::complex<double> ac_phasor() {
   STRIP_DECK d;
   d.ac = true;
   const STRIP_OUTCOME a = run_strip(d);
   EXPECT_EQ(a.failure, "");
   if (a.current.size() != 2u) return {0.0, 0.0};
   return {a.current[0], -a.current[1]};
}

// e_p: the largest |i - i_ss| / |I| over period p (from 1) of the currents
// of steps 1, 2, ... (i of step k at t = k dt).
double period_error(const std::vector<double> &current, std::complex<double> I, int p) {
   const double omega = 2.0 * M_PI / PERIOD, dt = PERIOD / STEPS_PER_PERIOD;
   double       worst = 0.0;
   for (int k = (p - 1) * STEPS_PER_PERIOD + 1; k <= p * STEPS_PER_PERIOD; k++) {
      const std::complex<double> at = I * std::exp(std::complex<double>(0.0, omega * k * dt));
      worst = std::max(worst, std::fabs(current[k - 1] - at.real()) / std::abs(I));
   }
   return worst;
}

}  // namespace

// The AC run gives the circuit's phasor, the reference of every case.
TEST(TimePeriodicCorrection, AcPhasorIsTheCircuitImpedance) {
   const std::complex<double> I = ac_phasor();
   const std::complex<double> expected = std::complex<double>(0.0, -VOLTAGE) /
                                         std::complex<double>(R_TOTAL, 2.0 * M_PI / PERIOD * L_H);
   EXPECT_LT(std::abs(I - expected), 1e-6 * std::abs(expected)) << I << " " << expected;
}

// Per case the bounds of e_p (p = 2, 3, 4); a negative bound is no check,
// a bound in `at_least` a lower bound.
struct CORRECTION_CASE {
   const char *name;
   int         n_correct, n_back, option;
   double      e2, e3, e4;
   bool        at_least;
};

TEST(TimePeriodicCorrection, StripReachesTheAcSteadyState) {
   const std::complex<double> I = ac_phasor();
   ASSERT_GT(std::abs(I), 0.0);
   const CORRECTION_CASE cases[] = {
       {"no correction", 0, 0, 0, 0.7, -1.0, 0.6, true},
       {"periodic, full", 100, 0, 0, 0.08, 6e-3, 1e-3, false},
       {"anti-periodic, full", -50, 0, 0, 5e-3, -1.0, 1e-3, false},
       {"anti-periodic, average", -50, 0, 1, 5e-3, -1.0, 1e-3, false},
       {"periodic, full, set back 10 steps", 100, 10, 0, -1.0, -1.0, 1e-3, false},
   };
   for (const CORRECTION_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      STRIP_DECK d;
      d.n_correct = c.n_correct, d.n_back = c.n_back, d.option = c.option;
      const STRIP_OUTCOME o = run_strip(d);
      ASSERT_EQ(o.failure, "");
      ASSERT_EQ(o.current.size(), 600u);
      const double e[3] = {period_error(o.current, I, 2), period_error(o.current, I, 3),
                           period_error(o.current, I, 4)};
      const double bound[3] = {c.e2, c.e3, c.e4};
      for (int p = 0; p < 3; p++) {
         if (bound[p] < 0.0) continue;
         if (c.at_least)
            EXPECT_GE(e[p], bound[p]) << "period " << p + 2;
         else
            EXPECT_LE(e[p], bound[p]) << "period " << p + 2;
      }
      std::printf("%s: e2 %g e3 %g e4 %g e6 %g\n", c.name, e[0], e[1], e[2],
                  period_error(o.current, I, 6));
   }
}
namespace {

const char *const ALL_PHASES = "1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 1";
const char *const SOLVE_ONLY = "1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 0";
const char *const POST_ONLY = "0 0\n* SOLVE_EQUATION * POST_PROCESSING *\n0 1";

std::vector<double> doubles_of(const std::string &bytes) {
   std::vector<double> v(bytes.size() / sizeof(double));
   if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
   return v;
}

int unknowns_of(const std::string &listing) {
   const size_t at = listing.find("Number of unknowns");
   if (at == std::string::npos) return 0;
   return std::atoi(listing.c_str() + listing.find('=', at) + 1);
}

size_t count_of(const std::string &text, const std::string &what) {
   size_t count = 0;
   for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      count++;
   return count;
}

double steady_current(std::complex<double> I, int step) {
   const double omega = 2.0 * M_PI / PERIOD, dt = PERIOD / STEPS_PER_PERIOD;
   return (I * std::exp(std::complex<double>(0.0, omega * step * dt))).real();
}

}  // namespace

// The periodic full form, N = 100 over 600 steps: a record of n doubles for
// each of the five window ends before the last step; the printed current
// of a window-end step is the plain run's plus the record's supply entry
// and close to the steady state, the step before still far from it; a
// linear run leaves no "correction_matrix"; a separate post-processing job
// prints the same currents bit for bit.
TEST(TimePeriodicCorrection, StoredCorrectionsAndPrintedWindowEnds) {
   const std::complex<double> I = ac_phasor();
   STRIP_DECK                 plain_deck;
   const STRIP_OUTCOME        plain = run_strip(plain_deck);
   STRIP_DECK                 d;
   d.n_correct = 100;
   const STRIP_OUTCOME whole = run_strip(d);
   ASSERT_EQ(plain.failure, "");
   ASSERT_EQ(whole.failure, "");
   ASSERT_EQ(whole.current.size(), 600u);
   const int n = unknowns_of(whole.listing);
   ASSERT_GT(n, 1);
   const std::vector<double> records = doubles_of(whole.corrections);
   ASSERT_EQ(records.size(), 5u * (size_t)n);
   EXPECT_EQ(count_of(whole.listing, "*** TP-EEC calculation ***"), 5u);
   EXPECT_FALSE(whole.correction_matrix);
   // The supply's current is the last unknown.
   const double supply_p = records[(size_t)n - 1];
   EXPECT_NEAR(whole.current[99], plain.current[99] + supply_p, 1e-9 * std::abs(I));
   EXPECT_GT(std::fabs(supply_p), 0.7 * std::abs(I));
   for (int end : {100, 200, 300}) {
      EXPECT_LT(std::fabs(whole.current[end - 1] - steady_current(I, end)), 0.08 * std::abs(I))
          << end;
   }
   EXPECT_GT(std::fabs(whole.current[98] - steady_current(I, 99)), 0.7 * std::abs(I));
   const STRIP_OUTCOME jobs = run_strip(d, {SOLVE_ONLY, POST_ONLY});
   ASSERT_EQ(jobs.failure, "");
   EXPECT_EQ(jobs.current, whole.current);
}

// The average form writes every correction and reports its squared norm
// to the check file, one line per record.
TEST(TimePeriodicCorrection, AverageFormReportsTheNormOfEveryRecord) {
   STRIP_DECK d;
   d.n_correct = -50, d.option = 1, d.periods = 2;
   const STRIP_OUTCOME o = run_strip(d);
   ASSERT_EQ(o.failure, "");
   const int n = unknowns_of(o.listing);
   ASSERT_GT(n, 1);
   const std::vector<double> records = doubles_of(o.corrections);
   ASSERT_EQ(records.size(), 3u * (size_t)n);
   size_t at = 0;
   for (int k = 0; k < 3; k++) {
      double norm2 = 0.0;
      for (int i = 0; i < n; i++) norm2 += records[(size_t)k * n + i] * records[(size_t)k * n + i];
      at = o.check.find("   Simplified TP-EEC norm2 = ", at);
      ASSERT_NE(at, std::string::npos) << k;
      at += std::strlen("   Simplified TP-EEC norm2 = ");
      EXPECT_NEAR(std::strtod(o.check.c_str() + at, nullptr), norm2, 1e-5 * norm2) << k;
   }
}

// N_BACK 10: each correction sets the run back to the step 10 before the
// window end, which the listing heads a second time; the stored steps are
// each step once, and the window ends every 90 steps.
TEST(TimePeriodicCorrection, SetBackRepeatsTheLastStepsOfEveryWindow) {
   STRIP_DECK d;
   d.n_correct = 100, d.n_back = 10, d.periods = 3;
   const STRIP_OUTCOME o = run_strip(d);
   ASSERT_EQ(o.failure, "");
   ASSERT_EQ(o.current.size(), 300u);
   // Steps 91 .. 100 are computed, then again after the set-back.
   EXPECT_EQ(count_of(o.listing, "----- Time step    95 "), 2u);
   EXPECT_EQ(count_of(o.listing, "----- Time step    85 "), 1u);
   EXPECT_EQ(count_of(o.listing, "----- Time step   185 "), 2u);
   const int n = unknowns_of(o.listing);
   ASSERT_GT(n, 1);
   // Window ends at 90, 180 and 270 lie before the last step.
   EXPECT_EQ(doubles_of(o.corrections).size(), 3u * (size_t)n);
}

// A restart of DATA_TYPE 3 at a window end reads the earlier run's stored
// corrections and continues as the run that was never stopped.
TEST(TimePeriodicCorrection, RestartAtAWindowEndContinuesTheRun) {
   const std::complex<double> I = ac_phasor();
   STRIP_DECK d;
   d.n_correct = 100, d.periods = 4;
   const STRIP_OUTCOME whole = run_strip(d);
   ASSERT_EQ(whole.failure, "");
   ASSERT_EQ(whole.current.size(), 400u);
   STRIP_DECK r = d;
   r.initial_step = 200, r.data_type = 3, r.initial_current = 999;
   r.initial_time = 200 * PERIOD / STEPS_PER_PERIOD, r.steps = 200;
   const STRIP_OUTCOME rest = run_strip(
       r, {}, {{"old_solutions", whole.solutions},
               {"old_time_correction_solutions", whole.corrections}});
   ASSERT_EQ(rest.failure, "");
   ASSERT_EQ(rest.current.size(), 200u);
   for (int k = 0; k < 200; k++)
      EXPECT_NEAR(rest.current[k], whole.current[200 + k], 1e-12 * std::abs(I)) << k;
}
