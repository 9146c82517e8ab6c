// element/element_test_support.h
// What the element tests share: an independent Gauss-Legendre rule in long
// double, the set-up of the global Gauss set and the kinds (once per
// process), a list of every kind, elements built as affine images of a
// kind's reference element (optionally distorted), and line integrals
// along straight segments.
#ifndef ZENDREL_TESTS_ELEMENT_SUPPORT_H
#define ZENDREL_TESTS_ELEMENT_SUPPORT_H

#include <cmath>
#include <vector>

#include "element/element.h"
#include "model/mesh.h"

// The n-point Gauss-Legendre rule on [-1, 1] by Newton's method on P_n,
// independent of the program's tables.
inline void gauss_legendre(int n, long double *x, long double *w) {
   const long double pi = 3.141592653589793238462643383279502884L;
   for (int i = 0; i < n; i++) {
      long double t = -std::cos(pi * (i + 0.75L) / (n + 0.5L)), dp = 0;
      for (int iteration = 0; iteration < 100; iteration++) {
         long double p0 = 1, p1 = t;
         for (int k = 2; k <= n; k++) {
            const long double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
            p0 = p1, p1 = p2;
         }
         dp = n * (t * p1 - p0) / (t * t - 1);
         const long double step = p1 / dp;
         t -= step;
         if (std::fabs(step) < 1e-21L) break;
      }
      long double p0 = 1, p1 = t;
      for (int k = 2; k <= n; k++) {
         const long double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
         p0 = p1, p1 = p2;
      }
      dp = n * (t * p1 - p0) / (t * t - 1);
      x[i] = t;
      w[i] = 2 / ((1 - t * t) * dp * dp);
   }
}

// The global Gauss set (3 points, triangle rule 7, tetrahedron rule 5) and
// the kinds, made once per process.
inline void set_up_element_kinds() {
   if (global_gauss == nullptr) create_global_gauss(3, 7, 5);
   set_v_element_types();
}

inline std::vector<_V_ELEMENT_TYPE *> all_v_kinds() {
   return {HEXA_N8E12,   HEXA_N20E12,  HEXA_N20E36,     HEXA_N27E54,   PRISM_N6E9,
           PRISM_N15E9,  TETRA_N4E6,   TETRA_N10E6,     TETRA_N10E18,  TETRA_N10E24,
           PYRAMID_N5E8, PYRAMID_N5E8_PH, PYRAMID_N13E8, PYRAMID_N13E8_PH};
}

inline std::vector<_S_ELEMENT_TYPE *> all_s_kinds() {
   return {QUAD_N4E4,     QUAD_N8E4,     QUAD_N8E10,    QUAD_N9E12,
           TRIANGLE_N3E3, TRIANGLE_N6E3, TRIANGLE_N6E6, TRIANGLE_N6E9};
}

// r = origin + M xi, row-major M.
struct AFFINE_MAP {
   double origin[3];
   double M[3][3];
   void apply(const double xi[3], double r[3]) const {
      for (int c = 0; c < 3; c++)
         r[c] = origin[c] + M[c][0] * xi[0] + M[c][1] * xi[1] + M[c][2] * xi[2];
   }
};

// The volume of the image of a kind's reference element under r = o + M xi:
// |det M| times the reference volume.
inline double affine_element_volume(const _V_ELEMENT_TYPE *type, const double (*M)[3]) {
   const double det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                      M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                      M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
   const _V_ELEMENT_TYPE *linear = type->linear_type;
   const double reference = linear == HEXA_N8E12   ? 8.0
                            : linear == PRISM_N6E9 ? 1.0
                            : linear == TETRA_N4E6 ? 1.0 / 6.0
                                                   : 4.0 / 3.0;
   return std::fabs(det) * reference;
}

// A general map with a positive determinant.
inline AFFINE_MAP general_affine_map() {
   return {{0.3, -1.2, 2.5}, {{1.3, 0.2, -0.4}, {0.1, 0.9, 0.3}, {-0.2, 0.25, 1.1}}};
}

// One element of a kind with its own nodes, placed as the map's image of the
// reference element; `distortion` moves node i by a fixed pseudo-random
// offset of that size.
struct TEST_ELEMENT {
   _NODE      nodes[MAX_V_ELEMENT_NODES];
   _NODE     *node_pointers[MAX_V_ELEMENT_NODES];
   _V_ELEMENT element;

   TEST_ELEMENT(_V_ELEMENT_TYPE *type, const AFFINE_MAP &map, double distortion = 0,
                unsigned seed = 1) {
      element = _V_ELEMENT{};
      element.number = 1;
      element.type = type;
      element.nodes = node_pointers;
      unsigned state = seed * 2654435761u + 12345u;
      for (int i = 0; i < type->no_nodes; i++) {
         double r[3];
         map.apply(type->node_local_coordinates[i], r);
         for (int c = 0; c < 3; c++) {
            state = state * 1664525u + 1013904223u;
            r[c] += distortion * ((state >> 8) / 16777216.0 - 0.5);
         }
         nodes[i] = _NODE{};
         nodes[i].x = r[0], nodes[i].y = r[1], nodes[i].z = r[2];
         nodes[i].number = i + 1;
         node_pointers[i] = &nodes[i];
      }
   }
   TEST_ELEMENT(const TEST_ELEMENT &) = delete;
   TEST_ELEMENT &operator=(const TEST_ELEMENT &) = delete;
};

// Interior points of a kind's reference element, away from the pyramid apex.
inline std::vector<std::vector<double>> interior_points(const _V_ELEMENT_TYPE *type) {
   const double *c = type->center;
   std::vector<std::vector<double>> points = {{c[0], c[1], c[2]}};
   if (type->linear_type == HEXA_N8E12)
      points.insert(points.end(), {{0.3, -0.2, 0.5}, {-0.7, 0.55, -0.35}});
   else if (type->linear_type == PRISM_N6E9)
      points.insert(points.end(), {{0.2, 0.3, -0.5}, {0.6, 0.15, 0.7}});
   else if (type->linear_type == TETRA_N4E6)
      points.insert(points.end(), {{0.2, 0.3, 0.1}, {0.1, 0.15, 0.6}});
   else
      points.insert(points.end(), {{0.1, -0.2, 0.3}, {0.25, 0.15, 0.6}});
   return points;
}

// The integrals of a linear potential A(r) (called as A(r, value)) along
// the kind's edges, start node to end node: exact by the midpoint rule
// along the straight edges of an affine element.
template <typename POTENTIAL>
void linear_edge_integrals(const _V_ELEMENT &element, POTENTIAL A, double *a) {
   const _V_ELEMENT_TYPE *type = element.type;
   for (int e = 0; e < type->no_edges; e++) {
      const _NODE *start = element.nodes[type->edge_nodes[e][0] - 1];
      const _NODE *end = element.nodes[type->edge_nodes[e][1] - 1];
      const double d[3] = {end->x - start->x, end->y - start->y, end->z - start->z};
      const double middle[3] = {(start->x + end->x) / 2, (start->y + end->y) / 2,
                                (start->z + end->z) / 2};
      double value[3];
      A(middle, value);
      a[e] = value[0] * d[0] + value[1] * d[1] + value[2] * d[2];
   }
}

inline double reference_coordinate(const _V_ELEMENT_TYPE *type, int node, int c) {
   return type->node_local_coordinates[node - 1][c];
}

#endif
