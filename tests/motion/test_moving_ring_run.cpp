// A filament loop (R 0.1 m, 1000 A) passing along the axis of a conducting
// ring (0.08 <= r <= 0.09 m, height 0.01 m, sigma 1e6 S/m) at 0.2 m/s,
// through the real program on a Gmsh mesh of the ring's quarter (NASTRAN
// converter; the planes x = 0 and y = 0 are outer faces, where A's
// tangential part and the electric potential are held, as the ring's
// symmetry asks). The ring is thin against the skin depth of the passage,
// so its loss is the resistive limit P(t) = integral of sigma (v dA_phi/dz)^2
// over the ring, with A_phi the loop's closed form and the integral by 2-D
// Gauss quadrature over the section; the backward step's E is the mean over
// the step, so P is taken at the step's middle.
#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double SIGMA = 1e6, SPEED = 0.2, LOOP_RADIUS = 0.1, CURRENT = 1000.0;
const double R_IN = 0.08, R_OUT = 0.09, HALF_HEIGHT = 0.005;

double loop_height(double t) { return -0.1 + SPEED * t; }

// A_phi of the loop at radius r and height z above its plane.
double A_phi(double r, double z) {
   const double m = 4 * LOOP_RADIUS * r / ((LOOP_RADIUS + r) * (LOOP_RADIUS + r) + z * z);
   const double k = std::sqrt(m);
   const double K = boost::math::ellint_1(k), E = boost::math::ellint_2(k);
   return MU0 * CURRENT / (M_PI * k) * std::sqrt(LOOP_RADIUS / r) * ((1 - m / 2) * K - E);
}

// The resistive-limit loss of the whole ring with the loop at height zc.
double resistive_loss(double zc) {
   static const double x[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                               0.9061798459386640};
   static const double w[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                               0.4786286704993665, 0.2369268850561891};
   const double hr = 0.5 * (R_OUT - R_IN), rc = 0.5 * (R_OUT + R_IN), h = 1e-6;
   double P = 0;
   for (int i = 0; i < 5; i++)
      for (int j = 0; j < 5; j++) {
         const double r = rc + hr * x[i], z = HALF_HEIGHT * x[j] - zc;
         const double E = SPEED * (A_phi(r, z + h) - A_phi(r, z - h)) / (2 * h);
         P += w[i] * w[j] * hr * HALF_HEIGHT * 2 * M_PI * r * SIGMA * E * E;
      }
   return P;
}

const char *const INPUT[] = {
       "* RLS_NO *\n",
       "r12.0\n",
       "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n",
       "1 1\n",
       "* SOLVE_EQUATION * POST_PROCESSING *\n",
       "1 1\n",
       "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n",
       "0 0 0 1 1 0 0 0\n",
       "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n",
       "0 0 0 0\n",
       "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n",
       "-1 1 1 0 0 0\n",
       "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n",
       "1 1 0 0 0 0 1 0\n",
       "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n",
       "1.e-8 1.1 10.0 100 0 1 0 0 0\n",
       "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n",
       "1.e-4 1.0 30 0 0 0 0 0\n",
       "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n",
       "2 3 0\n",
       "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n",
       "-1 0 0 0\n",
       "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n",
       "@STEPS@ 0.0 @DT@ 0 0 0 0 0 0 0\n",
       "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n",
       "1 @STEPS@ 1 1 0 0 0\n",
       "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n",
       "3 0 0 0\n",
       "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n",
       "0 1 1 0 0 0 0 0 0 0\n",
       "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n",
       "0 0 0 0 0 0 0 0 0 0 0 0\n",
       "* MESH * A * V * B * B_INTEG * J_Q *\n",
       "0 0 0 0 0 0\n",
       "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n",
       "0 1 0 0\n",
       "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n",
       "0 0 1 0\n",
       "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n",
       "0 0 0 0 0\n",
       "* COORDINATE * NO_COORDINATES *\n",
       "COORDINATE 0\n",
       "* FAR_BOUNDARY_CONDITION *\n",
       "0\n",
       "* DISTANCE_JUDGE(m) *\n",
       "1.e-6\n",
       "* NO_BN0_PLANES *\n",
       "0\n",
       "* NO_HT0_PLANES *\n",
       "0\n",
       "* NO_A0_LINES *\n",
       "0\n",
       "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n",
       "0 0 0 0 0 0 0 0\n",
       "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n",
       "2 0 0\n",
       "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n",
       "1 0 0 1e6 1 0 0 0 0 0\n",
       "2 1 0 0 1 0 0 0 0 0\n",
       "* SOURCE *\n",
       "SOURCE\n",
       "COIL 1 1 1 1 0 1 0\n",
       "LOOP 1000 0.1 0 0 0\n",
       "END\n",
       "* END *\n",
       "END\n",
       "* NO_DATA *\n",
       "2 0\n",
       "* TIME_ID * OPTION *\n",
       "1 0\n",
       "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n",
       "1.0 0 0 0 0 0 0\n",
       "*  TEXP   *   TCYCLE  *    PHASE4   *\n",
       "0 0 0\n",
       "* TIME_ID * OPTION *\n",
       "2 0\n",
       "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n",
       "-0.1 0.2 0 0 0 0 0\n",
       "*  TEXP   *   TCYCLE  *    PHASE4   *\n",
       "0 0 0\n",
       "* MOTION * NO_MOTIONS *\n",
       "MOTION 1\n",
       "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n",
       "1 0 0 2 0 0\n",
       "* GLOBAL_MOTION_ID *\n",
       "0\n",
       "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n",
       "0 0 0 0 0\n"
};

std::string control_input(int no_steps, double dt) {
   std::string s;
   for (const char *line : INPUT) s += line;
   for (const auto &[key, value] : {std::pair<std::string, std::string>{"@STEPS@", std::to_string(no_steps)},
                                    {"@DT@", std::to_string(dt)}})
      for (size_t at = s.find(key); at != std::string::npos; at = s.find(key))
         s.replace(at, key.size(), value);
   return s;
}

// The printed loss of the quarter at every step, times 4.
std::vector<double> ring_losses(int no_steps, double dt, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom.nas"),
                    read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/ring_quarter.nas"));
   write_whole_file(dir.file("input"), control_input(no_steps, dt));
   *failure = run_program(dir.path());
   std::vector<double> P;
   const std::string listing = read_whole_file(dir.file("output"));
   const std::string key = "        Total       ";
   for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1))
      P.push_back(4 * std::strtod(listing.c_str() + at + key.size(), nullptr));
   return P;
}

struct PASSAGE {
   double energy = 0;   // J, from t = 2 dt of the coarse run to the end
   double worst = 0;    // the largest |P - P_truth| over the peak, from step 3
   double energy_truth = 0;
};

PASSAGE passage(int no_steps, double dt, double from_time, std::string *failure) {
   const std::vector<double> P = ring_losses(no_steps, dt, failure);
   PASSAGE p;
   if (!failure->empty() || (int)P.size() != no_steps) {
      if (failure->empty()) *failure = std::to_string(P.size()) + " loss tables";
      return p;
   }
   std::vector<double> truth;
   double peak = 0;
   for (int k = 1; k <= no_steps; k++) {
      truth.push_back(resistive_loss(loop_height((k - 0.5) * dt)));
      peak = std::max(peak, truth.back());
   }
   for (int k = 3; k <= no_steps; k++)
      p.worst = std::max(p.worst, std::fabs(P[(size_t)k - 1] - truth[(size_t)k - 1]) / peak);
   for (int k = 1; k <= no_steps; k++)
      if ((k - 1) * dt >= from_time - 1e-12) {
         p.energy += P[(size_t)k - 1] * dt;
         p.energy_truth += truth[(size_t)k - 1] * dt;
      }
   return p;
}

// 40 steps of 25 ms, the loop from z = -0.1 m to 0.1 m: from step 3 (the
// first starts from the unsolved state) every loss within 5 % of the peak
// of the resistive limit, the energy within 3 %; halving the step changes
// the energy by less than 1 %.
TEST(MovingRingRun, ALoopPassingARingHeatsItAtTheResistiveLimit) {
   const double dt = 0.025, from = 2 * dt;
   std::string failure;
   const PASSAGE coarse = passage(40, dt, from, &failure);
   ASSERT_EQ(failure, "");
   EXPECT_LT(coarse.worst, 0.05);
   EXPECT_NEAR(coarse.energy, coarse.energy_truth, 0.03 * coarse.energy_truth);
   const PASSAGE fine = passage(80, dt / 2, from, &failure);
   ASSERT_EQ(failure, "");
   EXPECT_LT(std::fabs(fine.energy / coarse.energy - 1), 0.01);
   std::printf("ring passage: energy %.5e J (resistive limit %.5e), worst %.3f of the peak; "
               "half step %.5e J\n",
               coarse.energy, coarse.energy_truth, coarse.worst, fine.energy);
}

}   // namespace
