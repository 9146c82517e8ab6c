// solver/krylov_protocol.h
// The steps of the solve protocol the incomplete-factor Krylov solvers
// share, so the serial and the block-parallel forms report alike: the zero
// right-hand side, the start (a non-finite error, the line of iteration 0,
// the tolerance inside a non-linear iteration, a start already within it),
// the progress lines "     %5d  %12.5e" (every one to check; the first,
// every 50th and a stagnation stop's last one to the listing), the best
// iterate with its stagnation count, and the results in the control.
#ifndef ZENDREL_SOLVER_KRYLOV_PROTOCOL_H
#define ZENDREL_SOLVER_KRYLOV_PROTOCOL_H

#include <cstdio>

struct _CG_ITERATION;

void progress_line(FILE *stream, int iteration, double error);
void progress_line_to_listing(int iteration, double error);

// N < 1e-30: the warning line to check, x = 0, converged at iteration 0.
// Returns whether it was so.
bool zero_right_hand_side(double N, int n, double *x, _CG_ITERATION *control);

// The tolerance of a solve inside a non-linear iteration that starts at
// error e0: e0 reduced by min(0.2, ICCG_CONV_RATIO), never below ICCG_CONV
// unless the iteration converges on the flux-density change.
double non_linear_tolerance(const _CG_ITERATION *control, double e0);

// From e0: writes initial_error and the line of iteration 0, settles the
// working tolerance and returns false when the solve ends here (a
// non-finite e0: status 0, x as it came; no iteration needed inside a
// non-linear iteration: status -1; e0 already below the tolerance: status
// 1, iterations 0).
bool start_iterating(_CG_ITERATION *control, double e0, double *tol);

// The start of the incomplete-LU family, which takes M^-1 b as its guess
// and always runs one iteration: lines and initial_error as above; a
// non-finite e0 ends with status 0; inside a non-linear iteration e0 below
// ICCG_CONV ends with status -1 and the tolerance follows `rule`; an exact
// start (e0 = 0) ends converged at iteration 0, since the recurrences would
// divide 0 by 0.
enum _ILU_NON_LINEAR_RULE {
   ILU_TOLERANCE_OF_BICGSTAB,   // min(0.2, R) e0, or ICCG_CONV when above it and CHECK_B clear
   ILU_TOLERANCE_OF_BICG,       // max(ICCG_CONV, min(0.01, R) e0)
};
bool start_ilu_iterating(_CG_ITERATION *control, double e0, double *tol,
                         _ILU_NON_LINEAR_RULE rule);

// The solvers that return their last iterate (MRTR): converged when
// e < tol, else not, with the line (k, e) to the listing; k iterations.
void finish_with_last_iterate(_CG_ITERATION *control, int k, double e, double tol);

// The two parameters of MRTR step k from its products a, q and c (c is
// not read in step 1) and nu of the previous step. Non-finite when q or
// the denominator vanishes: the caller then stops with its last iterate.
struct _MRTR_STEP {
   double zeta, eta;
};
inline _MRTR_STEP mrtr_step(int k, double a, double q, double c, double nu) {
   if (k == 1) return {a / q, 0.0};
   const double den = nu * q - c * c;
   return {nu * a / den, -c * a / den};
}

// The limit of iterations: max_iterations, or n + 10 when that is 0.
int iteration_limit(const _CG_ITERATION *control, int n);

struct _BEST_ITERATE {
   double e_best;
   int    k_best;
   int    no_stagnating;
};
enum _ITERATION_VERDICT { ITERATION_GOES_ON, ITERATION_CONVERGED, ITERATION_STAGNATED };

// Iteration k with error e: its lines, whether it is the new best (the
// caller then keeps x) and whether the solve stops; a stop writes the
// results (status, error and iteration of the best, k added to the total).
_ITERATION_VERDICT judge_iteration(_CG_ITERATION *control, _BEST_ITERATE *best, int k, double e,
                                   double tol, bool *improved);
// The limit reached: the best iterate's results, not converged.
void finish_at_limit(_CG_ITERATION *control, const _BEST_ITERATE *best, int limit);
// A solve that leaves its loop early (a breakdown) after k iterations, the
// last error e: converged when e < tol, otherwise not, with the line (k, e)
// to the listing when `closing_line`; the best iterate's results.
void finish_early(_CG_ITERATION *control, const _BEST_ITERATE *best, int k, double e, double tol,
                  bool closing_line);

// The rule of the conjugate residual solvers: a new best that improves on
// the previous by less than tol / DIV_FACTOR (after iteration 1) sets the
// stall flag, which stops the solve once it exceeds DIV_ITERATIONS; such a
// stop counts as converged only below the tolerance. A non-finite error
// ends the solve at once, not converged: NaN compares false everywhere and
// would otherwise run the solve to its limit.
struct _STALLING_BEST {
   double e_best;
   int    k_best;
   int    stall;
};
_ITERATION_VERDICT judge_residual_iteration(_CG_ITERATION *control, _STALLING_BEST *best, int k,
                                            double e, double tol, bool *improved);
void finish_at_limit(_CG_ITERATION *control, const _STALLING_BEST *best, int limit);

#endif
