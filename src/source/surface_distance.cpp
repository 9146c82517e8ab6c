// source/surface_distance.cpp
// A measured distance is never below the distance from the point to the
// triangle widened by distance_for_judgement (a height within the sides, a
// side met within its widened ends, or a corner), so a box of triangles,
// widened by that tolerance and a little more for rounding, bounds from
// below what any of its triangles can give. The tree splits its triangles
// at the median of the longest extent of their centres; a query descends
// nearer child first and skips every box farther than the best distance.
#include "source/surface_distance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "boundary/boundary_cond.h"
#include "element/element_types.h"
#include "mesh/mesh.h"

namespace {

enum { LEAF_TRIANGLES = 4 };

struct _TRIANGLE {
   double corner[3][3];        // a, b, c
   double low[3], high[3];     // its own box, widened as the tree's
};

struct _TREE_NODE {
   double low[3], high[3];   // the box of its triangles, widened
   int    first, count;      // a leaf's triangles; count 0: an inner node
   int    child[2];
};

double dot(const double *u, const double *v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
void   difference(const double *u, const double *v, double *d) {
   for (int c = 0; c < 3; c++) d[c] = u[c] - v[c];
}
void cross(const double *u, const double *v, double *w) {
   w[0] = u[1] * v[2] - u[2] * v[1];
   w[1] = u[2] * v[0] - u[0] * v[2];
   w[2] = u[0] * v[1] - u[1] * v[0];
}

// From the corner (x, y) in the plane to the point's image (px, py, h).
double corner_distance(double x, double y, double px, double py, double h) {
   return std::sqrt((px - x) * (px - x) + (py - y) * (py - y) + h * h);
}

void node_position(const _NODE *node, double *x) {
   x[0] = node->x, x[1] = node->y, x[2] = node->z;
}

// The element's triangles: (1, 2, 3), and (1, 3, 4) for a quadrilateral.
template <typename VISIT>
void for_each_triangle(const _S_ELEMENT *element, VISIT &&visit) {
   _TRIANGLE t = {};
   node_position(element->nodes[0], t.corner[0]);
   node_position(element->nodes[1], t.corner[1]);
   node_position(element->nodes[2], t.corner[2]);
   visit(t);
   if (element->type == TRIANGLE_N3E3) return;
   node_position(element->nodes[2], t.corner[1]);
   node_position(element->nodes[3], t.corner[2]);
   visit(t);
}

double better(double best, double d) { return d > 0.0 && d < best ? d : best; }

double measure(const _TRIANGLE &t, const double *p) {
   return distance_s_element_point(t.corner[0], t.corner[1], t.corner[2], p);
}

// The squared distance from p to the box; squares keep the comparisons
// free of roots (a distance and its square order alike).
double box_distance2(const double *low, const double *high, const double *p) {
   double sum = 0.0;
   for (int c = 0; c < 3; c++) {
      const double below = low[c] - p[c], above = p[c] - high[c];
      const double d = std::max(0.0, std::max(below, above));
      sum += d * d;
   }
   return sum;
}

// The box of the points, widened by the tolerance and a little more for
// the rounding of a measured distance.
void widen(double *low, double *high) {
   double extent = 0.0;
   for (int c = 0; c < 3; c++) extent = std::max({extent, std::fabs(low[c]), std::fabs(high[c])});
   const double margin = distance_for_judgement * (1.0 + 1e-6) + 1e-12 * extent;
   for (int c = 0; c < 3; c++) low[c] -= margin, high[c] += margin;
}

void fit_triangle_box(_TRIANGLE *t) {
   for (int c = 0; c < 3; c++) {
      t->low[c] = std::min({t->corner[0][c], t->corner[1][c], t->corner[2][c]});
      t->high[c] = std::max({t->corner[0][c], t->corner[1][c], t->corner[2][c]});
   }
   widen(t->low, t->high);
}

}   // namespace

struct _SURFACE_TREE {
   std::vector<_TRIANGLE>  triangles;
   std::vector<_TREE_NODE> nodes;
};

namespace {

// The union of its triangles' widened boxes.
void fit_box(_SURFACE_TREE *tree, _TREE_NODE *node) {
   for (int c = 0; c < 3; c++) node->low[c] = HUGE_VAL, node->high[c] = -HUGE_VAL;
   for (int k = node->first; k < node->first + node->count; k++)
      for (int c = 0; c < 3; c++) {
         node->low[c] = std::min(node->low[c], tree->triangles[k].low[c]);
         node->high[c] = std::max(node->high[c], tree->triangles[k].high[c]);
      }
}

double centre(const _TRIANGLE &t, int c) {
   return t.corner[0][c] + t.corner[1][c] + t.corner[2][c];
}

int build_node(_SURFACE_TREE *tree, int first, int count) {
   const int index = (int)tree->nodes.size();
   tree->nodes.push_back(_TREE_NODE{});
   _TREE_NODE node = {};
   node.first = first, node.count = count;
   fit_box(tree, &node);
   if (count > LEAF_TRIANGLES) {
      int axis = 0;
      for (int c = 1; c < 3; c++)
         if (node.high[c] - node.low[c] > node.high[axis] - node.low[axis]) axis = c;
      auto begin = tree->triangles.begin() + first;
      std::nth_element(begin, begin + count / 2, begin + count,
                       [axis](const _TRIANGLE &u, const _TRIANGLE &v) {
                          return centre(u, axis) < centre(v, axis);
                       });
      node.count = 0;
      node.child[0] = build_node(tree, first, count / 2);
      node.child[1] = build_node(tree, first + count / 2, count - count / 2);
   }
   tree->nodes[index] = node;
   return index;
}

}   // namespace

double distance_s_element_point(const double *a, const double *b, const double *c,
                                const double *p) {
   const double t = distance_for_judgement;
   double       ab[3], ac[3], ap[3], e1[3], n[3];
   difference(b, a, ab);
   difference(c, a, ac);
   difference(p, a, ap);
   const double L = std::sqrt(dot(ab, ab));
   for (int k = 0; k < 3; k++) e1[k] = ab[k] / L;
   cross(e1, ac, n);
   const double s = dot(n, ap);
   if (s < -t) return BEHIND_TRIANGLE;
   const double norm = std::sqrt(dot(n, n));
   const double h = s / norm;
   double       unit_normal[3], e2[3];
   for (int k = 0; k < 3; k++) unit_normal[k] = n[k] / norm;
   cross(unit_normal, e1, e2);
   const double cx = dot(e1, ac), cy = dot(e2, ac);
   const double px = dot(e1, ap), py = dot(e2, ap);

   bool         before_a = false, after_b = false, after_c = false;
   const double c1 = L * py;
   if (!(c1 > 0.0)) {
      const double g1 = L * px;
      if (g1 < -t * L) before_a = true;
      else if (g1 / (L * L) > 1.0) after_b = true;
      else return std::sqrt(c1 * c1 / (L * L) + h * h);
   }
   const double c2 = (cx - L) * py - cy * (px - L);
   if (!(c2 > 0.0)) {
      const double g2 = (cx - L) * (px - L) + cy * py;
      const double M = std::sqrt((cx - L) * (cx - L) + cy * cy);
      if (g2 < -t * M) return corner_distance(L, 0.0, px, py, h);
      if (g2 / (M * M) > 1.0) after_c = true;
      else return std::sqrt(c2 * c2 / (M * M) + h * h);
   }
   if (after_b) return corner_distance(L, 0.0, px, py, h);
   const double c3 = (-cx) * (py - cy) - (-cy) * (px - cx);
   if (c3 > 0.0) {
      if (after_c) return corner_distance(cx, cy, px, py, h);
      if (before_a) return corner_distance(0.0, 0.0, px, py, h);
      return h;
   }
   const double g3 = (-cx) * (px - cx) + (-cy) * (py - cy);
   const double N = std::sqrt(cx * cx + cy * cy);
   if (g3 < -t * N) return corner_distance(cx, cy, px, py, h);
   if (g3 / (N * N) > 1.0)
      return after_c ? corner_distance(cx, cy, px, py, h) : corner_distance(0.0, 0.0, px, py, h);
   return std::sqrt(c3 * c3 / (N * N) + h * h);
}

_SURFACE_TREE *build_surface_tree(_S_ELEMENT *const *elements, int no_elements) {
   _SURFACE_TREE *tree = new _SURFACE_TREE;
   for (int e = 0; e < no_elements; e++)
      for_each_triangle(elements[e], [&](_TRIANGLE t) {
         fit_triangle_box(&t);
         tree->triangles.push_back(t);
      });
   if (!tree->triangles.empty()) build_node(tree, 0, (int)tree->triangles.size());
   return tree;
}

void free_surface_tree(_SURFACE_TREE **tree) {
   delete *tree;
   *tree = nullptr;
}

double distance_to_surface(const _SURFACE_TREE *tree, const double *p) {
   double best = NO_DISTANCE, best2 = best * best;
   if (tree->nodes.empty()) return best;
   struct _PENDING {
      int    node;
      double distance2;
   } stack[128];
   int depth = 0;
   stack[depth++] = {0, box_distance2(tree->nodes[0].low, tree->nodes[0].high, p)};
   while (depth > 0) {
      const _PENDING pending = stack[--depth];
      if (pending.distance2 > best2) continue;
      const _TREE_NODE &node = tree->nodes[(size_t)pending.node];
      if (node.count > 0) {
         for (int k = node.first; k < node.first + node.count; k++) {
            const _TRIANGLE &t = tree->triangles[(size_t)k];
            if (box_distance2(t.low, t.high, p) > best2) continue;
            best = better(best, measure(t, p));
            best2 = best * best;
         }
         continue;
      }
      const _TREE_NODE &first = tree->nodes[(size_t)node.child[0]];
      const _TREE_NODE &second = tree->nodes[(size_t)node.child[1]];
      const _PENDING a = {node.child[0], box_distance2(first.low, first.high, p)};
      const _PENDING b = {node.child[1], box_distance2(second.low, second.high, p)};
      const bool a_nearer = a.distance2 <= b.distance2;   // the nearer is taken first
      const _PENDING &near = a_nearer ? a : b, &far = a_nearer ? b : a;
      if (far.distance2 <= best2) stack[depth++] = far;
      if (near.distance2 <= best2) stack[depth++] = near;
   }
   return best;
}

double distance_to_surface_by_every_triangle(_S_ELEMENT *const *elements, int no_elements,
                                             const double *p) {
   double best = NO_DISTANCE;
   for (int e = 0; e < no_elements; e++)
      for_each_triangle(elements[e],
                        [&](const _TRIANGLE &t) { best = better(best, measure(t, p)); });
   return best;
}
