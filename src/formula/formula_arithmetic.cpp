// formula/formula_arithmetic.cpp
// The eight arithmetic instructions of the formula machine: integer
// arithmetic between integers (32-bit, wrapping without undefined
// behaviour), complex arithmetic once a complex value takes part, principal
// values for powers, and the forward derivative of every operation.
// Division and remainder by zero and the undefined powers only set the
// mark; the evaluation decides at its end.
#include <climits>
#include <cmath>

#include "formula/formula.h"

namespace formula {

// Two's-complement wrap done in unsigned arithmetic, where it is defined.
static int wrap(unsigned int u) {
   // The upper half of the unsigned range maps to negatives without an out-of-range cast:
   // 0xFFFFFFFF has complement 0 and gives -1, 0x80000000 has complement INT_MAX and gives
   // INT_MIN.
   return u <= static_cast<unsigned int>(INT_MAX) ? static_cast<int>(u)
                                                  : -static_cast<int>(~u) - 1;
}
static int wrapped_sum(int a, int b) { return wrap(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
static int wrapped_difference(int a, int b) { return wrap(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }
static int wrapped_product(int a, int b) { return wrap(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }

// Negating in unsigned arithmetic also covers INT_MIN, whose magnitude 2147483648 does not fit an
// int.
static unsigned int unsigned_magnitude(int n) {
   return n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
}

// The integer base to the power n >= 0 by repeated squaring, wrapping.
static int integer_power(int base, unsigned int n) {
   // For 3 to the 5 (binary 101) result goes 3, then 3 * 81 = 243, while square runs 3, 9, 81.
   // Exponent 0 gives 1 for every base, 0 included.
   unsigned int result = 1u, square = static_cast<unsigned>(base);
   for (; n != 0; n >>= 1) {
      if (n & 1u) result *= square;
      square *= square;
   }
   return wrap(result);
}

// The right operand was pushed last, so it comes off first; swapping the pops would reverse
// differences, quotients and powers.
static void pop_two(_VALUE *a, _VALUE *b) {
   pop(b);
   pop(a);
   check_type(a);
   check_type(b);
}

static void push_complex(double re, double im, double deriv) {
   _VALUE v;
   // Gcomplex and Ginteger leave deriv alone, so it must be set separately before the push.
   Gcomplex(&v, re, im);
   v.deriv = deriv;
   push(&v);
}

static void push_integer(int i, double deriv) {
   _VALUE v;
   Ginteger(&v, i);
   v.deriv = deriv;
   push(&v);
}

static bool both_integers(const _VALUE *a, const _VALUE *b) {
   return a->type == VALUE_INTEGER && b->type == VALUE_INTEGER;
}

void f_uminus(argument *, const char *) {
   _VALUE a;
   pop(&a);
   check_type(&a);
   if (a.type == VALUE_INTEGER)
      push_integer(wrapped_difference(0, a.int_value), -a.deriv);
   else
      push_complex(-a.re, -a.im, -a.deriv);
}

void f_plus(argument *, const char *derivname) {
   _VALUE a, b;
   pop_two(&a, &b);
   // Without a variable name the operands' deriv fields are not read and the result carries 0.
   const double d = derivname != nullptr ? a.deriv + b.deriv : 0.0;
   if (both_integers(&a, &b))
      push_integer(wrapped_sum(a.int_value, b.int_value), d);
   else
      push_complex(real(&a) + real(&b), imag(&a) + imag(&b), d);
}

void f_minus(argument *, const char *derivname) {
   _VALUE a, b;
   pop_two(&a, &b);
   const double d = derivname != nullptr ? a.deriv - b.deriv : 0.0;
   if (both_integers(&a, &b))
      push_integer(wrapped_difference(a.int_value, b.int_value), d);
   else
      push_complex(real(&a) - real(&b), imag(&a) - imag(&b), d);
}

void f_mult(argument *, const char *derivname) {
   _VALUE a, b;
   pop_two(&a, &b);
   const double A = real(&a), B = real(&b);
   // Product rule on the real parts, worked in double even when the product itself wraps as an
   // integer.
   const double d = derivname != nullptr ? a.deriv * B + A * b.deriv : 0.0;
   if (both_integers(&a, &b)) {
      push_integer(wrapped_product(a.int_value, b.int_value), d);
      return;
   }
   const double ai = imag(&a), bi = imag(&b);
   // (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
   push_complex(A * B - ai * bi, A * bi + ai * B, d);
}

static double quotient_derivative(const _VALUE *a, const _VALUE *b, const char *derivname) {
   // Constant operands leave here before the divisor is looked at, so a constant divided by zero
   // does not mark the derivative as well.
   if (derivname == nullptr || (a->deriv == 0.0 && b->deriv == 0.0)) return 0.0;
   const double A = real(a), B = real(b);
   if (B == 0.0 || imag(b) != 0.0) {
      deriv_undefined = 1;
      return 0.0;
   }
   return (a->deriv * B - A * b->deriv) / (B * B);
}

void f_div(argument *, const char *derivname) {
   _VALUE a, b;
   pop_two(&a, &b);
   const double d = quotient_derivative(&a, &b, derivname);
   if (both_integers(&a, &b)) {
      // A placeholder is still pushed after the mark is set, because the following instructions
      // expect one result on the stack.
      if (b.int_value == 0) {
         undefined = 1;
         push_integer(0, d);
      } else if (b.int_value == -1) {
         push_integer(wrapped_difference(0, a.int_value), d);   // INT_MIN / -1 is INT_MIN
      } else {
         // Integer quotients truncate toward zero: 7 / 2 is 3 and -7 / 2 is -3.
         push_integer(a.int_value / b.int_value, d);
      }
      return;
   }
   const double ar = real(&a), ai = imag(&a), br = real(&b), bi = imag(&b);
   const double N = br * br + bi * bi;
   if (N == 0.0) {
      undefined = 1;
      push_complex(0.0, 0.0, d);
      return;
   }
   // A real divisor divides each part directly; otherwise the conjugate form is used, where (1 +
   // 2i) / (3 + 4i) gives 11/25 and 2/25.
   if (bi == 0.0)
      push_complex(ar / br, ai / br, d);
   else
      push_complex((ar * br + ai * bi) / N, (ai * br - ar * bi) / N, d);
}

// An operand as a 32-bit integer, the real part truncated toward zero; false
// for a real part outside the int range (or NaN).
static bool to_int(const _VALUE *v, int *n) {
   if (v->type == VALUE_INTEGER) {
      *n = v->int_value;
      return true;
   }
   const double x = std::trunc(v->re);
   // Written as a negated conjunction so that NaN, which fails both comparisons, is refused too.
   // The cast below would be undefined outside this range.
   if (!(x >= INT_MIN && x <= INT_MAX)) return false;
   *n = static_cast<int>(x);
   return true;
}

void f_mod(argument *, const char *derivname) {
   _VALUE a, b;
   pop_two(&a, &b);
   if (derivname != nullptr && (a.deriv != 0.0 || b.deriv != 0.0)) deriv_uncomputable = 1;
   int n = 0, m = 0;
   // A failed conversion leaves its 0 in place and counts as undefined, just like a zero divisor.
   if (!to_int(&a, &n) || !to_int(&b, &m) || m == 0) {
      undefined = 1;
      push_complex(0.0, 0.0, 0.0);
      return;
   }
   // The result is complex even for two integers and takes the dividend's sign: -7 mod 3 is -1.
   // Divisor -1 is answered directly because INT_MIN % -1 overflows.
   push_complex(m == -1 ? 0.0 : static_cast<double>(n % m), 0.0, 0.0);
}

// Base 0 (integer or complex) with a complex exponent.
static void zero_base_power(const _VALUE *b, double *re) {
   *re = 0.0;
   // A real exponent of 0 gives 1 without a mark and a positive one gives 0; negative or non-real
   // exponents set the mark.
   if (b->im != 0.0) {
      undefined = 1;
      if (b->re == 0.0) *re = 1.0;
   } else if (b->re < 0.0) {
      undefined = 1;
   } else if (b->re == 0.0) {
      *re = 1.0;
   }
}

// m to the power e >= 0; the squares the formulas use most are exact
// products, as pow gives them.
static double real_power(double m, double e) {
   if (e == 1.0) return m;
   if (e == 2.0) return m * m;
   return std::pow(m, e);
}

// m to the power -|n| or |n|: m^|e|, inverted for a negative exponent.
static double signed_power(double m, double e) {
   const double p = real_power(m, std::fabs(e));
   if (e >= 0.0) return p;
   // Tested before inverting, so base 0 with a negative exponent sets the mark instead of yielding
   // infinity.
   if (p == 0.0) {
      undefined = 1;
      return 0.0;
   }
   return 1.0 / p;
}

static void power_value(const _VALUE *a, const _VALUE *b, _VALUE *r) {
   if (both_integers(a, b)) {
      const int n = b->int_value;
      const int p = integer_power(a->int_value, unsigned_magnitude(n));
      // Only a non-negative exponent keeps the integer type: 2 to the -2 has p = 4 and becomes the
      // complex value 0.25.
      if (n >= 0) {
         Ginteger(r, p);
      } else if (p == 0) {
         undefined = 1;
         Gcomplex(r, 0.0, 0.0);
      } else {
         Gcomplex(r, 1.0 / p, 0.0);
      }
      return;
   }
   const bool zero_base = a->type == VALUE_INTEGER ? a->int_value == 0 : (a->re == 0.0 && a->im == 0.0);
   // Handled before the polar form below, which would take the logarithm of a zero modulus.
   if (zero_base && b->type == VALUE_COMPLEX) {
      double re;
      zero_base_power(b, &re);
      Gcomplex(r, re, 0.0);
      return;
   }
   if (a->type == VALUE_COMPLEX && b->type == VALUE_INTEGER) {
      const double n = b->int_value;
      // A real base stays off the polar path, so -2.0 cubed is -8 with imaginary part exactly 0,
      // free of sine rounding.
      if (a->im == 0.0) {
         const double p = signed_power(a->re, n);
         Gcomplex(r, p, 0.0);
      } else {
         const double m = signed_power(std::hypot(a->re, a->im), n);
         const double theta = std::atan2(a->im, a->re);
         Gcomplex(r, m * std::cos(n * theta), m * std::sin(n * theta));
      }
      return;
   }
   // What remains is a nonzero base with a complex exponent, computed as exp(b log a). Base -8
   // with exponent 1/3, modulus 8 and angle pi, gives about 1 + 1.732i, not -2.
   const double rad = magnitude(a), theta = angle(a);
   const double m = signed_power(rad, b->re);
   const double s = m * std::exp(-b->im * theta);
   const double phi = b->re * theta + b->im * std::log(rad);
   Gcomplex(r, s * std::cos(phi), s * std::sin(phi));
}

static double power_derivative(const _VALUE *a, const _VALUE *b, const char *derivname) {
   if (derivname == nullptr) return 0.0;
   const double E = real(b), A = real(a);
   if (a->deriv == 0.0 && b->deriv == 0.0) return 0.0;
   // Only the base varies: E * A^(E-1) * a', so A = 3, E = 2, a' = 1 gives 6. At A = 0 an exponent
   // below 1 is marked undefined.
   if (a->deriv != 0.0 && b->deriv == 0.0) {
      if (A == 0.0 && E < 1.0) {
         deriv_undefined = 1;
         return 0.0;
      }
      return E * (E - 1.0 >= 0.0 ? real_power(A, E - 1.0) : std::pow(A, E - 1.0)) * a->deriv;
   }
   if (a->deriv == 0.0) {
      // Only the exponent varies: A^E * ln A * b', which needs a positive base for the logarithm.
      if (A > 0.0) return std::exp(E * std::log(A)) * std::log(A) * b->deriv;
      deriv_undefined = 1;
      return 0.0;
   }
   // Base and exponent both varying is not worked out; the mark reports it.
   deriv_uncomputable = 1;
   return 0.0;
}

void f_power(argument *, const char *derivname) {
   _VALUE a, b, r;
   pop_two(&a, &b);
   // The mark is cleared for this power alone and then merged back, so one set by an earlier
   // instruction survives.
   const int was_undefined = undefined;
   undefined = 0;
   power_value(&a, &b, &r);
   undefined |= was_undefined;
   r.deriv = power_derivative(&a, &b, derivname);
   push(&r);
}

void f_factorial(argument *, const char *derivname) {
   _VALUE a;
   pop(&a);
   check_type(&a);
   if (derivname != nullptr && a.deriv != 0.0) deriv_uncomputable = 1;
   int n = 0;
   if (!to_int(&a, &n)) {
      undefined = 1;
      push_complex(0.0, 0.0, a.deriv);
      return;
   }
   double x = 1.0;
   // 170! is about 7.26e306 and still fits a double. Arguments of 1 or less, negative ones
   // included, skip the loop and give 1; 3.7 is truncated and gives 6.
   if (n > 170)
      x = HUGE_VAL;   // the product overflows at 171 already
   else
      for (int k = n; k > 1; k--) x *= k;
   push_complex(x, 0.0, a.deriv);
}

}   // namespace formula
