// matrix/scalar_view.h
// Complex matrices and vectors are stored as (real, imaginary) pairs of
// doubles; the kernels written once over the scalar see such an array as
// COMPLEX values. COMPLEX is an aggregate of two doubles, so the view reads
// and writes the very same doubles.
#ifndef ZENDREL_MATRIX_SCALAR_VIEW_H
#define ZENDREL_MATRIX_SCALAR_VIEW_H

#include "utility/complex_functions.h"

static_assert(sizeof(COMPLEX) == 2 * sizeof(double), "COMPLEX is a pair of doubles");

inline COMPLEX *as_complex(double *values) { return reinterpret_cast<COMPLEX *>(values); }
inline const COMPLEX *as_complex(const double *values) {
   return reinterpret_cast<const COMPLEX *>(values);
}

inline double *as_doubles(COMPLEX *values) { return reinterpret_cast<double *>(values); }
inline const double *as_doubles(const COMPLEX *values) {
   return reinterpret_cast<const double *>(values);
}
inline double *as_doubles(double *values) { return values; }
inline const double *as_doubles(const double *values) { return values; }

// Modulus of a real or complex value, so one kernel serves both.
inline double magnitude(double a) { return a < 0.0 ? -a : a; }
inline double magnitude(COMPLEX a) { return complex_abs(a); }

// A real number as the scalar of a kernel written over double and COMPLEX.
template <typename SCALAR>
inline SCALAR real_value(double v);
template <>
inline double real_value<double>(double v) { return v; }
template <>
inline COMPLEX real_value<COMPLEX>(double v) { return {v, 0.0}; }

#endif
