// solver/initial_residual.cpp
// A residual is formed as w1 = b, w2 = x (both in the scaled form), then
// w1 -= A w2, so neither b nor x is touched on the way.
#include "solver/initial_residual.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "matrix/matrix_products.h"
#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "settings/time_periodic_correction.h"
#include "solver/iccg.h"
#include "solver/solve_state.h"
#include "solver/system_equation.h"
#include "utility/files.h"

static bool in_scaled_form(const _SPARSE_MATRIX *m, const _SYSTEM_EQUATION *e) {
   return !e->complex && m->scaling == 1 && m->scaled == 1;
}

static void scaled_rhs(int n, const _SPARSE_MATRIX *m, bool scaled, const double *b, double *w) {
   for (int i = 0; i < n; i++) w[i] = scaled ? b[i] * m->D[i] : b[i];
}

static void scaled_solution(int n, const _SPARSE_MATRIX *m, bool scaled, const double *x,
                            double *w) {
   for (int i = 0; i < n; i++) w[i] = scaled ? x[i] / m->D[i] : x[i];
}

// Sum of the squared residual of x, left in w1.
static double residual2(_SPARSE_MATRIX *m, _SYSTEM_EQUATION *e, const double *b,
                        const double *x) {
   const int n = e->no_unknowns;
   double *w1 = e->works, *w2 = e->works + n;
   const bool scaled = in_scaled_form(m, e);
   scaled_rhs(n, m, scaled, b, w1);
   scaled_solution(n, m, scaled, x, w2);
   minus_product_of_matrix_and_vector_for_symmetric_profile(n, m, w2, w1);
   return product_vector(n, w1, w1);
}

// Zeros as a reset leaves them (not -0).
static bool all_plain_zeros(int n, const double *x) {
   for (int i = 0; i < n; i++)
      if (x[i] != 0.0 || std::signbit(x[i])) return false;
   return true;
}

static double reset_limit() {
   const bool non_linear = calculation.NON_LINEAR == 1 || calculation.NON_LINEAR == 2;
   return non_linear || calculation.dynamic_motion ? 100000.0 : 1000.0;
}

static bool periodic_path_is_on(const _CG_ITERATION *control) {
   return control->periodic_initial_value != nullptr &&
          time_controls.step > time_controls.TP_STEP * time_controls.CYCLE_OPTION;
}

// The candidate as the new step's guess: the correction added, the sign of
// the periodicity applied (marked rotor unknowns keep theirs).
static void prepare_candidate(int n, double *candidate) {
   if (time_periodic_correction != nullptr && time_periodic_correction->p != nullptr)
      for (int i = 0; i < n; i++) candidate[i] += time_periodic_correction->p[i];
   const double sign = time_controls.TP_STEP_sign;
   const signed char *marks = time_controls.rotor_potential_index;
   const bool keep_marked = calculation.rotor_motion && sign == -1.0 && marks != nullptr;
   for (int i = 0; i < n; i++) candidate[i] *= keep_marked && marks[i] ? 1.0 : sign;
}

void Initial_residual(_SPARSE_MATRIX *matrix, const double *b, double *x, double *candidate,
                      _SYSTEM_EQUATION *equation, _CG_ITERATION *control) {
   const int n = equation->no_unknowns;
   double *w1 = equation->works;
   scaled_rhs(n, matrix, in_scaled_form(matrix, equation), b, w1);
   const double N = get_LHS_norm2(control, n, w1);
   if (N < 1e-20) return;
   // A guess of nothing but zeros has nothing to reset: its residual, a
   // product over the whole matrix, would decide nothing.
   if (!equation->complex && !periodic_path_is_on(control) && all_plain_zeros(n, x)) return;
   const double r_x = std::sqrt(residual2(matrix, equation, b, x) / N);
   if (!periodic_path_is_on(control)) {
      if (r_x > reset_limit()) {
         // total_no_unknowns is n for every equation the drivers make.
         const int no_cleared = total_no_unknowns > 0 ? std::min(total_no_unknowns, n) : n;
         for (int i = 0; i < no_cleared; i++) x[i] = 0.0;
      }
      return;
   }
   if (n < 1) return;
   prepare_candidate(n, candidate);
   const double r_x0 = std::sqrt(residual2(matrix, equation, b, candidate) / N);
   if (FILE *check = check_stream())
      fprintf(check, "   r_x = %e, r_x0 = %e, b2 = %e\n", r_x, r_x0, N);
   if (r_x0 != 1.0 && r_x0 < 0.5 * r_x) {
      if (FILE *listing = listing_stream()) fputs("*** set periodic initial value ***\n", listing);
      std::copy(candidate, candidate + n, x);
   }
}

double calculate_residual(_SPARSE_MATRIX *matrix, const double *b, const double *x,
                          _SYSTEM_EQUATION *equation, _CG_ITERATION * /*control*/) {
   return residual2(matrix, equation, b, x);
}
