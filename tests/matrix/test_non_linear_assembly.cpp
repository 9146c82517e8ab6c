// The assembly of non-linear element contributions: the pair rule of two
// terms on one unknown in both storages, terms of other kinds left out, a
// vector factor 0, and the threaded assembly and residual against the
// serial ones over a scattered set of elements on a dense profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "matrix/non_linear_assembly.h"
#include "matrix/non_linear_element.h"
#include "matrix/non_linear_fixture.h"
#include "matrix/profile_fixture.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"

namespace {

const int N_UNKNOWNS = 40;

// A system of N_UNKNOWNS rows with every lower entry stored.
struct DENSE_SYSTEM {
   ProfileMatrix       pattern;
   _MATRIX_PROFILE     profile;
   std::vector<double> lower, upper, rhs;
   _SPARSE_MATRIX      matrix{};
   explicit DENSE_SYSTEM(int n = N_UNKNOWNS)
       : pattern(profile_from_dense(std::vector<std::vector<double>>(
             n, std::vector<double>(n, 1.0)))) {
      profile = pattern.profile();
      lower.assign(pattern.no_entries(), 0.0);
      upper.assign(pattern.no_entries(), 0.0);
      rhs.assign(n, 0.0);
      matrix.no_unknowns = n;
      matrix.no_nonzeros = pattern.no_entries();
      matrix.profile = &profile;
      matrix.matrix_lower = lower.data();
      matrix.matrix_upper = upper.data();
   }
};

// The global element array for the test, restored after.
struct MESH {
   std::vector<std::unique_ptr<MAPPED_ELEMENT>> owners;
   std::vector<_V_ELEMENT>                      elements;
   _V_ELEMENT *saved = v_elements;
   int         saved_count = no_v_elements;
   void install() {
      elements.clear();
      for (auto &o : owners) elements.push_back(o->element);
      v_elements = elements.data();
      no_v_elements = (int)elements.size();
   }
   ~MESH() {
      v_elements = saved;
      no_v_elements = saved_count;
   }
};

class NonLinearAssembly : public ::testing::Test {
 protected:
   void SetUp() override {
      set_up_element_kinds();
      saved_threads = numthreads;
      saved_theta = theta_method_theta;
      saved_multi = region_multi;
      theta_method_theta = 1.0;
      region_multi = 1.0;
   }
   void TearDown() override {
      numthreads = saved_threads;
      theta_method_theta = saved_theta;
      region_multi = saved_multi;
      set_non_linear_threads(1, 0);
   }
   int    saved_threads = 1;
   double saved_theta = 1.0, saved_multi = 1.0;
};

// Elements of three kinds whose edges map onto random unknowns, some with
// two terms, some with terms of other kinds; air elements between them.
void scattered_mesh(MESH *mesh, int count, _MAT_PROPERTY *iron, _MAT_PROPERTY *air,
                    unsigned seed) {
   std::mt19937                       random(seed);
   std::uniform_int_distribution<int> unknown(1, N_UNKNOWNS), pick(0, 9);
   std::uniform_real_distribution<double> coefficient(0.5, 1.5);
   _V_ELEMENT_TYPE *kinds[] = {HEXA_N8E12, TETRA_N4E6, PRISM_N6E9};
   for (int e = 0; e < count; e++) {
      _V_ELEMENT_TYPE *kind = kinds[e % 3];
      std::vector<std::vector<_VARIABLE>> terms(kind->no_edges);
      for (auto &t : terms) {
         const int r = pick(random);
         if (r == 0) continue;   // no map
         t.push_back({coefficient(random), unknown(random), A_EDGE});
         if (r == 1) t.push_back({coefficient(random), unknown(random), A_EDGE});
         if (r == 2) t.push_back({coefficient(random), unknown(random), A_EDGE_SOURCE});
      }
      AFFINE_MAP map = general_affine_map();
      map.origin[0] += e;
      mesh->owners.push_back(std::make_unique<MAPPED_ELEMENT>(
          kind, map, e % 4 == 3 ? air : iron, 0x2c5ull * (e + 1), terms));
   }
   mesh->install();
}

std::vector<double> random_solution(unsigned seed) {
   std::mt19937                           random(seed);
   std::uniform_real_distribution<double> value(-0.6, 0.6);
   std::vector<double>                    x(N_UNKNOWNS);
   for (double &v : x) v = value(random);
   return x;
}

// Two terms (c_p, u) and (c_q, u) on the one edge with a map: the diagonal
// slot of u gets K_00 (c_p + c_q)^2, in the symmetric storage through the
// pair rule, in each array of the asymmetric one; a term of another kind
// and a vector factor 0 change nothing.
TEST_F(NonLinearAssembly, TwoTermsOnOneUnknownGiveTheFullDiagonal) {
   NON_LINEAR_SETTINGS settings(NEWTON_METHOD, 1);
   IRON                iron(saturating_curve(), NEWTON_METHOD);
   const double        cp = 0.75, cq = 1.25;
   const int           u = 5;
   std::vector<std::vector<_VARIABLE>> terms(HEXA_N8E12->no_edges);
   terms[0] = {{cp, u, A_EDGE}, {cq, u, A_EDGE}};
   terms[1] = {{1.0, 9, A_EDGE_SOURCE}};
   MESH mesh;
   mesh.owners.push_back(std::make_unique<MAPPED_ELEMENT>(HEXA_N8E12, general_affine_map(),
                                                          &iron.material, 0x1ull, terms));
   mesh.install();
   std::vector<double> x = random_solution(3);
   solution = x.data();
   double K[54 * 55 / 2], f[54];
   int    count = 0;
   non_linear_element_h_matrix(&mesh.elements[0], K, f, &count, 1.0);
   const double expected = 2.0 * K[0] * (cp + cq) * (cp + cq);
   DENSE_SYSTEM symmetric, asymmetric;
   assemble_non_linear_matrix(&symmetric.matrix, symmetric.rhs.data(), x.data(), 2.0, 0.0);
   assemble_non_linear_asymmetric_matrix(&asymmetric.matrix, asymmetric.rhs.data(), x.data(), 2.0,
                                         0.0);
   const int slot = location_in_symmetric_matrix(u, u, symmetric.pattern.row_head_pointers.data(),
                                                 symmetric.pattern.index.data());
   EXPECT_NEAR(symmetric.lower[slot], expected, 1e-14 * expected);
   EXPECT_NEAR(asymmetric.lower[slot], expected, 1e-14 * expected);
   EXPECT_NEAR(asymmetric.upper[slot], expected, 1e-14 * expected);
   for (size_t k = 0; k < symmetric.lower.size(); k++)
      EXPECT_EQ(symmetric.lower[k], (int)k == slot ? symmetric.lower[slot] : 0.0) << k;
   EXPECT_EQ(symmetric.rhs, std::vector<double>(N_UNKNOWNS, 0.0));
   // The vector: f_0 (c_p + c_q) at u, times the factor, nothing elsewhere.
   assemble_non_linear_matrix(&symmetric.matrix, symmetric.rhs.data(), x.data(), 1.0, -0.5);
   EXPECT_NEAR(symmetric.rhs[u - 1], -0.5 * f[0] * (cp + cq), 1e-14 * std::fabs(f[0]));
   symmetric.rhs[u - 1] = 0.0;
   EXPECT_EQ(symmetric.rhs, std::vector<double>(N_UNKNOWNS, 0.0));
}

void expect_same(const DENSE_SYSTEM &serial, const DENSE_SYSTEM &threaded) {
   EXPECT_EQ(threaded.lower, serial.lower);
   EXPECT_EQ(threaded.upper, serial.upper);
   EXPECT_EQ(threaded.rhs, serial.rhs);
}

// T = 1, 2, 3, 4, 8 against the serial forms, symmetric and asymmetric, and
// the residual: bit for bit at every thread count, a repeat too; fewer
// elements than threads too. (Several terms of one element land on one
// unknown, so an order of additions other than the serial one shows.)
TEST_F(NonLinearAssembly, ThreadedFormsAgreeWithTheSerialOnes) {
   NON_LINEAR_SETTINGS settings(NEWTON_METHOD, 1);
   IRON                iron(saturating_curve(), NEWTON_METHOD);
   _MagneticProperty   linear{MAGNETIC_LINEAR, nullptr, nullptr, nullptr, nullptr, nullptr};
   _MAT_PROPERTY       air{};
   air.magnetic_property = &linear;
   theta_method_theta = 0.75;
   region_multi = 2.0;
   for (const int count : {37, 3}) {
      MESH mesh;
      scattered_mesh(&mesh, count, &iron.material, &air, 11);
      std::vector<double> x = random_solution(5);
      solution = x.data();
      for (const bool asymmetric : {false, true}) {
         SCOPED_TRACE(std::to_string(count) + " elements, asymmetric " +
                      std::to_string(asymmetric));
         DENSE_SYSTEM serial;
         (asymmetric ? assemble_non_linear_asymmetric_matrix : assemble_non_linear_matrix)(
             &serial.matrix, serial.rhs.data(), x.data(), 0.75, -0.75);
         std::vector<double> serial_residual(N_UNKNOWNS, 1.0);
         non_linear_residual(x.data(), serial_residual.data());
         for (const int T : {1, 2, 3, 4, 8}) {
            SCOPED_TRACE("T " + std::to_string(T));
            set_non_linear_threads(T, N_UNKNOWNS);
            DENSE_SYSTEM first, again;
            for (DENSE_SYSTEM *s : {&first, &again}) {
               if (asymmetric)
                  assemble_non_linear_asymmetric_matrix_openmp(&s->matrix, s->rhs.data(),
                                                               x.data(), 0.75, -0.75);
               else
                  assemble_non_linear_matrix_openmp(&s->matrix, s->rhs.data(), x.data(), 0.75,
                                                    -0.75);
            }
            expect_same(serial, first);
            expect_same(first, again);
            std::vector<double> residual(N_UNKNOWNS, 1.0);
            non_linear_residual_openmp(x.data(), residual.data());
            EXPECT_EQ(residual, serial_residual);
         }
      }
   }
}

}  // namespace
