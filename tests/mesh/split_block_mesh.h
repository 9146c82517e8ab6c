// mesh/split_block_mesh.h
// A block in air cut at x = 0 into two halves whose faces there do not
// match (or, as a reference, the same box whole): the same planes along x and z on both sides, other planes along
// y. The left half is even along y and carries the cut's base line: line
// elements of material BASE_LINE_ID along z at x = 0 on its lowest y.
// The block (material 1) fills |x|, |y|, |z| < BLOCK, the air (material 2)
// the rest of the box |x|, |y|, |z| < BOX. Hexahedra (308) in KORVA form.
#ifndef ZENDREL_TESTS_MESH_SPLIT_BLOCK_MESH_H
#define ZENDREL_TESTS_MESH_SPLIT_BLOCK_MESH_H

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace split_block {

const double BLOCK = 0.04, BOX = 0.08;
enum { BASE_LINE_ID = 7 };

struct HALF {
   std::vector<double> x, y, z;
   int first_node = 1;
   int node(size_t i, size_t j, size_t k) const {
      return first_node + (int)(i + x.size() * (j + y.size() * k));
   }
   int no_nodes() const { return (int)(x.size() * y.size() * z.size()); }
};

// Planes from a to b in n even steps, a left out.
inline void even(std::vector<double> &planes, double a, double b, int n) {
   for (int k = 1; k <= n; k++) planes.push_back(k == n ? b : a + (b - a) * k / n);
}

// The left half takes `divisions` even steps along y over the box (a
// multiple of 4, so that the block's faces are planes); the right half
// cuts each of them at 0.3 of its height, and every second one also at
// 0.75, except the steps next to the block's faces: there a transverse
// edge of the right half would be read from an edge of the block's
// surface, which carries the total potential, and one of the air, which
// carries the reduced one (next_to_block cuts them all the same). Along x and z both take
// `cells` steps in each air layer and 2 * cells in the block.
inline std::vector<HALF> halves(int divisions = 8, int cells = 1, bool next_to_block = false) {
   HALF left, right;
   std::vector<double> z = {-BOX};
   even(z, -BOX, -BLOCK, cells);
   even(z, -BLOCK, BLOCK, 2 * cells);
   even(z, BLOCK, BOX, cells);
   left.z = right.z = z;
   left.x = {-BOX};
   even(left.x, -BOX, -BLOCK, cells);
   even(left.x, -BLOCK, 0.0, cells);
   right.x = {0.0};
   even(right.x, 0.0, BLOCK, cells);
   even(right.x, BLOCK, BOX, cells);
   left.y = {-BOX};
   even(left.y, -BOX, BOX, divisions);
   right.y = {-BOX};
   for (size_t j = 1; j < left.y.size(); j++) {
      const double a = left.y[j - 1], b = left.y[j];
      if (next_to_block ||
          (std::fabs(std::fabs(a) - BLOCK) > 1e-9 && std::fabs(std::fabs(b) - BLOCK) > 1e-9)) {
         right.y.push_back(a + 0.3 * (b - a));
         if (j % 2 == 0) right.y.push_back(a + 0.75 * (b - a));
      }
      right.y.push_back(b);
   }
   right.first_node = left.no_nodes() + 1;
   return {left, right};
}

// The same box without the cut, on the right half's planes along y
// throughout: the conforming reference of the cut runs.
inline HALF whole(int divisions = 8, int cells = 1) {
   const std::vector<HALF> h = halves(divisions, cells);
   HALF w = h[1];
   w.x = h[0].x;
   w.x.insert(w.x.end(), h[1].x.begin() + 1, h[1].x.end());
   w.first_node = 1;
   return w;
}

inline int material_at(double x, double y, double z) {
   return std::fabs(x) < BLOCK && std::fabs(y) < BLOCK && std::fabs(z) < BLOCK ? 1 : 2;
}

inline std::string korva_text(const std::vector<HALF> &parts,
                              int (*material)(double, double, double) = material_at) {
   std::string s = "UNIT MM\nGRID    (I8,3E16.8)\n";
   char line[160];
   for (const HALF &h : parts)
      for (size_t k = 0; k < h.z.size(); k++)
         for (size_t j = 0; j < h.y.size(); j++)
            for (size_t i = 0; i < h.x.size(); i++) {
               snprintf(line, sizeof line, "%8d%16.8E%16.8E%16.8E\n", h.node(i, j, k),
                        h.x[i] * 1e3, h.y[j] * 1e3, h.z[k] * 1e3);
               s += line;
            }
   s += "      -1\nCONC    (8I8)\n";
   int number = 0;
   for (const HALF &h : parts)
      for (size_t k = 0; k + 1 < h.z.size(); k++)
         for (size_t j = 0; j + 1 < h.y.size(); j++)
            for (size_t i = 0; i + 1 < h.x.size(); i++) {
               const int m = material((h.x[i] + h.x[i + 1]) / 2, (h.y[j] + h.y[j + 1]) / 2,
                                         (h.z[k] + h.z[k + 1]) / 2);
               snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++number,
                        308, m, h.node(i, j, k), h.node(i + 1, j, k), h.node(i + 1, j + 1, k),
                        h.node(i, j + 1, k), h.node(i, j, k + 1), h.node(i + 1, j, k + 1),
                        h.node(i + 1, j + 1, k + 1), h.node(i, j + 1, k + 1));
               s += line;
            }
   const HALF &left = parts[0];
   const size_t cut = left.x.size() - 1;
   for (size_t k = 0; parts.size() == 2 && k + 1 < left.z.size(); k++) {
      snprintf(line, sizeof line, "%8d%8d%8d%8d%8d\n", ++number, 102, (int)BASE_LINE_ID,
               left.node(cut, 0, k), left.node(cut, 0, k + 1));
      s += line;
   }
   return s + "      -1\n";
}

// The cut's block of the control input: one open face (its own condition a
// translation by the box's height along y, SYMMETRICITY -1) with as many
// divisions as the left half has along y.
inline std::string cut_cards(int divisions, double height = 2 * BOX) {
   char text[512];
   snprintf(text, sizeof text,
            "* TYPE * SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS * LINE_INPUT * N_FACES * DIV_OPTION *\n"
            "1 -1 %d %d 0.0 0 1 0\n"
            "*   DX(m) *   DY(m) *   DZ(m) *\n0 %.17g 0\n",
            divisions, (int)BASE_LINE_ID, height);
   return text;
}

}  // namespace split_block

#endif
