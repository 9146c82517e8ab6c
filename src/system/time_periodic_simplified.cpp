// system/time_periodic_simplified.cpp
// The forms of the correction without a matrix. Option 1 takes the
// anti-periodic average: at the window end the solution becomes half the
// difference of the window ends, p = -(x(0) + x(N)) / 2. The polyphase
// forms relate the unknowns of phase regions; without a sliding rotor
// their correspondence stays empty (the periodic three-phase form and the
// source form are not part of this build), so they keep the window cycle,
// write zero corrections and change nothing. Other positive options only
// keep the window cycle.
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

int unknowns(const _TIME_PERIODIC_CORRECTION *c) { return c->equation->no_unknowns; }

bool average_form(const _TIME_PERIODIC_CORRECTION *c) { return c->TP_EEC_OPTION == 1; }
bool polyphase_form(const _TIME_PERIODIC_CORRECTION *c) { return c->TP_EEC_OPTION < 0; }

void start_window(_TIME_PERIODIC_CORRECTION *c, const double *x) {
   const int n = unknowns(c);
   c->no_corrections++;
   if (average_form(c)) {
      memcpy(c->previous_p, c->p, sizeof(double) * (size_t)n);
      for (int i = 0; i < n; i++) c->p[i] = -0.5 * x[i];
   } else if (polyphase_form(c)) {
      for (int i = 0; i < n; i++) c->p[i] = 0.0;
   }
   if (c->N_BACK == c->N_CORRECT) memcpy(c->backward, x, sizeof(double) * (size_t)n);
   c->step_in_window = 1;
}

void correct(_TIME_PERIODIC_CORRECTION *c, double *x) {
   const int n = unknowns(c);
   if (average_form(c))
      for (int i = 0; i < n; i++) c->p[i] -= 0.5 * x[i];
   const double *base = c->N_BACK != 0 ? c->backward : x;
   if (average_form(c) || c->N_BACK != 0)
      for (int i = 0; i < n; i++) x[i] = base[i] + c->p[i];
}

void report_norm(_TIME_PERIODIC_CORRECTION *c) {
   double norm2 = 0.0;
   for (int i = 0; i < unknowns(c); i++) norm2 += c->p[i] * c->p[i];
   c->last_norm2 = norm2;
   if (FILE *check = check_stream()) {
      fprintf(check, "   Simplified TP-EEC norm2 = %e\n", norm2);
      fflush(check);
   }
}

}  // namespace

void set_polynominal_rotor_potential_index(_TIME_PERIODIC_CORRECTION *c, int, int,
                                           const _V_ELEMENT *) {
   const _POLYNOMINAL_INDEX *index = c->polynominal_index;
   if (index != nullptr && index->source_correction != 0)
      stop_not_built("the source form of the polyphase time-periodic correction");
   if (c->TP_EEC_OPTION == 3) stop_not_built("the three-phase time-periodic correction");
   FREE(&c->rotor_potential_index, "rotor_potential_index");
}

int simplified_time_periodic_correction_exec(double, double dt, double *x, double *,
                                             _SYSTEM_EQUATION *, TIME_CONTROLS *time_controls) {
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   const int k = c->step_in_window, N = c->N_CORRECT;
   if (k == 0) {
      start_window(c, x);
      return 0;
   }
   if (k < N) {
      if (c->N_BACK != 0 && k == N - c->N_BACK)
         memcpy(c->backward, x, sizeof(double) * (size_t)unknowns(c));
      c->step_in_window = k + 1;
      return 0;
   }
   correct(c, x);
   report_norm(c);
   write_time_periodic_correction(c);
   c->step_in_window = 0;
   if (c->N_BACK != 0) return set_time_back_after_correction(c, dt, time_controls);
   start_window(c, x);
   return 0;
}
