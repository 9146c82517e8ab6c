// B-H curves: the lookups against values worked out by hand on the curve
// (0, 0), (100, 1), (1000, 1.5); the derivatives against central differences
// and the co-energy against a quadrature of H dB on a curve of 200 points;
// and the reader's checks, with the card that fails.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "curve_fixture.h"
#include "io/block_reader_run.h"
#include "material/bh_curve.h"

TEST(BHCurve, SegmentSearch) {
   const double v[] = {0.0, 1.0, 1.5};
   const struct {
      double x;
      int    k;
   } cases[] = {{-1.0, 1}, {0.0, 1}, {0.5, 1}, {1.0, 2}, {1.2, 2}, {1.5, 2}, {3.0, 2}};
   for (const auto &c : cases) EXPECT_EQ(get_pointer_in_B_H_curve(3, v, c.x), c.k) << c.x;
   // Nine evenly spaced points put every segment in reach, so the search has to land right in the
   // interior as well as at the ends.
   const double w[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
   for (int j = 0; j < 8; j++) {
      EXPECT_EQ(get_pointer_in_B_H_curve(9, w, j), j + 1);   // a point starts its segment
      EXPECT_EQ(get_pointer_in_B_H_curve(9, w, j + 0.5), j + 1);
   }
}

TEST(BHCurve, HandCheckedVectorLookups) {
   std::unique_ptr<TEST_CURVE> c(three_point_curve());
   const B_H_CURVE *curve = &c->curve;
   // The stored energy is the co-energy, the integral of B dH by trapezoids: (0 + 1) / 2 * 100 =
   // 50, then 50 + (1 + 1.5) / 2 * 900 = 1175.
   EXPECT_EQ(c->energy, (std::vector<double>{0.0, 50.0, 1175.0}));

   // Both directions have unit length, so scaling one by b gives a vector with |B| = b.
   const double x[3] = {1, 0, 0}, slant[3] = {0.6, 0.8, 0.0};
   // At |B| = 1.25 the slope is 900 / 0.5 = 1800, H = 100 + 0.25 * 1800 = 550 and the secant is
   // 550 / 1.25 = 440. At 2.0 the last segment is extended: 1000 + 0.5 * 1800 = 1900, secant 950.
   const struct {
      const char   *what;
      double        b;          // |B|
      const double *direction;
      double        H, nu, s;   // |H|, secant and clamped slope
   } cases[] = {
      {"first segment", 0.5, x, 50.0, 100.0, 100.0},
      {"second segment", 1.25, x, 550.0, 440.0, 1800.0},
      {"second segment, slanted", 1.25, slant, 550.0, 440.0, 1800.0},
      {"beyond the last point", 2.0, x, 1900.0, 950.0, 1800.0},
   };
   for (const auto &k : cases) {
      SCOPED_TRACE(k.what);
      double B[3], H[3], dHdB[3][3], expected[3][3];
      for (int i = 0; i < 3; i++) B[i] = k.b * k.direction[i];
      H_and_dHdB(curve, B, H, dHdB);
      for (int i = 0; i < 3; i++) EXPECT_NEAR(H[i], k.H * k.direction[i], 1e-9);
      // The expected matrix has the slope s along B and the secant nu across it. On the first
      // segment, which passes through the origin, the two agree and the matrix is a multiple of
      // the identity.
      isotropic_matrix(k.nu, k.s, k.direction, expected);
      expect_matrix(dHdB, expected, 1e-9);
      double nu[3], H2[3];
      // The secant lookup must give the same H as the derivative lookup, and the same reluctivity
      // on all three axes.
      H_and_nu(curve, B, H2, nu);
      for (int i = 0; i < 3; i++) {
         EXPECT_NEAR(nu[i], k.nu, 1e-12);
         EXPECT_NEAR(H2[i], H[i], 1e-9);
      }
   }
}

// At B = 0 there is no direction and H / |B| would be 0 / 0, so the lookups must fall back on the
// first segment's slope, 100 here, in every direction.
TEST(BHCurve, ZeroFluxDensity) {
   std::unique_ptr<TEST_CURVE> c(three_point_curve());
   const double zero[3] = {0, 0, 0}, identity100[3][3] = {{100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
   // H starts at 9 so that a lookup which leaves it unwritten at zero field is caught.
   double       H[3] = {9, 9, 9}, dHdB[3][3], nu[3];
   H_and_dHdB(&c->curve, zero, H, dHdB);
   EXPECT_EQ(H[0], 0.0); EXPECT_EQ(H[1], 0.0); EXPECT_EQ(H[2], 0.0);
   expect_matrix(dHdB, identity100, 0.0);
   H[0] = 9;
   H_and_nu(&c->curve, zero, H, nu);
   EXPECT_EQ(H[0], 0.0);
   EXPECT_EQ(nu[0], 100.0); EXPECT_EQ(nu[1], 100.0); EXPECT_EQ(nu[2], 100.0);
   double h, coenergy;
   h_and_energy(0.0, &c->curve, &h, &coenergy);
   EXPECT_EQ(h, 0.0); EXPECT_EQ(coenergy, 0.0);
   H_and_energy(&c->curve, zero, H, &coenergy);
   EXPECT_EQ(H[1], 0.0); EXPECT_EQ(coenergy, 0.0);
   double s;
   H_and_dHdB_scalar(&c->curve, 0.0, &h, &s);
   EXPECT_EQ(h, 0.0); EXPECT_EQ(s, 100.0);
}

TEST(BHCurve, HandCheckedScalarAndEnergyLookups) {
   std::unique_ptr<TEST_CURVE> c(three_point_curve());
   const B_H_CURVE            *curve = &c->curve;
   double                      h, s, w;
   H_and_dHdB_scalar(curve, -0.5, &h, &s);   // odd in b
   EXPECT_DOUBLE_EQ(h, -50.0); EXPECT_DOUBLE_EQ(s, 100.0);
   H_and_dHdB_scalar(curve, 1.25, &h, &s);
   EXPECT_DOUBLE_EQ(h, 550.0); EXPECT_DOUBLE_EQ(s, 1800.0);
   // H is odd in b but the co-energy is even: at |b| = 1.25 it is 50 + (1 + 1.25) / 2 * (550 -
   // 100) = 556.25, whatever the sign.
   H_and_energy_scalar(curve, -1.25, &h, &w);
   EXPECT_DOUBLE_EQ(h, -550.0); EXPECT_DOUBLE_EQ(w, 556.25);
   // This form takes B squared, not B: 1.5625 is 1.25 squared, hence the same H and co-energy as
   // above.
   h_and_energy(1.5625, curve, &h, &w);
   EXPECT_DOUBLE_EQ(h, 550.0); EXPECT_DOUBLE_EQ(w, 556.25);
   // |B| = sqrt(0.5625 + 1) = 1.25, so each component of H is 440 times that of B: 330 and 440.
   const double B[3] = {0.75, 1.0, 0.0};
   double       H[3];
   H_and_energy(curve, B, H, &w);
   EXPECT_DOUBLE_EQ(w, 556.25);
   EXPECT_DOUBLE_EQ(H[0], 330.0); EXPECT_DOUBLE_EQ(H[1], 440.0); EXPECT_EQ(H[2], 0.0);
   // Beyond the last point: 1175 + (1.5 + 2) / 2 * (1900 - 1000).
   H_and_energy_scalar(curve, 2.0, &h, &w);
   EXPECT_DOUBLE_EQ(h, 1900.0); EXPECT_DOUBLE_EQ(w, 2750.0);
   // The inverse lookup undoes the values above, including the extension past the last point: 1.5
   // + (1900 - 1000) / 1800 = 2.0.
   EXPECT_DOUBLE_EQ(get_B_from_H(curve, 550.0), 1.25);
   EXPECT_DOUBLE_EQ(get_B_from_H(curve, 1900.0), 2.0);
   EXPECT_DOUBLE_EQ(get_B_from_H(curve, 50.0), 0.5);
}

TEST(BHCurve, ComplexFormsUseTheRealPartsNorm) {
   std::unique_ptr<TEST_CURVE> c(three_point_curve());
   // Real parts (0.75, 1.0, 0): |Re B| = 1.25, nu = 440 for every part.
   const double B[6] = {0.75, 0.3, 1.0, -0.2, 0.0, 0.5};
   double       H[6], dHdB[3][3], expected[3][3], w;
   // The direction of the real parts, (0.75, 1.0, 0) / 1.25. The real and imaginary parts
   // alternate in B, so the real ones are entries 0, 2 and 4.
   const double n[3] = {0.6, 0.8, 0.0};
   H_and_dHdB_complex(&c->curve, B, H, dHdB);
   for (int k = 0; k < 6; k++) EXPECT_NEAR(H[k], 440.0 * B[k], 1e-9) << k;
   isotropic_matrix(440.0, 1800.0, n, expected);
   expect_matrix(dHdB, expected, 1e-9);
   H_and_energy_complex(&c->curve, B, H, &w);
   EXPECT_DOUBLE_EQ(w, 556.25);
   for (int k = 0; k < 6; k++) EXPECT_NEAR(H[k], 440.0 * B[k], 1e-9) << k;
   // With no real part the norm is zero, and H is zero in the imaginary entries too, although B is
   // not; the slope is the first segment's.
   const double imaginary_only[6] = {0.0, 0.5, 0.0, 0.1, 0.0, 0.0};
   H_and_dHdB_complex(&c->curve, imaginary_only, H, dHdB);
   for (int k = 0; k < 6; k++) EXPECT_EQ(H[k], 0.0) << k;
   EXPECT_EQ(dHdB[0][0], 100.0);
}

// The clamps: a slope steeper than vacuum, or a falling one, is returned as
// 1/mu0 while H follows the segment; a reluctivity above 1/mu0 is cut.
TEST(BHCurve, Clamps) {
   // A single segment of slope 1e6, above 1/mu0 = 795774.7, so slope and secant are both over the
   // limit.
   std::unique_ptr<TEST_CURVE> steep(new TEST_CURVE({0, 1e6}, {0, 1}));
   const double                B[3] = {0.0, 0.0, 0.5};
   double                      H[3], dHdB[3][3], h, s;
   H_and_dHdB(&steep->curve, B, H, dHdB);
   EXPECT_DOUBLE_EQ(H[2], 5e5);
   EXPECT_EQ(dHdB[2][2], 795774.7154594767);
   EXPECT_DOUBLE_EQ(dHdB[0][0], 1e6);   // the secant across B is not clamped
   H_and_dHdB_scalar(&steep->curve, 0.5, &h, &s);
   EXPECT_DOUBLE_EQ(h, 5e5); EXPECT_EQ(s, 795774.7154594767);
   double nu, dnu;
   // At b = 0.5 the secant 1e6 is cut to 1/mu0. A cut reluctivity is constant, so its derivative
   // must be zero to match.
   nu_and_dnu_dB2(0.25, &steep->curve, &nu, &dnu);
   EXPECT_EQ(nu, 795774.7154594767); EXPECT_EQ(dnu, 0.0);

   // A falling H (the reader refuses it; the lookups stay bounded).
   std::unique_ptr<TEST_CURVE> falling(new TEST_CURVE({0, 100, 50}, {0, 1, 2}));
   // The second segment has slope -50, so H = 100 - 0.5 * 50 = 75, while the returned slope is
   // 1/mu0.
   H_and_dHdB_scalar(&falling->curve, 1.5, &h, &s);
   EXPECT_DOUBLE_EQ(h, 75.0); EXPECT_EQ(s, 795774.7154594767);
   // Its differential reluctivity would be negative: dnu/dB2 is raised to -nu/(2 B2).
   nu_and_dnu_dB2(2.25, &falling->curve, &nu, &dnu);
   // nu = 75 / 1.5 = 50. Unbounded, dnu/dB2 would be (-50 - 50) / 4.5; the bound -50 / 4.5 makes
   // nu + 2 B2 dnu/dB2, the slope dH/dB, exactly zero.
   EXPECT_DOUBLE_EQ(nu, 50.0);
   EXPECT_DOUBLE_EQ(dnu, -50.0 / 4.5);
}

// A Newton iteration caught in a cycle on a steep segment asks for the
// segment's own slope; a falling segment stays clamped, and the clamp is back
// once the request ends.
TEST(BHCurve, SteepSegmentsOwnSlopeOnRequest) {
   std::unique_ptr<TEST_CURVE> steep(new TEST_CURVE({0, 1e6}, {0, 1}));
   std::unique_ptr<TEST_CURVE> falling(new TEST_CURVE({0, 100, 50}, {0, 1, 2}));
   const double                B[3] = {0.0, 0.0, 0.5};
   double                      H[3], dHdB[3][3], h, s;
   // The request is not an argument of the lookups: it holds for every curve until it is
   // withdrawn, so it has to be switched off again before the test ends, or later tests would see
   // unclamped slopes.
   give_steep_segments_their_own_slope(true);
   H_and_dHdB(&steep->curve, B, H, dHdB);
   EXPECT_DOUBLE_EQ(H[2], 5e5);
   EXPECT_DOUBLE_EQ(dHdB[2][2], 1e6);
   H_and_dHdB_scalar(&steep->curve, 0.5, &h, &s);
   EXPECT_DOUBLE_EQ(s, 1e6);
   H_and_dHdB_scalar(&falling->curve, 1.5, &h, &s);
   EXPECT_EQ(s, 795774.7154594767);
   give_steep_segments_their_own_slope(false);
   H_and_dHdB_scalar(&steep->curve, 0.5, &h, &s);
   EXPECT_EQ(s, 795774.7154594767);
}

TEST(BHCurve, ReluctivityAndItsDerivativeInBSquared) {
   std::unique_ptr<TEST_CURVE> c(three_point_curve());
   double                      nu, dnu;
   nu_and_dnu_dB2(0.25, &c->curve, &nu, &dnu);   // the first segment: the end point's secant, flat
   EXPECT_EQ(nu, 100.0); EXPECT_EQ(dnu, 0.0);
   nu_and_dnu_dB2(1.5625, &c->curve, &nu, &dnu);
   EXPECT_DOUBLE_EQ(nu, 440.0);
   // From nu = H / b follows dnu/dB2 = (dH/dB - nu) / (2 B2); here 1360 / 3.125 = 435.2.
   EXPECT_DOUBLE_EQ(dnu, (1800.0 - 440.0) / (2.0 * 1.5625));
   // Against central differences of nu(B2) = H(b)/b on a long curve.
   std::unique_ptr<TEST_CURVE> sat(saturating_curve());
   for (double b : {0.9, 1.4, 1.77, 1.85, 2.3}) {
      // The step scales with B2, so the difference keeps about the same relative accuracy at each
      // b.
      const double B2 = b * b, step = 1e-7 * B2;
      double       nu_plus, nu_minus, d;
      nu_and_dnu_dB2(B2 + step, &sat->curve, &nu_plus, &d);
      nu_and_dnu_dB2(B2 - step, &sat->curve, &nu_minus, &d);
      nu_and_dnu_dB2(B2, &sat->curve, &nu, &dnu);
      EXPECT_NEAR(dnu, (nu_plus - nu_minus) / (2 * step), 1e-5 * std::fabs(dnu) + 1e-9) << b;
   }
}

// Is b at least `gap` away from every point of the curve?
static bool off_breakpoints(const TEST_CURVE &c, double b, double gap) {
   for (double p : c.B)
      if (std::fabs(b - p) < gap) return false;
   return true;
}

TEST(BHCurve, DerivativesEqualCentralDifferences) {
   std::unique_ptr<TEST_CURVE> c(saturating_curve());
   // The fixed seed repeats the same fields on every run, so a failure can be reproduced.
   std::mt19937                random(7);
   std::uniform_real_distribution<double> component(-1.5, 1.5);
   int                                     no_checked = 0;
   // Rejected draws are not counted: the loop goes on until 200 fields have really been compared.
   while (no_checked < 200) {
      double B[3] = {component(random), component(random), component(random)};
      const double b = std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]);
      const double step = 1e-7;
      // The slope jumps at a curve point, where a central difference would mix two segments.
      // Moving one component by the step changes |B| by no more than the step, so a gap of ten
      // steps keeps both sides on one segment. Fields near zero are left out as well.
      if (b < 1e-3 || !off_breakpoints(*c, b, 10 * step)) continue;
      double H[3], dHdB[3][3];
      H_and_dHdB(&c->curve, B, H, dHdB);
      // Shifting component j alone gives column j of the matrix.
      for (int j = 0; j < 3; j++) {
         double plus[3] = {B[0], B[1], B[2]}, minus[3] = {B[0], B[1], B[2]}, Hp[3], Hm[3], nu[3];
         plus[j] += step, minus[j] -= step;
         H_and_nu(&c->curve, plus, Hp, nu);
         H_and_nu(&c->curve, minus, Hm, nu);
         // The tolerance scales with the row's diagonal entry, because an off-diagonal one can be
         // close to zero.
         for (int i = 0; i < 3; i++)
            EXPECT_NEAR(dHdB[i][j], (Hp[i] - Hm[i]) / (2 * step), 1e-5 * dHdB[i][i] + 1e-6)
                << "B = " << B[0] << " " << B[1] << " " << B[2] << ", entry " << i << j;
      }
      no_checked++;
   }
}

// The integral of H dB from 0 to b along the curve's straight segments,
// evaluated by Simpson's rule on each piece (exact for a straight piece).
static double integral_of_H_dB(const TEST_CURVE &c, double b) {
   const int n = (int)c.B.size();
   const auto H_at = [&](double x) {
      // The search stops at the last segment, so an x beyond the last point is evaluated on that
      // segment's extension, as in the lookups.
      int k = 1;
      while (k < n - 1 && x >= c.B[k]) k++;
      return c.H[k - 1] + (c.H[k] - c.H[k - 1]) / (c.B[k] - c.B[k - 1]) * (x - c.B[k - 1]);
   };
   double sum = 0.0, from = 0.0;
   // Each pass ends at the next curve point or at b, whichever comes first; the last segment runs
   // straight to b, which ends the loop before k can pass the table. For b = 0 it is not entered
   // and the integral is 0.
   for (int k = 1; from < b; k++) {
      const double to = k < n - 1 ? std::min(c.B[k], b) : b;
      const double mid = 0.5 * (from + to);
      sum += (to - from) / 6.0 * (H_at(from) + 4.0 * H_at(mid) + H_at(to));
      from = to;
   }
   return sum;
}

TEST(BHCurve, CoenergyCompletesTheEnergyIntegral) {
   std::unique_ptr<TEST_CURVE> c(saturating_curve());
   std::mt19937                random(11);
   std::uniform_real_distribution<double> magnitude(0.0, 2.5);
   for (int trial = 0; trial < 100; trial++) {
      const double b = magnitude(random);
      double       h, coenergy;
      H_and_energy_scalar(&c->curve, b, &h, &coenergy);
      const double energy = integral_of_H_dB(*c, b);
      // Energy and co-energy add up to b h, since the integrals of H dB and B dH together fill
      // that rectangle. The lookup's co-energy is thus checked by a quadrature that does not use
      // the stored energies.
      EXPECT_NEAR(b * h - coenergy, energy, 1e-9 * (1.0 + energy)) << b;
   }
   std::unique_ptr<TEST_CURVE> three(three_point_curve());
   // The same identity past the last point, by hand: 3800 - 2750 = 1050, and the integral is 50 up
   // to B = 1 plus 1000 * 1 from there to 2.
   EXPECT_NEAR(2.0 * 1900.0 - 2750.0, integral_of_H_dB(*three, 2.0), 1e-9);
}

// ---- the reader ------------------------------------------------------------------

static const std::string head = "* BH_CURVE_ID * NO_DATA *\n";
static const std::string column_title = "*   H_AT/M     *      B_T    *\n";
static const std::string warning = "Warning:Differential relative permeability is less than 1.\n";

// The reader runs in a child process, so the curve is printed as text for the cases to compare,
// each point with the co-energy the reader worked out for it.
static void read_one_curve() {
   B_H_CURVE curve = {};
   read_B_H_table(&curve);
   printf("curve %d:", curve.id);
   for (int i = 0; i < curve.no_data; i++)
      printf(" (%.10g %.10g %.10g)", curve.H[i], curve.B[i], curve.energy[i]);
   printf("\n");
}

TEST(BHCurveReader, ReadsAndChecksItsPoints) {
   // The last number of a case counts cards, title lines included: the first case takes 6 where
   // the same table without titles would take 4. For CARD_ERROR it is the card the error must
   // name.
   const BlockCase cases[] = {
      {"three points", "* curve *\n7 3\n0 0\n* H B *\n100 1\n1000 1.5\n", read_one_curve,
       READ_THROUGH, head + "7 3\n" + column_title + "0 0\n100 1\n1000 1.5\n",
       "curve 7: (0 0 0) (100 1 50) (1000 1.5 1175)\n", 6},
      {"a rising segment flatter than vacuum warns once", "3 3\n0 0\n100 1\n1e6 1.1\n",
       read_one_curve, READ_THROUGH,
       head + "3 3\n" + column_title + "0 0\n100 1\n1e6 1.1\n" + warning +
           "Warning:BH_CURVE_ID 3 points 2 to 3 (H 100 to 1e+06 A/m) are steeper than vacuum: "
           "differential relative permeability 0.07959.\n",
       "curve 3: (0 0 0) (100 1 50) (1000000 1.1 1049945)\n", 4},
      {"B falling at the third point", "1 3\n0 0\n100 1\n200 0.9\n", read_one_curve, CARD_ERROR,
       "", "", 4},
      {"H standing still", "1 3\n0 0\n100 1\n100 1.2\n", read_one_curve, CARD_ERROR, "", "", 4},
      {"B standing still", "1 3\n0 0\n100 1\n200 1\n", read_one_curve, CARD_ERROR, "", "", 4},
      {"NO_DATA 1", "1 1\n0 0\n", read_one_curve, CARD_ERROR, "", "", 1},
      {"BH_CURVE_ID 0", "0 2\n0 0\n1 1\n", read_one_curve, CARD_ERROR, "", "", 1},
      {"first point off the origin", "1 2\n0 0.1\n100 1\n", read_one_curve, CARD_ERROR, "", "", 2},
      {"H not above 0", "1 2\n0 0\n-5 1\n", read_one_curve, CARD_ERROR, "", "", 3},
      {"B not above 0", "1 2\n0 0\n100 0\n", read_one_curve, CARD_ERROR, "", "", 3},
      {"not a number", "1 2\n0 0\nabc 1\n", read_one_curve, CARD_ERROR, "", "", 3},
      {"an infinite H", "1 2\n0 0\ninf 1\n", read_one_curve, CARD_ERROR, "", "", 3},
      // a count is held against the points that follow before it sizes anything
      {"the input ends inside the table", "1 3\n0 0\n100 1\n", read_one_curve, CARD_ERROR, "",
       "", 1},
      {"NO_DATA 2000000000", "1 2000000000\n0 0\n100 1\n", read_one_curve, CARD_ERROR, "", "", 1},
   };
   for (const BlockCase &c : cases) {
      // Cases that read through are compared in full by the shared helper; a failing one is held
      // to its exit status and the end of its check output only, so its two expected texts stay
      // empty.
      if (c.end != CARD_ERROR) {
         expect_block_case(c);
         continue;
      }
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, c.body);
      EXPECT_EQ(run.child.status, 1);
      const std::string tail = "Error in card No." + std::to_string(c.cards) +
                               " in file input\n Job stops.\n" + exception_line();
      // This must stop the test before the next line: with a shorter text the unsigned subtraction
      // would wrap and substr would throw.
      ASSERT_GE(run.check.size(), tail.size()) << run.check;
      EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail) << run.check;
   }
}
