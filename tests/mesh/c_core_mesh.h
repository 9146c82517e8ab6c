// mesh/c_core_mesh.h
// An iron C-core in an air box, cut at x = 0 into two halves whose faces
// there do not match, or whole as the conforming reference. The core is a
// frame in the x-y plane, 40 x 40 mm in section (|z| < 20 mm): legs along y
// at 40 < |x| < 80 mm, yokes along x at 40 < |y| < 80 mm; the right leg has
// a 10 mm gap at |y| < 5 mm. The flux round the frame crosses the cut
// through both yokes.
//
// The left half is even along y (step h) and carries the cut's base line;
// the right half steps about 1.5 times finer along y between the planes the
// geometry needs (the core's faces and the gap's), so that its planes miss
// most of the left half's. Along x and z both halves step h.
//
// Two set-ups:
// - COIL: a square filament of 1000 A round the left leg. The air at
//   x < -20 mm, round the filament, is a reduced region; the iron and the
//   rest of the air, the cut included, hold the total potential, so the
//   cut never joins the two kinds. The field is even in z: only z > 0 is
//   meshed, the plane z = 0 closed as the box is (B along it).
// - PATCH: a uniform field, all the air reduced and the core total, whole
//   in z. An edge of the right half in the air may not read the core's
//   surface through the cut, so next to the core's faces the right half
//   keeps the left half's step.
#ifndef ZENDREL_TESTS_MESH_C_CORE_MESH_H
#define ZENDREL_TESTS_MESH_C_CORE_MESH_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/split_block_mesh.h"

namespace c_core {

const double STEP = 0.02;              // h at scale 1
const double BOX = 0.1, BOX_Z = 0.04;  // the air box: |x|, |y| < BOX, |z| < BOX_Z
const double WINDOW = 0.04, OUTER = 0.08, HALF_SECTION = 0.02, HALF_GAP = 0.005;
const double REDUCED_BELOW_X = -0.02;
const double AMPERE_TURNS = 1000.0;

enum MATERIAL { IRON = 1, REDUCED_AIR = 2, AIR = 3 };
enum SETUP { COIL, PATCH };

inline bool in_core(double x, double y, double z) {
   const double ax = std::fabs(x), ay = std::fabs(y);
   if (std::fabs(z) > HALF_SECTION || ax > OUTER || ay > OUTER) return false;
   if (ax < WINDOW && ay < WINDOW) return false;
   return !(x > WINDOW && ay < HALF_GAP);
}

inline int coil_material_at(double x, double y, double z) {
   if (in_core(x, y, z)) return IRON;
   return x < REDUCED_BELOW_X ? REDUCED_AIR : AIR;
}

inline int patch_material_at(double x, double y, double z) {
   return in_core(x, y, z) ? IRON : REDUCED_AIR;
}

inline bool in_gap(double x, double y, double z) {
   return x > WINDOW && x < OUTER && std::fabs(y) < HALF_GAP && std::fabs(z) < HALF_SECTION;
}

// Planes from a to b in steps of about h (a left out), at least one.
inline void steps(std::vector<double> &planes, double a, double b, double h) {
   const int n = std::max(1, (int)std::lround((b - a) / h));
   split_block::even(planes, a, b, n);
}

// Planes through every break, stepping about h between.
inline std::vector<double> planes(const std::vector<double> &breaks, double h) {
   std::vector<double> p = {breaks.front()};
   for (size_t k = 1; k < breaks.size(); k++) steps(p, breaks[k - 1], breaks[k], h);
   return p;
}

// The right half along y. PATCH: the left half's steps on either side of
// the core's faces, each one step.
inline std::vector<double> right_y(double h, SETUP setup) {
   std::vector<double> breaks = {-BOX, -OUTER, -WINDOW, -HALF_GAP, HALF_GAP, WINDOW, OUTER, BOX};
   std::vector<double> single;
   if (setup == PATCH)
      for (const double face : {-OUTER, -WINDOW, WINDOW, OUTER})
         for (const double side : {-h, h}) {
            breaks.push_back(face + side);
            single.push_back(std::min(face, face + side));
         }
   std::sort(breaks.begin(), breaks.end());
   breaks.erase(std::unique(breaks.begin(), breaks.end(),
                            [](double a, double b) { return std::fabs(a - b) < 1e-12; }),
                breaks.end());
   std::vector<double> p = {breaks.front()};
   for (size_t k = 1; k < breaks.size(); k++) {
      const bool one = std::any_of(single.begin(), single.end(), [&](double a) {
         return std::fabs(a - breaks[k - 1]) < 1e-12;
      });
      if (one) p.push_back(breaks[k]);
      else steps(p, breaks[k - 1], breaks[k], h / 1.5);
   }
   return p;
}

inline std::vector<split_block::HALF> parts(double scale, bool whole, SETUP setup) {
   const double h = STEP / scale;
   split_block::HALF left, right;
   left.z = right.z = setup == COIL ? planes({0.0, HALF_SECTION, BOX_Z}, h)
                                    : planes({-BOX_Z, -HALF_SECTION, HALF_SECTION, BOX_Z}, h);
   left.x = planes({-BOX, 0.0}, h);
   right.x = planes({0.0, BOX}, h);
   left.y = planes({-BOX, BOX}, h);
   right.y = right_y(h, setup);
   if (whole) {
      right.x.insert(right.x.begin(), left.x.begin(), left.x.end() - 1);
      return {right};
   }
   right.first_node = left.no_nodes() + 1;
   return {left, right};
}

inline int divisions(double scale) { return (int)std::lround(2 * BOX * scale / STEP); }

inline std::string mesh_text(double scale, bool whole, SETUP setup) {
   return split_block::korva_text(parts(scale, whole, setup),
                                  setup == COIL ? coil_material_at : patch_material_at);
}

// The filament square round the left leg in the plane y = 3 mm, clear of
// every mesh plane, as four straight segments of the COIL block.
inline std::string coil_cards() {
   const double x0 = -0.086, x1 = -0.034, z0 = -0.026, z1 = 0.026, y = 0.003;
   const double corners[5][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}, {x0, z0}};
   std::string s = "COIL 1 1 4 0 0 1 0\n";
   char line[200];
   for (int k = 0; k < 4; k++) {
      snprintf(line, sizeof line, "FGCE %.17g\n%.17g %.17g %.17g %.17g %.17g %.17g\n",
               AMPERE_TURNS, corners[k][0], y, corners[k][1], corners[k + 1][0], y,
               corners[k + 1][1]);
      s += line;
   }
   return s;
}

}  // namespace c_core

#endif
