// A ring of ELMCUR conductor, 16 cells round, driven by a NETWORK in
// series with R, L and C, through the real program under the three gauges
// (a tree over all edges, a tree along x, no tree with the regularized
// source). The ring (20 <= r <= 30 mm, |z| <= 5 mm, two cells across) lies
// in air inside a hollow cylinder 5 <= r <= 60 mm, |z| <= 40 mm, B.n = 0 on
// its walls. Truth, independent of the network's coupling terms: the
// ring's inductance from the field's own energy, L_r = 2 W / I^2 (W summed
// at the Gauss points), and the series circuit solved by hand,
// stepped by the trapezoidal rule, L = L_r + 1 uH.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"
#include "support/test_support.h"

namespace {

const double VOLTAGE = 1e-3, R_SERIES = 1e-4, L_SERIES = 1e-6, C_SERIES = 0.02453540582530642;
const double DT = 1e-5;
const int    STEPS = 10;

std::string ring_mesh() {
   KORVA_BRICKS b;
   b.x = {0.005, 0.012, 0.02, 0.025, 0.03, 0.04, 0.06};   // r
   for (int j = 0; j <= 16; j++) b.y.push_back(2.0 * M_PI * j / 16);   // angle
   b.z = {-0.04, -0.015, -0.005, 0.005, 0.015, 0.04};
   b.closed_y = true;
   b.material = [](int i, int, int k) { return (i == 2 || i == 3) && k == 2 ? 1 : 2; };
   b.place = [](double *x, double *y, double *) {
      const double r = *x, angle = *y;
      *x = r * std::cos(angle);
      *y = r * std::sin(angle);
   };
   return b.text();
}

// Every cell carries its current from the face at its first angle (face 3)
// to the one at its next (face 5): OPTION 0, 0.5 A in each of the two cells
// across, so one network ampere is 1 A round the ring. (With OPTION 1 the
// faces' areas, rounded with the mesh's coordinates, would differ round the
// ring by some 1e-8 and the run stops: the current would not join up.)
std::string ring_deck(const std::string &gauge) {
   return std::string(
              "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
              "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
              "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
              "0 0 0 1 0 0 0 0\n"
              "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
              "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n") +
          gauge +
          " 1 0 0 0\n"
          "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
          "1 1 0 0 0 0 1 0\n"
          "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
          "1.e-12 1.1 10.0 100 0 0.5 0.5 0 0\n"
          "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
          "1.e-4 1.0 30 0 0 0 0 0\n"
          "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 1\n"
          "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
          "* NO_STEPS * INITIAL_TIME * DELTA_TIME(s) * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n" +
          std::to_string(STEPS) +
          " 0 1e-05 0 0 0 0 0 0 0\n"
          "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n" +
          std::to_string(STEPS) + " " + std::to_string(STEPS) +
          " 1 1 0 0 0\n"
          "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
          "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
          "2 1 0 0 0 1 0 0 0 0\n"
          "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
          "0 0 0 0 0 0 0 0 0 0 0 0\n"
          "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
          "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
          "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n"
          "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
          "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
          "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
          "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
          "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
          "0 0 0 0 0 0 0 0\n"
          "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
          "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
          "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
          "* SOURCE *\nSOURCE\nELMCUR 1 1 0 0\n"
          "* MAT_ID  * IN_SURFACE  * OUT_SURFACE  *  CURRENT *    SIGMA  * CAL_Je *\n"
          "1 3 5 0.5 0 0\n"
          "NETWORK 0 0\nVPS 3 3 1 1\nR 1 1 2 1e-4\nFEM 2 2 4 1\nL 4 4 5 1e-6\n"
          "C 5 5 3 0.02453540582530642\nEND\nEND\n"
          "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
          "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
          "1e-3 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
          "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
          "0 0 0 0 0\n";
}

// The series circuit stepped by the trapezoidal rule as the run steps it
// (theta = theta_network = 0.5): L (i1 - i0) / dt + R (i1 + i0) / 2 +
// (v1 + v0) / 2 = V with the capacitor's v1 = v0 + dt (i1 + i0) / (2 C).
double series_circuit_current(double L, int steps) {
   double i = 0.0, v = 0.0;
   for (int n = 0; n < steps; n++) {
      const double a = L / DT + R_SERIES / 2.0 + DT / (4.0 * C_SERIES);
      const double next = (VOLTAGE - v + (L / DT - R_SERIES / 2.0 - DT / (4.0 * C_SERIES)) * i) / a;
      v += DT * (next + i) / (2.0 * C_SERIES);
      i = next;
   }
   return i;
}

// The ring's flux linkage that the network row reads equals the field's
// energy, 2 W = Phi I, so the coupling is symmetric and the run is the
// hand-solved circuit; every gauge converges to the same current.
TEST(NetworkRingRun, EveryGaugeGivesTheHandSolvedCircuit) {
   const std::string gauges[] = {"0 0", "1 0", "-1 1"};
   std::vector<double> currents;
   for (const std::string &gauge : gauges) {
      SCOPED_TRACE("TREE_GAUGE REGULARIZATION " + gauge);
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), ring_deck(gauge));
      write_whole_file(dir.file("pre_geom"), ring_mesh());
      ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("output"));
      const std::string json = read_whole_file(dir.file("output.json"));
      EXPECT_EQ(json.find("false"), std::string::npos) << json;   // every solve converged
      const std::vector<double> I = json_values(json, "NETWORK", "CURRENT", "2");
      const std::vector<double> flux = json_values(json, "NETWORK", "FLUX", "2");
      const std::vector<double> W = json_values(json, "MAGNETIC_ENERGY", "ENERGY", "TOTAL");
      ASSERT_EQ(I.size(), 1u) << json;
      ASSERT_EQ(flux.size(), 1u) << json;
      ASSERT_EQ(W.size(), 1u) << json;
      const double L_ring = 2.0 * W[0] / (I[0] * I[0]);
      EXPECT_NEAR(flux[0] / I[0], L_ring, 1e-6 * L_ring);
      const double truth = series_circuit_current(L_SERIES + L_ring, STEPS);
      EXPECT_NEAR(I[0], truth, 1e-6 * truth);
      currents.push_back(I[0]);
   }
   for (double I : currents) EXPECT_NEAR(I, currents[0], 1e-9 * currents[0]);
}

}  // namespace
