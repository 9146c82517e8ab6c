// solver/sparse_matrix_solver.cpp
// The solve runs on A' = D A D: x is divided by D and b multiplied by D
// before, and x multiplied by D after. The incomplete-LU family counts
// columns from 0: the pattern is lowered around each of its calls and is
// the same afterwards.
#include "solver/sparse_matrix_solver.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "matrix/ordering.h"
#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/block_iccg.h"
#include "solver/complex_symmetric_solvers.h"
#include "solver/iccg.h"
#include "solver/ilu_solvers.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solve_state.h"
#include "solver/symmetric_solvers.h"
#include "solver/system_equation.h"
#include "utility/exit.h"
#include "utility/files.h"

// Carries one linear solve from the caller's system to the chosen solver and back.
// sparse_matrix_solver reorders the vectors, has the matrix factorised and passes the work to
// solve_real or solve_complex, which pick the solver by the equation's type. Scaling is applied
// after the ordering and so is undone before it. The solver leaves its verdict in the control
// structure, and report_outcome turns that into text and the caller's outcome at the very end.
static void print_headings() {
   if (FILE *check = check_stream()) fputs("*** ICCG iteration **\n       No.       Error\n", check);
   if (FILE *listing = listing_stream())
      fputs("*** ICCG iteration ***\n       No.       Error\n", listing);
}

// Scales x down and b up by D, k doubles per row (both parts of a complex
// value by the same real factor).
static void scale_vectors_in(int n, int k, const double *D, double *x, double *b) {
   // With A' = D A D, the scaled unknown x / D gives A' (x / D) = D A x = D b, so both vectors
   // must be changed together. For D = 0.5, x = 3 and b = 4 become 6 and 2. No entry of D may be
   // zero.
   for (int i = 0; i < n; i++)
      for (int part = 0; part < k; part++) {
         x[k * i + part] /= D[i];
         b[k * i + part] *= D[i];
      }
}

// The inverse of the scaling of x on the way in: with D = 0.5 a scaled 6 becomes 3 again. b is not
// scaled back.
static void scale_solution_out(int n, int k, const double *D, double *x) {
   for (int i = 0; i < n; i++)
      for (int part = 0; part < k; part++) x[k * i + part] *= D[i];
}

// The signature the incomplete-LU solvers share, real and complex, so that one wrapper can do the
// column shift for each of them.
typedef void (*ilu_solver)(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                           _CG_ITERATION *control);

// Runs one incomplete-LU solver between the two column shifts. The shifts change the matrix's own
// pattern in place, so they must stay paired: a return between them would leave the columns one
// too low for the next user of the matrix.
static void solve_with_ilu(ilu_solver solver, int n, _SPARSE_MATRIX *matrix, const double *b,
                           double *x, _SYSTEM_EQUATION *equation, _CG_ITERATION *control,
                           bool timed) {
   _MATRIX_PROFILE *p = matrix->profile;
   shift_columns_of_asymmetric_pattern(matrix, -1);
   const _ILU_SYSTEM A = {n, p->row_head_pointers[n], p->index, p->no_elements_in_rows,
                          p->row_head_pointers, matrix->matrix_lower, matrix->matrix_upper,
                          matrix->L, matrix->U};
   if (timed) start_watch_if_any(s);
   solver(A, x, b, equation->works, control);
   if (timed) stop_watch_if_any(s);
   shift_columns_of_asymmetric_pattern(matrix, 1);
}

// Expects b and x already ordered and scaled by the caller. Types 0 and 1 run the same ICCG, and
// only types 0, 1 and 6 have a threaded variant here.
static void solve_real(int n, _SPARSE_MATRIX *matrix, double *b, double *x,
                       _SYSTEM_EQUATION *equation, _CG_ITERATION *control) {
   switch (equation->solver_type) {
      case 0:
      case 1:
         start_watch_if_any(s);
         (solves_threaded(matrix, n) ? Block_ICCG_real_openmp : ICCG_real)(
             n, matrix, b, x, equation->works, control);
         stop_watch_if_any(s);
         return;
      case 12: ICCR_real(n, matrix, b, x, equation->works, control); return;
      case 3: MRTR_real(n, matrix, b, x, equation->works, control); return;
      case 2:
      case 4: {
         const _MATRIX_PROFILE *p = matrix->profile;
         double *w = equation->works;
         // Slices the work array into seven vectors of n doubles, so it must hold at least 7 n for
         // BiCGSTAB; CG takes the first four.
         double *const vectors[7] = {w, w + n, w + 2 * n, w + 3 * n, w + 4 * n, w + 5 * n,
                                     w + 6 * n};
         if (equation->solver_type == 2)
            CG_real(n, p->row_head_pointers, p->no_elements_in_rows, p->index,
                    matrix->matrix_lower, matrix->L, matrix->Diag, b, x, w, w + n, w + 2 * n,
                    w + 3 * n, control);
         else
            Bi_CGSTAB(n, p->row_head_pointers, p->no_elements_in_rows, p->index,
                      matrix->matrix_lower, matrix->L, matrix->Diag, b, x, vectors, control);
         return;
      }
      case 5: solve_with_ilu(ILUBCG_real, n, matrix, b, x, equation, control, true); return;
      case 6:
         solve_with_ilu(solves_threaded(matrix, n) ? ILUBCGSTAB_real_openmp : ILUBCGSTAB_real,
                        n, matrix, b, x, equation, control, true);
         return;
      case 7: solve_with_ilu(ILUGPBCG_real, n, matrix, b, x, equation, control, true); return;
      case 8: solve_with_ilu(ILUMRTR_real, n, matrix, b, x, equation, control, true); return;
      default:
         // A type without a solver would hand back the previous verdict.
         stop_no_solver_for_type(control->solver, equation->solver_type, 0, equation->asymmetric);
   }
}

static void solve_complex(int n, _SPARSE_MATRIX *matrix, double *b, double *x,
                          _SYSTEM_EQUATION *equation, _CG_ITERATION *control) {
   // An exactly zero right-hand side ends the run here, whereas the real solvers CG, BiCGSTAB and
   // MRTR handle it themselves through zero_right_hand_side. It must be tested before the norm of
   // b is taken as the measure of the error.
   if (abs_complex_vector(n, b) == 0.0) {
      fputs(" RHS of equation=0, No source term is given. Job stops! \n", stderr);
      EXIT(1);
   }
   // Each unknown is two doubles, both scaled by the one real D. The norm is taken after this
   // step, so it belongs to the scaled system that is iterated. The caller undoes the scaling of
   // x.
   if (matrix->scaling == 1) scale_vectors_in(n, 2, matrix->D, x, b);
   get_LHS_norm2_complex(control, n, b);
   switch (equation->solver_type) {
      case 0:
         (solves_threaded(matrix, n) ? Block_COCG_complex_openmp : IC_COCG_complex)(
             n, matrix, b, x, equation->works, control);
         return;
      case 12: IC_COCR_complex(n, matrix, b, x, equation->works, control); return;
      case 13: IC_QMRCOCG_complex(n, matrix, b, x, equation->works, control); return;
      case 14: IC_QMRCOCR_complex(n, matrix, b, x, equation->works, control); return;
      case 5: solve_with_ilu(ILUBCG_complex, n, matrix, b, x, equation, control, true); return;
      case 6: solve_with_ilu(ILUBCGSTAB_complex, n, matrix, b, x, equation, control, false); return;
      default: stop_no_solver_for_type(control->solver, equation->solver_type, 1, equation->asymmetric);
   }
}

// Status 1 means converged, 0 not converged and -1 that no iteration was needed, which is handed
// back as converged with 0 iterations. For another status nothing is printed and the caller's
// outcome keeps its old contents.
static void report_outcome(const _CG_ITERATION *control, _ICCGstatus *outcome) {
   FILE *check = check_stream(), *listing = listing_stream();
   const char *verdict = control->status == 1 ? "*** ICCG converges ***\n"
                         : control->status == 0 ? "*** ICCG doesn't converge ***\n"
                                                : nullptr;
   if (verdict != nullptr) {
      for (FILE *stream : {listing, check}) {
         if (stream == nullptr) continue;
         fputs(verdict, stream);
         fprintf(stream, "     %5d  %12.5e\n\n", control->iterations, control->error);
         fflush(stream);
      }
      if (outcome) *outcome = {control->iterations, control->error, control->status == 1};
   } else if (control->status == -1) {
      if (check) fputs("*** No ICCG iteration ***\n", check);
      if (listing) fputs("*** No ICCG iteration ***\n\n", listing);
      if (outcome) *outcome = {0, control->error, true};
   }
}

// The seed waiting for a solve of n unknowns, in the solve's order: the
// marks are taken (and the waiting seed emptied) by the first such solve.
static std::vector<unsigned char> seed_in_solve_order(int n, const _SPARSE_MATRIX *matrix) {
   std::vector<unsigned char> rows;
   // A seed of another length stays waiting for a solve that fits it; the swap below empties it,
   // so it serves one solve only.
   if (seeded_unknowns.size() != (size_t)n) return rows;
   rows.swap(seeded_unknowns);
   if (matrix->renumbering_mode == NO_ORDERING) return rows;
   // The solve's row p(i) - 1 holds unknown i.
   std::vector<unsigned char> ordered((size_t)n, 0);
   const int *perm = matrix->renumbering_index;
   // The ordering counts from 1: with perm[0] = 3 the mark of unknown 0 goes to ordered[2].
   for (int i = 0; i < n; i++) ordered[(size_t)(perm[i] - 1)] = rows[(size_t)i];
   return ordered;
}

static _SOLVE_PHASE_TIMES phase_times = {};

_SOLVE_PHASE_TIMES solve_phase_times() { return phase_times; }

void sparse_matrix_solver(_SPARSE_MATRIX *matrix, double *b, double *x,
                          _SYSTEM_EQUATION *equation, _CG_ITERATION *control,
                          _ICCGstatus *outcome) {
   const int n = equation->no_unknowns;
   // Even an empty system has its matrix taken back, as at the end of a full solve; control and
   // outcome are left untouched.
   if (n == 0) return take_back_matrix_of_the_solve(matrix);
   system_equation_work_allocate(equation);
   PhaseClock clock;
   // x is redirected to the ordered vector below, so the caller's own array is remembered for the
   // way back.
   double *const natural_x = x;
   const _ORDERED_VECTORS ordered = renumbering(n, matrix, b, x);
   b = ordered.rhs;
   x = ordered.solution;
   clock.lap(&phase_times.ordering);
   // Must come before the vectors are scaled, since the matrix is scaled and factorised in this
   // call and D is used from here on.
   sparse_matrix_preconditioning(matrix, equation, control);
   clock.lap(&phase_times.factorisation);
   print_headings();
   if (equation->complex) {
      solve_complex(n, matrix, b, x, equation, control);
      if (matrix->scaling == 1) scale_solution_out(n, 2, matrix->D, x);
   } else {
      if (matrix->scaling == 1) {
         scale_vectors_in(n, 1, matrix->D, x, b);
         // The reference vector gets the same factor as b, so that the two stay in the same
         // scaling. It is changed in place.
         if (double *reference = control->norm_vector)
            for (int i = 0; i < n; i++) reference[i] *= matrix->D[i];
      }
      const std::vector<unsigned char> seed = seed_in_solve_order(n, matrix);
      // The solver is given a pointer into the local seed vector, null when there is none. It is
      // withdrawn right after the solve, so a later solve cannot meet the marks of this one.
      seed_next_ilu_start(seed.empty() ? nullptr : seed.data());
      solve_real(n, matrix, b, x, equation, control);
      seed_next_ilu_start(nullptr);
      if (matrix->scaling == 1) scale_solution_out(n, 1, matrix->D, x);
   }
   clock.lap(&phase_times.iterations);
   take_back_matrix_of_the_solve(matrix);
   // Needs x already scaled back: D is indexed by the solve's rows, so multiplying after the
   // return to the natural order would pair values with the wrong factors.
   recover_renumbering(n, matrix, natural_x, x);
   clock.lap(&phase_times.ordering);
   report_outcome(control, outcome);
}
