// main/non_linear_iteration.cpp
// The step's right-hand side is kept aside and restored at every
// iteration; the matrix is read anew from the work file instead of kept in
// a second copy. The Newton system is (T + theta K) dx = b - T x - theta f,
// so the error the solver measures at its zero start is the relative
// Newton residual of the current solution. A network's switches and
// variable resistors are added to every matrix read; its non-linear
// elements add their Newton terms, or for the fixed-point methods their
// tangent lines, in every iteration of a transient run.
#include "main/non_linear_iteration.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "json/libZDLOJson.h"
#include "material/bh_curve.h"
#include "material/jiles_atherton.h"
#include "material/material.h"
#include "material/play_model.h"
#include "material/play_model_material.h"
#include "material/magnet_non_linear.h"
#include "material/magnetization.h"
#include "material/t_depend_sigma.h"
#include "system/theta_matrices.h"
#include "matrix/matrix_products.h"
#include "matrix/non_linear_assembly.h"
#include "matrix/non_linear_element.h"
#include "matrix/ordering.h"
#include "matrix/sliding_face_matrix.h"
#include "matrix/sparse_matrix.h"
#include "mesh/sliding_faces.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/initial_residual.h"
#include "solver/matrix_refill.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "system/theta_matrices.h"
#include "source/network.h"
#include "source/source_amplitudes.h"
#include "utility/allocate.h"
#include "utility/clock.h"
#include "utility/exit.h"
#include "utility/files.h"

static double *delta_solution = nullptr, *p_RHS_vector = nullptr, *residual = nullptr,
              *norm_vector = nullptr, *non_linear_max_iterations_solution = nullptr;

static _NON_LINEAR_TIMES times = {0.0, 0.0, 0.0, 0.0};
static _StopWatch       *network_watch = nullptr;

void count_network_assembly_in(_StopWatch *watch) { network_watch = watch; }

_NON_LINEAR_TIMES non_linear_iteration_times() { return times; }

// Adds the seconds since start to a part and restarts the clock.
static void lap(std::chrono::steady_clock::time_point *start, double *part) {
   const auto now = std::chrono::steady_clock::now();
   *part += std::chrono::duration<double>(now - *start).count();
   *start = now;
}

static bool non_linear_network();
// Newton may cycle across the kink of a network diode: the best iterate is
// kept, as it is for asymmetric systems.
static bool keeps_best_iterate() { return matrix_asymmetry || non_linear_network(); }

static void allocate_work_vectors(int n) {
   if (delta_solution != nullptr) return;
   const _NON_LINEAR_ITERATION *s = non_linear_iteration;
   const unsigned long size = (unsigned long)(n > 0 ? n : 1);
   delta_solution = double_allocate(size, "solution in  loop_of_non_linear_iteration");
   p_RHS_vector = double_allocate(size, "RHS_vector in  loop_of_non_linear_iteration");
   if (s->LINE_SEARCH) residual = double_allocate(size, "residual");
   if (s->DELTA_A == 0) norm_vector = double_allocate(size, "norm_vector");
   if (keeps_best_iterate())
      non_linear_max_iterations_solution =
          double_allocate(size, "min_solution in  loop_of_non_linear_iteration");
}

void free_non_linear_iteration() {
   FREE(&delta_solution, "delta_solution");
   FREE(&p_RHS_vector, "p_RHS_vector");
   FREE(&residual, "residual");
   FREE(&norm_vector, "norm_vector");
   FREE(&non_linear_max_iterations_solution, "min_solution for nonlinear");
}

static void copy(int n, const double *from, double *to) {
   for (int i = 0; i < n; i++) to[i] = from[i];
}

static double dot(int n, const double *a, const double *b) {
   double sum = 0.0;
   for (int i = 0; i < n; i++) sum += a[i] * b[i];
   return sum;
}

static bool parallel_assembly() { return parallel_type == 1 && parallelFlag && parallelOption == 0; }

static bool newton() { return non_linear_iteration->NON_LINEAR_METHOD == NEWTON_METHOD; }

static bool non_linear_materials() { return calculation.NON_LINEAR != 0; }

// The step's time and length, for the network terms.
namespace {
struct _STEP_TIME {
   double t, dt;
};
}  // namespace
static _STEP_TIME step_time = {0.0, 0.0};

static bool non_linear_network() {
   return network != nullptr && calculation.network_non_linear != 0 && calculation.STATIC == 0;
}
static double network_factor() { return -theta_method_theta * theta_network * step_time.dt; }

// Both storages: the asymmetric kernel takes the lower and upper arrays.
static void minus_matrix_product(int n, _SPARSE_MATRIX *matrix, const double *x, double *y) {
   minus_product_of_matrix_and_vector_for_symmetric_profile(n, matrix, x, y);
}

// Every motion is placed before the iteration: rotor meshes have their
// block of the face unknowns set for the step's position, and a strongly
// coupled mechanical system iterates around the whole loop, so each of its
// positions gets its block before the loop starts. The refill puts the
// block's values of that position back (solver/matrix_refill.h): what the
// last solve scaled and the last iteration's non-linear elements added
// there is gone, in every iteration and in the line search.
static _SPARSE_MATRIX *fresh_linear_matrix(_SYSTEM_EQUATION *equation) {
   _SPARSE_MATRIX *matrix = with_deformed_elements(t_matrix_read(equation),
                                                   equation->r_matrix_nonlinear);
   matrix->scaled = 0;
   matrix->preconditioned = 0;
   if (apply_nonconformal_mesh == 2)
      set_matrix_with_disconnect_variables_on_nonconformal_faces(&nonconformal_faces, matrix);
   if (calculation.STATIC == 0) add_moving_coil_terms(matrix, step_time.dt);
   if (calculation.STATIC == 0 && network != nullptr && network->time_dependent_elements != 0)
      assemble_time_dependent_matrix_by_network(matrix, step_time.t, network_factor());
   // The stored T lacks the conductors that follow their temperatures.
   if (calculation.TEMP_DEPEND != 0)
      assemble_non_linear_r_matrix(matrix, equation->r_matrix, equation->r_matrix_nonlinear,
                                   step_time.dt);
   return matrix;
}

// The terms of the network's non-linear elements at x (the right-hand side
// alone when matrix is null): Newton's residual form, or the tangent line
// of each law when the solve gives the new solution itself.
static void assemble_network(_SPARSE_MATRIX *matrix, double *rhs, const double *x) {
   if (!non_linear_network()) return;
   if (network_watch != nullptr) startWatch(network_watch);
   (newton() ? assemble_nonlinear_matrix_by_network : assemble_nonlinear_fixed_point_by_network)(
       matrix, rhs, x, step_time.t, network_factor());
   if (network_watch != nullptr) stopWatch(network_watch);
}

// ---- the assembly of one iteration -------------------------------------------------------

static void assemble(_SPARSE_MATRIX *matrix, double *rhs, const double *x) {
   const double theta = theta_method_theta;
   const bool parallel = parallel_assembly() && non_linear_threads.threads >= 2;
   if (matrix_asymmetry) {
      if (parallel)
         assemble_non_linear_asymmetric_matrix_openmp(matrix, rhs, x, theta, -theta);
      else
         assemble_non_linear_asymmetric_matrix(matrix, rhs, x, theta, -theta);
   } else if (non_linear_iteration->NON_LINEAR_METHOD == FIXED_POINT_METHOD) {
      assemble_fixed_point_matrix_and_vector(matrix, rhs, x, theta, -theta);
   } else if (parallel) {
      assemble_non_linear_matrix_openmp(matrix, rhs, x, theta, -theta);
   } else {
      assemble_non_linear_matrix(matrix, rhs, x, theta, -theta);
   }
}

// The first assembly of a step still sees the last converged field: the
// hysteresis states and the irreversible magnets' working points move on
// from it, once per step.
static void assemble_renewing_states(bool first, _SPARSE_MATRIX *matrix, double *rhs,
                                     const double *x) {
   const bool magnets = first && MagnetNonlinearFlag != 0;
   if (first) set_J_A_renewal(1);
   if (first) setPlayModelrenewal(1);
   if (magnets) set_Magnet_nonlinear_renewal(1);
   assemble(matrix, rhs, x);
   set_J_A_renewal(0);
   setPlayModelrenewal(0);
   if (magnets) set_Magnet_nonlinear_renewal(0);
}

// The play-model materials integrate their history in coarse sub-steps
// until the test first passes, then in fine ones until it passes again.
static void start_play_model_phases() {
   if (PlayModelFlag != 0 && PlayModelConvFlag == 1) PlayModelConvFlag = 0;
}

static bool coarse_phase_ends() {
   if (PlayModelFlag == 0 || PlayModelConvFlag != 0) return false;
   PlayModelConvFlag = 1;
   return true;
}

// ---- the line search -----------------------------------------------------------------------

// (rhs - matrix y - theta f(y)) . dx, the element vectors read at y.
static double projected_residual(int n, const double *y, const double *dx, _SPARSE_MATRIX *matrix,
                                 const double *rhs, double *work) {
   copy(n, rhs, work);
   if (newton()) minus_matrix_product(n, matrix, y, work);
   if (non_linear_materials()) {
      solution = const_cast<double *>(y);
      (parallel_assembly() ? non_linear_residual_openmp : non_linear_residual)(y, work);
   }
   assemble_network(nullptr, work, y);
   return dot(n, work, dx);
}

static void tau_line(double tau, double g) {
   if (FILE *check = check_stream()) fprintf(check, "tau= %12.4e  residual= %12.4e\n", tau, g);
}

static void axpy(int n, double a, const double *dx, double *x) {
   for (int i = 0; i < n; i++) x[i] += a * dx[i];
}

double search_along_step(int n, double *x, const double *dx, double g0,
                         PROJECTED_RESIDUAL projected, void *context) {
   tau_line(0.0, g0);
   if (g0 == 0.0) return 0.0;
   axpy(n, -0.5, dx, x);
   const double g1 = projected(x, context);
   tau_line(0.5, g1);
   axpy(n, 0.5, dx, x);
   const double g2 = projected(x, context);
   tau_line(1.0, g2);
   const double sign = g0 < 0.0 ? -1.0 : 1.0, m = std::fabs(g0), a = sign * g1, b = sign * g2;
   double h = 1.0;
   if (a < 0.0 && !(a < -10.0 * m)) h = 0.5 * m / (m - a);
   else if (a >= 0.0 && a < m && b < a) h = 0.5 + 0.5 * a / (a - b);
   const double tau = h < 0.1 ? 0.1 : h > 2.0 ? 2.0 : h;
   axpy(n, tau - 1.0, dx, x);
   if (FILE *check = check_stream()) fprintf(check, "searched tau= %12.4e\n\n", tau);
   if (FILE *listing = listing_stream()) fprintf(listing, "searched tau= %12.4e\n", tau);
   return tau;
}

namespace {
struct _REAL_TRIAL {
   int             n;
   const double   *dx;
   _SPARSE_MATRIX *matrix;
   const double   *rhs;
};
}  // namespace

static double real_trial(const double *y, void *context) {
   const _REAL_TRIAL *t = static_cast<const _REAL_TRIAL *>(context);
   return projected_residual(t->n, y, t->dx, t->matrix, t->rhs, residual);
}

// x holds x_old + dx; residual the Newton residual at x_old.
static double line_search(int n, double *x, const double *dx, _SPARSE_MATRIX *matrix,
                          const double *rhs) {
   _REAL_TRIAL trial = {n, dx, matrix, rhs};
   return search_along_step(n, x, dx, dot(n, residual, dx), real_trial, &trial);
}

// ---- the early test ------------------------------------------------------------------------

bool check_residual(_SPARSE_MATRIX *matrix, double *rhs, double *x, _SYSTEM_EQUATION *equation,
                    _CG_ITERATION *cg) {
   const int n = equation->no_unknowns;
   double *reference = non_linear_iteration->DELTA_A == 0 && cg->norm_vector != nullptr
                           ? cg->norm_vector
                           : rhs;
   const bool scaled = !equation->complex && matrix->scaling == 1 && matrix->scaled == 1;
   if (scaled)
      for (int i = 0; i < n; i++) reference[i] *= matrix->D[i];
   const double N = dot(n, reference, reference);
   if (scaled)
      for (int i = 0; i < n; i++) reference[i] /= matrix->D[i];
   const double relative = N > 0.0 ? std::sqrt(calculate_residual(matrix, rhs, x, equation, cg) / N)
                                   : 0.0;
   if (!(non_linear_iteration->NON_LINEAR_CONV > relative) || initial_solution_no == -1 ||
       time_controls.step < 2)
      return false;
   if (FILE *listing = listing_stream())
      fprintf(listing, "Non_linear iteration No.%5d   error = %13.5e \n", 0, relative);
   // The step files this error, not the one of the last solve.
   cg->initial_error = relative;
   cg->update_lhs_norm = 0;
   recover_renumbering(n, matrix, x, equation->works);
   return true;
}

// ---- the loop ------------------------------------------------------------------------------

// The longest cycle of states the iteration looks for, plus one.
static constexpr int CYCLE_WINDOW = 5;

namespace {
// What one call keeps from iteration to iteration.
struct _LOOP_STATE {
   int    k;
   double step_factor;
   double change;           // flux-density change (dB test) or fixed-point change
   double best_value;       // asymmetric systems
   int    best_iteration;
   bool   converged;
   int    reported;         // iteration count of the summary
   double errors[CYCLE_WINDOW];   // the last errors, newest first
   bool   own_slopes;       // steep B-H segments take their own slope
};
}  // namespace

static void update_solution(int n, double *x, _SPARSE_MATRIX **matrix, _SYSTEM_EQUATION *equation,
                            _LOOP_STATE *state) {
   const _NON_LINEAR_ITERATION *s = non_linear_iteration;
   double *dx = delta_solution;
   switch (s->NON_LINEAR_METHOD) {
      case NEWTON_METHOD:
         if (s->LINE_SEARCH && non_linear_materials()) {
            axpy(n, 1.0, dx, x);
            *matrix = fresh_linear_matrix(equation);
            const double tau = line_search(n, x, dx, *matrix, p_RHS_vector);
            if (s->RELAXATION != 1.0) axpy(n, tau * (s->RELAXATION - 1.0), dx, x);
            state->step_factor = tau * s->RELAXATION;
         } else {
            axpy(n, s->RELAXATION, dx, x);
         }
         solution = x;
         return;
      case FIXED_POINT_METHOD: {
         double largest = 0.0;
         for (int i = 0; i < n; i++) {
            const double d = dx[i] - x[i];
            x[i] = dx[i];
            dx[i] = d;
            largest = std::fmax(largest, std::fabs(d));
         }
         state->change = largest;
         return;
      }
   }
}

static void remember_best(int n, const double *x, double value, int iteration,
                          _LOOP_STATE *state) {
   state->best_value = value;
   state->best_iteration = iteration;
   copy(n, x, non_linear_max_iterations_solution);
}

static void print_iteration_line(int k, double error, double fixed_point_error) {
   FILE *listing = listing_stream();
   if (listing == nullptr) return;
   if (non_linear_iteration->NON_LINEAR_METHOD == FIXED_POINT_METHOD)
      fprintf(listing,
              "Non_linear iteration No.%5d   error = %13.5e   Fixed-Point error = %13.5e \n", k,
              error, fixed_point_error);
   else
      fprintf(listing, "Non_linear iteration No.%5d   error = %13.5e \n", k, error);
}

static void check_flux_density_change(_LOOP_STATE *state) {
   const _NON_LINEAR_ITERATION *s = non_linear_iteration;
   if (!non_linear_materials() || s->CHECK_B == 0.0) return;
   int               count = 0;
   double            largest = 0.0;
   const _V_ELEMENT *element = nullptr;
   check_dB_in_nonlinear_calculation(v_elements, no_v_elements, delta_solution, state->step_factor,
                                     s->CHECK_B, &count, &largest, &element);
   if (FILE *listing = listing_stream()) print_result_of_check_dB(listing, count, largest, element);
   state->change = largest;
}

bool non_linear_iteration_converges(const _CG_ITERATION *cg, double step_factor, double change) {
   const _NON_LINEAR_ITERATION *s = non_linear_iteration;
   const double error = cg->initial_error, final_error = cg->error;
   const bool passes = s->CHECK_B_NEGATIVE ? step_factor * s->CHECK_B > change
                                           : s->NON_LINEAR_CONV > error;
   if (passes)
      return cg->iccg_conv > final_error || cg->status != 1 || final_error == error;
   // A failed solve that gave back its start leaves the error where it was.
   return final_error == error && cg->status == -1;
}

static bool converges(const _CG_ITERATION *cg, const _LOOP_STATE &state) {
   return non_linear_iteration_converges(cg, state.step_factor, state.change);
}

static double measure(const _CG_ITERATION *cg, const _LOOP_STATE &state) {
   return non_linear_iteration->CHECK_B_NEGATIVE ? state.change : cg->initial_error;
}

static void report_unconverged(int n, double *x, const _LOOP_STATE &state) {
   FILE *listing = listing_stream();
   if (listing != nullptr) fputs("Max non_linear iteration.\n", listing);
   if (!keeps_best_iterate() || state.best_iteration == 0) return;
   if (listing != nullptr) {
      if (non_linear_iteration->CHECK_B_NEGATIVE)
         fprintf(listing, "Non_linear iteration No.%5d   Max delta B = %11.2e\n",
                 state.best_iteration, state.best_value);
      else
         fprintf(listing, "Non_linear iteration No.%5d   error = %13.5e \n", state.best_iteration,
                 state.best_value);
   }
   copy(n, non_linear_max_iterations_solution, x);
}

// Newton whose matrix takes another slope than the residual's (a B-H segment
// steeper than vacuum gets vacuum's) can run round a closed cycle of a few
// states for ever: the errors then repeat after swinging over a decade or
// more. Once that is seen, the rest of the step's matrices take such
// segments' own slopes. An iteration that makes progress never repeats an
// error after such a swing, and a curve without such segments is not
// changed by it, so converging runs and valid curves are untouched.
static bool errors_run_round_a_cycle(const double *errors, int known) {
   for (int period = 2; period < CYCLE_WINDOW && period < known; period++) {
      double lowest = errors[0], highest = errors[0];
      for (int j = 1; j <= period; j++) {
         lowest = std::fmin(lowest, errors[j]);
         highest = std::fmax(highest, errors[j]);
      }
      if (std::fabs(errors[0] - errors[period]) <= 1e-4 * errors[0] && highest > 10.0 * lowest)
         return true;
   }
   return false;
}

static void leave_cycles(double error, _LOOP_STATE *state) {
   for (int j = CYCLE_WINDOW - 1; j > 0; j--) state->errors[j] = state->errors[j - 1];
   state->errors[0] = error;
   if (state->own_slopes || !newton() || !non_linear_materials() ||
       !errors_run_round_a_cycle(state->errors, state->k))
      return;
   state->own_slopes = true;
   give_steep_segments_their_own_slope(true);
   if (FILE *listing = listing_stream())
      fprintf(listing,
              "Non_linear iteration No.%5d   repeats an earlier error: B-H segments steeper than "
              "vacuum take their own slope.\n",
              state->k);
}

void loop_of_non_linear_iteration(int /*no_unknowns*/, int n, double *rhs, double *x, double *t,
                                  double *dt, double, _SYSTEM_EQUATION *equation,
                                  double *previous_solution, _SOLVE_OUTCOMES *outcomes) {
   step_time = {*t, *dt};
   _NON_LINEAR_ITERATION *s = non_linear_iteration;
   _CG_ITERATION         *cg = cg_iteration;
   cg->in_non_linear = 1;
   allocate_work_vectors(n);
   solution = x;
   pre_solution = previous_solution;
   copy(n, rhs, p_RHS_vector);
   cg->update_lhs_norm = 1;
   _LOOP_STATE state = {0, s->RELAXATION, 0.0, 100.0, 0, false, 0, {}, false};
   double      last_error = 0.0;
   start_play_model_phases();
   for (int i = 0; i < s->NO_ITERATIONS; i++) {
      state.k = i + 1;
      state.step_factor = s->RELAXATION;
      s->total_iterations++;
      auto            clock = std::chrono::steady_clock::now();
      _SPARSE_MATRIX *matrix = fresh_linear_matrix(equation);
      lap(&clock, &times.matrix_read);
      copy(n, p_RHS_vector, rhs);
      if (i == 0 && s->DELTA_A == 0) copy(n, rhs, norm_vector);
      if (newton()) {
         if (i == 0)
            Initial_residual(matrix, rhs, x, cg->periodic_initial_value, equation, cg);
         minus_matrix_product(n, matrix, x, rhs);
      }
      lap(&clock, &times.matrix_read);
      if (non_linear_materials()) assemble_renewing_states(i == 0, matrix, rhs, x);
      assemble_network(matrix, rhs, x);
      lap(&clock, &times.assembly);
      if (s->LINE_SEARCH) copy(n, rhs, residual);
      if (newton())
         for (int j = 0; j < n; j++) delta_solution[j] = 0.0;
      else
         copy(n, x, delta_solution);
      if (i == 0) {
         cg->update_lhs_norm = 1;
         if (s->DELTA_A == 0) cg->norm_vector = norm_vector;
      } else {
         cg->update_lhs_norm = 0;
      }
      if (i == 0 && s->CHECK_B == 0.0 &&
          check_residual(matrix, rhs, delta_solution, equation, cg) && !coarse_phase_ends()) {
         state.converged = true;
         state.reported = 0;
         last_error = cg->initial_error;
         break;
      }
      _ICCGstatus status = {0, 0.0, false};
      lap(&clock, &times.assembly);
      sparse_matrix_solver(matrix, rhs, delta_solution, equation, cg, &status);
      lap(&clock, &times.solve);
      record_solve_outcome(status, outcomes);
      if (!std::isfinite(cg->initial_error)) {
         error_message("Residual have NaN");
         EXIT_WITH_DETAILED_MESSAGE(1, "Residual have NaN");
      }
      // The solver's first error is the residual of x as it stands.
      if (!matrix_asymmetry && keeps_best_iterate() && measure(cg, state) < state.best_value)
         remember_best(n, x, measure(cg, state), state.k, &state);
      update_solution(n, x, &matrix, equation, &state);
      lap(&clock, &times.line_search);
      const double fixed_point_error = state.change;
      print_iteration_line(state.k, cg->initial_error, fixed_point_error);
      leave_cycles(cg->initial_error, &state);
      check_flux_density_change(&state);
      last_error = cg->initial_error;
      if (matrix_asymmetry && measure(cg, state) < state.best_value)
         remember_best(n, x, measure(cg, state), state.k, &state);
      if (FILE *listing = listing_stream()) fflush(listing);
      if (converges(cg, state) && !coarse_phase_ends()) {
         state.converged = true;
         state.reported = state.k - 1;
         break;
      }
      if (state.k == s->NO_ITERATIONS) {
         report_unconverged(n, x, state);
         state.reported = s->NO_ITERATIONS;
      }
   }
   if (state.own_slopes) give_steep_segments_their_own_slope(false);
   solution = x;
   cg->in_non_linear = 0;
   cg->norm_vector = nullptr;
   cg->update_lhs_norm = 1;
   double result = s->CHECK_B_NEGATIVE ? state.change : last_error;
   if (!state.converged && keeps_best_iterate() && s->NO_ITERATIONS > 0) result = state.best_value;
   _addZDLOJson_TagTag2B("NEWTON", "CONVERGE", state.converged);
   _addZDLOJson_TagTag2I("NEWTON", "ITERATION", state.reported);
   _addZDLOJson_TagTag2("NEWTON", "RESIDUAL", result);
}
