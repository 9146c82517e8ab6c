// A COIL source driving a magnetostatic block through the coupling alone:
// source matrix, load vector and the stored curl-curl matrix, solved by
// the project's ICCG without a tree. In the total-region block the flux
// density is held against closed forms: a uniform field exactly (its
// potential lies in the edge space), a filament loop through the elliptic
// integrals, converging as the mesh is refined. And the regularization
// makes the load vector free of gradients.
#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>
#include <array>
#include <cmath>
#include <vector>

#include "matrix/element_matrix_files.h"
#include "matrix/profile_fixture.h"
#include "mesh/flux_density.h"
#include "solver/plain_solve.h"
#include "source/coil_load_vector.h"
#include "source/coupling_fixture.h"
#include "source/free_node_divergence.h"
#include "source/source_load_vectors.h"
#include "system/system_profile.h"
#include "utility/files.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double B0[3] = {0.3, -0.2, 1.0};

MATERIAL_SPEC reduced_air() {
   MATERIAL_SPEC air;
   air.potential_region = 1;
   return air;
}
MATERIAL_SPEC iron(double mu_r) {
   MATERIAL_SPEC m;
   m.mu_r = mu_r;
   return m;
}

// B of a filament ring of radius R about the z axis at z = 0 carrying I.
void loop_B(double R, double I, const double x[3], double B[3]) {
   const double rho = std::hypot(x[0], x[1]), z = x[2];
   const double alpha2 = R * R + rho * rho - 2 * R * rho + z * z;
   const double beta2 = R * R + rho * rho + 2 * R * rho + z * z;
   const double k2 = 1 - alpha2 / beta2, k = std::sqrt(k2);
   const double K = boost::math::ellint_1(k), E = boost::math::ellint_2(k);
   const double C = MU0 * I / M_PI;
   const double Bz = C / (2 * alpha2 * std::sqrt(beta2)) *
                     ((R * R - rho * rho - z * z) * E + alpha2 * K);
   double Brho = 0.0;
   if (rho > 1e-12)
      Brho = C * z / (2 * alpha2 * std::sqrt(beta2) * rho) *
             ((R * R + rho * rho + z * z) * E - alpha2 * K);
   B[0] = rho > 1e-12 ? Brho * x[0] / rho : 0.0;
   B[1] = rho > 1e-12 ? Brho * x[1] / rho : 0.0;
   B[2] = Bz;
}

Z_SYMMETRIC_LOOP *filament_loop(double R, double I) {
   Z_SYMMETRIC_LOOP *loop = new Z_SYMMETRIC_LOOP;
   loop->current = I;
   loop->radius = R;
   return loop;
}

class CoilCouplingSolve : public CouplingRun {
 protected:
   void TearDown() override {
      free_matrix_profile(&profile_);
      CouplingRun::TearDown();
   }

   // Source matrix, profile, load vectors and H; then H x = q.
   std::vector<double> solve(int source = 0) {
      const int n = no_unknowns_made;
      make_external_field_source_matrices(n);
      profile_ = create_matrix_profile(n);
      profile_->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      set_global_matrix_profile(profile_);
      load_verctors_and_couplings_of_field_sources(n);
      double *h = assemble_h_matrix(profile_, &field_sources, ffile_element_h_matrices);
      ProfileMatrix H;
      H.n = n;
      H.row_head_pointers.assign(profile_->row_head_pointers, profile_->row_head_pointers + n + 1);
      H.index.assign(profile_->index, profile_->index + profile_->no_entries);
      H.values.assign(h, h + profile_->no_entries);
      for (int i = 0; i < n; i++)
         H.no_elements_in_rows.push_back(H.row_head_pointers[i + 1] - H.row_head_pointers[i] - 1);
      FREE(&h, "h_matrix");
      std::vector<double> q(n, 0.0);
      expand_sparse_vector(sources_[source].load_vector, n, q.data());
      return solve_by_iccg(dir, H, q, 1e-11);
   }

   // The largest |B - truth| over the total-region elements, and the
   // largest |truth| there.
   template <typename TRUTH>
   double largest_error(const std::vector<double> &x, TRUTH truth, double *largest_truth) {
      double worst = 0.0;
      *largest_truth = 0.0;
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         if (e->rgn != 0) continue;
         double B[3], T[3];
         B_at_element_center_in_total_region(e, x.data(), B);
         truth(e->center, T);
         worst = std::max(worst, std::hypot(B[0] - T[0], B[1] - T[1], B[2] - T[2]));
         *largest_truth = std::max(*largest_truth, std::hypot(T[0], T[1], T[2]));
      }
      return worst;
   }

   // The ring round the block in 8 x scale cells per axis, air in 5 x
   // scale graded cells per side; the largest error of B over the block
   // against the closed form, and Bz in the element nearest the centre.
   double run_loop(int scale, double mu_r, double *centre_Bz,
                   std::vector<std::array<double, 3>> *block_B = nullptr) {
      const double growth = std::pow(1.6, 1.0 / scale);
      make_block_in_air(0.04, 8 * scale, 0.3, 5 * scale, growth, {iron(mu_r), reduced_air()});
      if (HasFatalFailure()) return 1e30;
      sources_.reserve(1);
      TestCoil coil;
      coil.add(filament_loop(0.1, 1000.0), LOOP_KIND);
      add_coil(&coil);
      const std::vector<double> x = solve();
      double largest = 0;
      const double error = largest_error(
          x, [](const double *c, double *T) { loop_B(0.1, 1000.0, c, T); }, &largest);
      if (block_B != nullptr)
         for (int k = 0; k < no_v_elements; k++) {
            if (v_elements[k].rgn != 0) continue;
            std::array<double, 3> B;
            B_at_element_center_in_total_region(&v_elements[k], x.data(), B.data());
            block_B->push_back(B);
         }
      double nearest = 1e30;
      for (int k = 0; k < no_v_elements; k++) {
         const double *c = v_elements[k].center;
         const double d = std::hypot(c[0], c[1], c[2]);
         if (d >= nearest) continue;
         nearest = d;
         double B[3];
         B_at_element_center_in_total_region(&v_elements[k], x.data(), B);
         *centre_Bz = B[2];
      }
      return error;
   }

   _MATRIX_PROFILE *profile_ = nullptr;
};

// Hexahedra, prisms and tetrahedra; the three gauges of the uniform
// field's potential agree, since B in the block is B0 whatever the gauge.
TEST_F(CoilCouplingSolve, UniformFieldIsExactInTheBlock) {
   for (const int kind : {0, 1, 2})
      for (const int form : {0, 1, 2}) {
         SCOPED_TRACE("element kind " + std::to_string(kind) + ", A_FORM " + std::to_string(form));
         make_block_in_air(0.04, 2, 0.3, 2, 1.5, {MATERIAL_SPEC{}, reduced_air()}, kind);
         ASSERT_FALSE(HasFatalFailure());
         sources_.reserve(1);
         TestCoil coil;
         coil.add(uniform_field(B0[0], B0[1], B0[2], form), UNIF_KIND);
         add_coil(&coil);
         const std::vector<double> x = solve();
         double largest = 0;
         const double error = largest_error(
             x, [](const double *, double *T) { T[0] = B0[0], T[1] = B0[1], T[2] = B0[2]; },
             &largest);
         EXPECT_LT(error, 1e-6 * largest);
         TearDown();
         SetUp();
      }
}

// A filament ring of radius 0.1 m carrying 1000 A round the block: B in
// the block within 3 % of B(0) = mu0 I / (2 R), and the error falls to at
// most 0.6 of that when every division doubles.
TEST_F(CoilCouplingSolve, FilamentLoopConvergesToTheClosedForm) {
   double Bz = 0;
   const double coarse = run_loop(1, 1.0, &Bz);
   const double B_centre = MU0 * 1000.0 / (2 * 0.1);
   EXPECT_NEAR(B_centre, 6.2832e-3, 1e-7);
   EXPECT_LT(coarse, 0.03 * B_centre);
   EXPECT_NEAR(Bz, B_centre, 0.03 * B_centre);
   TearDown();
   SetUp();
   const double fine = run_loop(2, 1.0, &Bz);
   EXPECT_LT(fine, 0.6 * coarse);
}

// An iron block of mu_r 1000 gathers the ring's flux: Bz at its centre
// rises by a factor between 2 and 4.5 over the air block, a factor that
// moves by less than 5 % when every division doubles.
TEST_F(CoilCouplingSolve, IronBlockGathersTheFluxConsistently) {
   // The regularized fast path: B, not the gauge, is under test here.
   const auto fast_path = [this] { control_.regularization = 1; };
   double factor[2];
   for (int scale : {1, 2}) {
      double air = 0, iron_Bz = 0;
      fast_path();
      run_loop(scale, 1.0, &air);
      TearDown();
      SetUp();
      fast_path();
      run_loop(scale, 1000.0, &iron_Bz);
      TearDown();
      SetUp();
      factor[scale - 1] = iron_Bz / air;
      EXPECT_GE(factor[scale - 1], 2.0);
      EXPECT_LE(factor[scale - 1], 4.5);
   }
   EXPECT_LT(std::abs(factor[1] - factor[0]), 0.05 * factor[0]);
}

// The fast path: without a tree the system is singular and only a load
// free of gradients is consistent. The regularized load gives, within
// 1e-5 of the largest |B|, the B of the tree-gauged solve.
TEST_F(CoilCouplingSolve, RegularizedLoadWithoutTreeMatchesTheTreeGauge) {
   double Bz = 0;
   std::vector<std::array<double, 3>> gauged, regularized;
   tree_gauge = 0;
   run_loop(1, 1.0, &Bz, &gauged);
   TearDown();
   SetUp();
   tree_gauge = -1;
   control_.regularization = 1;
   run_loop(1, 1.0, &Bz, &regularized);
   EXPECT_NE(listing().find("--- Calculation of regularization potential -----\n"),
             std::string::npos);
   ASSERT_EQ(gauged.size(), regularized.size());
   ASSERT_FALSE(gauged.empty());
   double largest = 0, worst = 0;
   for (size_t k = 0; k < gauged.size(); k++) {
      largest = std::max(largest, std::hypot(gauged[k][0], gauged[k][1], gauged[k][2]));
      worst = std::max(worst, std::hypot(gauged[k][0] - regularized[k][0],
                                         gauged[k][1] - regularized[k][1],
                                         gauged[k][2] - regularized[k][2]));
   }
   EXPECT_LT(worst, 1e-5 * largest);
}

// G^T q at every node whose edges all carry unknowns: plainly non-zero
// for the surface terms of a ring's field, and below 1e-8 |q| once
// regularized.
TEST_F(CoilCouplingSolve, RegularizationTakesTheGradientsOutOfTheLoad) {
   double ratio[2];
   for (const int regularization : {0, 1}) {
      make_block_in_air(0.04, 4, 0.3, 3, 1.6, {MATERIAL_SPEC{}, reduced_air()});
      ASSERT_FALSE(HasFatalFailure());
      control_.regularization = regularization;
      sources_.reserve(1);
      TestCoil coil;
      coil.add(filament_loop(0.1, 1000.0), LOOP_KIND);
      add_coil(&coil);
      const int n = no_unknowns_made;
      make_external_field_source_matrices(n);
      load_verctors_and_couplings_of_field_sources(n);
      std::vector<double> q(n, 0.0);
      expand_sparse_vector(sources_[0].load_vector, n, q.data());
      ratio[regularization] = largest_free_node_divergence(q);
      for (int k = 0; k < no_nodes; k++)
         EXPECT_EQ(find_variable(nodes[k].potential, REGULARIZATION_NODE), nullptr);
      TearDown();
      SetUp();
   }
   EXPECT_GT(ratio[0], 1e-6);   // a thousand times the bar below
   EXPECT_LT(ratio[1], 1e-8);
}

}   // namespace
