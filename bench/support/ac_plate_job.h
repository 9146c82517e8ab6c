// bench/support/ac_plate_job.h
// The AC job of the TEAM-7 class on a generated block mesh: an aluminium
// plate 294 x 294 x 19 mm (sigma 3.526e7 S/m) in air under a racetrack coil
// of 2742 ampere-turns at 50 Hz, 30 mm above its top face, the regularized
// load, COCG at 1e-8. `cells` per axis in all (48: about 0.33M complex
// unknowns), the plate 4 cells thick and half the cells across; TREE_GAUGE
// -1 none, 0 the default gauge. The job's phases are pre-processing, matrix
// making and the solve.
#ifndef ZENDREL_BENCH_AC_PLATE_JOB_H
#define ZENDREL_BENCH_AC_PLATE_JOB_H

#include <sstream>
#include <string>

#include "support/block_mesh_deck.h"

inline std::string ac_plate_control_input(int cells, int tree_gauge, int parallel) {
   // cells^3 in all: the plate 4 cells thick, half the cells across.
   const int thick = 4, air = cells / 4, plate = cells - 2 * air, air_z = (cells - thick) / 2;
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 1 0 0 0 0 0\n* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n"
        "0 0 0 0\n* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n";
   s      << tree_gauge << " 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 "
          << parallel << " 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-8 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n50 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 180 30\n"
     << block_mesh_output_cards("0 0 0 0", 1)
     << "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.45 -0.147 0.147 0.45\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.45 -0.147 0.147 0.45\n"
        "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n-0.3 -0.0095 0.0095 0.3\n";
   for (const char *axis : {"X", "Y"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n-" << air << " " << plate << " -" << air << "\n";
   s << "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n-" << air_z << " " << thick << " -"
     << air_z << "\n";
   // RATIO_TYPE 1: last over first, the cells growing away from the plate.
   for (int k = 0; k < 3; k++) s << "* DIVISION_RATIO *\n0.15\n* DIVISION_RATIO *\n6.5\n";
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 3.526e7 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nRACE 2742 0\n"
        "*   X(m)   *   Y(m)   *   Z(m)   *   A(m)   *   R(m)   *   W(m)   *   H(m)   *\n"
        "0 0 0.0895 0.0625 0.0875 0.025 0.1\nEND\n* END *\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
        "* AMPLITUDE * TCYCLE(s) * PHASE(deg) *\n1.0 0.02 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

#endif
