// output/iron_loss_run_support.h
// The iron-loss runs through the real program: a block of material 1,
// |x|, |y|, |z| <= 0.04 m in 8 cells a side, inside reduced-potential air,
// both of relative permeability 1 and without conductivity, so a uniform
// applied field (UNIF) is the field in every block element. The field's
// time function, the run kind and the iron-loss cards are the knobs.
#ifndef ZENDREL_TESTS_OUTPUT_IRON_LOSS_RUN_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_IRON_LOSS_RUN_SUPPORT_H

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace iron {

// VOLUME is the cube of the block's side: (2 * 0.04)^3 = 5.12e-4 m^3. RHO, KE and KH repeat
// numbers of the default loss_card, and F repeats the 50 written out in wave, bmax_card and the AC
// cards; nothing ties them together, so change them as a set.
const double HALF = 0.04, VOLUME = 5.12e-4, RHO = 7650.0, KE = 5e-5, KH = 2e-2, F = 50.0;

// Only AC and STATIC are compared for in the card writers; TRANSIENT is what remains when neither
// matches.
enum RUN_KIND { TRANSIENT, STATIC, AC };

// The strings go into the input verbatim. coordinates and block_mu_card must bring their own
// newline, while bmax_card, loss_card and air_loss_card get theirs from control_input.
struct IRON_RUN {
   RUN_KIND    kind = TRANSIENT;
   int         N = 64;                           // steps per cycle
   std::string wave = "sin(2*PI*50*t)";          // a(t)
   double      B0[3] = {1.2, 0.0, 0.0};          // T
   int         print_switch = 1;                 // IRON_LOSS of the listing
   int         post_format = 0, post_switch = 0; // POST_DATA_FILE, IRON_LOSS post switch
   int         node_out = 0, post_fft = 0, average = 1;
   std::string bmax_card = "50 0 0 0";           // FREQUENCY ALPHA BETA GAMMA
   int         loss_kind = 1;                    // IRON_LOSS column of material 1
   std::string loss_card = "0 7650 5e-5 2e-2";
   std::string coordinates = "COORDINATE 0\n";
   // Must hold exactly three columns, since it is pasted into the middle of material 1's row.
   std::string block_mu = "1 0 0";               // MU PACKING ANISOTROPY of material 1
   std::string block_mu_card;                    // the card the anisotropy asks for
   int         air_loss_kind = 0;                // IRON_LOSS column of the air
   std::string air_loss_card;
};

// Gives a label line and the four breakpoints in ascending order, "-0.3 -0.04 0.04 0.3", so the
// block sits centred with air on both sides.
inline std::string axis(const char *a) {
   std::ostringstream s;
   s << "* " << a << "_AIR_LOWER * " << a << "_MAT_LOWER * " << a << "_MAT_UPPER * " << a
     << "_AIR_UPPER *\n-0.3 " << -HALF << " " << HALF << " 0.3\n";
   return s.str();
}

// With the default N = 64 this writes 65 steps of 1 / (50 * 64) = 3.125e-4 s, so 64 steps span one
// period of 0.02 s. Seventeen digits keep the rounding of the step from building up over the
// cycle. STATIC runs take these cards too.
inline std::string time_cards(const IRON_RUN &r) {
   std::ostringstream s;
   s.precision(17);
   // An AC run has frequency and phase cards in place of the step cards, so N has no effect on it.
   if (r.kind == AC)
      return "* FREQUENCY *\n50 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 0 30\n";
   // N + 1 steps: the cycle is steps 2 .. N + 1, step 1 its predecessor.
   s << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * "
        "TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << r.N + 1 << " 0.0 " << 1.0 / (F * r.N) << " 0 0 0 0 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * "
        "ALL_STEP_OUTPUT * CONT *\n"
     << (r.post_fft != 0 ? 2 : 2) << " " << r.N + 1 << " " << r.N << " 1 0 0 0\n";
   return s.str();
}

inline std::string control_input(const IRON_RUN &r) {
   std::ostringstream s;
   s.precision(17);
   // One flag is set per run, in the column order of the heading below: first for STATIC, third
   // for AC, fourth for TRANSIENT.
   const char *kind = r.kind == AC ? "0 0 2 0 0 0 0 0\n"
                      : r.kind == STATIC ? "1 0 0 0 0 0 0 0\n"
                                         : "0 0 0 1 0 0 0 0\n";
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << kind
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-12 1.1 10.0 100 0 1.0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
     << time_cards(r)
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
     << r.post_format << " 1 " << r.node_out << " 0 " << r.average << " 1 0 0 0 " << r.post_fft
     << "\n";
   // This card pair exists only when the last number of the row above is nonzero, so both must
   // follow the same switch.
   if (r.post_fft != 0) s << "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n50 0\n";
   s << "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
     << "0 0 0 0 0 0 0 0 0 " << r.post_switch << " 0 0\n"
     << "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 "
     << r.print_switch << "\n";
   // The card is written for a print_switch of exactly 1 without post_fft; otherwise bmax_card is
   // ignored.
   if (r.print_switch == 1 && r.post_fft == 0)
      s << "* FREQUENCY * ALPHA * BETA * GAMMA *\n" << r.bmax_card << "\n";
   s << "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\n"
     << r.coordinates
     << "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
     << axis("X") << axis("Y") << axis("Z");
   // Eight divisions over the block's 0.08 m give cells of 0.01 m, 512 in all.
   for (const char *a : {"X", "Y", "Z"})
      s << "*  " << a << "DIV_AIR_LOWER * " << a << "DIV_MAT  * " << a
        << "DIV_AIR_UPPER *\n-1 8 -1\n";
   // Six cards match the two air intervals on each of the three axes.
   for (int side = 0; side < 6; side++) s << "* DIVISION_RATIO *\n1\n";
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 0 " << r.block_mu << " " << r.loss_kind << " 0 0\n"
     << r.block_mu_card;
   // The loss card follows material 1's row and its anisotropy card, and must come before the row
   // of material 2. A zero loss_kind leaves it out.
   if (r.loss_kind != 0) s << r.loss_card << "\n";
   s << "2 1 0 0 1 0 0 " << r.air_loss_kind << " 0 0\n";
   if (r.air_loss_kind != 0) s << r.air_loss_card << "\n";
   // B0 gives the direction and amplitude of the applied field; the time function written below
   // supplies its variation.
   s << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nUNIF " << r.B0[0] << " " << r.B0[1] << " "
     << r.B0[2] << " 0\nEND\n* END *\nEND\n* NO_DATA *\n1 0\n";
   // AC ignores wave and takes amplitude 1 with a cycle of 0.02 s, one period of 50 Hz. Other
   // kinds write wave as the function; the closing ";;" is added here, so wave must not carry it.
   if (r.kind == AC)
      s << "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 0.02 0\n";
   else
      s << "* TIME_ID * OPTION *\n1 11\n* FUNCTION f(t) * t(sec) *\nf(t) = " << r.wave << ";;\n";
   s << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// One row of a loss table: the material id and its numbers.
struct LOSS_ROW {
   int                 id = -1;   // 0: the Total row
   std::vector<double> values;
};

// The rows of every iron-loss table of the listing, tables in order.
inline std::vector<std::vector<LOSS_ROW>> loss_tables(const std::string &listing) {
   // Stays empty when the listing has no such title, so a caller can tell a missing table from one
   // without rows.
   std::vector<std::vector<LOSS_ROW>> tables;
   const std::string title = "***      Total iron loss  in regions";
   // The title must match to the space. Searching again from at + 1 steps past the present hit and
   // finds the next table.
   for (size_t at = listing.find(title); at != std::string::npos; at = listing.find(title, at + 1)) {
      std::istringstream in(listing.substr(at));
      std::string line;
      for (int k = 0; k < 3; k++) std::getline(in, line);   // title, stars, column names
      std::vector<LOSS_ROW> rows;
      // A table ends at a blank line, at the end of the listing or after its Total row, whichever
      // comes first.
      while (std::getline(in, line) && !line.empty()) {
         std::istringstream fields(line);
         LOSS_ROW row;
         std::string first;
         fields >> first;
         // A first word that is not a number also gives 0 through atoi, and so ends the table like
         // Total.
         row.id = first == "Total" ? 0 : std::atoi(first.c_str());
         double v;
         while (fields >> v) row.values.push_back(v);
         rows.push_back(row);
         if (row.id == 0) break;
      }
      tables.push_back(rows);
   }
   return tables;
}

// The element values of every EVAL block with the code of a native post
// file: per step, per element number, the values.
struct POST_STEP {
   int                              step = 0;
   double                           time = 0.0;
   // Holds the code of the step's latest EVAL block; values gathers the rows of all its blocks.
   int                              code = 0;
   std::vector<std::vector<double>> values;   // element number first
};

// A STEP line opens a record and later EVAL blocks fill the newest one; an EVAL before the first
// STEP is passed over.
inline std::vector<POST_STEP> native_post_steps(const std::string &text) {
   std::vector<POST_STEP> steps;
   std::istringstream in(text);
   std::string line;
   while (std::getline(in, line)) {
      if (line.rfind("STEP", 0) == 0) {
         POST_STEP s;
         std::getline(in, line);
         std::istringstream(line) >> s.step >> s.time;
         int one;
         // The time is the third field: "2 1 0.02" gives step 2 and time 0.02, replacing what the
         // two-field read stored.
         std::istringstream(line) >> s.step >> one >> s.time;
         steps.push_back(s);
      } else if (line.rfind("EVAL", 0) == 0 && !steps.empty()) {
         // The code is read from the four columns right after the word EVAL.
         steps.back().code = std::atoi(line.substr(4, 4).c_str());
         // The end mark is compared as a whole line, six blanks and -1, so different spacing would
         // not stop the loop.
         while (std::getline(in, line) && line != "      -1") {
            std::istringstream fields(line);
            std::vector<double> v;
            double x;
            while (fields >> x) v.push_back(x);
            // The element number is kept as a double in v[0], so the results start at v[1].
            steps.back().values.push_back(v);
         }
      }
   }
   return steps;
}

}  // namespace iron

#endif
