// material/layered_iron.cpp
// The laminated-iron law. The stack model finds the iron's own flux density
// by fourth-order (Householder) steps on the curve segment that holds it,
// kept inside a bracket of the root by halving it, so that a curve with a
// flat or falling stretch still ends on the fixed point in a bounded number
// of steps.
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
   double c;                   // the tangent's weight of w w^T (see H_and_dHdB_layered_iron)
};

// A step ends the search when the error it leaves, estimated from the
// derivatives of F as a multiple of its fourth power, is below this share of
// u: the iron reluctivity then lies within 1e-10 of the fixed point even
// where the curve bends most. A step longer than the second share is too far
// from the root for the estimate. Steps are bounded by the bracket.
constexpr double ERROR_TOLERANCE = 1e-13;
constexpr double ESTIMATED_STEP = 1e-3;
constexpr int    MAX_STEPS = 200;

// The iron's state is sought as its own flux density u. Along the sheets
// iron and gaps carry the same H, so the stack's in-plane flux density is
// g(u) Bp_iron / u with g(u) = p u + mu0 (1 - p) H_iron(u), and u solves
//    F(u) = (u^2 - b3^2) g(u)^2 - Bp^2 u^2 = 0.
// F / u^2 rises with u wherever H_iron does, so the root is single and lies
// between |B| (iron no better than vacuum, g <= u) and sqrt(Bp^2 / p^2 +
// b3^2) (iron without reluctivity, g >= p u). Between two curve points H is
// linear and F a quartic: a step there needs no curve look-up, and the
// segment is searched again only when a step leaves it. F is taken times
// the square of the segment's rise in B, which leaves its sign and the
// step as they are and needs no slope, so a step divides once.
struct _IRON_ROOT {
   const B_H_CURVE *curve;
   double           p, q, Bp2, b32;   // q = mu0 (1 - p)
   int              segment;          // 0: none yet
   double           from, to;         // the segment's span of u, open at the curve's ends
   double           dB, dH;           // the segment's rise in B and in H
   double           h0;               // H dB on the segment's line at u = 0
   double           alpha;            // g dB = alpha u + q h0 on the line
   double           f;                // Bp^2 dB^2
};
}  // namespace

static inline bool in_segment(const _IRON_ROOT *r, double u) { return r->from <= u && u < r->to; }

// The segment of u, searched only when the one held does not contain it;
// what a step needs of it is kept with it.
static inline void follow_segment(_IRON_ROOT *r, double u) {
   if (r->segment >= 1 && in_segment(r, u)) return;
   const B_H_CURVE *c = r->curve;
   const int        n = c->no_data;
   const int        j = get_pointer_in_B_H_curve(n, c->B, u);
   r->segment = j;
   r->from = j == 1 ? -HUGE_VAL : c->B[j - 1];
   r->to = j == n - 1 ? HUGE_VAL : c->B[j];
   r->dB = c->B[j] - c->B[j - 1];
   r->dH = c->H[j] - c->H[j - 1];
   r->h0 = c->H[j - 1] * r->dB - r->dH * c->B[j - 1];
   r->alpha = r->p * r->dB + r->q * r->dH;
   r->f = r->Bp2 * r->dB * r->dB;
}

// g dB at u on the segment and its derivative in u. The iron's reluctivity
// is bounded by vacuum's as the curve look-ups bound it.
static inline double g_on_segment(const _IRON_ROOT *r, double u, double *dg) {
   const double H = r->h0 + r->dH * u, vacuum = nu0 * r->dB;
   if (H > vacuum * u) {
      *dg = r->p * r->dB + r->q * vacuum;
      return *dg * u;
   }
   *dg = r->alpha;
   return r->alpha * u + r->q * r->h0;
}

// The step on F at u (F's sign in *F): Householder's of the fourth order,
// from all the derivatives of the segment's quartic, so that a start close
// to the root (unsaturated iron) settles in one step. *settled: the error
// it leaves, |c1^2 c4 - 2 c1 c2 c3 + c2^3| / |c1|^3 times its fourth power
// (c_k = F^(k) / k!), is within the tolerance; compared without dividing.
static inline double root_step(_IRON_ROOT *r, double u, double *F, bool *settled) {
   follow_segment(r, u);
   double       dg;
   const double g = g_on_segment(r, u, &dg);
   const double e = u * u - r->b32, f = r->f, F0 = e * g * g - f * u * u;
   const double c1 = 2.0 * (u * g * g + e * g * dg - f * u);
   const double c2 = g * g + 4.0 * u * g * dg + e * dg * dg - f;
   const double c3 = 2.0 * dg * (g + u * dg), c4 = dg * dg;
   const double step =
       (F0 * c1 * c1 - F0 * F0 * c2) / (c1 * c1 * c1 - 2.0 * F0 * c1 * c2 + F0 * F0 * c3);
   const double s4 = step * step * step * step;
   *F = F0;
   *settled = std::fabs(step) <= ESTIMATED_STEP * u &&
              std::fabs(c1 * c1 * c4 - 2.0 * c1 * c2 * c3 + c2 * c2 * c2) * s4 <=
                  ERROR_TOLERANCE * u * std::fabs(c1 * c1 * c1);
   return step;
}

// From the upper end, kept inside the bracket by halving it. The search
// and the state at its root are inlined into the operations: the root's
// record then lives in registers rather than being written and read back.
[[gnu::always_inline]] inline static double iron_flux_density(_IRON_ROOT *r) {
   const double inverse_p2 = 1.0 / (r->p * r->p);
   double       low = std::sqrt(r->Bp2 + r->b32);
   double       high = std::sqrt(r->Bp2 * inverse_p2 + r->b32);
   double       u = high;
   for (int k = 0; k < MAX_STEPS; k++) {
      double       F;
      bool         settled;
      const double step = root_step(r, u, &F, &settled);
      if (F == 0.0) break;
      (F > 0.0 ? high : low) = u;
      // The estimate holds where the segment's polynomial does.
      const double next = u - step;
      if (settled && in_segment(r, next)) return next;
      u = next > low && next < high ? next : 0.5 * (low + high);
   }
   return u;
}

// The curve's own reluctivity and its derivative at the root u, read on
// its segment, A = u / g(u) and the tangent's weight c = 2 p dnu / (1 + 2
// dnu Bp^2 A^3 mu0 (1 - p)). With D = u^3 dB g, nu, dnu and A are quotients
// by D and c one by D^4 + ..., so the two divisions run side by side rather
// than one after the other. The first segment, a vanishing u and the
// bounds on nu and dnu take the curve's own look-up and c's own quotient.
[[gnu::always_inline]] inline static void stack_at_root(const _IRON_ROOT *r, double u, _STACK *s) {
   const double dB = r->dB, p = r->p;
   double       dg;
   const double g = g_on_segment(r, u, &dg);   // g dB
   const double H = r->h0 + r->dH * u;         // H dB on the segment's line
   const double D = u * u * u * dB * g;
   if (r->segment > 1 && D > 1e-60 && D < 1e60) {
      const double X = 0.5 * (r->dH * u - H) * g, Y = u * u * u * u * dB * dB;
      const double R = 1.0 / D, D2 = D * D, Y3 = Y * Y * Y;
      s->nu = H * u * u * g * R;   // H / u
      s->dnu = X * R;              // (dH/dB - nu) / 2u^2
      s->A = Y * R;                // u dB / g
      s->c = 2.0 * p * X * D2 * D / (D2 * D2 + 2.0 * r->q * r->Bp2 * X * Y3);
      const double B2 = u * u;
      // The differential reluctivity nu + 2 B^2 dnu/dB^2 must not go negative.
      if (s->nu > nu0 || (B2 > 1e-8 && 2.0 * B2 * s->dnu < -s->nu)) {
         if (s->nu > nu0) s->nu = nu0, s->dnu = 0.0;
         else s->dnu = -0.5 * s->nu * u * dB * g * R;
         s->c = 2.0 * p * s->dnu / (1.0 + 2.0 * s->dnu * r->Bp2 * s->A * s->A * s->A * r->q);
      }
   } else {
      nu_and_dnu_dB2_on_segment(u, r->curve, r->segment, r->dH / dB, &s->nu, &s->dnu);
      s->A = g > 0.0 ? u * dB / g : 1.0 / (p + r->q * s->nu);
      s->c = 2.0 * p * s->dnu / (1.0 + 2.0 * s->dnu * r->Bp2 * s->A * s->A * s->A * r->q);
   }
   s->nu_p = s->nu * s->A;   // 1 / (p / nu + mu0 (1 - p))
   s->nu_n = p * s->nu + (1.0 - p) / mu0;
}

// Bp2 and b32: the squares of the stack's in-plane and normal flux densities.
[[gnu::always_inline]] inline static void stack_state(const B_H_CURVE *curve, double p, double Bp2,
                                                      double b32, _STACK *s) {
   _IRON_ROOT   r = {curve, p, mu0 * (1.0 - p), Bp2, b32, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
   const double u = iron_flux_density(&r);
   follow_segment(&r, u);
   stack_at_root(&r, u, s);
}

void nu_and_dnu_dB2_layered_iron(const _PackedLayers *layers, double Bp, double Bn, double *nu,
                                 double *dnu_dB2, double *nu_normal, double *nu_parallel) {
   _STACK s;
   stack_state(layers->curve, layers->packing_factor, Bp * Bp, Bn * Bn, &s);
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

// Records are filled in place, never returned and copied: a copy reads
// in wide moves what was just written in narrow ones, which stalls.
static void lamination_point(const _PackedLayers *layers, const double *B,
                             const _V_ELEMENT *element, double x, double y, double z,
                             _LAMINATION_POINT *point) {
   sheet_normal(layers, element, x, y, z, point->n);
   point->bn = point->n[0] * B[0] + point->n[1] * B[1] + point->n[2] * B[2];
   point->Bp2 = 0.0;
   for (int c = 0; c < 3; c++) {
      point->Bp[c] = B[c] - point->bn * point->n[c];
      point->Bp2 += point->Bp[c] * point->Bp[c];
   }
}

// The stack at a point: B split along the sheets and across them, the
// stack's state there and H.
struct _STACK_POINT {
   const _PackedLayers *layers;
   _LAMINATION_POINT    point;
   double               p;   // packing factor
   _STACK               s;
};

static void stack_at(const double *B, const _V_ELEMENT *element, double x, double y, double z,
                     double *H, _STACK_POINT *at) {
   at->layers = layers_of(element);
   lamination_point(at->layers, B, element, x, y, z, &at->point);
   at->p = at->layers->packing_factor;
   stack_state(at->layers->curve, at->p, at->point.Bp2, at->point.bn * at->point.bn, &at->s);
   const double across = (at->s.nu_n - at->s.nu_p) * at->point.bn;
   for (int c = 0; c < 3; c++) H[c] = at->s.nu_p * B[c] + across * at->point.n[c];
}

void H_and_dHdB_layered_iron(const double *B, const _V_ELEMENT *element, double x, double y,
                             double z, double *H, double (*dHdB)[3]) {
   _STACK_POINT at;
   stack_at(B, element, x, y, z, H, &at);
   const _LAMINATION_POINT &q = at.point;
   const _STACK            &s = at.s;
   // The derivative of H with nu following B through the fixed point:
   // nu_p I + (nu_n - nu_p) n n^T + c w w^T with w = A^2 Bp + bn n.
   // (1 - A p) / nu = mu0 (1 - p) A.
   const double A2 = s.A * s.A, c = s.c;
   const double step = s.nu_n - s.nu_p;
   double       w[3];
   for (int i = 0; i < 3; i++) w[i] = A2 * q.Bp[i] + q.bn * q.n[i];
   for (int i = 0; i < 3; i++) {
      dHdB[i][i] = s.nu_p + step * q.n[i] * q.n[i] + c * w[i] * w[i];
      for (int j = i + 1; j < 3; j++)
         dHdB[i][j] = dHdB[j][i] = step * q.n[i] * q.n[j] + c * w[i] * w[j];
   }
}

void H_and_energy_layered_iron(const double *B, const _V_ELEMENT *element, double x, double y,
                               double z, double *H, double *coenergy, double *) {
   _STACK_POINT at;
   stack_at(B, element, x, y, z, H, &at);
   const double       p = at.p, Bp2 = at.point.Bp2, bn2 = at.point.bn * at.point.bn;
   const _STACK      &s = at.s;
   // Iron at its own flux density, the gaps at theirs: the normal component
   // of the stack and the in-plane mu0 H.
   const double A = s.A, gap_in_plane = mu0 * s.nu_p;
   double       H_iron, W_iron;
   h_and_energy(A * A * Bp2 + bn2, at.layers->curve, &H_iron, &W_iron);
   *coenergy = p * W_iron + (1.0 - p) * (bn2 + gap_in_plane * gap_in_plane * Bp2) / (2.0 * mu0);
}
