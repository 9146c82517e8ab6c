// main/non_linear_ac_iteration.cpp
// The Newton system of the iterate x is (T + K) dx = b - T x - f(x), so the
// error the solver measures at its zero start is the relative residual of
// x. The first iteration sets the reference norm and never ends the loop
// by itself: its residual is measured against itself.
#include "main/non_linear_ac_iteration.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "json/libZDLOJson.h"
#include "main/non_linear_ac_real_form.h"
#include "main/non_linear_iteration.h"
#include "matrix/harmonic_tangent_remainder.h"
#include "matrix/impedance_matrix.h"
#include "matrix/matrix_products.h"
#include "matrix/non_linear_ac_element.h"
#include "matrix/sliding_face_matrix.h"
#include "matrix/sparse_matrix.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/sliding_faces.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/matrix_refill.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "system/ac_system_matrix.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

static double *iterate = nullptr, *p_RHS_vector = nullptr, *residual = nullptr;
// Made when a non-linear element conducts: the tangent's part the complex
// matrix misses (see main/non_linear_ac_real_form.h).
static _HARMONIC_REMAINDER tangent_remainder = {};
static bool                real_form = false;

void check_non_linear_AC_method() {
   const _NON_LINEAR_ITERATION *s = non_linear_iteration;
   if (calculation.NON_LINEAR != 1 || s == nullptr || s->NON_LINEAR_METHOD == 0) return;
   const int card = s->FIXED_POINT_VACUUM ? -1 : s->NON_LINEAR_METHOD;
   error_message("*** NON_LINEAR_METHOD %d is not available in AC runs. Job stops.\n", card);
   EXIT(1);
}

static void check_phase_samples() {
   if (non_linear_AC_phase_samples() >= 3) return;
   error_message("*** The non-linear AC iteration needs AC output phases from 0 to 360 degrees "
                 "with 3 or more samples. Job stops.\n");
   EXIT(1);
}

static void allocate_work_vectors(unsigned long doubles) {
   if (iterate != nullptr) return;
   iterate = double_allocate(doubles, "solution in  loop_of_non_linear_AC_iteration");
   p_RHS_vector = double_allocate(doubles, "RHS_vector in  loop_of_non_linear_AC_iteration");
   if (non_linear_iteration->LINE_SEARCH) residual = double_allocate(doubles, "residual");
}

void free_non_linear_AC_iteration() {
   FREE(&iterate, "solution in  loop_of_non_linear_AC_iteration");
   FREE(&p_RHS_vector, "p_RHS_vector");
   FREE(&residual, "residual");
   harmonic_remainder_free(&tangent_remainder);
   real_form = false;
   ffile_close_quietly(ffile_t_matrix);
}

static void copy(long m, const double *from, double *to) {
   for (long i = 0; i < m; i++) to[i] = from[i];
}

static void axpy(long m, double a, const double *dx, double *x) {
   for (long i = 0; i < m; i++) x[i] += a * dx[i];
}

// The real dot product of the 2n components.
static double dot(long m, const double *a, const double *b) {
   double sum = 0.0;
   for (long i = 0; i < m; i++) sum += a[i] * b[i];
   return sum;
}

static _SPARSE_MATRIX *fresh_linear_matrix(_SYSTEM_EQUATION *equation) {
   _SPARSE_MATRIX *matrix = t_matrix_read(equation);
   matrix->scaled = 0;
   matrix->preconditioned = 0;
   if (apply_nonconformal_mesh == 2)
      set_matrix_with_disconnect_variables_on_nonconformal_faces(&nonconformal_faces, matrix);
   return matrix;
}

// r = p_RHS - T y - f(y), the element vectors read at y.
static void residual_at(double omega, int n, const double *y, _SPARSE_MATRIX *matrix, double *r) {
   copy(2L * n, p_RHS_vector, r);
   minus_product_of_complex_matrix_and_vector_for_symmetric_profile(n, matrix, y, r);
   double *kept = solution;
   solution = const_cast<double *>(y);
   non_linear_complex_residual(omega, y, r);
   solution = kept;
}

namespace {
struct _COMPLEX_TRIAL {
   double          omega;
   int             n;
   const double   *dx;
   _SPARSE_MATRIX *matrix;
};
}  // namespace

static double complex_trial(const double *y, void *context) {
   const _COMPLEX_TRIAL *t = static_cast<const _COMPLEX_TRIAL *>(context);
   residual_at(t->omega, t->n, y, t->matrix, residual);
   return dot(2L * t->n, residual, t->dx);
}

double line_search_complex(double omega, int n, double *x, const double *dx,
                           _SYSTEM_EQUATION *equation) {
   _COMPLEX_TRIAL trial = {omega, n, dx, fresh_linear_matrix(equation)};
   const double   g0 = dot(2L * n, residual, dx);
   return search_along_step(2 * n, x, dx, g0, complex_trial, &trial);
}

// Moves the iterate by the increment dx; returns the step factor.
static double take_step(double omega, int n, const double *dx, _SYSTEM_EQUATION *equation) {
   const _NON_LINEAR_ITERATION *s = non_linear_iteration;
   if (!s->LINE_SEARCH) {
      axpy(2L * n, s->RELAXATION, dx, iterate);
      return s->RELAXATION;
   }
   axpy(2L * n, 1.0, dx, iterate);
   const double tau = line_search_complex(omega, n, iterate, dx, equation);
   if (s->RELAXATION != 1.0) axpy(2L * n, tau * (s->RELAXATION - 1.0), dx, iterate);
   return tau * s->RELAXATION;
}

// The largest flux-density change of the step, printed; 0 without CHECK_B.
static double flux_density_change(double omega, const double *dx, double step_factor) {
   const _NON_LINEAR_ITERATION *s = non_linear_iteration;
   if (s->CHECK_B == 0.0) return 0.0;
   int               count = 0;
   double            largest = 0.0;
   const _V_ELEMENT *element = nullptr;
   check_complex_dB_in_nonlinear_calculation(v_elements, no_v_elements, omega, dx, step_factor,
                                             s->CHECK_B, &count, &largest, &element);
   if (FILE *listing = listing_stream()) print_result_of_check_dB(listing, count, largest, element);
   return largest;
}

static void stop_on_non_finite_residual(const _CG_ITERATION *cg) {
   if (std::isfinite(cg->initial_error)) return;
   error_message("Residual have NaN");
   EXIT_WITH_DETAILED_MESSAGE(1, "Residual have NaN");
}

// One Newton iteration: the system of the iterate solved into dx.
static void solve_for_increment(double omega, int n, int k, double *rhs, double *dx,
                                _SYSTEM_EQUATION *equation) {
   _CG_ITERATION  *cg = cg_iteration;
   _SPARSE_MATRIX *matrix = fresh_linear_matrix(equation);
   copy(2L * n, p_RHS_vector, rhs);
   minus_product_of_complex_matrix_and_vector_for_symmetric_profile(n, matrix, iterate, rhs);
   if (real_form) assemble_non_linear_AC_newton_system(omega, matrix, rhs, &tangent_remainder);
   else assemble_non_linear_AC_matrix(omega, matrix, rhs, iterate);
   if (non_linear_iteration->LINE_SEARCH) copy(2L * n, rhs, residual);
   for (long i = 0; i < 2L * n; i++) dx[i] = 0.0;
   cg->update_lhs_norm = k == 1 ? 1 : 0;
   _ICCGstatus status = {0, 0.0, false};
   sparse_matrix_solver(matrix, rhs, dx, equation, cg, &status);
   stop_on_non_finite_residual(cg);
   if (real_form) solve_real_form_increment(matrix, rhs, dx, equation, &tangent_remainder);
}

static void report(bool converged, int iterations, double error) {
   if (!converged && non_linear_iteration->NO_ITERATIONS > 0)
      if (FILE *listing = listing_stream()) fputs("Max non_linear iteration.\n", listing);
   _addZDLOJson_TagTag2B("NEWTON", "CONVERGE", converged);
   _addZDLOJson_TagTag2I("NEWTON", "ITERATION", iterations);
   _addZDLOJson_TagTag2("NEWTON", "RESIDUAL", error);
}

// ---- saturating surface impedances ------------------------------------------------

// The linear part with the saturating impedances' terms at the iterate y.
static _SPARSE_MATRIX *impedance_system_at(double omega, const double *y,
                                           _SYSTEM_EQUATION *equation) {
   _SPARSE_MATRIX *matrix = fresh_linear_matrix(equation);
   add_impedance_terms(omega, matrix, matrix->profile, NONLINEAR_IMPEDANCE_TERMS, y);
   return matrix;
}

// |b - T(y) y| / |b| over the 2n real components.
static double relative_residual(int n, const double *b, const double *y, _SPARSE_MATRIX *matrix) {
   std::vector<double> r(b, b + 2L * n);
   minus_product_of_complex_matrix_and_vector_for_symmetric_profile(n, matrix, y, r.data());
   const double b2 = dot(2L * n, b, b), r2 = dot(2L * n, r.data(), r.data());
   return b2 > 0.0 ? std::sqrt(r2 / b2) : std::sqrt(r2);
}

// Both AC iterations: the stored linear matrix opened, the work vectors
// made and the right-hand side kept; returns the number of complex unknowns.
static int start_ac_iteration(const double *rhs, const _SYSTEM_EQUATION *equation) {
   const int n = total_no_unknowns > 0 ? total_no_unknowns : equation->no_unknowns;
   ffile_open(ffile_t_matrix, "r");
   cg_iteration->in_non_linear = 1;
   allocate_work_vectors(2ul * (unsigned long)(n > 0 ? n : 1));
   copy(2L * n, rhs, p_RHS_vector);
   return n;
}

// Each iterate is the solution of the system whose admittances the
// previous iterate gave, whatever NON_LINEAR_METHOD says: an increment
// added on top would count the step twice. Its error is the residual
// against the system of its own admittances, which the next iteration
// assembles anyway; the residual of the system that produced it would only
// repeat the solver's tolerance.
static double *loop_of_surface_impedance_iteration(double omega, double *rhs, double *x,
                                                   _SYSTEM_EQUATION *equation) {
   _NON_LINEAR_ITERATION *s = non_linear_iteration;
   _CG_ITERATION         *cg = cg_iteration;
   const int              n = start_ac_iteration(rhs, equation);
   bool            converged = false;
   int             iterations = 0;
   double          error = 0.0;
   _SPARSE_MATRIX *matrix = impedance_system_at(omega, x, equation);
   for (int k = 1; k <= s->NO_ITERATIONS; k++) {
      s->total_iterations++;
      copy(2L * n, p_RHS_vector, rhs);
      cg->update_lhs_norm = k == 1 ? 1 : 0;
      _ICCGstatus status = {0, 0.0, false};
      sparse_matrix_solver(matrix, rhs, x, equation, cg, &status);
      stop_on_non_finite_residual(cg);
      matrix = impedance_system_at(omega, x, equation);
      error = relative_residual(n, p_RHS_vector, x, matrix);
      if (FILE *listing = listing_stream()) {
         fprintf(listing, "Non_linear iteration No.%5d   error = %13.5e \n", k, error);
         fflush(listing);
      }
      iterations = k;
      const bool solved = cg->status != 0 || cg->iccg_conv > cg->error;
      if (k >= 2 && s->NON_LINEAR_CONV > error && solved) {
         converged = true;
         break;
      }
   }
   report(converged, iterations, error);
   cg->in_non_linear = 0;
   cg->update_lhs_norm = 1;
   return x;
}

double *loop_of_non_linear_AC_iteration(double omega, double *rhs, double *x,
                                        _SYSTEM_EQUATION *equation) {
   if (calculation.NON_LINEAR == 2) return loop_of_surface_impedance_iteration(omega, rhs, x, equation);
   check_phase_samples();
   _NON_LINEAR_ITERATION *s = non_linear_iteration;
   _CG_ITERATION         *cg = cg_iteration;
   const int              n = start_ac_iteration(rhs, equation);
   copy(2L * n, x, iterate);
   solution = iterate;
   real_form = non_linear_AC_needs_real_form(omega);
   if (real_form && tangent_remainder.values == nullptr)
      harmonic_remainder_make(&tangent_remainder);
   bool   converged = false;
   int    iterations = 0;
   double error = 0.0;
   for (int k = 1; k <= s->NO_ITERATIONS; k++) {
      s->total_iterations++;
      solve_for_increment(omega, n, k, rhs, x, equation);
      const double step_factor = take_step(omega, n, x, equation);
      solution = iterate;
      error = cg->initial_error;
      if (FILE *listing = listing_stream())
         fprintf(listing, "Non_linear iteration No.%5d   error = %13.5e \n", k, error);
      const double change = flux_density_change(omega, x, step_factor);
      if (s->CHECK_B_NEGATIVE) error = change;
      if (FILE *listing = listing_stream()) fflush(listing);
      iterations = k;
      if (k >= 2 && non_linear_iteration_converges(cg, step_factor, change)) {
         converged = true;
         iterations = k - 1;
         break;
      }
   }
   report(converged, iterations, error);
   cg->in_non_linear = 0;
   cg->update_lhs_norm = 1;
   return iterate;
}
