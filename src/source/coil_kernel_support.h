// source/coil_kernel_support.h
// What the coil field kernels share among themselves and nobody else uses:
// 3-vector arithmetic, the once-per-run conversion messages, the filament
// arc and the cross-section integral of the arc, which the loop reuses.
#ifndef ZENDREL_SOURCE_COIL_KERNEL_SUPPORT_H
#define ZENDREL_SOURCE_COIL_KERNEL_SUPPORT_H

#include "element/adaptive_integration.h"
#include "source/coil_kernels.h"

namespace coil {

const double PI      = 3.141592653589793;
const double HALF_PI = 1.5707963267948966;

inline double dot(const double *a, const double *b) {
   return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void   cross(const double *a, const double *b, double *c) {
   c[0] = a[1] * b[2] - a[2] * b[1];
   c[1] = a[2] * b[0] - a[0] * b[2];
   c[2] = a[0] * b[1] - a[1] * b[0];
}
inline void set3(double *v, double x, double y, double z) { v[0] = x, v[1] = y, v[2] = z; }
inline void clear3(double *v) { set3(v, 0.0, 0.0, 0.0); }

// The far-field conversions announced once per run to "output" and "check".
enum { GCE_CONVERTED = 0, ARC_CONVERTED = 1, LOOP_CONVERTED = 2 };
void announce_conversion_once(int which);

// Fills the cross-section corner values of param for an off-axis point
// (rho, z and R0 already set): radii R0 -+ RW/2, heights z -+ AW/2.
void set_cross_section_values(field_param *param, double RW, double AW);

// arc_integration to relative tolerance eps.
double arc_integration_to(double a, double b, const field_param *param, field_sum *sum,
                          double eps);

// The cosines and sines of the points at which the angle integral samples
// one fixed interval [a, b], computed once for a kernel that integrates it
// at many field points.
struct _ANGLE_POINTS {
   double a, b;
   double cos_phi[ADAPTIVE_MAX_POINTS];
   double sin_phi[ADAPTIVE_MAX_POINTS];
};
void tabulate_angle_points(double a, double b, _ANGLE_POINTS *points);

// arc_integration_to over [points->a, points->b] with the tabulated angles.
double arc_integration_tabulated(const _ANGLE_POINTS *points, const field_param *param,
                                 field_sum *sum, double eps);

// Number of equal pieces of at most a quarter turn a near span is cut into.
int arc_piece_count(double span);

// Integral over the section's radii r1..r2 of the on-axis B_z of an arc, per
// radian and without the current factor.
double axis_Bz_per_radian(double r1, double r2, double z1, double z2);

}  // namespace coil

#endif
