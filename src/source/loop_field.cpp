// source/loop_field.cpp
// A and B of a ring about the z axis, of rectangular section or a filament,
// in the meridian plane of the field point: r A_phi, B_r and B_z. Far from
// the section the ring is a filament in complete elliptic integrals; near
// it, the arc machinery integrates half a turn and counts it twice.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "source/coil_kernel_support.h"
#include "source/elliptic_integrals.h"

using namespace coil;

namespace {

const double TWO_DEGREES = 0.0349065850398;

// The three intervals of the half turn every near point integrates, in the
// order they are summed; their angles tabulated once per run.
enum { NEAR_QUARTER = 0, STEEP_PART = 1, FAR_QUARTER = 2 };

const _ANGLE_POINTS *half_turn_points() {
   static const struct _HALF_TURN {
      _ANGLE_POINTS interval[3];
      _HALF_TURN() {
         tabulate_angle_points(TWO_DEGREES, HALF_PI, &interval[NEAR_QUARTER]);
         tabulate_angle_points(0.0, TWO_DEGREES, &interval[STEEP_PART]);
         tabulate_angle_points(HALF_PI, PI, &interval[FAR_QUARTER]);
      }
   } half_turn;
   return half_turn.interval;
}

struct _RING_FIELD {
   double A_phi, B_r, B_z;
};

// (1 - m/2) K(m) - E(m). Its two terms agree to about m^2/16 of their size,
// so below m = 1/2 it is summed from the arithmetic-geometric mean, where
// E = K (1 - sum 2^(n-1) c_n^2) leaves K times the terms from n = 1 on.
double ring_flux_combination(double m, double m1, double K, double E) {
   if (m >= 0.5) return (1 - m / 2) * K - E;
   double a = 1.0, b = std::sqrt(m1), sum = 0.0, weight = 0.5;
   for (int n = 0; n < 40; n++) {
      const double c = (a - b) / 2;
      weight *= 2;
      sum += weight * c * c;
      const double next_a = (a + b) / 2;
      b = std::sqrt(a * b);
      a = next_a;
      if (c <= 1e-17 * a) break;
   }
   return PI / (2 * a) * sum;
}

// The filament ring of radius R0 at relative height z, current factor
// 1e-7 I; the dipole limit where the elliptic parameter is below 1e-6.
_RING_FIELD ring_filament(double rho, double z, double R0, double current) {
   const double D = (R0 + rho) * (R0 + rho) + z * z;
   const double d_sq = (R0 - rho) * (R0 - rho) + z * z;
   const double m = 4 * R0 * rho / D, m1 = d_sq / D;
   const double c = 2e-07 * current;
   double K, E;
   _RING_FIELD f;
   if (PerfectEllepticIntegral(m, m1, &K, &E)) {
      const double root_D = std::sqrt(D), sum_sq = R0 * R0 + rho * rho + z * z;
      f.A_phi = c * root_D / rho * ring_flux_combination(m, m1, K, E);
      f.B_z = c / root_D * ((R0 * R0 - rho * rho - z * z) / d_sq * E + K);
      f.B_r = c / root_D * (z / rho) * (sum_sq / d_sq * E - K);
   } else {
      const double J = c * PI * R0 * R0 / (D * std::sqrt(D));
      f.A_phi = J * rho / 2;
      f.B_z = J;
      f.B_r = 1.5 * J * rho * z / D;
   }
   return f;
}

struct _LOOP_OPTIONS {
   double limit_factor;   // filament limit in half of the larger width
   double eps;            // relative tolerance of the angle integrals
   bool   announce;       // the once-per-run line when the far half is a filament
};

// The ring of section RW x AW centred on radius R0, at relative height z.
_RING_FIELD loop_field(double r, double z, double R0, double RW, double AW, double current,
                       bool want_A, bool want_B, int *no_integrand_calls,
                       const _LOOP_OPTIONS &options) {
   const bool   on_axis = 1e-10 * z * z >= r * r;
   const double rho = on_axis ? 0.0 : r;
   const double S = RW * AW, kappa = 1e-07 * current / S;
   const double limit = options.limit_factor * std::max(RW, AW) / 2;
   const double d_sq = (R0 - rho) * (R0 - rho) + z * z;
   _RING_FIELD f = {0.0, 0.0, 0.0};
   // Far away a ring is its magnetic moment, pi I <r^2>: the filament that
   // has it runs at the root mean square radius of the section, not at R0
   // (which would be off by RW^2/(12 R0^2) at any distance).
   if (d_sq >= limit * limit)
      return ring_filament(rho, z, std::sqrt(R0 * R0 + RW * RW / 12), current);
   if (on_axis) {
      f.B_z = kappa * 2 * PI *
              axis_Bz_per_radian(R0 - RW / 2, R0 + RW / 2, z - AW / 2, z + AW / 2);
      return f;
   }
   field_param param = {};
   param.A_flag = want_A;
   param.B_flag = want_B;
   param.symmetric_half = 1;
   param.no_integrand_calls = no_integrand_calls;
   param.rho = rho, param.rho_sq = rho * rho;
   param.R0 = R0, param.R0_sq = R0 * R0, param.two_R0_rho = 2 * R0 * rho;
   param.z = z, param.z_sq = z * z;
   param.centre_distance_sq = d_sq;
   param.area = S;
   param.limit_sq = limit * limit;
   set_cross_section_values(&param, RW, AW);
   field_sum sum = {};
   // The quarter turn next to the point, its first 2 degrees apart; then the
   // far quarter, a filament once the point of the ring a quarter turn away
   // lies beyond the limit.
   const _ANGLE_POINTS *points = half_turn_points();
   arc_integration_tabulated(&points[NEAR_QUARTER], &param, &sum, options.eps);
   arc_integration_tabulated(&points[STEEP_PART], &param, &sum, options.eps);
   if (param.limit_sq <= param.R0_sq + param.rho_sq + param.z_sq) {
      if (options.announce) announce_conversion_once(LOOP_CONVERTED);
      field_ARC_line(&param, &sum, HALF_PI, PI);
   } else {
      arc_integration_tabulated(&points[FAR_QUARTER], &param, &sum, options.eps);
   }
   f.A_phi = kappa * sum.A_phi;
   f.B_r = kappa * sum.B_rho;
   f.B_z = kappa * sum.B_z;
   return f;
}

// m of the filament ring, or -1 after the error line when the point lies
// on the filament.
double filament_ring_parameter(const char *who, double r, double z, double R0, double Zc) {
   const double dz = Zc - z;
   const double m = 4 * r * R0 / (r * r + R0 * R0 + dz * dz + 2 * r * R0);
   if (1 + m <= 1 || 1 + m >= 2) {
      printf(" ***** ERROR IN CELID(%s) IER=%5d R=%15.7f Z=%15.7f CR=%15.7f CZ=%15.7f\n", who, 1,
             r, z, R0, Zc);
      return -1.0;
   }
   return m;
}

}  // namespace

void field_LOOP(double r, double z, double R0, double Zc, double RW, double AW, double I,
                double *Aout, double *Brout, double *Bzout, field_param *param) {
   const _LOOP_OPTIONS primary = {LINE_APP_LIMIT, 1e-06, true};
   const _RING_FIELD f = loop_field(r, z - Zc, R0, RW, AW, I, param->A_flag != 0,
                                    param->B_flag != 0, param->no_integrand_calls, primary);
   if (param->A_flag) *Aout = r * f.A_phi;
   if (param->B_flag) *Brout = f.B_r, *Bzout = f.B_z;
}

void fldloo_(const double *r, const double *z, const double *R0, const double *Zc, double *RW,
             double *AW, const double *I, double *Aout, double *Brout, double *Bzout,
             const int *first, const int *last) {
   *RW -= std::min(1e-06, 0.001 * *RW);
   *AW -= std::min(1e-06, 0.001 * *AW);
   const bool want_B = *first <= 2 && *last >= 1, want_A = *first <= 3 && *last >= 3;
   const _LOOP_OPTIONS alternative = {2 * 10000.0, 1e-05, false};
   const _RING_FIELD f =
       loop_field(*r, *z - *Zc, *R0, *RW, *AW, *I, want_A, want_B, nullptr, alternative);
   if (*first <= 1 && *last >= 1) *Brout = f.B_r;
   if (*first <= 2 && *last >= 2) *Bzout = f.B_z;
   if (want_A) *Aout = *r * f.A_phi;
}

double psi_(double r, double z, double R0, double Zc, double I) {
   if (1 + r == 1) return 0.0;
   if (filament_ring_parameter("PSI", r, z, R0, Zc) < 0) return 0.0;
   return r * ring_filament(r, z - Zc, R0, I).A_phi;
}

void bring0_(double r, double z, double R0, double Zc, double I, double *Brout, double *Bzout) {
   const double dz = Zc - z;
   if (1 + r == 1) {
      *Brout = 0.0;
      *Bzout = 4e-07 * I * PI * 0.5 * R0 * R0 / std::pow(dz * dz + R0 * R0, 1.5);
      return;
   }
   if (filament_ring_parameter("BRING", r, z, R0, Zc) < 0) {
      *Brout = *Bzout = 0.0;
      return;
   }
   const _RING_FIELD f = ring_filament(r, z - Zc, R0, I);
   *Brout = f.B_r;
   *Bzout = f.B_z;
}
