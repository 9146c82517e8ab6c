// formula/formula_functions.cpp
// The elementary built-in functions of the formula language: trigonometric,
// hyperbolic and their inverses, abs, sgn, sqrt, exp, the logarithms, floor
// and ceil, each on integer, real and complex arguments, with the forward
// derivative of the real part. Off the real axis the inverse functions give
// the principal value; on it they keep the values the language has always
// given (asin(2) = pi/2 - 1.3169578969248166i, acos(2) with +i).
#include <climits>
#include <cmath>

#include "formula/formula.h"

namespace formula {

namespace {

const double LN10 = 2.302585092994046;

// One popped argument. The original value is kept next to its parts because abs, floor and ceil
// depend on its type, and tan pushes it back at a pole.
struct Arg {
   _VALUE v;
   double x, y, d;   // real part, imaginary part, derivative
};

Arg pop_arg() {
   Arg a;
   pop(&a.v);
   a.x = real(&a.v);
   a.y = imag(&a.v);
   a.d = a.v.deriv;
   return a;
}

// A derivative counts as requested only if a variable is named and the argument depends on it. A
// constant argument has derivative 0, so asin(1) inside a larger formula does not mark the
// derivative undefined.
bool request(const char *derivname, double d) { return derivname != nullptr && d != 0.0; }

// d' = g d with a request, d unchanged otherwise.
double chain(const char *derivname, double d, double g) {
   // Leaving d = 0 alone also avoids multiplying it by an infinite g, which would give NaN.
   return request(derivname, d) ? g * d : d;
}

// The derivative is undefined here: marked with a request; keep is what the
// result carries then.
double not_differentiable(const char *derivname, double d, double keep) {
   if (!request(derivname, d)) return d;
   // The mark does not stop the run. evaluate_func_deriv() looks at it at the end, and only if a
   // derivative was asked for.
   deriv_undefined = 1;
   return keep;
}

// Results are pushed as complex values even when the imaginary part is 0. Functions that must
// yield an integer use push_integer_result() instead.
void push_result(double re, double im, double deriv) {
   _VALUE v;
   Gcomplex(&v, re, im);
   v.deriv = deriv;
   push(&v);
}

void push_integer_result(int i, double deriv) {
   _VALUE v;
   Ginteger(&v, i);
   v.deriv = deriv;
   push(&v);
}

// Half distances of z from -1 and 1, and L = acosh(alpha + beta).
struct Inverse {
   double alpha, beta, L;
};
// For w = asin z, alpha - beta is sin(Re w) and alpha + beta is cosh(Im w), so both parts come
// from two distances. For z = 2 they are 1.5 and 0.5: the difference 1 gives the real part pi/2,
// and the sum 2 gives L = acosh(2) = 1.3169578969248166.
Inverse inverse_terms(double x, double y) {
   Inverse t;
   t.alpha = 0.5 * std::hypot(x + 1.0, y);
   t.beta = 0.5 * std::hypot(x - 1.0, y);
   t.L = std::acosh(t.alpha + t.beta);
   return t;
}

// The complex arctangent; x = 0 with |y| >= 1 marks the value undefined.
void complex_atan(double x, double y, double *re, double *im) {
   // On this part of the imaginary axis lie the branch cuts, and at y = 1 or -1 the logarithm
   // below would divide by zero or take log(0).
   if (x == 0.0 && std::fabs(y) >= 1.0) {
      undefined = 1;
      *re = *im = 0.0;
      return;
   }
   // The arctangent is odd, so a point with negative x is mirrored through the origin, computed in
   // the right half plane, and both parts are negated at the end.
   const double a = std::fabs(x), b = x < 0.0 ? -y : y;
   double A = std::atan(2.0 * a / (1.0 - a * a - b * b));
   // Outside the unit circle the denominator is negative and atan() returns the wrong branch;
   // adding pi brings the doubled angle into 0 to pi. For 1 + i, atan(-2) = -1.107 becomes 2.034,
   // so the real part is 1.017.
   if (A < 0.0) A += M_PI;
   double P = 0.5 * A;
   double Q = 0.25 * std::log(((b + 1.0) * (b + 1.0) + a * a) / (a * a + (b - 1.0) * (b - 1.0)));
   if (x < 0.0) {
      P = -P;
      Q = -Q;
   }
   *re = P;
   *im = Q;
}

// asinh of a real: the logarithm form for positive x, by symmetry for
// negative x, where the form would cancel.
double real_asinh(double x) {
   if (x < 0.0) return -real_asinh(-x);
   return std::log(x + std::hypot(x, 1.0));
}

}   // namespace

// The real-axis forms skip the hyperbolic factors, which are 1 and 0 there.
void f_sin(argument *, const char *dn) {
   const Arg a = pop_arg();
   const double s = std::sin(a.x), d = request(dn, a.d) ? std::cos(a.x) * a.d : a.d;
   if (a.y == 0.0)
      push_result(s, 0.0, d);
   else
      push_result(s * std::cosh(a.y), std::cos(a.x) * std::sinh(a.y), d);
}

// Uses cos(x + iy) = cos x cosh y - i sin x sinh y.
void f_cos(argument *, const char *dn) {
   const Arg a = pop_arg();
   const double c = std::cos(a.x), d = request(dn, a.d) ? -std::sin(a.x) * a.d : a.d;
   if (a.y == 0.0)
      push_result(c, 0.0, d);
   else
      push_result(c * std::cosh(a.y), -std::sin(a.x) * std::sinh(a.y), d);
}

void f_tan(argument *, const char *dn) {
   Arg a = pop_arg();
   if (a.y == 0.0) {
      const double c = std::cos(a.x);
      // The derivative is 1/cos²; the bound on |cos| keeps the square away from zero before the
      // division.
      const double d = std::fabs(c) <= 1e-50 ? not_differentiable(dn, a.d, 0.0)
                                             : chain(dn, a.d, 1.0 / (c * c));
      push_result(std::tan(a.x), 0.0, d);
      return;
   }
   // This is the denominator of the double-angle form (sin 2x + i sinh 2y) / (cos 2x + cosh 2y),
   // which needs a single division for both parts.
   const double D = std::cos(2.0 * a.x) + std::cosh(2.0 * a.y);
   const double d = not_differentiable(dn, a.d, a.d);
   if (D == 0.0) {
      undefined = 1;
      a.v.deriv = d;
      // A value is pushed even though the result is undefined, because the instructions that
      // follow still expect their operand on the stack.
      push(&a.v);
      return;
   }
   push_result(std::sin(2.0 * a.x) / D, std::sinh(2.0 * a.y) / D, d);
}

void f_asin(argument *, const char *dn) {
   const Arg a = pop_arg();
   if (a.y == 0.0 && std::fabs(a.x) <= 1.0) {
      const double q = 1.0 - a.x * a.x;
      // The slope is infinite at x = 1 and x = -1. The next double below 1 already gives q of
      // about 2e-16, so in practice only these two points take this branch.
      const double d = q <= 1e-99 ? not_differentiable(dn, a.d, 0.0)
                                  : chain(dn, a.d, 1.0 / std::sqrt(q));
      push_result(std::asin(a.x), 0.0, d);
      return;
   }
   const double d = not_differentiable(dn, a.d, a.d);
   // On the imaginary axis asin(iy) = i asinh(y), which keeps the real part exactly 0.
   if (a.x == 0.0) {
      push_result(0.0, std::asinh(a.y), d);
      return;
   }
   const Inverse t = inverse_terms(a.x, a.y);
   // On the real axis -iL as always; off it the sign of y (principal value).
   const double im = a.y == 0.0 ? -t.L : std::copysign(t.L, a.y);
   // Rounding can lift alpha - beta slightly above 1, where asin() would return NaN.
   push_result(std::asin(std::fmin(t.alpha - t.beta, 1.0)), im, d);
}

void f_acos(argument *, const char *dn) {
   const Arg a = pop_arg();
   if (a.y == 0.0 && std::fabs(a.x) <= 1.0) {
      const double q = 1.0 - a.x * a.x;
      const double d = q <= 1e-99 ? not_differentiable(dn, a.d, 0.0)
                                  : chain(dn, a.d, -1.0 / std::sqrt(q));
      push_result(std::acos(a.x), 0.0, d);
      return;
   }
   const double d = not_differentiable(dn, a.d, a.d);
   const Inverse t = inverse_terms(a.x, a.y);
   const double c = std::fmax(-1.0, std::fmin(1.0, t.alpha - t.beta));
   // The sign is the opposite of the one in f_asin(), so that asin z + acos z stays pi/2, on the
   // real axis beyond 1 as well as off it.
   const double im = a.y == 0.0 ? t.L : -std::copysign(t.L, a.y);
   push_result(std::acos(c), im, d);
}

void f_atan(argument *, const char *dn) {
   const Arg a = pop_arg();
   if (a.y == 0.0) {
      const double q = 1.0 + a.x * a.x;
      // From |x| of about 3e49 on, a requested derivative is simply 0, as 1/(1 + x²) has become
      // negligible.
      const double d = q >= 1e99 ? (dn != nullptr ? 0.0 : a.d) : chain(dn, a.d, 1.0 / q);
      push_result(std::atan(a.x), 0.0, d);
      return;
   }
   double re, im;
   complex_atan(a.x, a.y, &re, &im);
   push_result(re, im, not_differentiable(dn, a.d, a.d));
}

void f_atan2(argument *, const char *dn) {
   // Arguments come off the stack in reverse: for atan2(y, x) the top value is x. Only the real
   // parts are used.
   const Arg xa = pop_arg();
   const Arg ya = pop_arg();
   if (xa.x == 0.0 && ya.x == 0.0) {
      // The angle has no value at the origin. Both marks are set here without a request, and the 0
      // is pushed only to keep the stack in step.
      undefined = 1;
      deriv_undefined = 1;
      push_integer_result(0, ya.d);
      return;
   }
   double d = ya.d;
   // The quotient rule needs both derivatives, so a dependence of either argument is enough. With
   // y the variable at 1 and x the constant 1, this gives (1*1 - 1*0)/2 = 0.5.
   if (dn != nullptr && (ya.d != 0.0 || xa.d != 0.0))
      d = (xa.x * ya.d - ya.x * xa.d) / (xa.x * xa.x + ya.x * ya.x);
   push_result(std::atan2(ya.x, xa.x), 0.0, d);
}

void f_sinh(argument *, const char *dn) {
   const Arg a = pop_arg();
   const double d = request(dn, a.d) ? std::cosh(a.x) * a.d : a.d;
   if (a.y == 0.0)
      push_result(std::sinh(a.x), 0.0, d);
   else
      push_result(std::sinh(a.x) * std::cos(a.y), std::cosh(a.x) * std::sin(a.y), d);
}

void f_cosh(argument *, const char *dn) {
   const Arg a = pop_arg();
   const double d = request(dn, a.d) ? std::sinh(a.x) * a.d : a.d;
   if (a.y == 0.0)
      push_result(std::cosh(a.x), 0.0, d);
   else
      push_result(std::cosh(a.x) * std::cos(a.y), std::sinh(a.x) * std::sin(a.y), d);
}

void f_tanh(argument *, const char *dn) {
   const Arg a = pop_arg();
   // For large |x| cosh overflows to infinity and 1/(c*c) becomes 0, which is the limit of the
   // derivative.
   const double c = std::cosh(a.x), d = chain(dn, a.d, 1.0 / (c * c));
   if (a.y == 0.0) {
      push_result(std::tanh(a.x), 0.0, d);
      return;
   }
   const double D = std::cosh(2.0 * a.x) + std::cos(2.0 * a.y);
   push_result(std::sinh(2.0 * a.x) / D, std::sin(2.0 * a.y) / D, d);
}

void f_asinh(argument *, const char *dn) {
   const Arg a = pop_arg();
   if (a.y == 0.0) {
      const double d = a.x != 0.0 ? chain(dn, a.d, 1.0 / std::hypot(a.x, 1.0))
                                  : not_differentiable(dn, a.d, a.d);
      push_result(a.x != 0.0 ? real_asinh(a.x) : 0.0, 0.0, d);
      return;
   }
   const double d = not_differentiable(dn, a.d, a.d);
   if (a.x == 0.0) {
      // asinh(iy) = i asin(y) holds with a real arcsine only up to |y| = 1; beyond that lie the
      // branch cuts, and the value is marked undefined.
      if (std::fabs(a.y) > 1.0) {
         undefined = 1;
         push_result(0.0, 0.0, d);
      } else {
         push_result(0.0, std::asin(a.y), d);
      }
      return;
   }
   // asinh z = -i asin(iz); the real part takes the sign of x.
   const Inverse t = inverse_terms(-a.y, a.x);
   // For iz = -y + ix the terms give asin(iz) = asin(alpha - beta) + iL, with L signed like x.
   // Multiplying by -i swaps the parts and negates the new imaginary one.
   push_result(std::copysign(t.L, a.x), -std::asin(t.alpha - t.beta), d);
}

void f_acosh(argument *, const char *dn) {
   const Arg a = pop_arg();
   const double d = not_differentiable(dn, a.d, a.d);
   if (a.y == 0.0) {
      // Between -1 and 1 the result is purely imaginary, since cosh(it) = cos t; acosh(0) is i
      // pi/2.
      if (std::fabs(a.x) <= 1.0)
         push_result(0.0, std::acos(a.x), d);
      else if (a.x > 1.0)
         push_result(std::log(a.x + std::sqrt(a.x * a.x - 1.0)), 0.0, d);
      else   // below -1: the principal value
         push_result(std::acosh(-a.x), M_PI, d);
      return;
   }
   const Inverse t = inverse_terms(a.x, a.y);
   const double c = std::fmax(-1.0, std::fmin(1.0, t.alpha - t.beta));
   // L is not negative, so the real part is that of the principal value, and the imaginary part
   // takes the sign of y.
   push_result(t.L, std::copysign(std::acos(c), a.y), d);
}

void f_atanh(argument *, const char *dn) {
   const Arg a = pop_arg();
   const double d = std::fabs(a.x) < 1.0 ? chain(dn, a.d, 1.0 / (1.0 - a.x * a.x))
                                         : not_differentiable(dn, a.d, a.d);
   if (a.y == 0.0) {
      // At 1 and -1 the quotient in the logarithm is infinite or 0, and beyond them it is
      // negative, so there is no real value to return.
      if (std::fabs(a.x) >= 1.0) {
         undefined = 1;
         push_result(0.0, 0.0, d);
      } else {
         push_result(0.5 * std::log((1.0 + a.x) / (1.0 - a.x)), 0.0, d);
      }
      return;
   }
   if (a.x == 0.0) {
      push_result(0.0, std::atan(a.y), d);
      return;
   }
   double re, im;
   complex_atan(-a.y, a.x, &re, &im);   // atanh z = -i atan(iz)
   // With iz = -y + ix, the arctangent re + i im times -i is im - i re; this is why the parts
   // arrive swapped.
   push_result(im, -re, d);
}

// At x = 0 a requested derivative of abs is given as 0 and no mark is set, so an evaluation at the
// kink goes through.
static double sign_derivative(const char *dn, double x, double d) {
   if (!request(dn, d)) return d;
   return x > 0.0 ? d : (x < 0.0 ? -d : 0.0);
}

void f_abs(argument *, const char *dn) {
   const Arg a = pop_arg();
   const double d = sign_derivative(dn, a.x, a.d);
   if (a.v.type == VALUE_INTEGER) {
      const int n = a.v.int_value;
      // -INT_MIN does not fit into an int, and negating it would be undefined behaviour, so that
      // one value is passed on unchanged.
      push_integer_result(n == INT_MIN ? INT_MIN : (n < 0 ? -n : n), d);
   } else {
      push_result(std::hypot(a.x, a.y), 0.0, d);
   }
}

void f_sgn(argument *, const char *dn) {
   const Arg a = pop_arg();
   double d = a.d;
   // The step at 0 has no derivative and is marked; everywhere else the function is constant and
   // the derivative is 0.
   if (request(dn, a.d)) d = a.x == 0.0 ? not_differentiable(dn, a.d, a.d) : 0.0;
   push_integer_result(a.x > 0.0 ? 1 : (a.x < 0.0 ? -1 : 0), d);
}

void f_sqrt(argument *, const char *dn) {
   const Arg a = pop_arg();
   // The slope is infinite at 0, and for negative x the real part is no longer the root itself, so
   // both cases are marked when a derivative is requested.
   const double d = a.x > 0.0 ? chain(dn, a.d, 0.5 / std::sqrt(a.x))
                              : not_differentiable(dn, a.d, a.d);
   if (a.y == 0.0) {
      if (a.x >= 0.0)
         push_result(std::sqrt(a.x), 0.0, d);
      else
         push_result(0.0, std::sqrt(-a.x), d);
      return;
   }
   const double m = std::sqrt(std::hypot(a.x, a.y)), theta = std::atan2(a.y, a.x);
   // Halving an angle between -pi and pi keeps the real part from being negative, which selects
   // the principal root: 3 + 4i gives sqrt(5) at half of 0.927, that is 2 + i.
   push_result(m * std::cos(0.5 * theta), m * std::sin(0.5 * theta), d);
}

void f_exp(argument *, const char *dn) {
   const Arg a = pop_arg();
   const double e = std::exp(a.x);
   if (a.y == 0.0)
      push_result(e, 0.0, chain(dn, a.d, e));
   else
      push_result(e * std::cos(a.y), e * std::sin(a.y), chain(dn, a.d, e));
}

// Shared by log and log10. A negative real gives ln|x| + i pi. For 0 the real part is minus
// infinity without any mark; if that reaches the final result, the bound of 1e37 in the evaluators
// turns it down.
static void logarithm(const Arg &a, double *re, double *im) {
   if (a.y == 0.0) {
      *re = std::log(std::fabs(a.x));
      *im = a.x < 0.0 ? M_PI : 0.0;
   } else {
      *re = std::log(std::hypot(a.x, a.y));
      *im = std::atan2(a.y, a.x);
   }
}

void f_log(argument *, const char *dn) {
   const Arg a = pop_arg();
   double re, im;
   logarithm(a, &re, &im);
   const double d = a.x > 0.0 ? chain(dn, a.d, 1.0 / a.x) : not_differentiable(dn, a.d, a.d);
   push_result(re, im, d);
}

void f_log10(argument *, const char *dn) {
   const Arg a = pop_arg();
   double re, im;
   logarithm(a, &re, &im);
   const double d = a.x > 0.0 ? chain(dn, a.d, 1.0 / (a.x * LN10))
                              : not_differentiable(dn, a.d, a.d);
   // Both parts are divided by ln 10, as the change of base scales the whole complex logarithm.
   push_result(re / LN10, im / LN10, d);
}

// floor and ceil: an integer argument unchanged; a real part beyond the int
// range marks the value undefined.
static void round_to_integer(const char *dn, double (*rounding)(double)) {
   Arg a = pop_arg();
   const double d = not_differentiable(dn, a.d, a.d);
   if (a.v.type != VALUE_INTEGER) {
      const double r = rounding(a.x);
      // The test must come before the cast, since converting a double outside the int range is
      // undefined behaviour. NaN fails both comparisons and so lands in the other branch.
      if (r >= INT_MIN && r <= INT_MAX) {
         a.v.int_value = static_cast<int>(r);
      } else {
         undefined = 1;
         a.v.int_value = 0;
      }
      a.v.type = VALUE_INTEGER;
   }
   a.v.deriv = d;
   push(&a.v);
}

void f_floor(argument *, const char *dn) { round_to_integer(dn, std::floor); }
void f_ceil(argument *, const char *dn) { round_to_integer(dn, std::ceil); }

}   // namespace formula
