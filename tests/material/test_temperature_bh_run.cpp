// Iron whose B-H curve follows its temperature, through the real program:
// the iron block of a coil loop, non-linear and static. A curve set holds
// curves measured at 20 and 120 degrees and a Bm(T) falling linearly, so
// the blend weight at T is (T - 20) / 100. Truth: a plain non-linear run
// whose single curve is the blend the test computes itself; at the first
// curve's temperature that is the first curve. The field of the element
// centres must agree to round-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

// The coil-loop iron block on a coarse grid, non-linear, with the
// material line, the TEMP_DEPEND switch and the loop's current to fill in.
const char *const LEADING_CARDS = R"(* RLS_NO *
r12.0
* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *
1 1
* SOLVE_EQUATION * POST_PROCESSING *
1 0
* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *
1 0 0 0 0 1 1 0
* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *
0 0 0 0
* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *
-1 1 1 0 0 0
* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *
1 1 0 0 0 0 1 0
* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *
1.e-10 1.1 10.0 100 0 0 0 0 0
* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *
1.e-4 1.0 30 0 0 0 0 0
* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *
2 3 0
* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *
-1 0 0 0
* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *
1 0.0 1.0 0 0 0 0 0 0 0
* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *
1 1 1 0 0 0 0
* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *
0 0 0 0
* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *
0 1 1 0 0 0 0 0 0 0
* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *
0 0 0 0 0 0 0 0 0 0 0 0
* MESH * A * V * B * B_INTEG * J_Q *
0 0 0 0 0 0
* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *
0 0 0 0
* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *
0 0 1 0
* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *
0 0 0 0 0
* COORDINATE * NO_COORDINATES *
COORDINATE 0
* FAR_BOUNDARY_CONDITION *
0
* DISTANCE_JUDGE(m) *
1.e-6
* NO_BN0_PLANES *
0
* NO_HT0_PLANES *
0
* NO_A0_LINES *
0
* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *
0 0 0 0 0 0 0 0
* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *
0 0 0 0
* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *
-0.3 -0.04 0.04 0.3
* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *
-0.3 -0.04 0.04 0.3
* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *
-0.3 -0.04 0.04 0.3
*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *
-2 2 -2
*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *
-2 2 -2
*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *
-2 2 -2
* DIVISION_RATIO *
2 1
* DIVISION_RATIO *
1 2
* DIVISION_RATIO *
2 1
* DIVISION_RATIO *
1 2
* DIVISION_RATIO *
2 1
* DIVISION_RATIO *
1 2
* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *
2 0 0
* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *
1 0 1 0 1 0 2 0 0 0
2 1 0 0 1 0 0 0 0 0
* SOURCE *
SOURCE
COIL 1 1 1 0 0 1 0
LOOP 120000 0.1 0 0 0
END
* END *
END
* NO_DATA *
1 0
* TIME_ID * OPTION *
1 0
*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *
1.0 0 0 0 0 0 0
*  TEXP   *   TCYCLE  *    PHASE4   *
0 0 0
)";

struct CURVE {
   std::vector<double> H, B;
};

// The measured curves: at 20 on the grid below, at 120 ten per cent lower,
// on the common grid (TYPE 0) or on its own points (TYPE 1).
const CURVE COLD = {{0, 100, 300, 1000, 5000, 50000}, {0, 0.5, 1.0, 1.4, 1.7, 2.0}};
const CURVE HOT_ON_GRID = {COLD.H, {0, 0.45, 0.9, 1.26, 1.53, 1.8}};
const CURVE HOT_OWN = {{0, 150, 500, 2000, 8000, 60000}, {0, 0.55, 1.0, 1.35, 1.6, 1.85}};

std::string number(double v) {
   std::ostringstream s;
   s.precision(17);
   s << v;
   return s.str();
}

std::string input_with(const std::string &material, int temp_depend, const std::string &curves) {
   std::string s = LEADING_CARDS;
   const auto swap = [&](const std::string &from, const std::string &to) {
      const size_t at = s.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) s.replace(at, from.size(), to);
   };
   swap("\n1 0 0 0 0 1 1 0\n", "\n1 0 0 0 0 1 " + std::to_string(temp_depend) + " 0\n");
   swap("\n1 0 1 0 1 0 2 0 0 0\n", "\n" + material + "\n");
   return s + curves;
}

std::string plain_curve_cards(const CURVE &c) {
   std::string s = "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
                   "NO_T_DEPEND_B_H_MAGNET_CURVES *\n1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 " +
                   std::to_string(c.H.size()) + "\n*   H_AT/M     *      B_T    *\n";
   for (size_t i = 0; i < c.H.size(); i++) s += number(c.H[i]) + " " + number(c.B[i]) + "\n";
   return s;
}

const char *const BM_CARDS =
    "* NO_BM_DATA *  HM    *\n3 10000\n*   TEMPERATURE     *\n0 100 200\n*  BM     *\n1.8 1.7 1.6\n";

std::string set_cards(int type) {
   std::string s = "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
                   "NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 1 0 0 0\n"
                   "* BH_CURVE_ID * NO_DATA * NO_CURVES * TYPE * \n1 6 2 " +
                   std::to_string(type) + "\n* TEMPERATURE *\n20 120\n";
   if (type == 0) {
      s += "*   H_AT/M     *      B_T    *\n";
      for (size_t i = 0; i < COLD.H.size(); i++)
         s += number(COLD.H[i]) + " " + number(COLD.B[i]) + " " + number(HOT_ON_GRID.B[i]) + "\n";
   } else {
      for (const CURVE *c : {&COLD, &HOT_OWN}) {
         s += "* BH_CURVE_ID * NO_DATA * \n7 " + std::to_string(c->H.size()) +
              "\n*   H_AT/M     *      B_T    *\n";
         for (size_t i = 0; i < c->H.size(); i++) s += number(c->H[i]) + " " + number(c->B[i]) + "\n";
      }
   }
   return s + BM_CARDS + "* NO_SIGMA_DEPENDENT_CURVES *\n0\n";
}

// B of a curve at h, its end segments continued.
double B_at(const CURVE &c, double h) {
   size_t k = 1;
   while (k + 1 < c.H.size() && c.H[k] <= h) k++;
   return c.B[k - 1] + (c.B[k] - c.B[k - 1]) * (h - c.H[k - 1]) / (c.H[k] - c.H[k - 1]);
}

// The blend on the cold curve's points with weight w.
CURVE blend(const CURVE &hot, double w) {
   CURVE c = COLD;
   for (size_t i = 0; i < c.H.size(); i++) c.B[i] = (1 - w) * COLD.B[i] + w * B_at(hot, COLD.H[i]);
   return c;
}

std::vector<ELEMENT_B> iron_field(const std::string &input, double temperature) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("temperature.dat"),
                    "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n1 1 1 0 0 0\n1\n0 " +
                        number(temperature) + "\n");
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check")).substr(0, 4000);
   if (!failure.empty()) return {};
   std::string                  read_failure;
   const std::vector<ELEMENT_B> field = total_region_B(dir.path(), &read_failure);
   EXPECT_EQ(read_failure, "");
   return field;
}

// The largest difference of B over the iron, relative to the largest |B|.
double largest_difference(const std::vector<ELEMENT_B> &a, const std::vector<ELEMENT_B> &b,
                          double *largest_B) {
   EXPECT_EQ(a.size(), b.size());
   double worst = 0.0, top = 0.0;
   for (size_t e = 0; e < std::min(a.size(), b.size()); e++)
      for (int c = 0; c < 3; c++) {
         worst = std::max(worst, std::fabs(a[e].B[c] - b[e].B[c]));
         top = std::max(top, std::fabs(b[e].B[c]));
      }
   *largest_B = top;
   return top > 0.0 ? worst / top : 1.0;
}

const std::string SET_MATERIAL = "1 0 1 0 1 0 2 0 0 0", PLAIN_MATERIAL = "1 0 1 0 1 0 0 0 0 0";

}  // namespace

TEST(TemperatureBHRun, IronFollowsTheBlendOfItsCurveSet) {
   struct CASE {
      int          type;
      double       temperature;
      const CURVE *hot;
      double       weight;
   };
   const CASE cases[] = {{0, 20, &HOT_ON_GRID, 0.0},
                         {0, 70, &HOT_ON_GRID, 0.5},
                         {1, 70, &HOT_OWN, 0.5},
                         {1, 45, &HOT_OWN, 0.25}};
   std::vector<std::vector<ELEMENT_B>> set_runs;
   for (const CASE &c : cases) {
      const std::vector<ELEMENT_B> set_run =
          iron_field(input_with(SET_MATERIAL, 1, set_cards(c.type)), c.temperature);
      const std::vector<ELEMENT_B> plain_run =
          iron_field(input_with(PLAIN_MATERIAL, 0, plain_curve_cards(blend(*c.hot, c.weight))), 0);
      ASSERT_FALSE(set_run.empty());
      double       top = 0.0;
      const double difference = largest_difference(set_run, plain_run, &top);
      std::printf("TYPE %d at %g: |B| up to %.3f T, largest difference %.2e\n", c.type,
                  c.temperature, top, difference);
      EXPECT_LT(difference, 1e-10) << "TYPE " << c.type << " at " << c.temperature;
      EXPECT_GT(top, 1.2);   // the field reaches the knee, where the curves differ
      set_runs.push_back(set_run);
   }
   // The temperature does move the field.
   double top = 0.0;
   EXPECT_GT(largest_difference(set_runs[1], set_runs[0], &top), 1e-3);
}

// The threads of the non-linear assembly each keep their own blended curve:
// three threads must give the field of one.
TEST(TemperatureBHRun, ThreadsGiveTheFieldOfOneThread) {
   for (int type : {0, 1}) {
      SCOPED_TRACE("TYPE " + std::to_string(type));
      const std::string one = input_with(SET_MATERIAL, 1, set_cards(type));
      std::string three = one;
      const std::string thread_card = "\n1 1 0 0 0 0 1 0\n";
      ASSERT_NE(three.find(thread_card), std::string::npos);
      three.replace(three.find(thread_card), thread_card.size(), "\n1 1 0 0 0 0 3 0\n");
      const std::vector<ELEMENT_B> a = iron_field(one, 45), b = iron_field(three, 45);
      ASSERT_FALSE(a.empty());
      double top = 0.0;
      EXPECT_LT(largest_difference(b, a, &top), 1e-12);
      EXPECT_GT(top, 1.2);
   }
}
