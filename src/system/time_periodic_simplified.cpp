// system/time_periodic_simplified.cpp
// The forms of the correction without a matrix.
//  - Option 1, the anti-periodic average: at the window end the solution
//    becomes half the difference of the window ends, p = -(x(0) + x(N)) / 2.
//  - Negative options, m phases: the phase unknowns are combined through
//    the +-1 phase matrix at both window ends; the correction is spread as
//    the mean over each phase.
//  - Option 3, three phases in the rotating dq0 frame at the fundamental
//    frequency: the drift of d and q over the window becomes a correction
//    of the phase unknowns; once a correction more than doubles the squared
//    norm of the one before (from the fourth window on) the form stops
//    correcting.
//  - Other positive options only keep the window cycle.
// Every correction is written to "time_correction_solutions" as the change
// it made to the solution (a stopped form's as zeros), so that
// post-processing adds to a window end what the run added.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/time_periodic_correction.h"
#include "system/time_periodic_correction.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const double TWO_PI = 6.283185307179586;

int unknowns(const _TIME_PERIODIC_CORRECTION *c) { return c->equation->no_unknowns; }

bool average_form(const _TIME_PERIODIC_CORRECTION *c) { return c->TP_EEC_OPTION == 1; }
bool phase_form(const _TIME_PERIODIC_CORRECTION *c) { return c->TP_EEC_OPTION < 0; }
bool three_phase_form(const _TIME_PERIODIC_CORRECTION *c) { return c->TP_EEC_OPTION == 3; }
bool polyphase(const _TIME_PERIODIC_CORRECTION *c) { return phase_form(c) || three_phase_form(c); }

void clear(int n, double *v) {
   for (int i = 0; i < n; i++) v[i] = 0.0;
}

// ---- walks over the correspondence ------------------------------------------------------------

// visit(a, b, u, v): every target phase a, source phase b and entry whose
// unknowns u (of phase a) and v (of phase b) are both valid.
template <typename VISIT>
void for_each_phase_pair(const _POLYNOMINAL_INDEX *index, VISIT visit) {
   if (index == nullptr || index->potential_index == nullptr) return;
   const int m = index->no_phases;
   for (int a = 0; a < m; a++)
      for (int b = 0; b < m; b++)
         for (int e = 0; e < index->entries_per_phase; e++) {
            const long u = index->potential_index[a][e], v = index->potential_index[b][e];
            if (u >= 0 && v >= 0) visit(a, b, u, v);
         }
}

double sign_of(const _TIME_PERIODIC_CORRECTION *c, long unknown) {
   return c->rotor_potential_index != nullptr ? c->rotor_potential_index[unknown] : 1.0;
}

double phase_matrix(const _POLYNOMINAL_INDEX *index, int row, int column) {
   return index->matrix0[row * index->no_phases + column];
}

void set_dq0_matrix(_POLYNOMINAL_INDEX *index, double t) {
   if (index->matrix0 != nullptr && index->no_phases == 3)
      dq0_matrix(TWO_PI * index->fundamental_frequency * t, index->matrix0);
}

// p[u] += factor s(v) M[a][b] x[v] (M transposed when `transposed`).
void add_phase_products(_TIME_PERIODIC_CORRECTION *c, double factor, bool transposed,
                        const double *x) {
   const _POLYNOMINAL_INDEX *index = c->polynominal_index;
   if (index->matrix0 == nullptr) return;
   for_each_phase_pair(index, [&](int a, int b, long u, long v) {
      const double entry = transposed ? phase_matrix(index, b, a) : phase_matrix(index, a, b);
      c->p[u] += factor * sign_of(c, v) * entry * x[v];
   });
}

// Every valid entry of a phase takes the phase's mean of p.
void spread_phase_means(_TIME_PERIODIC_CORRECTION *c) {
   _POLYNOMINAL_INDEX *index = c->polynominal_index;
   if (index->potential_index == nullptr) return;
   for (int a = 0; a < index->no_phases; a++) {
      const long *entries = index->potential_index[a];
      double      sum = 0.0;
      int         count = 0;
      for (int e = 0; e < index->entries_per_phase; e++)
         if (entries[e] >= 0) sum += c->p[entries[e]], count++;
      index->sum_solution[a] = count > 0 ? sum / count : 0.0;
      for (int e = 0; e < index->entries_per_phase; e++)
         if (entries[e] >= 0) c->p[entries[e]] = index->sum_solution[a];
   }
}

// The dq drift p over the window, turned into the correction of the
// phase unknowns: divided by the angle the frame turned per window, turned
// a quarter, and taken back through the transposed dq0 matrix at t.
void apply_three_phase_drift(_TIME_PERIODIC_CORRECTION *c, double t, double *x) {
   _POLYNOMINAL_INDEX *index = c->polynominal_index;
   if (index->potential_index == nullptr || index->no_phases != 3) return;
   const double turn = time_controls.time_control[0].DELTA_TIME * TWO_PI *
                       index->fundamental_frequency * c->N_CORRECT;
   const long *const *pi = index->potential_index;
   for (int a = 0; a < 2; a++)
      for (int e = 0; e < index->entries_per_phase; e++)
         if (pi[a][e] >= 0) c->p2[pi[a][e]] = c->p[pi[a][e]] / turn;
   for (int e = 0; e < index->entries_per_phase; e++) {
      const long u0 = pi[0][e], u1 = pi[1][e], u2 = pi[2][e];
      if (u0 < 0 || u1 < 0 || u2 < 0) continue;
      c->p[u0] = c->p2[u1];
      c->p[u1] = -c->p2[u0];
      c->p[u2] = 0.0;
   }
   set_dq0_matrix(index, t);
   const int n = unknowns(c);
   clear(n, c->p2);
   for_each_phase_pair(index, [&](int a, int b, long u, long v) {
      c->p2[u] += sign_of(c, u) * phase_matrix(index, b, a) * c->p[v];
   });
   // What the record keeps is what the field was given: the rotated drift
   // has the same norm (the d and q rows are orthonormal), so the stop rule
   // reads the same.
   for (int i = 0; i < n; i++) {
      x[i] += c->p2[i];
      c->p[i] = c->p2[i];
   }
}

// ---- the window ---------------------------------------------------------------------------

void first_use(_TIME_PERIODIC_CORRECTION *c) {
   _POLYNOMINAL_INDEX *index = c->polynominal_index;
   if (!polyphase(c) || index == nullptr || index->sum_solution != nullptr) return;
   index->sum_solution = static_cast<double *>(
       CALLOC((unsigned long)index->no_phases, sizeof(double), "polynominal_index->sum_solution"));
   if (three_phase_form(c) && c->p2 == nullptr)
      c->p2 = real_allocate((unsigned long)unknowns(c), "correction->p2");
}

void start_window(_TIME_PERIODIC_CORRECTION *c, double t, const double *x) {
   const int n = unknowns(c);
   c->no_corrections++;
   if (average_form(c)) {
      memcpy(c->previous_p, c->p, sizeof(double) * (size_t)n);
      for (int i = 0; i < n; i++) c->p[i] = -0.5 * x[i];
   } else if (phase_form(c)) {
      clear(n, c->p);
      add_phase_products(c, -0.5, false, x);
   } else if (three_phase_form(c)) {
      clear(n, c->p);
      set_dq0_matrix(c->polynominal_index, t);
      add_phase_products(c, -1.0, false, x);
   }
   if (c->N_BACK == c->N_CORRECT) memcpy(c->backward, x, sizeof(double) * (size_t)n);
   c->step_in_window = 1;
}

void add_to(int n, const double *base, const double *p, double *x) {
   for (int i = 0; i < n; i++) x[i] = base[i] + p[i];
}

void correct(_TIME_PERIODIC_CORRECTION *c, double t, double *x) {
   const int n = unknowns(c);
   if (average_form(c)) {
      for (int i = 0; i < n; i++) c->p[i] -= 0.5 * x[i];
   } else if (phase_form(c)) {
      add_phase_products(c, -0.5, true, x);
   } else if (three_phase_form(c)) {
      set_dq0_matrix(c->polynominal_index, t);
      add_phase_products(c, 1.0, false, x);
   }
   if (c->N_BACK != 0) {
      add_to(n, c->backward, c->p, x);
      return;
   }
   if (average_form(c)) add_to(n, x, c->p, x);
   if (phase_form(c)) {
      spread_phase_means(c);
      add_to(n, x, c->p, x);
   }
   if (three_phase_form(c)) apply_three_phase_drift(c, t, x);
}

double squared_norm(const _TIME_PERIODIC_CORRECTION *c) {
   double norm2 = 0.0;
   for (int i = 0; i < unknowns(c); i++) norm2 += c->p[i] * c->p[i];
   return norm2;
}

// The three-phase stop rule: from the fourth window on, a correction whose
// squared norm is more than twice the one before ends the corrections. It
// is applied all the same, so it is the record written; then p is cleared.
bool stops_growing_correction(_TIME_PERIODIC_CORRECTION *c, double norm2) {
   if (!three_phase_form(c) || c->no_corrections <= 3) return false;
   if (!(c->last_norm2 > 0.0 && norm2 / 2.0 > c->last_norm2)) return false;
   write_time_periodic_correction(c);
   clear(unknowns(c), c->p);
   c->converged = 1;
   return true;
}

void report_norm(double norm2) {
   if (FILE *check = check_stream()) {
      fprintf(check, "   Simplified TP-EEC norm2 = %e\n", norm2);
      fflush(check);
   }
}

int converged_call(_TIME_PERIODIC_CORRECTION *c) {
   if (FILE *check = check_stream()) {
      fputs("   Converge Simplified TP-EEC. no need to correct anymore\n", check);
      fflush(check);
   }
   if (c->step_in_window == c->N_CORRECT) {
      clear(unknowns(c), c->p);
      write_time_periodic_correction(c);
      c->step_in_window = 0;
   }
   c->step_in_window++;
   return 0;
}

}  // namespace

int simplified_time_periodic_correction_exec(double t, double dt, double *x, double *,
                                             _SYSTEM_EQUATION *, TIME_CONTROLS *time_controls) {
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (c->converged) return converged_call(c);
   first_use(c);
   const int k = c->step_in_window, N = c->N_CORRECT;
   if (k == 0) {
      start_window(c, t, x);
      return 0;
   }
   if (k < N) {
      if (c->N_BACK != 0 && k == N - c->N_BACK)
         memcpy(c->backward, x, sizeof(double) * (size_t)unknowns(c));
      c->step_in_window = k + 1;
      return 0;
   }
   correct(c, t, x);
   const double norm2 = squared_norm(c);
   const bool   written = stops_growing_correction(c, norm2);
   c->last_norm2 = norm2;
   report_norm(norm2);
   if (!written) write_time_periodic_correction(c);
   c->step_in_window = 0;
   if (c->N_BACK != 0) return set_time_back_after_correction(c, dt, time_controls);
   start_window(c, t, x);
   return 0;
}
