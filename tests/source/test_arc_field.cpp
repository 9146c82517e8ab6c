// Arc and filament-arc kernels against the Biot-Savart law integrated over
// the conductor in the test, the ring kernel, and the differential laws.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "source/coil_field_truth.h"
#include "source/coil_kernel_support.h"
#include "source/coil_kernels.h"

namespace {

using Point = std::array<double, 3>;

// 100 A in a 10 x 20 mm section of radius 0.1 m, from 11.5 to 108.9 degrees.
_ARC_RECORD test_arc(double alpha = 0, double beta = 0) {
   _ARC_RECORD a = {};
   a.current = 100.0;
   a.radius = 0.1;
   a.axial_w = 0.02;
   a.radial_w = 0.01;
   a.phi1 = 0.2;
   a.phi2 = 1.9;
   a.alpha = alpha;
   a.beta = beta;
   a.center[0] = 0.3, a.center[1] = -0.1, a.center[2] = 0.05;
   return a;
}

truth::Arc truth_arc(const _ARC_RECORD &a) {
   return {a.radius, a.radial_w, a.axial_w, a.phi1, a.phi2, a.current};
}

// The arc's frame built here: local = Rx(-beta) Rz(-alpha) (global - C).
void rotate_z(double angle, const double *v, double *out) {
   const double c = std::cos(angle), s = std::sin(angle);
   out[0] = c * v[0] - s * v[1], out[1] = s * v[0] + c * v[1], out[2] = v[2];
}
void rotate_x(double angle, const double *v, double *out) {
   const double c = std::cos(angle), s = std::sin(angle);
   out[0] = v[0], out[1] = c * v[1] - s * v[2], out[2] = s * v[1] + c * v[2];
}
void local_to_global(const _ARC_RECORD &a, const double *v, double *out, bool move) {
   double t[3];
   rotate_x(a.beta, v, t);
   rotate_z(a.alpha, t, out);
   if (move)
      for (int k = 0; k < 3; k++) out[k] += a.center[k];
}

// Truth at the local point x: the conductor integrated in its own frame.
void arc_truth(const _ARC_RECORD &a, const double *x, double *P, double *A, double *B,
               int angle_pieces = 64) {
   double Al[3], Bl[3];
   truth::arc_field(truth_arc(a), x, Al, Bl, angle_pieces, 4);
   local_to_global(a, x, P, true);
   local_to_global(a, Al, A, false);
   local_to_global(a, Bl, B, false);
}

void primary(const _ARC_RECORD &a, const double *P, double *A, double *B) {
   field_param param = {};
   param.A_flag = param.B_flag = 1;
   field_ARC(&a, P, A, B, &param);
}

void alternative(const _ARC_RECORD &a, const double *P, double *A, double *B) {
   const double packed[11] = {a.center[0], a.center[1], a.center[2], a.radius,   a.alpha,  a.beta,
                              a.phi1,      a.phi2,      a.axial_w,   a.radial_w, a.current};
   const int one = 1;
   fldarc_(P, packed, &one, &one, A, B);
}

void filament(const _ARC_RECORD &a, const double *P, double *A, double *B) {
   const double packed[9] = {a.center[0], a.center[1], a.center[2], a.radius, a.alpha,
                             a.beta,      a.phi1,      a.phi2,      a.current};
   const int one = 1;
   fldfarc_(P, packed, &one, &one, A, B);
}

// Local points: beside the section, inside the span and beyond its ends,
// above it, on the axis, at the centre, and far off.
const Point near_points[] = {{0.12, 0.05, 0.0},  {0.0, 0.12, 0.015}, {0.05, 0.05, 0.03},
                             {0.08, -0.02, 0.0}, {0.1, 0.0, 0.0},    {-0.02, 0.115, -0.02},
                             {0.0, 0.0, 0.05},   {0.0, 0.0, 0.0},    {0.3, 0.2, -0.1}};

TEST(ArcField, MatchesBiotSavartOverTheConductor) {
   for (const auto &frame : {std::array<double, 2>{0, 0}, {0.7, -0.4}}) {
      const _ARC_RECORD a = test_arc(frame[0], frame[1]);
      for (const Point &x : near_points) {
         SCOPED_TRACE(testing::Message() << frame[0] << ": " << x[0] << " " << x[1] << " " << x[2]);
         double P[3], A[3], B[3], At[3], Bt[3];
         arc_truth(a, x.data(), P, At, Bt);
         primary(a, P, A, B);
         EXPECT_LT(truth::relative_difference(A, At), 1e-5);
         EXPECT_LT(truth::relative_difference(B, Bt), 1e-5);
      }
   }
}

// At five widths and more the alternative kernel (shrunk section, its own
// decomposition) agrees with the primary one.
TEST(ArcField, AlternativeKernelAgreesAwayFromTheConductor) {
   const _ARC_RECORD a = test_arc(0.3, 0.2);
   for (const Point &x : {Point{0.05, 0.05, 0.03}, Point{0.0, 0.0, 0.0}, Point{0.3, 0.2, -0.1},
                          Point{-0.1, -0.05, 0.1}, Point{0.0, 0.0, 0.12}}) {
      double P[3], A[3], B[3], Aa[3], Ba[3];
      local_to_global(a, x.data(), P, true);
      primary(a, P, A, B);
      alternative(a, P, Aa, Ba);
      EXPECT_LT(truth::relative_difference(Aa, A), 1e-4);
      EXPECT_LT(truth::relative_difference(Ba, B), 1e-4);
   }
}

TEST(ArcField, FilamentArcMatchesTheLineIntegral) {
   const _ARC_RECORD a = test_arc(-1.1, 0.5);
   for (const Point &x : near_points) {
      if (x[0] == 0.1 && x[1] == 0.0) continue;   // an end of the filament
      double Al[3], Bl[3], P[3], At[3], Bt[3], A[3], B[3];
      truth::filament_arc_field(a.radius, a.phi1, a.phi2, a.current, x.data(), Al, Bl);
      local_to_global(a, x.data(), P, true);
      local_to_global(a, Al, At, false);
      local_to_global(a, Bl, Bt, false);
      filament(a, P, A, B);
      EXPECT_LT(truth::relative_difference(A, At), 1e-6);
      EXPECT_LT(truth::relative_difference(B, Bt), 1e-6);
   }
   // On the filament itself both are 0.
   double P[3], A[3], B[3];
   const double on[3] = {0.1 * std::cos(1.0), 0.1 * std::sin(1.0), 0.0};
   local_to_global(a, on, P, true);
   filament(a, P, A, B);
   EXPECT_EQ(truth::norm(A) + truth::norm(B), 0.0);
}

// Beyond the filament limit the arc is its filament arc.
TEST(ArcField, FarArcIsItsFilamentArc) {
   const _ARC_RECORD a = test_arc(0.4, 0.0);
   const double x[3] = {12.0, -3.0, 4.0};   // limit: 1000 * 10 mm
   double P[3], A[3], B[3], Af[3], Bf[3];
   local_to_global(a, x, P, true);
   primary(a, P, A, B);
   filament(a, P, Af, Bf);
   EXPECT_LT(truth::relative_difference(A, Af), 1e-12);
   EXPECT_LT(truth::relative_difference(B, Bf), 1e-12);
}

// A full turn is the ring of the same section: A_rho and B_phi vanish.
TEST(ArcField, FullTurnIsTheRing) {
   _ARC_RECORD a = test_arc();
   a.phi1 = 0.0, a.phi2 = 2 * truth::PI;
   for (const Point &x :
        {Point{0.12, 0.05, 0.0}, Point{0.03, 0.04, 0.03}, Point{-0.2, 0.1, -0.05}}) {
      double P[3], A[3], B[3];
      local_to_global(a, x.data(), P, true);
      primary(a, P, A, B);
      const double r = std::hypot(x[0], x[1]);
      field_param param = {};
      param.A_flag = param.B_flag = 1;
      double rA, Br, Bz;
      field_LOOP(r, x[2], a.radius, 0.0, a.radial_w, a.axial_w, a.current, &rA, &Br, &Bz, &param);
      const double c = x[0] / r, s = x[1] / r;
      const double Ar[3] = {-rA / r * s, rA / r * c, 0.0}, Br3[3] = {Br * c, Br * s, Bz};
      EXPECT_LT(truth::relative_difference(A, Ar), 1e-5);
      EXPECT_LT(truth::relative_difference(B, Br3), 1e-5);
      EXPECT_LT(std::fabs(A[0] * c + A[1] * s), 1e-5 * truth::norm(A));   // A_rho
      EXPECT_LT(std::fabs(B[1] * c - B[0] * s), 1e-5 * truth::norm(B));   // B_phi
   }
}

// An arc given from its end to its start carries the current the other way.
TEST(ArcField, ReversedSpanIsTheReversedCurrent) {
   const _ARC_RECORD a = test_arc(0.2, 0.1);
   _ARC_RECORD r = a;
   std::swap(r.phi1, r.phi2);
   r.current = -a.current;
   for (const Point &x : {Point{0.12, 0.05, 0.0}, Point{0.0, 0.0, 0.02}, Point{5, 7, 9}}) {
      double P[3], A[3], B[3], Ar[3], Br[3];
      local_to_global(a, x.data(), P, true);
      for (auto kernel : {primary, alternative, filament}) {
         kernel(a, P, A, B);
         kernel(r, P, Ar, Br);
         EXPECT_LT(truth::relative_difference(Ar, A), 1e-14);
         EXPECT_LT(truth::relative_difference(Br, B), 1e-14);
      }
   }
}

TEST(ArcField, DecompositionRows) {
   // A span symmetric about the point: only symmetric halves, so A_rho and
   // B_phi are exactly 0 (the point sits at azimuth 0, where they are A_x
   // and B_y).
   _ARC_RECORD a = test_arc();
   a.center[0] = a.center[1] = a.center[2] = 0;
   a.phi1 = -0.5, a.phi2 = 0.5;
   const double P[3] = {0.13, 0.0, 0.01};
   double A[3], B[3];
   primary(a, P, A, B);
   EXPECT_EQ(A[0], 0.0);
   EXPECT_EQ(B[1], 0.0);
   EXPECT_NE(A[1], 0.0);
   // A span shorter than 1e-4 rad contributes nothing at a near point.
   a.phi1 = 0.3, a.phi2 = 0.3 + 0.9e-4;
   const double Q[3] = {0.1 * std::cos(0.3) + 0.01, 0.1 * std::sin(0.3), 0.0};
   primary(a, Q, A, B);
   EXPECT_EQ(truth::norm(A) + truth::norm(B), 0.0);
   // Pieces of at most a quarter turn.
   EXPECT_EQ(coil::arc_piece_count(truth::PI), 2);
   EXPECT_EQ(coil::arc_piece_count(295 * truth::PI / 180), 4);
   EXPECT_EQ(coil::arc_piece_count(truth::PI / 2 + 0.5e-4), 1);
   EXPECT_EQ(coil::arc_piece_count(0.01), 1);
}

// The angle integral over a fixed interval read from its table of cosines
// and sines is the integral that evaluates them at each point: the same
// points, the same steps, the same sums, for plain intervals and symmetric
// halves, next to the section and inside it.
TEST(ArcField, TabulatedAnglesGiveTheDirectIntegral) {
   coil::_ANGLE_POINTS points;
   coil::tabulate_angle_points(0.02, 1.3, &points);
   const double R0 = 0.1, RW = 0.01, AW = 0.02;
   for (const auto &rz : {std::array<double, 2>{0.112, 0.004}, {0.101, -0.003}, {0.03, 0.04}}) {
      for (int half : {0, 1}) {
         SCOPED_TRACE(testing::Message() << rz[0] << " " << rz[1] << " half " << half);
         int direct_calls = 0, tabulated_calls = 0;
         field_param param = {};
         param.A_flag = param.B_flag = 1;
         param.symmetric_half = half;
         param.rho = rz[0], param.rho_sq = rz[0] * rz[0];
         param.R0 = R0, param.R0_sq = R0 * R0, param.two_R0_rho = 2 * R0 * rz[0];
         param.z = rz[1], param.z_sq = rz[1] * rz[1];
         coil::set_cross_section_values(&param, RW, AW);
         field_sum direct = {}, tabulated = {};
         param.no_integrand_calls = &direct_calls;
         coil::arc_integration_to(0.02, 1.3, &param, &direct, 1e-6);
         param.no_integrand_calls = &tabulated_calls;
         coil::arc_integration_tabulated(&points, &param, &tabulated, 1e-6);
         EXPECT_EQ(tabulated_calls, direct_calls);
         const double d[5] = {direct.A_rho, direct.A_phi, direct.B_z, direct.B_rho, direct.B_phi};
         const double t[5] = {tabulated.A_rho, tabulated.A_phi, tabulated.B_z, tabulated.B_rho,
                              tabulated.B_phi};
         for (int k = 0; k < 5; k++) EXPECT_NEAR(t[k], d[k], 1e-13 * std::fabs(d[1]));
         EXPECT_NE(d[1], 0.0);
      }
   }
}

// B is free of divergence, and the curl of A is B, at points off the
// conductor (an open arc's B itself carries a curl).
TEST(ArcField, FieldIsTheCurlOfItsPotential) {
   const _ARC_RECORD a = test_arc(0.5, 0.3);
   for (const Point &x : {Point{0.12, 0.05, 0.0}, Point{0.05, 0.05, 0.03}, Point{0.0, 0.0, 0.02}}) {
      double P[3], A[3], B[3], div, curl[3], unused;
      local_to_global(a, x.data(), P, true);
      primary(a, P, A, B);
      const double distance = 0.015, h = 1e-2 * distance;
      truth::div_and_curl(
          [&](const double *Q, double *Bq) {
             double Aq[3];
             primary(a, Q, Aq, Bq);
          },
          P, h, &div, curl);
      EXPECT_LT(std::fabs(div) * distance, 1e-3 * truth::norm(B));
      truth::div_and_curl(
          [&](const double *Q, double *Aq) {
             double Bq[3];
             primary(a, Q, Aq, Bq);
          },
          P, h, &unused, curl);
      EXPECT_LT(truth::relative_difference(curl, B), 1e-3);
   }
}

}   // namespace
