// High-frequency runs of the program on a closed rectangular cavity
// (0.1 m by 0.05 m by 0.15 m, perfectly conducting walls as Bn0 planes),
// driven by a small loop on the z axis, which lies in a pocket of reduced
// potential inside the cavity. No port loads the cavity: the run is AC 4
// without a CIRCUIT. The truth is the first mode's closed-form resonance,
// f = (c0 / 2) sqrt(1 / a^2 + 1 / d^2) = 1.802 GHz, whose E_y is largest on
// the cavity's centre line; the system H - omega^2 eps E sees only the
// product omega^2 eps.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const double c0 = 299792458.0, pi = 3.141592653589793;
const double a = 0.1, d = 0.15;
// The mesh runs from x = -0.02 and z = -0.075: the centre line x = 0.03,
// z = 0 lies between the node planes z = -0.005 and z = 0.005.
const double centre_x = 0.03, centre_z_step = 0.005;

std::string cavity_input(double frequency, double eps, int ac_kind = 4) {
   std::ostringstream s;
   s.precision(17);
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 "
     << ac_kind
     << " 0 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-11 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n"
     << frequency << " 0 0 0\n"
     << "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n3 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n6\n*  CX  *  CY  *  CZ  *  C(m)  *\n"
        "1 0 0 -0.02\n1 0 0 0.08\n0 1 0 -0.025\n0 1 0 0.025\n0 0 1 -0.075\n0 0 1 0.075\n"
        "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 "
     << eps << "\n2 1 0 0 1 0 0 0 0 " << eps << "\n"
     << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nLOOP 1.0 0.003 0 0 0\nEND\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
        "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 "
     << 1.0 / frequency << " 0\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

struct PROBE {
   std::string          failure;
   std::complex<double> A_y;   // the mean over the y-directed edges next to the centre line
};

// The run's stored matrix blocks and its solution file, byte for byte.
struct RUN_FILES {
   std::string matrices, solutions;
};

PROBE run_cavity(double frequency, double eps, int ac_kind = 4, RUN_FILES *files = nullptr) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), cavity_input(frequency, eps, ac_kind));
   write_whole_file(dir.file("pre_geom.nas"),
                    read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/cavity.nas"));
   PROBE probe;
   probe.failure = run_program(dir.path());
   if (!probe.failure.empty()) return probe;
   if (files != nullptr) *files = {read_whole_file(dir.file("system_matrices")),
                                   read_whole_file(dir.file("solutions"))};
   const std::vector<Y_EDGE_VALUE> line =
       y_edge_values(dir.path(), {2, COIL_SOURCE, 1, true}, 2 * pi * frequency, centre_x, &probe.failure);
   int count = 0;
   for (const Y_EDGE_VALUE &e : line)
      if (std::fabs(std::fabs(e.z) - centre_z_step) < 1e-9) {
         probe.A_y += e.A_y;
         count++;
      }
   if (count != 10 && probe.failure.empty()) probe.failure = "not the ten edges about the centre line";
   if (count > 0) probe.A_y /= count;
   return probe;
}

// Across the first resonance the response to the loop's real current turns
// over: Re(A_y) next to the centre line changes sign. On a grid of step h
// the lowest-order edge elements raise each squared wave number k^2 of the
// mode to (6 / h^2)(1 - cos kh) / (2 + cos kh): at h = 0.01 m (k_x h =
// pi / 10, k_z h = pi / 15) the resonance lies 0.34 % above the closed
// form, so the sign changes between f and 1.005 f. (Through the air a
// tree of the gauge once held E at zero along its edges, which put the
// resonance 1 to 2 % below.) Four times the permittivity at half the
// frequency is the same system.
TEST(CavityRun, LoopDrivenCavityResonatesAtTheFirstModeFrequency) {
   const double f = 0.5 * c0 * std::sqrt(1 / (a * a) + 1 / (d * d));
   EXPECT_NEAR(f, 1.802e9, 1e6);
   const double h = 0.01;
   const auto grid_k2 = [h](double k) {
      return 6 / (h * h) * (1 - std::cos(k * h)) / (2 + std::cos(k * h));
   };
   const double shift = std::sqrt((grid_k2(pi / a) + grid_k2(pi / d)) /
                                  (std::pow(pi / a, 2) + std::pow(pi / d, 2)));
   EXPECT_NEAR(shift, 1.0034, 0.0002);
   const PROBE below = run_cavity(f, 1.0), above = run_cavity(1.005 * f, 1.0);
   ASSERT_EQ(below.failure, "");
   ASSERT_EQ(above.failure, "");
   EXPECT_LT(below.A_y.real() * above.A_y.real(), 0.0) << below.A_y << " " << above.A_y;
   // A lossless cavity under a real current: the response is real.
   EXPECT_LE(std::fabs(below.A_y.imag()), 1e-6 * std::fabs(below.A_y.real()));
   const PROBE slower = run_cavity(0.5 * f, 4.0);
   ASSERT_EQ(slower.failure, "");
   EXPECT_LE(std::abs(slower.A_y - below.A_y), 1e-8 * std::abs(below.A_y));
}

// Without ports a dielectric AC run forms the same system as a
// high-frequency one: the permittivity enters edges and nodes alike, so the
// insulating air of the cavity keeps its displacement currents. A run that
// dropped them would see no resonance and differ at once.
TEST(CavityRun, DielectricRunWithoutPortsEqualsTheHighFrequencyRun) {
   const double f = 0.98 * 0.5 * c0 * std::sqrt(1 / (a * a) + 1 / (d * d));
   RUN_FILES high_frequency, dielectric;
   const PROBE ac4 = run_cavity(f, 1.0, 4, &high_frequency), ac3 = run_cavity(f, 1.0, 3, &dielectric);
   ASSERT_EQ(ac4.failure, "");
   ASSERT_EQ(ac3.failure, "");
   ASSERT_FALSE(high_frequency.matrices.empty());
   ASSERT_FALSE(high_frequency.solutions.empty());
   EXPECT_TRUE(high_frequency.matrices == dielectric.matrices);
   EXPECT_TRUE(high_frequency.solutions == dielectric.solutions);
   EXPECT_EQ(ac4.A_y, ac3.A_y);
}

}   // namespace
