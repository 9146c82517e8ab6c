// A conductor whose conductivity follows its temperature in an AC run of
// the real program: the uniform-field conducting block, its element
// temperatures given per material. The field and the Joule loss of the AC
// solution are those of the starting temperatures; truth is a plain run
// whose conductivity the test takes from the table at that temperature.
// A later job that only post-processes must find the same loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

// The plain run; the material line and the analysis card are swapped below.
const char *const AC_BLOCK = R"(* RLS_NO *
r12.0
* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *
1 1
* SOLVE_EQUATION * POST_PROCESSING *
1 1
* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *
0 0 1 0 0 0 0 0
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
* FREQUENCY *
50 0 0 0
* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL 
0 180 30
* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *
0 0 0 0
* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *
0 1 1 0 0 0 0 0 0 0
* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *
0 0 0 0 0 0 0 0 0 0 0 0
* MESH * A * V * B * B_INTEG * J_Q *
0 1 0 0 0 0
* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *
0 1 0 0
* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *
0 0 0 0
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
1 0 0 1.e6 1 0 0 0 0 0
2 1 0 0 1 0 0 0 0 0
* SOURCE *
SOURCE
COIL 1 1 1 0 0 1 0
UNIF 1.e-3 0 0 0
END
* END *
END
* NO_DATA *
1 0
* TIME_ID * OPTION *
1 2
*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *
1.0 0.02 0
* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *
0 0 0 0 0
)";

// Swaps only the first occurrence, so each search text must be long enough to hit its card first.
// A text that is not found marks the test failed and names the text, but s comes back unchanged
// and the run still goes ahead.
std::string replaced(std::string s, const std::string &from, const std::string &to) {
   const size_t at = s.find(from);
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos) s.replace(at, from.size(), to);
   return s;
}

// sigma(T) = 2e6 at 20, 1e6 at 120.
double table_at(double T) { return 2e6 + (1e6 - 2e6) * (T - 20) / 100; }

// Puts sigma into the SIGMA column of material 1. %.17g carries a double through text without
// loss, which the 1e-10 comparison relies on: for table_at(70) = 1.5e6 the line becomes "1 0 0
// 1500000 1 0 0 0 0 0".
std::string plain_input(double sigma) {
   char line[100];
   snprintf(line, sizeof line, "1 0 0 %.17g 1 0 0 0 0 0", sigma);
   return replaced(AC_BLOCK, "1 0 0 1.e6 1 0 0 0 0 0", line);
}

std::string table_input(int jobs_in_one) {
   // The newlines at both ends make the match a whole line, the analysis card; its seventh number,
   // TEMP_DEPEND, goes from 0 to 1.
   std::string s = replaced(AC_BLOCK, "\n0 0 1 0 0 0 0 0\n", "\n0 0 1 0 0 0 1 0\n");
   // The ninth number selects curve 1, the CURVE_ID appended below. SIGMA stays at 1.e6, which the
   // table gives at neither 70 (1.5e6) nor 20 (2e6), so a run that ignored the table would not
   // match the plain one.
   s = replaced(s, "1 0 0 1.e6 1 0 0 0 0 0", "1 0 0 1.e6 1 0 0 0 1 0");
   // The card titles belong to the search text because a bare "1 1" is no unique mark. With
   // jobs_in_one at 0 only POST_PROCESSING stays on, so the directory must already hold the
   // results of a full run.
   if (!jobs_in_one) s = replaced(s, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                                  "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n* SOLVE_EQUATION * POST_PROCESSING *\n0 1\n");
   // These two rows must stay in step with table_at, from which the plain run takes its
   // conductivity.
   return s + "* NO_SIGMA_DEPENDENT_CURVES *\n1\n* CURVE_ID * NO_DATA * TYPE *\n1 2 0\n"
              "* TEMPERATURE * SIGMA *\n20 2e6\n120 1e6\n";
}

struct AC_RESULT {
   std::vector<ELEMENT_B> field;
   std::vector<double>    loss;   // the total Joule loss at every phase
};

// Overwrites "input" in dir and runs the program there; a temperature.dat that the input needs
// must be written beforehand. If the program fails, the test is marked failed and both vectors
// come back empty.
AC_RESULT run(const ScratchDirectory &dir, const std::string &input) {
   write_whole_file(dir.file("input"), input);
   AC_RESULT r;
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check")).substr(0, 3000);
   if (!failure.empty()) return r;
   r.loss = json_values(read_whole_file(dir.file("output.json")), "HEAT", "JOULE", "TOTAL");
   std::string read_failure;
   r.field = total_region_B(dir.path(), &read_failure, 0, 2);
   EXPECT_EQ(read_failure, "");
   return r;
}

// The largest absolute difference divided by the largest |b|, so b is the reference and entries
// near zero do not inflate the result: {1, 2} against {1, 4} gives 2 / 4 = 0.5.
double largest_relative_difference(const std::vector<double> &a, const std::vector<double> &b) {
   EXPECT_EQ(a.size(), b.size());
   double worst = 0.0, top = 0.0;
   // The size check above does not stop the function, so the loop keeps to the shorter vector.
   for (size_t k = 0; k < std::min(a.size(), b.size()); k++) {
      worst = std::max(worst, std::fabs(a[k] - b[k]));
      top = std::max(top, std::fabs(b[k]));
   }
   // An empty or all-zero reference gives 1.0, which fails the 1e-10 limits instead of passing as
   // a perfect match.
   return top > 0 ? worst / top : 1.0;
}

// Six numbers per element, real then imaginary part for each component. Elements are later
// compared by position, so both runs must list them in the same order.
std::vector<double> flattened(const std::vector<ELEMENT_B> &field) {
   std::vector<double> v;
   for (const ELEMENT_B &e : field)
      for (int c = 0; c < 3; c++) v.push_back(e.B[c]), v.push_back(e.B_imaginary[c]);
   return v;
}

}  // namespace

TEST(TemperatureACRun, ConductorTakesItsTableAtTheElementTemperature) {
   std::vector<double> losses_at[2];
   int k = 0;
   // 70 lies midway between the table's rows and needs interpolation; 20 is its first row.
   for (double T : {70.0, 20.0}) {
      SCOPED_TRACE("at " + std::to_string(T));
      ScratchDirectory with_table, plain;
      // Written before the first run and left in place, since the later job in this directory
      // reads the same temperatures.
      write_whole_file(with_table.file("temperature.dat"),
                       "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n1 1 1 0 0 0\n1\n0 " +
                           std::to_string(T) + "\n");
      const AC_RESULT t = run(with_table, table_input(1));
      const AC_RESULT p = run(plain, plain_input(table_at(T)));
      ASSERT_FALSE(t.field.empty());
      // Phases 0 to 180 in steps of 30 make seven values.
      ASSERT_EQ(t.loss.size(), 7u);
      EXPECT_LT(largest_relative_difference(flattened(t.field), flattened(p.field)), 1e-10);
      EXPECT_LT(largest_relative_difference(t.loss, p.loss), 1e-10);
      losses_at[k++] = t.loss;
      // Post-processing alone, in a later job, takes the same temperatures.
      write_whole_file(with_table.file("input"), table_input(0));
      ASSERT_EQ(run_program(with_table.path()), "");
      // Exact equality, without a tolerance: the replayed loss must repeat every printed value.
      EXPECT_EQ(json_values(read_whole_file(with_table.file("output.json")), "HEAT", "JOULE", "TOTAL"),
                t.loss);
   }
   // The temperature does move the loss.
   EXPECT_GT(largest_relative_difference(losses_at[0], losses_at[1]), 1e-3);
}
