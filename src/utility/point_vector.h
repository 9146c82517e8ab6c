// utility/point_vector.h
// Points and 3-vectors held as three doubles (x, y, z): lengths, products,
// distances, triangle areas and cylindrical coordinates. No state, no
// allocation, no checks: every operation may run inside parallel regions.
#ifndef ZENDREL_UTILITY_POINT_VECTOR_H
#define ZENDREL_UTILITY_POINT_VECTOR_H

#include "utility/my_math.h"   // MY_POINT

// Same layout as MY_POINT and the plain array of three doubles.
struct VECTOR {
   double x, y, z;
};

void   clear_vector(double v[3]);
void   zero_clear(double *a, int n);   // n <= 0 changes nothing
double vector_length(const double v[3]);
double vector_norm(const VECTOR *v);
void   normalize_vector(double v[3]);   // the zero vector gives non-finite components
void   points_vector(const double a[3], const double b[3], double out[3]);   // b - a
void   sum_points(MY_POINT *out, const MY_POINT *p, const double v[3]);      // p + v
void   vector_product(const double a[3], const double b[3], double out[3]); // a x b
double scalar_product(const double a[3], const double b[3]);
double inner_product(const VECTOR *a, const VECTOR *b);
double point_distance(const double a[3], const double b[3]);
double points_area(const double a[3], const double b[3], const double c[3]);
// out = (radius, angle in radians from atan2(y, x), z)
void cylindrical_coordinate(const MY_POINT *p, double out[3]);

#endif
