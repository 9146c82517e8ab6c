// mesh/coincidence.cpp
// In a rotating periodic model a point on one periodic face and its image on
// the other count as the same point, so the coincidence tests look at the
// image as well when the first condition is a rotation about z and the first
// motion rotates.
#include "mesh/coincidence.h"

#include <cmath>

#include "model/mesh.h"
#include "motion/motion.h"
#include "settings/boundary_conditions.h"

static bool rotation_condition() {
   return cyclics.count > 0 && cyclics.cyclic[0].type == CYCLIC_ROTATION;
}

static bool first_motion_rotates() { return no_motions > 0 && motions[0].phi_time != nullptr; }

static double distance(const MY_POINT &p, const MY_POINT &q) {
   return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                    (p.z - q.z) * (p.z - q.z));
}

// q rotated by minus the periodic angle of the first condition about z.
static MY_POINT rotated_back(const MY_POINT &q) {
   const double a = cyclics.cyclic[0].angle;
   const double c = std::cos(a), s = std::sin(a);
   return {q.x * c + q.y * s, -q.x * s + q.y * c, q.z};
}

int nearly_equal_MY_POINTS(const MY_POINT *p, const MY_POINT *q) {
   if (distance(*p, *q) <= distance_for_judgement) return 1;
   if (rotation_condition() && first_motion_rotates())
      return distance(*p, rotated_back(*q)) < distance_for_judgement;
   return 0;
}

static MY_POINT point_of(const _NODE *n) { return {n->x, n->y, n->z}; }

int nearly_equal_NODE(const _NODE *p, const _NODE *q) {
   const MY_POINT a = point_of(p), b = point_of(q);
   return nearly_equal_MY_POINTS(&a, &b);
}

// Distance of two edge ends, taken to the image of q when they are apart and
// the model rotates periodically.
static double end_distance(const _NODE *p, const _NODE *q) {
   const MY_POINT a = point_of(p), b = point_of(q);
   const double d = distance(a, b);
   if (d > distance_for_judgement && rotation_condition() && first_motion_rotates())
      return distance(a, rotated_back(b));
   return d;
}

static bool ends_meet(const _NODE *e0, const _NODE *e1, const _NODE *f0, const _NODE *f1) {
   return end_distance(e0, f0) < distance_for_judgement &&
          end_distance(e1, f1) < distance_for_judgement;
}

int nearly_equal_EDGE(const _EDGE *e, const _EDGE *f) {
   if (ends_meet(e->start, e->end, f->start, f->end)) return 1;
   if (ends_meet(e->start, e->end, f->end, f->start)) return -1;
   return 0;
}

static double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

int cross_lineVSline2D(const MY_POINT *p1, const MY_POINT *p2, const MY_POINT *p3,
                       const MY_POINT *p4, MY_POINT *out, int use_judgement) {
   const double ux = p2->x - p1->x, uy = p2->y - p1->y;
   const double dx = p4->x - p3->x, dy = p4->y - p3->y;
   const double wx = p4->x - p1->x, wy = p4->y - p1->y;
   const double u_x_d = cross(ux, uy, dx, dy);
   if (u_x_d == 0.0) return 0;   // parallel or degenerate: no single crossing
   const double s = cross(wx, wy, dx, dy) / u_x_d;
   const double t = cross(ux, uy, wx, wy) / u_x_d;
   const double tolerance = use_judgement ? distance_for_judgement : 4.9e-15;
   const auto within = [tolerance](double v) { return v >= -tolerance && v <= 1.0 + tolerance; };
   if (!within(s) || !within(t)) return 0;
   out->x = p1->x + s * ux;
   out->y = p1->y + s * uy;
   out->z = p1->z + s * (p2->z - p1->z);
   return 1;
}
