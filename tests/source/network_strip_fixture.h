// source/network_strip_fixture.h
// The strip line of the network tests, run by the real program. The ELMCUR
// strip |x| <= 50 mm, |y| <= 5 mm, |z| <= 50 mm carries its current
// along z in air to y = +-55 mm, B.n = 0 on y = +-55 mm and z = +-50 mm: the
// field is one-dimensional, so n first-order hexahedra across the thickness
// (four unless a case says otherwise) give the strip's inductance exactly,
//    L_h = mu0 (l / w) [t (1 - 1/n^2) / 12 + d / 2],
// and its resistance is l / (sigma w t) = 1e-4 ohm. The strip is then an
// exact lumped R_s + L_h, and every network run below is checked against the
// closed form or the trapezoidal recursion of the lumped circuit it makes
// (theta = theta_network = 0.5), and against the CIRCUIT run of the same
// loop.
#ifndef ZENDREL_TESTS_SOURCE_NETWORK_STRIP_FIXTURE_H
#define ZENDREL_TESTS_SOURCE_NETWORK_STRIP_FIXTURE_H

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace network_strip {

const double MU0 = 4e-7 * M_PI;
const double R_STRIP = 1e-4, VOLTAGE = 1e-3;
// l = w = 0.1 m, t = 0.01 m, d = 0.05 m; n hexahedra across the thickness.
inline double strip_inductance(int n) { return MU0 * (0.01 * (1.0 - 1.0 / (n * n)) / 12.0 + 0.05 / 2.0); }
const double L_STRIP = strip_inductance(4);

struct NET_RUN {
   enum KIND { STATIC, TRANSIENT, AC } kind = STATIC;
   int         steps = 1;
   double      dt = 1.0;
   double      frequency = 1000.0;
   int         initial_step = -1;   // a restart from "old_solutions"
   double      initial_time = 0.0;
   std::string phases = "1111";     // the four job switches
   int         cells_across = 4;    // the strip's hexahedra across its thickness
   std::string block;               // the NETWORK or CIRCUIT block, END included
   std::string time_variations;     // from "* NO_DATA *" on
   // NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO *
   // CHECK_B * DELTA_A * NON_LINEAR_METHOD
   std::string non_linear = "1.e-4 1.0 30 0 0 0 0 0";
};

inline std::string full(double v) {
   std::ostringstream s;
   s.precision(17);
   s << v;
   return s.str();
}

// TIME_ID id: a constant (a step at t = 0 in a transient run), an AC
// phasor of phase 0, or a time table of (t, value) points.
inline std::string constant(int id, double value) {
   return "* TIME_ID * OPTION *\n" + std::to_string(id) +
          " 0\n*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n" +
          full(value) + " 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
}
inline std::string phasor(int id, double amplitude) {
   return "* TIME_ID * OPTION *\n" + std::to_string(id) +
          " 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n" + full(amplitude) +
          " 1.e-3 0\n";
}
inline std::string table(int id, const std::vector<std::pair<double, double>> &points) {
   std::string s = "* TIME_ID * OPTION *\n" + std::to_string(id) +
                   " 1\n* NO_TIME_POINTS * CYCLE *\n" + std::to_string(points.size()) + " 0\n";
   for (const auto &p : points) s += full(p.first) + " " + full(p.second) + "\n";
   return s;
}
inline std::string variations(const std::vector<std::string> &items) {
   std::string s = "* NO_DATA *\n" + std::to_string(items.size()) + " 0\n";
   for (const std::string &item : items) s += item;
   return s;
}

inline std::string control_cards(const NET_RUN &r) {
   std::ostringstream s;
   const char *kind = r.kind == NET_RUN::AC ? "0 0 1 0" : r.kind == NET_RUN::TRANSIENT ? "0 0 0 1" : "1 0 0 0";
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n"
     << r.phases[0] << " " << r.phases[1] << "\n* SOLVE_EQUATION * POST_PROCESSING *\n"
     << r.phases[2] << " " << r.phases[3] << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << kind << " 0 0 0 0\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-12 1.1 10.0 100 0 0.5 0.5 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
     << r.non_linear << "\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n"
     << r.initial_step << " 0 0 0\n";
   if (r.kind == NET_RUN::AC)
      s << "* FREQUENCY *\n" << full(r.frequency)
        << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n";
   else
      s << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        << r.steps << " " << full(r.initial_time) << " " << full(r.dt) << " 0 0 0 0 0 0 0\n"
        << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        << "1 " << r.steps << " 1 1 0 0 0\n";
   s << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n";
   return s.str();
}

inline std::string strip_input(const NET_RUN &r) {
   return control_cards(r) +
          "* NO_BN0_PLANES *\n4\n*     CX        *       CY        *      CZ       *      C(m)   *\n"
          "0 1 0 0.055\n0 1 0 -0.055\n0 0 1 0.05\n0 0 1 -0.05\n"
          "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
          "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
          "0 0 0 0 0 0 0 0\n"
          "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
          "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
          "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.055 -0.005 0.005 0.055\n"
          "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
          "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n0 1 0\n"
          "*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n1 " +
          std::to_string(r.cells_across) + " 1\n"
          "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n0 1 0\n"
          "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
          "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
          "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
          "* SOURCE *\nSOURCE\nELMCUR 1 1 1 0\n1 1 2 1000 1e6 0\n" +
          r.block + "END\n" + r.time_variations +
          "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
          "0 0 0 0 0\n";
}

struct NET_RESULT {
   std::string failure, json, listing, solutions, potentials, check, said;
   std::vector<double> values(const char *tag, const char *key, int id) const {
      return json_values(json, tag, key, std::to_string(id));
   }
   std::vector<double> current(int id) const { return values("NETWORK", "CURRENT", id); }
   std::vector<double> voltage(int id) const { return values("NETWORK", "VOLTAGE", id); }
   std::vector<double> flux(int id) const { return values("NETWORK", "FLUX", id); }
   double energy() const {
      const std::vector<double> e = json_values(json, "MAGNETIC_ENERGY", "ENERGY", "TOTAL");
      return e.empty() ? NAN : e[0];
   }
};

// Runs the program once per phase set in one run directory; a restart finds
// the given "old_solutions" there.
inline NET_RESULT run_strip(NET_RUN r, const std::vector<const char *> &jobs = {"1111"},
                     const std::string &old_solutions = "") {
   ScratchDirectory dir;
   NET_RESULT       result;
   if (!old_solutions.empty()) write_whole_file(dir.file("old_solutions"), old_solutions);
   for (const char *phases : jobs) {
      r.phases = phases;
      write_whole_file(dir.file("input"), strip_input(r));
      result.failure = run_program(dir.path());
      if (!result.failure.empty()) {
         result.check = read_whole_file(dir.file("check"));
         return result;
      }
   }
   result.json = read_whole_file(dir.file("output.json"));
   result.listing = read_whole_file(dir.file("output"));
   result.solutions = read_whole_file(dir.file("solutions"));
   result.potentials = read_whole_file(dir.file("potentials"));
   result.check = read_whole_file(dir.file("check"));
   return result;
}

// The program stopped: its status, and what standard error and the check
// file say.
inline NET_RESULT run_failing(const NET_RUN &r) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), strip_input(r));
   NET_RESULT result;
   result.failure = run_program(dir.path());
   result.said = read_whole_file(dir.file("stdout"));
   result.check = read_whole_file(dir.file("check"));
   return result;
}

inline std::string network(const std::string &cards, const char *factors = "0 0") {
   return std::string("NETWORK ") + factors + "\n" + cards + "END\n";
}


}  // namespace network_strip

#endif
