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

#include <algorithm>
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

// Grid lines of the meshes below, each interval cut into `split`.
std::vector<double> lines(const std::vector<double> &coarse, int split) {
   std::vector<double> fine = {coarse.front()};
   for (size_t k = 1; k < coarse.size(); k++)
      for (int s = 1; s <= split; s++)
         fine.push_back(coarse[k - 1] + (coarse[k] - coarse[k - 1]) * s / split);
   return fine;
}

const std::vector<double> RADII = {0.005, 0.012, 0.02, 0.025, 0.03, 0.04, 0.06};

// The ring's cells (between radii 2 and 4, the middle layer of z) are of
// MAT 1; a tube fills MAT 1 between the same radii over the whole height,
// from the bottom wall to the top one, with the grid cut `split` times.
std::string ring_mesh(int tube_split = 0) {
   const int split = std::max(tube_split, 1);
   KORVA_BRICKS b;
   b.x = lines(RADII, split);   // r
   for (int j = 0; j <= 16 * split; j++) b.y.push_back(2.0 * M_PI * j / (16 * split));   // angle
   b.z = tube_split > 0 ? std::vector<double>{-0.04, 0.0, 0.04}
                        : std::vector<double>{-0.04, -0.015, -0.005, 0.005, 0.015, 0.04};
   b.closed_y = true;
   b.material = [tube_split, split](int i, int, int k) {
      return i >= 2 * split && i < 4 * split && (tube_split > 0 || k == 2) ? 1 : 2;
   };
   b.place = [](double *x, double *y, double *) {
      const double r = *x, angle = *y;
      *x = r * std::cos(angle);
      *y = r * std::sin(angle);
   };
   return b.text();
}

// Every cell carries its current from the face at its first angle (face 3)
// to the one at its next (face 5): OPTION 0, 0.5 A in each of the two cells
// across, so one network ampere is 1 A round the ring.
const std::string RING_REGION = "1 3 5 0.5 0 0\n";

// The walls: FAR_BOUNDARY_CONDITION 0 holds B.n = 0 on all of them; 1 only
// on the B.n = 0 planes given, and H.t = 0 on the H.t = 0 planes given.
struct WALLS {
   int         far_boundary = 0;
   const char *Bn0_planes = "0\n";
   const char *Ht0_planes = "0\n";
};

std::string ring_deck(const std::string &gauge, const std::string &region = RING_REGION,
                      WALLS walls = WALLS(), int elmcur_option = 0) {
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
          "* FAR_BOUNDARY_CONDITION *\n" +
          std::to_string(walls.far_boundary) + "\n* DISTANCE_JUDGE(m) *\n1.e-6\n* NO_BN0_PLANES *\n" +
          walls.Bn0_planes +
          "* NO_HT0_PLANES *\n" + walls.Ht0_planes + "* NO_A0_LINES *\n0\n"
          "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
          "0 0 0 0 0 0 0 0\n"
          "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
          "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
          "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
          "* SOURCE *\nSOURCE\nELMCUR 1 1 " + std::to_string(elmcur_option) + " 0\n"
          "* MAT_ID  * IN_SURFACE  * OUT_SURFACE  *  CURRENT *    SIGMA  * CAL_Je *\n" +
          region +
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

// Runs the deck under the three gauges (a tree over all edges, a tree
// along x, no tree with the regularized source) and checks each run against
// the hand-solved circuit with the conductor's inductance from the field's
// own energy; returns that inductance per gauge.
std::vector<double> inductance_under_gauges(int tube_split, const std::string &region,
                                            WALLS walls,
                                            const std::vector<std::string> &gauges = {"0 0", "1 0",
                                                                                      "-1 1"},
                                            int elmcur_option = 0) {
   std::vector<double> inductances;
   for (const std::string &gauge : gauges) {
      SCOPED_TRACE("TREE_GAUGE REGULARIZATION " + gauge);
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), ring_deck(gauge, region, walls, elmcur_option));
      write_whole_file(dir.file("pre_geom"), ring_mesh(tube_split));
      EXPECT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("output"));
      const std::string json = read_whole_file(dir.file("output.json"));
      EXPECT_EQ(json.find("false"), std::string::npos) << json;   // every solve converged
      const std::vector<double> I = json_values(json, "NETWORK", "CURRENT", "2");
      const std::vector<double> flux = json_values(json, "NETWORK", "FLUX", "2");
      const std::vector<double> W = json_values(json, "MAGNETIC_ENERGY", "ENERGY", "TOTAL");
      if (I.size() != 1u || flux.size() != 1u || W.size() != 1u) {
         ADD_FAILURE() << json;
         continue;
      }
      const double L_conductor = 2.0 * W[0] / (I[0] * I[0]);
      EXPECT_NEAR(flux[0] / I[0], L_conductor, 1e-6 * L_conductor);
      const double truth = series_circuit_current(L_SERIES + L_conductor, STEPS);
      EXPECT_NEAR(I[0], truth, 1e-6 * truth);
      inductances.push_back(L_conductor);
   }
   return inductances;
}

// The ring's flux linkage that the network row reads equals the field's
// energy, 2 W = Phi I, so the coupling is symmetric and the run is the
// hand-solved circuit; every gauge converges to the same current.
TEST(NetworkRingRun, EveryGaugeGivesTheHandSolvedCircuit) {
   const std::vector<double> L = inductance_under_gauges(0, RING_REGION, WALLS());
   ASSERT_EQ(L.size(), 3u);
   for (double each : L) EXPECT_NEAR(each, L[0], 1e-9 * L[0]);
}

// With OPTION 1 the card gives a density, 1e4 A/m^2 over each cell's
// 5 x 10 mm entry face: the same 0.5 A. The mesh's coordinates carry nine
// digits, so a cell's entry and exit faces differ in area by some 1e-8 of
// their own; that is rounding, not a current that fails to join, and the
// run is the ring of OPTION 0.
TEST(NetworkRingRun, DensityOverFacesOfRoundedCoordinatesGivesTheRingOfOption0) {
   const std::vector<double> per_cell = inductance_under_gauges(0, RING_REGION, WALLS(), {"0 0"});
   const std::vector<double> density =
       inductance_under_gauges(0, "1 3 5 1e4 0 0\n", WALLS(), {"0 0"}, 1);
   ASSERT_EQ(per_cell.size(), 1u);
   ASSERT_EQ(density.size(), 1u);
   EXPECT_NEAR(density[0], per_cell[0], 1e-6 * per_cell[0]);
}

// A density that truly does not join still stops the run: sent out through
// each cell's outer face (4), the inner cells' current meets an entry face
// it does not cross and the outer cells' runs into the air, half the unit
// current in either case.
TEST(NetworkRingRun, DensityThatDoesNotJoinStillStops) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), ring_deck("0 0", "1 3 4 1e4 0 0\n", WALLS(), 1));
   write_whole_file(dir.file("pre_geom"), ring_mesh());
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << failure;
   const std::string check = read_whole_file(dir.file("check"));
   EXPECT_NE(check.find("*** Error in ELMCUR( 1-th series): "), std::string::npos) << check;
   EXPECT_NE(check.find("5.00000e-01 A of its unit current leaves element"), std::string::npos) << check;
   EXPECT_NE(check.find("does not go on into the element beyond it"), std::string::npos) << check;
}

// The tube carries its current along z (entry face 1 at each cell's
// bottom, exit face 2 at its top), 2 split x 16 split cells across, so one
// network ampere is 1 A.
std::string tube_region(int split) {
   return "1 1 2 " + std::to_string(1.0 / (32.0 * split * split)) + " 0 0\n";
}

const char *const END_PLANES = "2\n*   CX   *   CY   *   CZ   *   C(m)   *\n0 0 1 0.04\n0 0 1 -0.04\n";

// Held on all walls, the tube's current comes back along the inner wall
// (r0 = 5 mm) and the outer one (R = 60 mm), split so that no flux passes
// between them (the walls and the end planes bound one loop with A = 0):
// i0 ln(R / r0) = -(1/2 - a^2 ln(b/a) / (b^2 - a^2) + ln(R / b)) of each
// ampere goes along the inner wall. With i(r) the current inside radius r,
// L = mu0 h / (2 pi) * integral of i(r)^2 / r dr from r0 to R.
double coaxial_tube_inductance() {
   const double r0 = 0.005, a = 0.02, b = 0.03, R = 0.06, h = 0.08, mu0 = 4e-7 * M_PI;
   const double i0 = -(0.5 - a * a * std::log(b / a) / (b * b - a * a) + std::log(R / b)) /
                     std::log(R / r0);
   auto enclosed = [&](double r) {
      if (r < a) return i0;
      return i0 + (r > b ? 1.0 : (r * r - a * a) / (b * b - a * a));
   };
   const int n = 20000;   // Simpson over ln r, where the integrand is smooth in each piece
   double    sum = 0.0;
   for (int k = 0; k <= n; k++) {
      const double u = std::log(r0) + (std::log(R) - std::log(r0)) * k / n;
      const double i = enclosed(std::exp(u));
      sum += (k == 0 || k == n ? 1.0 : k % 2 == 1 ? 4.0 : 2.0) * i * i;
   }
   return mu0 * h / (2.0 * M_PI) * sum * (std::log(R) - std::log(r0)) / (3.0 * n);
}

// With every wall held, the tube has its return path in the walls: every
// gauge gives the same circuit, and the inductance from the field's energy
// comes down to the coaxial one as the mesh is refined (the energy of the
// potential's finite elements lies below the true one).
TEST(NetworkRingRun, TubeHeldOnEveryWallGivesTheCoaxialInductanceUnderEveryGauge) {
   const std::vector<double> coarse = inductance_under_gauges(1, tube_region(1), {0, END_PLANES});
   ASSERT_EQ(coarse.size(), 3u);
   for (double each : coarse) EXPECT_NEAR(each, coarse[0], 1e-6 * coarse[0]);
   const std::vector<double> fine =
       inductance_under_gauges(2, tube_region(2), {0, END_PLANES}, {"0 0"});
   ASSERT_EQ(fine.size(), 1u);
   const double truth = coaxial_tube_inductance();
   EXPECT_LT(coarse[0], fine[0]);
   EXPECT_LT(fine[0], truth);
   EXPECT_LT(truth - fine[0], 0.4 * (truth - coarse[0]));
}

// Held only on the end planes (FAR_BOUNDARY_CONDITION 1), the two planes
// are separate parts of the fixed boundary and the driven current has no
// way back from one to the other: its inductance is unbounded. A tree over
// all edges would join the planes through the air and gauge in a return
// conductor that is not there, the other gauges drive the current to
// nothing; the run is refused under every gauge.
TEST(NetworkRingRun, DrivenTubeBetweenSeparateEndPlanesIsRefused) {
   for (const char *gauge : {"0 0", "1 0", "-1 1"}) {
      SCOPED_TRACE(std::string("TREE_GAUGE REGULARIZATION ") + gauge);
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), ring_deck(gauge, tube_region(1), {1, END_PLANES}));
      write_whole_file(dir.file("pre_geom"), ring_mesh(1));
      const std::string failure = run_program(dir.path());
      EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << failure;
      const std::string check = read_whole_file(dir.file("check"));
      // The whole ampere crosses each plane (signed: out of the model).
      EXPECT_NE(check.find("*** Error in ELMCUR( 1-th series): -1.00000e+00 A of its unit"
                           " current leaves the model through element 3's face 1 on one part"
                           " of the fixed boundary"),
                std::string::npos)
          << check;
      EXPECT_NE(check.find("*** ELMCUR driven by a NETWORK or CIRCUIT cannot be combined with B.n"
                           " = 0 planes (NO_BN0_PLANES) apart and FAR_BOUNDARY_CONDITION 1."
                           " Job stops."),
                std::string::npos)
          << check;
   }
}

// Where the wall the tube runs into holds no B.n = 0, nothing carries the
// current out: Ampere's law round the face's edge finds it unmet. Driven
// by the network, the tube's current came out at 0.0929 A with no tree (and
// with a tree over all edges and regularization), 0.0786 A with a tree over
// all edges and 1e-14 A with a tree along x, without a word; now the run is
// refused under every gauge, on the free outer boundary as on an H.t = 0
// plane.
TEST(NetworkRingRun, DrivenTubeOutThroughAFreeWallIsRefused) {
   const char *const TOP_PLANE = "1\n*   CX   *   CY   *   CZ   *   C(m)   *\n0 0 1 0.04\n";
   const char *const BOTTOM_PLANE = "1\n*   CX   *   CY   *   CZ   *   C(m)   *\n0 0 1 -0.04\n";
   struct FREE_WALL {
      WALLS       walls;
      const char *leaving;   // the first face the current leaves by: 1/32 of it
      const char *wall;
   } const cases[] = {
       {{1, "0\n", "0\n"}, "-3.12500e-02 A of its unit current leaves the model through element 3's face 1",
        "its current out through the outer boundary with FAR_BOUNDARY_CONDITION 1"},
       {{1, TOP_PLANE, BOTTOM_PLANE},
        "-3.12500e-02 A of its unit current leaves the model through element 3's face 1",
        "its current out through an H.t = 0 plane (NO_HT0_PLANES)"},
   };
   for (const FREE_WALL &c : cases)
      for (const char *gauge : {"0 0", "1 0", "-1 1"}) {
         SCOPED_TRACE(std::string(c.wall) + ", TREE_GAUGE REGULARIZATION " + gauge);
         ScratchDirectory dir;
         write_whole_file(dir.file("input"), ring_deck(gauge, tube_region(1), c.walls));
         write_whole_file(dir.file("pre_geom"), ring_mesh(1));
         const std::string failure = run_program(dir.path());
         EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << failure;
         const std::string check = read_whole_file(dir.file("check"));
         EXPECT_NE(check.find(std::string("*** Error in ELMCUR( 1-th series): ") + c.leaving +
                              ", where the boundary does not hold B.n = 0"),
                   std::string::npos)
             << check;
         EXPECT_NE(check.find(std::string("*** ELMCUR driven by a NETWORK or CIRCUIT cannot be"
                                          " combined with ") +
                              c.wall + ". Job stops."),
                   std::string::npos)
             << check;
         EXPECT_FALSE(file_exists(dir.file("solutions")));
      }
}

}  // namespace
