// solver/ilu_solvers.cpp
// BiCGSTAB and BiCG are written once over the scalar (double, or COMPLEX
// with unconjugated bilinear sums and Hermitian products where a norm is
// minimised); GPBiCG and MRTR exist in real form only. The shared start:
// x0 = M^-1 b, r = b - A x0, the line of iteration 0, the non-linear
// tolerance, and an exact start ending at once.
#include "solver/ilu_solvers.h"

#include <omp.h>

#include <cmath>

#include "matrix/profile_kernels.h"
#include "solver/ic_recurrences.h"
#include "solver/incomplete_lu.h"
#include "solver/solve_state.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

// A view and not an owner: the pointers refer to the arrays of the _ILU_SYSTEM it was made from,
// which must outlive it. The one index describes both triangles, so the pattern is symmetric even
// where the values are not.
template <typename SCALAR>
struct _TYPED_SYSTEM {
   int           n, nnz;
   const int    *index, *no_elements_in_rows, *row_head_pointers;
   const SCALAR *lower, *upper, *L, *U;
};

// Declared without a general body, so only the double and COMPLEX forms below can be used; another
// scalar does not build.
template <typename SCALAR>
_TYPED_SYSTEM<SCALAR> typed(const _ILU_SYSTEM &A);
template <>
_TYPED_SYSTEM<double> typed(const _ILU_SYSTEM &A) {
   return {A.n, A.nnz, A.index, A.no_elements_in_rows, A.row_head_pointers,
           A.lower, A.upper, A.L, A.U};
}
// The system record keeps complex values as doubles, which are viewed here as COMPLEX. n is passed
// on unchanged and therefore counts complex unknowns, not doubles.
template <>
_TYPED_SYSTEM<COMPLEX> typed(const _ILU_SYSTEM &A) {
   return {A.n, A.nnz, A.index, A.no_elements_in_rows, A.row_head_pointers,
           as_complex(A.lower), as_complex(A.upper), as_complex(A.L), as_complex(A.U)};
}

// The triangles are arguments instead of being read from A, so that the transposed solve can hand
// them over in exchanged order.
void apply_factor(const _TYPED_SYSTEM<double> &A, const double *L, const double *U,
                  const double *r, double *z) {
   inverse_LDU_vector(A.n, A.nnz, A.index, A.no_elements_in_rows, A.row_head_pointers, L, U, r, z);
}
void apply_factor(const _TYPED_SYSTEM<COMPLEX> &A, const COMPLEX *L, const COMPLEX *U,
                  const COMPLEX *r, COMPLEX *z) {
   inverse_LDU_vector_complex(A.n, A.nnz, A.index, A.no_elements_in_rows, A.row_head_pointers,
                              as_doubles(L), as_doubles(U), as_doubles(r), as_doubles(z));
}
// Accumulates y += h A x. A caller that wants the plain product clears y first; one that wants a
// residual loads y with b and passes h = -1.
void add_product(const _TYPED_SYSTEM<double> &A, const double *lower, const double *upper,
                 const double *x, double *y, double h) {
   multi_matrix_vector(A.n, A.index, A.no_elements_in_rows, A.row_head_pointers, lower, upper, x,
                       y, h);
}
void add_product(const _TYPED_SYSTEM<COMPLEX> &A, const COMPLEX *lower, const COMPLEX *upper,
                 const COMPLEX *x, COMPLEX *y, double h) {
   multi_matrix_vector_COMPLEX(A.n, A.index, A.no_elements_in_rows, A.row_head_pointers,
                               as_doubles(lower), as_doubles(upper), as_doubles(x),
                               as_doubles(y), h);
}

template <typename SCALAR>
void clear(int n, SCALAR *v) {
   for (int i = 0; i < n; i++) v[i] = SCALAR();
}
// z = M^-1 v and z = M^-T v (z may be v).
template <typename SCALAR>
void precondition(const _TYPED_SYSTEM<SCALAR> &A, const SCALAR *v, SCALAR *z) {
   apply_factor(A, A.L, A.U, v, z);
}
// Transposing a product of triangles exchanges their roles, so the same kernel with U in the place
// of L solves with M^T. This relies on both sharing one index pattern.
template <typename SCALAR>
void precondition_transposed(const _TYPED_SYSTEM<SCALAR> &A, const SCALAR *v, SCALAR *z) {
   apply_factor(A, A.U, A.L, v, z);
}
// y = A v and y = A^T v.
template <typename SCALAR>
void product(const _TYPED_SYSTEM<SCALAR> &A, const SCALAR *v, SCALAR *y) {
   clear(A.n, y);
   add_product(A, A.lower, A.upper, v, y, 1.0);
}
// A^T has the upper values of A below its diagonal and the lower ones above, hence the exchanged
// arguments.
template <typename SCALAR>
void product_transposed(const _TYPED_SYSTEM<SCALAR> &A, const SCALAR *v, SCALAR *y) {
   clear(A.n, y);
   add_product(A, A.upper, A.lower, v, y, 1.0);
}

inline double hermitian_product(int n, const double *a, const double *b) {
   return product_vector(n, a, b);
}
// The final -1.0 selects the conjugated sum, where bilinear_product passes 1.0. For a = b it is
// the real |a|^2, as a minimising step length needs; the unconjugated sum of a nonzero complex
// vector can be zero, for instance for (1, i).
inline COMPLEX hermitian_product(int n, const COMPLEX *a, const COMPLEX *b) {
   COMPLEX sum;
   product_complex_vector(n, as_doubles(a), as_doubles(b), &sum.re, &sum.im, -1.0);
   return sum;
}
inline double real_part(double a) { return a; }
inline double real_part(COMPLEX a) { return a.re; }

// A breakdown: a product of two residual-sized vectors that vanishes
// against the squared norm N of the right-hand side. Measured in absolute
// terms (below 1e-30) it stopped converging solves of systems whose
// values are small, a high-frequency guide's among them, halfway down.
inline bool vanishes_against(double product, double N) { return std::fabs(product) < 1e-30 * N; }

// Rows (in the solve's order) whose incoming x starts the next solve.
const unsigned char *seeded_rows = nullptr;

// x = M^-1 b with its residual r, replaced by the seeded start: the seed's
// values on the seeded rows and zero elsewhere, corrected as the usual
// start corrects zero, x = s + M^-1 (b - A s) (which is M^-1 b for s = 0),
// so that the unknowns the seed does not cover follow those it does. r
// becomes its residual. `seed` is spent as work; N is the squared reference
// norm of the two errors the listing gets.
template <typename SCALAR, typename PRECONDITION>
void take_seeded_start(const _TYPED_SYSTEM<SCALAR> &A, const SCALAR *b, SCALAR *seed, SCALAR *x,
                       SCALAR *r, double N, PRECONDITION precondition_by) {
   const int    n = A.n;
   // Taken before r is overwritten; it serves only the comparison in the listing.
   const double plain = squared_norm(n, r);
   // This discards the M^-1 b that x held. The seed has to be read completely here, because its
   // array receives the correction two steps below.
   for (int i = 0; i < n; i++) x[i] = seeded_rows[i] ? seed[i] : SCALAR();
   copy_vector(n, b, r);
   add_product(A, A.lower, A.upper, x, r, -1.0);
   precondition_by(r, seed);
   for (int i = 0; i < n; i++) x[i] += seed[i];
   // The residual is formed afresh from b, since r still holds b - A s and not the residual of the
   // corrected x.
   copy_vector(n, b, r);
   add_product(A, A.lower, A.upper, x, r, -1.0);
   if (FILE *listing = listing_stream())
      fprintf(listing, "*** Start from the stored potentials: error %12.5e (%12.5e from M^-1 b) ***\n",
              std::sqrt(squared_norm(n, r) / N), std::sqrt(plain / N));
}

// What the start hands to the iteration: the squared reference norm, the tolerance in force, the
// error of the starting iterate and the record of the best one. Errors are sqrt(|r|^2 / N), so
// |r|^2 = 4e-6 with N = 4 gives 1e-3.
struct _ILU_START {
   double        N, tol, e0;
   _BEST_ITERATE judged;
};

// Steps common to the family: false when the solve ended before iterating
// (x then holds the zero or the M^-1 b the results speak of).
template <typename SCALAR>
bool start_from_preconditioned_rhs(const _TYPED_SYSTEM<SCALAR> &A, const SCALAR *b, SCALAR *x,
                                   SCALAR *r, SCALAR *scratch, SCALAR *best,
                                   _CG_ITERATION *control, _ILU_NON_LINEAR_RULE rule,
                                   _ILU_START *start) {
   const int n = A.n;
   start->N = reference_norm2(control, n, b);
   if (zero_right_hand_side(start->N, n, x, control)) return false;
   // x is about to be overwritten by M^-1 b, so the incoming values are saved first. The slice of
   // the best iterate is free for this until the start has been accepted.
   if (seeded_rows != nullptr) copy_vector(n, x, best);
   copy_vector(n, b, scratch);
   precondition(A, scratch, x);
   copy_vector(n, b, r);
   add_product(A, A.lower, A.upper, x, r, -1.0);
   if (seeded_rows != nullptr)
      take_seeded_start(A, b, best, x, r, start->N,
                        [&](const SCALAR *v, SCALAR *z) { precondition(A, v, z); });
   start->e0 = std::sqrt(squared_norm(n, r) / start->N);
   if (!start_ilu_iterating(control, start->e0, &start->tol, rule)) return false;
   // Only now does best hold an iterate. It must be filled before the first judgement, which may
   // end the solve without an improvement and hand best back.
   copy_vector(n, x, best);
   start->judged = {start->e0, 0, 0};
   return true;
}

// Iteration k's error judged; the best iterate kept or handed back.
// True when the solve ends.
template <typename SCALAR>
bool judged_to_end(int n, _CG_ITERATION *control, _ILU_START *start, int k, double e,
                   SCALAR *x, SCALAR *best) {
   bool improved;
   const _ITERATION_VERDICT verdict =
       judge_iteration(control, &start->judged, k, e, start->tol, &improved);
   // The copy into best has to come before the copy back: when the last iterate is the best one,
   // the reverse order would replace it by an older one.
   if (improved) copy_vector(n, x, best);
   if (verdict == ITERATION_GOES_ON) return false;
   copy_vector(n, best, x);
   return true;
}

// BiCGSTAB with right preconditioning: each iteration makes a BiCG half step along M^-1 p, then a
// second one along M^-1 r whose length minimises the residual. It works on A and M alone, without
// their transposes. The work array holds 7 n scalars.
template <typename SCALAR>
void ilu_bicgstab(const _TYPED_SYSTEM<SCALAR> &A, SCALAR *x, const SCALAR *b, SCALAR *w,
                  _CG_ITERATION *control) {
   const int n = A.n;
   // p_hat and t share one slice. p_hat is last read when x takes its alpha step, before t is
   // formed, and is rebuilt from p in the next iteration. Reading p_hat after the second product
   // would yield t.
   SCALAR *r = w, *shadow = w + n, *p = w + 2 * n, *v = w + 3 * n, *s_hat = w + 4 * n,
          *p_hat = w + 5 * n, *t = w + 5 * n, *best = w + 6 * n;
   _ILU_START start;
   if (!start_from_preconditioned_rhs(A, b, x, r, p_hat, best, control,
                                      ILU_TOLERANCE_OF_BICGSTAB, &start))
      return;
   // The shadow residual stays fixed at the starting residual for the whole solve.
   copy_vector(n, r, shadow);
   clear(n, p);
   clear(n, v);
   // Ones keep the first beta finite. As p and v are zero, its value does not matter: with rho =
   // 4, beta is 4 and p = r + 4 (0 - 0) = r.
   SCALAR rho_prev = real_value<SCALAR>(1.0), alpha = rho_prev, omega = rho_prev;
   double e_prev = start.e0;
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      const SCALAR rho = bilinear_product(n, shadow, r);
      const SCALAR beta = (alpha / omega) * (rho / rho_prev);
      // Needs omega and v of the previous iteration, so it must run before either is renewed.
      for (int i = 0; i < n; i++) p[i] = r[i] + beta * (p[i] - omega * v[i]);
      precondition(A, p, p_hat);
      product(A, p_hat, v);
      alpha = rho / bilinear_product(n, shadow, v);
      // After this half step r is the intermediate residual, kept in the same array; the second
      // half step starts from it.
      for (int i = 0; i < n; i++) {
         x[i] += alpha * p_hat[i];
         r[i] -= alpha * v[i];
      }
      precondition(A, r, s_hat);
      product(A, s_hat, t);
      const SCALAR tt = hermitian_product(n, t, t);
      if (vanishes_against(real_part(tt), start.N)) {
         // Breakdown: judged with the error reached before this iteration.
         finish_early(control, &start.judged, k, e_prev, start.tol, true);
         // x has already taken the alpha half step of the abandoned iteration, so it matches no
         // judged error and is replaced by the best iterate.
         copy_vector(n, best, x);
         return;
      }
      // The length that minimises |r - omega t|. For r = (2, 0) and t = (1, 1) it is 2 / 2 = 1,
      // leaving (1, -1) and reducing |r|^2 from 4 to 2.
      omega = hermitian_product(n, t, r) / tt;
      for (int i = 0; i < n; i++) {
         x[i] += omega * s_hat[i];
         r[i] -= omega * t[i];
      }
      // Uses the r carried by the recurrence; b - A x is not recomputed, which saves a product.
      const double e = std::sqrt(squared_norm(n, r) / start.N);
      if (judged_to_end(n, control, &start, k, e, x, best)) return;
      rho_prev = rho;
      e_prev = e;
   }
   progress_line_to_listing(limit, e_prev);
   copy_vector(n, best, x);
   finish_at_limit(control, &start.judged, limit);
}


// BiCG runs two coupled recurrences: r and p with A M^-1, shadow and p_shadow with its transpose
// M^-T A^T. An iteration therefore costs two products and two preconditioner solves. The work
// array holds 7 n scalars.
template <typename SCALAR>
void ilu_bicg(const _TYPED_SYSTEM<SCALAR> &A, SCALAR *x, const SCALAR *b, SCALAR *w,
              _CG_ITERATION *control) {
   const int n = A.n;
   SCALAR *r = w, *shadow = w + n, *p = w + 2 * n, *p_shadow = w + 3 * n, *p_hat = w + 4 * n,
          *q = w + 5 * n, *best = w + 6 * n;
   _ILU_START start;
   if (!start_from_preconditioned_rhs(A, b, x, r, q, best, control, ILU_TOLERANCE_OF_BICG,
                                      &start))
      return;
   copy_vector(n, r, shadow);
   copy_vector(n, r, p);
   copy_vector(n, r, p_shadow);
   // rho = r . shadow throughout, unconjugated: a first rho of |r|^2 would
   // break the biorthogonality of complex runs from the first step.
   SCALAR rho = bilinear_product(n, r, shadow);
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      precondition(A, p, p_hat);
      product(A, p_hat, q);
      const SCALAR d = bilinear_product(n, p_shadow, q);
      if (vanishes_against(real_part(d), start.N)) {
         // Breakdown: no closing line; converged only if the best met the tolerance.
         finish_early(control, &start.judged, k, start.judged.e_best, start.tol, false);
         copy_vector(n, best, x);
         return;
      }
      const SCALAR alpha = rho / d;
      for (int i = 0; i < n; i++) {
         x[i] += alpha * p_hat[i];
         r[i] -= alpha * q[i];
      }
      // Judged before the shadow recurrence moves, so a solve that ends here spares the transposed
      // product and solve.
      if (judged_to_end(n, control, &start, k, std::sqrt(squared_norm(n, r) / start.N), x, best))
         return;
      // q is free again, as x and r have already taken their step. The order follows from (A
      // M^-1)^T = M^-T A^T: the product with A^T first, then the solve with M^T, done in place.
      product_transposed(A, p_shadow, q);
      precondition_transposed(A, q, q);
      for (int i = 0; i < n; i++) shadow[i] -= alpha * q[i];
      const SCALAR rho_new = bilinear_product(n, r, shadow);
      const SCALAR beta = rho_new / rho;
      // Both directions take the same beta, in COMPLEX runs too without conjugation, to match the
      // bilinear rho.
      for (int i = 0; i < n; i++) {
         p[i] = r[i] + beta * p[i];
         p_shadow[i] = shadow[i] + beta * p_shadow[i];
      }
      rho = rho_new;
   }
   copy_vector(n, best, x);
   finish_at_limit(control, &start.judged, limit);
}

}  // namespace

void ILUBCGSTAB_real(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                     _CG_ITERATION *control) {
   ilu_bicgstab(typed<double>(A), x, b, work, control);
}

// x, b and work are double arrays viewed as COMPLEX, so work needs 14 n doubles for the seven
// vectors, against 7 n in the real form.
void ILUBCGSTAB_complex(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                        _CG_ITERATION *control) {
   ilu_bicgstab(typed<COMPLEX>(A), as_complex(x), as_complex(b), as_complex(work), control);
}

void ILUBCG_real(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                 _CG_ITERATION *control) {
   ilu_bicg(typed<double>(A), x, b, work, control);
}

void ILUBCG_complex(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                    _CG_ITERATION *control) {
   ilu_bicg(typed<COMPLEX>(A), as_complex(x), as_complex(b), as_complex(work), control);
}

// ---- GPBiCG --------------------------------------------------------------------

void ILUGPBCG_real(const _ILU_SYSTEM &system, double *x, const double *b, double *w,
                   _CG_ITERATION *control) {
   // GPBiCG follows the BiCG step with a polynomial step of two parameters, zeta and eta, that
   // minimises the residual. Slices change meaning within an iteration: r serves twice as scratch
   // before it becomes the new residual, and yw holds first a difference vector, then the input to
   // the next one. The best iterate ends the work array at 14 n doubles.
   const _TYPED_SYSTEM<double> A = typed<double>(system);
   const int n = A.n;
   double *r = w, *shadow = w + n, *p_hat = w + 2 * n, *h = w + 3 * n, *m = w + 4 * n,
          *o = w + 6 * n, *t = w + 7 * n, *u = w + 8 * n, *d = w + 9 * n, *yw = w + 11 * n,
          *z = w + 12 * n, *best = w + 13 * n;
   _ILU_START start;
   if (!start_from_preconditioned_rhs(A, b, x, r, z, best, control, ILU_TOLERANCE_OF_BICG,
                                      &start))
      return;
   copy_vector(n, r, shadow);
   // u and z enter the first iteration multiplied by eta = 0: whatever the
   // work array held must not meet them.
   for (int i = 0; i < n; i++) t[i] = yw[i] = u[i] = z[i] = 0.0;
   // shadow equals r at this point, so r.r is already the shadow product that later iterations
   // form.
   double rho = product_vector(n, r, r), beta = 0.0, e_last = start.e0;
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      // Must come first: r is the residual only until it is reused as scratch below.
      precondition(A, r, m);
      // In the first iteration p_hat still holds whatever the work array contained, so it is
      // assigned and not updated.
      for (int i = 0; i < n; i++) p_hat[i] = k == 1 ? m[i] : m[i] + beta * (p_hat[i] - u[i]);
      // Preconditions t of the previous iteration, which the next loop overwrites; in the first
      // iteration t and hence h are zero.
      precondition(A, t, h);
      product(A, p_hat, o);
      const double alpha = rho / product_vector(n, shadow, o);
      for (int i = 0; i < n; i++) {
         // Reads the old t and the old r, so it has to precede the assignment of t. On the right
         // yw holds beta o + d from the end of the previous iteration.
         yw[i] = t[i] - r[i] - alpha * yw[i] + alpha * o[i];
         t[i] = r[i] - alpha * o[i];
      }
      // From here r holds M^-1 t and d = A M^-1 t; the residual itself lives on in t.
      precondition(A, t, r);
      product(A, r, d);
      const double a = product_vector(n, yw, yw), bb = product_vector(n, d, t),
                   c = product_vector(n, yw, t), f = product_vector(n, d, yw),
                   q = product_vector(n, d, d);
      double zeta, eta;
      // With t and yw zero on entry, the first yw is just -t and adds no independent direction, so
      // only zeta is fitted.
      if (k == 1) {
         zeta = bb / q;
         eta = 0.0;
      } else {
         // Solves the normal equations of min |t - zeta d - eta yw|. For a = q = 2, f = 1 and bb =
         // c = 3, det is 3 and both parameters are (6 - 3) / 3 = 1.
         const double det = a * q - f * f;
         zeta = (a * bb - c * f) / det;
         eta = (c * q - bb * f) / det;
      }
      // r is scratch once more, now M^-1 A p_hat, which the loop below consumes.
      precondition(A, o, r);
      for (int i = 0; i < n; i++) {
         // The order inside the loop matters: u reads r as scratch and its own old value, z needs
         // the new u, x needs the new z, and only then may r become the residual.
         u[i] = zeta * r[i] + eta * (h[i] - m[i] + beta * u[i]);
         z[i] = zeta * m[i] + eta * z[i] - alpha * u[i];
         x[i] += alpha * p_hat[i] + z[i];
         r[i] = t[i] - eta * yw[i] - zeta * d[i];
      }
      e_last = std::sqrt(product_vector(n, r, r) / start.N);
      if (judged_to_end(n, control, &start, k, e_last, x, best)) return;
      const double rho_new = product_vector(n, shadow, r);
      // For rho falling from 4 to 1 with alpha = 0.5 and zeta = 0.25, beta is 0.25 times 2 = 0.5.
      beta = rho_new / rho * (alpha / zeta);
      // Prepared while o and d still belong to this iteration; the next one overwrites both after
      // reading t.
      for (int i = 0; i < n; i++) yw[i] = beta * o[i] + d[i];
      rho = rho_new;
   }
   progress_line_to_listing(limit, e_last);
   copy_vector(n, best, x);
   finish_at_limit(control, &start.judged, limit);
}

// ---- MRTR ----------------------------------------------------------------------

void ILUMRTR_real(const _ILU_SYSTEM &system, double *x, const double *b, double *w,
                  _CG_ITERATION *control) {
   // Unlike the solvers above, MRTR starts from the caller's x, consults no seeded rows and
   // returns its last iterate, keeping no best one. Its work array is therefore only 5 n doubles.
   const _TYPED_SYSTEM<double> A = typed<double>(system);
   const int n = A.n;
   double *r = w, *p = w + n, *z = w + 2 * n, *o = w + 3 * n, *y = w + 4 * n;
   const double N = get_LHS_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   const int limit = iteration_limit(control, n);
   copy_vector(n, b, r);
   add_product(A, A.lower, A.upper, x, r, -1.0);
   const double e0 = std::sqrt(product_vector(n, r, r) / N);
   double tol;
   if (!start_ilu_iterating(control, e0, &tol, ILU_TOLERANCE_OF_BICG)) return;
   double e_prev = e0, zeta_prev = 1.0, nu = 1.0;
   int no_small_changes = 0;
   for (int k = 1; k <= limit; k++) {
      precondition(A, r, z);
      product(A, z, o);
      const double a = product_vector(n, o, r), q = product_vector(n, o, o);
      const double c = k == 1 ? 0.0 : product_vector(n, o, y);
      const auto [zeta, eta] = mrtr_step(k, a, q, c, nu);
      // Tested before x or r moves, so x is still the iterate of step k - 1, which e_prev
      // describes.
      if (!std::isfinite(zeta) || !std::isfinite(eta)) {
         // A vanishing q or den: the last iterate stands.
         finish_with_last_iterate(control, k - 1, e_prev, tol);
         return;
      }
      nu = a * zeta;
      // Rescales the old direction so that y = zeta A p stays true. With zeta_prev = 0.5, zeta =
      // 0.25 and eta = 0.2, turn is 0.4 and zeta p = 0.25 z + 0.1 p_old, where 0.1 is eta
      // zeta_prev. Then subtracting y from r matches adding zeta p to x.
      const double turn = k == 1 ? 0.0 : zeta_prev / zeta * eta;
      // p and y hold nothing yet in the first iteration.
      for (int i = 0; i < n; i++) {
         p[i] = k == 1 ? z[i] : z[i] + turn * p[i];
         x[i] += zeta * p[i];
         y[i] = (k == 1 ? 0.0 : eta * y[i]) + zeta * o[i];
         r[i] -= y[i];
      }
      const double e = std::sqrt(product_vector(n, r, r) / N);
      progress_line(check_stream(), k, e);
      if (k % 50 == 0) progress_line_to_listing(k, e);
      // Counts consecutive small relative changes; one larger change resets it. With div_factor =
      // 0.01, a move from 0.1000 to 0.0995 counts, as 0.0005 is below 0.000995.
      no_small_changes = std::fabs(e - e_prev) < control->div_factor * e ? no_small_changes + 1 : 0;
      // The limit is handled inside the loop too, so the last iteration closes the solve with its
      // own error.
      if (e < tol || no_small_changes > control->div_iterations || k == limit) {
         finish_with_last_iterate(control, k, e, tol);
         return;
      }
      zeta_prev = zeta;
      e_prev = e;
   }
}

// ---- BiCGSTAB over row blocks ---------------------------------------------------

namespace {

// Thread t owns row block t of every vector; scalars are formed by one
// thread from the per-block partial sums, added in block order.
struct _BLOCK_BICGSTAB {
   _TYPED_SYSTEM<double> A;
   int                   T;
   double               *scratch;   // the product slices of threads 1 .. T - 1
   double               *r, *shadow, *p, *v, *s_hat, *p_hat, *t, *best;
   double               *sum0, *sum1;   // one slot per block
   _CG_ITERATION        *control;
   _ILU_START            start;
   // Shared by the team: written by one thread at a time, inside single constructs or between
   // regions, and read by the others after the barrier that follows.
   double                rho, rho_prev, alpha, omega, e_prev, rr;
   bool                  improved, stop;
};

// Depends on the calling thread's number, so it has meaning only inside a region of T threads; the
// same number must get the same rows in each region.
_ROW_BLOCK my_rows(const _BLOCK_BICGSTAB *s) { return row_block(omp_get_thread_num(), s->T, s->A.n); }

// Floating-point sums depend on their order: 1e16, 1, -1e16 add up to 0, but 1e16, -1e16, 1 to 1.
// A fixed order keeps the result independent of which thread finishes first.
double in_block_order(const _BLOCK_BICGSTAB *s, const double *slots) {
   double sum = 0.0;
   for (int b = 0; b < s->T; b++) sum += slots[b];
   return sum;
}

// Partial a.b of the thread's rows into its slot; a barrier follows.
void partial_product(_BLOCK_BICGSTAB *s, const double *a, const double *b, double *slots) {
   const _ROW_BLOCK rows = my_rows(s);
   double sum = 0.0;
   for (int i = rows.first; i < rows.end; i++) sum += a[i] * b[i];
   slots[omp_get_thread_num()] = sum;
#pragma omp barrier
}

// z = M^-1 v on the block factor; every block of z is final afterwards.
void block_precondition(_BLOCK_BICGSTAB *s, const double *v, double *z) {
   const _ROW_BLOCK rows = my_rows(s);
   inverse_LDU_vector_openmp(s->A.n, s->A.nnz, s->A.index, s->A.no_elements_in_rows,
                             s->A.row_head_pointers, s->A.L, s->A.U, v, z, omp_get_thread_num(),
                             rows.first, rows.end, s->T);
#pragma omp barrier
}

// y += h A v, y's own rows cleared first when `clear_first`.
void block_product(_BLOCK_BICGSTAB *s, const double *v, double *y, double h, bool clear_first) {
   const _ROW_BLOCK rows = my_rows(s);
   // The clearing is skipped for a residual, where y already holds b.
   if (clear_first)
      for (int i = rows.first; i < rows.end; i++) y[i] = 0.0;
   multi_matrix_vector_openmp(s->A.n, s->A.index, s->A.no_elements_in_rows,
                              s->A.row_head_pointers, s->A.lower, s->A.upper, v, y, h,
                              omp_get_thread_num(), rows.first, rows.end, s->T, s->scratch);
#pragma omp barrier
}

// Has no barrier of its own; other threads' rows of the target may be read only after a later one.
void copy_my_rows(const _BLOCK_BICGSTAB *s, const double *from, double *to) {
   const _ROW_BLOCK rows = my_rows(s);
   for (int i = rows.first; i < rows.end; i++) to[i] = from[i];
}

void start_region(_BLOCK_BICGSTAB *s, const double *b, double *x) {
   copy_my_rows(s, b, s->p_hat);
   block_precondition(s, s->p_hat, x);
   copy_my_rows(s, b, s->r);
   block_product(s, x, s->r, -1.0, false);
   partial_product(s, s->r, s->r, s->sum0);
#pragma omp single
   // The implicit barrier at the end of the single construct lets the team go on only when rr is
   // set.
   s->rr = in_block_order(s, s->sum0);
   const _ROW_BLOCK rows = my_rows(s);
   for (int i = rows.first; i < rows.end; i++) {
      s->best[i] = x[i];
      s->shadow[i] = s->r[i];
      s->p[i] = s->v[i] = 0.0;
   }
}

// The seed (held in s_hat) as the start; the best iterate and the shadow
// residual follow it.
void start_region_from_seed(_BLOCK_BICGSTAB *s, const double *b, double *x) {
   // Called outside a parallel region. Only the preconditioner opens a team, because the block
   // factor needs its T threads; the other steps run on one thread. rr, best and shadow are
   // renewed, as start_region set them from M^-1 b, while p and v stay zero.
   const int n = s->A.n;
   take_seeded_start(s->A, b, s->s_hat, x, s->r, s->start.N,
                     [s](const double *v, double *z) {
#pragma omp parallel num_threads(s->T)
                        block_precondition(s, v, z);
                     });
   s->rr = squared_norm(n, s->r);
   copy_vector(n, x, s->best);
   copy_vector(n, s->r, s->shadow);
}

// One BiCGSTAB iteration, run by the whole team. Vector loops touch the thread's own rows, while
// shared scalars change in single constructs, with barriers separating the steps that read other
// blocks.
void iteration_region(_BLOCK_BICGSTAB *s, double *x, int k) {
   const _ROW_BLOCK rows = my_rows(s);
   partial_product(s, s->shadow, s->r, s->sum0);
#pragma omp single
   {
      s->rho = in_block_order(s, s->sum0);
      s->improved = s->stop = false;
   }
   // Each thread computes the same beta from shared scalars. alpha and omega are renewed only
   // beyond later barriers, so no thread can meet a new value here.
   const double beta = (s->alpha / s->omega) * (s->rho / s->rho_prev);
   for (int i = rows.first; i < rows.end; i++)
      s->p[i] = s->r[i] + beta * (s->p[i] - s->omega * s->v[i]);
   block_precondition(s, s->p, s->p_hat);
   block_product(s, s->p_hat, s->v, 1.0, true);
   partial_product(s, s->shadow, s->v, s->sum0);
#pragma omp single
   s->alpha = s->rho / in_block_order(s, s->sum0);
   for (int i = rows.first; i < rows.end; i++) {
      x[i] += s->alpha * s->p_hat[i];
      s->r[i] -= s->alpha * s->v[i];
   }
   block_precondition(s, s->r, s->s_hat);
   // t overwrites the slice of p_hat. The barrier in the preconditioner step before it ensures
   // that the whole team has finished its x update with p_hat.
   block_product(s, s->s_hat, s->t, 1.0, true);
   {
      // Both sums are gathered in one pass, so one barrier serves the two.
      double tt = 0.0, ts = 0.0;
      for (int i = rows.first; i < rows.end; i++) {
         tt += s->t[i] * s->t[i];
         ts += s->t[i] * s->r[i];
      }
      s->sum0[omp_get_thread_num()] = tt;
      s->sum1[omp_get_thread_num()] = ts;
   }
#pragma omp barrier
#pragma omp single
   {
      const double tt = in_block_order(s, s->sum0);
      if (vanishes_against(tt, s->start.N)) {
         // Breakdown, as in the one-thread form.
         finish_early(s->control, &s->start.judged, k, s->e_prev, s->start.tol, true);
         s->stop = true;
      }
      s->omega = in_block_order(s, s->sum1) / tt;
   }
   // stop was set inside the single construct, so the threads agree on leaving; a split decision
   // would strand some of them at the next barrier.
   if (s->stop) {
      copy_my_rows(s, s->best, x);
      return;
   }
   double rr = 0.0;
   for (int i = rows.first; i < rows.end; i++) {
      x[i] += s->omega * s->s_hat[i];
      s->r[i] -= s->omega * s->t[i];
      rr += s->r[i] * s->r[i];
   }
   s->sum0[omp_get_thread_num()] = rr;
#pragma omp barrier
#pragma omp single
   {
      // One thread judges, because the judgement updates the shared record; improved and stop then
      // carry its decision to the team.
      const double e = std::sqrt(in_block_order(s, s->sum0) / s->start.N);
      s->stop = judge_iteration(s->control, &s->start.judged, k, e, s->start.tol, &s->improved) !=
                ITERATION_GOES_ON;
      s->e_prev = e;
      s->rho_prev = s->rho;
   }
   // Same order as in judged_to_end: save an improved x before best is copied back.
   if (s->improved) copy_my_rows(s, x, s->best);
   if (s->stop) copy_my_rows(s, s->best, x);
}

}  // namespace

// Stores the pointer, not the rows, so the array must stay valid while it is in use. It remains in
// force until the next call; null returns to the plain start.
void seed_next_ilu_start(const unsigned char *rows) { seeded_rows = rows; }

void ILUBCGSTAB_real_openmp(const _ILU_SYSTEM &system, double *x, const double *b, double *w,
                            _CG_ITERATION *control) {
   // Zero initialisation also leaves stop false, which the iteration loop relies on.
   _BLOCK_BICGSTAB s = {};
   s.A = typed<double>(system);
   const int n = s.A.n;
   s.control = control;
   s.start.N = get_LHS_norm2(control, n, b);
   if (zero_right_hand_side(s.start.N, n, x, control)) return;
   // Fixed once for the solve: the row blocks, the sum slots and the team sizes must all agree on
   // T.
   s.T = settled_solve_threads();
   s.scratch = solve_product_scratch(n);
   s.r = w, s.shadow = w + n, s.p = w + 2 * n, s.v = w + 3 * n, s.s_hat = w + 4 * n;
   s.p_hat = s.t = w + 5 * n;
   s.best = w + 6 * n;
   s.sum0 = double_allocate((unsigned long)s.T, "subSum0");
   s.sum1 = double_allocate((unsigned long)s.T, "subSum1");
   // start_region overwrites x, so the seed is set aside in s_hat, which the iteration does not
   // need until later.
   if (seeded_rows != nullptr) copy_vector(n, x, s.s_hat);
   start_watch_if_any(s5);
#pragma omp parallel num_threads(s.T)
   start_region(&s, b, x);
   stop_watch_if_any(s5);
   if (seeded_rows != nullptr) start_region_from_seed(&s, b, x);
   s.start.e0 = std::sqrt(s.rr / s.start.N);
   // A condition and not an early return, so that the sum slots allocated above are released on
   // either path.
   if (start_ilu_iterating(control, s.start.e0, &s.start.tol, ILU_TOLERANCE_OF_BICGSTAB)) {
      s.start.judged = {s.start.e0, 0, 0};
      s.rho_prev = s.alpha = s.omega = 1.0;
      s.e_prev = s.start.e0;
      const int limit = iteration_limit(control, n);
      int k = 1;
      for (; k <= limit && !s.stop; k++) {
#pragma omp parallel num_threads(s.T)
         iteration_region(&s, x, k);
      }
      // Without stop the limit was reached and x holds the last iterate; after a stop,
      // iteration_region has already put the best one back.
      if (!s.stop) {
         progress_line_to_listing(limit, s.e_prev);
#pragma omp parallel num_threads(s.T)
         copy_my_rows(&s, s.best, x);
         finish_at_limit(control, &s.start.judged, limit);
      }
   }
   FREE(&s.sum0, "subSum0");
   FREE(&s.sum1, "subSum1");
}
