// source/time_evolution_dump.cpp
// The registry of time variations as "name = value" lines: what a
// time-variation block amounts to, for tests and for a look by hand.
#include <cstdio>

#include "source/time_function.h"

// Prints the registry's counters, then each record in stored order: its common fields first, then
// the fields of its form as chosen by option. Values go out with 17 significant digits, enough to
// read a double back exactly. A list stays on one line, and with n = 0 the line ends after the
// equals sign.
static void put_list(FILE *out, int index, const char *name, const double *values, int n) {
   fprintf(out, "time_evolution[%d].%s =", index, name);
   for (int k = 0; k < n; k++) fprintf(out, " %.17g", values[k]);
   fputc('\n', out);
}

// Integer fields come through here as doubles too; an int converts exactly and prints without a
// decimal point, so id 3 gives "3".
static void put(FILE *out, int index, const char *name, double value) {
   fprintf(out, "time_evolution[%d].%s = %.17g\n", index, name, value);
}

// The option decides what form is cast to, so the two must agree. A null form or an option without
// a branch here adds no lines.
static void dump_form(FILE *out, int index, const _TIME_EVOLUTION *te) {
   if (te->form == nullptr) return;
   if (te->option == OPTION_WAVE_FORM) {
      const _WAVE_FORM *w = static_cast<const _WAVE_FORM *>(te->form);
      put_list(out, index, "C", w->C, 7);
      put(out, index, "TEXP", w->TEXP);
      put(out, index, "TCYCLE", w->TCYCLE);
      put(out, index, "PHASE4", w->PHASE4);
   } else if (te->option == OPTION_TIME_TABLE) {
      const _TIME_TABLE *table = static_cast<const _TIME_TABLE *>(te->form);
      put(out, index, "no_time_points", table->no_time_points);
      put_list(out, index, "time", table->time, table->no_time_points);
      put_list(out, index, "value", table->value, table->no_time_points);
      put(out, index, "breakpoint_window", table->breakpoint_window);
      put(out, index, "CYCLE", table->CYCLE);
      put(out, index, "ordered", table->ordered);
   } else if (te->option == OPTION_PSIM) {
      // The two samples that PSIM_value interpolates between are left out.
      const _PSIM *p = static_cast<const _PSIM *>(te->form);
      put(out, index, "PSIM_ID", p->PSIM_ID);
      put(out, index, "PSIM_OUT_ID", p->PSIM_OUT_ID);
   }
}

void dump_time_evolutions(FILE *out) {
   fprintf(out, "time_evolutions.no_data = %d\n", time_evolutions.no_data);
   fprintf(out, "time_evolutions.no_PSIM_inputs = %d\n", time_evolutions.no_PSIM_inputs);
   fprintf(out, "time_evolutions.no_PSIM_outputs = %d\n", time_evolutions.no_PSIM_outputs);
   fprintf(out, "PSIM_coupling_simulation = %d\n", PSIM_coupling_simulation);
   for (int k = 0; k < time_evolutions.no_data; k++) {
      // The printed index is the position in the registry, not the id, so records sharing an id
      // stay distinguishable.
      const _TIME_EVOLUTION *te = &time_evolutions.data[k];
      put(out, k, "id", te->id);
      put(out, k, "option", te->option);
      put(out, k, "amplitude", te->amplitude);
      put(out, k, "omega", te->omega);
      put(out, k, "phase", te->phase);
      dump_form(out, k, te);
   }
}
