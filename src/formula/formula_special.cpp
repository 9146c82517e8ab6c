// formula/formula_special.cpp
// The special functions of the formula language: Bessel J0, J1, Y0, Y1,
// erf and erfc, gamma and lgamma (Lanczos, g = 7, nine terms), the
// regularized incomplete gamma and beta functions, and rand. None has a
// derivative rule: a requested derivative through them is marked not
// computable and the argument's derivative is carried unchanged.
#include <cmath>

#include "formula/formula.h"

namespace formula {

namespace {

// Each function takes its operands off the evaluator's stack, computes one real value and pushes
// it back with a derivative. One-argument functions go through special, which calls a plain value
// routine; the Bessel ones first pass a check for complex arguments. The numerical routines report
// failure by returning -1 or clearing a flag, and the stack functions turn that into the shared
// mark undefined and a pushed 0. log_gamma lies under the incomplete gamma and beta functions, and
// erf and erfc are built on the incomplete gamma.
struct Arg {
   double x, y, d;
};

Arg pop_arg() {
   _VALUE v;
   pop(&v);
   return {real(&v), imag(&v), v.deriv};
}

void push_result(double re, double deriv) {
   _VALUE v;
   Gcomplex(&v, re, 0.0);
   v.deriv = deriv;
   push(&v);
}

// An argument with derivative 0 raises no mark, because a function of a constant still has
// derivative 0 and the carried value is right.
void mark_uncomputable(const char *derivname, double d) {
   if (derivname != nullptr && d != 0.0) deriv_uncomputable = 1;
}

// One-argument special function: value(x, &defined).
void special(const char *derivname, double (*value)(double x, bool *defined)) {
   const Arg a = pop_arg();
   mark_uncomputable(derivname, a.d);
   bool defined = true;
   const double r = value(a.x, &defined);
   if (!defined) undefined = 1;
   // An undefined value still pushes 0, so the stack depth stays what the rest of the formula
   // expects.
   push_result(defined ? r : 0.0, a.d);
}

const double LANCZOS[9] = {0.9999999999998099,     676.5203681218851,     -1259.1392167224028,
                           771.3234287776531,      -176.6150291621406,    12.507343278686905,
                           -0.13857109526572012,   9.984369578019572e-6,  1.5056327351493116e-7};

}   // namespace

// ln |Gamma(z)| with the sign of Gamma(z); +infinity at the poles.
double log_gamma(double z, int *sign) {
   *sign = 1;
   if (std::isnan(z)) return z;
   if (z > 0.0) {
      double S = LANCZOS[0];
      // The series is written for z - 1, hence z + k - 1 here and z + 6.5 below, which is (z - 1)
      // + g + 0.5. The leading constant is ln sqrt(2 pi).
      for (int k = 1; k < 9; k++) S += LANCZOS[k] / (z + k - 1);
      return 0.9189385332046727 + std::log(S) - (z + 6.5) + (z - 0.5) * std::log(z + 6.5);
   }
   // Reflection: Gamma(z) Gamma(1 - z) = pi / sin(pi z). As 1 - z is at least 1, the recursion
   // goes one level deep. For z = -0.5 the sine is -1, so the sign is -1 and the result is 1.1447
   // + 0.1208 = 1.2655, the log of 3.5449.
   double s = std::sin(M_PI * z);
   // In floating point the sine at a negative integer is not exactly 0; snapping it makes the
   // logarithm minus infinity and the result plus infinity.
   if (std::fabs(s) < 1e-8) s = 0.0;
   *sign = s < 0.0 ? -1 : 1;
   int unused;
   return 1.1447298858494002 - log_gamma(1.0 - z, &unused) - std::log(std::fabs(s));
}

static double ln_gamma(double z) {
   int sign;
   return log_gamma(z, &sign);
}

// Regularized lower incomplete gamma P(a, x); -1 when it cannot be computed.
double igamma(double a, double x) {
   if (x < 0.0 || a <= 0.0) return -1.0;
   if (x == 0.0) return 0.0;
   if (x > 1e8) return 1.0;
   // Log of x^a e^-x / Gamma(a + 1), the factor common to both expansions. Working in logs keeps
   // large a and x from overflowing before they cancel.
   const double r = a * std::log(x) - x - ln_gamma(a + 1.0);
   if (r < -88.0) return -1.0;
   const double h = std::exp(r);
   // Power series for small x. For a = 1, x = 1 the factor is 0.3679 and the sum tends to 1.7183,
   // giving 0.6321, which is 1 - 1/e.
   if (x <= 1.0 || x < a + 2.0) {
      double s = 1.0, t = 1.0;
      for (int k = 1; k <= 201; k++) {
         t *= x / (a + k);
         s += t;
         if (t < 1e-8 * s) return h * s;
      }
      return -1.0;
   }
   // Continued fraction for the upper function; p3/p4 is the current convergent, and h * a turns
   // the factor into x^a e^-x / Gamma(a).
   double b = 1.0 - a, c = x + b + 1.0;
   double p1 = 1.0, p2 = x, p3 = x + 1.0, p4 = x * c, g = p3 / p4;
   for (int i = 1; i <= 200; i++) {
      b += 1.0;
      c += 2.0;
      const double n = i * b;
      const double p5 = c * p3 - n * p1, p6 = c * p4 - n * p2;
      if (p6 != 0.0) {
         const double rr = p5 / p6;
         if (std::fabs(g - rr) <= std::fmin(1e-8, 1e-8 * rr)) return 1.0 - h * a * rr;
         g = rr;
      }
      p1 = p3;
      p2 = p4;
      p3 = p5;
      p4 = p6;
      // Dividing all four terms by the same number leaves their ratio unchanged and prevents
      // overflow.
      if (std::fabs(p5) >= 1e37) {
         p1 /= 1e37;
         p2 /= 1e37;
         p3 /= 1e37;
         p4 /= 1e37;
      }
   }
   return -1.0;
}

// The continued fraction of I_x(a, b); -1 when it does not converge.
double confrac(double a, double b, double x) {
   const double t = std::exp(ln_gamma(a + b) + a * std::log(x) + b * std::log(1.0 - x) -
                             ln_gamma(a + 1.0) - ln_gamma(b));
   // The numerators start from the prefactor t, so B_hi / A_hi is the function value itself. With
   // a = b = 1 and x = 0.5, t is 0.25 and both the first and second passes give 0.5, which ends
   // the loop.
   double A_lo = 1.0, A_hi = 1.0, B_lo = 0.0, B_hi = t, previous = t;
   for (int i = 1; i <= 201; i++) {
      const double m = i - 1, F = a + 2.0 * i - 1.0;
      const double d1 = -(a + m) * (a + b + m) * x / (F * (F - 1.0));
      B_lo = B_lo * d1 + B_hi;
      A_lo = A_hi + d1 * A_lo;
      const double d2 = i * (b - i) * x / (F * (F + 1.0));
      B_hi = B_hi * d2 + B_lo;
      A_hi = A_lo + d2 * A_hi;
      if (std::fabs(A_hi) < 1e-8) A_hi = 0.0;
      if (A_hi != 0.0) {
         const double r = B_hi / A_hi;
         if (std::fabs(r - previous) < 1e-8 * std::fabs(r)) return r;
         previous = r;
      }
   }
   return -1.0;
}

namespace {

// Where the series or the fraction of P(1/2, x^2) underflows, erf is at its
// limit: +-1 for large |x|, 2x/sqrt(pi) for tiny |x|.
double erf_value(double x, bool *) {
   // erf(|x|) equals P(1/2, x^2); squaring loses the sign, which is put back below.
   const double P = igamma(0.5, x * x);
   if (P == -1.0) return x * x > 1.0 ? std::copysign(1.0, x) : M_2_SQRTPI * x;
   return x >= 0.0 ? P : -P;
}

double erfc_value(double x, bool *) {
   const double P = igamma(0.5, x * x);
   // For x = 10 the log factor is about -97.6, under the -88 limit, so the result is 0; for x =
   // -10 it is 2.
   if (P == -1.0) return x * x > 1.0 ? (x > 0.0 ? 0.0 : 2.0) : 1.0 - M_2_SQRTPI * x;
   return x >= 0.0 ? 1.0 - P : 1.0 + P;
}

double gamma_value(double x, bool *defined) {
   int sign;
   const double lg = log_gamma(x, &sign);
   // Written as a negated comparison so that NaN is caught along with the infinity at a pole. The
   // limit also cuts off large arguments: gamma(34) has log 85.05 and passes, gamma(35) has 88.58
   // and is undefined.
   if (!(lg <= 88.0)) {
      *defined = false;
      return 0.0;
   }
   return sign * std::exp(lg);
}

double lgamma_value(double x, bool *) { return ln_gamma(x); }

double bessel_j0(double x, bool *) { return ::j0(x); }
double bessel_j1(double x, bool *) { return ::j1(x); }
double bessel_y0(double x, bool *defined) {
   if (x <= 0.0) *defined = false;
   return *defined ? ::y0(x) : 0.0;
}
double bessel_y1(double x, bool *defined) {
   if (x <= 0.0) *defined = false;
   return *defined ? ::y1(x) : 0.0;
}

void bessel(const char *derivname, double (*value)(double, bool *)) {
   // Looks at the operand without popping it, since special pops it afterwards. An empty stack
   // reads slot 0 to keep the index in range, and the test below then skips it.
   const _VALUE top = stack[s_p < 0 ? 0 : s_p];
   if (s_p >= 0 && std::fabs(imag(&top)) > 1e-8)
      ErrorTexts("*** Parser error: Error when evaluating value for function definition:",
                 "\n\t\t\t", equation, "\n", "Can only do Bessel functions of reals.");
   special(derivname, value);
}

}   // namespace

void f_besj0(argument *, const char *dn) { bessel(dn, bessel_j0); }
void f_besj1(argument *, const char *dn) { bessel(dn, bessel_j1); }
void f_besy0(argument *, const char *dn) { bessel(dn, bessel_y0); }
void f_besy1(argument *, const char *dn) { bessel(dn, bessel_y1); }
void f_erf(argument *, const char *dn) { special(dn, erf_value); }
void f_erfc(argument *, const char *dn) { special(dn, erfc_value); }
void f_gamma(argument *, const char *dn) { special(dn, gamma_value); }
void f_lgamma(argument *, const char *dn) { special(dn, lgamma_value); }

void f_igamma(argument *, const char *dn) {
   // The last argument lies on top of the stack, so arguments come off in reverse order.
   const Arg x = pop_arg();
   const Arg a = pop_arg();
   mark_uncomputable(dn, a.d);
   const double P = igamma(a.x, x.x);
   if (P == -1.0) undefined = 1;
   push_result(P == -1.0 ? 0.0 : P, a.d);
}

void f_ibeta(argument *, const char *dn) {
   const Arg x = pop_arg();
   const Arg q = pop_arg();
   const Arg p = pop_arg();
   mark_uncomputable(dn, x.d);
   double r = 0.0;
   if (p.x <= 0.0 || q.x <= 0.0 || x.x < 0.0 || x.x > 1.0 || std::isnan(x.x)) {
      r = -1.0;
   } else if (x.x == 0.0 || x.x == 1.0) {
      // The end points are answered directly because confrac takes the logs of x and 1 - x.
      r = x.x;
   } else if ((p.x + q.x) * x.x <= p.x) {
      r = confrac(p.x, q.x, x.x);
   } else {
      // Past p / (p + q) the symmetry I_x(p, q) = 1 - I_(1-x)(q, p) is used, where the fraction
      // converges faster. For p = q = 1, x = 0.75 it evaluates 0.25 and returns 0.75.
      const double c = confrac(q.x, p.x, 1.0 - x.x);
      // The failure value must be passed on unchanged; subtracting it would give 2 and hide the
      // failure.
      r = c == -1.0 ? -1.0 : 1.0 - c;
   }
   if (r == -1.0) undefined = 1;
   push_result(r == -1.0 ? 0.0 : r, p.d);
}

// L'Ecuyer's combined generator; one sequence per run.
static long s1 = 1234567890L, s2 = 1234567890L;

void f_rand(argument *, const char *dn) {
   const Arg a = pop_arg();
   mark_uncomputable(dn, a.d);
   // Computes 40014 * s1 mod 2147483563 without a product beyond 32 bits, as 2147483563 = 40014 *
   // 53668 + 12211. The second generator does the same with its own constants.
   long k = s1 / 53668L;
   s1 = 40014L * (s1 - k * 53668L) - k * 12211L;
   if (s1 < 0) s1 += 2147483563L;
   k = s2 / 52774L;
   s2 = 40692L * (s2 - k * 52774L) - k * 3791L;
   if (s2 < 0) s2 += 2147483399L;
   long z = s1 - s2;
   // Brings the difference into 1 to 2147483562, so the scaled result lies strictly between 0 and
   // 1. The first call gives z = 477723698, about 0.2225.
   if (z < 1) z += 2147483562L;
   push_result(z * 4.656613057e-10, a.d);
}

}   // namespace formula
