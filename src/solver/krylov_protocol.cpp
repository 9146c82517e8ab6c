// solver/krylov_protocol.cpp
// A NaN error compares false everywhere, so a breakdown counts as
// stagnation and the solve stops with the best iterate found before it.
#include "solver/krylov_protocol.h"

#include <cmath>

#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "utility/files.h"

// Decides how a Krylov solve starts, when it stops and what it leaves in the control. The start
// functions fix the working tolerance from the starting error, or end the solve before its first
// iteration. After that a judge function takes each iteration's error, updates the best-iterate
// record the caller holds and says whether to go on. The finish functions cover the other ways
// out: a breakdown, the iteration limit, or a solver that returns its last iterate. Status ends as
// 1 for converged, 0 for not converged and -1 for no iteration needed.
void progress_line(FILE *stream, int iteration, double error) {
   if (stream) fprintf(stream, "     %5d  %12.5e\n", iteration, error);
}

void progress_line_to_listing(int iteration, double error) {
   FILE *listing = listing_stream();
   progress_line(listing, iteration, error);
   if (listing) fflush(listing);
}

// Leaves total_iterations to the callers, because iterations may name the best iterate while the
// total counts the work done.
static void finish(_CG_ITERATION *control, int status, double error, int iterations) {
   control->status = status;
   control->error = error;
   control->iterations = iterations;
}

bool zero_right_hand_side(double N, int n, double *x, _CG_ITERATION *control) {
   if (!(N < 1e-30)) return false;   // a NaN norm is no zero right-hand side
   if (FILE *check = check_stream()) fputs(" *** warning *** RHS of equation=0. \n", check);
   for (int i = 0; i < n; i++) x[i] = 0.0;
   finish(control, 1, 0.0, 0);
   return true;
}

// Inside a non-linear iteration each solve need only reduce its own initial
// error by min(0.2, ICCG_CONV_RATIO), and never below ICCG_CONV unless the
// iteration converges on the flux-density change.
double non_linear_tolerance(const _CG_ITERATION *control, double e0) {
   const double J = std::fmin(0.2 * e0, non_linear_iteration->ICCG_CONV_RATIO * e0);
   // With ratio 0.1 and iccg_conv 1e-5, e0 = 1e-2 gives J = 1e-3, which is returned. For e0 =
   // 2e-5, J is 2e-6 and iccg_conv is returned instead, unless CHECK_B_NEGATIVE is set.
   if (non_linear_iteration->CHECK_B_NEGATIVE || control->iccg_conv <= J) return J;
   return control->iccg_conv;
}

// The line of iteration 0 and initial_error; false for a non-finite e0
// (infinities or NaNs in the matrix, the right-hand side or the guess),
// reported as not converging with x as it came.
static bool report_start(_CG_ITERATION *control, double e0) {
   control->initial_error = e0;
   progress_line_to_listing(0, e0);
   progress_line(check_stream(), 0, e0);
   if (std::isfinite(e0)) return true;
   control->error = e0;
   control->status = 0;
   return false;
}

// The result is always true; callers negate it to say that the solve ends here. Iterations is not
// written.
static bool no_iteration_needed(_CG_ITERATION *control, double e0) {
   control->status = -1;
   control->error = e0;
   return true;
}

bool start_iterating(_CG_ITERATION *control, double e0, double *tol) {
   *tol = control->iccg_conv;
   if (!report_start(control, e0)) return false;
   if (control->in_non_linear == 1) {
      if (e0 < control->iccg_conv &&
          (!non_linear_iteration->CHECK_B_NEGATIVE || initial_solution_type == 3))
         return !no_iteration_needed(control, e0);
      *tol = non_linear_tolerance(control, e0);
   }
   // Takes effect only outside a non-linear iteration: inside one, the tolerance is at most 0.2 e0
   // or an iccg_conv that e0 has not gone below.
   if (e0 < *tol) {
      finish(control, 1, e0, 0);
      return false;
   }
   return true;
}

bool start_ilu_iterating(_CG_ITERATION *control, double e0, double *tol,
                         _ILU_NON_LINEAR_RULE rule) {
   *tol = control->iccg_conv;
   if (!report_start(control, e0)) return false;
   if (control->in_non_linear == 1) {
      if (e0 < control->iccg_conv) return !no_iteration_needed(control, e0);
      // For the BiCG rule with R = 0.05 and iccg_conv 1e-6, e0 = 1e-2 gives 1e-4, while e0 = 5e-5
      // would give 5e-7 and is held at 1e-6.
      const double R = non_linear_iteration->ICCG_CONV_RATIO;
      *tol = rule == ILU_TOLERANCE_OF_BICGSTAB
                 ? non_linear_tolerance(control, e0)
                 : std::fmax(control->iccg_conv, std::fmin(0.01 * e0, R * e0));
   }
   if (e0 == 0.0) {
      finish(control, 1, 0.0, 0);
      return false;
   }
   return true;
}

// A breakdown at k = 37 with the best at 30 reports iterations 30 and adds 37 to the total.
// Convergence is judged on e, but the error stored is the best one.
void finish_early(_CG_ITERATION *control, const _BEST_ITERATE *best, int k, double e, double tol,
                  bool closing_line) {
   const bool converged = e < tol;
   if (!converged && closing_line) progress_line_to_listing(k, e);
   finish(control, converged ? 1 : 0, best->e_best, best->k_best);
   control->total_iterations += k;
}

void finish_with_last_iterate(_CG_ITERATION *control, int k, double e, double tol) {
   const bool converged = e < tol;
   if (!converged) progress_line_to_listing(k, e);
   finish(control, converged ? 1 : 0, e, k);
   control->total_iterations += k;
}

// A negative max_iterations is returned unchanged; finish_at_limit then adds nothing to the total.
int iteration_limit(const _CG_ITERATION *control, int n) {
   return control->max_iterations == 0 ? n + 10 : control->max_iterations;
}

_ITERATION_VERDICT judge_iteration(_CG_ITERATION *control, _BEST_ITERATE *best, int k, double e,
                                   double tol, bool *improved) {
   progress_line(check_stream(), k, e);
   if (k % 50 == 0) progress_line_to_listing(k, e);
   *improved = e < best->e_best;
   if (*improved) {
      best->e_best = e;
      best->k_best = k;
      best->no_stagnating = 0;
   } else {
      // An error within div_factor of the best clears the count, so only consecutive bad
      // iterations add up. With a best of 1e-4 and a factor of 10, 5e-4 clears it and 2e-3 adds
      // one; NaN also adds one.
      best->no_stagnating = e < control->div_factor * best->e_best ? 0 : best->no_stagnating + 1;
   }
   const bool converged = e < tol;
   if (!converged && best->no_stagnating <= control->div_iterations) return ITERATION_GOES_ON;
   if (!converged) progress_line_to_listing(k, e);
   finish(control, converged ? 1 : 0, best->e_best, best->k_best);
   control->total_iterations += k;
   return converged ? ITERATION_CONVERGED : ITERATION_STAGNATED;
}

void finish_at_limit(_CG_ITERATION *control, const _BEST_ITERATE *best, int limit) {
   finish(control, 0, best->e_best, best->k_best);
   control->total_iterations += limit < 1 ? 0 : limit;
}

_ITERATION_VERDICT judge_residual_iteration(_CG_ITERATION *control, _STALLING_BEST *best, int k,
                                            double e, double tol, bool *improved) {
   progress_line(check_stream(), k, e);
   if (k % 50 == 0) progress_line_to_listing(k, e);
   *improved = e < best->e_best;
   if (*improved) {
      // Must run before e_best is overwritten, since it measures the gain over the previous best.
      // With tol 1e-6 and div_factor 10, a gain under 1e-7 sets the flag, which is not cleared
      // here.
      if (k != 1 && std::fabs(e - best->e_best) < tol / control->div_factor) best->stall = 1;
      best->k_best = k;
      best->e_best = e;
   }
   const bool converged = e < tol;
   // NaN and positive infinity never count as improved, so the results written below still
   // describe the last finite best.
   if (!converged && best->stall <= control->div_iterations && std::isfinite(e))
      return ITERATION_GOES_ON;
   if (!converged) progress_line_to_listing(k, e);
   finish(control, converged ? 1 : 0, best->e_best, best->k_best);
   control->total_iterations += k;
   return converged ? ITERATION_CONVERGED : ITERATION_STAGNATED;
}

void finish_at_limit(_CG_ITERATION *control, const _STALLING_BEST *best, int limit) {
   finish(control, 0, best->e_best, best->k_best);
   control->total_iterations += limit < 1 ? 0 : limit;
}
