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
   double A;                   // the iron's in-plane flux density over the stack's
   double nu_n, nu_p;          // normal (series) and in-plane (side by side) reluctivities
};

constexpr int    MAX_NEWTON_STEPS = 50;
constexpr int    BISECTION_STEPS = 60;
constexpr double STEP_TOLERANCE = 1e-3;
// A step this small leaves an error of its square: Newton is done.
constexpr double FINAL_STEP_TOLERANCE = 1e-6;
}  // namespace

// The ratio of the iron's in-plane flux density to the stack's.
static inline double iron_ratio(double p, double nu) { return 1.0 / (p + mu0 * (1.0 - p) * nu); }

// nu - nu_iron at the iron's flux density that nu implies; its root is the stack's state.
static inline double fixed_point_gap(const B_H_CURVE *curve, double A, double Bp2, double b32,
                                     double nu, B_H_CURVE_WALK *walk, double *dnu) {
   double nu_new;
   nu_and_dnu_dB2_near(A * A * Bp2 + b32, curve, walk, &nu_new, dnu);
   return nu - nu_new;
}

// The reluctivity lies between 0 and vacuum's, where the gap changes sign.
static double bisect_fixed_point(const B_H_CURVE *curve, double p, double Bp2, double b32,
                                 double *dnu) {
   double         low = 0.0, high = nu0;
   B_H_CURVE_WALK walk = {0, 0.0};
   for (int k = 0; k < BISECTION_STEPS; k++) {
      const double middle = 0.5 * (low + high);
      if (fixed_point_gap(curve, iron_ratio(p, middle), Bp2, b32, middle, &walk, dnu) > 0.0)
         high = middle;
      else low = middle;
   }
   const double nu = 0.5 * (low + high);
   fixed_point_gap(curve, iron_ratio(p, nu), Bp2, b32, nu, &walk, dnu);
   return nu;
}

// Bp2 and b32: the squares of the stack's in-plane and normal flux densities.
static _STACK stack_state(const B_H_CURVE *curve, double p, double Bp2, double b32) {
   _STACK       s = {};
   // Newton starts from iron without reluctivity, whose sheets carry the
   // whole in-plane flux: the first step then reads the curve at the iron's
   // own flux density of a permeable stack.
   B_H_CURVE_WALK walk = {0, 0.0};   // the iron's flux density moves little from step to step
   // One step beyond the tolerance, or a step within the final one: Newton
   // then leaves an error far below it, and the curve's slope of the last
   // call belongs to the final state, so the tangent is the derivative of H
   // itself.
   int settled_steps = 0;
   for (int k = 0; k < MAX_NEWTON_STEPS && settled_steps < 2; k++) {
      const double A = iron_ratio(p, s.nu);
      const double gap = fixed_point_gap(curve, A, Bp2, b32, s.nu, &walk, &s.dnu);
      // (A p - 1) / nu = -mu0 (1 - p) A: the Newton step without a division by nu.
      const double t = gap / (-2.0 * s.dnu * A * A * A * Bp2 * mu0 * (1.0 - p) - 1.0);
      s.nu += t;
      const double size = std::fabs(s.nu);
      if (std::fabs(t) <= FINAL_STEP_TOLERANCE * size) settled_steps = 2;
      else if (settled_steps > 0 || std::fabs(t) <= STEP_TOLERANCE * size) settled_steps++;
   }
   const bool settled = settled_steps == 2;
   if (!settled || !(s.nu > 0.0)) s.nu = bisect_fixed_point(curve, p, Bp2, b32, &s.dnu);
   s.A = iron_ratio(p, s.nu);
   s.nu_p = s.nu * s.A;   // 1 / (p / nu + mu0 (1 - p))
   s.nu_n = p * s.nu + (1.0 - p) / mu0;
   return s;
}

void nu_and_dnu_dB2_layered_iron(const _PackedLayers *layers, double Bp, double Bn, double *nu,
                                 double *dnu_dB2, double *nu_normal, double *nu_parallel) {
   const _STACK s = stack_state(layers->curve, layers->packing_factor, Bp * Bp, Bn * Bn);
   *nu = s.nu;
   *dnu_dB2 = s.dnu;
   *nu_normal = s.nu_n;
   *nu_parallel = s.nu_p;
}

// ---- the operations -------------------------------------------------------------------

// The stack's response needs only the sheets' normal: H = nu_p B + (nu_n -
// nu_p) (n.B) n, so B and H stay in global components and no frame turns
// them (three of the four products a frame costs per call).
namespace {
struct _LAMINATION_POINT {
   double n[3];    // the sheets' unit normal, global components
   double bn;      // the normal component of B
   double Bp[3];   // the in-plane part of B
   double Bp2;     // its square
};
}  // namespace

static const _PackedLayers *layers_of(const _V_ELEMENT *element) {
   return static_cast<const _PackedLayers *>(element->material->magnetic_property->parameter);
}

// The normal is the lamination frame's z axis; a cylindrical system turns
// it with the point.
static void sheet_normal(const _PackedLayers *layers, const _V_ELEMENT *element, double x,
                         double y, double z, double *n) {
   const _COORDINATE *frame = layers->coordinate;
   _COORDINATE        built;
   if (frame->TYPE == COORDINATE_CYLINDRICAL) {
      POINT_POSITION where = point_of(element, x, y, z);
      built = *frame;
      local_coordinate_of_a_direction(frame, layers->direction, &built, where.get());
      frame = &built;
   }
   if (frame->TYPE == COORDINATE_GLOBAL) {
      n[0] = n[1] = 0.0, n[2] = 1.0;
      return;
   }
   for (int c = 0; c < 3; c++) n[c] = frame->EZ[c];
}

static _LAMINATION_POINT lamination_point(const _PackedLayers *layers, const double *B,
                                          const _V_ELEMENT *element, double x, double y,
                                          double z) {
   _LAMINATION_POINT point;
   sheet_normal(layers, element, x, y, z, point.n);
   point.bn = point.n[0] * B[0] + point.n[1] * B[1] + point.n[2] * B[2];
   point.Bp2 = 0.0;
   for (int c = 0; c < 3; c++) {
      point.Bp[c] = B[c] - point.bn * point.n[c];
      point.Bp2 += point.Bp[c] * point.Bp[c];
   }
   return point;
}

// The stack at a point: B split along the sheets and across them, the
// stack's state there and H.
struct _STACK_POINT {
   const _PackedLayers *layers;
   _LAMINATION_POINT    point;
   double               p;   // packing factor
   _STACK               s;
};

static _STACK_POINT stack_at(const double *B, const _V_ELEMENT *element, double x, double y,
                             double z, double *H) {
   _STACK_POINT at;
   at.layers = layers_of(element);
   at.point = lamination_point(at.layers, B, element, x, y, z);
   at.p = at.layers->packing_factor;
   at.s = stack_state(at.layers->curve, at.p, at.point.Bp2, at.point.bn * at.point.bn);
   const double across = (at.s.nu_n - at.s.nu_p) * at.point.bn;
   for (int c = 0; c < 3; c++) H[c] = at.s.nu_p * B[c] + across * at.point.n[c];
   return at;
}

void H_and_dHdB_layered_iron(const double *B, const _V_ELEMENT *element, double x, double y,
                             double z, double *H, double (*dHdB)[3]) {
   const _STACK_POINT       at = stack_at(B, element, x, y, z, H);
   const _LAMINATION_POINT &q = at.point;
   const double             p = at.p;
   const _STACK            &s = at.s;
   // The derivative of H with nu following B through the fixed point:
   // nu_p I + (nu_n - nu_p) n n^T + c w w^T with w = A^2 Bp + bn n.
   // (1 - A p) / nu = mu0 (1 - p) A, as in the Newton step.
   const double A = s.A, A2 = A * A;
   const double c = 2.0 * p * s.dnu / (1.0 + 2.0 * s.dnu * q.Bp2 * A2 * A * mu0 * (1.0 - p));
   const double step = s.nu_n - s.nu_p;
   double       w[3];
   for (int i = 0; i < 3; i++) w[i] = A2 * q.Bp[i] + q.bn * q.n[i];
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
         dHdB[i][j] = (i == j ? s.nu_p : 0.0) + step * q.n[i] * q.n[j] + c * w[i] * w[j];
}

void H_and_energy_layered_iron(const double *B, const _V_ELEMENT *element, double x, double y,
                               double z, double *H, double *coenergy, double *) {
   const _STACK_POINT at = stack_at(B, element, x, y, z, H);
   const double       p = at.p, Bp2 = at.point.Bp2, bn2 = at.point.bn * at.point.bn;
   const _STACK      &s = at.s;
   // Iron at its own flux density, the gaps at theirs: the normal component
   // of the stack and the in-plane mu0 H.
   const double A = s.A, gap_in_plane = mu0 * s.nu_p;
   double       H_iron, W_iron;
   h_and_energy(A * A * Bp2 + bn2, at.layers->curve, &H_iron, &W_iron);
   *coenergy = p * W_iron + (1.0 - p) * (bn2 + gap_in_plane * gap_in_plane * Bp2) / (2.0 * mu0);
}
