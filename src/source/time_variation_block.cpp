// source/time_variation_block.cpp
// The time-variation block of the control input: the count card, then per
// time variation its TIME_ID card and the cards of its OPTION. Every value is
// checked at its own card, so a record that reaches the registry can be
// evaluated: a wave form never divides by a zero TEXP or TCYCLE, a table
// has two points, and no number read here is infinite or NaN.
#include <cmath>
#include <cstdio>

#include "formula/parser.h"
#include "material/material.h"
#include "motion/dynamic_motion.h"
#include "settings/run_settings.h"
#include "source/ITER_plasma.h"
#include "source/time_function.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/release.h"

using ZDLIO::count_cards_ahead;
using ZDLIO::readInputFile;

// Kept for the whole run: in an AC run of an input older than release 7.9
// only the first sinusoid sets the AC frequency.
static int ac_flag = 0;

static void write_to_check(const char *line) {
   if (ZDLIO::checkfout_ != nullptr) fputs(line, ZDLIO::checkfout_);
}

static bool all_finite(const double *values, int n) {
   for (int k = 0; k < n; k++)
      if (!std::isfinite(values[k])) return false;
   return true;
}

// ---- OPTION 0: wave form ----------------------------------------------------------

// C3 sin(wt) + C4 cos(wt) becomes C3 sin(wt + p) + C4 cos(wt + p). With C3 = 0
// this is C4 cos(wt + p), the form the AC network analysis reads from
// amplitude and phase.
static void shift_by_phase4(_WAVE_FORM *w) {
   const double p = w->PHASE4;
   if (p == 0.0) return;
   const double c3 = w->C[3], c4 = w->C[4];
   w->C[3] = c3 * cos(p) - c4 * sin(p);
   w->C[4] = c3 * sin(p) + c4 * cos(p);
}

static void read_wave_form(_FFILE *input, _TIME_EVOLUTION *te) {
   _WAVE_FORM *w = static_cast<_WAVE_FORM *>(CALLOC(1, sizeof(_WAVE_FORM), "wave_form"));
   te->form = w;
   double *C = w->C;
   readInputFile(input,
                 "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n",
                 "%lf %lf %lf %lf %lf %lf %lf", [&] { return all_finite(C, 7); }, &C[0], &C[1],
                 &C[2], &C[3], &C[4], &C[5], &C[6]);
   double phase4_degrees = 0.0;
   // A term whose time constant or period is 0 would divide by it.
   const auto defined = [&] {
      const double TEXP = w->TEXP, TCYCLE = w->TCYCLE;
      if (!(TEXP >= 0.0 && TCYCLE >= 0.0)) return false;
      if (!std::isfinite(TEXP) || !std::isfinite(TCYCLE) || !std::isfinite(phase4_degrees))
         return false;
      if (TEXP == 0.0 && (C[2] != 0.0 || C[5] != 0.0 || C[6] != 0.0)) return false;
      if (TCYCLE == 0.0 && (C[3] != 0.0 || C[4] != 0.0 || C[5] != 0.0 || C[6] != 0.0))
         return false;
      return true;
   };
   readInputFile(input, "*  TEXP   *   TCYCLE  *    PHASE4   *\n", "%lf %lf%lf %lf", defined,
                 &w->TEXP, &w->TCYCLE, &phase4_degrees);
   w->PHASE4 = phase4_degrees * M_PI / 180.0;
   te->amplitude = C[4];
   te->phase = w->PHASE4;
   te->omega = w->TCYCLE == 0.0 ? 0.0 : 2.0 * M_PI / w->TCYCLE;
   shift_by_phase4(w);
}

// ---- OPTION 1: time table -----------------------------------------------------------

// 1e-10 of the smallest non-zero step between consecutive times (signed, as
// the table gives them); a table of equal times gets 1.
double breakpoint_window_of(const _TIME_TABLE *table) {
   double smallest = 1e10;
   for (int k = 0; k + 1 < table->no_time_points; k++) {
      const double step = table->time[k + 1] - table->time[k];
      if (step != 0.0 && step < smallest) smallest = step;
   }
   return 1e-10 * smallest;
}

static void read_time_table(_FFILE *input, _TIME_EVOLUTION *te) {
   _TIME_TABLE *table = static_cast<_TIME_TABLE *>(CALLOC(1, sizeof(_TIME_TABLE), "time_table"));
   te->form = table;
   readInputFile(input, "* NO_TIME_POINTS * CYCLE *\n", "%d %lf",
                 [&] {
                    return table->no_time_points >= 2 && table->CYCLE >= 0.0 &&
                           std::isfinite(table->CYCLE) &&
                           count_cards_ahead(input, table->no_time_points) ==
                               table->no_time_points;
                 },
                 &table->no_time_points, &table->CYCLE);
   const int n = table->no_time_points;
   table->time = real_allocate(n, "time_table.time");
   table->value = real_allocate(n, "time_table.value");
   write_to_check("*   Time (sec)   *   Value  *\n");
   for (int k = 0; k < n; k++) {
      double *time = &table->time[k], *value = &table->value[k];
      readInputFile(input, "", "%lf %lf",
                    [&] { return std::isfinite(*time) && std::isfinite(*value); }, time, value);
   }
   table->breakpoint_window = breakpoint_window_of(table);
   set_time_table_order(table);
}

// ---- OPTION 2: sinusoid, kept as a wave form ------------------------------------------------

// From release 7.9 an AC run drives every sinusoid at the frequency of the
// frequency card; older inputs gave the frequency by their first sinusoid.
static double sinusoid_omega(double tcycle) {
   const bool ac = calculation.AC != 0 && omega_control != nullptr;
   if (ac && get_release(nullptr) >= 7.9) return omega_control->omega;
   if (ac && ac_flag == 0) {
      ac_flag = 1;
      omega_control->FREQUENCY = 1.0 / tcycle;
      omega_control->omega = 2.0 * M_PI / tcycle;
   }
   return 2.0 * M_PI / tcycle;
}

static void read_sinusoid(_FFILE *input, _TIME_EVOLUTION *te) {
   double amplitude = 0.0, tcycle = 0.0, phase_degrees = 0.0;
   readInputFile(input, "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n", "%lf %lf %lf",
                 [&] {
                    return tcycle > 0.0 && std::isfinite(tcycle) && std::isfinite(amplitude) &&
                           std::isfinite(phase_degrees);
                 },
                 &amplitude, &tcycle, &phase_degrees);
   const double p = phase_degrees * M_PI / 180.0;
   te->amplitude = amplitude;
   te->phase = p;
   te->omega = sinusoid_omega(tcycle);
   _WAVE_FORM *w = static_cast<_WAVE_FORM *>(CALLOC(1, sizeof(_WAVE_FORM), "wave_form"));
   w->C[3] = -amplitude * sin(p);
   w->C[4] = amplitude * cos(p);
   w->TCYCLE = 2.0 * M_PI / te->omega;
   te->form = w;
   te->option = OPTION_WAVE_FORM;
}

// ---- OPTION 4: PSIM samples ---------------------------------------------------------

static void read_PSIM_samples(_FFILE *input, _TIME_EVOLUTION *te) {
   _PSIM *psim = static_cast<_PSIM *>(CALLOC(1, sizeof(_PSIM), "psim"));
   te->form = psim;
   readInputFile(input, "* PSIM_ID* PSIM_OUT_ID \n", "%d %d",
                 [&] { return psim->PSIM_ID >= 1 && psim->PSIM_OUT_ID >= 0; }, &psim->PSIM_ID,
                 &psim->PSIM_OUT_ID);
   time_evolutions.no_PSIM_inputs++;
   if (psim->PSIM_OUT_ID != 0) time_evolutions.no_PSIM_outputs++;
   PSIM_coupling_simulation = 1;
}

// ---- OPTION 3: a mechanical system -------------------------------------------------------

// The system's cards, its PSIM counts, and its force materials looked up
// at once, so that an unknown id stops at the block that names it.
static void read_mechanical_system(_FFILE *input, _TIME_EVOLUTION *te) {
   _DYNAMIC_MOTION *d = read_dynamic_motion_data(input);
   te->form = d;
   time_evolutions.no_PSIM_inputs += (d->psim_in != 0) + (d->psim_const_f_in != 0);
   time_evolutions.no_PSIM_outputs +=
       (d->psim_force_out != 0) + (d->psim_pos_out != 0) + (d->psim_v_out != 0);
   for (int k = 0; k < d->no_mat_ids; k++) get_mat_property_ptr(d->mat_ids[k]);
}

// ---- OPTION 11: user formula f(t) ------------------------------------------------------

static void read_function_of_time(_FFILE *input, _TIME_EVOLUTION *te) {
   te->form = read_formula_cards(input, "* FUNCTION f(t) * t(sec) *\n", "t", nullptr, nullptr);
}

// ---- the block --------------------------------------------------------------------------

static bool is_option(int option) {
   return option == OPTION_WAVE_FORM || option == OPTION_TIME_TABLE ||
          option == OPTION_SINUSOID || option == OPTION_DRIVEN_MOTION || option == OPTION_PSIM ||
          option == OPTION_FUNCTION;
}

static void read_one_time_variation(_FFILE *input) {
   _TIME_EVOLUTION *te = allocate_time_evolution();
   readInputFile(input, "* TIME_ID * OPTION *\n", "%d %d",
                 [&] { return te->id >= 1 && is_option(te->option); }, &te->id, &te->option);
   switch (te->option) {
   case OPTION_WAVE_FORM: read_wave_form(input, te); break;
   case OPTION_TIME_TABLE: read_time_table(input, te); break;
   case OPTION_SINUSOID: read_sinusoid(input, te); break;
   case OPTION_DRIVEN_MOTION: read_mechanical_system(input, te); break;
   case OPTION_PSIM: read_PSIM_samples(input, te); break;
   case OPTION_FUNCTION: read_function_of_time(input, te); break;
   }
}

void read_time_variation(_FFILE *input) {
   int no_data = 0, no_ITER_points = 0;
   readInputFile(input, "* NO_DATA *\n", "%d %d",
                 [&] { return no_data >= 1 && no_ITER_points >= 0; }, &no_data,
                 &no_ITER_points);
   if (no_ITER_points != 0) read_ITER_plasma_current_data(no_ITER_points);
   time_evolutions.no_PSIM_inputs = 0;
   time_evolutions.no_PSIM_outputs = 0;
   for (int k = 0; k < no_data; k++) read_one_time_variation(input);
   finish_ITER_plasma_data();
}
