// Straight bar and filament kernels against the Biot-Savart law integrated
// in the test, closed forms of the filament and the differential laws.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "source/coil_field_truth.h"
#include "source/coil_kernels.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

const double MU0 = 4e-7 * truth::PI;

// A bar of 40 x 60 mm section, 100 mm long, tilted out of the axes.
_GCE_RECORD tilted_bar(double current = 250.0) {
   _GCE_RECORD g = {};
   g.current = current;
   const double S[3] = {0.01, -0.02, 0.03}, E[3] = {0.07, 0.06, 0.03};   // length 0.1
   for (int k = 0; k < 3; k++) g.start[k] = S[k], g.end[k] = E[k];
   // W1 has a part along the axis that the frame drops; W2 a part along W1.
   const double e3[3] = {0.6, 0.8, 0.0};
   const double w1[3] = {-0.8 * 0.02 + 0.3 * e3[0], 0.6 * 0.02 + 0.3 * e3[1], 0.0};
   const double w2[3] = {0.01 * -0.8, 0.01 * 0.6, 0.03};
   for (int k = 0; k < 3; k++) g.W1[k] = w1[k], g.W2[k] = w2[k];
   SetGCE(&g);
   return g;
}

truth::Bar truth_bar(const _GCE_RECORD &g) {
   // The frame from the card values, built here by Gram-Schmidt.
   truth::Bar b;
   double axis[3], L = 0;
   for (int k = 0; k < 3; k++) axis[k] = g.end[k] - g.start[k], L += axis[k] * axis[k];
   L = std::sqrt(L);
   for (int k = 0; k < 3; k++) b.e3[k] = axis[k] / L, b.C[k] = (g.start[k] + g.end[k]) / 2;
   const double along = g.W1[0] * b.e3[0] + g.W1[1] * b.e3[1] + g.W1[2] * b.e3[2];
   double w[3];
   for (int k = 0; k < 3; k++) w[k] = g.W1[k] - along * b.e3[k];
   b.a = truth::norm(w);
   for (int k = 0; k < 3; k++) b.e1[k] = w[k] / b.a;
   truth::cross(b.e3, b.e1, b.e2);
   b.b = std::fabs(g.W2[0] * b.e2[0] + g.W2[1] * b.e2[1] + g.W2[2] * b.e2[2]);
   b.h = L / 2;
   b.I = g.current;
   return b;
}

// A point at local coordinates (x, y, z) of the bar.
void bar_point(const truth::Bar &b, double x, double y, double z, double *P) {
   for (int k = 0; k < 3; k++) P[k] = b.C[k] + x * b.e1[k] + y * b.e2[k] + z * b.e3[k];
}

void primary(const _GCE_RECORD &g, const double *P, double *A, double *B) {
   field_param param = {};
   param.A_flag = param.B_flag = 1;
   field_GCE(&g, P, A, B, &param);
}

void alternative(const _GCE_RECORD &g, const double *P, double *A, double *B) {
   const double packed[13] = {g.start[0], g.start[1], g.start[2], g.W1[0], g.W1[1],
                              g.W1[2],    g.W2[0],    g.W2[1],    g.W2[2], g.end[0],
                              g.end[1],   g.end[2],   g.current};
   const int one = 1;
   fldgce_(P, packed, &one, &one, A, B);
}

TEST(StraightElement, SetGCEFramesTheCardValues) {
   const _GCE_RECORD g = tilted_bar();
   EXPECT_NEAR(g.length, 0.1, 1e-15);
   EXPECT_NEAR(g.a, 0.02, 1e-15);
   EXPECT_NEAR(g.b, 0.03, 1e-15);
   EXPECT_NEAR(g.area, 4 * 0.02 * 0.03, 1e-16);
   EXPECT_DOUBLE_EQ(g.center[0], 0.04);
   EXPECT_DOUBLE_EQ(g.e3[2], 0.0);   // dust below 1e-7 is cleared
   EXPECT_DOUBLE_EQ(g.e1[2], 0.0);
   EXPECT_NEAR(g.e2[2], 1.0, 1e-15);
}

// Points at least one half-width outside the bar, on every side.
TEST(StraightElement, BarMatchesBiotSavartOutside) {
   const _GCE_RECORD g = tilted_bar();
   const truth::Bar b = truth_bar(g);
   const double points[][3] = {{0.04, 0.0, 0.0},   {0.0, 0.045, 0.01},   {-0.03, -0.05, 0.02},
                               {0.01, 0.0, 0.075}, {0.01, 0.005, -0.08}, {0.06, 0.09, 0.12},
                               {0.2, -0.3, 0.1}};
   for (const auto &x : points) {
      SCOPED_TRACE(testing::Message() << x[0] << " " << x[1] << " " << x[2]);
      double P[3], A[3], B[3], At[3], Bt[3];
      bar_point(b, x[0], x[1], x[2], P);
      primary(g, P, A, B);
      truth::bar_field(b, P, At, Bt, 24, 4);
      EXPECT_LT(truth::relative_difference(A, At), 1e-8);
      EXPECT_LT(truth::relative_difference(B, Bt), 1e-8);
   }
}

// Inside the bar A is the volume integral of 1e-7 J / r, taken here over the
// pyramids with their apex at the point (where 1/r is smooth), so its
// Laplacian is -mu0 J.
TEST(StraightElement, BarInsideHasTheVolumePotential) {
   const _GCE_RECORD g = tilted_bar();
   const truth::Bar b = truth_bar(g);
   const double x[3] = {0.005, -0.011, 0.017};
   const truth::Rule rule = truth::gauss_legendre(24);
   // Each face of the box seen from the point: its distance H and the span
   // [lo, hi] of the two other coordinates relative to the point.
   const double lo[3] = {-b.a - x[0], -b.b - x[1], -b.h - x[2]};
   const double hi[3] = {b.a - x[0], b.b - x[1], b.h - x[2]};
   double integral = 0;
   for (int n = 0; n < 3; n++)
      for (double H : {-lo[n], hi[n]}) {
         const int i = (n + 1) % 3, j = (n + 2) % 3;
         for (int p = 0; p < 24; p++)
            for (int q = 0; q < 24; q++) {
               const double s = (lo[i] + hi[i]) / 2 + (hi[i] - lo[i]) / 2 * rule.x[p];
               const double t = (lo[j] + hi[j]) / 2 + (hi[j] - lo[j]) / 2 * rule.x[q];
               const double w = rule.w[p] * rule.w[q] * (hi[i] - lo[i]) * (hi[j] - lo[j]) / 4;
               integral += 0.5 * H * w / std::sqrt(H * H + s * s + t * t);
            }
      }
   const double J = g.current / (4 * b.a * b.b);
   double P[3], A[3], B[3];
   bar_point(b, x[0], x[1], x[2], P);
   primary(g, P, A, B);
   for (int k = 0; k < 3; k++)
      EXPECT_NEAR(A[k], 1e-7 * J * integral * b.e3[k], 1e-6 * 1e-7 * J * integral);

   const double h = 1e-4;
   double laplacian = 0;
   for (int i = 0; i < 3; i++) {
      double Q[3] = {P[0], P[1], P[2]}, Ap[3], Am[3], Bq[3];
      Q[i] += h;
      primary(g, Q, Ap, Bq);
      Q[i] -= 2 * h;
      primary(g, Q, Am, Bq);
      laplacian += (Ap[0] + Am[0] - 2 * A[0]) * b.e3[0] + (Ap[1] + Am[1] - 2 * A[1]) * b.e3[1];
   }
   laplacian /= h * h;
   EXPECT_NEAR(laplacian, -MU0 * J, 1e-6 * MU0 * J);
}

// The centre, the axis line beyond the ends, faces, edges and corners.
TEST(StraightElement, SingularPlacesGiveFiniteValuesInBothKernels) {
   const _GCE_RECORD g = tilted_bar(-100.0);
   const truth::Bar b = truth_bar(g);
   struct Case {
      double x, y, z;
      bool B_zero;
   } cases[] = {
       {0, 0, 0, true},           {0, 0, 0.08, true},          {0, 0, -0.3, true},
       {0, 0, 0.05, false},       {0.02, 0, 0, false},         {0.02, 0.03, 0, false},
       {0.02, 0.03, 0.05, false}, {-0.02, 0.01, -0.05, false},
   };
   for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
      double P[3], A[3], B[3];
      bar_point(b, c.x, c.y, c.z, P);
      for (auto kernel : {primary, alternative}) {
         kernel(g, P, A, B);
         for (int k = 0; k < 3; k++) ASSERT_TRUE(std::isfinite(A[k]) && std::isfinite(B[k]));
         // A lies along the current's axis, against it for a negative current.
         const double along = A[0] * b.e3[0] + A[1] * b.e3[1] + A[2] * b.e3[2];
         EXPECT_NEAR(truth::norm(A), std::fabs(along), 1e-12 * truth::norm(A));
         EXPECT_LT(along, 0.0);
         if (c.B_zero) {
            EXPECT_LT(truth::norm(B), 1e-17);
         }
      }
   }
}

// Away from the bar the two kernels differ only by the shrinking of the
// alternative one: 1e-6 m off each half-width and off the half-length, a
// few parts in 1e7 of this 4 m bar.
TEST(StraightElement, AlternativeKernelAgreesAwayFromTheBar) {
   _GCE_RECORD g = {};
   g.current = 40.0;
   g.start[2] = -2.0, g.end[2] = 2.0;
   g.W1[0] = 0.02, g.W2[1] = 0.03;
   SetGCE(&g);
   for (const auto &P :
        {std::array<double, 3>{0.3, 0.0, 0.0}, {0.2, 0.25, -0.5}, {0.1, -0.4, 1.2}}) {
      double A[3], B[3], Aa[3], Ba[3];
      primary(g, P.data(), A, B);
      alternative(g, P.data(), Aa, Ba);
      EXPECT_LT(truth::relative_difference(Aa, A), 1e-6);
      EXPECT_LT(truth::relative_difference(Ba, B), 1e-6);
   }
}

// An open current has a curl-carrying Biot-Savart field, so outside the bar
// the checks are div B = 0 and curl A = B.
TEST(StraightElement, BarFieldIsTheCurlOfItsPotential) {
   const _GCE_RECORD g = tilted_bar();
   const truth::Bar b = truth_bar(g);
   for (const auto &x : {std::array<double, 3>{0.05, 0.0, 0.0}, {0.03, 0.06, 0.07}}) {
      double P[3], A[3], B[3], div, curl[3], unused;
      bar_point(b, x[0], x[1], x[2], P);
      primary(g, P, A, B);
      const double distance = 0.02, h = 1e-4 * distance;
      truth::div_and_curl(
          [&](const double *Q, double *Bq) {
             double Aq[3];
             primary(g, Q, Aq, Bq);
          },
          P, h, &div, curl);
      EXPECT_LT(std::fabs(div) * distance, 1e-6 * truth::norm(B));
      truth::div_and_curl(
          [&](const double *Q, double *Aq) {
             double Bq[3];
             primary(g, Q, Aq, Bq);
          },
          P, h, &unused, curl);
      EXPECT_LT(truth::relative_difference(curl, B), 1e-6);
   }
}

// The straight filament against mu0 I/(4 pi rho) (cos t1 - cos t2) and the
// integral of 1/r along it.
TEST(StraightElement, FilamentMatchesItsClosedForm) {
   const double S[3] = {0.1, 0.2, -0.3}, E[3] = {0.4, -0.2, 0.5}, I = 37.0;
   const double packed[7] = {S[0], S[1], S[2], E[0], E[1], E[2], I};
   const double points[][3] = {{0.0, 0.0, 0.0}, {1.0, 2.0, 3.0}, {0.3, 0.1, 0.1}, {-2, 0.5, 7}};
   double u[3], L = 0;
   for (int k = 0; k < 3; k++) u[k] = E[k] - S[k], L += u[k] * u[k];
   L = std::sqrt(L);
   for (int k = 0; k < 3; k++) u[k] /= L;
   for (const auto &P : points) {
      double d1[3], d2[3];
      for (int k = 0; k < 3; k++) d1[k] = P[k] - S[k], d2[k] = P[k] - E[k];
      const double s1 = d1[0] * u[0] + d1[1] * u[1] + d1[2] * u[2];
      const double s2 = d2[0] * u[0] + d2[1] * u[1] + d2[2] * u[2];
      double foot[3];
      for (int k = 0; k < 3; k++) foot[k] = d1[k] - s1 * u[k];
      const double rho = truth::norm(foot);
      const double cos1 = s1 / truth::norm(d1), cos2 = s2 / truth::norm(d2);
      const double Bmag = MU0 * I / (4 * truth::PI * rho) * (cos1 - cos2);
      double phi_hat[3];
      truth::cross(u, foot, phi_hat);
      const double Amag = 1e-7 * I * (std::asinh(s1 / rho) - std::asinh(s2 / rho));
      double A[3], B[3];
      const int a_flag = 1, b_flag = 1;
      fldfgce_(P, packed, &a_flag, &b_flag, A, B);
      for (int k = 0; k < 3; k++) {
         EXPECT_NEAR(B[k], Bmag * phi_hat[k] / rho, 1e-12 * std::fabs(Bmag));
         EXPECT_NEAR(A[k], Amag * u[k], 1e-12 * std::fabs(Amag));
      }
   }
}

TEST(StraightElement, FilamentOnItsLine) {
   const double packed[7] = {0, 0, -1, 0, 0, 1, 5.0};
   const int one = 1;
   double A[3], B[3];
   const double beyond[3] = {0, 0, 3};
   fldfgce_(beyond, packed, &one, &one, A, B);
   EXPECT_EQ(truth::norm(B), 0.0);
   EXPECT_NEAR(A[2], 5e-7 * std::log(2.0), 1e-20);   // ln((3 + 1)/(3 - 1))
   const double on[3] = {0, 0, 0.25};
   fldfgce_(on, packed, &one, &one, A, B);
   EXPECT_EQ(truth::norm(A), 0.0);
   EXPECT_EQ(truth::norm(B), 0.0);
   // IA = 5 leaves A alone.
   double kept[3] = {7, 8, 9};
   const int five = 5;
   fldfgce_(beyond, packed, &five, &one, kept, B);
   EXPECT_EQ(kept[0], 7.0);
}

// Far beyond the limit the bar is its axis filament. A short, wide bar seen
// broadside subtends a small angle there and must still have its potential.
TEST(StraightElement, FarBarIsItsAxisFilament) {
   _GCE_RECORD g = {};
   g.current = 3.0;
   g.end[0] = 0.01;   // 10 mm long, 100 mm wide
   g.W1[1] = 0.05;
   g.W2[2] = 0.05;
   SetGCE(&g);
   const truth::Rule rule = truth::gauss_legendre(12);
   for (const auto &P : {std::array<double, 3>{0.005, 0, 60.0}, {90.0, 1.0, 2.0}}) {
      double A[3], B[3], At[3] = {0, 0, 0}, Bt[3] = {0, 0, 0};
      primary(g, P.data(), A, B);
      const double J[3] = {g.current, 0, 0};
      for (int i = 0; i < 12; i++) {
         const double q[3] = {0.005 + 0.005 * rule.x[i], 0, 0};
         truth::add_element(P.data(), q, J, 0.005 * rule.w[i], At, Bt);
      }
      EXPECT_LT(truth::relative_difference(A, At), 1e-12);
      EXPECT_LT(truth::relative_difference(B, Bt), 1e-12);
   }
}

TEST(StraightElement, SmallFilamentLimitOnlyMovesThePrimaryKernel) {
   const _GCE_RECORD g = tilted_bar();
   const truth::Bar b = truth_bar(g);
   const double saved = LINE_APP_LIMIT;
   LINE_APP_LIMIT = 2.0;
   double P[3], A[3], B[3], Aa[3], Ba[3], At[3], Bt[3];
   bar_point(b, 0.07, 0.0, 0.0, P);   // 2.3 half-widths from the axis
   primary(g, P, A, B);
   alternative(g, P, Aa, Ba);
   LINE_APP_LIMIT = saved;
   truth::bar_field(b, P, At, Bt, 24, 4);
   EXPECT_GT(truth::relative_difference(B, Bt), 1e-4);   // the filament's error
   EXPECT_LT(truth::relative_difference(Ba, Bt), 1e-4);
}

TEST(StraightElement, CoincidentEdgeEndsStopTheRun) {
   ScratchDirectory dir;
   const ChildResult r = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      const double p[2] = {0.3, -0.2};
      double result[2];
      inverse_r_integral_line(p, p, 0.5, result);
   });
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("Edge of element is ZERO\n"), std::string::npos);
   EXPECT_NE(read_whole_file(dir.file("check")).find("Edge of element is ZERO\n"),
             std::string::npos);
}

}   // namespace
