// A strip line fed through a circuit, run by the real program. The ELMCUR
// strip |x| <= 50 mm, |y| <= 5 mm, |z| <= 50 mm carries its current along
// z; air reaches y = +-55 mm; B.n = 0 on y = +-55 mm and z = +-50 mm. The
// field is one-dimensional, so first-order hexahedra, n across the
// thickness, give the inductance exactly:
//    L_h = mu0 (l / w) [t (1 - 1/n^2) / 12 + d / 2],
// l = w = 0.1 m, t = 0.01 m, d = 0.05 m. The strip's resistance is
// l / (sigma w t) = 1e-4 ohm and the circuit adds 1e-4 ohm, so a 1 mV
// supply drives V / R = 5 A in a static run, and a transient run follows
// the theta-method recursion of L di/dt + R i = V.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const double MU0 = 4e-7 * M_PI;
const double R_TOTAL = 2e-4, VOLTAGE = 1e-3, I_INF = VOLTAGE / R_TOTAL;

double strip_inductance(int n) {
   const double l = 0.1, w = 0.1, t = 0.01, d = 0.05;
   return MU0 * (l / w) * (t * (1.0 - 1.0 / (n * n)) / 12.0 + d / 2.0);
}

// The run's kind and time cards, and the solver switches the cases vary.
struct RUN_CONTROL {
   bool   transient = false;
   bool   ac = false;          // FREQUENCY, phases 0 and 90 degrees
   double frequency = 1000.0;
   int    steps = 1;
   double dt = 1.0;
   double theta = 0.0;         // THETA; 0 the default
   double theta_network = 0.5;
   int    first_output = 1;
   // A restart: the run begins at INITIAL_TIME from step initial_step of
   // "old_solutions" (-1: from rest).
   int    initial_step = -1;
   double initial_time = 0.0;
   int    tree_gauge = 0, regularization = 0, calc_ind = 0;
   int    far_boundary = 1;
};

struct STRIP_RUN : RUN_CONTROL {
   int         across = 4;        // hexahedra across the thickness
   int         along = 1;         // hexahedra along x and along z
   int         supply_type = 1;   // 1 voltage-driven (1 mV), 0 current-driven (5 A)
   // Two parallel paths (REGION_PARALLEL 2) fed by the voltage-driven supply
   // and a second, current-driven one of 2 A through the connection matrix.
   bool        parallel_pair = false;
   bool        external_r = true;   // 1e-4 ohm in the circuit
   double      initial_current = 0.0;   // INITIAL_CURRENT; 999 none given
   // The same line modelled in part: the strip's half length between B.n = 0
   // planes z = +-25 mm with REGION_FACTOR 2, or its half y >= 0 (natural
   // condition on y = 0) with CURRENT 2000, REGION_FACTOR 2, REGION_PARALLEL 2.
   enum { WHOLE, HALF_LENGTH, HALF_THICKNESS } part = WHOLE;
};

// The control cards from the release to the distance judge.
std::string control_cards(const RUN_CONTROL &r) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << (r.ac ? "0 0 1 0" : r.transient ? "0 0 0 1" : "1 0 0 0") << " 0 0 0 0\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
     << r.tree_gauge << " " << r.regularization << " 1 0 0 0\n"
     << "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
     << "1 1 0 0 " << r.calc_ind << " 0 1 0\n"
     << "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
     << "1.e-10 1.1 10.0 100 0 " << r.theta << " " << r.theta_network << " 0 0\n"
     << "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n"
     << r.initial_step << " 0 0 0\n";
   if (r.ac)
      s << "* FREQUENCY *\n" << r.frequency
        << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n";
   else
      s << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        << r.steps << " " << r.initial_time << " " << r.dt << " 0 0 0 0 0 0 0\n"
        << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        << r.first_output << " " << r.steps << " 1 1 0 0 0\n";
   s << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n"
     << r.far_boundary << "\n* DISTANCE_JUDGE(m) *\n1.e-6\n";
   return s.str();
}

std::string strip_input(const STRIP_RUN &r) {
   std::ostringstream s;
   s << control_cards(r) << "* NO_BN0_PLANES *\n";
   const double z_end = r.part == STRIP_RUN::HALF_LENGTH ? 0.025 : 0.05;
   const bool   half_thickness = r.part == STRIP_RUN::HALF_THICKNESS;
   s << (half_thickness ? 3 : 4)
     << "\n*     CX        *       CY        *      CZ       *      C(m)   *\n"
        "0 1 0 0.055\n"
     << (half_thickness ? "" : "0 1 0 -0.055\n") << "0 0 1 " << z_end << "\n0 0 1 " << -z_end
     << "\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
        "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n"
     << (half_thickness ? "0 0" : "-0.055 -0.005") << " 0.005 0.055\n"
     << "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n"
     << -z_end << " " << -z_end << " " << z_end << " " << z_end << "\n"
     << "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n0 " << r.along << " 0\n"
     << "*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n"
     << (half_thickness ? "0 " : "1 ") << (half_thickness ? r.across / 2 : r.across) << " 1\n"
     << "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n0 " << r.along << " 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nELMCUR 1 1 1 0\n1 1 2 " << (half_thickness ? 2000 : 1000)
     << " 1e6 0\nCIRCUIT\n";
   const char *factors = r.part == STRIP_RUN::WHOLE ? "0" : "2";
   const char *parallel = half_thickness ? "2" : "0";
   const char *in_res = r.external_r ? "1" : "2";
   if (r.parallel_pair)
      s << "1 2 0 2 1 0 2\n1\n1e-4\n1 1\n1 1 1 0\n2 0 2 0\nEND\nEND\n* NO_DATA *\n2 0\n"
           "* TIME_ID * OPTION *\n2 0\n"
           "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
           "2.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   else
      s << "1 1 " << factors << " 2 " << in_res << " 1 " << parallel << "\n1\n"
        << (r.external_r ? "1e-4\n" : "") << "1 " << r.supply_type << " 1 "
        << r.initial_current << "\nEND\nEND\n* NO_DATA *\n1 0\n";
   const double value = r.supply_type == 1 ? VOLTAGE : I_INF;
   if (r.ac)
      s << "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n"
        << value << " 1.e-3 0\n";
   else
      s << "* TIME_ID * OPTION *\n1 0\n"
           "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        << value << " 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   s << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// The size of the system the listing reports; 0 when it names none.
int unknowns_of(const std::string &listing) {
   const std::string label = "Number of unknowns";
   const size_t      at = listing.find(label);
   if (at == std::string::npos) return 0;
   const size_t equals = listing.find('=', at);
   return equals == std::string::npos ? 0 : std::atoi(listing.c_str() + equals + 1);
}

struct STRIP_RESULT {
   std::string              failure, listing, solutions;
   std::vector<double>      supply_current, series_voltage, flux, energy;
};

// A tree-gauged run and the same run ungauged: both finish with `steps`
// supply currents, the tree leaves fewer unknowns, and the ungauged current
// of step k is within tolerance(k) of the gauged one.
template <typename TOLERANCE>
void expect_ungauged_currents_match(const STRIP_RESULT &gauged, const STRIP_RESULT &ungauged,
                                    size_t steps, TOLERANCE tolerance) {
   ASSERT_EQ(gauged.failure, "");
   ASSERT_EQ(ungauged.failure, "");
   ASSERT_EQ(gauged.supply_current.size(), steps);
   ASSERT_EQ(ungauged.supply_current.size(), steps);
   EXPECT_LT(unknowns_of(gauged.listing), unknowns_of(ungauged.listing));
   for (size_t k = 0; k < steps; k++)
      EXPECT_NEAR(ungauged.supply_current[k], gauged.supply_current[k], tolerance(k)) << k;
}

// The phases switched on: pre-processing, matrix making, solving, post-processing.
std::string with_phases(std::string input, const char *phases) {
   const std::string all = "MAKE_SYSTEM_MATRICES *\n1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n";
   const std::string some = std::string("MAKE_SYSTEM_MATRICES *\n") + phases[0] + " " + phases[1] +
                            "\n* SOLVE_EQUATION * POST_PROCESSING *\n" + phases[2] + " " +
                            phases[3] + "\n";
   return input.replace(input.find(all), all.size(), some);
}

// Runs the program once per phase set, in one run directory; a restart
// finds the given "old_solutions" there.
STRIP_RESULT run_strip(const STRIP_RUN &r, const std::vector<const char *> &jobs = {"1111"},
                       const std::string &old_solutions = "") {
   ScratchDirectory dir;
   STRIP_RESULT     result;
   if (!old_solutions.empty()) write_whole_file(dir.file("old_solutions"), old_solutions);
   for (const char *phases : jobs) {
      write_whole_file(dir.file("input"), with_phases(strip_input(r), phases));
      const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() +
                                  " input > " + dir.file("stdout") + " 2>&1";
      const int         status = std::system(command.c_str());
      const std::string said = read_whole_file(dir.file("stdout"));
      if (status != 0 || said != "job is finished\n") {
         result.failure = std::string(phases) + ": status " + std::to_string(status) + ": " + said;
         return result;
      }
   }
   const std::string json = read_whole_file(dir.file("output.json"));
   result.listing = read_whole_file(dir.file("output"));
   result.solutions = read_whole_file(dir.file("solutions"));
   result.supply_current = json_values(json, "POWER_SOURCES", "CURRENT", "1");
   result.series_voltage = json_values(json, "SOURCES", "VOLTAGE", "1");
   result.flux = json_values(json, "SOURCES", "FLUX", "1");
   result.energy = json_values(json, "MAGNETIC_ENERGY", "ENERGY", "TOTAL");
   return result;
}

// The static run of a voltage-driven supply, n hexahedra across the strip:
// current, series voltage, and L from flux and from energy.
void expect_static_strip(int n) {
   SCOPED_TRACE("n = " + std::to_string(n));
   STRIP_RUN r;
   r.across = n;
   const STRIP_RESULT s = run_strip(r);
   ASSERT_EQ(s.failure, "");
   ASSERT_EQ(s.supply_current.size(), 1u);
   ASSERT_EQ(s.flux.size(), 1u);
   ASSERT_EQ(s.energy.size(), 1u);
   EXPECT_NE(s.listing.find("source series ID 1 is  1.00000e-04"), std::string::npos);
   EXPECT_NEAR(s.supply_current[0], I_INF, 1e-9 * I_INF);
   EXPECT_NEAR(s.series_voltage[0], VOLTAGE, 1e-9 * VOLTAGE);
   const double l_h = strip_inductance(n), i = s.supply_current[0];
   EXPECT_NEAR(s.flux[0] / i, l_h, 1e-6 * l_h);
   EXPECT_NEAR(2.0 * s.energy[0] / (i * i), l_h, 1e-6 * l_h);
}


}  // namespace

TEST(CircuitStrip, StaticVoltageDrivenSupply) {
   expect_static_strip(4);
   expect_static_strip(8);
}

// A current-driven supply of the static current gives the same field.
TEST(CircuitStrip, StaticCurrentDrivenSupplyMatchesVoltageDriven) {
   STRIP_RUN r;
   const STRIP_RESULT v = run_strip(r);
   r.supply_type = 0;
   const STRIP_RESULT c = run_strip(r);
   ASSERT_EQ(v.failure, "");
   ASSERT_EQ(c.failure, "");
   ASSERT_EQ(c.flux.size(), 1u);
   EXPECT_NEAR(c.flux[0], v.flux[0], 1e-10 * std::fabs(v.flux[0]));
   EXPECT_NEAR(c.energy[0], v.energy[0], 1e-10 * v.energy[0]);
}

// A step of 1 mV at t = 0: i_k = I (1 - g^k), g = (1 - dt/2tau)/(1 + dt/2tau)
// with tau = L/R and L from the static run's energy, for every theta of the
// field (theta cancels); and close to the continuum's V/R (1 - e^(-tR/L)).
TEST(CircuitStrip, TransientStepFollowsTheRecursion) {
   STRIP_RUN s;
   const STRIP_RESULT st = run_strip(s);
   ASSERT_EQ(st.failure, "");
   ASSERT_EQ(st.energy.size(), 1u);
   const double l = 2.0 * st.energy[0] / (I_INF * I_INF), tau = l / R_TOTAL;
   STRIP_RUN r;
   r.transient = true, r.steps = 200, r.dt = 5e-6;
   const double g = (1.0 - r.dt / (2 * tau)) / (1.0 + r.dt / (2 * tau));
   const double l_continuum = MU0 * (0.01 / 12.0 + 0.05 / 2.0);
   std::vector<double> first, last;
   for (double theta : {0.0, 1.0}) {
      SCOPED_TRACE("theta " + std::to_string(theta));
      r.theta = theta;
      const STRIP_RESULT t = run_strip(r);
      ASSERT_EQ(t.failure, "");
      ASSERT_EQ(t.supply_current.size(), 200u);
      double worst = 0.0, worst_continuum = 0.0;
      for (int k = 1; k <= 200; k++) {
         const double i = t.supply_current[k - 1];
         worst = std::max(worst, std::fabs(i - I_INF * (1.0 - std::pow(g, k))));
         const double exact = I_INF * (1.0 - std::exp(-k * r.dt * R_TOTAL / l_continuum));
         worst_continuum = std::max(worst_continuum, std::fabs(i - exact));
      }
      EXPECT_LT(worst, 1e-6 * I_INF);
      EXPECT_LT(worst_continuum, 1.2e-3 * I_INF);
      if (first.empty())
         first = t.supply_current;
      else
         for (int k = 0; k < 200; k++) EXPECT_NEAR(t.supply_current[k], first[k], 1e-9 * I_INF);
      last = t.supply_current;
   }
   // Matrix making, solving and post-processing as three jobs: the same
   // currents bit for bit, the circuit matrices read back from "load_vector".
   r.theta = 1.0;
   const STRIP_RESULT jobs = run_strip(r, {"1100", "0010", "0001"});
   ASSERT_EQ(jobs.failure, "");
   EXPECT_EQ(jobs.supply_current, last);
}

// Without the tree gauge the system is singular, but its load and circuit
// rows are consistent: on a strip cut also along x and z, so that the
// gauge has gradients to remove, the ungauged run gives the tree-gauged
// currents.
TEST(CircuitStrip, UngaugedRunGivesTheTreeGaugedCurrents) {
   STRIP_RUN r;
   r.along = 2;
   r.transient = true, r.steps = 200, r.dt = 5e-6;
   const STRIP_RESULT gauged = run_strip(r);
   r.tree_gauge = -1;
   const STRIP_RESULT ungauged = run_strip(r);
   expect_ungauged_currents_match(gauged, ungauged, 200, [](size_t) { return 1e-6 * I_INF; });
   EXPECT_GT(gauged.supply_current.back(), 0.9 * I_INF);
}

// A run restarted from step 10 of "solutions" goes on as the run that was
// never stopped: the same currents bit for bit.
TEST(CircuitStrip, RestartAtStepTenContinuesTheRun) {
   STRIP_RUN r;
   r.transient = true, r.steps = 20, r.dt = 5e-6;
   const STRIP_RESULT whole = run_strip(r);
   ASSERT_EQ(whole.failure, "");
   ASSERT_EQ(whole.supply_current.size(), 20u);
   // No INITIAL_CURRENT given, so the supply current comes from the old step.
   r.steps = 10, r.initial_step = 10, r.initial_time = 10 * r.dt, r.initial_current = 999;
   const STRIP_RESULT rest = run_strip(r, {"1111"}, whole.solutions);
   ASSERT_EQ(rest.failure, "");
   ASSERT_EQ(rest.supply_current.size(), 10u);
   EXPECT_GT(whole.supply_current[9], 0.1 * I_INF);   // well under way at the restart
   for (int k = 0; k < 10; k++) EXPECT_EQ(rest.supply_current[k], whole.supply_current[10 + k]) << k;
}

// At 1 kHz the printed supply currents at 0 and 90 degrees are Re I and
// -Im I; V / I is the strip's impedance R + j omega L_h.
TEST(CircuitStrip, AcImpedance) {
   STRIP_RUN r;
   r.ac = true;
   const STRIP_RESULT a = run_strip(r);
   ASSERT_EQ(a.failure, "");
   ASSERT_EQ(a.supply_current.size(), 2u);
   const double re = a.supply_current[0], im = -a.supply_current[1];
   const double den = re * re + im * im;
   const double z_re = VOLTAGE * re / den, z_im = -VOLTAGE * im / den;
   const double omega = 2000.0 * M_PI, z_abs = std::hypot(R_TOTAL, omega * strip_inductance(4));
   EXPECT_NEAR(z_re, R_TOTAL, 1e-6 * z_abs);
   EXPECT_NEAR(z_im, omega * strip_inductance(4), 1e-6 * z_abs);
}

// With parallel paths and a current-driven supply beside the voltage-driven
// one, the static circuit is the DC limit of the transient one: the given
// current enters the static supply rows per path as it does every step.
TEST(CircuitStrip, StaticIsTheDcLimitWithParallelPaths) {
   STRIP_RUN r;
   r.parallel_pair = true;
   const STRIP_RESULT st = run_strip(r);
   r.transient = true, r.steps = 200, r.dt = 2e-5, r.first_output = 200;   // 25 tau
   const STRIP_RESULT tr = run_strip(r);
   ASSERT_EQ(st.failure, "");
   ASSERT_EQ(tr.failure, "");
   ASSERT_EQ(st.supply_current.size(), 1u);
   ASSERT_EQ(tr.supply_current.size(), 1u);
   EXPECT_NEAR(tr.supply_current[0], st.supply_current[0], 1e-6 * st.supply_current[0]);
}

// Without external resistance, the half length (REGION_FACTOR 2) and the
// half thickness (two parallel paths) give the whole strip's currents.
TEST(CircuitStrip, PartModelsFollowTheWholeStrip) {
   STRIP_RUN r;
   r.transient = true, r.steps = 200, r.dt = 5e-6, r.external_r = false;
   const STRIP_RESULT whole = run_strip(r);
   ASSERT_EQ(whole.failure, "");
   ASSERT_EQ(whole.supply_current.size(), 200u);
   const double final_current = whole.supply_current.back();
   EXPECT_GT(final_current, 0.9 * VOLTAGE / 1e-4);
   for (auto part : {STRIP_RUN::HALF_LENGTH, STRIP_RUN::HALF_THICKNESS}) {
      SCOPED_TRACE(part == STRIP_RUN::HALF_LENGTH ? "half length" : "half thickness");
      r.part = part;
      const STRIP_RESULT p = run_strip(r);
      ASSERT_EQ(p.failure, "");
      ASSERT_EQ(p.supply_current.size(), 200u);
      for (int k = 0; k < 200; k++)
         EXPECT_NEAR(p.supply_current[k], whole.supply_current[k], 1e-6 * final_current);
   }
}

namespace {

// ---- a COIL series -------------------------------------------------------------------

// The COIL loop (1000 turns, radius 0.1 m) round the block |x|, |y|, |z| <=
// 0.04 m (mu_r 1000 unless air) in air to 0.3 m, with the tree gauge and
// regularization; 8 cells across the block and 5 graded ones in each air
// layer, 4 and 3 on the coarse mesh, 2 and 2 on the coarsest.
struct LOOP_RUN : RUN_CONTROL {
   enum { FINE, COARSE, COARSEST } mesh = FINE;
   double      block_mu = 1000.0, block_sigma = 0.0;
   std::string sources;          // the cards between SOURCE and its END
   std::string time_variation;   // the cards after TIME_ID 1's OPTION; "" a constant 1
   int         time_option = 0;
   LOOP_RUN() { tree_gauge = -1, regularization = 1, far_boundary = 0, theta_network = 0.0; }
};

const char *const loop_coil = "LOOP 1000 0.1 0 0 0\nEND\n";
// The COIL on TIME_ID 1, and on a circuit with these lines.
std::string coil_on_its_time() { return std::string("COIL 1 1 1 0 0 1 0\n") + loop_coil; }
std::string coil_on(const std::string &circuit_lines) {
   return std::string("COIL 1 0 1 0 0 1 0\n") + loop_coil + "CIRCUIT\n" + circuit_lines + "END\n";
}
const char *const current_driven = "1 1 0 2 2 1 0\n1\n1 0 1 0\n";
// A voltage-driven supply through an external resistance of r ohm, and
// inductance of l henry when l is not 0.
std::string voltage_driven(double r, double l = 0.0) {
   std::ostringstream s;
   s << "1 1 0 " << (l != 0.0 ? 1 : 2) << " 1 1 0\n1\n";
   if (l != 0.0) s << l << "\n";
   s << r << "\n1 1 1 0\n";
   return s.str();
}

// TIME_ID 1 as a sine (transient) or a phasor (AC) of amplitude 1 and the
// run's frequency.
void sine_of_the_frequency(LOOP_RUN *r) {
   std::ostringstream s;
   s.precision(17);
   if (r->ac) {
      r->time_option = 2;
      s << "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1 " << 1.0 / r->frequency << " 0\n";
   } else {
      s << "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
           "0 0 0 1 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 "
        << 1.0 / r->frequency << " 0\n";
   }
   r->time_variation = s.str();
}

std::string loop_input(const LOOP_RUN &r) {
   const char *const air[] = {"-5 8 -5\n", "-3 4 -3\n", "-2 2 -2\n"};
   const char *const lower[] = {"6.5536 4.096 2.56 1.6 1\n", "4 2 1\n", "2 1\n"};
   const char *const upper[] = {"1 1.6 2.56 4.096 6.5536\n", "1 2 4\n", "1 2\n"};
   std::ostringstream s;
   s << control_cards(r)
     << "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n";
   for (const char *axis : {"X", "Y", "Z"})
      s << "* " << axis << "_AIR_LOWER  * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
        << axis << "_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n";
   for (const char *axis : {"X", "Y", "Z"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n" << air[r.mesh];
   for (int k = 0; k < 3; k++)
      s << "* DIVISION_RATIO *\n" << lower[r.mesh] << "* DIVISION_RATIO *\n" << upper[r.mesh];
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 " << r.block_sigma << " " << r.block_mu << " 0 0 0 0 0\n"
     << "2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\n" << r.sources << "END\n* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 "
     << r.time_option << "\n"
     << (r.time_variation.empty()
             ? "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
               "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
             : r.time_variation)
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

struct LOOP_RESULT : STRIP_RESULT {
   std::vector<double>    supply_voltage;
   std::vector<ELEMENT_B> field;   // the block's B at the last record, when asked
};

LOOP_RESULT run_loop(const LOOP_RUN &r, int field_record = -1) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), loop_input(r));
   LOOP_RESULT result;
   result.failure = run_program(dir.path());
   if (!result.failure.empty()) return result;
   const std::string json = read_whole_file(dir.file("output.json"));
   result.listing = read_whole_file(dir.file("output"));
   result.supply_current = json_values(json, "POWER_SOURCES", "CURRENT", "1");
   result.supply_voltage = json_values(json, "POWER_SOURCES", "VOLTAGE", "1");
   result.flux = json_values(json, "SOURCES", "FLUX", "1");
   if (field_record >= 0)
      result.field = total_region_B(dir.path(), &result.failure, field_record, r.ac ? 2 : 1);
   return result;
}

// The impedance V / I of an AC run from its printed values at 0 and 90
// degrees (Re, -Im).
std::complex<double> printed_phasor(const std::vector<double> &at_0_and_90) {
   return {at_0_and_90[0], -at_0_and_90[1]};
}

}  // namespace

// The loop round the iron block (sigma 0): a static run on 1 A gives the
// flux linkage per ampere; a transient step of 1 V through 1 ohm then rises
// as i_k = (V/R)(1 - g^k) with L = tau R equal to that flux per ampere, and
// at 50 Hz the impedance is R + j omega L.
TEST(CircuitCoil, VoltageDrivenLoopFollowsItsStaticInductance) {
   LOOP_RUN r;
   r.sources = coil_on(current_driven);
   const LOOP_RESULT st = run_loop(r);
   ASSERT_EQ(st.failure, "");
   ASSERT_EQ(st.flux.size(), 1u);
   ASSERT_EQ(st.supply_current.size(), 1u);
   EXPECT_EQ(st.supply_current[0], 1.0);
   const double l = st.flux[0];
   r.sources = coil_on(voltage_driven(1.0));
   r.transient = true, r.steps = 2, r.dt = 1e-4;
   const LOOP_RESULT tr = run_loop(r);
   ASSERT_EQ(tr.failure, "");
   ASSERT_EQ(tr.supply_current.size(), 2u);
   const double i1 = tr.supply_current[0], i2 = tr.supply_current[1];
   const double g = i2 / i1 - 1.0, dt = 1e-4;
   EXPECT_NEAR(i1, 1.0 - g, 1e-6 * i1);
   const double tau = dt / 2.0 * (1.0 + g) / (1.0 - g);
   EXPECT_NEAR(tau * 1.0, l, 1e-5 * l);

   r.transient = false, r.ac = true, r.frequency = 50.0;
   sine_of_the_frequency(&r);
   const LOOP_RESULT ac = run_loop(r);
   ASSERT_EQ(ac.failure, "");
   ASSERT_EQ(ac.supply_current.size(), 2u);
   const std::complex<double> z = 1.0 / printed_phasor(ac.supply_current);
   const double omega = 2 * M_PI * 50.0;
   EXPECT_NEAR(z.real(), 1.0, 1e-5 * std::abs(z));
   EXPECT_NEAR(z.imag() / omega, l, 1e-5 * l);
}

// Without the tree gauge the transient system of the loop round the
// non-conducting block is singular everywhere; the regularized COIL load
// keeps it consistent, and the voltage-driven step gives the tree-gauged
// currents.
TEST(CircuitCoil, UngaugedRegularizedLoopGivesTheTreeGaugedCurrents) {
   LOOP_RUN r;
   r.mesh = LOOP_RUN::COARSE;
   r.sources = coil_on(voltage_driven(1.0));
   r.transient = true, r.steps = 5, r.dt = 1e-3;
   const LOOP_RESULT ungauged = run_loop(r);
   r.tree_gauge = 0;
   const LOOP_RESULT gauged = run_loop(r);
   expect_ungauged_currents_match(gauged, ungauged, 5,
                                  [&](size_t k) { return 1e-6 * gauged.supply_current[k]; });
   EXPECT_GT(gauged.supply_current[4], 1.5 * gauged.supply_current[0]);   // still rising
}

// A current-driven supply of the COIL's own time variation gives the field
// of the COIL on that variation: static, transient and AC, the block
// conducting (sigma 1e6) in the last two.
TEST(CircuitCoil, CurrentDrivenSupplyGivesTheCoilsOwnField) {
   struct {
      const char *name;
      bool        transient, ac;
   } kinds[] = {{"static", false, false}, {"transient", true, false}, {"AC", false, true}};
   for (const auto &kind : kinds) {
      SCOPED_TRACE(kind.name);
      LOOP_RUN r;
      r.mesh = LOOP_RUN::COARSE;
      r.transient = kind.transient, r.ac = kind.ac;
      r.block_sigma = kind.transient || kind.ac ? 1e6 : 0.0;
      r.steps = 2, r.dt = 1e-3, r.frequency = 50.0;
      if (kind.ac) sine_of_the_frequency(&r);
      const int record = kind.transient ? 2 : 0;   // the last step's
      r.sources = coil_on_its_time();
      const LOOP_RESULT own = run_loop(r, record);
      r.sources = coil_on(current_driven);
      const LOOP_RESULT fed = run_loop(r, record);
      ASSERT_EQ(own.failure, "");
      ASSERT_EQ(fed.failure, "");
      ASSERT_EQ(own.field.size(), 64u);
      ASSERT_EQ(fed.field.size(), 64u);
      double largest = 0.0, worst = 0.0;
      for (size_t e = 0; e < own.field.size(); e++)
         for (int c = 0; c < 3; c++) {
            largest = std::max({largest, std::fabs(own.field[e].B[c]),
                                std::fabs(own.field[e].B_imaginary[c])});
            worst = std::max({worst, std::fabs(own.field[e].B[c] - fed.field[e].B[c]),
                              std::fabs(own.field[e].B_imaginary[c] - fed.field[e].B_imaginary[c])});
         }
      EXPECT_GT(largest, 0.0);
      EXPECT_LE(worst, 1e-9 * largest);
   }
}

// A step of 1 V drives the loop round the conducting block (sigma 1e6)
// through 2 ohm. THETA 1 on the field and on the circuit damps every
// decaying mode by 1 / (1 + dt / tau) a step; with steps of 0.1 s the
// slowest, the block's eddy currents, falls to about half a step, so thirty
// steps settle the current on V / R_ext and the block's field on that of a
// current-driven supply of V / R_ext: the eddy currents have died out. The
// first step is still well on the way.
TEST(CircuitCoil, ConductingIronSettlesOnTheExternalResistance) {
   const double r_ext = 2.0, settled = 1.0 / r_ext;
   const int    steps = 30;
   LOOP_RUN r;
   r.mesh = LOOP_RUN::COARSE;
   r.block_sigma = 1e6;
   r.sources = coil_on(current_driven);
   const LOOP_RESULT fed = run_loop(r, 0);
   r.sources = coil_on(voltage_driven(r_ext));
   r.transient = true, r.theta = 1.0, r.theta_network = 1.0;
   r.steps = steps, r.dt = 0.1;
   const LOOP_RESULT tr = run_loop(r, steps);
   ASSERT_EQ(fed.failure, "");
   ASSERT_EQ(tr.failure, "");
   ASSERT_EQ(tr.supply_current.size(), (size_t)steps);
   EXPECT_LT(tr.supply_current[0], 0.85 * settled);
   EXPECT_NEAR(tr.supply_current.back(), settled, 1e-6 * settled);
   ASSERT_EQ(fed.field.size(), 64u);
   ASSERT_EQ(tr.field.size(), 64u);
   double largest = 0.0, worst = 0.0;
   for (size_t e = 0; e < fed.field.size(); e++)
      for (int c = 0; c < 3; c++) {
         largest = std::max(largest, settled * std::fabs(fed.field[e].B[c]));
         worst = std::max(worst, std::fabs(settled * fed.field[e].B[c] - tr.field[e].B[c]));
      }
   EXPECT_GT(largest, 0.0);
   EXPECT_LE(worst, 1e-6 * largest);
}

// A sine of 1 V at 1 Hz drives the loop round the conducting block (sigma
// 1e6) through 1 ohm: theta 0.5 at 64 steps a period; over the sixth period
// the current's Fourier coefficient against the voltage's is the admittance
// of the AC run at the same frequency, within 1 %. CALC_IND 0 leaves the
// loop's air-core inductance out, and the finite-element share alone turns
// negative for the fast eddy modes of the block, so the circuit would not be
// passive and one mode would grow (tenfold a period on the coarse mesh);
// the external 0.1 H stands for the air-core share.
TEST(CircuitCoil, SineDriveSettlesOnTheAcPhasor) {
   const double frequency = 1.0, r_ext = 1.0, l_ext = 0.1;
   LOOP_RUN r;
   r.mesh = LOOP_RUN::COARSEST;
   r.block_sigma = 1e6;
   r.sources = coil_on(voltage_driven(r_ext, l_ext));
   r.frequency = frequency;
   r.transient = true, r.theta = 0.5, r.theta_network = 0.5;
   r.steps = 6 * 64, r.dt = 1.0 / (64 * frequency);
   sine_of_the_frequency(&r);
   const LOOP_RESULT tr = run_loop(r);
   ASSERT_EQ(tr.failure, "");
   ASSERT_EQ(tr.supply_current.size(), 384u);
   ASSERT_EQ(tr.supply_voltage.size(), 384u);
   std::complex<double> current, voltage;
   for (int k = 5 * 64 + 1; k <= 6 * 64; k++) {
      const double phase = 2 * M_PI * k / 64.0;
      const std::complex<double> turn(std::cos(phase), -std::sin(phase));
      current += tr.supply_current[k - 1] * turn;
      voltage += tr.supply_voltage[k - 1] * turn;
   }
   r.transient = false, r.ac = true;
   sine_of_the_frequency(&r);
   const LOOP_RESULT ac = run_loop(r);
   ASSERT_EQ(ac.failure, "");
   ASSERT_EQ(ac.supply_current.size(), 2u);
   ASSERT_EQ(ac.supply_voltage.size(), 2u);
   const std::complex<double> y_ac = printed_phasor(ac.supply_current) / printed_phasor(ac.supply_voltage);
   const std::complex<double> y_tr = current / voltage;
   EXPECT_LT(std::abs(y_tr - y_ac), 0.01 * std::abs(y_ac));
}

// CALC_IND 1: a ring of 0.1 m radius and 2 mm square section round an air
// block, driven by a voltage step through 1 mohm: its inductance from the
// time constant of the current is the ring's, mu0 R (ln(8R/g) - 2) with g
// the square's geometric mean distance 0.44705 c. The block's mesh adds
// only its small discretization share.
TEST(CircuitCoil, RingInductanceFromItsTimeConstant) {
   const double radius = 0.1, c = 0.002, r_ext = 1e-3;
   const double truth = MU0 * radius * (std::log(8 * radius / (0.44705 * c)) - 2);
   LOOP_RUN r;
   r.calc_ind = 1;
   r.block_mu = 1.0;
   r.transient = true, r.steps = 2, r.dt = 1e-4;
   r.sources = "COIL 1 0 2 0 0 1 0\nLOOP 1 0.1 0 0.002 0.002\nLOOP- 1 0.1 0 0.002 0.002\n"
               "12 5 5 5\nEND\nCIRCUIT\n" + voltage_driven(r_ext) + "END\n";
   double error[2] = {0.0, 0.0};
   for (auto mesh : {LOOP_RUN::COARSE, LOOP_RUN::FINE}) {
      r.mesh = mesh;
      const LOOP_RESULT tr = run_loop(r);
      ASSERT_EQ(tr.failure, "");
      ASSERT_EQ(tr.supply_current.size(), 2u);
      const double g = tr.supply_current[1] / tr.supply_current[0] - 1.0;
      const double l = r_ext * r.dt / 2.0 * (1.0 + g) / (1.0 - g);
      EXPECT_NEAR(l, truth, 0.05 * truth);
      error[mesh == LOOP_RUN::FINE] = std::fabs(l - truth);
   }
   EXPECT_LT(error[1], error[0]);   // closer on the mesh of half the cell size
}

// A solve on the matrices of a job whose circuit named its supply otherwise
// stops when the potentials file names a supply this circuit lacks.
TEST(CircuitStrip, SolveOnAnotherCircuitsPotentialsStops) {
   ScratchDirectory dir;
   STRIP_RUN r;
   write_whole_file(dir.file("input"), with_phases(strip_input(r), "1100"));
   ASSERT_EQ(run_program(dir.path()), "");
   std::string other = with_phases(strip_input(r), "0010");
   const std::string supply = "\n1\n1e-4\n1 1 1 0\n";
   other.replace(other.find(supply), supply.size(), "\n1\n1e-4\n7 1 1 0\n");
   write_whole_file(dir.file("input"), other);
   const std::string said = run_program(dir.path());
   EXPECT_NE(said.find("Power_supply id_no 1 is not found."), std::string::npos) << said;
   EXPECT_NE(said.find("status "), std::string::npos);
}
