// material/curve_fixture.h
// What the material tests share about B-H curves: a curve held by the test
// with its own arrays, the hand-checked three-point curve, a saturating
// curve of many points, and the 3x3 comparisons.
#ifndef ZENDREL_TESTS_MATERIAL_CURVE_FIXTURE_H
#define ZENDREL_TESTS_MATERIAL_CURVE_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "material/bh_curve.h"
#include "material/material_constants.h"

struct TEST_CURVE {
   std::vector<double> H, B, energy;
   B_H_CURVE           curve;

   TEST_CURVE(std::vector<double> h, std::vector<double> b, int id = 1)
       : H(std::move(h)), B(std::move(b)), energy(H.size(), 0.0) {
      curve = B_H_CURVE{id, (int)H.size(), H.data(), B.data(), energy.data()};
      make_b_h_curve(&curve);
   }
   TEST_CURVE(const TEST_CURVE &) = delete;
   TEST_CURVE &operator=(const TEST_CURVE &) = delete;
};

// (0, 0), (100, 1), (1000, 1.5): slopes 100 and 1800 A/m per T.
inline TEST_CURVE *three_point_curve() { return new TEST_CURVE({0, 100, 1000}, {0, 1, 1.5}); }

// n points of B = 1.8 tanh(H / 300) + mu0 H up to 20 kA/m: every slope
// dH/dB stays below 1/mu0, so no clamp ever acts.
inline TEST_CURVE *saturating_curve(int n = 200) {
   std::vector<double> h(n), b(n);
   for (int i = 0; i < n; i++) {
      h[i] = 20000.0 * std::pow((double)i / (n - 1), 2.0);
      b[i] = 1.8 * std::tanh(h[i] / 300.0) + mu0 * h[i];
   }
   return new TEST_CURVE(h, b);
}

inline void expect_matrix(const double (*actual)[3], const double (*expected)[3], double tolerance) {
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
         EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "entry " << i << "," << j;
}

// nu across the unit direction n, s along it.
inline void isotropic_matrix(double nu, double s, const double n[3], double (*m)[3]) {
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) m[i][j] = (i == j ? nu : 0.0) + (s - nu) * n[i] * n[j];
}

#endif
