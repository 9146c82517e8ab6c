// Ring kernels, of finite section and filaments, against closed forms on
// the axis, the ring's elliptic closed form and the Biot-Savart law over
// the section, and the differential laws of a closed current.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "source/coil_field_truth.h"
#include "source/coil_kernels.h"
#include "support/test_support.h"

namespace {

const double MU0 = 4e-7 * truth::PI;

struct Meridian {
   double rA, Br, Bz;   // r A_phi, B_r, B_z
};

// The ring of radius R0 and section RW x AW at height Zc.
struct Loop {
   double R0, Zc, RW, AW, I;
};

Meridian primary(const Loop &l, double r, double z) {
   field_param param = {};
   param.A_flag = param.B_flag = 1;
   Meridian m;
   field_LOOP(r, z, l.R0, l.Zc, l.RW, l.AW, l.I, &m.rA, &m.Br, &m.Bz, &param);
   return m;
}

Meridian alternative(const Loop &l, double r, double z) {
   double RW = l.RW, AW = l.AW;
   const int first = 1, last = 3;
   Meridian m;
   fldloo_(&r, &z, &l.R0, &l.Zc, &RW, &AW, &l.I, &m.rA, &m.Br, &m.Bz, &first, &last);
   return m;
}

Meridian filament(const Loop &l, double r, double z) {
   Meridian m;
   m.rA = psi_(r, z, l.R0, l.Zc, l.I);
   bring0_(r, z, l.R0, l.Zc, l.I, &m.Br, &m.Bz);
   return m;
}

// Biot-Savart over the section: the filament ring's closed form integrated
// over the radii and heights of the section by composite Gauss rules.
Meridian section_truth(const Loop &l, double r, double z, int pieces = 4) {
   const truth::Rule rule = truth::gauss_legendre(24);
   std::vector<double> rs, wr, zs, wz;
   truth::composite(rule, l.R0 - l.RW / 2, l.R0 + l.RW / 2, pieces, rs, wr);
   truth::composite(rule, l.Zc - l.AW / 2, l.Zc + l.AW / 2, pieces, zs, wz);
   const double J = l.I / (l.RW * l.AW);
   Meridian m = {0, 0, 0};
   for (size_t i = 0; i < rs.size(); i++)
      for (size_t j = 0; j < zs.size(); j++) {
         const truth::Ring f = truth::filament_ring(rs[i], J * wr[i] * wz[j], r, z - zs[j]);
         m.rA += r * f.A_phi, m.Br += f.B_r, m.Bz += f.B_z;
      }
   return m;
}

void expect_close(const Meridian &m, const Meridian &t, double tolerance) {
   const double size = std::hypot(t.Br, t.Bz);
   EXPECT_NEAR(m.rA, t.rA, tolerance * std::fabs(t.rA));
   EXPECT_NEAR(m.Br, t.Br, tolerance * size);
   EXPECT_NEAR(m.Bz, t.Bz, tolerance * size);
}

double on_axis_filament(double R, double I, double z) {
   return MU0 * I * R * R / (2 * std::pow(R * R + z * z, 1.5));
}

TEST(LoopField, FilamentOnTheAxisAndTheHelmholtzPair) {
   const Loop l = {0.1, 0.02, 0, 0, 1.0};
   for (double z : {0.02, -0.3, 0.5, 7.0}) {
      double Br, Bz;
      bring0_(0.0, z, l.R0, l.Zc, l.I, &Br, &Bz);
      EXPECT_EQ(Br, 0.0);
      EXPECT_NEAR(Bz, on_axis_filament(l.R0, l.I, z - l.Zc), 1e-12 * Bz);
      EXPECT_EQ(psi_(0.0, z, l.R0, l.Zc, l.I), 0.0);
   }
   // Two coils at z = +-R/2 give 8 mu0 I / (5 sqrt(5) R) at the centre.
   double Br1, Bz1, Br2, Bz2;
   bring0_(0.0, 0.0, 0.1, 0.05, 1.0, &Br1, &Bz1);
   bring0_(0.0, 0.0, 0.1, -0.05, 1.0, &Br2, &Bz2);
   EXPECT_NEAR(Bz1 + Bz2, 8.99176285573e-6, 1e-12 * 8.99176285573e-6);
   EXPECT_NEAR(Bz1 + Bz2, 8 * MU0 / (5 * std::sqrt(5.0) * 0.1), 1e-12 * 8.99e-6);
}

// Off the axis, near the wire and far from it: the closed form in Carlson's
// integrals near, the line integral far (where the elliptic forms cancel).
TEST(LoopField, FilamentOffTheAxis) {
   const Loop l = {0.1, -0.01, 0, 0, 3.0};
   const double near[][2] = {{0.11, -0.01}, {0.05, 0.02}, {0.2, 0.1}, {0.1, 0.0}, {0.3, -0.4}};
   for (const auto &p : near) {
      const truth::Ring f = truth::filament_ring(l.R0, l.I, p[0], p[1] - l.Zc);
      expect_close(filament(l, p[0], p[1]), {p[0] * f.A_phi, f.B_r, f.B_z}, 1e-12);
   }
   const double far[][2] = {{0.05, 1.0}, {0.01, 3.0}, {2.0, 0.5}};
   for (const auto &p : far) {
      double A[3], B[3];
      const double P[3] = {p[0], 0.0, p[1] - l.Zc};
      truth::filament_arc_field(l.R0, 0, 2 * truth::PI, l.I, P, A, B, 16);
      expect_close(filament(l, p[0], p[1]), {p[0] * A[1], B[0], B[2]}, 1e-9);
   }
}

// A point on the filament: the line on standard output and no field.
TEST(LoopField, PointOnTheFilamentPrintsTheErrorLine) {
   const ChildResult r = run_in_child([] {
      const double rA = psi_(0.1, 0.2, 0.1, 0.2, 5.0);
      double Br = 1, Bz = 1;
      bring0_(0.1, 0.2, 0.1, 0.2, 5.0, &Br, &Bz);
      if (rA != 0.0 || Br != 0.0 || Bz != 0.0) exit(3);
   });
   EXPECT_EQ(r.status, 0);
   EXPECT_EQ(r.out,
             " ***** ERROR IN CELID(PSI) IER=    1 R=      0.1000000 Z=      0.2000000 CR=      "
             "0.1000000 CZ=      0.2000000\n"
             " ***** ERROR IN CELID(BRING) IER=    1 R=      0.1000000 Z=      0.2000000 CR=      "
             "0.1000000 CZ=      0.2000000\n");
}

// On the axis the finite ring is the filament's on-axis field summed over
// its section.
TEST(LoopField, FiniteRingOnTheAxis) {
   const Loop l = {0.1, 0.03, 0.01, 0.02, 50.0};
   const truth::Rule rule = truth::gauss_legendre(24);
   for (double z : {0.03, 0.0, -0.2, 0.045}) {
      double Bz = 0;
      for (int i = 0; i < 24; i++)
         for (int j = 0; j < 24; j++) {
            const double R = l.R0 + l.RW / 2 * rule.x[i], zc = l.Zc + l.AW / 2 * rule.x[j];
            Bz += rule.w[i] * rule.w[j] / 4 * on_axis_filament(R, l.I, z - zc);
         }
      for (auto kernel : {primary, alternative}) {
         const Meridian m = kernel(l, 0.0, z);
         EXPECT_EQ(m.rA, 0.0);
         EXPECT_EQ(m.Br, 0.0);
         EXPECT_NEAR(m.Bz, Bz, (kernel == primary ? 1e-12 : 1e-5) * Bz);
      }
   }
}

TEST(LoopField, FiniteRingNearAndFar) {
   const Loop l = {0.1, 0.0, 0.01, 0.02, 100.0};
   const double points[][2] = {{0.12, 0.0}, {0.1, 0.025}, {0.085, -0.02}, {0.05, 0.03},
                               {0.3, -0.1}, {0.02, 0.05}, {5.0, 5.0},     {12.0, -3.0}};
   for (const auto &p : points) {
      SCOPED_TRACE(testing::Message() << p[0] << " " << p[1]);
      const Meridian t = section_truth(l, p[0], p[1]);
      expect_close(primary(l, p[0], p[1]), t, 1e-5);
      if (std::hypot(p[0] - l.R0, p[1]) >= 5 * l.AW)
         expect_close(alternative(l, p[0], p[1]), t, 1e-4);
   }
}

// Beyond the limit the ring is a filament in complete elliptic integrals;
// where their parameter falls below 1e-6, the dipole. The alternative
// kernel (limit 10000 widths) takes the same dipole even for a parameter
// below 4.4e-16. Truth: the line integral of every filament of the section
// (the elliptic forms cancel out there).
Meridian section_line_truth(const Loop &l, double r, double z) {
   const truth::Rule rule = truth::gauss_legendre(12);
   Meridian t = {0, 0, 0};
   for (int i = 0; i < 12; i++)
      for (int j = 0; j < 12; j++) {
         const double R = l.R0 + l.RW / 2 * rule.x[i], zc = l.Zc + l.AW / 2 * rule.x[j];
         const double P[3] = {r, 0.0, z - zc};
         double A[3], B[3];
         truth::filament_arc_field(R, 0, 2 * truth::PI, l.I * rule.w[i] * rule.w[j] / 4, P, A, B,
                                   4);
         t.rA += r * A[1], t.Br += B[0], t.Bz += B[2];
      }
   return t;
}

TEST(LoopField, FarRingIsAFilamentOrADipole) {
   const Loop l = {0.1, 0.0, 0.02, 0.01, 7.0};   // limit 10 m; 200 m for the alternative
   const struct {
      Meridian (*kernel)(const Loop &, double, double);
      double r, z;
   } cases[] = {{primary, 11.0, 4.0},       {primary, 0.01, 50.0},
                {primary, 1e-6, 30.0},      {alternative, 250.0, 100.0},
                {alternative, 0.01, 500.0}, {alternative, 1e-6, 300.0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << c.r << " " << c.z);
      const Meridian t = section_line_truth(l, c.r, c.z), m = c.kernel(l, c.r, c.z);
      const double size = std::hypot(t.Br, t.Bz);
      EXPECT_NEAR(m.Br, t.Br, 1e-5 * size);
      EXPECT_NEAR(m.Bz, t.Bz, 1e-5 * size);
      if (c.r > 1e-5 * c.z) {
         EXPECT_NEAR(m.rA, t.rA, 1e-5 * std::fabs(t.rA));
      } else {
         // Within 1e-5 |z| of the axis a point counts as on it: no B_r, no A.
         EXPECT_EQ(m.Br, 0.0);
         EXPECT_EQ(m.rA, 0.0);
      }
   }
}

// A closed current: div B = 0 and curl B = 0 off the conductor, and B is the
// curl of A = (r A_phi)/r^2 (-y, x, 0).
void cartesian(const Meridian &m, const double *P, double *A, double *B) {
   const double r = std::hypot(P[0], P[1]);
   const double c = P[0] / r, s = P[1] / r;
   A[0] = -m.rA / r * s, A[1] = m.rA / r * c, A[2] = 0;
   B[0] = m.Br * c, B[1] = m.Br * s, B[2] = m.Bz;
}

TEST(LoopField, FieldIsSolenoidalIrrotationalAndTheCurlOfA) {
   const Loop finite = {0.1, 0.01, 0.01, 0.02, 100.0}, thin = {0.1, 0.01, 0.0, 0.0, 100.0};
   const struct {
      const Loop *loop;
      Meridian (*kernel)(const Loop &, double, double);
      double step, tolerance;
   } cases[] = {{&finite, primary, 1e-2, 1e-3},
                {&finite, alternative, 1e-2, 1e-3},
                {&thin, filament, 1e-4, 1e-6}};
   for (const auto &c : cases) {
      for (const auto &x : {std::array<double, 3>{0.09, 0.06, 0.04}, {0.02, -0.03, 0.05}}) {
         const double distance = 0.015, h = c.step * distance;
         const auto field = [&](const double *Q, double *A, double *B) {
            cartesian(c.kernel(*c.loop, std::hypot(Q[0], Q[1]), Q[2]), Q, A, B);
         };
         double A[3], B[3], div, curl[3], unused;
         field(x.data(), A, B);
         truth::div_and_curl(
             [&](const double *Q, double *Bq) {
                double Aq[3];
                field(Q, Aq, Bq);
             },
             x.data(), h, &div, curl);
         EXPECT_LT(std::fabs(div) * distance, c.tolerance * truth::norm(B));
         EXPECT_LT(truth::norm(curl) * distance, c.tolerance * truth::norm(B));
         truth::div_and_curl(
             [&](const double *Q, double *Aq) {
                double Bq[3];
                field(Q, Aq, Bq);
             },
             x.data(), h, &unused, curl);
         EXPECT_LT(truth::relative_difference(curl, B), c.tolerance);
      }
   }
}

}   // namespace
