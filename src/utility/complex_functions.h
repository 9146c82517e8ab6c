// utility/complex_functions.h
// The complex number of every AC and high-frequency computation. The
// operators are defined once here so that the real/complex kernels can be one
// template over the scalar type.
#ifndef ZENDREL_UTILITY_COMPLEX_FUNCTIONS_H
#define ZENDREL_UTILITY_COMPLEX_FUNCTIONS_H

#include <cmath>

struct COMPLEX {
   double re;
   double im;
};

// By their textbook formulas, inline: the solvers' inner loops multiply
// once per matrix entry. A quotient by (0, 0) has non-finite parts and no
// error, for the callers' residual checks to catch.
inline COMPLEX complex_mult(COMPLEX a, COMPLEX b) {
   return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline COMPLEX complex_div(COMPLEX a, COMPLEX b) {
   const double d = b.re * b.re + b.im * b.im;
   return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
void    COMPLEX_scale(COMPLEX *z, double s);
void    COMPLEX_copy(const COMPLEX *from, COMPLEX *to);
void    COMPLEX_inv(COMPLEX a, COMPLEX *out);

inline COMPLEX operator+(COMPLEX a, COMPLEX b) { return {a.re + b.re, a.im + b.im}; }
inline COMPLEX operator-(COMPLEX a, COMPLEX b) { return {a.re - b.re, a.im - b.im}; }
inline COMPLEX operator-(COMPLEX a) { return {-a.re, -a.im}; }
inline COMPLEX operator*(COMPLEX a, COMPLEX b) { return complex_mult(a, b); }
inline COMPLEX operator*(double s, COMPLEX a) { return {s * a.re, s * a.im}; }
inline COMPLEX operator*(COMPLEX a, double s) { return {s * a.re, s * a.im}; }
inline COMPLEX operator/(COMPLEX a, COMPLEX b) { return complex_div(a, b); }
inline COMPLEX operator/(COMPLEX a, double s) { return {a.re / s, a.im / s}; }
inline COMPLEX &operator+=(COMPLEX &a, COMPLEX b) { return a = a + b; }
inline COMPLEX &operator-=(COMPLEX &a, COMPLEX b) { return a = a - b; }
inline COMPLEX &operator*=(COMPLEX &a, COMPLEX b) { return a = a * b; }
inline COMPLEX &operator*=(COMPLEX &a, double s) { return a = a * s; }
inline bool operator==(COMPLEX a, COMPLEX b) { return a.re == b.re && a.im == b.im; }
inline COMPLEX conjugate(COMPLEX a) { return {a.re, -a.im}; }
inline double  complex_abs(COMPLEX a) { return std::hypot(a.re, a.im); }

#endif
