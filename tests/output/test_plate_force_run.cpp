// output/test_plate_force_run.cpp
// The forces of a transient run through the real program: an aluminium
// plate (120 x 120 x 10 mm, 35 MS/m, 12 x 12 x 4 cells in a 0.3 m box)
// under a filament loop (R = 50 mm, 35 mm above the plate's mid-plane) whose
// current is switched on at t = 0. The eddy currents repel the plate. At every output step the J x B force
// on the plate (its MAT row) and the nodal force on the plate by the
// elements around it (its region row) are two integrals of the same force
// and agree to 3 % (so does the plate's row of the nodal-force table); the
// loop on the plate's axis gives no sideways force.
// A post-processing job of the same solutions asking for the J x B post
// file alone writes the file the first job wrote with the nodal forces on
// as well: the two force kinds keep separate element arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const double SIDE = 0.12, THICKNESS = 0.01, SIGMA = 3.5e7;
const double LOOP_RADIUS = 0.05, LOOP_Z = 0.035, LOOP_CURRENT = 1.0e4;
const int    NO_STEPS = 4;

std::string axis_card(const char *axis, double half) {
   std::ostringstream s;
   s << "* " << axis << "_AIR_LOWER * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
     << axis << "_AIR_UPPER *\n-0.15 " << -half << " " << half << " 0.15\n";
   return s.str();
}

// solve 0: a post-processing job on the files of an earlier one.
std::string control_input(int solve, int post_nodal, int print_nodal) {
   const int          air = 8;
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n"
     << solve << " " << solve << "\n* SOLVE_EQUATION * POST_PROCESSING *\n" << solve << " 1\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-10 1.1 10.0 100 0 1.0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << NO_STEPS << " 0.0 1.e-3 0 0 0 0 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
     << "1 " << NO_STEPS << " 1 1 0 0 0\n"
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "2 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
     << "0 0 0 1 " << post_nodal << " 0 0 0 0 0 0 0\n"
     << "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n"
     << "1 " << print_nodal << " 0 0\n";
   if (print_nodal == 2) s << "* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n1\n";
   s << "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
     << axis_card("X", SIDE / 2) << axis_card("Y", SIDE / 2) << axis_card("Z", THICKNESS / 2);
   const struct {
      const char *axis;
      int         cells;
   } divisions[] = {{"X", 12}, {"Y", 12}, {"Z", 4}};
   for (const auto &a : divisions)
      s << "*  " << a.axis << "DIV_AIR_LOWER * " << a.axis << "DIV_MAT  * " << a.axis
        << "DIV_AIR_UPPER *\n-" << air << " " << a.cells << " -" << air << "\n";
   for (int side = 0; side < 6; side++) {
      s << "* DIVISION_RATIO *\n";
      for (int k = 0; k < air; k++)
         s << std::pow(1.6, 5.0 * (side % 2 == 0 ? air - 1 - k : k) / air) << (k + 1 < air ? " " : "\n");
   }
   // EXTEND_TOTAL 1: the air layer around the plate is of the total
   // potential, so the elements around it see the whole field.
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 1 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 " << SIGMA << " 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\n"
     << "LOOP 1 " << LOOP_RADIUS << " " << LOOP_Z << " 0 0\n"
     << "END\n* END *\nEND\n* NO_DATA *\n1 0\n"
     << "* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
     << LOOP_CURRENT << " 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// The six numbers after every occurrence of the label, in listing order.
std::vector<std::vector<double>> rows_of(const std::string &listing, const std::string &label) {
   std::vector<std::vector<double>> rows;
   for (size_t at = listing.find(label); at != std::string::npos; at = listing.find(label, at + 1)) {
      const char *p = listing.c_str() + at + label.size();
      std::vector<double> row(6);
      for (double &v : row) v = std::strtod(p, const_cast<char **>(&p));
      rows.push_back(row);
   }
   return rows;
}

// The parts of the text from each `from` up to the next `to`.
std::string between(const std::string &text, const std::string &from, const std::string &to) {
   std::string out;
   for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
      const size_t end = text.find(to, at);
      out += text.substr(at, end == std::string::npos ? std::string::npos : end - at);
   }
   return out;
}

TEST(PlateForceRun, JxBOfThePlateEqualsItsNodalForceRegionAtEveryStep) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(1, 1, 2));
   ASSERT_EQ(run_program(dir.path()), "");
   const std::string listing = read_whole_file(dir.file("output"));
   const auto J_B = rows_of(between(listing, "Total J*B Forces", "\n\n"), "   MAT       1");
   const auto region = rows_of(listing, "   RGN No.   1");
   const auto nodal = rows_of(between(listing, "Total NODAL Forces", "\n\n"), "   MAT       1");
   ASSERT_EQ(J_B.size(), (size_t)NO_STEPS) << listing;
   ASSERT_EQ(region.size(), (size_t)NO_STEPS);
   ASSERT_EQ(nodal.size(), (size_t)NO_STEPS);
   for (int s = 0; s < NO_STEPS; s++) {
      SCOPED_TRACE(::testing::Message() << "step " << s + 1);
      const double Fz = J_B[s][2];
      EXPECT_LT(Fz, 0.0) << "the eddy currents push the plate away from the loop above it";
      EXPECT_NEAR(region[s][2] / Fz, 1.0, 0.03);
      EXPECT_NEAR(nodal[s][2] / Fz, 1.0, 0.03);
      for (int c = 0; c < 2; c++) {
         EXPECT_LT(std::fabs(J_B[s][c]), 1e-6 * std::fabs(Fz));
         EXPECT_LT(std::fabs(region[s][c]), 1e-6 * std::fabs(Fz));
      }
      std::printf("step %d: J x B Fz %.6e N, region %.6e N, nodal MAT %.6e N\n", s + 1, Fz,
                  region[s][2], nodal[s][2]);
   }
   const std::string both = read_whole_file(dir.file("force_J_B"));
   EXPECT_GT(std::count(both.begin(), both.end(), '\n'), 8 * 8 * 2 * NO_STEPS);
   write_whole_file(dir.file("input"), control_input(0, 0, 0));
   ASSERT_EQ(run_program(dir.path()), "");
   EXPECT_TRUE(read_whole_file(dir.file("force_J_B")) == both) << "the J x B post files differ";
}

}  // namespace
