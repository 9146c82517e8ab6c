// boundary/rotor_run_support.h
// A rotor in a uniform transverse field for the end-to-end runs of the
// sliding air gap: a cylinder (r <= a, material 1) in a thin air ring (to
// the gap radius, material 3) forms the rotor mesh; the stator mesh is air
// from the gap radius out (material 3 to r = 0.1 m, then the reduced outer
// air, material 2, to r = 0.3 m), where a UNIF source gives B0 along x.
// Both are structured polar meshes extruded over two layers between the
// Bn0 planes z = +-0.05 m, so the problem is two-dimensional. The rotor's
// base line is four line elements (material 9) along z at angle 0 on the
// gap radius (a line element per layer). Written by the test as KORVA files: no mesh generator needed.
#ifndef ZENDREL_TESTS_BOUNDARY_ROTOR_RUN_SUPPORT_H
#define ZENDREL_TESTS_BOUNDARY_ROTOR_RUN_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace rotor_run {

const double RADIUS = 0.05, GAP = 0.052, HALF_LENGTH = 0.05, B0 = 0.1;
const int    NO_LAYERS = 2;

// The number polar_mesh gives node (i, j, k): ring i of no_rings, angle j,
// level k; with a centre (r[0] = 0) the centre has one node a level.
inline int polar_node(int no_rings, bool centre, int around, int i, int j, int k) {
   const int per_level = centre ? 1 + (no_rings - 1) * around : no_rings * around;
   if (centre && i == 0) return 1 + k * per_level;
   const int ring = centre ? i - 1 : i;
   return 1 + k * per_level + (centre ? 1 : 0) + ring * around + (j % around);
}

// A polar mesh of rings r[0] < r[1] < ... (r[0] = 0 puts prisms at the
// centre), `around` divisions, `layers` layers between the Bn0 planes;
// material of cell (ring i, division j) given. `turn` (rad) rotates the
// whole mesh; base_line adds the line elements, one a layer. The
// benchmarks' rotor jobs (bench/support/layered_rotor_job.h) write their
// meshes of any size with it too.
inline std::string polar_mesh(const std::vector<double> &r, int around,
                              const std::function<int(int, int)> &material, bool base_line,
                              double turn = 0.0, int layers = NO_LAYERS) {
   const bool centre = r[0] == 0.0;
   const int  no_rings = (int)r.size();
   const int  per_level = centre ? 1 + (no_rings - 1) * around : no_rings * around;
   auto node = [&](int i, int j, int k) { return polar_node(no_rings, centre, around, i, j, k); };
   // Every digit of the coordinates: a mesh turned by the test then lies
   // where the motion turns the unturned one, to the last bits.
   std::string s;
   s.reserve((size_t)per_level * (size_t)(layers + 1) * 160);
   s += "UNIT MM\nGRID    (I8,3E24.16)\n";
   char line[160];
   for (int k = 0; k <= layers; k++) {
      const double z = -HALF_LENGTH + 2.0 * HALF_LENGTH * k / layers;
      for (int i = 0; i < no_rings; i++)
         for (int j = 0; j < ((centre && i == 0) ? 1 : around); j++) {
            const double phi = 2.0 * M_PI * j / around + turn;
            snprintf(line, sizeof line, "%8d%24.16E%24.16E%24.16E\n", node(i, j, k),
                     r[i] * std::cos(phi) * 1e3, r[i] * std::sin(phi) * 1e3, z * 1e3);
            s += line;
         }
   }
   s += "      -1\nCONC    (8I8)\n";
   int number = 0;
   for (int k = 0; k < layers; k++)
      for (int i = 0; i + 1 < no_rings; i++)
         for (int j = 0; j < around; j++) {
            const int m = material(i, j);
            if (centre && i == 0) {
               snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d\n", ++number, 306, m,
                        node(0, 0, k), node(1, j, k), node(1, j + 1, k), node(0, 0, k + 1),
                        node(1, j, k + 1), node(1, j + 1, k + 1));
            } else {
               snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++number, 308,
                        m, node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k),
                        node(i, j + 1, k), node(i, j, k + 1), node(i + 1, j, k + 1),
                        node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1));
            }
            s += line;
         }
   if (base_line)
      for (int k = 0; k < layers; k++) {
         snprintf(line, sizeof line, "%8d%8d%8d%8d%8d\n", ++number, 102, 9,
                  node(no_rings - 1, 0, k), node(no_rings - 1, 0, k + 1));
         s += line;
      }
   return s + "      -1\n";
}

// A polar mesh (of no_rings rings, a centre when `centre`) with a sheet
// added: quadrilaterals of surface material `smat` on ring `ring` over the
// divisions first .. last - 1, every layer.
inline std::string with_sheet(std::string mesh, int no_rings, bool centre, int around, int ring,
                              int first, int last, int smat, int layers = NO_LAYERS) {
   std::string quads;
   char        line[96];
   int         number = 900000;
   for (int k = 0; k < layers; k++)
      for (int j = first; j < last; j++) {
         snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d\n", ++number, 204, smat,
                  polar_node(no_rings, centre, around, ring, j, k),
                  polar_node(no_rings, centre, around, ring, j + 1, k),
                  polar_node(no_rings, centre, around, ring, j + 1, k + 1),
                  polar_node(no_rings, centre, around, ring, j, k + 1));
         quads += line;
      }
   const std::string end = "      -1\n";
   return mesh.insert(mesh.size() - end.size(), quads);
}

// The rings r with every interval cut into `parts` equal ones.
inline std::vector<double> refined(const std::vector<double> &r, int parts) {
   std::vector<double> out;
   for (size_t i = 0; i + 1 < r.size(); i++)
      for (int k = 0; k < parts; k++) out.push_back(r[i] + (r[i + 1] - r[i]) * k / parts);
   out.push_back(r.back());
   return out;
}

// The rotor: rings across the cylinder, then the air ring to the gap. A
// bar rotor keeps material 1 only in the cells whose middle lies within
// |y| < a / 2 in the rotor's own frame (a two-pole bar of width a).
// `radial` cuts every ring into that many.
// `to_gap` makes the air ring conducting too: the conductor then reaches
// the sliding face, whose moving edges bound its outer cells.
inline std::string rotor_mesh(int around, double turn = 0.0, bool bar = false, int radial = 1,
                              bool to_gap = false, int layers = NO_LAYERS) {
   const std::vector<double> r = refined({0.0, 0.00625, 0.0125, 0.01875, 0.025, 0.03125, 0.0375,
                                          0.04375, RADIUS, GAP},
                                         radial);
   return polar_mesh(r, around,
                     [&](int i, int j) {
                        const double rm = 0.5 * (r[(size_t)i] + r[(size_t)i + 1]);
                        if (rm > RADIUS) return to_gap ? 1 : 3;
                        if (!bar) return 1;
                        const double phi = 2.0 * M_PI * (j + 0.5) / around;
                        return std::fabs(rm * std::sin(phi)) < RADIUS / 2 ? 1 : 3;
                     },
                     true, turn, layers);
}

inline std::string stator_mesh(int around, int radial = 1, int layers = NO_LAYERS) {
   const std::vector<double> r = refined({GAP, 0.06, 0.08, 0.1, 0.14, 0.2, 0.3}, radial);
   return polar_mesh(r, around, [&](int i, int) { return r[(size_t)i] < 0.1 - 1e-9 ? 3 : 2; },
                     false, 0.0, layers);
}

// The rotor's rings then the stator's in one mesh, without a sliding face
// between them: the truth the rotor runs are held to. The bar (or the whole
// cylinder) is turned by `pitches` divisions, the rotor's outer ring is of
// the cylinder's material when `to_gap`, and the stator's cells (ring i
// from the gap radius, division j) are of stator_material, air by default.
inline std::string single_mesh(int around, int pitches, bool bar, bool to_gap,
                            const std::function<int(int, int)> &stator_material = nullptr) {
   const std::vector<double> rotor = {0.0,     0.00625, 0.0125,  0.01875, 0.025,
                                      0.03125, 0.0375,  0.04375, RADIUS};
   std::vector<double> r = rotor;
   for (double v : {GAP, 0.06, 0.08, 0.1, 0.14, 0.2, 0.3}) r.push_back(v);
   return polar_mesh(r, around,
                     [&](int i, int j) {
                        const double rm = 0.5 * (r[(size_t)i] + r[(size_t)i + 1]);
                        if (rm > GAP) {
                           if (rm > 0.1) return 2;
                           return stator_material ? stator_material(i - (int)rotor.size(), j) : 3;
                        }
                        if (rm > RADIUS) return to_gap ? 1 : 3;
                        if (!bar) return 1;
                        const double phi = 2.0 * M_PI * (j - pitches + 0.5) / around;
                        return std::fabs(rm * std::sin(phi)) < RADIUS / 2 ? 1 : 3;
                     },
                     false);
}

// A deck of control_input or ac_control_input made the one mesh's: no
// motion, no sliding face, no rotor mesh, no rotor time function (number 2;
// the others keep their numbers). Empty when the deck lacks a card it
// edits.
inline std::string as_single_mesh(std::string s, int divisions) {
   auto replace = [&s](const std::string &from, const std::string &to) {
      const size_t at = s.find(from);
      if (at == std::string::npos) return false;
      s.replace(at, from.size(), to);
      return true;
   };
   const size_t title = s.find("* STATIC * STEP * AC * TRANSIENT * MOTION *");
   if (title == std::string::npos) return "";
   const size_t line = s.find('\n', title) + 1;
   std::istringstream fields(s.substr(line, s.find('\n', line) - line));
   std::string analysis, field;
   for (int k = 0; fields >> field; k++) analysis += (k ? " " : "") + (k == 4 ? "0" : field);
   s.replace(line, s.find('\n', line) - line, analysis);
   const std::string face =
       "\n2 0 " + std::to_string(divisions) + " 9 0.1 0 1 0\n*   ANGLE(deg) *\n360\n";
   if (!replace(face, "\n0 0 0 0 0 0 0 0\n") ||
       !replace("NO_MESH * MESHLESS *\n2 0 2 0\n", "NO_MESH * MESHLESS *\n2 0 0 0\n") ||
       !(replace("* NO_DATA *\n2 0\n", "* NO_DATA *\n1 0\n") ||
         replace("* NO_DATA *\n3 0\n", "* NO_DATA *\n2 0\n")))
      return "";
   // the rotor's time function, up to the next one or the motions
   const size_t rotor = s.find("* TIME_ID * OPTION *\n2 0\n");
   if (rotor == std::string::npos) return "";
   const size_t next = std::min(s.find("* TIME_ID * OPTION *", rotor + 1),
                                s.find("* MOTION * NO_MOTIONS *", rotor));
   if (next == std::string::npos) return "";
   s.erase(rotor, next - rotor);
   const size_t motions = s.find("* MOTION * NO_MOTIONS *"), curves = s.find("* NO_CURVES *");
   if (motions == std::string::npos || curves == std::string::npos || curves < motions) return "";
   s.erase(motions, curves - motions);
   return s;
}

struct RUN {
   int    divisions = 48;    // DIVISION of the sliding face
   int    no_steps = 4;
   double dt = 1.0 / 48.0;   // s
   double speed_deg = 360;   // rotor speed, degrees per second
   double start_deg = 0;     // rotor angle at t = 0
   double sigma = 1e6;       // S/m of the cylinder
   double mu = 1;            // relative permeability of the cylinder
   int    renumbering = -1;  // RENUMBERING: -1 none, 0 reverse Cuthill-McKee, 1 minimum degree
   int    pre = 1, make = 1, solve = 1, post = 1;   // the phases of the job
   int    initial_step = -1;   // INITIAL_STEP: a restart from "old_solutions"
   double initial_time = 0.0;  // s
   bool   element_B = false;   // the elements' B in the post file "magnetic"
   bool   z_periodic = false;  // the layers' ends tied by a period of 2 HALF_LENGTH along z
                               // instead of the Bn0 planes
   bool   conductor_to_gap = false;   // the cylinder fills the rotor mesh to the gap
};

inline std::string control_input(const RUN &run) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << run.pre << " "
     << run.make << "\n* SOLVE_EQUATION * POST_PROCESSING *\n" << run.solve << " " << run.post
     << "\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 2 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
     << "-1 1 " << run.renumbering << " 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-10 1.1 10.0 100 0 1.0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n"
     << run.initial_step << " 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << run.no_steps << " " << run.initial_time << " " << run.dt << " 0 0 0 0 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
     << "1 " << run.no_steps << " 1 1 0 0 0\n"
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 2 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
     << (run.element_B ? "2 1 0 0 0 1 0 0 0 0\n" : "0 1 1 0 0 1 0 0 0 0\n")
     << "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
     << (run.element_B ? "1 0 1 0 0 0 0 0 0 0 0 0\n" : "0 0 0 0 0 0 0 0 0 0 0 0\n")
     << 
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n1 1 1 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n";
   if (run.z_periodic) s << "0\n";
   else
      s << "2\n*   CX   *   CY   *   CZ   *   C   *\n0 0 1 " << HALF_LENGTH << "\n0 0 1 "
        << -HALF_LENGTH << "\n";
   s << "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
     << "2 0 " << run.divisions << " 9 0.1 0 " << (run.z_periodic ? 2 : 1) << " 0\n"
     << "*   ANGLE(deg) *\n360\n";
   if (run.z_periodic)
      s << "* CYCLIC  *  SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS *\n1 0 0 0 0 0 0\n"
           "*   DX(m) *   DY(m) *   DZ(m) *\n0 0 "
        << 2.0 * HALF_LENGTH << "\n";
   s << 
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n3 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 " << run.sigma << " " << run.mu << " 0 0 0 0 0\n"
     << "2 1 0 0 1 0 0 0 0 0\n3 0 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nUNIF " << B0 << " 0 0 1\nEND\n* END *\nEND\n"
     << "* NO_DATA *\n2 0\n"
     << "* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* TIME_ID * OPTION *\n2 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
     << run.start_deg << " " << run.speed_deg << " 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
     << "* MOTION * NO_MOTIONS *\nMOTION 1\n"
        "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n"
        "1 0 0 0 2 0\n"
        "* ROTOR_MOTION_ID *\n1\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// Two UNIF sources in quadrature (B0 along x at 0 degrees, along y at -90
// degrees, time functions 1 and 3) turning once in `period` seconds, in
// place of the standing field of control_input.
inline void turn_the_field(std::string &s, double period) {
   auto replace = [&s](const std::string &from, const std::string &to) {
      const size_t at = s.find(from);
      if (at != std::string::npos) s.replace(at, from.size(), to);
   };
   std::ostringstream sources;
   // A_FORM 1 for x and 2 for y: both potentials along z, as the planes ask
   sources << "COIL 1 1 1 0 0 1 0\nUNIF " << B0 << " 0 0 1\nEND\nCOIL 2 3 1 0 0 1 0\nUNIF 0 " << B0
           << " 0 2\n";
   replace("COIL 1 1 1 0 0 1 0\nUNIF " + std::to_string(B0).substr(0, 3) + " 0 0 1\n",
           sources.str());
   replace("* NO_DATA *\n2 0\n", "* NO_DATA *\n3 0\n");
   std::ostringstream cycle;
   cycle << "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 "
         << period << " 0\n";
   replace("* TIME_ID * OPTION *\n1 0\n"
           "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
           "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n",
           cycle.str());
   std::ostringstream third;
   third << "* TIME_ID * OPTION *\n3 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 "
         << period << " -90\n* MOTION * NO_MOTIONS *";
   replace("* MOTION * NO_MOTIONS *", third.str());
}

// The rotor held in a field that turns at the speed the rotor would turn
// at: its conductors see the same turning field, with no rotor motion.
inline std::string turning_field_control_input(RUN run) {
   const double period = 360.0 / run.speed_deg;
   run.speed_deg = 0.0;
   std::string s = control_input(run);
   turn_the_field(s, period);
   return s;
}

// The same rotor held at rest in AC: two UNIF sources (B0 along x at 0
// degrees, along y at -90 degrees) at `hertz` make a field turning at w,
// and the rotor's conductors see it at the slip frequency s w.
inline std::string ac_control_input(RUN run, double hertz, double slip) {
   run.speed_deg = 0.0;
   std::string s = control_input(run);
   auto replace = [&s](const std::string &from, const std::string &to) {
      const size_t at = s.find(from);
      if (at != std::string::npos) s.replace(at, from.size(), to);
   };
   replace("0 0 0 1 2 0 0 0\n", "0 0 1 0 2 0 0 0\n");
   const size_t steps = s.find("* NO_STEPS *");
   const size_t steps_end = s.find('\n', s.find('\n', steps) + 1) + 1;
   s.replace(steps, steps_end - steps, "* FREQUENCY *\n" + std::to_string(hertz) + " 0 0 0\n");
   const size_t output = s.find("* INITIAL_STEP * LAST_STEP");
   const size_t output_end = s.find('\n', s.find('\n', output) + 1) + 1;
   s.replace(output, output_end - output,
             "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 150 30\n");
   turn_the_field(s, 1.0 / hertz);
   std::ostringstream rotor;
   rotor << "* ROTOR_MOTION_ID * SUBERI_S *\n1 " << slip << "\n";
   replace("* ROTOR_MOTION_ID *\n1\n", rotor.str());
   return s;
}

// H (A/m), B (T): soft iron that bends over between 1.2 and 1.8 T.
const std::vector<std::pair<double, double>> SOFT_IRON = {
    {0, 0},        {100, 0.6},    {200, 1.0},     {400, 1.3},     {800, 1.45},
    {1600, 1.55},  {4000, 1.65},  {10000, 1.72},  {40000, 1.8},   {200000, 1.98}};

// The curve card that gives SOFT_IRON the id 1, in place of the deck's
// empty curve card.
inline std::string soft_iron_curve_card() {
   std::ostringstream curve;
   curve << "NO_T_DEPEND_B_H_MAGNET_CURVES *\n1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 "
         << SOFT_IRON.size() << "\n*   H_AT/M     *      B_T    *\n";
   for (const auto &p : SOFT_IRON) curve << p.first << " " << p.second << "\n";
   return curve.str();
}

// Replaces the one place `from` stands in a control input by `to`; a
// deck without it fails the test.
inline void replace_once(std::string &text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   ASSERT_NE(at, std::string::npos) << from;
   text.replace(at, from.size(), to);
}

// One step of the rotor standing at start_deg, mu_r 1000, beside a stator
// lump of mu_r 1000 listed as material 4: a static step, or an AC run at
// `slip` when `ac`. Forces are read at a tight solver tolerance.
inline std::string one_step_beside_a_lump(RUN run, double start_deg, double sigma, bool ac,
                                          double slip) {
   run.no_steps = 1;
   run.dt = 1.0;
   run.speed_deg = 0.0;
   run.start_deg = start_deg;
   run.sigma = sigma;
   run.mu = 1000.0;
   std::string s = ac ? ac_control_input(run, 50.0, slip) : control_input(run);
   if (!ac) replace_once(s, "0 0 0 1 2 0 0 0\n", "1 0 0 0 2 0 0 0\n");
   replace_once(s, "\n1.e-10 1.1 10.0 100 0 1.0 0 0 0\n", "\n1.e-13 1.1 10.0 100 0 1.0 0 0 0\n");
   replace_once(s, "NO_SMAT_IDS *\n3 0 0\n", "NO_SMAT_IDS *\n4 0 0\n");
   replace_once(s, "\n3 0 0 0 1 0 0 0 0 0\n", "\n3 0 0 0 1 0 0 0 0 0\n4 0 0 0 1000 0 0 0 0 0\n");
   return s;
}

}  // namespace rotor_run

#endif
