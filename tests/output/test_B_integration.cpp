// B at points by integrating the element sources: the image matrices of
// the symmetry cards, the block split of the magnetization pass, the far
// field of magnetized and current-carrying elements against the point
// dipole and the current element at their centroids (the next terms fall
// as (size / distance)^2), the same sums on 1, 3 and 8 threads, the mirror
// images, and the pairs at zero distance that are skipped and counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "output/B_integration.h"
#include "output/quantity_run_support.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"

namespace {

// The tests' own constant, from which the permeability of the iron is set.
const double MU0 = 1.2566370614359173e-6;

// The struct is replaced as a whole, so the matrices of the previous setting are freed first;
// afterwards their pointers would be lost. set_symmetry_matrix() comes last because it works from
// the new mirrors and rotation count. A negative rotation count means anti-periodic, and a count
// of 1 without mirrors leaves the identity alone.
void set_symmetry(int x, int y, int z, int rotations, int rotation_type = 0) {
   FREE(&symmetry.Position_symmetry, "");
   FREE(&symmetry.B_symmetry, "");
   FREE(&symmetry.J_symmetry, "");
   symmetry = mirror_symmetry(x, y, z);
   symmetry.no_rotations = rotations;
   symmetry.rotation_type = rotation_type;
   set_symmetry_matrix();
}

// Image matrices lie one after another, nine numbers each, row by row: image 2 starts at entry 18,
// and its entry 1 is row 0, column 1.
std::vector<double> matrix(const double *all, int image) {
   return std::vector<double>(all + 9 * image, all + 9 * image + 9);
}
std::vector<double> diag(double a, double b, double c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

// Image 0 is the identity. A mirror card of 1 or -1 gives the same position matrix but opposite
// signs for the sources. B is an axial vector, so its matrix takes one more sign than that of J
// under a mirror. With card 1 at x the image of J is (Jx, -Jy, -Jz) and that of B is (-Bx, By,
// Bz).
TEST(BIntegrationSymmetry, ImageMatrices) {
   set_symmetry(0, 0, 0, 1);
   EXPECT_EQ(symmetry.no_images, 1);
   for (const double *m : {symmetry.Position_symmetry, symmetry.B_symmetry, symmetry.J_symmetry})
      EXPECT_EQ(matrix(m, 0), diag(1, 1, 1));

   set_symmetry(1, 0, 0, 1);
   ASSERT_EQ(symmetry.no_images, 2);
   EXPECT_EQ(matrix(symmetry.Position_symmetry, 1), diag(-1, 1, 1));
   EXPECT_EQ(matrix(symmetry.J_symmetry, 1), diag(1, -1, -1));
   EXPECT_EQ(matrix(symmetry.B_symmetry, 1), diag(-1, 1, 1));

   set_symmetry(-1, 0, 0, 1);
   EXPECT_EQ(matrix(symmetry.Position_symmetry, 1), diag(-1, 1, 1));
   EXPECT_EQ(matrix(symmetry.J_symmetry, 1), diag(-1, 1, 1));
   EXPECT_EQ(matrix(symmetry.B_symmetry, 1), diag(1, -1, -1));

   // A half turn maps x and y to their negatives; the anti-periodic sign then reverses the image
   // of J to diag(1, 1, -1). The sine of pi is not exactly 0 in floating point, so these entries
   // are compared with a tolerance.
   set_symmetry(0, 0, 0, -2);   // anti-periodic half turn
   ASSERT_EQ(symmetry.no_images, 2);
   const std::vector<double> P = matrix(symmetry.Position_symmetry, 1);
   const std::vector<double> J = matrix(symmetry.J_symmetry, 1);
   const std::vector<double> expected_P = diag(-1, -1, 1), expected_J = diag(1, 1, -1);
   for (int e = 0; e < 9; e++) {
      EXPECT_NEAR(P[(size_t)e], expected_P[(size_t)e], 1e-15);
      EXPECT_NEAR(J[(size_t)e], expected_J[(size_t)e], 1e-15);
   }
   EXPECT_NEAR(matrix(symmetry.B_symmetry, 1)[8], -1.0, 1e-15);

   // Four turns times two mirror states make eight images, numbered 2 x turn + mirror. Image 1 is
   // therefore the plain z mirror and image 2 the quarter turn without it.
   set_symmetry(0, 0, 1, 4);   // each quarter turn followed by its z mirror
   ASSERT_EQ(symmetry.no_images, 8);
   EXPECT_NEAR(symmetry.Position_symmetry[9 * 1 + 8], -1.0, 1e-15);
   EXPECT_NEAR(symmetry.Position_symmetry[9 * 2 + 1], -1.0, 1e-15);   // -sin(pi/2)
   EXPECT_NEAR(symmetry.Position_symmetry[9 * 2 + 8], 1.0, 1e-15);
   // The symmetry is global, so the identity is put back for the tests that follow.
   set_symmetry(0, 0, 0, 1);
}

// A rotation condition of a quarter turn gives four images (the 0.1 takes
// up the rounding of 2 pi / angle); anti-periodic, the odd ones carry -1.
TEST(BIntegrationSymmetry, RotationOfTheFirstCyclicCondition) {
   // The angle is a hair over a quarter turn, so 2 pi / angle comes out just under 4 and plain
   // truncation would give 3.
   _CYCLIC quarter = {};
   quarter.type = CYCLIC_ROTATION;
   quarter.angle = M_PI / 2 * (1 + 1e-12);
   const _CYCLICS saved = cyclics;
   // The global now points to a local of this test, which is why the saved conditions must be put
   // back before the end.
   cyclics = {1, &quarter};
   print_out.B_INTEG = 1;
   frelease = 12.0;
   for (int anti : {0, 1}) {
      SCOPED_TRACE(anti);
      quarter.symmetricity = anti;
      symmetry.XSYM = 1;   // a card's mirror is dropped for the rotation
      set_symmetry_from_cyclic_conditions();
      EXPECT_EQ(symmetry.no_rotations, anti ? -4 : 4);
      EXPECT_EQ(symmetry.XSYM, 0);
      ASSERT_EQ(symmetry.no_images, 4);
      EXPECT_NEAR(symmetry.J_symmetry[9 * 1 + 8], anti ? -1.0 : 1.0, 1e-15);
   }
   frelease = 8.1;   // older inputs keep the card's symmetry
   // The previous pass of the loop left -4 here. Starting again from 1 shows that the call does
   // not touch the count for release 8.1.
   symmetry.no_rotations = 1;
   set_symmetry_from_cyclic_conditions();
   EXPECT_EQ(symmetry.no_rotations, 1);
   cyclics = saved;
   print_out.B_INTEG = 0;
   set_symmetry(0, 0, 0, 1);
}

// Blocks have the rounded-up size: 10 elements on 4 threads give 3 each, and the last thread gets
// the single one left. With 2 elements the size is 1, so thread 3 has an empty range, first equal
// to end.
TEST(BIntegrationSymmetry, TenElementsOnFourThreads) {
   const int expected[4][2] = {{0, 3}, {3, 6}, {6, 9}, {9, 10}};
   for (int t = 0; t < 4; t++) {
      const _ELEMENT_RANGE r = magnetization_block(t, 4, 10);
      EXPECT_EQ(r.first, expected[t][0]);
      EXPECT_EQ(r.end, expected[t][1]);
   }
   const _ELEMENT_RANGE empty = magnetization_block(3, 4, 2);
   EXPECT_EQ(empty.first, empty.end);
   // A list of length 0 may be null and contains nothing.
   EXPECT_EQ(int_included(0, nullptr, 5), 0);
   const int list[3] = {2, 5, 7};
   EXPECT_EQ(int_included(3, list, 5), 1);
   EXPECT_EQ(int_included(3, list, 4), 0);
}

// Sets up iron of relative permeability 50 on the first material record, first-order elements and
// no symmetry. The tests then impose a uniform field through the unknowns and compare the
// integrated B with sums made here from element centroids.
class BIntegration : public QuantityRun {
 protected:
   _MagneticProperty *iron = nullptr;
   int                ids[2] = {1, 2};

   void SetUp() override {
      QuantityRun::SetUp();
      iron = create_Magnetic_Property(MAGNETIC_LINEAR);
      auto *mu = static_cast<_LinearProperty *>(iron->parameter);
      mu->kind = 1;
      // With mu = 50 mu0 the magnetization is mu0 M = (1 - 1/50) B = 0.98 B, the factor used in
      // the dipole test.
      mu->value.real = 50.0 * MU0;
      materials.records[0].magnetic_property = iron;
      build_and_number(first_order_elements());
      set_symmetry(0, 0, 0, 1);
      B_integration_points = _B_INTEGRATION_POINTS{};
      // Only the first id counts at first, so material 1 alone is a source. A test adds material 2
      // by raising the count to 2, or picks it alone by changing ids[0].
      B_integration_points.no_mat_ids = 1;
      B_integration_points.mat_ids = ids;
   }
   // Undoes what SetUp() and the tests change in the globals: the points, whose id list lives in
   // this fixture, the thread count, the dipole budget and the material flags. The parameter is
   // freed before the property that holds its pointer, and the base class is torn down last.
   void TearDown() override {
      B_integration_points = _B_INTEGRATION_POINTS{};
      no_parallel_calculation = 1;
      magnetization_dipole_budget = 1l << 20;
      materials.records[0].flags = MAT_CONDUCTOR;
      FREE(&iron->parameter, "");
      FREE(&iron, "");
      QuantityRun::TearDown();
   }

   // These points lie about 21 to 30 m from the origin. A source 1 m across seen from 20 m has (1
   // / 20)^2 = 2.5e-3, the order of the 2e-3 tolerance of the far-field tests.
   std::vector<MY_POINT> far_points() const {
      return {{20.0, 3.0, -4.0}, {-6.0, 25.0, 8.0}, {2.0, -1.0, 30.0}};
   }

   // sum over the elements of `material` of the field of a source vector
   // S V at the element's centroid (a cubature of the position, made here):
   // a dipole (S = mu0 M) or a current element (S = J).
   template <typename FIELD>
   void centroid_sum(int material, const double S[3], const MY_POINT &p, double B[3], FIELD field) {
      // B is cleared here and then added to by `field`, element by element, so the callbacks must
      // add and not assign.
      B[0] = B[1] = B[2] = 0.0;
      for (int i = 0; i < no_v_elements; i++) {
         const _V_ELEMENT *e = &v_elements[i];
         if (e->material->id != material) continue;
         const GAUSSN *rule = *e->type->gauss;
         double        V = 0.0, c[3] = {0, 0, 0}, grads[MAX_V_ELEMENT_NODES][3];
         for (int k = 0; k < rule->no_points; k++) {
            double       xk[3];
            // The Jacobian determinant times the weight is the volume that belongs to the Gauss
            // point. Summing it gives V, and summing it times the position gives c, so c / V is
            // the centroid.
            const double dV = Jacobian_and_gradients(e, rule->p[0][k], rule->p[1][k], rule->p[2][k], grads) *
                              rule->w[k];
            global_position_in_v_element(e, rule->p[0][k], rule->p[1][k], rule->p[2][k], xk);
            V += dV;
            for (int d = 0; d < 3; d++) c[d] += dV * xk[d];
         }
         const double r[3] = {p.x - c[0] / V, p.y - c[1] / V, p.z - c[2] / V};
         field(S, V, r, B);
      }
   }
};

// The source is mu0 M, so mu0 does not appear again. On the axis of the dipole, with V = 1 and R =
// 1, the result is 2 S / (4 pi).
void dipole(const double *S, double V, const double *r, double *B) {
   const double R = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
   const double Sr = S[0] * r[0] + S[1] * r[1] + S[2] * r[2];
   for (int c = 0; c < 3; c++)
      B[c] += V / (4 * M_PI) * (3 * r[c] * Sr / std::pow(R, 5) - S[c] / std::pow(R, 3));
}

// Biot-Savart for a volume V of current density J, where 1e-7 is mu0 / (4 pi) and r points from
// the source to the field point. The order J x r sets the sign.
void current_element(const double *J, double V, const double *r, double *B) {
   const double R = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
   const double JxR[3] = {J[1] * r[2] - J[2] * r[1], J[2] * r[0] - J[0] * r[2],
                          J[0] * r[1] - J[1] * r[0]};
   for (int c = 0; c < 3; c++) B[c] += 1e-7 * V * JxR[c] / std::pow(R, 3);
}

double norm(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Edge values of a uniform B0 give each iron element the same magnetization, so its far field is
// that of one dipole at its centroid. STATIC turns the current part off, leaving the magnetization
// as the only source.
TEST_F(BIntegration, FarFieldOfMagnetizedElementsIsTheirDipoles) {
   calculation.STATIC = 1;   // no currents
   materials.records[0].flags = MAT_MAGNETIC;
   const double B0[3] = {0.3, -0.2, 0.5};
   set_edge_integrals(x, B0);
   // mu0 M = B - mu0 H = B0 (1 - 1 / mu_r)
   const double S[3] = {B0[0] * 0.98, B0[1] * 0.98, B0[2] * 0.98};
   const std::vector<MY_POINT> points = far_points();
   std::vector<double>         B(9, 0.0);
   B_integration_by_v_elements(3, points.data(), B.data());
   for (size_t p = 0; p < points.size(); p++) {
      double truth[3];
      centroid_sum(1, S, points[p], truth, dipole);
      // The tolerance is relative to the length of the vector, since a single component can come
      // close to zero.
      for (int c = 0; c < 3; c++) EXPECT_NEAR(B[3 * p + (size_t)c], truth[c], 2e-3 * norm(truth));
   }
   // 40 points (several chunks of points) on other thread counts: every
   // point sums the same dipoles in the same order, bit for bit, and the
   // far points among them get what they got alone.
   std::vector<MY_POINT> many = points;
   // Fills up to 40 points while keeping the three far ones in front, so their nine numbers can be
   // compared with the first result.
   for (int p = 0; (int)many.size() < 40; p++) many.push_back({3.0 + 0.25 * p, -2.0 + 0.1 * p, 5.0 - 0.2 * p});
   std::vector<std::vector<double>> by_threads;
   for (int threads : {1, 3, 8}) {
      no_parallel_calculation = threads;
      by_threads.emplace_back(3 * many.size(), -1.0);   // overwritten
      B_integration_by_v_elements((int)many.size(), many.data(), by_threads.back().data());
   }
   for (size_t k = 0; k < 9; k++) EXPECT_EQ(by_threads[0][k], B[k]) << k;
   for (size_t k = 0; k < 3 * many.size(); k++) {
      EXPECT_EQ(by_threads[1][k], by_threads[0][k]) << k;
      EXPECT_EQ(by_threads[2][k], by_threads[0][k]) << k;
   }
   // Room for one element per thread and round: one thread still sums in
   // element order; three group the sums by their blocks.
   magnetization_dipole_budget = 1;
   for (int threads : {1, 3}) {
      no_parallel_calculation = threads;
      std::vector<double> rounds(3 * many.size(), -1.0);
      B_integration_by_v_elements((int)many.size(), many.data(), rounds.data());
      for (size_t k = 0; k < 3 * many.size(); k++) {
         if (threads == 1) {
            EXPECT_EQ(rounds[k], by_threads[0][k]) << k;
         }
         // k / 3 * 3 is the first component of the point that k belongs to: k = 7 gives 6, so the
         // norm covers entries 6 to 8.
         EXPECT_NEAR(rounds[k], by_threads[0][k], 1e-12 * norm(&by_threads[0][k / 3 * 3])) << k;
      }
   }
   EXPECT_NE(check().find("openmp start\nno_parallel=8\n"), std::string::npos);
}

// The electric field is minus the rate of the vector potential, so edge rates of -E0 produce E0
// and a current density sigma E0. Both materials are sources here, each with its own conductivity,
// and the expected field is the sum of the two.
TEST_F(BIntegration, FarFieldOfCurrentsIsTheirCurrentElements) {
   const double E0[3] = {1.0e-3, -2.0e-3, 0.5e-3};
   const double minus_E0[3] = {-E0[0], -E0[1], -E0[2]};
   set_uniform_edge_values(x_dot, minus_E0);
   B_integration_points.no_mat_ids = 2;
   const std::vector<MY_POINT> points = far_points();
   std::vector<double>         B(9, 0.0);
   B_integration_by_v_elements(3, points.data(), B.data());
   for (size_t p = 0; p < points.size(); p++) {
      double truth[3], second[3];
      const double J1[3] = {SIGMA_1 * E0[0], SIGMA_1 * E0[1], SIGMA_1 * E0[2]};
      const double J2[3] = {SIGMA_2 * E0[0], SIGMA_2 * E0[1], SIGMA_2 * E0[2]};
      centroid_sum(1, J1, points[p], truth, current_element);
      centroid_sum(2, J2, points[p], second, current_element);
      for (int c = 0; c < 3; c++) truth[c] += second[c];
      for (int c = 0; c < 3; c++) EXPECT_NEAR(B[3 * p + (size_t)c], truth[c], 2e-3 * norm(truth));
   }
}

// With mirror card 1 at x the image current is (Jx, -Jy, -Jz), and at x = 0 the x components of B
// from an element and its image cancel. Only the normal component is compared with zero.
TEST_F(BIntegration, MirrorImagesLeaveNoNormalFieldOnThePlane) {
   const double minus_E0[3] = {-1e-3, -2e-3, 3e-3};
   set_uniform_edge_values(x_dot, minus_E0);
   ids[0] = 2;   // the prism and the pyramid, both at x > 0.5 m
   set_symmetry(1, 0, 0, 1);
   const std::vector<MY_POINT> points = {{0.0, 0.3, 0.2}, {0.0, -1.0, 2.0}};
   std::vector<double>         B(6, 0.0);
   B_integration_by_v_elements(2, points.data(), B.data());
   for (size_t p = 0; p < 2; p++) EXPECT_NEAR(B[3 * p], 0.0, 1e-12 * norm(&B[3 * p]));
   // The whole field must differ from zero; otherwise the check above would also pass with no
   // source at all.
   EXPECT_GT(norm(&B[0]), 0.0);
   set_symmetry(0, 0, 0, 1);
}

// With a single Gauss point the source of the hexahedron sits at its local origin, and the result
// point is put exactly there. The distance is 0, which would mean a division by zero, so this pair
// is left out, B stays finite and the message reports a count of 1.
TEST_F(BIntegration, PointOnASourcePointIsSkippedAndCounted) {
   const double minus_E0[3] = {-1e-3, 0.0, 0.0};
   set_uniform_edge_values(x_dot, minus_E0);
   GAUSS *one_point = create_gauss(1, 1, 1);
   set_gauss(one_point);
   const _V_ELEMENT *first = &v_elements[0];   // the hexahedron, material 1
   double            centre[3];
   global_position_in_v_element(first, 0.0, 0.0, 0.0, centre);
   const MY_POINT      point = {centre[0], centre[1], centre[2]};
   std::vector<double> B(3, 0.0);
   B_integration_by_v_elements(1, &point, B.data());
   // The usual rule goes back in before the one-point rule is freed, because the element types
   // refer to the rule in use.
   set_gauss(global_gauss);
   free_gauss(one_point);
   for (double b : B) EXPECT_TRUE(std::isfinite(b));
   EXPECT_NE(check().find("**** B integration: 1 source and result points closer than"),
             std::string::npos)
       << check();
}

// No field is set and STATIC is on, so B is 0 and the row tests the layout of the table, not the
// integration. Unlike the calls above, this entry point takes its points from the global
// B_integration_points and also writes the listing and the JSON entry.
TEST_F(BIntegration, TableOfThePoints) {
   std::vector<MY_POINT> points = {{1.0, 2.0, 3.0}};
   B_integration_points.no_points = 1;
   B_integration_points.points = points.data();
   calculation.STATIC = 1;
   std::vector<double> B(3, 0.0);
   B_by_v_element_integration(B.data());
   const std::string out = listing();
   EXPECT_NE(out.find("*   B by v_element integration (T)"), std::string::npos) << out;
   EXPECT_NE(out.find("  No.        x           y           z            Bx            By            Bz            |B| \n"),
             std::string::npos)
       << out;
   EXPECT_NE(out.find("    1    1.000e+00   2.000e+00   3.000e+00   0.00000e+00   0.00000e+00   0.00000e+00   0.00000e+00\n"),
             std::string::npos)
       << out;
   EXPECT_NE(json().find("B_INTEG"), std::string::npos);
   // The vector ends with the test body, before TearDown() runs, so the global pointer is cleared
   // here.
   B_integration_points.points = nullptr;
}

}  // namespace
