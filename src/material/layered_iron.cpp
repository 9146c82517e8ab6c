// material/layered_iron.cpp
// The laminated-iron law. The stack model runs a Newton iteration on the
// iron reluctivity, started at the reluctivity of the average flux density;
// a curve with a flat or falling stretch can keep Newton from settling, so
// after a bounded number of steps the fixed point is bracketed and bisected.
#include "material/layered_iron.h"

#include <cmath>

#include "material/bh_curve.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/point_position.h"
#include "model/mesh.h"
#include "utility/ZDLIO.h"
#include "utility/coordinate.h"
#include "utility/files.h"

void read_layered_iron_anisotropy(_PackedLayers *layers, double packing) {
   int    coord_id = 0;
   double d[3] = {0.0, 0.0, 0.0};
   double length = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* COORD_ID  *  DX(DR)   *  DY(DT)  *  DZ  *\n",
                        "%d %lf %lf %lf",
                        [&] {
                           length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                           return coord_id >= 0 && std::isfinite(length) && length > 0.0;
                        },
                        &coord_id, &d[0], &d[1], &d[2]);
   layers->packing_factor = packing;
   for (int c = 0; c < 3; c++) layers->direction[c] = d[c] / length;
   layers->coordinate =
       to_local_coordinate_of_a_direction(coordinate_pointer(coord_id), layers->direction);
}

// ---- the stack model ----------------------------------------------------------------

namespace {
struct _STACK {
   double nu, dnu;             // iron reluctivity and d nu / d B^2 at the iron's flux density
   double nu_n, nu_p;          // normal (series) and in-plane (side by side) reluctivities
};

constexpr int    MAX_NEWTON_STEPS = 50;
constexpr int    BISECTION_STEPS = 60;
constexpr double STEP_TOLERANCE = 1e-3;
}  // namespace

// The ratio of the iron's in-plane flux density to the stack's.
static inline double iron_ratio(double p, double nu) { return 1.0 / (p + mu0 * (1.0 - p) * nu); }

// nu - nu_iron at the iron's flux density that nu implies; its root is the stack's state.
static inline double fixed_point_gap(const B_H_CURVE *curve, double p, double Bp2, double b32,
                                     double nu, int *segment, double *dnu) {
   const double A = iron_ratio(p, nu);
   double       nu_new;
   nu_and_dnu_dB2_near(A * A * Bp2 + b32, curve, segment, &nu_new, dnu);
   return nu - nu_new;
}

// The reluctivity lies between 0 and vacuum's, where the gap changes sign.
static double bisect_fixed_point(const B_H_CURVE *curve, double p, double Bp2, double b32,
                                 double *dnu) {
   double low = 0.0, high = nu0;
   int    segment = 0;
   for (int k = 0; k < BISECTION_STEPS; k++) {
      const double middle = 0.5 * (low + high);
      if (fixed_point_gap(curve, p, Bp2, b32, middle, &segment, dnu) > 0.0) high = middle;
      else low = middle;
   }
   const double nu = 0.5 * (low + high);
   fixed_point_gap(curve, p, Bp2, b32, nu, &segment, dnu);
   return nu;
}

static _STACK stack_state(const B_H_CURVE *curve, double p, double Bp, double b3) {
   const double Bp2 = Bp * Bp, b32 = b3 * b3;
   _STACK       s;
   int          segment = 0;   // the iron's flux density moves little from step to step
   nu_and_dnu_dB2_near(Bp2 + b32, curve, &segment, &s.nu, &s.dnu);
   // One step beyond the tolerance: Newton then leaves an error far below
   // it, and the curve's slope of the last call belongs to the final state,
   // so the tangent is the derivative of H itself.
   int settled_steps = 0;
   for (int k = 0; k < MAX_NEWTON_STEPS && settled_steps < 2; k++) {
      const double A = iron_ratio(p, s.nu);
      const double gap = fixed_point_gap(curve, p, Bp2, b32, s.nu, &segment, &s.dnu);
      // (A p - 1) / nu = -mu0 (1 - p) A: the Newton step without a division by nu.
      const double t = gap / (-2.0 * s.dnu * A * A * A * Bp2 * mu0 * (1.0 - p) - 1.0);
      s.nu += t;
      if (settled_steps > 0 || std::fabs(t) <= STEP_TOLERANCE * std::fabs(s.nu)) settled_steps++;
   }
   const bool settled = settled_steps == 2;
   if (!settled || !(s.nu > 0.0)) s.nu = bisect_fixed_point(curve, p, Bp2, b32, &s.dnu);
   s.nu_p = 1.0 / (p / s.nu + mu0 * (1.0 - p));
   s.nu_n = p * s.nu + (1.0 - p) / mu0;
   return s;
}

void nu_and_dnu_dB2_layered_iron(const _PackedLayers *layers, double Bp, double Bn, double *nu,
                                 double *dnu_dB2, double *nu_normal, double *nu_parallel) {
   const _STACK s = stack_state(layers->curve, layers->packing_factor, Bp, Bn);
   *nu = s.nu;
   *dnu_dB2 = s.dnu;
   *nu_normal = s.nu_n;
   *nu_parallel = s.nu_p;
}

// ---- the operations -------------------------------------------------------------------

namespace {
// B in the lamination frame at the point, and the frame to turn results back.
struct _LAMINATION_POINT {
   _COORDINATE        built;   // the frame of a cylindrical system at the point
   const _COORDINATE *frame;
   double             b[3];
};
}  // namespace

static const _PackedLayers *layers_of(const _V_ELEMENT *element) {
   return static_cast<const _PackedLayers *>(element->material->magnetic_property->parameter);
}

static void to_lamination_frame(const _PackedLayers *layers, const double *B,
                                const _V_ELEMENT *element, double x, double y, double z,
                                _LAMINATION_POINT *point) {
   point->frame = layers->coordinate;
   if (layers->coordinate->TYPE == COORDINATE_CYLINDRICAL) {
      POINT_POSITION where = point_of(element, x, y, z);
      point->built = *layers->coordinate;
      local_coordinate_of_a_direction(layers->coordinate, layers->direction, &point->built,
                                      where.get());
      point->frame = &point->built;
   }
   local_vector(point->frame, B, point->b, nullptr);
}

static void stack_H(const _STACK &s, const double b[3], double *H_local) {
   H_local[0] = s.nu_p * b[0];
   H_local[1] = s.nu_p * b[1];
   H_local[2] = s.nu_n * b[2];
}

// The stack at a point: B in the lamination frame, the stack's state there
// and H back in the global frame.
struct _STACK_POINT {
   const _PackedLayers *layers;
   _LAMINATION_POINT    point;
   double               p, Bp2;   // packing factor; in-plane B squared
   _STACK               s;
};

static _STACK_POINT stack_at(const double *B, const _V_ELEMENT *element, double x, double y,
                             double z, double *H) {
   _STACK_POINT at;
   at.layers = layers_of(element);
   to_lamination_frame(at.layers, B, element, x, y, z, &at.point);
   const double *b = at.point.b;
   at.p = at.layers->packing_factor, at.Bp2 = b[0] * b[0] + b[1] * b[1];
   at.s = stack_state(at.layers->curve, at.p, std::sqrt(at.Bp2), b[2]);
   double H_local[3];
   stack_H(at.s, b, H_local);
   global_vector(at.point.frame, H_local, H, nullptr);
   return at;
}

void H_and_dHdB_layered_iron(const double *B, const _V_ELEMENT *element, double x, double y,
                             double z, double *H, double (*dHdB)[3]) {
   const _STACK_POINT at = stack_at(B, element, x, y, z, H);
   const double      *b = at.point.b;
   const double       p = at.p, Bp2 = at.Bp2;
   const _STACK      &s = at.s;
   // The derivative of H with nu following B through the fixed point.
   const double A = s.nu_p / s.nu, A2 = A * A, A4 = A2 * A2;
   const double c = 2.0 * p * s.dnu / (1.0 + 2.0 * s.dnu * Bp2 * A2 * (1.0 - A * p) / s.nu);
   const double D[3][3] = {
       {s.nu_p + A4 * c * b[0] * b[0], A4 * c * b[0] * b[1], A2 * c * b[0] * b[2]},
       {A4 * c * b[0] * b[1], s.nu_p + A4 * c * b[1] * b[1], A2 * c * b[1] * b[2]},
       {A2 * c * b[0] * b[2], A2 * c * b[1] * b[2], s.nu_n + c * b[2] * b[2]}};
   global_matrix(at.point.frame, D, dHdB, nullptr);
}

void H_and_energy_layered_iron(const double *B, const _V_ELEMENT *element, double x, double y,
                               double z, double *H, double *coenergy, double *) {
   const _STACK_POINT at = stack_at(B, element, x, y, z, H);
   const double      *b = at.point.b;
   const double       p = at.p, Bp2 = at.Bp2;
   const _STACK      &s = at.s;
   // Iron at its own flux density, the gaps at theirs: the normal component
   // of the stack and the in-plane mu0 H.
   const double A = s.nu_p / s.nu, gap_in_plane = mu0 * s.nu_p;
   double       H_iron, W_iron;
   h_and_energy(A * A * Bp2 + b[2] * b[2], at.layers->curve, &H_iron, &W_iron);
   *coenergy = p * W_iron + (1.0 - p) * (b[2] * b[2] + gap_in_plane * gap_in_plane * Bp2) /
                                (2.0 * mu0);
}
