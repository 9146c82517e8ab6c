// The built-in functions of the formula language against independent truth:
// <cmath>, std::complex and boost::math over grids of arguments, the values
// on the branch cuts the language pins, the undefined results and
// derivatives that stop a run, and every derivative rule against a central
// difference of the value.
#include <gtest/gtest.h>

#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <complex>
#include <functional>
#include <string>

#include "formula/formula_fixture.h"

using namespace formula_test;
using formula::_VALUE;
using cplx = std::complex<double>;

// An unknown name is recorded as a failure, but a valid row is still returned so that the caller
// can index the table and the test can go on.
static int row_of(const char *name) {
   for (int row = formula::FIRST_BUILTIN; row < formula::NO_FT_ROWS; row++)
      if (std::string(formula::ft[row].name) == name) return row;
   ADD_FAILURE() << "no built-in " << name;
   return formula::FIRST_BUILTIN;
}

// Runs one built-in on complex arguments at the instruction level.
static _VALUE apply(const char *name, std::initializer_list<cplx> args, int *undefined = nullptr) {
   // The interpreter state is global and outlives a call. Without clearing the flag, an undefined
   // result of one call would be reported for the next.
   formula::init_ats_vars();
   formula::equation = "";
   formula::undefined = 0;
   // Arguments are pushed from left to right, so the last one ends on top of the stack.
   for (const cplx &z : args) {
      _VALUE v{};
      formula::Gcomplex(&v, z.real(), z.imag());
      formula::push(&v);
   }
   formula::argument arg{};
   formula::ft[row_of(name)].func(&arg, nullptr);
   _VALUE r{};
   formula::pop(&r);
   if (undefined != nullptr) *undefined = formula::undefined;
   // The single result has been popped, so the stack must be empty again. Any other index means
   // the function took too few or too many arguments, or left more than one value behind.
   EXPECT_EQ(formula::s_p, -1);
   return r;
}

static cplx complex_of(const _VALUE &v) { return {formula::real(&v), formula::imag(&v)}; }

// True for equal values and for direct neighbours among the doubles. A NaN on either side gives
// false.
static bool within_one_ulp(double a, double b) {
   return a == b || std::nextafter(a, b) == b;
}

// Relative error, absolute below floor.
static void expect_close(double value, double truth, double tolerance, double floor = 1.0) {
   // With the default floor and a tolerance of 1e-9, a truth of 0.001 may be missed by 1e-9 and a
   // truth of 1000 by 1e-6. A NaN value fails, because no comparison with it holds.
   EXPECT_LE(std::fabs(value - truth), tolerance * std::max(std::fabs(truth), floor))
       << "value " << value << " truth " << truth;
}

TEST(FormulaFunctions, CmathFormulasToOneUlp) {
   const struct {
      const char *name;
      double (*truth)(double);
      double from, to;
   } cases[] = {
      {"sin", ::sin, -20, 20},   {"cos", ::cos, -20, 20},   {"tan", ::tan, -1.5, 1.5},
      {"sinh", ::sinh, -20, 20}, {"cosh", ::cosh, -20, 20}, {"tanh", ::tanh, -20, 20},
      {"exp", ::exp, -50, 50},   {"sqrt", ::sqrt, 0, 1e6},  {"log", ::log, 1e-6, 1e6},
      {"atan", ::atan, -1e3, 1e3}, {"asin", ::asin, -1, 1}, {"acos", ::acos, -1, 1},
      {"abs", ::fabs, -5, 5},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      for (int k = 0; k <= 200; k++) {
         // The 201 points include both ends of the range. For -20 to 20 the step is 0.2 and k =
         // 100 lands on zero.
         const double x = c.from + (c.to - c.from) * k / 200;
         const _VALUE r = apply(c.name, {x});
         EXPECT_TRUE(within_one_ulp(formula::real(&r), c.truth(x))) << x;
         // A real argument inside the real domain must leave no imaginary residue, not even a
         // rounding error.
         EXPECT_EQ(formula::imag(&r), 0.0);
      }
   }
}

TEST(FormulaFunctions, OwnRealFormulas) {
   const struct {
      const char *name;
      double (*truth)(double);
      double from, to;
   } cases[] = {
      {"asinh", ::asinh, -1e8, 1e8}, {"asinh", ::asinh, -3, 3}, {"acosh", ::acosh, 1, 1e6},
      {"atanh", ::atanh, -0.999, 0.999}, {"log10", ::log10, 1e-8, 1e8},
   };
   // asinh is listed twice because its wide range advances by 5e5 per step and would hardly touch
   // small arguments; the range from -3 to 3 advances by 0.015.
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      for (int k = 0; k <= 400; k++) {
         const double x = c.from + (c.to - c.from) * k / 400;
         expect_close(apply(c.name, {x}).re, c.truth(x), 1e-9);
      }
   }
   // Negative arguments of asinh do not cancel.
   expect_close(apply("asinh", {-1e7}).re, std::asinh(-1e7), 1e-15);
   // The textbook form log(x + sqrt(x*x + 1)) breaks down here: 1e16 + 1 rounds to 1e16, the root
   // is 1e8 and the sum is 0. The true value is about -19.1.
   expect_close(apply("asinh", {-1e8}).re, std::asinh(-1e8), 1e-15);
}

TEST(FormulaFunctions, ComplexValuesArePrincipalOffTheCuts) {
   const struct {
      const char *name;
      std::function<cplx(cplx)> truth;
   } cases[] = {
      {"sin", [](cplx z) { return std::sin(z); }},     {"cos", [](cplx z) { return std::cos(z); }},
      {"tan", [](cplx z) { return std::tan(z); }},     {"sinh", [](cplx z) { return std::sinh(z); }},
      {"cosh", [](cplx z) { return std::cosh(z); }},   {"tanh", [](cplx z) { return std::tanh(z); }},
      {"exp", [](cplx z) { return std::exp(z); }},     {"sqrt", [](cplx z) { return std::sqrt(z); }},
      {"log", [](cplx z) { return std::log(z); }},     {"log10", [](cplx z) { return std::log10(z); }},
      {"asin", [](cplx z) { return std::asin(z); }},   {"acos", [](cplx z) { return std::acos(z); }},
      {"atan", [](cplx z) { return std::atan(z); }},   {"asinh", [](cplx z) { return std::asinh(z); }},
      {"acosh", [](cplx z) { return std::acosh(z); }}, {"atanh", [](cplx z) { return std::atanh(z); }},
   };
   // Neither list contains zero, so no point falls on the real or imaginary axis, where the branch
   // cuts of these functions run. Each sign combination occurs, so all four quadrants are covered.
   const double xs[] = {-2.5, -1.2, -0.7, -0.1, 0.3, 0.9, 1.5, 3};
   const double ys[] = {-2.2, -0.8, -0.05, 0.4, 1.3, 2.7};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      for (double x : xs)
         for (double y : ys) {
            const cplx z(x, y), truth = c.truth(z), value = complex_of(apply(c.name, {z}));
            SCOPED_TRACE(testing::Message() << x << " + " << y << "i");
            // The parts are compared separately, so a result on another branch, with a flipped
            // sign or a shift by a multiple of pi, cannot hide behind a large other part.
            expect_close(value.real(), truth.real(), 1e-9);
            expect_close(value.imag(), truth.imag(), 1e-9);
         }
   }
}

TEST(FormulaFunctions, ValuesOnTheCutsAsPinned) {
   const struct {
      const char *name;
      cplx        argument, value;
   } cases[] = {
      {"sqrt", -4, {0, 2}},
      {"log", -1, {0, M_PI}},
      {"log10", 100, {2, 0}},
      {"asin", 2, {M_PI / 2, -1.3169578969248166}},
      {"acos", 2, {0, 1.3169578969248166}},
      {"abs", {3, 4}, {5, 0}},
      {"atanh", 0.5, {0.5493061443340549, 0}},
      {"acosh", 2, {1.3169578969248166, 0}},
      {"acosh", -2, {1.3169578969248166, M_PI}},
      {"acosh", 0.5, {0, std::acos(0.5)}},
      {"asinh", 0, {0, 0}},
      {"atan2", 0, {M_PI / 2, 0}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // The table holds one argument per row, so atan2 gets its two here: y = 1 and x = 0, which
      // gives pi/2. The argument in its row is not used.
      const _VALUE r = c.name == std::string("atan2") ? apply("atan2", {1, 0}) : apply(c.name, {c.argument});
      EXPECT_NEAR(formula::real(&r), c.value.real(), 1e-15);
      EXPECT_NEAR(formula::imag(&r), c.value.imag(), 1e-15);
   }
   EXPECT_EQ(complex_of(apply("sin", {2})), complex_of(apply("sin", {{2, 0}})));
}

TEST(FormulaFunctions, BesselAgainstBoost) {
   for (int k = 1; k <= 1000; k++) {
      // The arguments run from 0.1 to 100, through many zeros of all four functions. That is why
      // the bound below adds an absolute 1e-13: close to a zero the relative part shrinks to
      // nothing.
      const double x = 0.1 * k;
      SCOPED_TRACE(x);
      const double truth[] = {boost::math::cyl_bessel_j(0, x), boost::math::cyl_bessel_j(1, x),
                              boost::math::cyl_neumann(0, x), boost::math::cyl_neumann(1, x)};
      const char *names[] = {"besj0", "besj1", "besy0", "besy1"};
      for (int n = 0; n < 4; n++)
         EXPECT_LE(std::fabs(apply(names[n], {x}).re - truth[n]), 1e-12 * std::fabs(truth[n]) + 1e-13)
             << names[n];
   }
   EXPECT_EQ(apply("besj0", {0}).re, 1.0);
   EXPECT_EQ(apply("besj1", {0}).re, 0.0);
   // J1 is odd, and the sign must carry over exactly, without a rounding difference between the
   // two halves.
   EXPECT_EQ(apply("besj1", {-2}).re, -apply("besj1", {2}).re);
   // A tiny imaginary part must not change the result at all.
   EXPECT_EQ(apply("besj0", {{2, 1e-9}}).re, apply("besj0", {2}).re);
}

TEST(FormulaFunctions, GammaAgainstBoost) {
   for (int k = -1050; k <= 3000; k++) {
      // The offset of 0.005 keeps the grid, from -10.495 to 30.005, off the integers and so off
      // the poles.
      const double x = 0.01 * k + 0.005;
      // Drops the two points beside each pole at zero or a negative integer, where a rounding
      // error in x is greatly magnified. Thus -1.005 and -0.995 are skipped and -0.985 is kept;
      // 0.005 also stays, being positive.
      if (std::fabs(x - std::round(x)) < 0.01 && x <= 0.0) continue;
      SCOPED_TRACE(x);
      expect_close(apply("gamma", {x}).re, boost::math::tgamma(x), 1e-13);
      expect_close(apply("lgamma", {x}).re, boost::math::lgamma(x), 1e-13);
   }
   expect_close(apply("gamma", {-0.5}).re, -2 * std::sqrt(M_PI), 1e-13);
   EXPECT_NEAR(apply("gamma", {5}).re, 24, 1e-12);
   EXPECT_NEAR(apply("lgamma", {40}).re, 106.63176026064346, 1e-11);
   // At this pole lgamma returns infinity as its value, whereas gamma(0) counts as an undefined
   // result further down.
   EXPECT_EQ(apply("lgamma", {0}).re, HUGE_VAL);
}

TEST(FormulaFunctions, ErrorAndIncompleteFunctionsAgainstBoost) {
   for (int k = -600; k <= 600; k++) {
      const double x = 0.01 * k;
      SCOPED_TRACE(x);
      // The floor of 1e-3 makes the smallest permitted error 1e-10. For erfc(6), about 2e-17, the
      // check is therefore absolute and says nothing about relative accuracy in the far tail.
      expect_close(apply("erf", {x}).re, boost::math::erf(x), 1e-7, 1e-3);
      expect_close(apply("erfc", {x}).re, boost::math::erfc(x), 1e-7, 1e-3);
   }
   // The first argument is the parameter a, the second the limit x; the result is the regularised
   // lower function, which rises from 0 to 1.
   for (double a : {0.3, 1.0, 2.5, 7.0, 30.0})
      for (double x : {0.01, 0.5, 1.0, 3.0, 10.0, 40.0})
         expect_close(apply("igamma", {a, x}).re, boost::math::gamma_p(a, x), 1e-7, 1e-3);
   for (double p : {0.5, 2.0, 5.0})
      for (double q : {0.7, 3.0, 9.0})
         for (double x : {0.05, 0.3, 0.5, 0.8, 0.97})
            expect_close(apply("ibeta", {p, q, x}).re, boost::math::ibeta(p, q, x), 1e-7, 1e-3);
   EXPECT_NEAR(apply("erf", {1}).re, 0.8427007929497149, 1e-8);
   EXPECT_NEAR(apply("igamma", {1, 1}).re, 1 - std::exp(-1.0), 1e-8);
   // For whole parameters this is a binomial sum: (6 + 4 + 1) / 16 = 0.6875.
   EXPECT_NEAR(apply("ibeta", {2, 3, 0.5}).re, 0.6875, 1e-8);
   EXPECT_EQ(apply("ibeta", {2, 3, 0}).re, 0.0);
   EXPECT_EQ(apply("igamma", {2, 0}).re, 0.0);
   // Where the series or the fraction underflows, the limits.
   EXPECT_EQ(apply("erf", {10}).re, 1.0);
   // The distance from -1 is far below the spacing of doubles there, so the limit itself is the
   // correctly rounded answer.
   EXPECT_EQ(apply("erf", {-10}).re, -1.0);
   EXPECT_EQ(apply("erfc", {20000}).re, 0.0);
   EXPECT_EQ(apply("erfc", {-30}).re, 2.0);
   // For tiny x, erf(x) is 2x / sqrt(pi), so the result must keep its full relative accuracy and
   // not collapse to zero.
   EXPECT_DOUBLE_EQ(apply("erf", {1e-40}).re, 1.1283791670955126e-40);
   EXPECT_EQ(apply("erf", {20000}).re, 1.0);
}

TEST(FormulaFunctions, UndefinedResultsStopTheRun) {
   // Each expression must stop the run by itself. For instance 171! is about 1.2e309 and no longer
   // fits a double, while 170! would; in the last one 1e308*10 is infinite, and infinity minus
   // infinity is NaN.
   const char *expressions[] = {
      "1/0", "1./{0,0}", "5%0", "0**-1", "0**{0,1}", "171!", "atan2(0,0)", "atanh(1)",
      "atan({0,2})", "besy0(0)", "besy1(-1)", "gamma(0)", "gamma(40)", "igamma(0,1)",
      "ibeta(2,3,1.5)", "ibeta(0,1,0.5)",
      // beyond the int range: no undefined conversion
      "1e10%3", "3%1e10", "(1e10)!", "floor(1e10)", "ceil(-1e10)", "{0,0}**-1",
      // a NaN result
      "1e308*10 - 1e308*10",
   };
   const double one = 1;
   for (const char *e : expressions) {
      SCOPED_TRACE(e);
      // A stop ends the process, so each formula runs in a child. Adding 0*t brings the variable
      // into the formula without changing a finite result.
      const ChildResult child = run_formula(std::string("f(t) = ") + e + " + 0*t;;", &one);
      EXPECT_EQ(child.status, 1);
      // The whole message is compared, including the function name f and the point, which prints
      // as 1.000000 because t is 1.
      EXPECT_EQ(child.err, std::string("\n*** Parser error: Evaluation error for function 'f' :\n "
                                       "Undefined result in point: t=1.000000 ") + stop_line());
   }
}

TEST(FormulaFunctions, UndefinedDerivativeOnlyWhenAsked) {
   const struct {
      const char *text;
      double      t;
   } cases[] = {
      {"f(t) = t**0.5;;", 0},  {"f(t) = t/{0,1};;", 1}, {"f(t) = floor(t);;", 1.5},
      {"f(t) = acosh(t);;", 2}, {"f(t) = asinh(t);;", 0}, {"f(t) = sqrt(t);;", 0},
      {"f(t) = log(t-2);;", 1}, {"f(t) = sgn(t);;", 0},   {"f(t) = tan(t + {0,1});;", 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      // Without a variable name no derivative is requested, so the same formula at the same point
      // must run to its end.
      const ChildResult plain = run_formula(c.text, &c.t);
      EXPECT_EQ(plain.status, 0) << plain.err;
      const ChildResult asked = run_formula(c.text, &c.t, "t");
      EXPECT_EQ(asked.status, 1);
      EXPECT_NE(asked.err.find("Undefined derivative in point: t="), std::string::npos) << asked.err;
   }
}

TEST(FormulaFunctions, DerivativesAgainstCentralDifferences) {
   const struct {
      const char *text;
      double      t;
   } cases[] = {
      {"f(t) = sin(t*t);;", 0.7},    {"f(t) = cos(3*t);;", 0.4},     {"f(t) = tan(t);;", 0.3},
      {"f(t) = asin(t/2);;", 0.5},   {"f(t) = acos(t/2);;", 0.5},    {"f(t) = atan(t);;", 2},
      {"f(t) = sinh(t);;", 0.8},     {"f(t) = cosh(t);;", 0.8},      {"f(t) = tanh(t);;", 0.8},
      {"f(t) = asinh(t);;", -0.8},   {"f(t) = atanh(t);;", 0.4},     {"f(t) = abs(t);;", -0.8},
      {"f(t) = sqrt(t);;", 2},       {"f(t) = exp(-t);;", 0.5},      {"f(t) = log(t);;", 3},
      {"f(t) = log10(t);;", 3},      {"f(t) = atan2(t, 2);;", 0.5},  {"f(t) = atan2(1, t);;", 0.5},
      {"f(t) = t**3 - 2*t;;", 1.5},  {"f(t) = (t+1)**(t/2);;", 0.5}, {"f(t) = 2./t;;", 0.5},
      {"g(a, b) = a**b; f(t) = g(t, 2.5) + g(2, t);;", 1.3},
   };
   // The last formula sends t through a user function, once as base and once as exponent, so the
   // derivative has to pass through the call by both parameters.
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      _UD *ud = compile(c.text);
      const Evaluation e = evaluate(ud, c.t, "t");
      const double h = 1e-6;
      // Both evaluations reuse the compiled formula and ask for the value alone, so the difference
      // does not depend on the derivative rules under test.
      const double difference = (evaluate(ud, c.t + h).value - evaluate(ud, c.t - h).value) / (2 * h);
      if (e.deriv_uncomputable) continue;
      // For t**3 - 2*t at 1.5 the derivative is 3 * 2.25 - 2 = 4.75, and the permitted error is
      // 4.75e-6.
      expect_close(e.deriv, difference, 1e-6);
   }
}

TEST(FormulaFunctions, SpecialFunctionsHaveNoDerivativeRule) {
   const Evaluation e = evaluate(compile("f(t) = erf(t) + gamma(t);;"), 1.5, "t");
   // A missing rule is reported separately from a derivative that does not exist at the point.
   // This evaluation runs in the test process itself and returns both flags to the caller.
   EXPECT_EQ(e.deriv_uncomputable, 1);
   EXPECT_EQ(e.deriv_undefined, 0);
}
