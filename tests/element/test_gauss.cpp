// Gauss rules: the one-point set, weight sums, the special rules, point
// order, the line rules against an independent Gauss-Legendre computation,
// exactness on monomials against closed forms for every shape, unknown
// orders, the integrators and the switching of every kind through the slots.
#include <gtest/gtest.h>

#include <cmath>

#include "element/element_test_support.h"
#include "support/test_support.h"

// Checks the quadrature tables and the integrators that walk them. A table is built by a create
// function, summed against monomials whose integrals are known in closed form, and freed by the
// test that made it. The integrator tests pass small integrands that record their calls in the
// shared no_calls and last_point, so a test that reads the count resets it first. The closing
// tests work on the tables of the registered element kinds, which are reached through shared slots
// and have to be switched back before a temporary set is freed.
static double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

static double relative_error(double value, double truth) {
   // Dividing by at least 1 makes this an absolute error for small truths, which also covers the
   // many moments that are exactly 0; a truth of 50 is judged relative to 50.
   return std::fabs(value - truth) / std::max(1.0, std::fabs(truth));
}

// The weights sum to the rule's integral of the constant 1, which is the length, area or volume of
// the reference shape.
static double weight_sum(const GAUSSN *table) {
   double sum = 0;
   for (int k = 0; k < table->no_points; k++) sum += table->w[k];
   return sum;
}

TEST(GaussRules, OnePointSet) {
   GAUSS *one = create_gauss(1, 1, 1);
   static const struct {
      // A pointer to member picks one table out of the set, so a single loop can serve all seven
      // shapes.
      GAUSSN *GAUSS::*table;
      const char *shape;
      double point[3], weight;
   } cases[] = {
      {&GAUSS::gauss_1d, "line", {0, 0, 0}, 2},
      {&GAUSS::gauss_2d, "quadrilateral", {0, 0, 0}, 4},
      {&GAUSS::gauss_tri, "triangle", {1.0 / 3, 1.0 / 3, 0}, 0.5},
      {&GAUSS::gauss_3d, "hexahedron", {0, 0, 0}, 8},
      {&GAUSS::gauss_prism, "prism", {1.0 / 3, 1.0 / 3, 0}, 1},
      {&GAUSS::gauss_tetra, "tetrahedron", {0.25, 0.25, 0.25}, 1.0 / 6},
      {&GAUSS::gauss_pyramid, "pyramid", {0, 0, 0.5}, 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.shape);
      const GAUSSN *table = one->*c.table;
      ASSERT_EQ(table->no_points, 1);
      // Only the table's own dimensions are read; the remaining zeros in the expected points are
      // fillers.
      for (int d = 0; d < table->dimension; d++) EXPECT_DOUBLE_EQ(table->p[d][0], c.point[d]);
      EXPECT_DOUBLE_EQ(table->w[0], c.weight);
   }
   free_gauss(one);
}

TEST(GaussRules, WeightsSumToTheMeasureOfTheShape) {
   static const int triangle_rules[] = {-3, 1, 3, 4, 6, 7, 12};
   for (int n = 1; n <= MAX_GAUSS_POINTS_1D; n++)
      for (int rule : triangle_rules) {
         SCOPED_TRACE(::testing::Message() << "n " << n << " triangle rule " << rule);
         // The tetrahedron rule changes with n, 1 up to 3, 4 up to 6 and 5 beyond, so that its
         // three rules are all built along the way.
         GAUSS *set = create_gauss(n, rule, n <= 3 ? 1 : n <= 6 ? 4 : 5);
         EXPECT_NEAR(weight_sum(set->gauss_1d), 2, 1e-14);
         EXPECT_NEAR(weight_sum(set->gauss_2d), 4, 1e-14);
         EXPECT_NEAR(weight_sum(set->gauss_tri), 0.5, 1e-14);
         EXPECT_NEAR(weight_sum(set->gauss_3d), 8, 1e-13);
         EXPECT_NEAR(weight_sum(set->gauss_prism), 1, 1e-14);
         EXPECT_NEAR(weight_sum(set->gauss_tetra), 1.0 / 6, 1e-15);
         // The collapsed pyramid integrates (1 - zeta)^2 exactly from two points on.
         EXPECT_NEAR(weight_sum(set->gauss_pyramid), n == 1 ? 1 : 4.0 / 3, 1e-14);
         free_gauss(set);
      }
}

TEST(GaussRules, SpecialRules) {
   // The sign selects a different rule with the same number of points: -3 puts them on the middles
   // of the edges, in the order listed below.
   GAUSSN *midpoints = create_tri_gauss(-3);
   ASSERT_EQ(midpoints->no_points, 3);
   const double expected[3][2] = {{0.5, 0.5}, {0, 0.5}, {0.5, 0}};
   for (int k = 0; k < 3; k++) {
      EXPECT_EQ(midpoints->p[0][k], expected[k][0]);
      EXPECT_EQ(midpoints->p[1][k], expected[k][1]);
   }
   free_gaussN(midpoints);

   GAUSSN *four = create_tri_gauss(4);
   EXPECT_DOUBLE_EQ(four->p[0][0], 1.0 / 3);
   // The centroid weight is negative, so code using this table must not assume positive weights.
   // The other three have to bring 75/96 for the sum to reach 48/96 = 0.5.
   EXPECT_DOUBLE_EQ(four->w[0], -27.0 / 96);
   free_gaussN(four);

   GAUSSN *tetra = create_tetra_gauss(5);
   EXPECT_DOUBLE_EQ(tetra->p[0][0], 0.25);
   // Negative again: the other four weights must add up to 0.3 for the sum to be 1/6.
   EXPECT_DOUBLE_EQ(tetra->w[0], -2.0 / 15);
   free_gaussN(tetra);

   GAUSSN *prism = create_prism_gauss(2, -3);
   // Two line points times three triangle points; the minus sign of -3 does not enter the count.
   EXPECT_EQ(prism->no_points, 6);
   free_gaussN(prism);
}

TEST(GaussRules, PointOrder) {
   // int1d is indexed by the number of points minus one.
   const _GAUSS_LINE_RULE &line = int1d[1];   // two points
   GAUSSN *quad = create_2d_gauss(2), *hexa = create_3d_gauss(2);
   GAUSSN *pyramid = create_pyramid_gauss(2);
   GAUSSN *prism = create_prism_gauss(2, 3), *triangle = create_tri_gauss(3);
   for (int k = 0; k < 4; k++) {   // first coordinate fastest
      EXPECT_EQ(quad->p[0][k], line.x[k % 2]);
      EXPECT_EQ(quad->p[1][k], line.x[k / 2]);
   }
   for (int k = 0; k < 8; k++) {   // x, then y, then z
      // Point 5, for example, takes x from line point 1, y from line point 0 and z from line point
      // 1.
      EXPECT_EQ(hexa->p[0][k], line.x[k % 2]);
      EXPECT_EQ(hexa->p[1][k], line.x[(k / 2) % 2]);
      EXPECT_EQ(hexa->p[2][k], line.x[k / 4]);
      // The line abscissa is mapped from [-1, 1] to a height z in [0, 1], and r = 1 - z is the
      // half-width of the pyramid there. The base square shrinks by r, so the points draw together
      // towards the apex.
      const double r = 1 - (1 + line.x[k / 4]) / 2;   // i, j, k collapsed onto the apex
      EXPECT_DOUBLE_EQ(pyramid->p[0][k], line.x[k % 2] * r);
      EXPECT_DOUBLE_EQ(pyramid->p[1][k], line.x[(k / 2) % 2] * r);
      EXPECT_DOUBLE_EQ(pyramid->p[2][k], 1 - r);
   }
   for (int k = 0; k < 6; k++) {   // line point outer, triangle point inner
      // Point 4 is triangle point 1 on line point 1, since 4 % 3 = 1 and 4 / 3 = 1.
      EXPECT_EQ(prism->p[0][k], triangle->p[0][k % 3]);
      EXPECT_EQ(prism->p[1][k], triangle->p[1][k % 3]);
      EXPECT_EQ(prism->p[2][k], line.x[k / 3]);
      EXPECT_DOUBLE_EQ(prism->w[k], triangle->w[k % 3] * line.w[k / 3]);
   }
   for (GAUSSN *t : {quad, hexa, pyramid, prism, triangle}) free_gaussN(t);
}

TEST(GaussRules, LineRulesAreGaussLegendre) {
   for (int n = 1; n <= MAX_GAUSS_POINTS_1D; n++) {
      SCOPED_TRACE(n);
      // The reference values are computed in long double and rounded only for the comparison, so
      // that their own error stays well below the tolerance of 1e-15.
      long double x[MAX_GAUSS_POINTS_1D], w[MAX_GAUSS_POINTS_1D];
      gauss_legendre(n, x, w);
      ASSERT_EQ(int1d[n - 1].n, n);
      for (int i = 0; i < n; i++) {
         // Compared index by index, so the stored abscissas must also be in the same order as the
         // computed ones.
         EXPECT_NEAR(int1d[n - 1].x[i], (double)x[i], 1e-15);
         EXPECT_NEAR(int1d[n - 1].w[i], (double)w[i], 1e-15);
      }
   }
}

// Sum of weight times x^a y^b z^c over a table.
static double monomial_sum(const GAUSSN *table, int a, int b, int c) {
   double sum = 0;
   for (int k = 0; k < table->no_points; k++) {
      // std::pow gives 1 for exponent 0 even at abscissa 0, so a middle point at 0 keeps its full
      // weight in the constant term.
      double value = table->w[k] * std::pow(table->p[0][k], a);
      // Coordinates beyond the table's dimension are not read, and their exponents have no effect;
      // callers pass 0 for them.
      if (table->dimension > 1) value *= std::pow(table->p[1][k], b);
      if (table->dimension > 2) value *= std::pow(table->p[2][k], c);
      sum += value;
   }
   return sum;
}

// Odd powers cancel over the symmetric interval; an even one gives 2 / (k + 1), such as 2/3 for k
// = 2.
static double line_moment(int k) { return k % 2 ? 0.0 : 2.0 / (k + 1); }   // over [-1, 1]
// Integral of x^a y^b over the triangle with corners (0,0), (1,0), (0,1): 1/2 for the constant and
// 2! 2! / 6! = 1/180 for x^2 y^2.
static double triangle_moment(int a, int b) {
   return factorial(a) * factorial(b) / factorial(a + b + 2);
}

TEST(GaussRules, TensorRulesAreExactPerVariableUpToDegree2nMinus1) {
   for (int n : {1, 2, 3, 5, 8, 12}) {
      GAUSS *set = create_gauss(n, 1, 1);
      // An n-point Gauss rule is exact up to degree 2n - 1. With n = 1 that is 1, and the check
      // after the loop then sees 0 for x^2 where the true value is 2/3.
      const int top = 2 * n - 1;
      for (int a = 0; a <= top; a++) {
         SCOPED_TRACE(::testing::Message() << "n " << n << " power " << a);
         EXPECT_LT(relative_error(monomial_sum(set->gauss_1d, a, 0, 0), line_moment(a)), 1e-13);
         // Both exponents stay within 0 to top. The limit applies to each variable alone, so the
         // total degree may go well beyond top in the product rules.
         const int b = top - a, c = (a + 3) % (top + 1);
         EXPECT_LT(relative_error(monomial_sum(set->gauss_2d, a, b, 0),
                                  line_moment(a) * line_moment(b)), 1e-13);
         EXPECT_LT(relative_error(monomial_sum(set->gauss_3d, a, b, c),
                                  line_moment(a) * line_moment(b) * line_moment(c)), 1e-13);
      }
      // One degree more is no longer exact in one variable.
      EXPECT_GT(std::fabs(monomial_sum(set->gauss_1d, top + 1, 0, 0) - line_moment(top + 1)),
                1e-10);
      free_gauss(set);
   }
}

// The highest total degree each rule integrates exactly. The triangle and prism tests share this
// list, so a new rule added here is checked by both.
static const struct {
   int rule, degree;
} triangle_rules[] = {{1, 1}, {3, 2}, {-3, 2}, {4, 3}, {6, 4}, {7, 5}, {12, 6}};

TEST(GaussRules, TriangleRulesReachTheirDegree) {
   for (const auto &r : triangle_rules) {
      GAUSSN *table = create_tri_gauss(r.rule);
      for (int a = 0; a <= r.degree; a++)
         for (int b = 0; a + b <= r.degree; b++) {
            SCOPED_TRACE(::testing::Message() << "rule " << r.rule << " x^" << a << " y^" << b);
            EXPECT_LT(relative_error(monomial_sum(table, a, b, 0), triangle_moment(a, b)), 1e-13);
         }
      // and not beyond
      double worst = 0;
      // Single monomials one degree higher may still come out right, so the largest error over all
      // of them is taken: at least one has to miss clearly.
      for (int a = 0; a <= r.degree + 1; a++)
         worst = std::max(worst, std::fabs(monomial_sum(table, a, r.degree + 1 - a, 0) -
                                           triangle_moment(a, r.degree + 1 - a)));
      EXPECT_GT(worst, 1e-8) << "rule " << r.rule;
      free_gaussN(table);
   }
}

TEST(GaussRules, TetrahedronRulesReachTheirDegree) {
   static const struct {
      int rule, degree;
   } rules[] = {{1, 1}, {4, 2}, {5, 3}};
   for (const auto &r : rules) {
      GAUSSN *table = create_tetra_gauss(r.rule);
      for (int a = 0; a <= r.degree; a++)
         for (int b = 0; a + b <= r.degree; b++)
            for (int c = 0; a + b + c <= r.degree; c++) {
               SCOPED_TRACE(::testing::Message() << "rule " << r.rule << " " << a << b << c);
               // The same factorial form as for the triangle with one variable more; the constant
               // gives 1/3! = 1/6, the volume.
               const double truth =
                   factorial(a) * factorial(b) * factorial(c) / factorial(a + b + c + 3);
               EXPECT_LT(relative_error(monomial_sum(table, a, b, c), truth), 1e-13);
            }
      free_gaussN(table);
   }
}

TEST(GaussRules, PrismIsTriangleTimesLine) {
   for (const auto &r : triangle_rules)
      for (int n : {1, 2, 4}) {
         GAUSSN *table = create_prism_gauss(n, r.rule);
         for (int a = 0; a <= r.degree; a++)
            for (int b = 0; a + b <= r.degree; b++)
               for (int c = 0; c <= 2 * n - 1; c++) {
                  SCOPED_TRACE(::testing::Message() << r.rule << " n " << n << " " << a << b << c);
                  EXPECT_LT(relative_error(monomial_sum(table, a, b, c),
                                           triangle_moment(a, b) * line_moment(c)), 1e-13);
               }
         free_gaussN(table);
      }
}

// Over |x|, |y| <= 1 - z, 0 <= z <= 1.
static double pyramid_moment(int a, int b, int c) {
   // The cross-section at each height is symmetric about the axis, so odd powers of x or y cancel.
   if (a % 2 || b % 2) return 0;
   // At height z, x and y run over a square of half-width 1 - z, which leaves 4 (1 - z)^(a+b+2) /
   // ((a+1)(b+1)) to be integrated with z^c. For a = b = c = 0 this gives 4 * 2 / 6 = 4/3, the
   // volume.
   return 4 * factorial(c) * factorial(a + b + 2) /
          ((a + 1) * (b + 1) * factorial(a + b + c + 3));
}

TEST(GaussRules, PyramidIsExactUpToDegree2nMinus3) {
   // Collapsing the cube multiplies the integrand by a squared factor in the height, which uses up
   // two of the 2n - 1 degrees. One point would leave degree -1, so not even the constant is
   // exact, and n starts at 2.
   for (int n : {2, 3, 4, 6}) {
      GAUSSN *table = create_pyramid_gauss(n);
      for (int a = 0; a <= 2 * n - 3; a++)
         for (int b = 0; a + b <= 2 * n - 3; b++)
            for (int c = 0; a + b + c <= 2 * n - 3; c++) {
               SCOPED_TRACE(::testing::Message() << "n " << n << " " << a << b << c);
               EXPECT_LT(relative_error(monomial_sum(table, a, b, c), pyramid_moment(a, b, c)),
                         1e-13);
            }
      free_gaussN(table);
   }
}

TEST(GaussRules, UnknownOrdersGiveZeroTables) {
   // An order without a rule still gives a valid table that must be freed, with zero points and
   // weights, so sums over it are 0. A negative order keeps its magnitude as the count for
   // triangles, -4 giving 4, but gives an empty table for the tetrahedron and the pyramid.
   static const struct {
      GAUSSN *(*create)(int);
      int order, no_points;
   } cases[] = {
      {create_tri_gauss, 5, 5},  {create_tri_gauss, -4, 4}, {create_tri_gauss, 0, 0},
      {create_tetra_gauss, 3, 3}, {create_tetra_gauss, -2, 0}, {create_1d_gauss, 13, 13},
      {create_1d_gauss, 0, 0},   {create_2d_gauss, 13, 169}, {create_pyramid_gauss, -1, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.order);
      GAUSSN *table = c.create(c.order);
      // Asserted, since the loop below takes its length from this count.
      ASSERT_EQ(table->no_points, c.no_points);
      for (int k = 0; k < table->no_points; k++) {
         EXPECT_EQ(table->w[k], 0.0);
         for (int d = 0; d < table->dimension; d++) EXPECT_EQ(table->p[d][k], 0.0);
      }
      free_gaussN(table);
   }
}

// ---- integrators -----------------------------------------------------------

static int no_calls;
// The point of the latest call, with all three coordinates, so a test can also see the fixed z
// that a rectangle integration hands on.
static double last_point[3];

// Degree 3 is the highest that two points integrate exactly; the second component is 1 and so
// returns the length of the interval.
static void cubic_and_one(double x, double *out) {
   no_calls++;
   out[0] = x * x * x - 2 * x + 1;
   out[1] = 1;
}

static void two_by_three(double *p, double *out) {
   no_calls++;
   for (int d = 0; d < 3; d++) last_point[d] = p[d];
   out[0] = p[0] * p[0] * p[1];   // x^2 y
   out[1] = p[2];
}

// Leaves no_calls alone, so the counter says nothing about box integrations.
static void box_monomial(double *p, double *out) {
   out[0] = p[0] * p[1] * p[1] * p[2] * p[2] * p[2];   // x y^2 z^3
   out[1] = 1;
}

TEST(GaussIntegration, LineRectangleBoxAndZ) {
   double result[2], work[2];
   no_calls = 0;
   gauss_1D_integration(2, cubic_and_one, 1, 3, 2, result, work);
   EXPECT_EQ(no_calls, 2);
   // The three terms are 20, -8 and 2, which makes 14.
   EXPECT_NEAR(result[0], (81.0 - 1) / 4 - (9 - 1) + 2, 1e-13);   // exact with 2 points
   EXPECT_NEAR(result[1], 2, 1e-15);

   // The sides are 4, 3 and 1.5, so the area is 12 and the volume 18.
   const double lo[3] = {-1, 2, 0.5}, hi[3] = {3, 5, 2.0};
   no_calls = 0;
   // The last argument is the fixed z handed to the integrand, and the two numbers after the
   // bounds are the points in x and y.
   gauss_2D_integration(2, two_by_three, lo, hi, 1, 1, result, work, 0.25);
   EXPECT_EQ(no_calls, 1);   // the centre, times the area
   EXPECT_EQ(last_point[0], 1);
   EXPECT_EQ(last_point[1], 3.5);
   EXPECT_EQ(last_point[2], 0.25);
   EXPECT_DOUBLE_EQ(result[0], 1 * 3.5 * 12);
   EXPECT_DOUBLE_EQ(result[1], 0.25 * 12);

   // x^2 needs two points, while one is enough for the linear y: 28/3 times 21/2 is 98.
   gauss_2D_integration(2, two_by_three, lo, hi, 2, 1, result, work, 0.25);
   EXPECT_NEAR(result[0], (27.0 + 1) / 3 * (25.0 - 4) / 2, 1e-12);

   // The box version takes no work array. Its point counts 1, 2, 2 are the smallest that are exact
   // for x, y^2 and z^3.
   gauss_3D_integration(2, box_monomial, lo, hi, 1, 2, 2, result);
   const double truth = ((9.0 - 1) / 2) * ((125.0 - 8) / 3) * ((16.0 - 0.0625) / 4);
   EXPECT_NEAR(result[0], truth, 1e-12 * truth);
   EXPECT_NEAR(result[1], 4 * 3 * 1.5, 1e-13);

   // The starting z of -7 must not matter, because the integrator writes each abscissa into the
   // point. With x = 2 and y = 3 held fixed, x^2 y is 12 over a length of 4.
   double point[3] = {2, 3, -7};
   gauss_z_integration(point, 2, two_by_three, 0, 4, 3, result, work);
   EXPECT_NEAR(result[0], 4 * 3 * 4, 1e-13);
   EXPECT_NEAR(result[1], 8, 1e-13);
   EXPECT_EQ(point[2], 2 + 2 * int1d[2].x[2]);   // the last abscissa stays in the point
}

TEST(GaussIntegration, PointCountsOutsideTheTableContributeNothing) {
   // Filled with 9 so that a result of 0 shows the integrator cleared it, and not that it merely
   // left the array untouched.
   double result[2] = {9, 9}, work[2];
   const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
   no_calls = 0;
   gauss_1D_integration(2, cubic_and_one, 0, 1, 13, result, work);
   EXPECT_EQ(result[0], 0.0);
   // No points in one direction are enough to make the whole box sum 0.
   gauss_3D_integration(2, box_monomial, lo, hi, 0, 2, 2, result);
   EXPECT_EQ(result[1], 0.0);
   EXPECT_EQ(no_calls, 0);
}

TEST(GaussIntegration, MoreThanTenComponentsStopTheRun) {
   // Run in a child because the integrator ends the process, which would otherwise take the test
   // program down with it.
   const ChildResult child = run_in_child([] {
      double result[11];
      const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
      gauss_3D_integration(11, box_monomial, lo, hi, 1, 1, 1, result);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("gauss_3D_integration: 11 components, at most 10. Job stops.\n"),
             std::string::npos);
}

static void surface_monomial(_S_ELEMENT *, double s, double t, double *out, void *user) {
   // The factor comes in through the user pointer, so the result also shows that the pointer
   // reaches the integrand.
   out[0] = s * s * t * t * *static_cast<double *>(user);
}

TEST(GaussIntegration, SurfaceElementUsesItsKindsCurrentTable) {
   set_up_element_kinds();
   // The elements carry nothing but a kind, so the expected values are integrals over the
   // reference shape, with no scaling by the element's real size.
   _S_ELEMENT quad{}, triangle{};
   quad.type = QUAD_N4E4;
   triangle.type = TRIANGLE_N6E9;
   double result, work, factor = 3;
   s_element_integration(&quad, surface_monomial, 1, &result, &work, &factor);
   EXPECT_NEAR(result, 3 * (2.0 / 3) * (2.0 / 3), 1e-14);   // 3 points per direction: exact
   s_element_integration(&triangle, surface_monomial, 1, &result, &work, &factor);
   // The integrand s^2 t^2 has total degree 4, within reach of the rule: 3 * 1/180 = 1/60.
   EXPECT_NEAR(result, 3 * triangle_moment(2, 2), 1e-14);   // rule 7 has degree 5
}

TEST(GaussRules, SetGaussSwitchesEveryKindAndBack) {
   set_up_element_kinds();
   GAUSS *one = create_gauss(1, 1, 1);
   // A kind holds a pointer to a slot, not to a table, so replacing the tables in the slots
   // reaches each kind without touching its record.
   set_gauss(one);
   for (_V_ELEMENT_TYPE *type : all_v_kinds())
      EXPECT_EQ((*type->gauss)->no_points, 1) << type->name;
   for (_S_ELEMENT_TYPE *type : all_s_kinds())
      EXPECT_EQ((*type->gauss)->no_points, 1) << type->name;
   // The slots go back to the global set before the temporary one is freed; in the opposite order
   // they would point to released memory.
   set_gauss(global_gauss);
   free_gauss(one);
   EXPECT_EQ(*G1, global_gauss->gauss_1d);
   // The counts follow from the global set: three line points give 27 for the cube and the pyramid
   // and 9 for the quadrilateral, and with the seven-point triangle rule the prism has 3 * 7 = 21.
   EXPECT_EQ((*HEXA_N27E54->gauss)->no_points, 27);
   EXPECT_EQ((*PRISM_N15E9->gauss)->no_points, 21);
   EXPECT_EQ((*TETRA_N10E24->gauss)->no_points, 5);
   EXPECT_EQ((*PYRAMID_N13E8_PH->gauss)->no_points, 27);
   EXPECT_EQ((*QUAD_N9E12->gauss)->no_points, 9);
   EXPECT_EQ((*TRIANGLE_N3E3->gauss)->no_points, 7);
}
