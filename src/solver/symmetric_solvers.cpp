// solver/symmetric_solvers.cpp
// Every error is tested for being finite: a NaN compares false everywhere
// and would otherwise keep a solve running to n + 10 iterations. A solve
// that meets one ends at once, not converged, with the best (ICCR, CG,
// BiCGSTAB) or last finite (MRTR) iterate.
#include "solver/symmetric_solvers.h"

#include <cmath>
#include <cstdio>

#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/ic_recurrences.h"
#include "solver/iccg.h"
#include "solver/incomplete_cholesky.h"
#include "solver/krylov_protocol.h"
#include "solver/solve_state.h"
#include "utility/files.h"

// Solves symmetric systems by conjugate residuals, MRTR, CG or BiCGSTAB and leaves status, error
// and iteration count in the control structure. The conjugate residual method is handed to a
// shared recurrence, while the other three are written out here. Those three begin alike: norm of
// the right-hand side, exit when it is zero, residual of the initial guess, then the working
// tolerance. CG and BiCGSTAB share their start, stop test and limit handling, and return the best
// iterate they saw, whereas MRTR returns its current one.
static void finish(_CG_ITERATION *control, int status, double error, int iterations) {
   control->status = status;
   control->error = error;
   control->iterations = iterations;
}

// ---- ICCR ----------------------------------------------------------------

static void incomplete_cholesky_preconditioner(int n, const _SPARSE_MATRIX *matrix,
                                               const _CG_ITERATION *, const double *r,
                                               double *z) {
   // The recurrence hands its control to the preconditioner; this adapter drops it, as the factor
   // solve needs only the matrix and the vectors.
   incomplete_cholesky_solve(n, matrix, r, z);
}

void ICCR_real(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
               _CG_ITERATION *control) {
   const _IC_OPERATOR<double> A = {n, matrix, profile_product,
                                   incomplete_cholesky_preconditioner};
   ic_conjugate_residual(A, b, x, work, control);
}

// ---- MRTR ----------------------------------------------------------------

// Inside a non-linear iteration: -1 when no iteration is needed, else the
// working tolerance through *tol (the ICCG rule).
static bool mrtr_tolerance(_CG_ITERATION *control, double e0, double *tol) {
   *tol = control->iccg_conv;
   // Outside a non-linear iteration the configured tolerance holds unchanged.
   if (control->in_non_linear != 1) return true;
   if (e0 < control->iccg_conv && !non_linear_iteration->CHECK_B_NEGATIVE) {
      control->status = -1;
      control->error = e0;
      return false;
   }
   // The tolerance is loosened to J while the start is poor. With iccg_conv = 0.001 and a ratio of
   // 0.01, e0 = 0.5 gives J = min(0.1, 0.005) = 0.005, which is used. For e0 = 0.01, J = 0.0001 is
   // tighter than iccg_conv and is taken only when CHECK_B_NEGATIVE is set.
   const double J = std::fmin(0.2 * e0, non_linear_iteration->ICCG_CONV_RATIO * e0);
   if (control->iccg_conv <= J || non_linear_iteration->CHECK_B_NEGATIVE) *tol = J;
   return true;
}

void MRTR_real(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
               _CG_ITERATION *control) {
   // Seven vectors of n doubles are cut from work. Through the loop r is the residual, u the
   // preconditioned residual, y the last change of A x and My the preconditioned y.
   double *r = work, *p = work + n, *u = work + 2 * n, *v = work + 3 * n, *w = work + 4 * n,
          *y = work + 5 * n, *My = work + 6 * n;
   const double N = get_LHS_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   profile_product(n, matrix, x, v);
   for (int i = 0; i < n; i++) r[i] = b[i] - v[i];
   incomplete_cholesky_solve(n, matrix, r, u);
   const double e0 = std::sqrt(product_vector(n, r, r) / N);
   control->initial_error = e0;
   progress_line_to_listing(0, e0);
   progress_line(check_stream(), 0, e0);
   if (!std::isfinite(e0)) {
      finish(control, 0, e0, 0);
      return;
   }
   double tol;
   if (!mrtr_tolerance(control, e0, &tol)) return;
   // Only a solve outside a non-linear iteration can end here: inside one, either e0 is at least
   // iccg_conv or the tolerance is J, which is at most 0.2 e0.
   if (e0 < tol) {
      finish(control, 1, e0, 0);
      return;
   }
   // They enter the first iteration multiplied by eta = 0, which must not
   // meet whatever the work array held.
   for (int i = 0; i < n; i++) y[i] = My[i] = 0.0;
   double e_prev = e0, e = e0, zeta_prev = 1.0, nu = 1.0;
   int no_small_changes = 0;
   const int limit = n + 10;
   for (int k = 1; k <= limit; k++) {
      // The only matrix product and the only factor solve of an iteration; the other vectors
      // follow by recurrence from v = A u and w, the preconditioned v.
      profile_product(n, matrix, u, v);
      incomplete_cholesky_solve(n, matrix, v, w);
      const double a = product_vector(n, r, w), q = product_vector(n, w, v);
      const double c = k == 1 ? 0.0 : product_vector(n, w, y);
      const auto [zeta, eta] = mrtr_step(k, a, q, c, nu);
      if (!std::isfinite(zeta) || !std::isfinite(eta)) {
         // A vanishing denominator: the last iterate stands.
         finish_with_last_iterate(control, k - 1, e_prev, tol);
         return;
      }
      // Rescales the old direction so that the step zeta p contains eta times the previous step.
      // With zeta_prev = 0.5, zeta = 0.25 and eta = 0.2, turn is 0.4, and zeta x turn = 0.1 equals
      // eta x zeta_prev.
      const double turn = k == 1 ? 0.0 : zeta_prev / zeta * eta;
      for (int i = 0; i < n; i++) {
         p[i] = u[i] + turn * p[i];
         x[i] += zeta * p[i];
         // y is A times the change just made to x, built from v without a further product.
         // Subtracting it keeps r equal to b - A x up to rounding.
         y[i] = eta * y[i] + zeta * v[i];
         r[i] -= y[i];
      }
      e = std::sqrt(product_vector(n, r, r) / N);
      progress_line(check_stream(), k, e);
      if (k % 50 == 0) progress_line_to_listing(k, e);
      // Counts successive iterations whose error barely moves, and any larger change, up or down,
      // starts the count anew. With div_factor = 0.02 a move from 0.00101 to 0.001 counts, as
      // 0.00001 is below 0.00002. The solve stops when the count exceeds div_iterations, not when
      // it reaches it.
      no_small_changes = std::fabs(e - e_prev) < control->div_factor * e ? no_small_changes + 1 : 0;
      if (e < tol || no_small_changes > control->div_iterations) {
         finish_with_last_iterate(control, k, e, tol);
         return;
      }
      // Handed to mrtr_step in the next iteration, so it must be formed from this iteration's zeta
      // and a.
      nu = zeta * a;
      e_prev = e;
      for (int i = 0; i < n; i++) {
         // The same recurrence as for y, applied to the preconditioned vectors: u stays the
         // preconditioned residual without a second factor solve. y and My must therefore use the
         // same eta and zeta.
         My[i] = eta * My[i] + zeta * w[i];
         u[i] -= My[i];
      }
      zeta_prev = zeta;
   }
   finish(control, 0, e, limit);
   control->total_iterations += limit;
}

// ---- CG and BiCGSTAB on the bare arrays ----------------------------------

static void short_line(FILE *stream, int iteration, double error) {
   if (stream) fprintf(stream, "     %5d%12.5e\n", iteration, error);
}

static void short_line_to_listing(int iteration, double error) {
   FILE *listing = listing_stream();
   short_line(listing, iteration, error);
   if (listing) fflush(listing);
}

static void check_text(const char *text) {
   if (FILE *check = check_stream()) fputs(text, check);
}

// Bundles the caller's arrays for the two helpers below and owns none of them. A holds the matrix
// values for the product, L and Diag the factor for the preconditioner solve.
struct _PROFILE_ARRAYS {
   int                 n;
   const int          *row_head_pointers, *no_elements_in_rows, *index;
   const double       *A, *L, *Diag;
};

static void product(const _PROFILE_ARRAYS *m, const double *v, double *y) {
   dprodm_c(m->n, m->row_head_pointers, m->no_elements_in_rows, m->index, m->A, v, y);
}

// Applies the incomplete factor to r and puts the result in z. BiCGSTAB calls it twice per
// iteration; CG iterates on the plain residual without it.
static void factor_solve(const _PROFILE_ARRAYS *m, const double *r, double *z) {
   icsolv_sequential(m->n, m->row_head_pointers, m->index, m->no_elements_in_rows, m->L, m->Diag,
                     r, z);
}

// Selects how short_start treats a J tighter than iccg_conv: CG never goes below iccg_conv,
// BiCGSTAB does when CHECK_B_NEGATIVE is set.
enum _TOLERANCE_RULE { CG_TOLERANCE, BICGSTAB_TOLERANCE };

// Headings, the line of iteration 0 and the start exits; false when the
// solve ends before iterating.
static bool short_start(_CG_ITERATION *control, double e0, _TOLERANCE_RULE rule, double *tol) {
   check_text("*** Start ICCG iteration **\n       No.       Error\n");
   if (FILE *listing = listing_stream()) fputs("*** ICCG iteration ***\n       No.       Error\n", listing);
   // CG and BiCGSTAB read this back as the error of their first best iterate, so it must be set
   // before any return that lets them iterate.
   control->initial_error = e0;
   short_line_to_listing(0, e0);
   short_line(check_stream(), 0, e0);
   // A non-finite start is not converging; an exact start (e0 = 0) is done
   // and must not run into 0 / 0.
   if (!std::isfinite(e0)) {
      finish(control, 0, e0, 0);
      return false;
   }
   if (e0 == 0.0) {
      finish(control, 1, 0.0, 0);
      return false;
   }
   *tol = control->iccg_conv;
   if (control->in_non_linear != 1) return true;
   // The initial guess is good enough for this non-linear step: x stays as it came in and status
   // -1 tells the caller that nothing was iterated.
   if (e0 < control->iccg_conv) {
      check_text("*** No ICCG iteration ***\n");
      if (FILE *listing = listing_stream()) {
         fputs("*** No ICCG iteration ***\n\n", listing);
         fflush(listing);
      }
      control->status = -1;
      control->error = e0;
      return false;
   }
   // With iccg_conv = 0.001 and NON_LINEAR_CONV = 0.01, e0 = 1 gives J = min(0.01, 0.1) = 0.01 and
   // both rules use it. For e0 = 0.05, J is 0.0005: CG keeps 0.001, and BiCGSTAB takes 0.0005 only
   // with CHECK_B_NEGATIVE.
   const double J = std::fmin(0.01 * e0, e0 * control->iccg_conv / non_linear_iteration->NON_LINEAR_CONV);
   if (rule == CG_TOLERANCE) *tol = std::fmax(control->iccg_conv, J);
   else if (control->iccg_conv <= J || non_linear_iteration->CHECK_B_NEGATIVE) *tol = J;
   return true;
}

// Lines, best iterate and the stop test of one iteration; true on a stop,
// whose verdict lines and results are written here.
static bool short_judge(_CG_ITERATION *control, _BEST_ITERATE *best, int n, int k, double e,
                        double tol, const double *x, double *best_x, bool bicgstab_lines) {
   short_line(check_stream(), k, e);
   // The listing gets iterations 1, 51, 101 and so on, while check gets every one.
   if (k % 50 == 1) short_line_to_listing(k, e);
   // A NaN error fails this comparison, so a broken iterate can never replace the stored one.
   if (e < best->e_best) {
      copy_vector(n, x, best_x);
      *best = {e, k, 0};
   } else {
      // Here e is not below the best error, so only a div_factor above 1 can reset the count. With
      // div_factor = 2 and a best error of 0.001, an error of 0.0015 resets it and 0.003 adds one.
      best->no_stagnating = e < control->div_factor * best->e_best ? 0 : best->no_stagnating + 1;
   }
   const bool converged = e < tol;
   // Three things end the solve: an error below tol, too many iterations without progress, or an
   // error that is not finite.
   if (!converged && best->no_stagnating <= control->div_iterations && std::isfinite(e))
      return false;
   if (bicgstab_lines) {
      if (converged) check_text("*** ICCG converged ***\n");
      short_line_to_listing(best->k_best, best->e_best);
   }
   check_text(converged ? "*** ICCG converges ***\n" : "*** ICCG does not converge***\n");
   // Error and iteration reported belong to the best iterate, which the caller then copies into x;
   // the running total still grows by all k iterations done.
   finish(control, converged ? 1 : 0, best->e_best, best->k_best);
   control->total_iterations += k;
   return true;
}

static void short_limit(_CG_ITERATION *control, const _BEST_ITERATE *best, int limit) {
   check_text("*** ICCG not converged ***\n");
   short_line_to_listing(best->k_best, best->e_best);
   if (FILE *listing = listing_stream()) fputs("*** ICCG not converged ***\n\n", listing);
   finish(control, 0, best->e_best, best->k_best);
   // A limit below 1 means that the loop never ran, so nothing is added to the total; the best
   // iterate is then the initial guess.
   control->total_iterations += limit < 1 ? 0 : limit;
}

void CG_real(int n, const int *row_head_pointers, const int *no_elements_in_rows,
             const int *index, const double *matrix_lower, const double *L, const double *Diag,
             const double *b, double *x, double *r, double *p, double *q, double *best_x,
             _CG_ITERATION *control) {
   const _PROFILE_ARRAYS m = {n, row_head_pointers, no_elements_in_rows, index, matrix_lower, L,
                              Diag};
   const double N = get_LHS_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   product(&m, x, q);
   for (int i = 0; i < n; i++) p[i] = r[i] = b[i] - q[i];
   double rho = product_vector(n, r, r), tol;
   // The initial guess is the first best iterate, so there is something valid to return even if
   // the first step breaks down.
   copy_vector(n, x, best_x);
   if (!short_start(control, std::sqrt(rho / N), CG_TOLERANCE, &tol)) return;
   _BEST_ITERATE best = {control->initial_error, 0, 0};
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      product(&m, p, q);
      // If p . q vanishes, alpha is not finite and spoils x and r. The error then fails the finite
      // test in short_judge, and the stored best iterate is copied back over x.
      const double alpha = rho / product_vector(n, p, q);
      for (int i = 0; i < n; i++) {
         x[i] += alpha * p[i];
         r[i] -= alpha * q[i];
      }
      const double rho_new = product_vector(n, r, r);
      if (short_judge(control, &best, n, k, std::sqrt(rho_new / N), tol, x, best_x, false)) {
         copy_vector(n, best_x, x);
         return;
      }
      // Formed only after the stop test and before rho is overwritten, as it is the ratio of the
      // new squared residual to the old one.
      const double beta = rho_new / rho;
      for (int i = 0; i < n; i++) p[i] = r[i] + beta * p[i];
      rho = rho_new;
   }
   copy_vector(n, best_x, x);
   short_limit(control, &best, limit);
}

void Bi_CGSTAB(int n, const int *row_head_pointers, const int *no_elements_in_rows,
               const int *index, const double *matrix_lower, const double *L, const double *Diag,
               const double *b, double *x, double *const w[7], _CG_ITERATION *control) {
   const _PROFILE_ARRAYS m = {n, row_head_pointers, no_elements_in_rows, index, matrix_lower, L,
                              Diag};
   // rt keeps the initial residual for the whole solve, and alpha and rho are measured against it.
   // hat is shared: first the product A x, then the preconditioned p, then the preconditioned s.
   double *r = w[0], *p = w[1], *rt = w[2], *t = w[3], *hat = w[4], *v = w[5], *best_x = w[6];
   const double N = get_LHS_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   product(&m, x, hat);
   for (int i = 0; i < n; i++) p[i] = rt[i] = r[i] = b[i] - hat[i];
   double rho = product_vector(n, r, r), tol;
   copy_vector(n, x, best_x);
   if (!short_start(control, std::sqrt(rho / N), BICGSTAB_TOLERANCE, &tol)) return;
   _BEST_ITERATE best = {control->initial_error, 0, 0};
   const int limit = n + 10;
   for (int k = 1; k <= limit; k++) {
      factor_solve(&m, p, hat);
      product(&m, hat, v);
      const double alpha = rho / product_vector(n, rt, v);
      // This half step must finish before the next factor solve, which overwrites hat. From here
      // until the second update r holds the intermediate residual s.
      for (int i = 0; i < n; i++) {
         r[i] -= alpha * v[i];   // s
         x[i] += alpha * hat[i];
      }
      factor_solve(&m, r, hat);
      product(&m, hat, t);
      // This omega makes the norm of s - omega t smallest. It must be taken while r still holds s.
      const double omega = product_vector(n, t, r) / product_vector(n, t, t);
      for (int i = 0; i < n; i++) {
         x[i] += omega * hat[i];
         r[i] -= omega * t[i];
      }
      const double e = std::sqrt(product_vector(n, r, r) / N);
      if (short_judge(control, &best, n, k, e, tol, x, best_x, true)) {
         copy_vector(n, best_x, x);
         return;
      }
      const double rho_new = product_vector(n, rt, r);
      // Equals (rho_new / rho) x (alpha / omega): with rho_new / rho = 0.5, alpha = 0.4 and omega
      // = 0.8 it is 0.25. The direction update needs the v of this iteration, so it comes before
      // the next product.
      const double beta = alpha * rho_new / (rho * omega);
      for (int i = 0; i < n; i++) p[i] = r[i] + beta * (p[i] - omega * v[i]);
      rho = rho_new;
   }
   // Reached only when the limit of n + 10 iterations runs out; the last iterate may be worse than
   // an earlier one, so the best is put back before the result is reported.
   copy_vector(n, best_x, x);
   short_limit(control, &best, limit);
}
