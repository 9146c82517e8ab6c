// utility/point_vector.cpp
// Sums run x, y, then z, so a length or product is the same wherever it is
// formed. vector_product reads all inputs before it writes, so its output
// may be one of its inputs.
#include "utility/point_vector.h"

#include <cmath>

// Small operations on points and 3-vectors, with the larger ones built from the smaller:
// point_distance and points_area form difference vectors through points_vector and finish in
// vector_length, which is the root of a scalar product.
void clear_vector(double v[3]) { v[0] = v[1] = v[2] = 0.0; }

void zero_clear(double *a, int n) {
   for (int k = 0; k < n; k++) a[k] = 0.0;
}

double scalar_product(const double a[3], const double b[3]) {
   return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

double vector_length(const double v[3]) { return std::sqrt(scalar_product(v, v)); }

double vector_norm(const VECTOR *v) { return std::sqrt((v->x * v->x + v->y * v->y) + v->z * v->z); }

double inner_product(const VECTOR *a, const VECTOR *b) {
   return (a->x * b->x + a->y * b->y) + a->z * b->z;
}

void normalize_vector(double v[3]) {
   // The length is taken once, before any component changes, so all three are divided by the same
   // number.
   const double length = vector_length(v);
   v[0] /= length;
   v[1] /= length;
   v[2] /= length;
}

// Each component depends only on its own index, so out may be a or b itself.
void points_vector(const double a[3], const double b[3], double out[3]) {
   out[0] = b[0] - a[0];
   out[1] = b[1] - a[1];
   out[2] = b[2] - a[2];
}

void sum_points(MY_POINT *out, const MY_POINT *p, const double v[3]) {
   out->x = p->x + v[0];
   out->y = p->y + v[1];
   out->z = p->z + v[2];
}

void vector_product(const double a[3], const double b[3], double out[3]) {
   const double x = a[1] * b[2] - a[2] * b[1];
   const double y = a[2] * b[0] - a[0] * b[2];
   const double z = a[0] * b[1] - a[1] * b[0];
   out[0] = x, out[1] = y, out[2] = z;
}

double point_distance(const double a[3], const double b[3]) {
   double d[3];
   points_vector(a, b, d);
   return vector_length(d);
}

double points_area(const double a[3], const double b[3], const double c[3]) {
   double ab[3], ac[3], normal[3];
   points_vector(a, b, ab);
   points_vector(a, c, ac);
   vector_product(ab, ac, normal);
   // The cross product's length is the parallelogram's area, twice the triangle's. Legs (3, 0, 0)
   // and (0, 4, 0) give the normal (0, 0, 12) and area 6; points on one line give 0, up to
   // rounding.
   return 0.5 * vector_length(normal);
}

void cylindrical_coordinate(const MY_POINT *p, double out[3]) {
   // The point (0, 2, 5) gives radius 2, angle pi/2 and z 5.
   out[0] = std::sqrt(p->x * p->x + p->y * p->y);
   out[1] = std::atan2(p->y, p->x);
   out[2] = p->z;
}
