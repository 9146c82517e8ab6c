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
#include <filesystem>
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

#include "element/element_types.h"
#include "main/slab_column_support.h"
#include "mesh/flux_density.h"
#include "mesh/solutions_file.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "source/program_run_support.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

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
   std::string phase_cards;             // after the time-control card
   // The air layers of B-H iron: mu_r 2 up to 400 A/m, 1 beyond (the
   // strip's field peaks near 800 A/m), a non-linear run.
   bool        iron_layers = false;
   int         steps_per_period = STEPS_PER_PERIOD;
   double      period = PERIOD;
   // Three strips (materials 1 to 3, in air of material 4) on the mesh of
   // three_strip_mesh(), series 1 to 3 on supplies V sin(wt - 120 k deg).
   bool        three_strips = false;
   // The supply as a network loop: VPS, the 1e-4 ohm resistor, the strip.
   bool        network = false;
   int         tp_step = 0, cycle_option = 0;   // TP_STEP and CYCLE_OPTION
};

int steps_of(const STRIP_DECK &d) {
   return d.steps != 0 ? d.steps : d.periods * d.steps_per_period;
}

std::string strip_deck(const STRIP_DECK &d) {
   std::ostringstream s;
   s.precision(17);
   const double dt = d.period / d.steps_per_period;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << d.phases << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << (d.ac ? "0 0 1 0" : "0 0 0 1") << " 0 " << (d.iron_layers ? 1 : 0) << " 0 0\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-12 1.1 10.0 100 0 0.5 0.5 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-9 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n"
     << d.initial_step << " " << d.data_type << " 0 0\n";
   if (d.ac)
      s << "* FREQUENCY *\n" << 1.0 / d.period
        << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n";
   else
      s << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        << steps_of(d) << " " << d.initial_time << " " << dt << " 0 0 " << d.n_correct << " "
        << d.n_back << " " << d.option << " " << d.tp_step << " " << d.cycle_option << "\n"
        << d.phase_cards << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        << d.step_interval << " " << steps_of(d) << " " << d.step_interval << " 1 "
        << d.restart_file_option << " 0 0\n";
   s << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n" << (d.three_strips ? 2 : 0)
     << " 0 0 0\n"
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
        "0 0 0 0 0 0 0 0\n";
   if (d.three_strips) {
      s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n4 0 0\n"
           "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n";
      for (int m = 1; m <= 4; m++) s << m << " 0 0 0 1 0 0 0 0 0\n";
      s << "* SOURCE *\nSOURCE\n";
      for (int k = 1; k <= 3; k++) s << "ELMCUR " << k << " 1 1 0\n" << k << " 1 2 1000 1e6 0\n";
      s << "CIRCUIT\n3 3 0 2 1 1 0\n1 2 3\n1e-4 1e-4 1e-4\n";
      for (int k = 1; k <= 3; k++) s << k << " 1 " << k << " " << d.initial_current << "\n";
      s << "END\nEND\n* NO_DATA *\n3 0\n";
      for (int k = 1; k <= 3; k++)
         s << "* TIME_ID * OPTION *\n" << k
           << " 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n" << VOLTAGE << " "
           << d.period << " " << -90 - 120 * (k - 1) << "\n";
      s << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
           "0 0 0 0 0\n";
      return s.str();
   }
   s << "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
        "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.055 -0.005 0.005 0.055\n"
        "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n0 1 0\n"
        "*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n1 4 1\n"
        "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n0 1 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n2 0 "
     << (d.iron_layers ? 1 : 0)
     << " 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nELMCUR 1 1 1 0\n1 1 2 1000 1e6 0\n";
   if (d.network)
      s << "NETWORK 0 0\nVPS 3 3 1 1\nR 1 1 2 1e-4\nFEM 2 2 3 1\nEND\nEND\n";
   else
      s << "CIRCUIT\n1 1 0 2 1 1 0\n1\n1e-4\n1 1 1 " << d.initial_current << "\nEND\nEND\n";
   s << "* NO_DATA *\n1 0\n"
        "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n"
     << VOLTAGE << " " << d.period << " -90\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n";
   if (d.iron_layers)
      s << "1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 3\n*   H_AT/M     *      B_T    *\n0 0\n400 "
        << 2 * MU0 * 400 << "\n4000 " << 2 * MU0 * 400 + MU0 * 3600 << "\n";
   else
      s << "0 0 0 0 0\n";
   return s.str();
}

struct STRIP_OUTCOME {
   std::string         failure, listing, check, corrections, solutions;
   std::vector<double> current;
   size_t              correction_matrix_bytes = 0;   // 0 also when absent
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
   o.correction_matrix_bytes = read_whole_file(dir.file("correction_matrix")).size();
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

// The strip carried by a motion whose mechanical system is coupled to the
// field by iteration (POSITION_ERROR 1e-7) and held on its lower stop by a
// constant force: every step is solved twice, and the correction must still
// come once a step, at the window ends of the plain run. The currents are
// the plain corrected run's.
TEST(TimePeriodicCorrection, IteratedMotionTakesTheCorrectionOnceAStep) {
   STRIP_DECK d;
   d.n_correct = 100;
   d.periods = 3;
   const STRIP_OUTCOME plain = run_strip(d);
   ASSERT_EQ(plain.failure, "");
   std::string deck = strip_deck(d);
   const auto replace = [&deck](const std::string &from, const std::string &to) {
      const size_t at = deck.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      deck.replace(at, from.size(), to);
   };
   replace("STEADY_CURRENT *\n0 0 0 1 0 0 0 0\n", "STEADY_CURRENT *\n0 0 0 1 1 0 0 0\n");
   replace("* NO_DATA *\n1 0\n", "* NO_DATA *\n2 0\n");
   replace("* NO_CURVES *",
           "* TIME_ID * OPTION *\n2 3\n"
           "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * PSIM_FORCE_OUT * "
           "PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n0 0 1e-7 0 0 0 0 0\n"
           "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n0 999 0 0\n"
           "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * MASS_ACCELERATION * "
           "CONST_DISPLACEMENT *\n1 -1 0 0 0 0\n"
           "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n0 0 0\n"
           "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n0 1 1 0\n* MAT_IDS *\n1\n"
           "* MOTION * NO_MOTIONS *\nMOTION 1\n"
           "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n1 0 0 2 0 0\n"
           "* GLOBAL_MOTION_ID *\n1\n* NO_CURVES *");
   ScratchDirectory dir;
   const STRIP_OUTCOME iterated = outcome_of(dir, run_job(dir, deck, nullptr));
   ASSERT_EQ(iterated.failure, "");
   EXPECT_EQ(count_of(iterated.listing, "position error ="), 2 * plain.current.size());
   ASSERT_EQ(iterated.current.size(), plain.current.size());
   double largest = 0.0;
   for (double i : plain.current) largest = std::max(largest, std::fabs(i));
   for (size_t k = 0; k < plain.current.size(); k++)
      ASSERT_NEAR(iterated.current[k], plain.current[k], 1e-8 * largest) << "step " << k + 1;
   EXPECT_EQ(count_of(iterated.listing, "*** TP-EEC calculation ***"),
             count_of(plain.listing, "*** TP-EEC calculation ***"));
}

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
   EXPECT_EQ(whole.correction_matrix_bytes, 0u);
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

// Faulty correction input ends in the system's message and status 1.
TEST(TimePeriodicCorrection, FaultyInputStops) {
   const std::string card_error = "Error in card No.";
   const std::string three_phases =
       "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n1 0 0\n"
       "* MAT_ID_NOS *\n1\n* MAT_ID_NOS *\n1\n* MAT_ID_NOS *\n1\n";
   struct FAULT {
      const char *name;
      int         n_correct, n_back, option;
      std::string phase_cards, message;
   } faults[] = {
       {"TP_EEC_OPTION 2", 100, 0, 2, "", card_error},
       {"N_BACK beyond the window", 100, 101, 0, "", card_error},
       {"N_BACK of the whole window, which would repeat it for ever", 100, 100, 0, "", card_error},
       {"N_BACK beyond an anti-periodic window", -50, 51, 0, "", card_error},
       {"three phases at no frequency", 100, 0, 3, three_phases, card_error},
   };
   for (const FAULT &f : faults) {
      SCOPED_TRACE(f.name);
      STRIP_DECK d;
      d.n_correct = f.n_correct, d.n_back = f.n_back, d.option = f.option;
      d.phase_cards = f.phase_cards, d.periods = 1;
      ScratchDirectory dir;
      std::string      words;
      const std::string failure = run_job(dir, strip_deck(d), &words);
      EXPECT_EQ(failure.rfind("status 256", 0), 0u) << failure;
      EXPECT_NE(words.find(f.message), std::string::npos) << words;
   }
}

// A record of "time_correction_solutions" cut short stops post-processing
// with the damaged-file message; the records before it were whole.
TEST(TimePeriodicCorrection, CutCorrectionRecordStopsPostProcessing) {
   STRIP_DECK d;
   d.n_correct = 100, d.periods = 3;
   ScratchDirectory dir;
   STRIP_DECK       solve = d;
   solve.phases = SOLVE_ONLY;
   ASSERT_EQ(run_job(dir, strip_deck(solve), nullptr), "");
   std::string records = read_whole_file(dir.file("time_correction_solutions"));
   ASSERT_GT(records.size(), 16u);
   write_whole_file(dir.file("time_correction_solutions"), records.substr(0, records.size() - 8));
   STRIP_DECK post = d;
   post.phases = POST_ONLY;
   std::string       words;
   const std::string failure = run_job(dir, strip_deck(post), &words);
   EXPECT_EQ(failure.rfind("status 256", 0), 0u) << failure;
   EXPECT_NE(words.find("****  file time_correction_solutions is damaged (correction record cut "
                        "short). Job stops. ****"),
             std::string::npos)
       << words;
}

// ---- a conducting slab in a uniform field --------------------------------------------

namespace {

// The slab column of the AC tests: sigma 5e7 S/m, d = 0.02 m = 2 skin depths
// at 50 Hz, under 0.01 m of air, in the field of a UNIF element B0 cos(wt).
const double SLAB = 0.02, SLAB_B0 = 1.0e-3, SLAB_FREQUENCY = 50.0;
const int    SLAB_STEPS = 100;   // per period

std::string slab_deck(int n_correct, bool ac) {
   std::ostringstream time_cards, sources;
   time_cards.precision(17);
   if (ac)
      time_cards << "* FREQUENCY *\n" << SLAB_FREQUENCY
                 << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 180 30\n";
   else
      time_cards << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * "
                    "N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
                 << 4 * SLAB_STEPS << " 0.0 " << 1.0 / SLAB_FREQUENCY / SLAB_STEPS << " 0 0 "
                 << n_correct << " 0 0 0 0\n"
                 << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * "
                    "RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n1 1 1 0 0 0 0\n";
   sources << "COIL 1 1 1 0 0 1 0\nUNIF " << SLAB_B0 << " 0 0 0\nEND\n";
   SLAB_COLUMN_JOB j;
   j.kinds = ac ? "0 0 1 0 0 0 0 0" : "0 0 0 1 0 0 0 0";
   j.theta = ac ? 0.0 : 0.5;
   j.time_cards = time_cards.str();
   j.slab = SLAB, j.air = 0.01;
   j.slab_cells = 8, j.air_cells = 2;
   j.sigma = 5.0e7;
   j.air_potential = 1;
   j.sources = sources.str();
   j.period = 1.0 / SLAB_FREQUENCY;
   return slab_column_input(j);
}

// In a child: Bx at the conductor's element centres, "B <re> <im>" for the
// AC record, or "S <step> <time>" and "B <Bx>" for every stored step with
// the stored correction of a window end of n_correct steps added.
void print_slab_field(const std::string &directory, bool ac, int n_correct) {
   read_model_and_numbering(directory);
   if (ac) {
      ffile_open(ffile_solutions, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(ffile_solutions);
      int moving = 0, count = 0;
      read_moving_source_words(ffile_solutions, &moving, &count);
      int                 step = 0;
      double              time = 0.0;
      std::vector<double> X(2 * (size_t)header.total_no_unknowns);
      blocked_read(&step, sizeof step, 1, ffile_solutions);
      blocked_read(&time, sizeof time, 1, ffile_solutions);
      blocked_read(X.data(), sizeof(double), X.size(), ffile_solutions);
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         if (e->center[2] > SLAB) continue;
         const double *c = e->type->center;
         double        B6[6];
         complex_B_in_a_v_element(e, omega_control->omega, X.data(), c[0], c[1], c[2], B6);
         printf("B %.17g %.17g\n", B6[0], B6[1]);
      }
      ffile_close(ffile_solutions);
      fflush(stdout);
      return;
   }
   const std::string records = read_whole_file(directory + "time_correction_solutions");
   for_each_stored_step([&](int step, double time, const std::vector<double> &stored) {
      std::vector<double> x = stored;
      const int           window = n_correct < 0 ? -n_correct : n_correct;
      const size_t        n = x.size(), record = window > 0 ? step / window : 0;
      if (window > 0 && step > 0 && step % window == 0 &&
          records.size() >= record * n * sizeof(double)) {
         std::vector<double> p(n);
         std::memcpy(p.data(), records.data() + (record - 1) * n * sizeof(double),
                     n * sizeof(double));
         for (size_t i = 0; i < n; i++) x[i] += p[i];
      }
      printf("S %d %.17g\n", step, time);
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         if (e->center[2] > SLAB) continue;
         double B[3];
         B_at_element_center_in_total_region(e, x.data(), B);
         printf("B %.17g\n", B[0]);
      }
   });
   fflush(stdout);
}

struct SLAB_STEPS_FIELD {
   std::vector<int>                 steps;
   std::vector<double>              times;
   std::vector<std::vector<double>> Bx;   // per step, per conductor element
};

std::string run_slab_job(int n_correct, bool ac, std::string *printed) {
   ScratchDirectory dir;
   const std::string failure = run_job(dir, slab_deck(n_correct, ac), nullptr);
   if (!failure.empty()) return failure;
   const std::string directory = dir.path();
   const ChildResult field = run_in_child([&] { print_slab_field(directory, ac, n_correct); });
   if (field.status != 0) return field.err;
   *printed = field.out;
   return "";
}

// The largest |Bx(t) - Re(Bx e^(jwt))| over period 4 and the conductor's
// elements, over B0.
double slab_period_4_error(const std::vector<std::complex<double>> &phasor,
                           const std::string &printed) {
   std::istringstream lines(printed);
   const double       omega = 2.0 * M_PI * SLAB_FREQUENCY;
   int                step = -1;
   double             time = 0.0, worst = 0.0;
   size_t             element = 0;
   for (std::string tag; lines >> tag;) {
      if (tag == "S") {
         lines >> step >> time;
         element = 0;
         continue;
      }
      double bx = 0.0;
      lines >> bx;
      if (step > 3 * SLAB_STEPS && element < phasor.size()) {
         const double steady =
             (phasor[element] * std::exp(std::complex<double>(0.0, omega * time))).real();
         worst = std::max(worst, std::fabs(bx - steady) / SLAB_B0);
      }
      element++;
   }
   return worst;
}

}  // namespace

// The anti-periodic full form (half-period windows) on the eddy-current
// slab: period 4 is the AC run's instantaneous field to 2e-3 of B0, and no
// further from it than the uncorrected run's. (The slab's slowest mode
// decays within half a period, tau = mu sigma (2d / pi)^2 = T / 2; a
// correction subtracts the window mean of the error, which over-corrects a
// mode that fast, so full-period windows lose to the plain run here.)
TEST(TimePeriodicCorrection, EddyCurrentSlabReachesTheAcField) {
   std::string ac_printed, corrected, plain;
   ASSERT_EQ(run_slab_job(0, true, &ac_printed), "");
   std::vector<std::complex<double>> phasor;
   std::istringstream                lines(ac_printed);
   for (std::string tag; lines >> tag;) {
      double re = 0.0, im = 0.0;
      lines >> re >> im;
      phasor.emplace_back(re, im);
   }
   ASSERT_EQ(phasor.size(), 8u);
   ASSERT_EQ(run_slab_job(-SLAB_STEPS / 2, false, &corrected), "");
   ASSERT_EQ(run_slab_job(0, false, &plain), "");
   const double e_corrected = slab_period_4_error(phasor, corrected);
   const double e_plain = slab_period_4_error(phasor, plain);
   std::printf("[ slab ] period 4: corrected %.3e, plain %.3e of B0\n", e_corrected, e_plain);
   EXPECT_LT(e_corrected, 2e-3);
   EXPECT_LE(e_corrected, e_plain);
   // Full-period windows, with unit rows for the conductor's electric
   // potential (N H has none of its own): the run stays near the AC field.
   std::string periodic;
   ASSERT_EQ(run_slab_job(SLAB_STEPS, false, &periodic), "");
   EXPECT_LT(slab_period_4_error(phasor, periodic), 5e-3);
}

// Iron layers beside the strip make the run non-linear (their mu_r 2 about
// doubles L); tau = L / R is about 4 periods. Started from rest,
// period 5 of the corrected runs (periodic, and anti-periodic, whose
// last window step adds its iron with weight 0 at theta 0.5) is within 1%
// of the amplitude of a 30-period plain reference's last period, which the
// plain run at period 5 is not within 5% of. The linear correction matrix
// is kept in "correction_matrix": both halves of its pattern, since the
// circuit makes it asymmetric.
TEST(TimePeriodicCorrection, NonLinearStripFollowsTheLongReference) {
   STRIP_DECK base;
   base.iron_layers = true, base.steps_per_period = 50;
   base.period = L_H / R_TOTAL / 2.0;
   STRIP_DECK reference_deck = base;
   reference_deck.periods = 30;
   const STRIP_OUTCOME reference = run_strip(reference_deck);
   ASSERT_EQ(reference.failure, "");
   ASSERT_EQ(reference.current.size(), 1500u);
   const int m = base.steps_per_period;
   double    amplitude = 0.0;
   for (int k = 29 * m; k < 30 * m; k++)
      amplitude = std::max(amplitude, std::fabs(reference.current[k]));
   ASSERT_GT(amplitude, 0.0);
   // The largest difference over period 5 from the reference's last period.
   const auto period_5_error = [&](const std::vector<double> &current) {
      double worst = 0.0;
      for (int j = 0; j < m; j++)
         worst = std::max(worst, std::fabs(current[4 * m + j] - reference.current[29 * m + j]));
      return worst / amplitude;
   };
   STRIP_DECK plain_deck = base;
   plain_deck.periods = 5;
   const STRIP_OUTCOME plain = run_strip(plain_deck);
   ASSERT_EQ(plain.failure, "");
   ASSERT_EQ(plain.current.size(), 250u);
   EXPECT_GT(period_5_error(plain.current), 0.05);
   for (int n_correct : {50, -25}) {
      SCOPED_TRACE("N_CORRECT " + std::to_string(n_correct));
      STRIP_DECK d = plain_deck;
      d.n_correct = n_correct;
      const STRIP_OUTCOME o = run_strip(d);
      ASSERT_EQ(o.failure, "");
      ASSERT_EQ(o.current.size(), 250u);
      const double e = period_5_error(o.current);

      std::printf("[ iron strip ] N_CORRECT %d: period 5 %.3e, plain %.3e\n", n_correct, e,
                  period_5_error(plain.current));
      EXPECT_LT(e, 0.01);
      const size_t nnz = (size_t)std::atoi(
          o.listing.c_str() + o.listing.find('=', o.listing.find("Number of non_zero elements")) + 1);
      EXPECT_EQ(o.correction_matrix_bytes, 2 * nnz * sizeof(double));
   }
}

// ---- three phases ----------------------------------------------------------------------

namespace {

// Three strips 10 mm thick (two cells each) at y = -30, 0 and 30 mm in
// the strip line's box: materials 1 to 3, air 4.
std::string three_strip_mesh() {
   KORVA_BRICKS m;
   m.x = {-0.05, 0.05};
   m.z = {-0.05, 0.05};
   m.y = {-0.055, -0.035, -0.03, -0.025, -0.005, 0.0, 0.005, 0.025, 0.03, 0.035, 0.055};
   m.material = [](int, int j, int) {
      static const int by_cell[10] = {4, 1, 1, 4, 2, 2, 4, 3, 3, 4};
      return by_cell[j];
   };
   return m.text();
}

std::vector<std::vector<double>> supply_currents(const STRIP_DECK &d, std::string *check,
                                                 std::string *records = nullptr) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), three_strip_mesh());
   const std::string failure = run_job(dir, strip_deck(d), nullptr);
   EXPECT_EQ(failure, "");
   std::vector<std::vector<double>> currents;
   if (!failure.empty()) return currents;
   const std::string json = read_whole_file(dir.file("output.json"));
   for (const char *id : {"1", "2", "3"})
      currents.push_back(json_values(json, "POWER_SOURCES", "CURRENT", id));
   if (check != nullptr) *check = read_whole_file(dir.file("check"));
   if (records != nullptr) *records = read_whole_file(dir.file("time_correction_solutions"));
   return currents;
}

}  // namespace

// Three strips on three supplies 120 degrees apart, from rest: the full
// form's tenth period is the AC run's steady state of the coupled
// circuits. The three-phase form on the supplies' series (SOURCE_CORRECTION
// 1) finishes its run, shows the correspondence of the three supply
// unknowns and the phase matrix in the check file, and writes one record
// per window, the change it gave the solution: only the three supply
// currents change, by a sum of 0 (the d and q rows carry no common mode),
// and the record's squared norm is the one the check file reports. (An RL
// circuit's transient from rest is a DC offset, which turns in the
// rotating frame: the drift of d and q over a whole period does not
// measure it, so this form does not remove it.)
TEST(TimePeriodicCorrection, ThreePhaseStrips) {
   STRIP_DECK d;
   d.three_strips = true, d.ac = true;
   const std::vector<std::vector<double>> ac = supply_currents(d, nullptr);
   ASSERT_EQ(ac.size(), 3u);
   d.ac = false, d.periods = 10, d.n_correct = 100;
   const std::vector<std::vector<double>> full = supply_currents(d, nullptr);
   ASSERT_EQ(full.size(), 3u);
   double amplitude = 0.0, worst = 0.0;
   for (int phase = 0; phase < 3; phase++) {
      ASSERT_EQ(ac[(size_t)phase].size(), 2u);
      ASSERT_EQ(full[(size_t)phase].size(), 1000u);
      const std::complex<double> I(ac[(size_t)phase][0], -ac[(size_t)phase][1]);
      amplitude = std::max(amplitude, std::abs(I));
      for (int k = 901; k <= 1000; k++)
         worst = std::max(worst, std::fabs(full[(size_t)phase][(size_t)k - 1] - steady_current(I, k)));
   }
   EXPECT_LT(worst, 2e-3 * amplitude);

   d.option = 3;
   std::ostringstream phase_cards;
   phase_cards.precision(17);
   phase_cards << "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n1 1 "
               << 1.0 / PERIOD << "\n* MAT_ID_NOS *\n1\n* MAT_ID_NOS *\n2\n* MAT_ID_NOS *\n3\n";
   d.phase_cards = phase_cards.str();
   std::string                            check, records;
   const std::vector<std::vector<double>> three = supply_currents(d, &check, &records);
   ASSERT_EQ(three.size(), 3u);
   EXPECT_NE(check.find("polynomial source\n 1   1\n"), std::string::npos);
   EXPECT_NE(check.find("\npolynominal-matrix\n0.816497   -0.408248   -0.408248   \n"),
             std::string::npos);
   const std::vector<double> p = doubles_of(records);
   ASSERT_EQ(count_of(check, "   Simplified TP-EEC norm2 = "), 9u);
   ASSERT_EQ(p.size() % 9, 0u);
   const size_t n = p.size() / 9;
   ASSERT_GT(n, 3u);
   size_t at = 0;
   for (size_t k = 0; k < 9; k++) {
      double sum = 0.0, norm2 = 0.0, elsewhere = 0.0;
      for (size_t i = 0; i < n; i++) {
         const double v = p[k * n + i];
         sum += v, norm2 += v * v;
         // The supplies' unknowns are the last three.
         if (i + 3 < n) elsewhere = std::max(elsewhere, std::fabs(v));
      }
      EXPECT_GT(norm2, 0.0) << k;
      EXPECT_EQ(elsewhere, 0.0) << k;
      EXPECT_LT(std::fabs(sum), 1e-12 * std::sqrt(norm2)) << k;
      at = check.find("   Simplified TP-EEC norm2 = ", at) + std::strlen("   Simplified TP-EEC norm2 = ");
      EXPECT_NEAR(std::strtod(check.c_str() + at, nullptr), norm2, 1e-5 * norm2) << k;
   }
}

// ---- the element correspondence of the three-phase form ------------------------------------

namespace {

// A row of cells 10 mm wide along x, of the given materials, in a box
// periodic along x by the row's length; a transient of 4 steps with the
// three-phase form over windows of 2 steps, phases of the given material
// ids (one each), 50 Hz. No source: the steps solve nothing.
std::string phase_row_deck(size_t no_cells, const std::vector<int> &phase_ids) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-10 1.1 10.0 100 0 0.5 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        "4 0 0.01 0 0 2 0 3 0 0\n"
        "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n1 0 50\n";
   for (int id : phase_ids) s << "* MAT_ID_NOS *\n" << id << "\n";
   s << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        "1 4 1 0 0 0 0\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "1 0 0 0 0 0 0 0\n* DX(m) * DY(m) * DZ(m) *\n"
     << 0.01 * (double)no_cells << " 0 0\n"
     << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n4 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n";
   for (int m = 1; m <= 4; m++) s << m << " 0 0 0 1 0 0 0 0 0\n";
   s << "* SOURCE *\nSOURCE\n* END *\nEND\n* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

struct PHASE_ROW_RUN {
   std::string failure, words, check;
};

PHASE_ROW_RUN run_phase_row(const std::vector<int> &materials, const std::vector<int> &ids) {
   KORVA_BRICKS m;
   for (size_t i = 0; i <= materials.size(); i++) m.x.push_back(0.01 * (double)i);
   m.y = {0.0, 0.01};
   m.z = {0.0, 0.01};
   m.material = [materials](int i, int, int) { return materials[(size_t)i]; };
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), m.text());
   PHASE_ROW_RUN run;
   run.failure = run_job(dir, phase_row_deck(materials.size(), ids), &run.words);
   run.check = read_whole_file(dir.file("check"));
   return run;
}

}  // namespace

// Phases 1, 2, 3 in a row periodic over its length: each phase-0 element
// finds its partner one and two cells on, every edge its image; the check
// file gives the count of matched elements and the entries of every phase.
TEST(TimePeriodicCorrection, ThreePhaseElementCorrespondence) {
   const PHASE_ROW_RUN run = run_phase_row({1, 2, 3}, {1, 2, 3});
   ASSERT_EQ(run.failure, "") << run.check.substr(run.check.size() > 2000 ? run.check.size() - 2000 : 0);
   const size_t at = run.check.find("\npotential_index0 No.=");
   ASSERT_NE(at, std::string::npos);
   EXPECT_EQ(run.check.substr(at, 33), "\npotential_index0 No.=2\n12\n12\n12\n");
   EXPECT_NE(run.check.find("rotor_potential_index\n"), std::string::npos);
   EXPECT_NE(run.check.find("\npotential_index\n 0   "), std::string::npos);
   EXPECT_EQ(count_of(run.check, "   Simplified TP-EEC norm2 = "), 1u);
}

// Faulty phases stop the run with the system's message and status 1.
TEST(TimePeriodicCorrection, FaultyPhasesStop) {
   struct FAULT {
      const char      *name;
      std::vector<int> materials, ids;
      std::string      message;
   } faults[] = {
       {"a phase id no element has", {1, 2, 3}, {1, 2, 9},
        "*** TP-EEC phase id 9 is not in the model. Job stops.\n"},
       {"phases of unequal size", {1, 2, 3, 3}, {1, 2, 3},
        "**** elements in properties are not polynominal. ***\n"},
       {"a phase element without a partner", {1, 3, 2}, {1, 2, 3},
        "**** potentials in elements are not polynominal. [0]:12 != [1]:0,***\n"},
   };
   for (const FAULT &f : faults) {
      SCOPED_TRACE(f.name);
      const PHASE_ROW_RUN run = run_phase_row(f.materials, f.ids);
      EXPECT_EQ(run.failure.rfind("status 256", 0), 0u) << run.failure;
      EXPECT_NE(run.words.find(f.message), std::string::npos) << run.words;
   }
}

// Stored steps only near output steps (RESTART_FILE_OPTION 1), output every
// 200 steps: the full form writes the corrections of the window ends 200
// and 400 only, and post-processing adds to step 200 the first record, not
// the second: the printed window ends are the corrected field, near the
// steady state.
TEST(TimePeriodicCorrection, RecordsFollowTheWrittenWindowEnds) {
   const std::complex<double> I = ac_phasor();
   STRIP_DECK                 d;
   d.n_correct = 100, d.restart_file_option = 1, d.step_interval = 200;
   const STRIP_OUTCOME o = run_strip(d);
   ASSERT_EQ(o.failure, "");
   ASSERT_EQ(o.current.size(), 3u);
   const int n = unknowns_of(o.listing);
   ASSERT_GT(n, 1);
   EXPECT_EQ(doubles_of(o.corrections).size(), 2u * (size_t)n);
   for (int k = 0; k < 2; k++) {
      const int step = 200 * (k + 1);
      EXPECT_LT(std::fabs(o.current[(size_t)k] - steady_current(I, step)), 0.01 * std::abs(I))
          << step;
   }
}

// The same loop as a network (a voltage source, the resistor and the
// strip's FEM element): the full form, with the network's R terms in its
// matrix, brings it to the circuit's AC steady state as fast; the plain run
// keeps its offset.
TEST(TimePeriodicCorrection, NetworkLoopReachesTheAcSteadyState) {
   const std::complex<double> I = ac_phasor();
   ASSERT_GT(std::abs(I), 0.0);
   for (int n_correct : {0, 100}) {
      SCOPED_TRACE("N_CORRECT " + std::to_string(n_correct));
      STRIP_DECK d;
      d.network = true, d.n_correct = n_correct, d.periods = 4;
      ScratchDirectory dir;
      ASSERT_EQ(run_job(dir, strip_deck(d), nullptr), "");
      const std::vector<double> current =
          json_values(read_whole_file(dir.file("output.json")), "NETWORK", "CURRENT", "1");
      ASSERT_EQ(current.size(), 400u);
      if (n_correct == 0) {
         EXPECT_GT(period_error(current, I, 4), 0.6);
         continue;
      }
      EXPECT_LT(period_error(current, I, 2), 0.08);
      EXPECT_LT(period_error(current, I, 3), 6e-3);
      EXPECT_LT(period_error(current, I, 4), 1e-3);
   }
}

// ---- the coil-source share of the polyphase forms -------------------------------------------

namespace {

// A ring of 1000 turns, radius 0.1 m, round a non-conducting block of mu_r
// 1000 (|x|, |y|, |z| <= 0.04 m, total potential) in air to 0.3 m (reduced
// potential), two cells across the block and in each air layer; the ring
// is voltage-driven through 4.1 mohm at 1 Hz, 100 steps a period, so that
// its time constant is some ten periods. Option -1 on the ring's series
// (SOURCE_CORRECTION 1) over half periods.
std::string ring_deck(const char *phases, int n_correct, int option) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << phases << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-12 1.1 10.0 100 0 0.5 0.5 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        "200 0 0.01 0 0 "
     << n_correct << " 0 " << option << " 0 0\n"
     << (option < 0 ? "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n1 1 0\n"
                      "* MAT_ID_NOS *\n1\n"
                    : "")
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        "1 200 1 1 0 0 0\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n";
   for (const char *axis : {"X", "Y", "Z"})
      s << "* " << axis << "_AIR_LOWER  * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
        << axis << "_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n";
   for (const char *axis : {"X", "Y", "Z"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n-2 2 -2\n";
   for (int k = 0; k < 3; k++) s << "* DIVISION_RATIO *\n2 1\n* DIVISION_RATIO *\n1 2\n";
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1000 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nCOIL 1 0 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\nEND\n"
        "CIRCUIT\n1 1 0 2 1 1 0\n1\n0.0041\n1 1 1 0\nEND\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n"
        "1 1 -90\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

}  // namespace

// The source form on the ring's series is refused where it would move the
// field the wrong way: a coil whose source potential reaches the interface
// (the block's interface edges would take a fixed share of the current's
// correction, and no share is right round a permeable block: the corrected
// ring ran 2.67 times its current off at the first window against 0.95
// uncorrected), and a periodic relation (the form's anti-periodic average
// never moves the current: 0.96 off after four periods). Both stop with
// the two inputs named before any work file is written, the latter while
// the cards are read, the former on a trial numbering of the mesh in hand.
TEST(TimePeriodicCorrection, TheRingsSourceFormIsRefusedWhereItMovesTheFieldAway) {
   const struct {
      int         n_correct;
      const char *second;
   } cases[] = {
       {-50, "a COIL whose source potential reaches the interface of the reduced region"},
       {50, "N_CORRECT 50 (a periodic relation)"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.n_correct);
      ScratchDirectory dir;
      const std::string failure = run_job(dir, ring_deck(ALL_PHASES, c.n_correct, -1), nullptr);
      EXPECT_EQ(failure.rfind("status 256", 0), 0u) << failure;
      const std::string message = std::string("*** SOURCE_CORRECTION 1 of a negative TP_EEC_OPTION "
                                              "cannot be combined with ") +
                                  c.second + ". Job stops.\n";
      EXPECT_NE(read_whole_file(dir.file("check")).find(message), std::string::npos)
          << read_whole_file(dir.file("check"));
      for (const char *file : {"time_correction_solutions", "solutions", "potentials",
                               "system_matrices", "system_t_matrix", "load_vector",
                               "element_h_matrices", "mesh_data"})
         EXPECT_FALSE(std::filesystem::exists(dir.file(file))) << file;
   }
}

namespace {

// The records of a TP_STEP file: step, time, the field's n doubles, then
// position, velocity and force of the mechanical system; `records` of them.
struct TP_RECORD {
   std::vector<double> field, state;
};

std::vector<TP_RECORD> tp_records(const std::string &bytes, int records) {
   std::vector<TP_RECORD> out;
   if (records <= 0 || bytes.size() % (size_t)records != 0) return out;
   const size_t length = bytes.size() / (size_t)records;
   if (length < 4 + 8 + 24 || (length - 4 - 8 - 24) % 8 != 0) return out;
   const size_t n = (length - 4 - 8 - 24) / 8;
   for (int r = 0; r < records; r++) {
      const char *p = bytes.data() + (size_t)r * length + 4 + 8;
      TP_RECORD rec;
      rec.field.resize(n);
      rec.state.resize(3);
      memcpy(rec.field.data(), p, 8 * n);
      memcpy(rec.state.data(), p + 8 * n, 24);
      out.push_back(rec);
   }
   return out;
}

// The strip carried along x by a mechanical system coupled to the field by
// iteration: mass 1 kg on a spring of k = m w^2 / 4 and a damper of
// c = m w / 2, pushed by k x 1 mm sin(wt) at the supply's frequency.
std::string iterated_spring_deck(const STRIP_DECK &d) {
   const double w = 2.0 * M_PI / d.period, k = w * w / 4.0;
   std::ostringstream system;
   system.precision(17);
   system << "* TIME_ID * OPTION *\n2 3\n"
             "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * PSIM_FORCE_OUT * "
             "PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n0 0 1e-15 0 0 0 0 0\n"
             "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n-999 999 0 0\n"
             "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * MASS_ACCELERATION * "
             "CONST_DISPLACEMENT *\n1 0 0 3 0 0\n"
             "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n1 1 0\n"
             "* SPRING_TYPE  * LOWER_RANGE * UPPER_RANGE * \n0 -999 999\n"
             "* SPRING_CONST *  EQUIL_POSITION * \n"
          << k << " 0\n"
          << "* DAMPER_TYPE * LOWER_RANGE * UPPER_RANGE * \n0 -999 999\n* C0 * C1 * C2 * C3 *\n0 "
          << w / 2.0 << " 0 0\n"
          << "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n0 1 1 0\n* MAT_IDS *\n1\n"
          << "* TIME_ID * OPTION *\n3 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n"
          << k * 1e-3 << " " << d.period << " 0\n"
          << "* MOTION * NO_MOTIONS *\nMOTION 1\n"
             "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n1 2 0 0 0 0\n"
             "* GLOBAL_MOTION_ID *\n1\n* NO_CURVES *";
   std::string deck = strip_deck(d);
   const auto replace = [&deck](const std::string &from, const std::string &to) {
      const size_t at = deck.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) deck.replace(at, from.size(), to);
   };
   replace("STEADY_CURRENT *\n0 0 0 1 0 0 0 0\n", "STEADY_CURRENT *\n0 0 0 1 1 0 0 0\n");
   replace("* NO_DATA *\n1 0\n", "* NO_DATA *\n3 0\n");
   replace("* NO_CURVES *", system.str());
   return deck;
}

// The iteration-1 position change of every step ("position error" of the
// listing's first iteration line).
std::vector<double> first_position_changes(const std::string &listing) {
   std::vector<double> out;
   const std::string line = "Non_linear iteration No.    1", label = "position error =";
   for (size_t at = listing.find(line); at != std::string::npos; at = listing.find(line, at + 1)) {
      const size_t v = listing.find(label, at);
      if (v == std::string::npos) break;
      out.push_back(std::strtod(listing.c_str() + v + label.size(), nullptr));
   }
   return out;
}

}  // namespace

// TP_STEP with a mechanical system iterated with the field: each step of
// the restored run starts its solve from the field of one period earlier
// and its motion's first iterate from that period's mechanical state (its
// field, position, velocity and force kept beside each step in the TP_STEP
// files), yet steps from the state the step before left: it ends where the
// run that never restores (CYCLE_OPTION beyond the run) ends, to 1e-10 in
// the field, the position and the speed.
TEST(TimePeriodicCorrection, TpStepRestoresTheMechanicalStateAsTheFirstIterate) {
   const int P = 20;
   STRIP_DECK d;
   d.steps_per_period = P;
   d.periods = 5;
   d.tp_step = P;
   d.cycle_option = 1;
   STRIP_DECK plain_deck = d;
   plain_deck.cycle_option = 1000;   // the files are written, never read
   ScratchDirectory restored_dir, plain_dir;
   const STRIP_OUTCOME restored =
       outcome_of(restored_dir, run_job(restored_dir, iterated_spring_deck(d), nullptr));
   const STRIP_OUTCOME plain =
       outcome_of(plain_dir, run_job(plain_dir, iterated_spring_deck(plain_deck), nullptr));
   ASSERT_EQ(restored.failure, "") << restored.check;
   ASSERT_EQ(plain.failure, "") << plain.check;
   // the last two periods, in the two files, of both runs
   for (const char *name : {"tp_initial_solution1", "tp_initial_solution2"}) {
      SCOPED_TRACE(name);
      const std::vector<TP_RECORD> a = tp_records(read_whole_file(restored_dir.file(name)), P);
      const std::vector<TP_RECORD> b = tp_records(read_whole_file(plain_dir.file(name)), P);
      ASSERT_EQ(a.size(), (size_t)P);
      ASSERT_EQ(b.size(), (size_t)P);
      double field_scale = 0.0, x_scale = 0.0, v_scale = 0.0;
      for (const TP_RECORD &r : b) {
         for (double v : r.field) field_scale = std::max(field_scale, std::fabs(v));
         x_scale = std::max(x_scale, std::fabs(r.state[0]));
         v_scale = std::max(v_scale, std::fabs(r.state[1]));
      }
      ASSERT_GT(x_scale, 1e-4) << "the spring must move the strip";
      for (int r = 0; r < P; r++) {
         ASSERT_EQ(a[(size_t)r].field.size(), b[(size_t)r].field.size());
         for (size_t i = 0; i < b[(size_t)r].field.size(); i++)
            ASSERT_NEAR(a[(size_t)r].field[i], b[(size_t)r].field[i], 1e-10 * field_scale)
                << "record " << r << ", unknown " << i;
         EXPECT_NEAR(a[(size_t)r].state[0], b[(size_t)r].state[0], 1e-10 * x_scale) << r;
         EXPECT_NEAR(a[(size_t)r].state[1], b[(size_t)r].state[1], 1e-10 * v_scale) << r;
      }
   }
   ASSERT_EQ(restored.current.size(), plain.current.size());
   double largest = 0.0;
   for (double i : plain.current) largest = std::max(largest, std::fabs(i));
   for (size_t k = 0; k < plain.current.size(); k++)
      EXPECT_NEAR(restored.current[k], plain.current[k], 1e-10 * largest) << "step " << k + 1;
   // the first iterate of a step: the same in both runs until the first
   // restore (step P + 1, from step 1), different from then on
   const std::vector<double> ra = first_position_changes(restored.listing);
   const std::vector<double> pa = first_position_changes(plain.listing);
   ASSERT_EQ(ra.size(), (size_t)(5 * P));
   ASSERT_EQ(pa.size(), (size_t)(5 * P));
   for (int k = 0; k < 5 * P; k++) {
      const double difference = std::fabs(ra[(size_t)k] - pa[(size_t)k]);
      if (k < P) EXPECT_LE(difference, 1e-9 * std::fabs(pa[(size_t)k])) << "step " << k + 1;
      else EXPECT_GT(difference, 1e-6 * std::fabs(pa[(size_t)k])) << "step " << k + 1;
   }
}
