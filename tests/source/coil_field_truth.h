// source/coil_field_truth.h
// Independent truth for the coil field kernels: Gauss-Legendre rules of any
// order (Newton on the Legendre recurrence), the Biot-Savart law integrated
// over a bar, an arc of rectangular section and a filament arc by composite
// tensor rules, the filament ring in Carlson's forms of the elliptic
// integrals, and central differences for div B and curl B. Nothing here
// calls the kernels under test.
#ifndef ZENDREL_TESTS_SOURCE_COIL_FIELD_TRUTH_H
#define ZENDREL_TESTS_SOURCE_COIL_FIELD_TRUTH_H

#include <boost/math/special_functions/ellint_rd.hpp>
#include <boost/math/special_functions/ellint_rf.hpp>
#include <cmath>
#include <functional>
#include <vector>

namespace truth {

const double MU0_OVER_4PI = 1e-7;
const double PI = 3.14159265358979323846;

struct Rule {
   std::vector<double> x, w;   // on [-1, 1]
};

inline Rule gauss_legendre(int n) {
   Rule r;
   r.x.resize(n), r.w.resize(n);
   for (int i = 0; i < n; i++) {
      long double x = std::cos(PI * (i + 0.75) / (n + 0.5)), dp = 0;
      for (int it = 0; it < 100; it++) {
         long double p0 = 1, p1 = x;
         for (int k = 2; k <= n; k++) {
            const long double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
            p0 = p1, p1 = p2;
         }
         dp = n * (x * p1 - p0) / (x * x - 1);
         const long double dx = p1 / dp;
         x -= dx;
         if (std::fabs(static_cast<double>(dx)) < 1e-19) break;
      }
      r.x[i] = static_cast<double>(x);
      r.w[i] = static_cast<double>(2 / ((1 - x * x) * dp * dp));
   }
   return r;
}

// Composite rule on [a, b]: pieces equal parts, each with the rule.
inline void composite(const Rule &rule, double a, double b, int pieces, std::vector<double> &x,
                      std::vector<double> &w) {
   x.clear(), w.clear();
   const double step = (b - a) / pieces;
   for (int p = 0; p < pieces; p++) {
      const double c = a + (p + 0.5) * step, h = step / 2;
      for (size_t i = 0; i < rule.x.size(); i++)
         x.push_back(c + h * rule.x[i]), w.push_back(h * rule.w[i]);
   }
}

inline void cross(const double *a, const double *b, double *c) {
   c[0] = a[1] * b[2] - a[2] * b[1];
   c[1] = a[2] * b[0] - a[0] * b[2];
   c[2] = a[0] * b[1] - a[1] * b[0];
}

// Adds the field at P of the current element J dV at q.
inline void add_element(const double *P, const double *q, const double *J, double dV, double *A,
                        double *B) {
   const double d[3] = {P[0] - q[0], P[1] - q[1], P[2] - q[2]};
   const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
   double c[3];
   cross(J, d, c);
   for (int k = 0; k < 3; k++) {
      A[k] += MU0_OVER_4PI * J[k] * dV / r;
      B[k] += MU0_OVER_4PI * c[k] * dV / (r * r * r);
   }
}

// A straight bar: centre C, unit frame e1, e2, e3 (e3 along the current),
// half-widths a, b, half-length h, current I.
struct Bar {
   double C[3], e1[3], e2[3], e3[3], a, b, h, I;
};

inline void bar_field(const Bar &bar, const double *P, double *A, double *B, int order = 24,
                      int pieces = 2) {
   const Rule rule = gauss_legendre(order);
   std::vector<double> xs, wx, ys, wy, zs, wz;
   composite(rule, -bar.a, bar.a, pieces, xs, wx);
   composite(rule, -bar.b, bar.b, pieces, ys, wy);
   composite(rule, -bar.h, bar.h, pieces * std::max(1, int(bar.h / bar.a + 0.5)), zs, wz);
   const double J = bar.I / (4 * bar.a * bar.b);
   const double Jv[3] = {J * bar.e3[0], J * bar.e3[1], J * bar.e3[2]};
   for (int k = 0; k < 3; k++) A[k] = B[k] = 0;
   for (size_t i = 0; i < xs.size(); i++)
      for (size_t j = 0; j < ys.size(); j++)
         for (size_t l = 0; l < zs.size(); l++) {
            double q[3];
            for (int k = 0; k < 3; k++)
               q[k] = bar.C[k] + xs[i] * bar.e1[k] + ys[j] * bar.e2[k] + zs[l] * bar.e3[k];
            add_element(P, q, Jv, wx[i] * wy[j] * wz[l], A, B);
         }
}

// An arc in its own frame: centre 0, about z, radius R0 of the section's
// centre line, radial width RW, axial width AW, from phi1 to phi2.
struct Arc {
   double R0, RW, AW, phi1, phi2, I;
};

inline void arc_field(const Arc &arc, const double *P, double *A, double *B, int angle_pieces,
                      int section_pieces = 2, int order = 24) {
   const Rule rule = gauss_legendre(order);
   std::vector<double> rs, wr, zs, wz, ps, wp;
   composite(rule, arc.R0 - arc.RW / 2, arc.R0 + arc.RW / 2, section_pieces, rs, wr);
   composite(rule, -arc.AW / 2, arc.AW / 2, section_pieces, zs, wz);
   composite(rule, arc.phi1, arc.phi2, angle_pieces, ps, wp);
   const double J = arc.I / (arc.RW * arc.AW);
   for (int k = 0; k < 3; k++) A[k] = B[k] = 0;
   for (size_t l = 0; l < ps.size(); l++) {
      const double c = std::cos(ps[l]), s = std::sin(ps[l]);
      const double Jv[3] = {-J * s, J * c, 0.0};
      for (size_t i = 0; i < rs.size(); i++)
         for (size_t j = 0; j < zs.size(); j++) {
            const double q[3] = {rs[i] * c, rs[i] * s, zs[j]};
            add_element(P, q, Jv, wr[i] * wz[j] * wp[l] * rs[i], A, B);
         }
   }
}

// A filament arc of radius R0 in its own frame.
inline void filament_arc_field(double R0, double phi1, double phi2, double I, const double *P,
                               double *A, double *B, int pieces = 64) {
   const Rule rule = gauss_legendre(24);
   std::vector<double> ps, wp;
   composite(rule, phi1, phi2, pieces, ps, wp);
   for (int k = 0; k < 3; k++) A[k] = B[k] = 0;
   for (size_t l = 0; l < ps.size(); l++) {
      const double c = std::cos(ps[l]), s = std::sin(ps[l]);
      const double dl[3] = {-I * s, I * c, 0.0};
      const double q[3] = {R0 * c, R0 * s, 0.0};
      add_element(P, q, dl, R0 * wp[l], A, B);
   }
}

// Complete integrals from m1 = 1 - m without loss: Carlson's R_F and R_D.
inline double K_of(double m1) { return boost::math::ellint_rf(0.0, m1, 1.0); }
inline double E_of(double m, double m1) {
   return boost::math::ellint_rf(0.0, m1, 1.0) - m / 3 * boost::math::ellint_rd(0.0, m1, 1.0);
}

// Incomplete integrals F(phi|m) and E(phi|m) with the complement m1 given
// exactly: Carlson's forms on the amplitude reduced to [-pi/2, pi/2].
inline void incomplete_of(double phi, double m, double m1, double *F, double *E) {
   const double n = std::round(phi / PI), r = phi - n * PI;
   const double s = std::sin(r), c = std::cos(r), delta = c * c + m1 * s * s;
   const double rf = boost::math::ellint_rf(c * c, delta, 1.0);
   const double rd = boost::math::ellint_rd(c * c, delta, 1.0);
   *F = 2 * n * K_of(m1) + s * rf;
   *E = 2 * n * E_of(m, m1) + s * rf - m / 3 * s * s * s * rd;
}

// The filament ring of radius R0 in the plane z = 0, current I: A_phi, B_r,
// B_z at (rho, z), from the textbook closed forms.
struct Ring {
   double A_phi, B_r, B_z;
};
inline Ring filament_ring(double R0, double I, double rho, double z) {
   const double D = (R0 + rho) * (R0 + rho) + z * z, d = (R0 - rho) * (R0 - rho) + z * z;
   const double m = 4 * R0 * rho / D, m1 = d / D;
   const double K = K_of(m1), E = E_of(m, m1);
   const double mu0 = 4e-7 * PI;
   Ring f;
   f.A_phi = mu0 * I / PI * std::sqrt(D) / (2 * rho) * ((1 - m / 2) * K - E);
   f.B_z = mu0 * I / (2 * PI * std::sqrt(D)) * (K + (R0 * R0 - rho * rho - z * z) / d * E);
   f.B_r =
       mu0 * I * z / (2 * PI * rho * std::sqrt(D)) * (-K + (R0 * R0 + rho * rho + z * z) / d * E);
   return f;
}

// Central differences of a field B(x) at P with step h: div B and curl B.
using Field = std::function<void(const double *, double *)>;
inline void div_and_curl(const Field &field, const double *P, double h, double *div,
                         double curl[3]) {
   double d[3][3];   // d[i][j] = dB_j/dx_i
   for (int i = 0; i < 3; i++) {
      double p[3] = {P[0], P[1], P[2]}, q[3] = {P[0], P[1], P[2]}, bp[3], bq[3];
      p[i] += h, q[i] -= h;
      field(p, bp);
      field(q, bq);
      for (int j = 0; j < 3; j++) d[i][j] = (bp[j] - bq[j]) / (2 * h);
   }
   *div = d[0][0] + d[1][1] + d[2][2];
   curl[0] = d[1][2] - d[2][1];
   curl[1] = d[2][0] - d[0][2];
   curl[2] = d[0][1] - d[1][0];
}

inline double norm(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Largest component difference relative to the size of the reference.
inline double relative_difference(const double *v, const double *ref) {
   double worst = 0;
   for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(v[k] - ref[k]));
   return worst / norm(ref);
}

}   // namespace truth

#endif
