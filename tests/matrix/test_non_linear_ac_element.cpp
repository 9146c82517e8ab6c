// The harmonic element of non-linear iron, on a distorted hexahedron in the
// knee, per Gauss point and per element (central differences): for a field
// in one time phase the stiffness is the derivative of the complex element
// vector along a change in that phase; for a field of mixed phases the
// three real Jacobian blocks are its derivatives by the real and the
// imaginary parts of every edge value. The matrix routines' vectors are
// the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "matrix/non_linear_ac_element.h"
#include "matrix/non_linear_element.h"
#include "matrix/non_linear_fixture.h"

namespace {

// The phase sweep of the AC output card, restored after.
struct PHASE_SWEEP {
   _AC_OUTPUT_STEPS saved = AC_output_steps;
   explicit PHASE_SWEEP(double interval) { AC_output_steps = {0.0, interval, 360.0}; }
   ~PHASE_SWEEP() { AC_output_steps = saved; }
};

class NonLinearACElement : public ::testing::Test {
 protected:
   void SetUp() override { set_up_element_kinds(); }
};

// The complex element vector (re, im per edge) read from X.
std::vector<double> complex_load(const _V_ELEMENT &element, const std::vector<double> &X) {
   solution = const_cast<double *>(X.data());
   std::vector<double> f(2 * MAX_V_ELEMENT_EDGES, 0.0);
   non_linear_complex_element_load(0.0, &element, f.data());
   f.resize(2 * element.type->no_edges);
   return f;
}

// The central difference of the element vector when edge k's phasor moves
// by h (d_re + j d_im) either way.
std::vector<double> load_derivative(const _V_ELEMENT &element, const std::vector<double> &X,
                                    int k, double d_re, double d_im, double h) {
   std::vector<double> up = X, down = X;
   up[2 * k] += h * d_re, down[2 * k] -= h * d_re;
   up[2 * k + 1] += h * d_im, down[2 * k + 1] -= h * d_im;
   std::vector<double> difference = complex_load(element, up);
   const std::vector<double> f_down = complex_load(element, down);
   for (size_t j = 0; j < difference.size(); j++) difference[j] = (difference[j] - f_down[j]) / (2 * h);
   return difference;
}

double packed(const std::vector<double> &K, int j, int k) {
   if (k > j) std::swap(j, k);
   return K[j * (j + 1) / 2 + k];
}

// B = b cos(wt + phi) with b in the knee and varying inside a distorted
// hexahedron: a change of the edge values in phase with the field moves
// both parts of the vector by K times the change, K the real stiffness.
// phi is on the sampling grid (60 degrees, samples every 30), so the
// samples of the waveform are symmetric about its peak and the quadrature
// part of the change of H's fundamental cancels.
TEST_F(NonLinearACElement, StiffnessIsTheDerivativeAlongTheFieldsPhase) {
   PHASE_SWEEP  sweep(30.0);
   IRON         iron(saturating_curve(), NEWTON_METHOD);
   const double knee[3] = {0.9, -0.6, 0.5}, phi = 3.141592653589793 / 3;
   for (const int mat_points : {0, 1}) {
      SCOPED_TRACE("MAT_POINTS " + std::to_string(mat_points));
      NON_LINEAR_SETTINGS settings(NEWTON_METHOD, mat_points);
      MAPPED_ELEMENT      e(HEXA_N8E12, general_affine_map(), &iron.material, 0x5a5ull, 1, 0.15);
      const int           n = HEXA_N8E12->no_edges;
      const std::vector<double> x = field_values(e.element, knee, 0.3, 11);
      std::vector<double>       X(2 * n);
      for (int k = 0; k < n; k++) {
         X[2 * k] = x[k] * std::cos(phi);
         X[2 * k + 1] = x[k] * std::sin(phi);
      }
      std::vector<double> K(n * (n + 1) / 2), f(2 * n);
      int                 count = 0;
      solution = X.data();
      non_linear_AC_element_h_matrix(&e.element, K.data(), f.data(), &count);
      ASSERT_EQ(count, n * (n + 1) / 2);
      const std::vector<double> load = complex_load(e.element, X);
      double largest = 0.0, scale = 0.0, size = 0.0;
      for (double k : K) largest = std::max(largest, std::fabs(k));
      for (double v : x) scale = std::max(scale, std::fabs(v));
      for (double v : load) size = std::max(size, std::fabs(v));
      for (int j = 0; j < 2 * n; j++) EXPECT_NEAR(f[j], load[j], 1e-12 * size);
      const double h = 1e-6 * scale;
      double       worst = 0.0;
      for (int k = 0; k < n; k++) {
         const std::vector<double> derivative =
             load_derivative(e.element, X, k, std::cos(phi), std::sin(phi), h);
         const double sk = (e.element.directions >> k & 1) ? 1.0 : -1.0;
         for (int j = 0; j < n; j++)
            for (int part = 0; part < 2; part++) {
               const double difference = derivative[2 * j + part];
               const double expected =
                   packed(K, j, k) * sk * (part == 0 ? std::cos(phi) : std::sin(phi));
               worst = std::max(worst, std::fabs(expected - difference));
            }
      }
      EXPECT_LE(worst, 1e-6 * largest);
   }
}

// B's phasor of two independent real fields, so its waveform turns in
// space over the period: every block is the derivative of the vector.
TEST_F(NonLinearACElement, JacobianBlocksAreTheDerivativesForAnyPhase) {
   PHASE_SWEEP  sweep(30.0);
   IRON         iron(saturating_curve(), NEWTON_METHOD);
   const double in_phase[3] = {0.9, -0.6, 0.5}, quadrature[3] = {-0.3, 0.2, 0.7};
   for (const int mat_points : {0, 1}) {
      SCOPED_TRACE("MAT_POINTS " + std::to_string(mat_points));
      NON_LINEAR_SETTINGS settings(NEWTON_METHOD, mat_points);
      MAPPED_ELEMENT      e(HEXA_N8E12, general_affine_map(), &iron.material, 0x5a5ull, 1, 0.15);
      const int           n = HEXA_N8E12->no_edges, count_expected = n * (n + 1) / 2;
      const std::vector<double> re = field_values(e.element, in_phase, 0.3, 11);
      const std::vector<double> im = field_values(e.element, quadrature, 0.3, 12);
      std::vector<double>       X(2 * n);
      for (int k = 0; k < n; k++) X[2 * k] = re[k], X[2 * k + 1] = im[k];
      std::vector<double> blocks[3], f(2 * n);
      for (auto &b : blocks) b.assign(count_expected, 0.0);
      int count = 0;
      solution = X.data();
      non_linear_AC_element_jacobian(&e.element, blocks[0].data(), blocks[1].data(),
                                     blocks[2].data(), f.data(), &count);
      ASSERT_EQ(count, count_expected);
      const std::vector<double> load = complex_load(e.element, X);
      double largest = 0.0, scale = 0.0, size = 0.0;
      for (const auto &b : blocks)
         for (double k : b) largest = std::max(largest, std::fabs(k));
      for (double v : X) scale = std::max(scale, std::fabs(v));
      for (double v : load) size = std::max(size, std::fabs(v));
      for (int j = 0; j < 2 * n; j++) EXPECT_NEAR(f[j], load[j], 1e-12 * size);
      const double h = 1e-6 * scale;
      double       worst = 0.0, off_block = 0.0;
      for (int k = 0; k < n; k++)
         for (int by = 0; by < 2; by++) {   // the real or the imaginary part of edge k
            const std::vector<double> derivative =
                load_derivative(e.element, X, k, by == 0 ? 1.0 : 0.0, by == 1 ? 1.0 : 0.0, h);
            const double sk = (e.element.directions >> k & 1) ? 1.0 : -1.0;
            for (int j = 0; j < n; j++)
               for (int part = 0; part < 2; part++) {
                  const double difference = derivative[2 * j + part];
                  const double expected = packed(blocks[part + by], j, k) * sk;
                  worst = std::max(worst, std::fabs(expected - difference));
                  if (part != by) off_block = std::max(off_block, std::fabs(difference));
               }
         }
      EXPECT_LE(worst, 1e-6 * largest);
      // The cross block matters: the field's phases mix.
      EXPECT_GT(off_block, 1e-3 * largest);
   }
}

}  // namespace
