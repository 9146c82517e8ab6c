// main/non_linear_ac_real_form.h
// Newton's order on conducting iron in an AC run. Where a non-linear
// element conducts, the eddy currents put parts of B's waveform in
// quadrature, and the derivative of H's fundamental is no longer one real
// tangent on both parts: the complex matrix C = T + K is then only close to
// the tangent J = C + E of the real form (re and im as one real system),
// and solving with C alone converges linearly. The increment is then
// solved on the real form by flexible GMRES, each direction preconditioned
// by a loose complex solve with C.
#ifndef ZENDREL_MAIN_NON_LINEAR_AC_REAL_FORM_H
#define ZENDREL_MAIN_NON_LINEAR_AC_REAL_FORM_H

struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _HARMONIC_REMAINDER;

// Whether a non-linear element conducts (at a non-zero frequency).
bool non_linear_AC_needs_real_form(double omega);

// After the complex solve of the iteration: matrix holds C as that solve
// left it, rhs the right-hand side as it left it (scaled), dx its
// increment. Moves dx to the increment of the real form, to the tolerance
// of a solve inside the non-linear iteration, and writes one line of the
// outer solve to the listing.
void solve_real_form_increment(_SPARSE_MATRIX *matrix, const double *rhs, double *dx,
                               _SYSTEM_EQUATION *equation, const _HARMONIC_REMAINDER *remainder);

#endif
