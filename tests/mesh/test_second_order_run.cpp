// Second-order nodal functions over first-order edges through the real
// program: a tetrahedral mesh of a conducting block in air, converted by
// the program (mid-nodes on the conductor's edges), gives the AC field of
// the same tetrahedra written with their mid-edge nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "element/element_types.h"
#include "mesh/tetra_cube_mesh.h"
#include "source/program_run_support.h"

namespace {

// With the loss, a post-processing pass files the one-cycle Joule loss;
// with a length, the planes x = 0 and x = length hold the field normal.
struct AC_CASE {
   int node_order = 2;
   bool loss = false;
   double frequency = 50.0;
   const char *B0 = "0 0 1.e-3";
   double length = 0.0;
};

std::string ac_input(const AC_CASE &c) {
   const int post = c.loss ? 1 : 0;
   std::ostringstream s;
   s.precision(17);
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 " << post << "\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 1 0 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n3 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
     << c.node_order << " 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-13 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n" << c.frequency << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 180 30\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 " << post << " 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 " << post << " 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n";
   if (c.length > 0)
      s << "* NO_HT0_PLANES *\n2\n*     CX        *       CY        *      CZ       *      C(m)   *\n"
           "1 0 0 0\n1 0 0 " << c.length << "\n";
   else
      s << "* NO_HT0_PLANES *\n0\n";
   s << "* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 1.e6 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nUNIF " << c.B0 << " 0\nEND\n* END *\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
        "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 " << 1.0 / c.frequency << " 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

struct AC_RUN {
   std::vector<ELEMENT_B> field;
   std::vector<int> node_numbers;   // of "mesh_data", ascending
};

// A run in the directory on its "input"; the mesh is written when given.
AC_RUN run_in(const ScratchDirectory &dir, const std::string &mesh, std::string *failure) {
   if (!mesh.empty()) write_whole_file(dir.file("pre_geom"), mesh);
   AC_RUN r;
   *failure = run_program(dir.path());
   if (!failure->empty()) return r;
   r.field = total_region_B(dir.path(), failure, 0, 2);
   const ChildResult child = run_in_child([&] {
      read_back_model(dir.path());
      FILE *out = fopen((dir.path() + "numbers").c_str(), "w");
      for (int k = 0; k < no_nodes; k++) fprintf(out, "%d\n", nodes[k].number);
      fclose(out);
   });
   if (child.status != 0) *failure += "numbers: " + child.err;
   std::istringstream in(read_whole_file(dir.path() + "numbers"));
   int n;
   while (in >> n) r.node_numbers.push_back(n);
   std::sort(r.node_numbers.begin(), r.node_numbers.end());
   return r;
}

AC_RUN run(const std::string &mesh, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), ac_input(AC_CASE()));
   return run_in(dir, mesh, failure);
}

TEST(SecondOrderRun, ConvertedTetrahedraGiveTheFieldOfTenNodeOnes) {
   std::string failure;
   const AC_RUN converted = run(linear_mesh(), &failure);
   ASSERT_EQ(failure, "");
   const AC_RUN given = run(quadratic_mesh(false), &failure);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(converted.field.empty());
   ASSERT_EQ(converted.field.size(), given.field.size());
   double largest = 0.0;
   for (const ELEMENT_B &e : given.field)
      largest = std::max(largest, std::hypot(e.B_imaginary[0], e.B_imaginary[1], e.B_imaginary[2]));
   ASSERT_GT(largest, 0.0);   // the eddy currents' own field
   for (size_t k = 0; k < given.field.size(); k++)
      for (int c = 0; c < 3; c++) {
         EXPECT_NEAR(converted.field[k].B[c], given.field[k].B[c], 1e-10 * 1e-3);
         EXPECT_NEAR(converted.field[k].B_imaginary[c], given.field[k].B_imaginary[c],
                     1e-10 * 1e-3);
      }
   // The block's 2 x 2 x 2 cells: 5 x 5 x 5 nodes of the half-step lattice
   // less the 27 corners, plus the face and body diagonals of the cells,
   // numbered from 1001 on.
   std::vector<int> mids;
   for (int n : converted.node_numbers)
      if (n > 1000) mids.push_back(n);
   ASSERT_FALSE(mids.empty());
   for (size_t k = 0; k < mids.size(); k++) EXPECT_EQ(mids[k], 1001 + (int)k);
   EXPECT_EQ(converted.node_numbers.size(), 125u + mids.size());
}

// A job that starts from the first one's "mesh_data" (no pre-processing)
// finds the mid-nodes under their numbers and solves to the same field.
TEST(SecondOrderRun, MidNodesSurviveARestartFromTheMeshDump) {
   ScratchDirectory dir;
   const std::string input = ac_input(AC_CASE());
   write_whole_file(dir.file("input"), input);
   std::string failure;
   const AC_RUN first = run_in(dir, linear_mesh(), &failure);
   ASSERT_EQ(failure, "");
   std::string again = input;
   const std::string jobs = "MAKE_SYSTEM_MATRICES *\n1 1\n";
   again.replace(again.find(jobs), jobs.size(), "MAKE_SYSTEM_MATRICES *\n0 1\n");
   write_whole_file(dir.file("input"), again);
   const AC_RUN restarted = run_in(dir, "", &failure);
   ASSERT_EQ(failure, "");
   EXPECT_EQ(restarted.node_numbers, first.node_numbers);
   EXPECT_GT(first.node_numbers.back(), 1000);
   ASSERT_EQ(restarted.field.size(), first.field.size());
   for (size_t k = 0; k < first.field.size(); k++) {
      EXPECT_EQ(restarted.field[k].B, first.field[k].B);
      EXPECT_EQ(restarted.field[k].B_imaginary, first.field[k].B_imaginary);
   }
}

// The one-cycle Joule loss of a run on the mesh.
double loss_of(const std::string &mesh, std::string *failure, AC_CASE c = AC_CASE()) {
   c.loss = true;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), ac_input(c));
   write_whole_file(dir.file("pre_geom"), mesh);
   *failure = run_program(dir.path());
   if (!failure->empty()) return NAN;
   const std::vector<double> loss =
       json_values(read_whole_file(dir.file("output.json")), "HEAT", "JOULE", "TOTAL");
   return loss.size() == 1 ? loss[0] : NAN;
}

// Converted conductor tetrahedra beside first-order air tetrahedra (whose
// scalar potential is linear along the faces between them) and the mesh
// with every tetrahedron of 10 nodes converge to one loss: their gap
// closes as the cells halve. A coupling that reads nothing at the
// interface mid-nodes keeps the gap open, near 1 %, at every size.
TEST(SecondOrderRun, ConversionBesideFirstOrderAirConvergesWithTheAllSecondOrderMesh) {
   double gap[2];
   for (int level = 0; level < 2; level++) {
      const TETRA_CUBE cube(level);
      std::string failure;
      const double converted = loss_of(linear_mesh(cube), &failure);
      ASSERT_EQ(failure, "");
      const double second_order = loss_of(quadratic_mesh(true, cube), &failure);
      ASSERT_EQ(failure, "");
      ASSERT_GT(second_order, 0.0);
      gap[level] = std::fabs(converted / second_order - 1);
   }
   printf("[ second order ] loss of the converted conductor against the all-10-node mesh: "
          "%.3f%%, halved %.3f%%\n", 100 * gap[0], 100 * gap[1]);
   EXPECT_LT(gap[0], 0.003);
   EXPECT_LT(gap[1], 0.6 * gap[0]);
}

// A square bar of side a, one cell of its n x n section long, in a field
// along it; air to 5 a around it.
const double bar_side = 0.02, bar_sigma = 1.0e6, bar_frequency = 10.0, bar_B0 = 1.0e-3;

TETRA_CUBE bar(int n) {
   const double a = bar_side;
   std::vector<double> section = {-5 * a, -2.5 * a, -1.25 * a, -0.75 * a};
   for (int k = 0; k <= n; k++) section.push_back(-a / 2 + a * k / n);
   section.insert(section.end(), {0.75 * a, 1.25 * a, 2.5 * a, 5 * a});
   TETRA_CUBE m({0.0, a / n}, section, section);
   m.box_low[0] = 0.0, m.box_high[0] = a / n;
   for (int axis = 1; axis < 3; axis++) m.box_low[axis] = -a / 2, m.box_high[axis] = a / 2;
   return m;
}

// Far below the skin depth the currents circle the section with the
// stream function of the square's torsion problem:
// P = sigma omega^2 B^2 a^4 L / 24 (1 - 192 / pi^5 sum tanh(n pi / 2) / n^5, n odd).
double bar_loss(double length) {
   const double omega = 2 * M_PI * bar_frequency;
   double sum = 0.0;
   for (int n = 1; n < 100; n += 2) sum += std::tanh(n * M_PI / 2) / std::pow(n, 5);
   return bar_sigma * omega * omega * bar_B0 * bar_B0 * std::pow(bar_side, 4) * length / 24 *
          (1 - 192 / std::pow(M_PI, 5) * sum);
}

// The electric potential of second order meets the bar's closed-form loss
// closer than that of first order, and closes in on it faster as the
// section's cells halve.
TEST(SecondOrderRun, SecondOrderPotentialMeetsTheBarLossCloserAndFaster) {
   double error[2][2];   // [node order - 1][halving]
   for (int order = 1; order <= 2; order++)
      for (int h = 0; h < 2; h++) {
         const int n = 2 << h;
         AC_CASE c;
         c.node_order = order, c.frequency = bar_frequency, c.B0 = "1.e-3 0 0";
         c.length = bar_side / n;
         std::string failure;
         const double loss = loss_of(linear_mesh(bar(n)), &failure, c);
         ASSERT_EQ(failure, "");
         error[order - 1][h] = std::fabs(loss / bar_loss(c.length) - 1);
      }
   printf("[ second order ] bar loss error: first order %.3f%% then %.3f%%, second order %.3f%% "
          "then %.3f%%\n",
          100 * error[0][0], 100 * error[0][1], 100 * error[1][0], 100 * error[1][1]);
   for (int h = 0; h < 2; h++) EXPECT_LT(error[1][h], 0.3 * error[0][h]);
   EXPECT_LT(error[1][1], 0.01);
   EXPECT_GT(error[1][0] / error[1][1], 2 * error[0][0] / error[0][1]);
}

}  // namespace
