// source/arc_field.cpp
// A and B of a circular arc of rectangular section and of a filament arc.
// The span is cut, relative to the field point's azimuth, into pieces of at
// most a quarter turn: pieces far from the point are filament arcs in
// incomplete elliptic integrals, near ones are integrated over the angle
// with an integrand that already holds the integral over the section, and
// a span symmetric about the point is integrated once for both halves. A
// point on the arc's axis has a closed form.
#include <algorithm>
#include <cmath>

#include "element/adaptive_integration.h"
#include "source/coil_kernel_support.h"
#include "source/elliptic_integrals.h"

using namespace coil;

namespace {

const double TWO_DEGREES   = 0.0349065850398;   // the steep part next to the azimuth
const double MINIMUM_ANGLE = 1e-4;              // shorter spans contribute nothing
const double PIECE_ANGLE   = 1.5707963267949;   // pieces of at most a quarter turn
const double TINY          = 1e-50;

// Orientation of an arc: a turn by alpha about z, then by beta about the
// turned x axis.
struct _ARC_FRAME {
   double ca, sa, cb, sb;
   bool   turned;
};

_ARC_FRAME arc_frame(double alpha, double beta) {
   _ARC_FRAME f;
   f.ca = std::cos(alpha), f.sa = std::sin(alpha), f.cb = std::cos(beta), f.sb = std::sin(beta);
   f.turned = alpha != 0.0 || beta != 0.0;
   return f;
}

void to_local(const _ARC_FRAME &f, const double d[3], double out[3]) {
   if (!f.turned) {
      set3(out, d[0], d[1], d[2]);
      return;
   }
   const double g = f.sa * d[0] - f.ca * d[1];
   set3(out, f.ca * d[0] + f.sa * d[1], f.sb * d[2] - f.cb * g, f.cb * d[2] + f.sb * g);
}

void to_global(const _ARC_FRAME &f, const double v[3], double out[3]) {
   if (!f.turned) {
      set3(out, v[0], v[1], v[2]);
      return;
   }
   const double y1 = f.cb * v[1] - f.sb * v[2];
   set3(out, f.ca * v[0] - f.sa * y1, f.sa * v[0] + f.ca * y1, f.sb * v[1] + f.cb * v[2]);
}

// R + z where R^2 = z^2 + s, exact also for negative z.
double R_plus(double R, double z, double s) { return z >= 0 ? R + z : s / (R - z); }

// arg(w1) - arg(w2) for w = re + i im. Both in the right half-plane, the
// difference lies inside (-pi, pi) and is the argument of w1 conj(w2): one
// atan2 instead of two.
double angle_difference(double re1, double im1, double re2, double im2) {
   if (re1 > 0 && re2 > 0) return std::atan2(im1 * re2 - re1 * im2, re1 * re2 + im1 * im2);
   return std::atan2(im1, re1) - std::atan2(im2, re2);
}

double guarded_log(double x) { return x > TINY ? std::log(x) : 0.0; }

// Squared distance from the point to the centre line at relative angle t.
double squared_distance_at(const field_param *p, double a, double b) {
   return p->two_R0_rho * (1 - std::max(std::cos(a), std::cos(b))) + p->centre_distance_sq;
}

// The field point in the arc's local cylindrical coordinates.
struct _ARC_POINT {
   double rho, z, cos_p, sin_p, azimuth;
   bool   on_axis;
};

_ARC_POINT arc_point(const _ARC_FRAME &frame, const double centre[3], const double P[3]) {
   const double d[3] = {P[0] - centre[0], P[1] - centre[1], P[2] - centre[2]};
   double l[3];
   to_local(frame, d, l);
   _ARC_POINT p;
   p.z = l[2];
   const double rho_sq = l[0] * l[0] + l[1] * l[1];
   p.on_axis = !(rho_sq > 1e-10 * p.z * p.z);
   if (p.on_axis) {
      p.rho = 0.0, p.azimuth = 0.0, p.cos_p = 1.0, p.sin_p = 0.0;
   } else {
      p.rho = std::sqrt(rho_sq);
      p.azimuth = std::atan2(l[1], l[0]);
      p.cos_p = l[0] / p.rho, p.sin_p = l[1] / p.rho;
   }
   return p;
}

// The span's end angles relative to the point's azimuth, turned by a full
// turn when the whole span lies more than half a turn away.
void relative_span(double phi1, double phi2, double azimuth, double *f1, double *f2) {
   *f1 = phi1 - azimuth, *f2 = phi2 - azimuth;
   if (*f2 < -PI)
      *f1 += 6.2831853071796, *f2 += 6.2831853071796;
   else if (*f1 > PI)
      *f1 -= 6.2831853071796, *f2 -= 6.2831853071796;
}

void set_point_values(field_param *param, const _ARC_POINT &p, double R0, double area) {
   param->rho = p.rho;
   param->rho_sq = p.rho * p.rho;
   param->R0 = R0;
   param->R0_sq = R0 * R0;
   param->two_R0_rho = 2 * R0 * p.rho;
   param->z = p.z;
   param->z_sq = p.z * p.z;
   param->centre_distance_sq = (R0 - p.rho) * (R0 - p.rho) + p.z * p.z;
   param->area = area;
}

// Closed form on the axis, in local Cartesian components, without K.
void arc_on_axis(double R0, double RW, double AW, double z, double phi1, double phi2,
                 double A[3], double B[3]) {
   const double r1 = R0 - RW / 2, r2 = R0 + RW / 2, z1 = z - AW / 2, z2 = z + AW / 2;
   const double R11 = std::hypot(r1, z1), R12 = std::hypot(r1, z2);
   const double R21 = std::hypot(r2, z1), R22 = std::hypot(r2, z2);
   const double T = z1 * (R21 - R11) - z2 * (R22 - R12) +
                    r2 * r2 * std::log(R_plus(R21, z1, r2 * r2) / R_plus(R22, z2, r2 * r2)) -
                    r1 * r1 * std::log(R_plus(R11, z1, r1 * r1) / R_plus(R12, z2, r1 * r1));
   const double W = (R21 - R11) - (R22 - R12);
   const double c1 = std::cos(phi1), c2 = std::cos(phi2), s1 = std::sin(phi1), s2 = std::sin(phi2);
   set3(A, 0.5 * T * (c1 - c2), 0.5 * T * (s1 - s2), 0.0);
   set3(B, (s2 - s1) * W, (c1 - c2) * W, (phi2 - phi1) * axis_Bz_per_radian(r1, r2, z1, z2));
}

// Local A and B from the cylindrical sums, without K.
void sums_to_local(const field_sum &s, const _ARC_POINT &p, double A[3], double B[3]) {
   set3(A, s.A_rho * p.cos_p - s.A_phi * p.sin_p, s.A_rho * p.sin_p + s.A_phi * p.cos_p, 0.0);
   set3(B, s.B_rho * p.cos_p - s.B_phi * p.sin_p, s.B_rho * p.sin_p + s.B_phi * p.cos_p, s.B_z);
}

// One piece [a, b] of a near interval, the 2 degrees next to the azimuth
// integrated apart so that the nested rules converge early.
void add_near_piece(double a, double b, field_param *param, field_sum *sum, double eps) {
   if (a * b > 0 && param->limit_sq <= squared_distance_at(param, a, b)) {
      field_ARC_line(param, sum, a, b);
      return;
   }
   double split = 0.0;
   bool   second_first = false;
   if (a > 0 && a < TWO_DEGREES)
      split = TWO_DEGREES;
   else if (b < 0 && b > -TWO_DEGREES)
      split = -TWO_DEGREES;
   else if (b == 0 && a < -TWO_DEGREES)
      split = -TWO_DEGREES;
   else if (a == 0 && b > TWO_DEGREES)
      split = TWO_DEGREES, second_first = true;
   if (split == 0.0) {
      arc_integration_to(a, b, param, sum, eps);
   } else if (second_first) {
      arc_integration_to(split, b, param, sum, eps);
      arc_integration_to(a, split, param, sum, eps);
   } else {
      arc_integration_to(a, split, param, sum, eps);
      arc_integration_to(split, b, param, sum, eps);
   }
}

// One interval, plain or a symmetric half, cut into equal pieces.
void add_near_interval(double start, double end, int symmetric_half, field_param *param,
                       field_sum *sum, double eps) {
   const double L = end - start;
   if (std::fabs(L) < MINIMUM_ANGLE) return;
   param->symmetric_half = symmetric_half;
   const int    n = arc_piece_count(L);
   const double step = L / n;
   for (int i = 0; i < n; i++) {
      const double a = start + i * step, b = i == n - 1 ? end : start + (i + 1) * step;
      add_near_piece(a, b, param, sum, eps);
   }
}

// The primary decomposition: a span that straddles the azimuth is a plain
// interval and a symmetric half about the azimuth.
void near_arc_sums(double phi1, double phi2, field_param *param, field_sum *sum, double eps) {
   if (phi1 * phi2 >= 0) {
      add_near_interval(phi1, phi2, 0, param, sum, eps);
   } else if (phi1 < -phi2) {
      add_near_interval(phi1, -phi2, 0, param, sum, eps);
      add_near_interval(0.0, phi2, 1, param, sum, eps);
   } else {
      add_near_interval(phi1, 0.0, 1, param, sum, eps);
      add_near_interval(-phi1, phi2, 0, param, sum, eps);
   }
}

// The alternative decomposition: the whole span in plain pieces; the piece
// holding the azimuth is integrated in up to four parts about it.
void near_arc_sums_alternative(double phi1, double phi2, field_param *param, field_sum *sum,
                               double eps) {
   const double L = phi2 - phi1;
   if (std::fabs(L) < MINIMUM_ANGLE) return;
   param->symmetric_half = 0;
   const int    n = arc_piece_count(L);
   const double step = L / n;
   for (int i = 0; i < n; i++) {
      const double a = phi1 + i * step, b = i == n - 1 ? phi2 : phi1 + (i + 1) * step;
      if (!(a < 0 && b > 0)) {
         if (a * b > 0 && param->limit_sq <= squared_distance_at(param, a, b))
            field_ARC_line(param, sum, a, b);
         else
            arc_integration_to(a, b, param, sum, eps);
         continue;
      }
      if (a < -TWO_DEGREES) {
         arc_integration_to(-TWO_DEGREES, 0.0, param, sum, eps);
         arc_integration_to(a, -TWO_DEGREES, param, sum, eps);
      } else {
         arc_integration_to(a, 0.0, param, sum, eps);
      }
      if (b > TWO_DEGREES) {
         arc_integration_to(0.0, TWO_DEGREES, param, sum, eps);
         arc_integration_to(TWO_DEGREES, b, param, sum, eps);
      } else {
         arc_integration_to(0.0, b, param, sum, eps);
      }
   }
}

struct _ARC_OPTIONS {
   bool alternative;   // shrunk section, fixed limit, no symmetric halves, no message
   double eps;         // relative tolerance of the angle integrals
};

// An arc from phi1 to phi2 (phi1 <= phi2) of the given section.
void arc_field(const double centre[3], double alpha, double beta, double R0, double AW, double RW,
               double phi1, double phi2, double current, const double P[3], double *A, double *B,
               int *no_integrand_calls, const _ARC_OPTIONS &options) {
   if (phi2 < phi1) std::swap(phi1, phi2), current = -current;   // the reversed arc
   if (options.alternative) {
      AW -= std::min(1e-05, 0.01 * AW);
      RW -= std::min(1e-05, 0.01 * RW);
   }
   const _ARC_FRAME frame = arc_frame(alpha, beta);
   const _ARC_POINT p = arc_point(frame, centre, P);
   double f1, f2;
   relative_span(phi1, phi2, p.azimuth, &f1, &f2);

   field_param param = {};
   param.A_flag = A != nullptr;
   param.B_flag = B != nullptr;
   param.no_integrand_calls = no_integrand_calls;
   set_point_values(&param, p, R0, AW * RW);
   double d_sq = param.centre_distance_sq;
   if (options.alternative ? f1 * f2 >= 0 : f1 * f2 > 0)
      d_sq += param.two_R0_rho * (1 - std::max(std::cos(f1), std::cos(f2)));
   const double limit = (options.alternative ? 100.0 : LINE_APP_LIMIT) * std::max(RW, AW) / 2;
   param.limit_sq = limit * limit;
   const double K = 1e-07 * current / (AW * RW);

   double local_A[3], local_B[3];
   const bool far = d_sq >= param.limit_sq && !(options.alternative && p.on_axis);
   if (!far && p.on_axis) {
      arc_on_axis(R0, RW, AW, p.z, f1, f2, local_A, local_B);
   } else {
      field_sum sum = {};
      if (far) {
         if (!options.alternative) announce_conversion_once(ARC_CONVERTED);
         field_ARC_line(&param, &sum, f1, f2);
      } else {
         set_cross_section_values(&param, RW, AW);
         if (options.alternative)
            near_arc_sums_alternative(f1, f2, &param, &sum, options.eps);
         else
            near_arc_sums(f1, f2, &param, &sum, options.eps);
      }
      sums_to_local(sum, p, local_A, local_B);
   }
   for (int k = 0; k < 3; k++) local_A[k] *= K, local_B[k] *= K;
   if (A != nullptr) to_global(frame, local_A, A);
   if (B != nullptr) to_global(frame, local_B, B);
}

// The components the integrand returns, in order: B_rho, B_phi, B_z, A_rho,
// A_phi, each only when asked for; the odd ones (B_phi, A_rho) not in a
// symmetric half.
int integrand_components(const field_param *p) {
   const int b = p->B_flag ? (p->symmetric_half ? 2 : 3) : 0;
   const int a = p->A_flag ? (p->symmetric_half ? 1 : 2) : 0;
   return a + b;
}

}  // namespace

void coil::set_cross_section_values(field_param *p, double RW, double AW) {
   p->r1 = p->R0 - RW / 2;
   p->r2 = p->R0 + RW / 2;
   p->z1 = p->z - AW / 2;
   p->z2 = p->z + AW / 2;
   p->r1_rho_sq = (p->r1 - p->rho) * (p->r1 - p->rho);
   p->r2_rho_sq = (p->r2 - p->rho) * (p->r2 - p->rho);
   p->two_rho_r1 = 2 * p->rho * p->r1;
   p->two_rho_r2 = 2 * p->rho * p->r2;
   p->z1_sq = p->z1 * p->z1;
   p->z2_sq = p->z2 * p->z2;
   p->r1_z1_sq = p->r1_rho_sq + p->z1_sq;
   p->r1_z2_sq = p->r1_rho_sq + p->z2_sq;
   p->r2_z1_sq = p->r2_rho_sq + p->z1_sq;
   p->r2_z2_sq = p->r2_rho_sq + p->z2_sq;
}

int coil::arc_piece_count(double L) {
   int n = static_cast<int>(L / PIECE_ANGLE);
   if (L - n * PIECE_ANGLE > MINIMUM_ANGLE) n++;
   return n < 1 ? 1 : n;
}

double coil::axis_Bz_per_radian(double r1, double r2, double z1, double z2) {
   const double R11 = std::hypot(r1, z1), R12 = std::hypot(r1, z2);
   const double R21 = std::hypot(r2, z1), R22 = std::hypot(r2, z2);
   return z2 * std::log((r2 + R22) / (r1 + R12)) - z1 * std::log((r2 + R21) / (r1 + R11));
}

void field_ARC_line(const field_param *p, field_sum *sum, double a, double b) {
   const double D = p->rho_sq + p->R0_sq + p->two_R0_rho + p->z_sq;
   const double m = 2 * p->two_R0_rho / D;
   const double theta_a = (a - PI) / 2, theta_b = (b - PI) / 2;
   double dF, dE;
   EllepticIntegral2(m, 1 - m, &dF, &dE, theta_a, theta_b);
   const double sa = std::sin(theta_a), ca = std::cos(theta_a);
   const double sb = std::sin(theta_b), cb = std::cos(theta_b);
   const double delta_a = std::sqrt(1 - m * sa * sa), delta_b = std::sqrt(1 - m * sb * sb);
   const double sca = sa * ca, scb = sb * cb;
   const double h = p->symmetric_half ? 2.0 : 1.0;
   const bool   plain = !p->symmetric_half;
   const double root_D = std::sqrt(D);
   if (m >= EPS_k2) {
      const double sum_sq = p->R0_sq + p->rho_sq + p->z_sq;
      const double Qa = p->area * root_D / p->rho * h;
      if (plain) sum->A_rho += Qa * (delta_a - delta_b);
      sum->A_phi += Qa * (sum_sq / D * dF - dE);
      const double Pb = p->area / root_D * h;
      const double G = dE - m * (scb / delta_b - sca / delta_a);
      if (p->z != 0.0) {
         const double zr = p->z / p->rho;
         if (plain) sum->B_phi += zr * Pb * (1 / delta_a - 1 / delta_b);
         sum->B_rho += zr * Pb * (sum_sq / p->centre_distance_sq * G - dF);
      }
      const double f = std::fabs(1 - p->rho_sq / p->R0_sq) <= 1e-10
                           ? 1.0
                           : (p->rho_sq + p->z_sq - p->R0_sq) / p->centre_distance_sq;
      sum->B_z += Pb * (dF - G * f);
   } else {
      // Near the axis, or far compared with the radius.
      const double o = 2 * p->R0 * p->area * h / root_D;
      const double dsin_sq = sb * sb - sa * sa;
      if (plain) sum->A_rho += o * dsin_sq;
      sum->A_phi += o * (sca - scb);
      sum->B_z += o * (p->rho + p->R0) / D * dE;
      if (plain) sum->B_phi -= p->z / D * o * dsin_sq;
      sum->B_rho += p->z / D * o * (sca - scb);
   }
}

namespace {

// The integrand at phi, of cosine c and sine s.
void angle_integrand(const field_param *p, double phi, double c, double s, double *values) {
   if (p->no_integrand_calls != nullptr) ++*p->no_integrand_calls;
   double one_minus_c = 1 - c;
   if (one_minus_c == 0.0) one_minus_c = phi * phi / 2;
   const double rho_c = p->rho * c, rho_s = p->rho * s;
   const double R11 = std::sqrt(p->r1_z1_sq + p->two_rho_r1 * one_minus_c);
   const double R12 = std::sqrt(p->r1_z2_sq + p->two_rho_r1 * one_minus_c);
   const double R21 = std::sqrt(p->r2_z1_sq + p->two_rho_r2 * one_minus_c);
   const double R22 = std::sqrt(p->r2_z2_sq + p->two_rho_r2 * one_minus_c);
   const double u1 = p->r1 - rho_c, u2 = p->r2 - rho_c;
   // Squared distances in the plane of the corner filaments: R^2 - z^2.
   const double p1 = u1 * u1 + rho_s * rho_s, p2 = u2 * u2 + rho_s * rho_s;
   const double z1 = p->z1, z2 = p->z2;
   const double J1 = std::log(R_plus(R21, u2, z1 * z1 + rho_s * rho_s) /
                              R_plus(R11, u1, z1 * z1 + rho_s * rho_s));
   const double J2 = std::log(R_plus(R22, u2, z2 * z2 + rho_s * rho_s) /
                              R_plus(R12, u1, z2 * z2 + rho_s * rho_s));
   const double Q = z1 * J1 - z2 * J2;
   const double M = std::fabs(R_plus(R21, z1, p2) / R_plus(R22, z2, p2));
   const double O = std::fabs(R_plus(R11, z1, p1) / R_plus(R12, z2, p1));
   const bool   half = p->symmetric_half != 0;
   int          k = 0;
   if (p->B_flag) {
      const double Jd = (R21 - R11) - (R22 - R12) + rho_c * (J1 - J2);
      const double log_O_M = O > TINY && M > TINY ? std::log(O / M) : 0.0;
      // atan(u2 z/(R2 rho_s)) - atan(u1 z/(R1 rho_s)) at each height: the
      // argument of (1 + i a2)(1 - i a1), scaled by (R1 R2 rho_s)^2 / (R1 R2).
      const double turn = angle_difference(R11 * R21 * rho_s * rho_s + u1 * u2 * z1 * z1,
                                           z1 * rho_s * (u2 * R11 - u1 * R21),
                                           R12 * R22 * rho_s * rho_s + u1 * u2 * z2 * z2,
                                           z2 * rho_s * (u2 * R12 - u1 * R22));
      values[k++] = c * Jd;
      if (!half) values[k++] = s * Jd;
      values[k++] = rho_s * turn - rho_c * log_O_M - Q;
   }
   if (p->A_flag) {
      // atan(Y) - atan(X), Y = (u2 R2 + p2)/q, X = (u1 R1 + p1)/q, q = z rho_s, at
      // each height: the argument of (1 + i Y)(1 - i X) scaled by q^2; 0 at q = 0.
      const double q1 = z1 * rho_s, q2 = z2 * rho_s;
      const double Y1 = u2 * R21 + p2, X1 = u1 * R11 + p1;
      const double Y2 = u2 * R22 + p2, X2 = u1 * R12 + p1;
      const double ends = angle_difference(q1 == 0.0 ? 1.0 : q1 * q1 + X1 * Y1, q1 * (Y1 - X1),
                                           q2 == 0.0 ? 1.0 : q2 * q2 + X2 * Y2, q2 * (Y2 - X2));
      const double v = 0.5 * (z1 * (R21 - R11) - z2 * (R22 - R12)) + rho_c * (Q - rho_s * ends) +
                       (u2 * rho_c + 0.5 * p2) * guarded_log(M) -
                       (u1 * rho_c + 0.5 * p1) * guarded_log(O);
      if (!half) values[k++] = s * v;
      values[k++] = c * v;
   }
}

struct _TABULATED_ANGLES {
   const field_param  *param;
   const _ANGLE_POINTS *points;
};

void tabulated_angle_integrand(int index, double phi, double *values, void *data) {
   const _TABULATED_ANGLES *t = static_cast<const _TABULATED_ANGLES *>(data);
   angle_integrand(t->param, phi, t->points->cos_phi[index], t->points->sin_phi[index], values);
}

// Adds the integrated components r to the sums; returns the last one updated.
double add_integrals(const field_param *p, const double *r, field_sum *sum) {
   const bool   half = p->symmetric_half != 0;
   const double w = half ? 2.0 : 1.0;
   int    k = 0;
   double last = 0.0;
   if (p->B_flag) {
      last = sum->B_rho += w * r[k++];
      if (!half) last = sum->B_phi += r[k++];
      last = sum->B_z += w * r[k++];
   }
   if (p->A_flag) {
      if (!half) last = sum->A_rho += r[k++];
      last = sum->A_phi -= w * r[k++];
   }
   return last;
}

}  // namespace

void arc_field_integrand(double phi, double *values, void *data) {
   angle_integrand(static_cast<const field_param *>(data), phi, std::cos(phi), std::sin(phi),
                   values);
}

double coil::arc_integration_to(double a, double b, const field_param *p, field_sum *sum,
                                double eps) {
   const int n = integrand_components(p);
   if (n == 0) return 0.0;
   double work[5 * ADAPTIVE_1D_WORK_PER_COMPONENT], r[5];
   adaptive_1D_integration(n, arc_field_integrand, a, b, eps, r, work,
                           const_cast<field_param *>(p));
   return add_integrals(p, r, sum);
}

void coil::tabulate_angle_points(double a, double b, _ANGLE_POINTS *t) {
   double phi[ADAPTIVE_MAX_POINTS];
   adaptive_1D_abscissas(a, b, phi);
   t->a = a, t->b = b;
   for (int k = 0; k < ADAPTIVE_MAX_POINTS; k++)
      t->cos_phi[k] = std::cos(phi[k]), t->sin_phi[k] = std::sin(phi[k]);
}

double coil::arc_integration_tabulated(const _ANGLE_POINTS *t, const field_param *p,
                                       field_sum *sum, double eps) {
   const int n = integrand_components(p);
   if (n == 0) return 0.0;
   double work[5 * ADAPTIVE_1D_WORK_PER_COMPONENT], r[5];
   _TABULATED_ANGLES data = {p, t};
   adaptive_1D_integration_indexed(n, tabulated_angle_integrand, t->a, t->b, eps, r, work, &data);
   return add_integrals(p, r, sum);
}

double arc_integration(double a, double b, const field_param *param, field_sum *sum) {
   return arc_integration_to(a, b, param, sum, 1e-06);
}

void field_ARC(const _ARC_RECORD *arc, const double P[3], double A[3], double B[3],
               field_param *param) {
   const _ARC_OPTIONS primary = {false, 1e-06};
   arc_field(arc->center, arc->alpha, arc->beta, arc->radius, arc->axial_w, arc->radial_w,
             arc->phi1, arc->phi2, arc->current, P, param->A_flag ? A : nullptr,
             param->B_flag ? B : nullptr, param->no_integrand_calls, primary);
}

void fldarc_(const double P[3], const double packed[11], const int *IA, const int *IB,
             double A[3], double B[3]) {
   const _ARC_OPTIONS alternative = {true, 1e-05};
   arc_field(packed, packed[4], packed[5], packed[3], packed[8], packed[9], packed[6], packed[7],
             packed[10], P, *IA ? A : nullptr, *IB ? B : nullptr, nullptr, alternative);
}

void fldfarc_(const double P[3], const double packed[9], const int *IA, const int *IB,
              double A[3], double B[3]) {
   double phi1 = packed[6], phi2 = packed[7], current = packed[8];
   const double R0 = packed[3];
   if (phi2 < phi1) std::swap(phi1, phi2), current = -current;
   const _ARC_FRAME frame = arc_frame(packed[4], packed[5]);
   const _ARC_POINT p = arc_point(frame, packed, P);
   double f1, f2;
   relative_span(phi1, phi2, p.azimuth, &f1, &f2);
   field_param param = {};
   set_point_values(&param, p, R0, 1.0);
   double d_sq = param.centre_distance_sq;
   if (f1 * f2 >= 0) d_sq += param.two_R0_rho * (1 - std::max(std::cos(f1), std::cos(f2)));
   double local_A[3] = {0, 0, 0}, local_B[3] = {0, 0, 0};
   // On the filament itself the field has no value: both are 0.
   if (d_sq > (1e-10 * R0) * (1e-10 * R0)) {
      field_sum sum = {};
      field_ARC_line(&param, &sum, f1, f2);
      sums_to_local(sum, p, local_A, local_B);
      for (int k = 0; k < 3; k++) local_A[k] *= 1e-07 * current, local_B[k] *= 1e-07 * current;
   }
   if (*IA) to_global(frame, local_A, A);
   if (*IB == 1) to_global(frame, local_B, B);
}
