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

COMPLEX complex_mult(COMPLEX a, COMPLEX b);
COMPLEX complex_div(COMPLEX a, COMPLEX b);   // by (0, 0): non-finite parts, no error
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
