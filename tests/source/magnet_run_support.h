// source/magnet_run_support.h
// Fixture P of the magnet runs: a cube magnet |x|, |y|, |z| <= 0.04 m
// (material 1, mu_r 1) in air to 0.3 m (material 2), as one octant of the
// generated block mesh: Bn0 on x = 0 and y = 0, Ht0 on z = 0, which the
// field of a magnetization along z obeys. The magnet has `magnet_cells`
// cells per half axis, the air `air_cells` graded ones; a static run with
// one MAGNET source, series 1, whose cards the test gives. And the truth:
// the closed-form field of the uniformly magnetized prism.
#ifndef ZENDREL_TESTS_SOURCE_MAGNET_RUN_SUPPORT_H
#define ZENDREL_TESTS_SOURCE_MAGNET_RUN_SUPPORT_H

#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "output/timed_run_support.h"
#include "source/program_run_support.h"

const double MAGNET_HALF = 0.04;   // m
const double AIR_END = 0.3;        // m
const double MAGNETIZATION = 1.2;  // T

struct MAGNET_RUN_CARDS {
   int         magnet_cells = 4;   // per half axis: 8 across the magnet
   int         air_cells = 5;
   int         parallel = 1;
   std::string magnet;                // the MAGNET block
   std::string coordinates = "COORDINATE 0\n";
   std::string B_integ_points;        // "x y z" lines; none: no B integration
   int         magnetization_post = 0;   // MAGNETIZATION of the post-file card; with
                                         // it the "magnetic" file of element B
   std::string extra_materials;       // MAT lines after the two of the fixture
   int         no_materials = 2;
   std::string extra_sources;         // source cards after the MAGNET block
   bool        transient = false;     // two steps of 1 s, the magnet's amplitude t
   std::string curves;                // the B-H curve block of a non-linear run; none: linear
};

// The static run made a transient one: two steps of 1 s, theta 1, the
// magnet's time variation t.
inline std::string as_transient(std::string s) {
   s = replaced(s, "* STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "* STEADY_CURRENT *\n0 0 0 1 0 0 0 0\n");
   s = replaced(s, "* MAX_ITERATIONS *\n1.e-10 1.1 10.0 100 0 0 0 0 0\n",
                "* MAX_ITERATIONS *\n1.e-10 1.1 10.0 100 0 1 0 0 0\n");
   s = replaced(s, "* CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n", "* CYCLE_OPTION *\n2 0.0 1.0 0 0 0 0 0 0 0\n");
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n", "* CONT *\n1 2 1 0 0 0 0\n");
   return replaced(s, "*   C6    *\n1.0 0 0 0 0 0 0\n", "*   C6    *\n0 1.0 0 0 0 0 0\n");
}

// Post-processing on, with KORVA post files of element values in wide
// format, the "magnetic" file of element B and the MAGNETIZATION setting m.
inline std::string with_magnet_post_files(const std::string &s, int m) {
   return with_element_post_files(s, "0 0 1 0 0 0 0 0 " + std::to_string(m) + " 0 0 0");
}

inline std::string magnet_run_input(const MAGNET_RUN_CARDS &c) {
   STATIC_RUN_CARDS cards;
   cards.parallel = c.parallel;
   std::string s = static_run_leading_cards(cards);
   if (c.magnetization_post != 0) s = with_magnet_post_files(s, c.magnetization_post);
   else if (!c.B_integ_points.empty())
      s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                   "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   if (!c.B_integ_points.empty()) {
      int no_points = 0;
      for (char ch : c.B_integ_points) no_points += ch == '\n';
      s = replaced(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                   "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
      s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                   "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n"
                   "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n1 1 -1 1\n"
                   "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n" +
                       std::to_string(no_points) + " 1 0 0 0\n" + c.B_integ_points +
                       "* MAT_IDS *\n1\n");
   }
   s = replaced(s, "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n",
                "* COORDINATE * NO_COORDINATES *\n" + c.coordinates);
   s = replaced(s, "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n",
                "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
                "* NO_HT0_PLANES *\n1\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n");
   // Air cells growing outwards by the factor q, q^4 = 6.5536 for five.
   const double q = std::pow(6.5536, 1.0 / 4.0 * 5.0 / c.air_cells);
   std::ostringstream block;
   block << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
            "0 0 0 0 0 0 0 0\n"
            "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 1 0\n";
   const char *axes[3][2] = {{"X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER", "XDIV"},
                             {"Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER", "YDIV"},
                             {"Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER", "ZDIV"}};
   for (auto &axis : axes)
      block << "* " << axis[0] << " *\n0 0 " << MAGNET_HALF << " " << AIR_END << "\n";
   for (auto &axis : axes)
      block << "*  " << axis[1] << "_AIR_LOWER * " << axis[1] << "_MAT  * " << axis[1]
            << "_AIR_UPPER *\n0 " << c.magnet_cells << " " << -c.air_cells << "\n";
   for (int k = 0; k < 3; k++)
      block << "* DIVISION_RATIO *\n" << std::pow(q, c.air_cells - 1) << "\n";
   block << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n" << c.no_materials << " 0 0\n"
         << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
            "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
         << c.extra_materials;
   // The closing cards of the COIL runs, less the COIL block's own END.
   std::string closing = static_run_closing_cards(c.magnet + c.extra_sources);
   closing.erase(closing.find("* END *\nEND\n"), 12);
   if (!c.curves.empty()) {
      s = replaced(s, "* STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "* STEADY_CURRENT *\n1 0 0 0 0 1 0 0\n");
      closing = replaced(closing, "* NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n",
                         "* NO_T_DEPEND_B_H_MAGNET_CURVES *\n" + c.curves);
   }
   return c.transient ? as_transient(s + block.str() + closing) : s + block.str() + closing;
}

// The MAGNET block of a per-material region on material 1.
inline std::string uniform_magnet(double mx, double my, double mz, int coord_id = 0) {
   std::ostringstream s;
   s << "MAGNET 1 1 1 0\n* MAT_ID * COORD_ID * MX * MY * MZ *\n1 " << coord_id << " " << mx << " "
     << my << " " << mz << "\n";
   return s.str();
}

// mu0 H of the face z = z0 of the prism carrying the surface charge sigma
// (T): (sigma / 4 pi) times the integral of (r - r') / |r - r'|^3 over the
// face, in its closed form over the four corners.
inline void charged_face_field(double sigma, double a, double b, double z0, const double r[3],
                               double out[3]) {
   const double Z = r[2] - z0;
   double       I[3] = {0.0, 0.0, 0.0};
   for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) {
         const double X = (i == 0 ? -a : a) - r[0], Y = (j == 0 ? -b : b) - r[1];
         const double R = std::sqrt(X * X + Y * Y + Z * Z);
         const double sign = (i == j) ? 1.0 : -1.0;
         I[0] += sign * std::log(Y + R);
         I[1] += sign * std::log(X + R);
         I[2] += sign * std::atan(X * Y / (Z * R));
      }
   for (int c = 0; c < 3; c++) out[c] = sigma / (4 * M_PI) * I[c];
}

// B of the prism |x| <= a, |y| <= b, |z| <= c magnetized M along z: the
// field of its two charged faces, plus M inside.
inline std::array<double, 3> prism_B(double M, double a, double b, double c, const double r[3]) {
   double top[3], bottom[3];
   charged_face_field(M, a, b, c, r, top);
   charged_face_field(-M, a, b, -c, r, bottom);
   const bool inside = std::fabs(r[0]) < a && std::fabs(r[1]) < b && std::fabs(r[2]) < c;
   std::array<double, 3> B;
   for (int k = 0; k < 3; k++) B[(size_t)k] = top[k] + bottom[k] + (inside && k == 2 ? M : 0.0);
   return B;
}

// The same on the axis of a cube (a = c), in its own closed form.
inline double cube_axis_Bz(double M, double a, double z) {
   const auto g = [a](double d) { return std::atan2(a * a, d * std::sqrt(2 * a * a + d * d)); };
   return M / M_PI * (g(z - a) - g(z + a));
}

#endif
