// The laminated, orthotropic, sheet-data and Jiles-Atherton laws evaluated
// through an element of their material: every tangent against central
// differences of its H over random flux densities, the co-energies against
// their energies' gradients, the stack's iron reluctivity against a plain
// bisection of its fixed point, and the special states each law names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "curve_fixture.h"
#include "material/anisotropic_iron.h"
#include "material/bh_curve2D.h"
#include "material/hysteresis_memory.h"
#include "material/jiles_atherton.h"
#include "material/layered_iron.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/coordinate.h"

namespace {

// A cartesian frame turned by angle (rad) about the global axis (0 x, 1 y, 2 z).
_COORDINATE turned_frame(int axis, double angle) {
   _COORDINATE f = {};
   f.TYPE = COORDINATE_CARTESIAN;
   double *e[3] = {f.EX, f.EY, f.EZ};
   const double c = std::cos(angle), s = std::sin(angle);
   for (int i = 0; i < 3; i++) {
      const int a = (axis + 1) % 3, b = (axis + 2) % 3;   // the turned plane
      double v[3] = {0, 0, 0};
      v[i] = 1.0;
      double w[3] = {v[0], v[1], v[2]};
      w[a] = c * v[a] - s * v[b];
      w[b] = s * v[a] + c * v[b];
      for (int k = 0; k < 3; k++) e[i][k] = w[k];
   }
   return f;
}

// One element of a material whose law is the property given.
struct LAW_ELEMENT {
   _MagneticProperty property = {};
   _MAT_PROPERTY     material = {};
   _V_ELEMENT        element = {};
   explicit LAW_ELEMENT(MagneticType type, void *parameter, H_AND_DHDB h_and_dhdb,
                        H_AND_ENERGY h_and_energy) {
      property.type = type;
      property.parameter = parameter;
      property.H_and_dHdB = h_and_dhdb;
      property.H_and_energy = h_and_energy;
      material.magnetic_property = &property;
      element.material = &material;
   }
   void H(const double *B, double *out) const {
      double D[3][3];
      property.H_and_dHdB(B, &element, 0, 0, 0, out, D);
   }
   void H_and_dHdB(const double *B, double *out, double (*D)[3]) const {
      property.H_and_dHdB(B, &element, 0, 0, 0, out, D);
   }
   double coenergy(const double *B, double *out) const {
      double w1 = 0.0, w2 = 0.0;
      property.H_and_energy(B, &element, 0, 0, 0, out, &w1, &w2);
      return w1;
   }
};

std::vector<std::array<double, 3>> random_flux_densities(int n, double size, unsigned seed) {
   std::mt19937                           random(seed);
   std::uniform_real_distribution<double> component(-size, size);
   std::vector<std::array<double, 3>>     Bs;
   while ((int)Bs.size() < n) {
      std::array<double, 3> B = {component(random), component(random), component(random)};
      if (std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]) > 0.05) Bs.push_back(B);
   }
   return Bs;
}

double norm(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The tangent's column j against (H(B + h e_j) - H(B - h e_j)) / 2h, relative
// to the largest entry of the tangent.
void expect_tangent_is_derivative(const LAW_ELEMENT &law, const std::array<double, 3> &B,
                                  double tolerance) {
   double H0[3], D[3][3], scale = 0.0;
   law.H_and_dHdB(B.data(), H0, D);
   for (auto &row : D)
      for (double d : row) scale = std::max(scale, std::fabs(d));
   const double h = 1e-6;
   for (int j = 0; j < 3; j++) {
      double Bp[3] = {B[0], B[1], B[2]}, Bm[3] = {B[0], B[1], B[2]}, Hp[3], Hm[3];
      Bp[j] += h;
      Bm[j] -= h;
      law.H(Bp, Hp);
      law.H(Bm, Hm);
      for (int i = 0; i < 3; i++)
         EXPECT_NEAR(D[i][j], (Hp[i] - Hm[i]) / (2 * h), tolerance * scale)
             << "entry " << i << "," << j << " at " << B[0] << " " << B[1] << " " << B[2];
   }
}

// The energy density B.H - Wc has the gradient H.
void expect_coenergy_consistent(const LAW_ELEMENT &law, const std::array<double, 3> &B,
                                double tolerance) {
   double       H[3];
   const double h = 1e-6;
   law.coenergy(B.data(), H);
   for (int j = 0; j < 3; j++) {
      double Bp[3] = {B[0], B[1], B[2]}, Bm[3] = {B[0], B[1], B[2]}, Hp[3], Hm[3];
      Bp[j] += h;
      Bm[j] -= h;
      const double wp = law.coenergy(Bp, Hp), wm = law.coenergy(Bm, Hm);
      const double ep = Bp[0] * Hp[0] + Bp[1] * Hp[1] + Bp[2] * Hp[2] - wp;
      const double em = Bm[0] * Hm[0] + Bm[1] * Hm[1] + Bm[2] * Hm[2] - wm;
      EXPECT_NEAR((ep - em) / (2 * h), H[j], tolerance * norm(H)) << "component " << j;
   }
}

// ---- laminated iron ---------------------------------------------------------------------

struct STACK {
   std::unique_ptr<TEST_CURVE> curve;
   _COORDINATE                 frame;
   _PackedLayers               record = {};
   LAW_ELEMENT                 law;
   STACK(double packing, const _COORDINATE &f, TEST_CURVE *c)
       : curve(c), frame(f),
         law(MAGNETIC_LAYERED_IRON, &record, H_and_dHdB_layered_iron, H_and_energy_layered_iron) {
      record.packing_factor = packing;
      record.coordinate = &frame;
      record.direction[2] = 1.0;
      record.curve = &curve->curve;
   }
};

TEST(LayeredIron, TangentAndCoEnergyAreTheDerivativesOfH) {
   for (double packing : {0.95, 0.7, 0.3}) {
      SCOPED_TRACE(packing);
      STACK stack(packing, turned_frame(1, 0.5), saturating_curve());
      for (const auto &B : random_flux_densities(40, 1.6, 7)) {
         expect_tangent_is_derivative(stack.law, B, 1e-5);
         expect_coenergy_consistent(stack.law, B, 1e-5);
      }
   }
}

// The iron reluctivity is the root of nu = nu_iron(A^2 Bp^2 + b3^2), A = 1 / (p + mu0 (1 - p) nu).
double bisected_iron_reluctivity(const B_H_CURVE *curve, double p, double Bp, double b3) {
   double low = 0.0, high = nu0;
   for (int k = 0; k < 200; k++) {
      const double nu = 0.5 * (low + high), A = 1.0 / (p + mu0 * (1 - p) * nu);
      double       iron, d;
      nu_and_dnu_dB2(A * A * Bp * Bp + b3 * b3, curve, &iron, &d);
      (nu - iron > 0 ? high : low) = nu;
   }
   return 0.5 * (low + high);
}

TEST(LayeredIron, IronReluctivityIsTheFixedPointOfTheStack) {
   STACK stack(0.6, GLOBAL_COORD, saturating_curve());
   std::mt19937                           random(3);
   std::uniform_real_distribution<double> b(0.0, 1.9);
   for (int k = 0; k < 50; k++) {
      const double Bp = b(random), Bn = b(random);
      double       nu, dnu, nu_n, nu_p;
      nu_and_dnu_dB2_layered_iron(&stack.record, Bp, Bn, &nu, &dnu, &nu_n, &nu_p);
      const double truth = bisected_iron_reluctivity(&stack.curve->curve, 0.6, Bp, Bn);
      EXPECT_NEAR(nu, truth, 1e-3 * truth) << Bp << " " << Bn;
      EXPECT_NEAR(nu_p, 1 / (0.6 / nu + mu0 * 0.4), 1e-12 * nu_p);
      EXPECT_NEAR(nu_n, 0.6 * nu + 0.4 / mu0, 1e-12 * nu_n);
   }
}

TEST(LayeredIron, FullPackingIsTheIsotropicLaw) {
   STACK stack(1.0, turned_frame(2, 0.3), saturating_curve());
   for (const auto &B : random_flux_densities(30, 1.8, 11)) {
      double H[3], D[3][3], Hi[3], Di[3][3];
      stack.law.H_and_dHdB(B.data(), H, D);
      H_and_dHdB(&stack.curve->curve, B.data(), Hi, Di);
      for (int i = 0; i < 3; i++) EXPECT_NEAR(H[i], Hi[i], 1e-12 * norm(Hi));
      expect_matrix(D, Di, 1e-12 * std::fabs(Di[0][0] + Di[1][1] + Di[2][2]));
   }
}

TEST(LayeredIron, SpecialStates) {
   STACK stack(0.5, GLOBAL_COORD, three_point_curve());
   const double nu = 100.0, nu_p = 1 / (0.5 / nu + 0.5 * mu0), nu_n = 0.5 * nu + 0.5 / mu0;
   double       H[3], D[3][3];
   const double zero[3] = {0, 0, 0};
   stack.law.H_and_dHdB(zero, H, D);
   const double expected[3][3] = {{nu_p, 0, 0}, {0, nu_p, 0}, {0, 0, nu_n}};
   expect_matrix(D, expected, 1e-9 * nu_n);
   EXPECT_EQ(norm(H), 0.0);
   // Along the normal the sheets and gaps are in series; in the plane side by side.
   const double normal[3] = {0, 0, 0.5}, in_plane[3] = {0.3, 0.4, 0};
   stack.law.H(normal, H);
   EXPECT_NEAR(H[2], nu_n * 0.5, 1e-9 * nu_n);
   stack.law.H(in_plane, H);
   EXPECT_NEAR(H[0], nu_p * 0.3, 1e-6 * nu_p);
   EXPECT_NEAR(H[1], nu_p * 0.4, 1e-6 * nu_p);
}

// A curve whose reluctivity falls steeply and rises again defeats a plain
// Newton step; the stack still settles on its fixed point.
TEST(LayeredIron, AStubbornCurveEndsOnTheFixedPoint) {
   STACK stack(0.5, GLOBAL_COORD,
               new TEST_CURVE({0, 10, 10.5, 40000, 40001, 900000}, {0, 0.1, 1.5, 1.55, 2.2, 3.0}));
   for (double b : {0.05, 0.5, 1.2, 1.52, 1.6, 2.1, 2.5}) {
      double nu, dnu, nu_n, nu_p;
      nu_and_dnu_dB2_layered_iron(&stack.record, b, 0.2, &nu, &dnu, &nu_n, &nu_p);
      ASSERT_TRUE(std::isfinite(nu) && nu > 0) << b;
      const double A = 1 / (0.5 + mu0 * 0.5 * nu);
      double       iron, d;
      nu_and_dnu_dB2(A * A * b * b + 0.04, &stack.curve->curve, &iron, &d);
      EXPECT_NEAR(nu, iron, 2e-3 * nu) << b;
   }
}

// ---- orthotropic iron ---------------------------------------------------------------------

struct ORTHOTROPIC {
   std::unique_ptr<TEST_CURVE> x_curve, z_curve;
   _COORDINATE                 frame;
   AnisotropicNonlinear        record = {};
   LAW_ELEMENT                 law;
   explicit ORTHOTROPIC(const _COORDINATE &f)
       : x_curve(saturating_curve()), z_curve(three_point_curve()), frame(f),
         law(MAGNETIC_ANISOTROPIC_NONLINEAR, &record, H_and_dHdB_anisotropic_nonlinear,
             H_and_energy_anisotropic_nonlinear) {
      record.coordinate = &frame;
      record.B_H_x = &x_curve->curve;
      record.MU_y = 300 * mu0;
      record.B_H_z = &z_curve->curve;
   }
};

TEST(AnisotropicIron, TangentAndCoEnergyAreTheDerivativesOfH) {
   ORTHOTROPIC iron(turned_frame(1, 0.4));
   for (const auto &B : random_flux_densities(40, 1.4, 5)) {
      expect_tangent_is_derivative(iron.law, B, 1e-5);
      expect_coenergy_consistent(iron.law, B, 1e-5);
   }
}

TEST(AnisotropicIron, AxesActAlone) {
   ORTHOTROPIC iron(GLOBAL_COORD);
   double H[3], D[3][3];
   // Along y only the permeability acts, whatever the x curve.
   const double along_y[3] = {0, 0.7, 0};
   iron.law.H_and_dHdB(along_y, H, D);
   EXPECT_DOUBLE_EQ(H[1], 0.7 / (300 * mu0));
   EXPECT_EQ(H[0], 0.0);
   EXPECT_EQ(D[0][1], 0.0);
   // Odd in each component.
   const double B[3] = {0.8, -0.3, 1.2}, minus[3] = {-0.8, 0.3, -1.2};
   double       Hm[3];
   iron.law.H(B, H);
   iron.law.H(minus, Hm);
   for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(Hm[i], -H[i]);
   // A frame turned 90 degrees about z puts the x curve on the global y axis.
   ORTHOTROPIC turned(turned_frame(2, M_PI / 2));
   const double along_global_y[3] = {0, 0.7, 0};
   double       Ht[3], Hx;
   turned.law.H(along_global_y, Ht);
   double slope;
   H_and_dHdB_scalar(&turned.x_curve->curve, 0.7, &Hx, &slope);
   EXPECT_NEAR(Ht[1], Hx, 1e-9 * Hx);
   EXPECT_NEAR(Ht[0], 0.0, 1e-9 * Hx);
   // The energy of a linear axis is b^2 / (2 mu).
   EXPECT_NEAR(iron.law.coenergy(along_y, H), 0.49 / (2 * 300 * mu0), 1e-9);
}

// ---- coupled two-dimensional data -----------------------------------------------------------

// A data set in its stored form, built from a law given as H along and
// across B for a flux density b at angle theta from rolling.
struct SHEET_DATA {
   std::vector<double>              B;
   std::vector<std::vector<double>> Hr, Ht;
   std::vector<double *>            Hr_rows, Ht_rows;
   _B_H_CURVE2D                     set = {};
   std::unique_ptr<TEST_CURVE>      z_curve;
   Coupled2DAnisotropy              record = {};
   LAW_ELEMENT                      law;
   SHEET_DATA(int n, const std::vector<double> &b,
              const std::function<void(double, double, double *, double *)> &H_along_across)
       : B(b), Hr(n, std::vector<double>(b.size())), Ht(n, std::vector<double>(b.size())),
         z_curve(three_point_curve()),
         law(MAGNETIC_COUPLED_2D_ANISOTROPY, &record, H_and_dHdB_coupled2DAnisotropy,
             H_and_energy_coupled2DAnisotropy) {
      const double d = M_PI / 2 / (n - 1);
      for (int i = 0; i < n; i++)
         for (size_t j = 1; j < b.size(); j++) H_along_across(b[j], i * d, &Hr[i][j], &Ht[i][j]);
      for (int i = 0; i < n; i++) Hr_rows.push_back(Hr[i].data()), Ht_rows.push_back(Ht[i].data());
      set = _B_H_CURVE2D{1, (int)b.size(), n, d, Hr_rows.data(), Ht_rows.data(), B.data(),
                         Hr[0][1] / b[1], Hr[n - 1][1] / b[1], 0};
      record.coordinate = &GLOBAL_COORD;
      record.curve2D = &set;
      record.B_H_z = &z_curve->curve;
   }
};

// Hx = nu_a b cos(theta) (1 + b^2), Hy = nu_b b sin(theta) (1 + b^2), in the frame of B.
void orthotropic_saturating(double b, double theta, double *along, double *across) {
   const double f = 1 + b * b, hx = 200 * b * std::cos(theta) * f, hy = 900 * b * std::sin(theta) * f;
   *along = std::cos(theta) * hx + std::sin(theta) * hy;
   *across = std::cos(theta) * hy - std::sin(theta) * hx;
}

std::vector<double> flux_points() {
   std::vector<double> b;
   for (int j = 0; j <= 20; j++) b.push_back(0.1 * j);
   return b;
}

TEST(Coupled2D, TangentIsTheDerivativeOfTheInterpolant) {
   SHEET_DATA sheet(10, flux_points(), orthotropic_saturating);
   const int  saved = matrix_asymmetry;
   matrix_asymmetry = 1;
   for (const auto &B : random_flux_densities(40, 1.3, 9)) {
      if (std::hypot(B[0], B[1]) < 0.05) continue;
      expect_tangent_is_derivative(sheet.law, B, 1e-5);
   }
   matrix_asymmetry = saved;
}

TEST(Coupled2D, SymmetriesAndTheZeroState) {
   SHEET_DATA sheet(7, flux_points(), orthotropic_saturating);
   matrix_asymmetry = 0;
   for (const auto &B : random_flux_densities(20, 1.3, 13)) {
      double H[3], D[3][3], Hm[3], Dm[3][3];
      const double minus[3] = {-B[0], -B[1], -B[2]};
      sheet.law.H_and_dHdB(B.data(), H, D);
      sheet.law.H_and_dHdB(minus, Hm, Dm);
      for (int i = 0; i < 3; i++) EXPECT_NEAR(Hm[i], -H[i], 1e-12 * norm(H));
      expect_matrix(Dm, D, 1e-9 * (D[0][0] + D[1][1]));
      EXPECT_DOUBLE_EQ(D[0][1], D[1][0]);
   }
   const double along_z[3] = {0, 0, 0.5};
   double       H[3], D[3][3];
   sheet.law.H_and_dHdB(along_z, H, D);
   const double expected[3][3] = {{sheet.set.nu_initial_rolling, 0, 0},
                                  {0, sheet.set.nu_initial_transverse, 0},
                                  {0, 0, 100}};
   expect_matrix(D, expected, 1e-9);
   EXPECT_DOUBLE_EQ(H[2], 50.0);
   EXPECT_EQ(H[0], 0.0);
   // Along a principal axis of an orthotropic table the field stays on the axis.
   const double along_y[3] = {0, 1.0, 0};
   sheet.law.H(along_y, H);
   EXPECT_NEAR(H[1], 900 * 2.0, 1e-9 * 1800);
   EXPECT_NEAR(H[0], 0.0, 1e-9 * 1800);
}

// The search starts at the thread's last flux-density interval: on a
// table point it keeps the interval it comes from, below or above.
TEST(Coupled2D, OnATablePointTheSlopeIsThatOfTheIntervalComeFrom) {
   SHEET_DATA   sheet(7, flux_points(), orthotropic_saturating);
   const double on_point[3] = {sheet.B[5], 0, 0};
   auto         slope = [&](size_t k) {
      return (sheet.Hr[0][k] - sheet.Hr[0][k - 1]) / (sheet.B[k] - sheet.B[k - 1]);
   };
   ASSERT_GT(std::fabs(slope(6) - slope(5)), 1e-3 * slope(5));
   const std::vector<std::pair<double, size_t>> cases = {{0.23, 5}, {1.47, 6}, {0.53, 6}};
   for (const auto &[from, k] : cases) {
      double       H[3], D[3][3];
      const double before[3] = {from, 0, 0};
      sheet.law.H_and_dHdB(before, H, D);
      sheet.law.H_and_dHdB(on_point, H, D);
      EXPECT_NEAR(D[0][0], slope(k), 1e-12 * slope(k)) << "from " << from;
   }
}

TEST(Coupled2D, ReluctivityPerAxisStaysFiniteOnTheAxes) {
   SHEET_DATA sheet(7, flux_points(), orthotropic_saturating);
   for (const auto &B : std::vector<std::array<double, 3>>{{0.8, 0, 0.1}, {0, 0.8, 0}, {0.5, 0.5, 0}}) {
      double H[3], nu[3];
      H_and_nu_coupled2D(B.data(), &sheet.law.element, 0, 0, 0, H, nu);
      for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(nu[i]) && nu[i] > 0) << i;
      for (int i = 0; i < 2; i++) {
         if (B[(size_t)i] != 0) {
            EXPECT_NEAR(H[i], nu[i] * B[(size_t)i], 1e-9 * norm(H));
         }
      }
   }
}

// ---- Jiles-Atherton -------------------------------------------------------------------------

J_A_2D_parameter ja_parameters(double db_cal) {
   J_A_2D_parameter p = {};
   p.coordinate = &GLOBAL_COORD;
   p.MS_x = p.MS_y = 1.2e6;
   p.K_x = p.K_y = 300;
   p.C_x = p.C_y = 0.1;
   p.A_x = p.A_y = 800;
   p.ALPHA_x = p.ALPHA_y = 5e-4;
   p.MYUZ = 1000 * mu0;
   p.DB_CAL = db_cal;
   return p;
}

TEST(JilesAtherton, StepsOfAtMostDbCal) {
   // Strong pinning and full reversibility: no step of 0.083 T pulls the
   // magnetization past its path, so the steps are the plain ones.
   J_A_2D_parameter p = ja_parameters(0.1);
   p.K_x = p.K_y = 1e5;
   p.C_x = p.C_y = 1.0;
   LAW_ELEMENT law(MAGNETIC_JILES_ATHERTON, &p, J_A_H_and_dHdB, J_A_H_and_energy);
   // No record: the evaluation starts demagnetized.
   const double B[3] = {0.25, 0, 0.3};
   double       H[3];
   law.H(B, H);
   EXPECT_EQ(J_A_last_steps(), 3);
   for (int steps : {2, 3, 4}) {
      J_A_field f = {0, 0, 0, 0, 0.25 / steps, 0};
      J_A_dMdB  S;
      for (int k = 0; k < steps; k++) J_A_advance(&p, &f, &S);
      if (steps == 3) {
         EXPECT_DOUBLE_EQ(H[0], f.Hx);
      } else {
         EXPECT_NE(H[0], f.Hx);
      }
   }
   EXPECT_DOUBLE_EQ(H[2], 0.3 / (1000 * mu0));
   // A change only in Bz takes no step.
   const double only_z[3] = {0, 0, 0.3};
   law.H(only_z, H);
   EXPECT_EQ(J_A_last_steps(), 0);
   EXPECT_EQ(H[0], 0.0);
}

// The material of the iron balls magnetized along x to 1.24 T and asked
// for 1.31 T, past the knee, with a sideways change of +-h: H of steps of
// DB_CAL 0.005 T against the same path in steps of 0.072 mT, where no step
// is split. Plain steps of 5 mT there multiply a sideways offset of the
// magnetization by about -3 each (the turning anhysteretic pulls it back
// four times over), so the sideways difference quotient of H came out as
// 4.5e5 A/(m T) against the 4.9e3 of the converged path.
TEST(JilesAtherton, PastTheKneeStepsStayStableAcrossTheField) {
   J_A_2D_parameter p = ja_parameters(0.005);
   _MagneticProperty property = {};
   property.type = MAGNETIC_JILES_ATHERTON;
   property.parameter = &p;
   _MAT_PROPERTY material = {};
   material.magnetic_property = &property;
   _V_ELEMENT element = {};
   element.material = &material;
   set_J_A_memory(1, &element);
   matrix_asymmetry = 0;
   double H[3], D[3][3];
   set_J_A_renewal(1);
   const double record[3] = {1.2367, 0, 0};
   reset_J_A_memory();
   J_A_H_and_dHdB(record, &element, 0, 0, 0, H, D);
   set_J_A_renewal(0);
   struct ACROSS {
      double Hx, quotient, tangent;
      int    steps;
   };
   const double h = 1e-4;
   const auto   across = [&](double db_cal) {
      p.DB_CAL = db_cal;
      ACROSS       a = {};
      double       Hp[3], Hm[3];
      const double plus[3] = {1.3088, h, 0}, minus[3] = {1.3088, -h, 0}, at[3] = {1.3088, 0, 0};
      reset_J_A_memory();
      J_A_H_and_dHdB(plus, &element, 0, 0, 0, Hp, D);
      reset_J_A_memory();
      J_A_H_and_dHdB(minus, &element, 0, 0, 0, Hm, D);
      reset_J_A_memory();
      J_A_H_and_dHdB(at, &element, 0, 0, 0, H, D);
      a = ACROSS{H[0], (Hp[1] - Hm[1]) / (2 * h), D[1][1], J_A_last_steps()};
      return a;
   };
   const ACROSS fine = across(0.0721 / 1000), coarse = across(0.005);
   std::printf("past the knee: Hx %.1f / %.1f A/m, dHy/dBy %.4e / %.4e A/(m T) in steps of 5 mT / "
               "0.072 mT (%d / %d steps), tangent %.4e\n",
               coarse.Hx, fine.Hx, coarse.quotient, fine.quotient, coarse.steps, fine.steps,
               coarse.tangent);
   EXPECT_EQ(fine.steps, 1000);   // plain steps: none split
   EXPECT_GT(coarse.steps, 15);   // split beyond the 15 plain ones
   EXPECT_NEAR(coarse.Hx, fine.Hx, 0.005 * fine.Hx);
   EXPECT_NEAR(coarse.quotient, fine.quotient, 0.05 * fine.quotient);
   // The tangent follows the path's sideways answer, not one step's
   // (4.4e4, nine times stiffer).
   EXPECT_NEAR(coarse.tangent, fine.quotient, 0.25 * fine.quotient);
   free_J_A_memory();
}

// The iron balls' material magnetized along x to 1.35 T, past the knee,
// then asked for flux densities a few DB_CAL away: along the field, back
// across the turn, and at angles, where a short path's direction turns
// with B. The tangent is the derivative of the H it gives (central
// differences of 1e-6 T), in full with an asymmetric matrix. One step's
// susceptibility, the tangent of long paths, was up to twice too stiff
// along the field and had the wrong sign across it here.
TEST(JilesAtherton, ShortPathsGiveTheDerivativeOfTheirH) {
   J_A_2D_parameter p = ja_parameters(0.005);
   LAW_ELEMENT      law(MAGNETIC_JILES_ATHERTON, &p, J_A_H_and_dHdB, J_A_H_and_energy);
   set_J_A_memory(1, &law.element);
   matrix_asymmetry = 1;
   double H[3], D[3][3];
   set_J_A_renewal(1);
   for (double b = 0.05; b < 1.351; b += 0.05) {
      const double B[3] = {b, 0, 0};
      reset_J_A_memory();
      law.H_and_dHdB(B, H, D);
   }
   set_J_A_renewal(0);
   const double targets[][2] = {{1.3512, 0}, {1.3612, 0.0013}, {1.352, 0.003},  {1.348, -0.003},
                                {1.3465, 0},  {1.342, 0.0021},  {1.37, 0.0105}, {1.3505, 0.0004}};
   const double h = 1e-6;
   for (const auto &t : targets) {
      const double B[3] = {t[0], t[1], 0.2};
      reset_J_A_memory();
      law.H_and_dHdB(B, H, D);
      double quotient[2][2], size = 0;
      for (int j = 0; j < 2; j++) {
         double Bp[3] = {B[0], B[1], B[2]}, Bm[3] = {B[0], B[1], B[2]}, Hp[3], Hm[3];
         Bp[j] += h, Bm[j] -= h;
         reset_J_A_memory();
         law.H(Bp, Hp);
         reset_J_A_memory();
         law.H(Bm, Hm);
         for (int i = 0; i < 2; i++) {
            quotient[i][j] = (Hp[i] - Hm[i]) / (2 * h);
            size = std::max(size, std::fabs(quotient[i][j]));
         }
      }
      for (int i = 0; i < 2; i++)
         for (int j = 0; j < 2; j++)
            EXPECT_NEAR(D[i][j], quotient[i][j], 2e-3 * size) << t[0] << " " << t[1] << " " << i << j;
      EXPECT_EQ(D[2][2], 1 / (1000 * mu0));
   }
   // Back from the record the motion is reversible until the anhysteretic
   // magnetization falls below the state's, then irreversible. H falls all
   // the way: a step taken whole reversibly past that turn overshot, and H
   // rose again by 500 A/m wherever the path gained a step.
   double last = HUGE_VAL;
   for (double b = 1.35; b > 1.32; b -= 0.00025) {
      const double B[3] = {b, 0, 0};
      reset_J_A_memory();
      law.H(B, H);
      EXPECT_LT(H[0], last) << b;
      last = H[0];
   }
   matrix_asymmetry = 0;
   free_J_A_memory();
}

// The fixed tangent at rest of a renewing pass (matrix/mean_field_element)
// comes from the demagnetized state and leaves the record where it stood;
// asked through the record it walked the history to B = 0 and kept it there.
TEST(JilesAtherton, TangentAtRestLeavesTheRecord) {
   J_A_2D_parameter p = ja_parameters(0.005);
   LAW_ELEMENT      law(MAGNETIC_JILES_ATHERTON, &p, J_A_H_and_dHdB, J_A_H_and_energy);
   set_J_A_memory(1, &law.element);
   matrix_asymmetry = 0;
   double       H[3], D[3][3], rest_D[3][3];
   const double B[3] = {0.9, 0.1, 0}, zero[3] = {0, 0, 0};
   set_J_A_renewal(1);
   reset_J_A_memory();
   law.H_and_dHdB(B, H, D);
   const J_A_memory before = J_A_records()[0];
   {
      const HYSTERESIS_AT_REST at_rest;
      reset_J_A_memory();
      law.H_and_dHdB(zero, H, rest_D);
   }
   set_J_A_renewal(0);
   const J_A_memory after = J_A_records()[0];
   EXPECT_EQ(after.Bx, before.Bx);
   EXPECT_EQ(after.By, before.By);
   EXPECT_EQ(after.Hx, before.Hx);
   EXPECT_EQ(after.Hy, before.Hy);
   const double c = 0.1 * 1.2e6 / 2400, S = c / (mu0 * (1 + (1 - 5e-4) * c));
   EXPECT_NEAR(rest_D[0][0], nu0 - S, 1e-9 * nu0);
   EXPECT_NEAR(rest_D[1][1], nu0 - S, 1e-9 * nu0);
   EXPECT_EQ(H[0], 0.0);
   free_J_A_memory();
}

TEST(JilesAtherton, ReversibleStartAndSymmetricTangent) {
   J_A_2D_parameter p = ja_parameters(0.01);
   LAW_ELEMENT      law(MAGNETIC_JILES_ATHERTON, &p, J_A_H_and_dHdB, J_A_H_and_energy);
   matrix_asymmetry = 0;
   // At rest the anhysteretic slope Ms / 3a and no coupling.
   const double zero[3] = {0, 0, 0};
   double       H[3], D[3][3];
   law.H_and_dHdB(zero, H, D);
   const double c = 0.1 * 1.2e6 / 2400, S = c / (mu0 * (1 + (1 - 5e-4) * c));
   EXPECT_NEAR(D[0][0], nu0 - S, 1e-9 * nu0);
   EXPECT_EQ(D[0][1], 0.0);
   EXPECT_DOUBLE_EQ(D[2][2], 1 / (1000 * mu0));
   const double B[3] = {0.6, 0.4, 0.1};
   law.H_and_dHdB(B, H, D);
   EXPECT_DOUBLE_EQ(D[0][1], D[1][0]);
   EXPECT_EQ(D[0][2], 0.0);
   EXPECT_EQ(D[2][1], 0.0);
}

TEST(JilesAtherton, EnergyRecordsAddNothingForTheSameFluxDensity) {
   J_A_2D_parameter p = ja_parameters(0.01);
   _MagneticProperty property = {};
   property.type = MAGNETIC_JILES_ATHERTON;
   property.parameter = &p;
   _MAT_PROPERTY material = {};
   material.magnetic_property = &property;
   _V_ELEMENT elements[2] = {};
   elements[0].material = elements[1].material = &material;
   set_J_A_memory(2, elements);
   ASSERT_EQ(no_J_A_records(), 2);
   const double B[3] = {0.7, -0.2, 0.05};
   double       H[3], w1, w2;
   reset_J_A_memory();
   J_A_H_and_energy(B, &elements[1], 0, 0, 0, H, &w1, &w2);
   EXPECT_GT(w2, 0.0);
   reset_J_A_memory();
   J_A_H_and_energy(B, &elements[1], 0, 0, 0, H, &w1, &w2);
   EXPECT_EQ(w1, 0.0);
   EXPECT_EQ(w2, 0.0);
   EXPECT_EQ(J_A_records()[0].Bx, 0.0);   // the other element's record is untouched
   EXPECT_DOUBLE_EQ(J_A_records()[1].Bx, 0.7);
   // With the renewal flag off the tangent operation leaves the record alone.
   const double other[3] = {1.0, 0.0, 0.0};
   double       D[3][3];
   reset_J_A_memory();
   J_A_H_and_dHdB(other, &elements[1], 0, 0, 0, H, D);
   EXPECT_DOUBLE_EQ(J_A_records()[1].Bx, 0.7);
   set_J_A_renewal(1);
   reset_J_A_memory();
   J_A_H_and_dHdB(other, &elements[1], 0, 0, 0, H, D);
   set_J_A_renewal(0);
   EXPECT_DOUBLE_EQ(J_A_records()[1].Bx, 1.0);
   free_J_A_memory();
   EXPECT_EQ(no_J_A_records(), 0);
}

}  // namespace
