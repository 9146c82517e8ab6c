// The analytic coil elements as objects: the closed-form fields against
// their physics (curl A = B, div B = 0, the line current's B), the names, the
// integration-volume flag, the two Initialize forms and the display meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "source/coil_element.h"
#include "support/test_support.h"

static const double pi = 3.141592653589793;

// curl A by central differences of step h at x.
static void curl_by_differences(const COIL_ELEMENT &e, const double x[3], double h,
                                double curl[3]) {
   // Row j holds the derivatives along axis j, filled from one pair of evaluations at x + h and x
   // - h, so the whole matrix costs six calls of A_Field.
   double dA[3][3];   // dA[j][i] = d A_i / d x_j
   for (int j = 0; j < 3; j++) {
      double xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]};
      // Both points start as fresh copies of x, so only coordinate j is displaced and the steps
      // along the other axes never mix in.
      xp[j] += h;
      xm[j] -= h;
      double ap[3], am[3];
      e.A_Field(xp, ap, nullptr);
      e.A_Field(xm, am, nullptr);
      for (int i = 0; i < 3; i++) dA[j][i] = (ap[i] - am[i]) / (2.0 * h);
   }
   // With the derivative axis as first index, dA[1][2] is dA_z/dy and dA[2][1] is dA_y/dz;
   // swapping the indices would flip the sign of the whole curl.
   curl[0] = dA[1][2] - dA[2][1];
   curl[1] = dA[2][0] - dA[0][2];
   curl[2] = dA[0][1] - dA[1][0];
}

// Only the diagonal derivatives dB_j/dx_j enter, so one component is kept from each displaced
// evaluation of B.
static double div_by_differences(const COIL_ELEMENT &e, const double x[3], double h) {
   double div = 0.0;
   for (int j = 0; j < 3; j++) {
      double xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]};
      xp[j] += h;
      xm[j] -= h;
      double bp[3], bm[3];
      e.B_Field(xp, bp, nullptr);
      e.B_Field(xm, bm, nullptr);
      div += (bp[j] - bm[j]) / (2.0 * h);
   }
   return div;
}

// A_form selects the vector potential while B stays the same. UniformFieldGaugesShareB compares
// against these three literals exactly, so change them in both places.
static std::unique_ptr<COIL_ELEMENT> uniform(int A_form) {
   auto u    = std::make_unique<UNIFORM_FIELD>();
   u->B[0]   = 0.3;
   u->B[1]   = -1.2;
   u->B[2]   = 0.7;
   u->A_form = A_form;
   return u;
}

static std::unique_ptr<COIL_ELEMENT> dipole() {
   auto d    = std::make_unique<DIPOLE_FIELD>();
   d->dBz_dx = 2.5;
   return d;
}

// A line through (0.1, -0.2, 0.3) along (1, 2, 2)/3 with 40 A.
static std::unique_ptr<INFINITE_LINE> line() {
   // The direction has unit length, 1/9 + 4/9 + 4/9 = 1. The Ampere test relies on this when it
   // steps along the line and when it scales A and B by the direction.
   auto l     = std::make_unique<INFINITE_LINE>();
   l->current = 40.0;
   const double p[3] = {0.1, -0.2, 0.3}, u[3] = {1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
   for (int k = 0; k < 3; k++) {
      l->point[k]     = p[k];
      l->direction[k] = u[k];
   }
   return l;
}

// These checks tie A to B but not to the current: a wrong factor common to both would still pass.
// The absolute size is pinned by the uniform field and infinite line tests.
TEST(CoilClosedForms, CurlOfAIsBAndBHasNoDivergence) {
   static const double points[][3] = {{0.4, -0.3, 0.9}, {-1.5, 2.0, 0.25}, {0.05, 0.6, -0.7}};
   const struct {
      const char                   *name;
      std::unique_ptr<COIL_ELEMENT> element;
   } cases[] = {
      {"UNIF A_FORM 0", uniform(0)}, {"UNIF A_FORM 1", uniform(1)},
      {"UNIF A_FORM 2", uniform(2)}, {"DIPO", dipole()},
      {"LINE", line()},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      for (const auto &x : points) {
         double B[3], curl[3];
         c.element->B_Field(x, B, nullptr);
         // The step follows the distance from the origin: at (0.4, -0.3, 0.9), |x| is about 1.03
         // and h about 1.03e-4. The truncation error falls with h squared, about 1e-8 relative for
         // a field varying over lengths like |x|, which leaves room under the 1e-6 bar. A sample
         // point at the origin would make h zero and the differences 0/0.
         const double h = 1e-4 * std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
         curl_by_differences(*c.element, x, h, curl);
         const double size = std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]);
         for (int k = 0; k < 3; k++) EXPECT_NEAR(curl[k], B[k], 1e-6 * size) << k;
         // h * 1e4 is |x| again, so the bound is 1e-6 of |B| / |x|, which has the units of a field
         // gradient as the divergence does.
         EXPECT_NEAR(div_by_differences(*c.element, x, h), 0.0, 1e-6 * size / (h * 1e4));
      }
   }
}

TEST(CoilClosedForms, UniformFieldGaugesShareB) {
   const double x[3] = {0.7, -0.1, 2.0};
   for (int form = 0; form < 3; form++) {
      double B[3];
      uniform(form)->B_Field(x, B, nullptr);
      EXPECT_EQ(B[0], 0.3);
      EXPECT_EQ(B[1], -1.2);
      EXPECT_EQ(B[2], 0.7);
   }
   // The gauges differ: form 1 is not the symmetric form 0.
   double A0[3], A1[3];
   // One differing component is enough to show that the gauges are distinct; otherwise the loop
   // above could pass with A_form ignored.
   uniform(0)->A_Field(x, A0, nullptr);
   uniform(1)->A_Field(x, A1, nullptr);
   EXPECT_NE(A0[0], A1[0]);
}

// B = mu0 I / (2 pi r) around the line, A = -mu0 I / (2 pi) ln r along it.
TEST(CoilClosedForms, InfiniteLineAgainstAmpere) {
   const auto   l  = line();
   const double mu0 = 4e-7 * pi;
   // A point at distance r = 0.25 from the line: the foot plus r times a unit
   // vector normal to the line.
   const double n[3] = {2.0 / 3.0, -2.0 / 3.0, 1.0 / 3.0};   // u . n = 0
   // The offset s moves the point along the line, where the field must not change; only r may
   // enter the expected values. The point is about (0.833, 0.767, 1.517).
   const double r    = 0.25, s = 1.7;
   double       x[3];
   for (int k = 0; k < 3; k++) x[k] = l->point[k] + s * l->direction[k] + r * n[k];
   double B[3], A[3];
   l->B_Field(x, B, nullptr);
   l->A_Field(x, A, nullptr);
   // For 40 A at 0.25 m this is 2e-7 * 40 / 0.25 = 3.2e-5 T.
   const double size = mu0 * l->current / (2.0 * pi * r);
   double u_cross_n[3];
   // Both vectors are unit and orthogonal, so the product is the unit vector (2/3, 1/3, -2/3)
   // along B, and its order fixes the right-handed sense about the current.
   vector_product(l->direction, n, u_cross_n);
   for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(B[k], size * u_cross_n[k], 1e-14 * size);
      EXPECT_NEAR(A[k], -mu0 * l->current / (2.0 * pi) * std::log(r) * l->direction[k],
                  1e-14 * mu0 * l->current);
   }
   // On the line itself both stay finite.
   double on[3];
   // At r = 0 both 1/r and ln r diverge, and rounding may leave this point exactly on the line or
   // a hair off it. The test asks only for finite numbers and fixes no value for them.
   for (int k = 0; k < 3; k++) on[k] = l->point[k] + 3.0 * l->direction[k];
   l->A_Field(on, A, nullptr);
   l->B_Field(on, B, nullptr);
   for (int k = 0; k < 3; k++) {
      EXPECT_TRUE(std::isfinite(A[k]));
      EXPECT_TRUE(std::isfinite(B[k]));
   }
}

TEST(CoilClosedForms, ConstantPotentialHasNoField) {
   CONST_A_FIELD c;
   c.A[0] = 1.5;
   c.A[1] = -2.0;
   c.A[2] = 0.25;
   const double x[3] = {3.0, -4.0, 5.0};
   // B starts at 9 so that the zeros expected below prove that B_Field writes its output and does
   // not merely leave it alone.
   double       A[3], B[3] = {9.0, 9.0, 9.0};
   c.A_Field(x, A, nullptr);
   c.B_Field(x, B, nullptr);
   for (int k = 0; k < 3; k++) {
      EXPECT_EQ(A[k], c.A[k]);
      EXPECT_EQ(B[k], 0.0);
   }
}

TEST(CoilElements, BrickLeavesTheOutputAlone) {
   // Neither call may touch its output array, so a caller that sums or reads the result must have
   // set it beforehand. The distinct starting values make an overwrite visible.
   BRICK_ELEMENT brick;
   const double  x[3] = {0.0, 0.0, 0.0};
   double        A[3] = {1.0, 2.0, 3.0}, B[3] = {4.0, 5.0, 6.0};
   brick.A_Field(x, A, nullptr);
   brick.B_Field(x, B, nullptr);
   EXPECT_EQ(A[2], 3.0);
   EXPECT_EQ(B[0], 4.0);
}

TEST(CoilElements, NamesAndIntegrationVolumes) {
   const struct {
      std::unique_ptr<COIL_ELEMENT> element;
      const char                   *name;
   } cases[] = {
      {std::make_unique<UNIFORM_FIELD>(), "UINF"},
      {std::make_unique<DIPOLE_FIELD>(), "DIPO"},
      {std::make_unique<INFINITE_LINE>(), "LINE"},
      {std::make_unique<Z_SYMMETRIC_LOOP>(), "LOOP"},
      {std::make_unique<GENERAL_CURRENT_ELEMENT>(), "GCE"},
      {std::make_unique<ARC_ELEMENT>(), "ARC"},
      {std::make_unique<FGENERAL_CURRENT_ELEMENT>(), "FGCE"},
      {std::make_unique<FARC_ELEMENT>(), "FARC"},
      {std::make_unique<CONST_A_FIELD>(), "CONSTA"},
      {std::make_unique<MESHED_COIL>(), "MESHED"},
      {std::make_unique<BRICK_ELEMENT>(), "BRICK"},
      {std::make_unique<EXMAG_FIELD>(), "EXMAG"},
   };
   for (const auto &c : cases) {
      EXPECT_STREQ(c.element->Name(), c.name);
      EXPECT_TRUE(c.element->field_element);
      EXPECT_EQ(c.element->NumIntegralVolume(), 0) << c.name;
      // The flag starts true on a new element and gives no integration volume; clearing it gives
      // one. The const reference protects the pointer, not the element, so this assignment is
      // allowed.
      c.element->field_element = false;
      EXPECT_EQ(c.element->NumIntegralVolume(), 1) << c.name;
   }
}

TEST(CoilElements, BarInitializeLaysTheSectionInTheCoilPlane) {
   const double S[3] = {1.0, 2.0, 0.5}, E[3] = {1.0 - 3.0, 2.0 + 3.0, 0.5};   // along (-1, 1, 0)
   GENERAL_CURRENT_ELEMENT bar;
   // The two lengths are full widths, first across the bar in the coil plane, then along z. W1 and
   // W2 are half-width vectors: 0.04 gives a W1 of length 0.02, and 0.1 gives a W2 of length 0.05.
   bar.Initialize(7.5, S, E, 0.04, 0.1);
   EXPECT_EQ(bar.current, 7.5);
   const double r = std::sqrt(0.5);
   // ez x d with d = (-r, r, 0) is (-r, -r, 0).
   const double W1[3] = {-r * 0.02, -r * 0.02, 0.0}, W2[3] = {0.0, 0.0, 0.05};
   for (int k = 0; k < 3; k++) {
      EXPECT_EQ(bar.start[k], S[k]);
      EXPECT_EQ(bar.end[k], E[k]);
      // W1 goes through the normalized bar direction and may pick up rounding, hence a tolerance;
      // W2 is a plain halving along z and is compared exactly.
      EXPECT_NEAR(bar.W1[k], W1[k], 1e-17);
      EXPECT_EQ(bar.W2[k], W2[k]);
   }
}

TEST(CoilElements, ArcInitializeTakesRadialBeforeAxial) {
   const double C[3] = {0.1, 0.2, 0.3};
   ARC_ELEMENT  arc;
   // Non-zero tilt angles are set first to show that Initialize resets them to 0 and does not keep
   // an earlier orientation.
   arc.alpha = arc.beta = 1.0;
   // The widths 0.02 and 0.06 differ on purpose: exchanging the radial and axial arguments would
   // fail the checks below.
   arc.Initialize(3.0, C, 0.5, 0.02, 0.06, -0.25, 1.25);
   EXPECT_EQ(arc.current, 3.0);
   EXPECT_EQ(arc.center[2], 0.3);
   EXPECT_EQ(arc.radius, 0.5);
   EXPECT_EQ(arc.radial_w, 0.02);
   EXPECT_EQ(arc.axial_w, 0.06);
   EXPECT_EQ(arc.alpha, 0.0);
   EXPECT_EQ(arc.beta, 0.0);
   EXPECT_EQ(arc.phi1, -0.25);
   EXPECT_EQ(arc.phi2, 1.25);
}

TEST(CoilDisplay, ArcSectionCounts) {
   // The count does not grow steadily with the angle: 30 degrees gives 8 sections, 45 gives 6 and
   // 100 gives 7. An array for the mesh must be sized from the returned count, since a shorter arc
   // may need more points.
   const struct {
      double degrees;
      int    sections;
   } cases[] = {{90, 6}, {30, 8}, {10, 8}, {45, 6}, {360, 24}, {100, 7}, {1e-3, 8}};
   for (const auto &c : cases)
      EXPECT_EQ(arc_display_sections(c.degrees * pi / 180.0), c.sections) << c.degrees;
   // A reversed or empty span still ends with a finite count.
   EXPECT_EQ(arc_display_sections(0.0), 6);
   EXPECT_EQ(arc_display_sections(-1.0), 6);
   EXPECT_EQ(arc_display_sections(std::nan("")), 6);
}

static double distance(const MY_POINT &p, double x, double y, double z) {
   return std::sqrt((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) + (p.z - z) * (p.z - z));
}

// A quarter arc turned by beta = 90 degrees into the plane x-z, appended
// after what the caller already holds.
TEST(CoilDisplay, ArcBricksFollowTheTurnedArc) {
   ARC_ELEMENT arc;
   arc.radius   = 1.0;
   arc.radial_w = 0.2;
   arc.axial_w  = 0.1;
   arc.phi1     = 0.0;
   arc.phi2     = pi / 2.0;
   arc.beta     = pi / 2.0;
   arc.center[0] = 5.0;
   MY_POINT       points[64];
   _DISPLAY_BRICK bricks[8];
   // Non-zero counts stand for data already in the arrays. GetMeshData must append behind them and
   // return totals, not the number it added.
   int            no_points = 3, no_bricks = 1;
   arc.GetMeshData(points, bricks, &no_points, &no_bricks);
   // Six sections have seven bounding planes of four corners each; neighbouring bricks share a
   // plane, so there are 28 new points and not 48.
   EXPECT_EQ(no_points, 3 + 4 * 7);
   EXPECT_EQ(no_bricks, 1 + 6);
   // Brick 5 takes plane 5 as its first four corners and plane 6 as its last four, points 23 to
   // 30. The indices include the three points already present.
   for (int k = 0; k < 8; k++) EXPECT_EQ(bricks[1 + 5][k], 3 + 4 * 5 + k);
   // Turning (r cos phi, r sin phi, h) by 90 degrees about x gives
   // (r cos phi, -h, r sin phi).
   const double h = 0.05;
   // Radii run from 1 - 0.2 / 2 = 0.9 to 1.1. Corners 0 and 1 lie on the inner radius, 2 and 3 on
   // the outer; corners 0 and 3 have local height -h, which the turn about x maps to y = +h.
   EXPECT_LT(distance(points[3 + 0], 5.0 + 0.9, h, 0.0), 1e-15);
   EXPECT_LT(distance(points[3 + 1], 5.0 + 0.9, -h, 0.0), 1e-15);
   EXPECT_LT(distance(points[3 + 4 * 6 + 2], 5.0, -h, 1.1), 1e-15);
   EXPECT_LT(distance(points[3 + 4 * 6 + 3], 5.0, h, 1.1), 1e-15);
}

TEST(CoilDisplay, BarBrickAndFilaments) {
   MY_POINT       points[64];
   _DISPLAY_BRICK bricks[16];
   int            no_points = 2, no_bricks = 0;

   GENERAL_CURRENT_ELEMENT bar;
   const double S[3] = {0.0, 0.0, 0.0}, E[3] = {2.0, 0.0, 0.0};
   bar.Initialize(1.0, S, E, 0.2, 0.4);   // W1 = (0, 0.1, 0), W2 = (0, 0, 0.2)
   bar.GetMeshData(points, bricks, &no_points, &no_bricks);
   EXPECT_EQ(no_points, 10);
   EXPECT_EQ(no_bricks, 1);
   // The start face runs round the section as -W1-W2, +W1-W2, +W1+W2, -W1+W2, and the end face
   // repeats that order, so point 9 is the last corner at x = 2.
   EXPECT_LT(distance(points[2], 0.0, -0.1, -0.2), 1e-15);
   EXPECT_LT(distance(points[3], 0.0, 0.1, -0.2), 1e-15);
   EXPECT_LT(distance(points[4], 0.0, 0.1, 0.2), 1e-15);
   EXPECT_LT(distance(points[5], 0.0, -0.1, 0.2), 1e-15);
   EXPECT_LT(distance(points[9], 2.0, -0.1, 0.2), 1e-15);
   EXPECT_EQ(bricks[0][0], 2);
   EXPECT_EQ(bricks[0][7], 9);

   BRICK_ELEMENT brick;
   for (int k = 0; k < 4; k++) {
      brick.start_face[k] = {double(k), 0.0, 0.0};
      brick.end_face[k]   = {double(k), 1.0, 0.0};
   }
   brick.GetMeshData(points, bricks, &no_points, &no_bricks);
   EXPECT_EQ(no_points, 18);
   EXPECT_EQ(no_bricks, 2);
   // The end face follows the four start corners, so offset 5 is end_face[1] = (1, 1, 0).
   EXPECT_EQ(points[10 + 5].x, 1.0);
   EXPECT_EQ(points[10 + 5].y, 1.0);
   EXPECT_EQ(bricks[1][3], 13);

   // A straight filament writes from the start and leaves the counts.
   FGENERAL_CURRENT_ELEMENT filament;
   // This call ignores the counts passed in and overwrites points 0 and 1 and the first two
   // indices of brick 0, which held the bar's corners until now.
   filament.end[2] = 3.0;
   filament.GetMeshData(points, bricks, &no_points, &no_bricks);
   EXPECT_EQ(no_points, 18);
   EXPECT_EQ(no_bricks, 2);
   EXPECT_EQ(points[1].z, 3.0);
   EXPECT_EQ(bricks[0][0], 0);
   EXPECT_EQ(bricks[0][1], 1);

   // A filament arc of 30 degrees: 8 lines, counts set from 0.
   FARC_ELEMENT farc;
   farc.radius = 2.0;
   farc.phi2   = pi / 6.0;
   farc.GetMeshData(points, bricks, &no_points, &no_bricks);
   // Eight lines need nine points, and the incoming 18 and 2 are replaced, not added to. Line k
   // joins points k and k + 1, so only the first two entries of each brick record are checked.
   EXPECT_EQ(no_points, 9);
   EXPECT_EQ(no_bricks, 8);
   EXPECT_LT(distance(points[8], 2.0 * std::cos(pi / 6.0), 2.0 * std::sin(pi / 6.0), 0.0), 1e-15);
   EXPECT_EQ(bricks[7][0], 7);
   EXPECT_EQ(bricks[7][1], 8);
}

