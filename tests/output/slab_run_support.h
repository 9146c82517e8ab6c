// output/slab_run_support.h
// The conducting slab of the post-processing runs through the real program:
// w x d x L = 100 x 10 x 20 mm, sigma = 1 MS/m, at the centre of a Helmholtz
// pair of filament loops (R = 0.5 m, five times the slab's largest side),
// whose uniform field at the slab is B = (4/5)^(3/2) mu0 I / R for the
// current I of each loop. While mu0 sigma d^2 (0.13 ms) is short against the
// changes of the field, the eddy currents follow dB/dt: the Saint-Venant
// torsion problem of the w x d section, with the Joule loss
//   P = sigma dB/dt^2 beta w d^3 L / 4,
//   beta = (1/3) (1 - (192 / pi^5) (d / w) sum_{n odd} tanh(n pi w / 2d) / n^5).
#ifndef ZENDREL_TESTS_OUTPUT_SLAB_RUN_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_SLAB_RUN_SUPPORT_H

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace slab {

const double MU0 = 1.2566370614359173e-6;
const double SIGMA = 1e6, W = 0.1, D = 0.01, L = 0.02;
const double R = 0.5;

// The field at the slab per ampere in each loop.
inline double field_per_ampere() { return std::pow(0.8, 1.5) * MU0 / R; }

inline double beta() {
   double sum = 0.0;
   for (int n = 1; n < 200; n += 2) sum += std::tanh(n * M_PI * W / (2 * D)) / std::pow(n, 5);
   return (1.0 / 3.0) * (1.0 - 192.0 / std::pow(M_PI, 5) * (D / W) * sum);
}

// The loss while B changes at the rate B_dot.
inline double torsion_loss(double B_dot) { return SIGMA * B_dot * B_dot * beta() * W * D * D * D * L / 4.0; }

// The ramp of the coil current, 1e6 A/s from 0.
const char *const RAMP =
    "* TIME_ID * OPTION *\n1 0\n"
    "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
    "0 1.e6 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";

struct SLAB_RUN {
   int         cells_across = 1;   // cells across d; 10x as many across w, 2x along L
   int         cells_along_w = 0;  // cells across w when not 10 x cells_across
   int         air_cells = 5;      // air cells on each side, growing by 1.6 outwards
   const char *iccg_conv = "1.e-10";
   int         solve = 1;          // 0: post-processing only, on an earlier job's files
   int         post = 1;           // POST_PROCESSING
   std::string time_variation = RAMP;   // the cards after "* NO_DATA *"
   // A transient job of no_steps steps of delta_time (the output range and
   // TIME_DIFF below), or with ac_frequency set an AC job at that frequency
   // over the phases of ac_phases.
   int         no_steps = 10;
   double      delta_time = 1e-4;
   int         first_output = 1, last_output = 10, output_interval = 1, time_diff = 3;
   double      ac_frequency = 0.0;
   std::string ac_phases = "0 180 30";
   // The post card (POST_DATA_FILE ... POST_FFT), the cards that follow it,
   // the post switches and the print cards of A, B, heat and forces.
   std::string post_card = "0 1 1 0 0 1 0 0 0 0";
   std::string fft_cards;
   std::string post_switches = "0 0 0 0 0 0 0 0 0 0 0 0";
   std::string print_fields = "0 0 0 0 0 0";
   std::string print_heat = "0 1 0 0";
   std::string print_forces = "0 0 0 0";   // FORCE_J_B ... IRON_LOSS of the listing
};

inline std::string axis_card(const char *axis, double half) {
   std::ostringstream s;
   s << "* " << axis << "_AIR_LOWER * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
     << axis << "_AIR_UPPER *\n-0.3 " << -half << " " << half << " 0.3\n";
   return s.str();
}

inline std::string time_cards(const SLAB_RUN &r) {
   std::ostringstream s;
   s.precision(17);
   if (r.ac_frequency != 0.0) {
      s << "* FREQUENCY *\n" << r.ac_frequency << " 0 0 0\n"
        << "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n" << r.ac_phases << "\n";
      return s.str();
   }
   s << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << r.no_steps << " 0.0 " << r.delta_time << " 0 0 0 0 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
     << r.first_output << " " << r.last_output << " " << r.output_interval << " " << r.time_diff
     << " 0 0 0\n";
   return s.str();
}

inline std::string control_input(const SLAB_RUN &r) {
   const int          air = r.air_cells;
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n"
     << r.solve << " " << r.solve << "\n* SOLVE_EQUATION * POST_PROCESSING *\n"
     << r.solve << " " << r.post << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << (r.ac_frequency != 0.0 ? "0 0 1 0 0 0 0 0\n" : "0 0 0 1 0 0 0 0\n")
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
     << r.iccg_conv << " 1.1 10.0 100 0 1.0 0 0 0\n"
     << "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
     << time_cards(r)
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
     << r.post_card << "\n" << r.fft_cards
     << "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
     << r.post_switches << "\n"
     << "* MESH * A * V * B * B_INTEG * J_Q *\n" << r.print_fields << "\n"
     << "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n" << r.print_heat << "\n"
     << "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n" << r.print_forces << "\n"
     << "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
     << axis_card("X", W / 2) << axis_card("Y", D / 2) << axis_card("Z", L / 2);
   const int n = r.cells_across;
   const struct {
      const char *axis;
      int         cells;
   } divisions[] = {{"X", r.cells_along_w != 0 ? r.cells_along_w : 10 * n}, {"Y", n}, {"Z", 2 * n}};
   for (const auto &a : divisions)
      s << "*  " << a.axis << "DIV_AIR_LOWER * " << a.axis << "DIV_MAT  * " << a.axis
        << "DIV_AIR_UPPER *\n-" << air << " " << a.cells << " -" << air << "\n";
   // Air cells growing by 1.6 away from the slab on every side.
   for (int side = 0; side < 6; side++) {
      s << "* DIVISION_RATIO *\n";
      for (int k = 0; k < air; k++)
         s << std::pow(1.6, side % 2 == 0 ? air - 1 - k : k) << (k + 1 < air ? " " : "\n");
   }
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 " << SIGMA << " 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\nCOIL 1 1 2 0 0 1 0\n"
     << "LOOP 1 " << R << " " << R / 2 << " 0 0\nLOOP 1 " << R << " " << -R / 2 << " 0 0\n"
     << "END\n* END *\nEND\n* NO_DATA *\n1 0\n"
     << r.time_variation << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// The total of the first Joule table of the listing at or after `from`
// (the last table with npos); NaN without one.
inline double joule_total(const std::string &listing, size_t from = std::string::npos) {
   const std::string key = "        Total      ";
   const size_t at = from == std::string::npos ? listing.rfind(key) : listing.find(key, from);
   if (at == std::string::npos) return NAN;
   return std::strtod(listing.c_str() + at + key.size(), nullptr);
}

struct RUN_RESULT {
   std::string failure, listing;
};

inline RUN_RESULT run_in(const ScratchDirectory &dir, const SLAB_RUN &r) {
   write_whole_file(dir.file("input"), control_input(r));
   RUN_RESULT result;
   result.failure = run_program(dir.path());
   result.listing = read_whole_file(dir.file("output"));
   return result;
}

}  // namespace slab

#endif
