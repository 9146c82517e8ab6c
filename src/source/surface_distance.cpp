// source/surface_distance.cpp
// A measured distance is never below the distance from the point to the
// triangle widened by distance_for_judgement (a height within the sides, a
// side met within its widened ends, or a corner), so a box of triangles,
// widened by that tolerance and a little more for rounding, bounds from
// below what any of its triangles can give. The tree splits its triangles
// at the median of the longest extent of their centres; a query descends
// nearer child first and skips every node whose box or slab (across the
// mean normal of its triangles) lies farther than the best distance, and
// every triangle whose plane lies no nearer than it. A batch of queries
// goes along a space-filling curve, each query starting from what the
// previous one's nearest triangle measures.
#include "source/surface_distance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "element/element_types.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"

namespace {

enum { LEAF_TRIANGLES = 4 };

struct _TRIANGLE {
   double corner[3][3];        // a, b, c
   double low[3], high[3];     // its own box, widened as the tree's
   double normal[3], norm;     // (b - a) / |b - a| x (c - a) and its length, as measured
};

struct _TREE_NODE {
   double low[3], high[3];   // the box of its triangles, widened
   // The slab slab_low <= axis . x <= slab_high that holds its triangles,
   // widened, across their mean normal (axis 0: no slab).
   double axis[3], slab_low, slab_high;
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

// The normal exactly as distance_s_element_point forms it, so that the
// height over the plane below comes out bit for bit as the one it returns.
void fit_triangle_normal(_TRIANGLE *t) {
   double ab[3], ac[3], e1[3];
   difference(t->corner[1], t->corner[0], ab);
   difference(t->corner[2], t->corner[0], ac);
   const double L = std::sqrt(dot(ab, ab));
   for (int k = 0; k < 3; k++) e1[k] = ab[k] / L;
   cross(e1, ac, t->normal);
   t->norm = std::sqrt(dot(t->normal, t->normal));
}

// The signed height of p over the triangle's plane. Whatever the triangle
// measures in front of it is never below this height: within its sides it
// is this height, beyond them the root of it squared plus more.
double plane_height(const _TRIANGLE &t, const double *p) {
   double ap[3];
   difference(p, t.corner[0], ap);
   return dot(t.normal, ap) / t.norm;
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

// The slab across the mean normal of its triangles. A curved sheet seen
// from afar fills boxes that reach towards the point; the slab of a patch
// is as thin as the patch's sag, so it bounds what the patch can give
// nearly as its plane would. The tolerance widens each triangle within its
// own plane, which moves it across the slab by the tolerance times the
// sine of its tilt from the axis; a little more covers the rounding of the
// projections.
void fit_slab(_SURFACE_TREE *tree, _TREE_NODE *node) {
   double sum[3] = {0.0, 0.0, 0.0}, size = 0.0;
   for (int k = node->first; k < node->first + node->count; k++) {
      const _TRIANGLE &t = tree->triangles[k];
      for (int c = 0; c < 3; c++) sum[c] += t.normal[c];
      size += t.norm;
   }
   const double length = std::sqrt(dot(sum, sum));
   node->slab_low = -HUGE_VAL, node->slab_high = HUGE_VAL;
   for (int c = 0; c < 3; c++) node->axis[c] = 0.0;
   if (!(length > 0.5 * size)) return;   // no common side: the box alone
   for (int c = 0; c < 3; c++) node->axis[c] = sum[c] / length;
   double low = HUGE_VAL, high = -HUGE_VAL, tilt = 0.0, extent = 0.0;
   for (int k = node->first; k < node->first + node->count; k++) {
      const _TRIANGLE &t = tree->triangles[k];
      for (const double *corner : t.corner) {
         const double x = dot(node->axis, corner);
         low = std::min(low, x), high = std::max(high, x);
      }
      double sine[3];
      cross(t.normal, node->axis, sine);
      tilt = std::max(tilt, std::sqrt(dot(sine, sine)) / t.norm);
   }
   for (int c = 0; c < 3; c++)
      extent = std::max({extent, std::fabs(node->low[c]), std::fabs(node->high[c])});
   const double margin = distance_for_judgement * std::min(1.0, tilt * (1.0 + 1e-6) + 1e-9) +
                         1e-12 * extent;
   node->slab_low = low - margin, node->slab_high = high + margin;
}

// The squared lower bound of what the node's triangles can give at p.
double node_distance2(const _TREE_NODE &node, const double *p) {
   const double box = box_distance2(node.low, node.high, p);
   const double x = dot(node.axis, p);
   const double slab = std::max(0.0, std::max(x - node.slab_high, node.slab_low - x));
   return std::max(box, slab * slab);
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
   fit_slab(tree, &node);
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
         fit_triangle_normal(&t);
         tree->triangles.push_back(t);
      });
   if (!tree->triangles.empty()) build_node(tree, 0, (int)tree->triangles.size());
   return tree;
}

void free_surface_tree(_SURFACE_TREE **tree) {
   delete *tree;
   *tree = nullptr;
}

namespace {

// The query, its best distance started from what the triangle `hint` (-1:
// none) measures: a value of the set the query takes the least of, so the
// least is the same, found with fewer boxes opened. *nearest: the triangle
// that gave the result (the hint of the next query nearby).
double query(const _SURFACE_TREE *tree, const double *p, int hint, int *nearest) {
   double best = NO_DISTANCE, best2 = best * best;
   *nearest = -1;
   if (tree->nodes.empty()) return best;
   if (hint >= 0) {
      best = better(best, measure(tree->triangles[(size_t)hint], p));
      if (best < NO_DISTANCE) *nearest = hint;
      best2 = best * best;
   }
   struct _PENDING {
      int    node;
      double distance2;
   } stack[128];
   int depth = 0;
   stack[depth++] = {0, node_distance2(tree->nodes[0], p)};
   while (depth > 0) {
      const _PENDING pending = stack[--depth];
      if (pending.distance2 > best2) continue;
      const _TREE_NODE &node = tree->nodes[(size_t)pending.node];
      if (node.count > 0) {
         for (int k = node.first; k < node.first + node.count; k++) {
            const _TRIANGLE &t = tree->triangles[(size_t)k];
            if (box_distance2(t.low, t.high, p) > best2 || plane_height(t, p) >= best) continue;
            const double d = measure(t, p);
            if (better(best, d) == best) continue;
            best = d, best2 = best * best, *nearest = k;
         }
         continue;
      }
      const _TREE_NODE &first = tree->nodes[(size_t)node.child[0]];
      const _TREE_NODE &second = tree->nodes[(size_t)node.child[1]];
      const _PENDING a = {node.child[0], node_distance2(first, p)};
      const _PENDING b = {node.child[1], node_distance2(second, p)};
      const bool a_nearer = a.distance2 <= b.distance2;   // the nearer is taken first
      const _PENDING &near = a_nearer ? a : b, &far = a_nearer ? b : a;
      if (far.distance2 <= best2) stack[depth++] = far;
      if (near.distance2 <= best2) stack[depth++] = near;
   }
   return best;
}

}   // namespace

double distance_to_surface(const _SURFACE_TREE *tree, const double *p) {
   int nearest = -1;
   return query(tree, p, -1, &nearest);
}

double distance_to_surface_by_every_triangle(_S_ELEMENT *const *elements, int no_elements,
                                             const double *p) {
   double best = NO_DISTANCE;
   for (int e = 0; e < no_elements; e++)
      for_each_triangle(elements[e],
                        [&](const _TRIANGLE &t) { best = better(best, measure(t, p)); });
   return best;
}

namespace {

// Spreads the low 21 bits of v to every third bit.
uint64_t spread_bits(uint64_t v) {
   v &= 0x1fffff;
   v = (v | v << 32) & 0x1f00000000ffffULL;
   v = (v | v << 16) & 0x1f0000ff0000ffULL;
   v = (v | v << 8) & 0x100f00f00f00f00fULL;
   v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
   v = (v | v << 2) & 0x1249249249249249ULL;
   return v;
}

// The points in the order of a Z curve through their box: neighbours in
// the order are neighbours in space, so consecutive queries walk the same
// branches of the tree while they are still in cache.
std::vector<int> spatial_order(int n, const double *points) {
   double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
   for (int k = 0; k < n; k++)
      for (int c = 0; c < 3; c++)
         low[c] = std::min(low[c], points[3 * k + c]), high[c] = std::max(high[c], points[3 * k + c]);
   std::vector<uint64_t> key((size_t)n);
   for (int k = 0; k < n; k++) {
      uint64_t code = 0;
      for (int c = 0; c < 3; c++) {
         const double span = high[c] - low[c];
         const double unit = span > 0.0 ? (points[3 * k + c] - low[c]) / span : 0.0;
         code |= spread_bits((uint64_t)(unit * 2097151.0)) << c;
      }
      key[(size_t)k] = code;
   }
   std::vector<int> order((size_t)n);
   std::iota(order.begin(), order.end(), 0);
   std::sort(order.begin(), order.end(), [&key](int a, int b) {
      return key[(size_t)a] < key[(size_t)b] || (key[(size_t)a] == key[(size_t)b] && a < b);
   });
   return order;
}

}   // namespace

void distances_to_surface(const _SURFACE_TREE *tree, int n, const double *points, double *out) {
   const std::vector<int> order = spatial_order(n, points);
   const int chunk = 512;
#pragma omp parallel for schedule(dynamic, 1)
   for (int first = 0; first < n; first += chunk) {
      int hint = -1;
      for (int k = first; k < std::min(n, first + chunk); k++) {
         const int i = order[(size_t)k];
         out[i] = query(tree, &points[3 * i], hint, &hint);
      }
   }
}
