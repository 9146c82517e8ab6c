// boundary/moving_sheet_support.h
// A thin conducting sheet moving along x under a stationary periodic field,
// through the real program. One period lambda = 0.2 m along x (periodic
// condition 1); the sheet (material 2, thickness 0.5 mm at y = 0) is cut
// into equal layers along x; two magnet bars (materials 3 and 4, 20 x 2 mm,
// magnetised along +y and -y) at y = 30 mm, half a period apart, give a
// zero-mean normal field at the sheet; air (material 1) to y = +-0.2 m;
// one brick in z, whose faces keep A tangential at zero, so the problem is
// two-dimensional with currents along z. The mesh is written by the test.
#ifndef ZENDREL_TESTS_BOUNDARY_MOVING_SHEET_SUPPORT_H
#define ZENDREL_TESTS_BOUNDARY_MOVING_SHEET_SUPPORT_H

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/korva_bricks.h"

namespace moving_sheet {

const double LAMBDA = 0.2, THICKNESS = 0.5e-3, DEPTH = 0.01, MU0 = 1.2566370614359173e-6;
const int    SHEET_ROW = 7;   // the row of cells along y that holds the sheet

struct SHEET_CASE {
   int         layers = 80;
   bool        steady = true;       // STEADY_CURRENT
   double      velocity = 100.0;    // m/s
   double      sigma = 1e5;         // S/m of the sheet
   int         fixed_coordinate = 0;
   int         no_regular_meshes = 1;
   std::string extra_materials;     // further material lines
   int         iron_id = 0;         // a non-linear back plate of this material below the sheet
   int         asymmetry = 0;       // MATRIX_ASYMMETRICITY
   int         periods = 1;         // the model spans this many periods of the source
   int         multi = 0;           // MULTI: start from "regular_mesh_pot" of fewer layers
   bool        narrow = false;      // the sheet one brick wide in z between air bricks, so that
                                    // its currents close inside it
};

inline KORVA_BRICKS sheet_mesh(const SHEET_CASE &c) {
   KORVA_BRICKS m;
   for (int i = 0; i <= c.layers; i++) m.x.push_back(c.periods * LAMBDA * i / c.layers);
   const double h = THICKNESS / 2;
   m.y = {-0.2,  -0.1,  -0.05, -0.02, -0.01, -0.005, -0.002, -h,  h,
          0.002, 0.005, 0.01,  0.02,  0.029, 0.031,  0.05,   0.1, 0.2};
   m.z = {0.0, DEPTH};
   if (c.narrow) m.z = {-2 * DEPTH, 0.0, DEPTH, 3 * DEPTH};
   const std::vector<double> x = m.x;
   const int iron = c.iron_id, sheet_k = c.narrow ? 1 : 0;
   m.material = [x, iron, sheet_k](int i, int j, int k) {
      const double centre = std::fmod(0.5 * (x[(size_t)i] + x[(size_t)i + 1]), LAMBDA);
      if (j == SHEET_ROW) return k == sheet_k ? 2 : 1;
      if (j == 13 && centre > 0.04 && centre < 0.06) return 3;
      if (j == 13 && centre > 0.14 && centre < 0.16) return 4;
      if (iron != 0 && j == 5) return iron;
      return 1;
   };
   return m;
}

// The element number of sheet cell i (cells are numbered x fastest).
inline int sheet_element(const SHEET_CASE &c, int i) { return SHEET_ROW * c.layers + i + 1; }

inline std::string sheet_input(const SHEET_CASE &c) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << "1 0 0 0 0 " << (c.iron_id != 0 ? 1 : 0) << " 0 " << (c.steady ? 1 : 0) << "\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n2 0 0 "
     << c.fixed_coordinate << "\n"
     << "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
     << "0 0 1 0 0 " << c.asymmetry << "\n"
     << "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-11 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-10 1.0 40 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 "
     << (c.multi != 0 ? 2 : 0) << " 0 " << c.multi << "\n"
     << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        "1 0.0 1.0 0 0 0 0 0 0 0\n"
        "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        "1 1 1 0 0 0 0\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "2 1 0 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 1 0 0 0 0 1 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n1 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-7\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "1 0 0 0 0 0 0 0\n* DX(m) * DY(m) * DZ(m) *\n"
     << c.periods * LAMBDA << " 0 0\n";
   if (c.steady) {
      s << "* NO_REGULAR_MESH *\n" << c.no_regular_meshes << "\n";
      if (c.no_regular_meshes > 0)
         s << "* VELOCITY * REGULAR_NDIV * REGULAR_NMAT *\n"
           << c.velocity << " " << c.layers << " 1\n* MAT_ID_NOS *\n2\n";
   }
   const int no_materials = 4 + (c.iron_id != 0 ? 1 : 0);
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n" << no_materials << " 0 0\n"
     << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n2 0 0 "
     << c.sigma << " 1 0 0 0 0 0\n3 0 0 0 1 0 0 0 0 0\n4 0 0 0 1 0 0 0 0 0\n";
   if (c.iron_id != 0) s << c.iron_id << " 0 1 0 1 0 0 0 0 0\n";
   s << "* SOURCE *\nSOURCE\nMAGNET 1 1 2 0\n* MAT_ID * COORD_ID * MX * MY * MZ *\n"
        "3 0 0 1.0 0\n4 0 0 -1.0 0\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
     << (c.iron_id != 0 ? 1 : 0) << " 0 0 0 0\n";
   if (c.iron_id != 0)
      s << "* BH_CURVE_ID * NO_DATA *\n1 6\n"
           "0 0\n10 0.005\n40 0.01\n200 0.015\n1000 0.02\n10000 0.03\n";
   return s.str();
}

}   // namespace moving_sheet

#endif
