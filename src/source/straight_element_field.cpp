// source/straight_element_field.cpp
// A and B of a straight bar of rectangular section carrying a uniform current
// density, in closed form (the eight-corner sums of the box), of the same
// bar seen from far away as a filament on its axis, and of a straight
// filament; and the edge term of the inverse-distance integral over a plane
// polygon. Corner terms are paired so that only logarithms of ratios and
// differences of arctangents appear, and every R + w is formed without the
// cancellation it suffers where w is negative.
#include <algorithm>
#include <cmath>

#include "source/coil_kernel_support.h"
#include "utility/exit.h"
#include "utility/files.h"

using namespace coil;

int    integral_method = 0;
double LINE_APP_LIMIT  = 1000.0;

namespace {

const double TINY = 1e-50;   // below this a denominator or log argument counts as zero

// The numbers one evaluation of the bar needs, in the bar's frame.
struct _BAR {
   double a, b, h;       // half-widths and half-length used by the formulas
   double length_for_B;  // the factor L of the filament B
   double factor;        // 1e-7 I / (4 a b)
   double current;
   const double *e1, *e2, *e3;
};

// R + w at a corner (R^2 = w^2 + s), exact also where w < 0.
double R_plus(double R, double w, double s) { return w >= 0 ? R + w : s / (R - w); }

double log_ratio(double numerator, double denominator) {
   if (std::fabs(numerator) <= TINY || std::fabs(denominator) <= TINY) return 0.0;
   return std::log(numerator / denominator);
}

// atan p - atan q without the loss of two nearly equal arctangents.
double atan_difference(double p, double q) { return std::atan2(p - q, 1 + p * q); }

double guarded_quotient(double numerator, double denominator) {
   return std::fabs(denominator) <= TINY ? 0.0 : numerator / denominator;
}

// Integral of 1/R along the axis segment: ln((w2 + Ra)/(w1 + Rb)), formed as
// log1p of a difference that has no cancellation (the segment may subtend a
// tiny angle). guard: a denominator below it gives 0 (a point on the line).
double segment_log(double w1, double w2, double rho_sq, double Ra, double Rb, double guard) {
   const double sum_w = w1 + w2, sum_R = Ra + Rb, length = w2 - w1;
   if (sum_w >= 0) {
      const double den = w1 >= 0 ? w1 + Rb : rho_sq / (Rb - w1);
      if (den < guard) return 0.0;
      return std::log1p(length * (1 + sum_w / sum_R) / den);
   }
   const double den = w2 <= 0 ? Ra - w2 : rho_sq / (Ra + w2);
   if (den < guard) return 0.0;
   return std::log1p(length * (1 - sum_w / sum_R) / den);
}

// (w2/Ra - w1/Rb)/rho^2, finite on the axis line beyond the ends.
double segment_B_factor(double w1, double w2, double rho_sq, double Ra, double Rb) {
   return (w2 - w1) * (Ra + Rb) / (Ra * Rb * (Ra * Rb + rho_sq + w1 * w2));
}

struct _LOCAL_POINT {
   double x, y, z, w1, w2, rho_sq, Ra, Rb;
};

_LOCAL_POINT local_point(const _GCE_RECORD *gce, const double P[3], double h) {
   const double d[3] = {P[0] - gce->center[0], P[1] - gce->center[1], P[2] - gce->center[2]};
   _LOCAL_POINT p;
   p.x = dot(gce->e1, d), p.y = dot(gce->e2, d), p.z = dot(gce->e3, d);
   p.w1 = p.z - h, p.w2 = p.z + h;
   p.rho_sq = p.x * p.x + p.y * p.y;
   p.Ra = std::sqrt(p.rho_sq + p.w2 * p.w2), p.Rb = std::sqrt(p.rho_sq + p.w1 * p.w1);
   return p;
}

double distance_to_axis_segment(const _LOCAL_POINT &p) {
   if (p.w2 <= 0) return p.Ra;
   if (p.w1 < 0) return std::sqrt(p.rho_sq);
   return p.Rb;
}

void bar_as_filament(const _BAR &bar, const _LOCAL_POINT &p, double *A, double *B) {
   if (A != nullptr) {
      const double l = segment_log(p.w1, p.w2, p.rho_sq, p.Ra, p.Rb, 0.0);
      const double az = 1e-07 * bar.current * l;
      set3(A, az * bar.e3[0], az * bar.e3[1], az * bar.e3[2]);
   }
   if (B != nullptr) {
      // The factor carries the bar's own length even where the formulas
      // use a shrunk one.
      const double t = -1e-07 * bar.current * bar.length_for_B *
                       segment_B_factor(p.w1, p.w2, p.rho_sq, p.Ra, p.Rb) / (p.w2 - p.w1);
      for (int k = 0; k < 3; k++) B[k] = t * (p.y * bar.e1[k] - p.x * bar.e2[k]);
   }
}

// The eight-corner sums of the box. Index 0 is the lower offset (x - a,
// y - b, w1), 1 the upper; a corner's sign is (-1)^(number of upper offsets).
void bar_finite_section(const _BAR &bar, const _LOCAL_POINT &p, double *A, double *B) {
   const double u[2] = {p.x - bar.a, p.x + bar.a};
   const double v[2] = {p.y - bar.b, p.y + bar.b};
   const double w[2] = {p.w1, p.w2};
   double R[2][2][2];
   for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++)
         for (int k = 0; k < 2; k++)
            R[i][j][k] = std::sqrt(u[i] * u[i] + v[j] * v[j] + w[k] * w[k]);

   double S1 = 0, S2 = 0, SA = 0;
   // Pairs over w at equal (u, v): ln(w + R), Tu and Tv.
   for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) {
         const double s = (i + j) % 2 == 0 ? 1.0 : -1.0;
         const double uv = u[i] * u[i] + v[j] * v[j];
         const double Lw = log_ratio(R_plus(R[i][j][0], w[0], uv), R_plus(R[i][j][1], w[1], uv));
         double Tu[2], Tv[2];
         for (int k = 0; k < 2; k++) {
            Tu[k] = guarded_quotient(R[i][j][k] * v[j] + uv, u[i] * w[k]);
            Tv[k] = guarded_quotient(R[i][j][k] * u[i] + uv, v[j] * w[k]);
         }
         const double du = atan_difference(Tu[0], Tu[1]), dv = atan_difference(Tv[0], Tv[1]);
         SA += s * (u[i] * v[j] * Lw - 0.5 * (u[i] * u[i] * du + v[j] * v[j] * dv));
         S1 += s * (v[j] * dv - u[i] * Lw);
         S2 += s * (u[i] * du - v[j] * Lw);
      }
   // Pairs over v at equal (u, w): ln(v + R) and Tw.
   for (int i = 0; i < 2; i++)
      for (int k = 0; k < 2; k++) {
         const double s = (i + k) % 2 == 0 ? 1.0 : -1.0;
         const double uw = u[i] * u[i] + w[k] * w[k];
         const double Lv = log_ratio(R_plus(R[i][0][k], v[0], uw), R_plus(R[i][1][k], v[1], uw));
         S2 -= s * w[k] * Lv;
         if (A == nullptr) continue;
         double Tw[2];
         for (int j = 0; j < 2; j++)
            Tw[j] = guarded_quotient(R[i][j][k] * u[i] + uw, v[j] * w[k]);
         SA += s * (w[k] * u[i] * Lv - 0.5 * w[k] * w[k] * atan_difference(Tw[0], Tw[1]));
      }
   // Pairs over u at equal (v, w): ln(u + R).
   for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) {
         const double s = (j + k) % 2 == 0 ? 1.0 : -1.0;
         const double vw = v[j] * v[j] + w[k] * w[k];
         const double Lu = log_ratio(R_plus(R[0][j][k], u[0], vw), R_plus(R[1][j][k], u[1], vw));
         SA += s * v[j] * w[k] * Lu;
         S1 -= s * w[k] * Lu;
      }
   if (A != nullptr) {
      const double az = -bar.factor * SA;
      set3(A, az * bar.e3[0], az * bar.e3[1], az * bar.e3[2]);
   }
   if (B != nullptr)
      for (int k = 0; k < 3; k++) B[k] = bar.factor * (S1 * bar.e1[k] - S2 * bar.e2[k]);
}

void bar_field(const _BAR &bar, const _LOCAL_POINT &p, double limit, int announce, double *A,
               double *B) {
   if (distance_to_axis_segment(p) >= limit) {
      if (announce) announce_conversion_once(GCE_CONVERTED);
      bar_as_filament(bar, p, A, B);
   } else {
      bar_finite_section(bar, p, A, B);
   }
}

void zero_small_components(double *e) {
   for (int k = 0; k < 3; k++)
      if (std::fabs(e[k]) < 1e-07) e[k] = 0.0;
}

}  // namespace

void SetGCE(_GCE_RECORD *gce) {
   double axis[3];
   for (int k = 0; k < 3; k++) axis[k] = gce->end[k] - gce->start[k];
   gce->length = std::sqrt(dot(axis, axis));
   for (int k = 0; k < 3; k++) gce->e3[k] = axis[k] / gce->length;
   const double along = dot(gce->W1, gce->e3);
   double across[3];
   for (int k = 0; k < 3; k++) across[k] = gce->W1[k] - along * gce->e3[k];
   gce->a = std::sqrt(dot(across, across));
   for (int k = 0; k < 3; k++) gce->e1[k] = across[k] / gce->a;
   cross(gce->e3, gce->e1, gce->e2);
   gce->b    = std::fabs(dot(gce->W2, gce->e2));
   gce->area = 4 * gce->a * gce->b;
   for (int k = 0; k < 3; k++) gce->center[k] = (gce->start[k] + gce->end[k]) / 2;
   // Rounding dust in the frame would tilt an axis-aligned bar.
   zero_small_components(gce->e1);
   zero_small_components(gce->e2);
   zero_small_components(gce->e3);
}

void field_GCE(const _GCE_RECORD *gce, const double P[3], double A[3], double B[3],
               field_param *param) {
   _BAR bar;
   bar.a = gce->a, bar.b = gce->b, bar.h = gce->length / 2;
   bar.length_for_B = gce->length;
   bar.factor = 1e-07 * gce->current / (4 * gce->a * gce->b);
   bar.current = gce->current;
   bar.e1 = gce->e1, bar.e2 = gce->e2, bar.e3 = gce->e3;
   const _LOCAL_POINT p = local_point(gce, P, bar.h);
   bar_field(bar, p, std::max(bar.a, bar.b) * LINE_APP_LIMIT, 1,
             param->A_flag ? A : nullptr, param->B_flag ? B : nullptr);
}

void fldgce_(const double P[3], const double packed[13], const int *IA, const int *IB,
             double A[3], double B[3]) {
   _GCE_RECORD gce;
   for (int k = 0; k < 3; k++) {
      gce.start[k] = packed[k];
      gce.W1[k]    = packed[3 + k];
      gce.W2[k]    = packed[6 + k];
      gce.end[k]   = packed[9 + k];
   }
   gce.current = packed[12];
   SetGCE(&gce);
   // Shrinking the section and the length a little keeps points that lie
   // exactly on the nominal faces, edges and ends off the singular planes.
   _BAR bar;
   bar.a = gce.a - std::min(1e-06, 0.001 * gce.a);
   bar.b = gce.b - std::min(1e-06, 0.001 * gce.b);
   const double h = gce.length / 2;
   bar.h = h - std::min(1e-06, 0.001 * h);
   bar.length_for_B = gce.length;
   bar.factor = 1e-07 * gce.current / (4 * bar.a * bar.b);
   bar.current = gce.current;
   bar.e1 = gce.e1, bar.e2 = gce.e2, bar.e3 = gce.e3;
   const _LOCAL_POINT p = local_point(&gce, P, bar.h);
   bar_field(bar, p, 1000.0 * std::max(bar.a, bar.b), 0, *IA ? A : nullptr, *IB ? B : nullptr);
}

void fldfgce_(const double P[3], const double packed[7], const int *IA, const int *IB,
              double A[3], double B[3]) {
   const double *S = packed, *E = packed + 3;
   const double I = packed[6];
   double e3[3], C[3], d[3], across[3];
   for (int k = 0; k < 3; k++) e3[k] = E[k] - S[k], C[k] = (S[k] + E[k]) / 2;
   const double L = std::sqrt(dot(e3, e3));
   for (int k = 0; k < 3; k++) e3[k] /= L, d[k] = P[k] - C[k];
   const double h = L / 2, z = dot(e3, d);
   const double w1 = z - h, w2 = z + h;
   cross(e3, d, across);
   const double rho_sq = dot(across, across);
   const double Ra = std::sqrt(w2 * w2 + rho_sq), Rb = std::sqrt(w1 * w1 + rho_sq);
   const double guard = 1e-20 * h;
   if (*IA != 5) {
      const double az = 1e-07 * I * segment_log(w1, w2, rho_sq, Ra, Rb, guard);
      set3(A, az * e3[0], az * e3[1], az * e3[2]);
   }
   if (*IB == 1) {
      if (std::sqrt(rho_sq) < guard) {
         clear3(B);
      } else {
         const double t = 1e-07 * I * segment_B_factor(w1, w2, rho_sq, Ra, Rb);
         set3(B, t * across[0], t * across[1], t * across[2]);
      }
   }
}

void inverse_r_integral_line(const double p1[2], const double p2[2], double x,
                             double result[2]) {
   const double dx = p2[0] - p1[0], dy = p2[1] - p1[1];
   const double g = std::sqrt(dx * dx + dy * dy);
   if (g == 0.0) {
      error_message("Edge of element is ZERO\n");
      EXIT(1);
   }
   const double tx = dx / g, ty = dy / g;
   const double h1 = p1[0] * tx + p1[1] * ty, h2 = p2[0] * tx + p2[1] * ty;
   const double q = (dx * p1[1] - dy * p1[0]) / g;
   const double ax = std::fabs(x);
   const double R1 = std::sqrt(p1[0] * p1[0] + p1[1] * p1[1] + x * x);
   const double R2 = std::sqrt(p2[0] * p2[0] + p2[1] * p2[1] + x * x);
   double r;
   if (h1 > 0)
      r = std::log((h2 + R2) / (h1 + R1));
   else if (R2 - h2 > 0)
      r = std::log((R1 - h1) / (R2 - h2));
   else if (h1 * h2 <= 0)
      r = 0.0;
   else
      r = std::log(h1 / h2);
   double tau = 0.0;
   if (q != 0.0)
      tau = std::atan2(q, h1) - std::atan2(q, h2) - std::atan2(R1 * q, h1 * ax) +
            std::atan2(R2 * q, h2 * ax);
   result[0] = ax * tau - q * r;
   result[1] = ax * tau;
}
