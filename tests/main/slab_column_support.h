// main/slab_column_support.h
// The whole-job tests of a conducting slab run on a generated column: one
// cell across x and y, the conductor 0 < z < d divided along z, air above it
// or none. Bn0 holds on z = 0 and on both y faces, the far boundary is free,
// so the x faces and the top keep H tangential 0. The tests read the stored
// steps back from "solutions".
#ifndef ZENDREL_TESTS_MAIN_SLAB_COLUMN_SUPPORT_H
#define ZENDREL_TESTS_MAIN_SLAB_COLUMN_SUPPORT_H

#include <sstream>
#include <string>
#include <vector>

#include "mesh/solutions_file.h"
#include "utility/files.h"

struct SLAB_COLUMN_JOB {
   std::string job1 = "1 1", job2 = "1 0";   // the two job cards
   std::string kinds;                        // STATIC .. STEADY_CURRENT
   int         asymmetric = 0;               // MATRIX_ASYMMETRICITY
   int         solver = 0;
   double      theta = 0.0;
   int         initial_step = -1;
   std::string time_cards;                   // between INITIAL_STEP and INPUT_MESH_FILE
   int         average_heat = 0;             // AVERAGE and the printed HEAT
   double      cell_width = 0.01;            // m, across x and y
   double      slab = 0.01, air = 0.0;       // m, the conductor and the air above it
   int         slab_cells = 1, air_cells = 0;
   double      sigma = 1.0e7;                // S/m, material 1
   int         air_potential = 0;            // POTENTIAL of material 2
   std::string sources;                      // the lines of the SOURCE block
   double      period = 0.02;                // s, TCYCLE of time function 1
};

inline std::string slab_column_input(const SLAB_COLUMN_JOB &j) {
   std::ostringstream in;
   in.precision(17);
   in << "* RLS_NO *\nr12.0\n"
      << "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << j.job1 << "\n"
      << "* SOLVE_EQUATION * POST_PROCESSING *\n" << j.job2 << "\n"
      << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
      << j.kinds << "\n"
      << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
      << "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * "
         "MATRIX_ASYMMETRICITY *\n-1 0 1 0 0 " << j.asymmetric << "\n"
      << "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * "
         "PARALLEL_NO * PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n"
      << "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * "
         "THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
      << "1.e-12 1.1 10.0 100 " << j.solver << " " << j.theta << " 0 0 0\n"
      << "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * "
         "CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n1.e-4 1.0 30 0 0 0 0 0\n"
      << "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
      << "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n" << j.initial_step << " 0 0 0\n"
      << j.time_cards
      << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
      << "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * "
         "SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n0 1 1 0 "
      << j.average_heat << " 0 0 0 0 0\n"
      << "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * "
         "MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n"
      << "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
      << "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 " << j.average_heat << " 0 0\n"
      << "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
      << "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
      << "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
      << "* FAR_BOUNDARY_CONDITION *\n1\n"
      << "* DISTANCE_JUDGE(m) *\n1.e-6\n"
      << "* NO_BN0_PLANES *\n3\n"
      << "*     CX        *       CY        *      CZ       *      C(m)   *\n"
      << "0 0 1 0\n0 1 0 0\n0 1 0 " << j.cell_width << "\n"
      << "* NO_HT0_PLANES *\n0\n"
      << "* NO_A0_LINES *\n0\n"
      << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * "
         "N_CYCLIC * SLIDE_OPTION *\n0 0 0 0 0 0 0 0\n"
      << "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
      << "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n"
      << "0 0 " << j.cell_width << " " << j.cell_width << "\n"
      << "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n"
      << "0 0 " << j.cell_width << " " << j.cell_width << "\n"
      << "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n"
      << "0 0 " << j.slab << " " << j.slab + j.air << "\n"
      << "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n0 1 0\n"
      << "*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n0 1 0\n"
      << "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n0 " << j.slab_cells << " " << j.air_cells << "\n"
      << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
      << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * "
         "IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
      << "1 0 0 " << j.sigma << " 1 0 0 0 0 0\n"
      << "2 " << j.air_potential << " 0 0 1 0 0 0 0 0\n"
      << "* SOURCE *\nSOURCE\n" << j.sources << "* END *\nEND\n"
      << "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
      << "* AMPLITUDE * TCYCLE(s) * PHASE(deg) *\n1.0 " << j.period << " 0\n"
      << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
         "NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n";
   return in.str();
}

// Every record of the run directory's "solutions" handed to visit(step,
// time, x), x the solution of the record.
template <class VISIT> void for_each_stored_step(VISIT visit) {
   ffile_open(ffile_solutions, "r");
   int n = 0;
   file_solutions_skip(ffile_solutions, &n);
   int moving = 0, count = 0;
   read_moving_source_words(ffile_solutions, &moving, &count);
   std::vector<double> x(n > 0 ? n : 1);
   int                 step = 0;
   double              time = 0.0;
   while (file_solutions_read_1(&step, &time, n, x.data(), ffile_solutions) == 1) visit(step, time, x);
   ffile_close(ffile_solutions);
}

#endif
