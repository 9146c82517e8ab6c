// output/korva_box_support.h
// A structured KORVA mesh for the runs of the real program: the nodes of a
// tensor grid of given coordinates, one hexahedron per cell with the
// material a function of the cell centre, quadrilaterals of chosen
// materials on cell faces and line elements along node chains. Refining
// halves every interval.
#ifndef ZENDREL_TESTS_OUTPUT_KORVA_BOX_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_KORVA_BOX_SUPPORT_H

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "element/element_types.h"

struct KORVA_BOX {
   std::vector<double> xs, ys, zs;   // node coordinates per axis, ascending, m

   int nx() const { return (int)xs.size(); }
   int ny() const { return (int)ys.size(); }
   int node(int i, int j, int k) const { return 1 + i + nx() * (j + ny() * k); }
   static int index_of(const std::vector<double> &axis, double value) {
      for (size_t k = 0; k < axis.size(); k++)
         if (std::fabs(axis[k] - value) < 1e-9) return (int)k;
      return -1;
   }
};

inline std::vector<double> refined(const std::vector<double> &axis) {
   std::vector<double> out;
   for (size_t k = 0; k + 1 < axis.size(); k++) out.insert(out.end(), {axis[k], (axis[k] + axis[k + 1]) / 2});
   out.push_back(axis.back());
   return out;
}

// The symmetric axis: the inner nodes, mirrored.
inline std::vector<double> mirrored(const std::vector<double> &positive) {
   std::vector<double> axis;
   for (auto it = positive.rbegin(); it != positive.rend(); ++it)
      if (*it > 0) axis.push_back(-*it);
   for (double v : positive) axis.push_back(v);
   return axis;
}

struct KORVA_QUAD {
   int nodes[4];
   int material;
};
struct KORVA_LINE {
   int first, second, material;
};

inline std::string korva_box_text(const KORVA_BOX &b,
                                  const std::function<int(double, double, double)> &material,
                                  const std::vector<KORVA_QUAD> &quads,
                                  const std::vector<KORVA_LINE> &lines) {
   set_v_element_types();   // the kind's node tables
   std::string text = "GRID    (I8,3E16.8)\n";
   char        line[120];
   for (int k = 0; k < (int)b.zs.size(); k++)
      for (int j = 0; j < b.ny(); j++)
         for (int i = 0; i < b.nx(); i++) {
            snprintf(line, sizeof line, "%8d%16.8E%16.8E%16.8E\n", b.node(i, j, k), b.xs[(size_t)i],
                     b.ys[(size_t)j], b.zs[(size_t)k]);
            text += line;
         }
   text += "      -1\nCONC\n";
   int number = 1;
   for (int k = 0; k + 1 < (int)b.zs.size(); k++)
      for (int j = 0; j + 1 < b.ny(); j++)
         for (int i = 0; i + 1 < b.nx(); i++, number++) {
            const double c[3] = {(b.xs[(size_t)i] + b.xs[(size_t)i + 1]) / 2,
                                 (b.ys[(size_t)j] + b.ys[(size_t)j + 1]) / 2,
                                 (b.zs[(size_t)k] + b.zs[(size_t)k + 1]) / 2};
            text += std::to_string(number) + " 308 " + std::to_string(material(c[0], c[1], c[2]));
            for (int p = 0; p < 8; p++) {
               const double *xi = HEXA_N8E12->node_local_coordinates[HEXA_N8E12->KORVA_nodes[p] - 1];
               text += " " + std::to_string(b.node(i + (xi[0] > 0), j + (xi[1] > 0), k + (xi[2] > 0)));
            }
            text += "\n";
         }
   for (const KORVA_QUAD &q : quads) {
      text += std::to_string(number++) + " 204 " + std::to_string(q.material);
      for (int n : q.nodes) text += " " + std::to_string(n);
      text += "\n";
   }
   for (const KORVA_LINE &l : lines)
      text += std::to_string(number++) + " 102 " + std::to_string(l.material) + " " +
              std::to_string(l.first) + " " + std::to_string(l.second) + "\n";
   return text + "      -1\n";
}

#endif
