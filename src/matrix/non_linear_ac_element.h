// matrix/non_linear_ac_element.h
// Non-linear iron in the complex AC system. The phasor field is sampled at
// N phases spread evenly over one period, the material is evaluated along
// the resulting waveform of B at every Gauss point (or, with MAT_POINTS 0,
// of the element's mean B, the variation inside the element held by the
// fixed tangent at B = 0 as in matrix/mean_field_element.h), and each point
// keeps the fundamental H1 of H and the tangent of H1 along the waveform
// (dH/dB weighted by |B|^2 over the period). The Newton system of an
// iterate x is
//    (T + K) dx = b - T x - f(x),
// K the real stiffness of those tangents, f the complex element vector
// integral curl N_j . H1. The complex solution read is the one the global
// solution vector points at (pairs re, im per unknown).
#ifndef ZENDREL_MATRIX_NON_LINEAR_AC_ELEMENT_H
#define ZENDREL_MATRIX_NON_LINEAR_AC_ELEMENT_H

struct _V_ELEMENT;
struct _SPARSE_MATRIX;
struct _HARMONIC_REMAINDER;

// Phase samples of the AC output card: N = (LAST_PHASE - INITIAL_PHASE) /
// PHASE_INTERVAL truncated; 0 unless the card spans 0 to 360 degrees with
// N >= 3 (two samples, at 0 and 180 degrees, never see the sine part).
int non_linear_AC_phase_samples();

// The packed lower-triangle matrix of the tangents (count n(n+1)/2)
// and the complex element vector f (2n values, re and im per edge). The
// check file gets one line per phase sample and one of the fundamentals, of
// the mean point (MAT_POINTS 0) or the first Gauss point.
void non_linear_AC_element_h_matrix(const _V_ELEMENT *element, double *K, double *f, int *count);
// The real Jacobian of the complex element vector f (2n values) by the
// element's edge values: the packed blocks d f_re / d a_re, d f_re / d a_im
// (which is d f_im / d a_re) and d f_im / d a_im. H's fundamental is not
// complex-linear in B's phasor, so no single complex matrix is its
// derivative; these blocks are, for any phase of the field: the element
// part of the real form of the Newton system (re and im as a real system
// of twice the size), which eddy currents need for Newton's order.
void non_linear_AC_element_jacobian(const _V_ELEMENT *element, double *K_rr, double *K_ri,
                                    double *K_ii, double *f, int *count);
// The complex element vector alone.
void non_linear_complex_element_load(double omega, const _V_ELEMENT *element, double *f);

// Adds the element matrices of all non-linear elements to the real parts
// of the complex matrix and subtracts their element vectors from rhs.
void assemble_non_linear_AC_matrix(double omega, _SPARSE_MATRIX *matrix, double *rhs,
                                   const double *x);
// The same, and per non-linear element the remainder's blocks (made for
// the mesh beforehand) from the same samples: the exact tangent is then
// the complex matrix plus the remainder.
void assemble_non_linear_AC_newton_system(double omega, _SPARSE_MATRIX *matrix, double *rhs,
                                          _HARMONIC_REMAINDER *remainder);
// r -= the element vectors of all non-linear elements (both parts).
void non_linear_complex_residual(double omega, const double *x, double *r);

#endif
