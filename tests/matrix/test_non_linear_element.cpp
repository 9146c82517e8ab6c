// The element contributions of non-linear iron: the Newton tangent is the
// derivative of the element vector (central differences, every kind, and
// per element on a distorted hexahedron), the per-element evaluation holds
// the centre's H and is the linear element on a straight curve, the fixed
// point's correction
// vanishes on the isotropic curve and its vacuum matrix is the mu0 one, and
// the stored points of the element-wise fixed point follow the evaluations,
// and per element a hysteresis law's records follow only the element's B.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "material/linear_property.h"
#include "material/material_constants.h"
#include "material/play_model.h"
#include "material/play_model_material.h"
#include "matrix/element_matrix.h"
#include "matrix/non_linear_element.h"
#include "matrix/non_linear_fixture.h"
#include "mesh/flux_density.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const double B0[3] = {0.5, -0.8, 0.7};   // |B0| = 1.17 T: past the curve's knee

class NonLinearElement : public ::testing::Test {
 protected:
   void SetUp() override { set_up_element_kinds(); }
};

// The element vector read from x; the solution is x afterwards.
std::vector<double> load_at(const _V_ELEMENT &element, const std::vector<double> &x) {
   solution = const_cast<double *>(x.data());
   std::vector<double> f(MAX_V_ELEMENT_EDGES, 0.0);
   non_linear_element_load(&element, f.data());
   f.resize(element.type->no_edges);
   return f;
}

// Entry (j, k) of a packed lower triangle or a full matrix.
double entry(const std::vector<double> &K, int n, bool full, int j, int k) {
   if (full) return K[j * n + k];
   if (k > j) std::swap(j, k);
   return K[j * (j + 1) / 2 + k];
}

// Per Gauss point, every kind, off the curve's breakpoints: the symmetric
// and full tangents are the central differences of the element vector to
// 1e-6 of the largest entry, and the matrix routines' vector is the load.
TEST_F(NonLinearElement, NewtonTangentIsTheDerivativeOfTheLoad) {
   NON_LINEAR_SETTINGS settings(NEWTON_METHOD, 1);
   IRON                iron(saturating_curve(), NEWTON_METHOD);
   for (_V_ELEMENT_TYPE *kind : all_v_kinds()) {
      SCOPED_TRACE(kind->name);
      MAPPED_ELEMENT e(kind, general_affine_map(), &iron.material, 0x5a5a5a5a5a5aull, 1, 0.05);
      const int      n = kind->no_edges;
      std::vector<double> x = field_values(e.element, B0, 0.05, 7);
      for (const bool full : {false, true}) {
         std::vector<double> K(MAX_V_ELEMENT_EDGES * MAX_V_ELEMENT_EDGES), f(MAX_V_ELEMENT_EDGES);
         int count = 0;
         solution = x.data();
         (full ? asymmetric_non_linear_element_h_matrix : non_linear_element_h_matrix)(
             &e.element, K.data(), f.data(), &count, 1.0);
         ASSERT_EQ(count, full ? n * n : n * (n + 1) / 2);
         const std::vector<double> load = load_at(e.element, x);
         double largest = 0.0, scale = 0.0;
         for (int k = 0; k < count; k++) largest = std::max(largest, std::fabs(K[k]));
         for (double v : x) scale = std::max(scale, std::fabs(v));
         for (int j = 0; j < n; j++) EXPECT_NEAR(f[j], load[j], 1e-12 * largest * scale);
         const double h = 1e-6 * scale;
         for (int k = 0; k < n; k++) {
            std::vector<double> up = x, down = x;
            up[k] += h, down[k] -= h;
            const std::vector<double> f_up = load_at(e.element, up), f_down = load_at(e.element, down);
            // The vector is of local integrals: an edge against its direction
            // turns the sign of its unknown.
            const double sk = (e.element.directions >> k & 1) ? 1.0 : -1.0;
            for (int j = 0; j < n; j++) {
               const double difference = (f_up[j] - f_down[j]) / (2 * h);
               EXPECT_NEAR(entry(K, n, full, j, k) * sk, difference, 1e-6 * largest)
                   << j << ", " << k;
            }
         }
      }
   }
}

// Per element on a distorted hexahedron in the knee, where B varies inside
// the element: the symmetric tangent is still the derivative of the element
// vector the residual assembles, so the Newton iteration solves the system
// it measures.
TEST_F(NonLinearElement, PerElementNewtonTangentIsTheDerivativeOfTheLoad) {
   NON_LINEAR_SETTINGS settings(NEWTON_METHOD, 0);
   IRON                iron(saturating_curve(), NEWTON_METHOD);
   const double        knee[3] = {0.9, -0.6, 0.5};
   MAPPED_ELEMENT e(HEXA_N8E12, general_affine_map(), &iron.material, 0x5a5ull, 1, 0.15);
   const int      n = HEXA_N8E12->no_edges;
   std::vector<double> x = field_values(e.element, knee, 0.3, 11);
   std::vector<double> K(MAX_V_ELEMENT_EDGES * MAX_V_ELEMENT_EDGES), f(MAX_V_ELEMENT_EDGES);
   int count = 0;
   solution = x.data();
   non_linear_element_h_matrix(&e.element, K.data(), f.data(), &count, 1.0);
   double largest = 0.0, scale = 0.0;
   for (int k = 0; k < count; k++) largest = std::max(largest, std::fabs(K[k]));
   for (double v : x) scale = std::max(scale, std::fabs(v));
   const double h = 1e-6 * scale;
   double worst = 0.0;
   for (int k = 0; k < n; k++) {
      std::vector<double> up = x, down = x;
      up[k] += h, down[k] -= h;
      const std::vector<double> f_up = load_at(e.element, up), f_down = load_at(e.element, down);
      const double sk = (e.element.directions >> k & 1) ? 1.0 : -1.0;
      for (int j = 0; j < n; j++) {
         const double difference = (f_up[j] - f_down[j]) / (2 * h);
         worst = std::max(worst, std::fabs(entry(K, n, false, j, k) * sk - difference));
      }
   }
   EXPECT_LE(worst, 1e-6 * largest);
}

// A uniform field: per element the centre's H serves the whole element, in
// both Newton forms, and a . f = H(B0) . B0 V; a vector factor 0 leaves f
// as it was.
TEST_F(NonLinearElement, PerElementNewtonHoldsTheCentreField) {
   NON_LINEAR_SETTINGS settings(NEWTON_METHOD, 0);
   IRON                iron(saturating_curve(), NEWTON_METHOD);
   for (_V_ELEMENT_TYPE *kind : {HEXA_N8E12, PRISM_N6E9, TETRA_N4E6, PYRAMID_N5E8}) {
      SCOPED_TRACE(kind->name);
      MAPPED_ELEMENT e(kind, general_affine_map(), &iron.material, 0x3ull);
      const int      n = kind->no_edges;
      std::vector<double> x = field_values(e.element, B0, 0.0, 1);
      solution = x.data();
      std::vector<double> K(MAX_V_ELEMENT_EDGES * MAX_V_ELEMENT_EDGES), f(n), g(n);
      int count = 0;
      non_linear_element_h_matrix(&e.element, K.data(), f.data(), &count, -1.0);
      asymmetric_non_linear_element_h_matrix(&e.element, K.data(), g.data(), &count, 1.0);
      const std::vector<double> load = load_at(e.element, x);
      double H[3], D[3][3];
      iron.property->H_and_dHdB(B0, &e.element, 0, 0, 0, H, D);
      const double V = affine_element_volume(kind, general_affine_map().M);
      const double energy = (H[0] * B0[0] + H[1] * B0[1] + H[2] * B0[2]) * V;
      double af = 0.0;
      for (int j = 0; j < n; j++) {
         const double local = (e.element.directions >> j & 1) ? x[j] : -x[j];
         af += local * f[j];
         EXPECT_NEAR(f[j], load[j], 1e-12 * std::fabs(energy) / std::fabs(local + 1e-30));
         EXPECT_NEAR(g[j], load[j], 1e-10 * std::fabs(load[j]) + 1e-12);
      }
      EXPECT_NEAR(af, energy, 1e-10 * energy);
      std::vector<double> untouched(n, 42.0);
      non_linear_element_h_matrix(&e.element, K.data(), untouched.data(), &count, 0.0);
      EXPECT_EQ(untouched, std::vector<double>(n, 42.0));
   }
}

// A straight curve of mu_r 1000 and a varying field on a distorted element:
// per element the symmetric Newton matrix is the linear element's curl-curl
// matrix and its vector that matrix applied to the edge values.
TEST_F(NonLinearElement, PerElementSymmetricNewtonOnAStraightCurveIsTheLinearElement) {
   NON_LINEAR_SETTINGS settings(NEWTON_METHOD, 0);
   IRON                iron(new TEST_CURVE({0, 1000}, {0, 1000 * 1000 * mu0}), NEWTON_METHOD);
   for (_V_ELEMENT_TYPE *kind : {HEXA_N8E12, PRISM_N6E9, PYRAMID_N5E8}) {
      SCOPED_TRACE(kind->name);
      MAPPED_ELEMENT e(kind, general_affine_map(), &iron.material, 0xfffull, 1, 0.15);
      const int      n = kind->no_edges;
      std::vector<double> x = field_values(e.element, B0, 0.3, 3);
      solution = x.data();
      std::vector<double> K(n * (n + 1) / 2), f(n);
      int                 count = 0;
      non_linear_element_h_matrix(&e.element, K.data(), f.data(), &count, 1.0);
      _LinearProperty   iron_mu{0, 0, 1, {}};
      iron_mu.value.real = 1000 * mu0;
      _MagneticProperty linear{MAGNETIC_LINEAR, &iron_mu, nullptr, nullptr, nullptr, nullptr};
      _MAT_PROPERTY     straight{};
      straight.magnetic_property = &linear;
      _V_ELEMENT plain = e.element;
      plain.material = &straight;
      std::vector<double> L(n * (n + 1) / 2);
      isotropic_linear_element_h_matrix(&plain, L.data(), &count);
      double scale = 0.0;
      for (double v : L) scale = std::max(scale, std::fabs(v));
      for (size_t k = 0; k < L.size(); k++) EXPECT_NEAR(K[k], L[k], 1e-10 * scale);
      for (int j = 0; j < n; j++) {
         double La = 0.0, size = 0.0;
         for (int k = 0; k < n; k++) {
            const double local = (e.element.directions >> k & 1) ? x[k] : -x[k];
            La += entry(L, n, false, j, k) * local;
            size += std::fabs(entry(L, n, false, j, k) * local);
         }
         EXPECT_NEAR(f[j], La, 1e-10 * size);
      }
   }
}

// The isotropic curve: H = nu B with the secant nu, so the correction is 0
// at every evaluation point and K a is the load; with the vacuum switch the
// matrix is the curl-curl matrix of mu0.
TEST_F(NonLinearElement, FixedPointCorrectionVanishesAndVacuumMatrixIsMu0) {
   NON_LINEAR_SETTINGS settings(FIXED_POINT_METHOD, 1);
   IRON                iron(saturating_curve(), FIXED_POINT_METHOD);
   for (_V_ELEMENT_TYPE *kind : {HEXA_N8E12, HEXA_N20E36, TETRA_N10E6, PRISM_N6E9}) {
      SCOPED_TRACE(kind->name);
      MAPPED_ELEMENT e(kind, general_affine_map(), &iron.material, 0x15ull, 1, 0.05);
      const int      n = kind->no_edges;
      std::vector<double> x = field_values(e.element, B0, 0.05, 11);
      solution = x.data();
      std::vector<double> K(n * (n + 1) / 2), f(n);
      int count = 0;
      settings.settings.FIXED_POINT_VACUUM = 0;
      fixed_point_linear_element_h_matrix(&e.element, K.data(), f.data(), &count, 1.0);
      const std::vector<double> load = load_at(e.element, x);
      double largest = 0.0;
      for (double v : load) largest = std::max(largest, std::fabs(v));
      for (int j = 0; j < n; j++) {
         EXPECT_LT(std::fabs(f[j]), 1e-12 * largest);
         double Ka = 0.0;
         for (int k = 0; k < n; k++) {
            const double local = (e.element.directions >> k & 1) ? x[k] : -x[k];
            Ka += entry(K, n, false, j, k) * local;
         }
         EXPECT_NEAR(Ka, load[j], 1e-10 * largest);
      }
      settings.settings.FIXED_POINT_VACUUM = 1;
      fixed_point_linear_element_h_matrix(&e.element, K.data(), f.data(), &count, 1.0);
      _LinearProperty   vacuum{0, 0, 1, {}};
      vacuum.value.real = mu0;
      _MagneticProperty linear{MAGNETIC_LINEAR, &vacuum, nullptr, nullptr, nullptr, nullptr};
      _MAT_PROPERTY     air{};
      air.magnetic_property = &linear;
      e.element.material = &air;
      std::vector<double> L(n * (n + 1) / 2);
      isotropic_linear_element_h_matrix(&e.element, L.data(), &count);
      double scale = 0.0;
      for (double v : L) scale = std::max(scale, std::fabs(v));
      for (size_t k = 0; k < L.size(); k++) EXPECT_NEAR(K[k], L[k], 1e-12 * scale);
   }
   EXPECT_EQ(nu0, 795774.7154594767);
}

// Play-model iron (Bs 1.5 T, hysterons of width 0, 0.5 and 1 T; H = 100 B +
// 400 p with p the state of the 0.5 T one) evaluated per element through
// renewing passes. B rises to 1.4 T along x, so p = 0.9 T, then falls to
// 1.2 T, inside the play: p stays 0.9 T. The fixed tangent at rest that the
// element takes first must not walk the element's history through B = 0,
// where p would drop to 0.5 T and end at 0.7 T.
TEST_F(NonLinearElement, PerElementPlayModelKeepsTheHistoryOfItsRecord) {
   NON_LINEAR_SETTINGS settings(NEWTON_METHOD, 0);
   const int           saved_threads = numthreads;
   numthreads = 2;
   {
      ScratchDirectory dir;
      write_whole_file(dir.file("shape"), "1\n1 1.5 1000 3 0 0 0 0\n"
                                          "-1.5 -150\n-0.5 -50\n0.5 50\n1.5 150\n"
                                          "-1 -400\n0 0\n1 400\n"
                                          "-0.5 0\n0.5 0\n"
                                          "0\n0 0\n");
      run_directory = dir.path().c_str();
      readShapeFile();
      run_directory = "";
   }
   PlayModel2DParameter q{};
   q.coordinate = &GLOBAL_COORD;
   q.MU_z = 1000 * mu0;
   q.DB_CAL = 0.01;
   q.PLAY_ID = 1;
   q.DB_FACTOR = 1.0;
   _MagneticProperty property{MAGNETIC_PLAY_MODEL, &q, playModelH_and_dHdB, nullptr,
                              playModelH_and_energy, nullptr};
   _MAT_PROPERTY     iron{};
   iron.magnetic_property = &property;
   MAPPED_ELEMENT e(HEXA_N8E12, general_affine_map(), &iron, 0x5ull);
   setPlayModelmemory(1, &e.element);
   double K[12 * 13 / 2], f[12];
   int    count = 0;
   for (double b : {1.4, 1.2}) {
      const double        B[3] = {b, 0.0, 0.0};
      std::vector<double> x = field_values(e.element, B, 0.0, 1);
      solution = x.data();
      resetPlayModelmemory();
      setPlayModelrenewal(1);
      non_linear_element_h_matrix(&e.element, K, f, &count, 1.0);
      setPlayModelrenewal(0);
      const PlayModelMemory &r = play_model_records(false)[0];
      EXPECT_NEAR(r.B[0], b, 1e-12);
      EXPECT_NEAR(r.states[2], 0.9, 1e-12) << b;   // hysteron 1, x
      EXPECT_NEAR(r.states[4], 0.4, 1e-12) << b;   // hysteron 2, x
   }
   freePlayModelmemory();
   free_play_models();
   numthreads = saved_threads;
}

}  // namespace
