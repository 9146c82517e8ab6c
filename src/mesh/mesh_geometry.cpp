// mesh/mesh_geometry.cpp
// Edge, element and interval operations on finished mesh records. The
// Newton search for a local point is bounded: a point outside a distorted
// element or a flat element can keep it from settling, and its caller
// needs an answer either way.
#include "mesh/mesh_geometry.h"

#include <cmath>
#include <cstdio>

#include "element/element.h"
#include "mesh/meshed_model.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/point_vector.h"

// Answers direction and membership questions about mesh edges, maps a global point to an element's
// local coordinates, and splits an interval into graded steps. The edge queries only read the
// records, and a signed result tells which way an edge runs. The point search repeatedly maps its
// local guess forward through point_in_v_element and corrects it by the remaining distance. Both
// division functions reduce their input to weights and a total, which divide turns into points.
enum { MAX_NEWTON_STEPS = 50 };
static const double local_tolerance = 1e-6;

int edge_node_connection(const _EDGE *edge, const _NODE *a, const _NODE *b) {
   if (edge->start == a && edge->end == b) return 1;
   if (edge->start == b && edge->end == a) return -1;
   return 0;
}

// Both ends must pass node_on_line; the sign of the dot product with the line's direction then
// gives the orientation. A product of exactly zero counts as -1.
int edge_on_line(const _EDGE *edge, const LINE *line, int order_ends) {
   if (!node_on_line(edge->start, line, order_ends) || !node_on_line(edge->end, line, order_ends))
      return 0;
   const double along = (edge->end->x - edge->start->x) * (line->x1 - line->x0) +
                        (edge->end->y - edge->start->y) * (line->y1 - line->y0) +
                        (edge->end->z - edge->start->z) * (line->z1 - line->z0);
   return along > 0.0 ? 1 : -1;
}

int edge_on_s_elements(const _EDGE *edge, const _S_ELEMENT *elements, int count, int property) {
   for (int k = 0; k < count; k++) {
      const _S_ELEMENT *s = &elements[k];
      // Elements without an edge list are passed over, so the loop below can dereference edges.
      if (s->property != property || s->edges == nullptr) continue;
      for (int j = 0; j < s->type->no_edges; j++)
         if (s->edges[j]->number == edge->number) return 1;
   }
   return 0;
}

double edge_length(const _EDGE *edge) {
   const double a[3] = {edge->start->x, edge->start->y, edge->start->z};
   const double b[3] = {edge->end->x, edge->end->y, edge->end->z};
   return point_distance(a, b);
}

// Changes the node list alone; the element's edges keep the nodes they had.
void replaceVelementNode(_V_ELEMENT *element, _NODE *old_node, _NODE *new_node) {
   for (int i = 0; i < element->type->no_nodes; i++)
      if (element->nodes[i] == old_node) element->nodes[i] = new_node;
}

void point_in_v_element(const _V_ELEMENT *element, double u, double v, double w, double out[3]) {
   global_position_in_v_element(element, u, v, w, out);
}

static void report_no_convergence(const _V_ELEMENT *element) {
   FILE *check = check_stream();
   if (check != nullptr)
      fprintf(check, "*** get_local_coordinate: no convergence in element No. %d ***\n",
              element->number);
}

int get_local_coordinate(const _V_ELEMENT *element, const double point[3], double *u, double *v,
                         double *w) {
   const _V_ELEMENT_TYPE *type = element->type;
   // Starting at the type's centre needs no guess from the caller.
   double local[3] = {type->center[0], type->center[1], type->center[2]};
   int status = 1;
   for (int step = 0; step < MAX_NEWTON_STEPS; step++) {
      double p[3], r[3], d[3];
      point_in_v_element(element, local[0], local[1], local[2], p);
      for (int c = 0; c < 3; c++) r[c] = point[c] - p[c];
      type->local_gradients_fn(local[0], local[1], local[2], local_gradients);
      jacobian_inverse(element, local[0], local[1], local[2], local_gradients, d, r);
      // Leaving before the update keeps the last finite position in local.
      if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2])) break;
      for (int c = 0; c < 3; c++) local[c] += d[c];
      // Convergence is judged by the step in local coordinates, after it has been applied. Status
      // 0 does not mean the point lies inside the element; callers must check the ranges of u, v
      // and w.
      if (std::fabs(d[0]) <= local_tolerance && std::fabs(d[1]) <= local_tolerance &&
          std::fabs(d[2]) <= local_tolerance) {
         status = 0;
         break;
      }
   }
   if (status != 0) report_no_convergence(element);
   *u = local[0];
   *v = local[1];
   *w = local[2];
   return status;
}

// points[k] = points[k - 1] + the k-th length, the lengths proportional to
// the weights and adding up to end - start.
static void divide(double start, double end, int n, const double *weights, double total,
                   double *points) {
   points[0] = start;
   for (int k = 1; k <= n; k++) points[k] = points[k - 1] + (end - start) * weights[k - 1] / total;
}

// points needs room for n + 1 values, or one when n is below 1. From 0 to 7 with n = 3 and ratio
// 2, the weights 1, 2, 4 give 0, 1, 3, 7.
void equal_ratio_division(double start, double end, int n, double ratio, double *points) {
   points[0] = start;
   if (n < 1) return;
   double r = ratio == 0.0 ? 1.0 : ratio;
   // A negative ratio grades the other way: -2 becomes 0.5, so the same interval gives 0, 4, 6, 7.
   if (r < 0.0) r = -1.0 / r;
   double *powers = real_allocate((unsigned long)n, "division");
   double total = 0.0, power = 1.0;
   for (int k = 0; k < n; k++, power *= r) {
      powers[k] = power;
      total += power;
   }
   divide(start, end, n, powers, total, points);
   FREE(&powers, "division");
}

double *given_ratio_division(double start, double end, int n, const double *weights) {
   // The caller owns the returned array. Without intervals it holds just start.
   double *points = real_allocate((unsigned long)(n > 0 ? n + 1 : 1), "division");
   points[0] = start;
   if (n <= 0) return points;
   double total = 0.0;
   for (int k = 0; k < n; k++) total += weights[k];
   // divide uses total as its divisor, so a zero or non-finite sum stops the run here.
   if (total == 0.0 || !std::isfinite(total)) {
      error_message("**** The weights of a division add up to %g ****\n", total);
      EXIT(1);
   }
   divide(start, end, n, weights, total, points);
   return points;
}
