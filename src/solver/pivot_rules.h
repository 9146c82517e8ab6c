// solver/pivot_rules.h
// What the incomplete Cholesky factors (whole and in blocks) do with a
// pivot, by the scalar: how the diagonal is shifted by the acceleration
// factor K, when a pivot is too small to keep, what counts as a zero pivot
// and whether the unit diagonal of L is written. Only the factor files of
// this folder include it.
#ifndef ZENDREL_SOLVER_PIVOT_RULES_H
#define ZENDREL_SOLVER_PIVOT_RULES_H

#include "matrix/scalar_view.h"
#include "settings/run_settings.h"

inline double shifted_diagonal(double a, double K) { return a > 0.0 ? a * K : a; }
inline COMPLEX shifted_diagonal(COMPLEX a, double K) {
   const COMPLEX d = {a.re + 0.001, a.im};
   return d.re != 0.0 ? d * K : d;
}
inline bool pivot_too_small(double a, double d) { return d < 1e-6 && a > 0.0; }
// A complex pivot is watched in rows whose diagonal parts share a sign.
// The high-frequency system K - omega^2 eps M is indefinite and most of
// its rows are lossless, their diagonals real: nothing there holds a pivot
// off zero, and left unwatched (a shift of 1) such pivots made a factor
// under which COCG never converged. So a real positive diagonal is watched
// too in those runs.
inline bool pivot_too_small(COMPLEX a, COMPLEX d) {
   const bool lossless = calculation.high_frequency != 0 && a.im == 0.0 && a.re > 0.0;
   return (a.re * a.im > 0.0 || lossless) && d.re < 0.1 * a.re;
}
inline bool pivot_is_zero(double d) { return d == 0.0; }
inline bool pivot_is_zero(COMPLEX d) { return d.re == 0.0; }
// An inverse pivot not yet formed (or of an infinite pivot).
inline bool is_zero_value(double v) { return v == 0.0; }
inline bool is_zero_value(COMPLEX v) { return v.re == 0.0 && v.im == 0.0; }
inline double inverse(double d) { return 1.0 / d; }
inline COMPLEX inverse(COMPLEX d) { return COMPLEX{1.0, 0.0} / d; }
// The substitutions never read it; the real factor keeps the unit there.
inline void write_unit_diagonal(double *L, int slot) { L[slot] = 1.0; }
inline void write_unit_diagonal(COMPLEX *, int) {}

#endif
