// source/time_evolution.cpp
// The registry of time variations: appending a record, finding one by its
// TIME_ID or PSIM_ID, scaling one. Lookups scan in input order and the first
// match wins, so a repeated ID is accepted and its later records are never
// found.
#include <cstring>

#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/exit.h"

_TIME_EVOLUTIONS time_evolutions = {0, nullptr, 0, 0};
int              PSIM_coupling_simulation = 0;

_TIME_EVOLUTION *allocate_time_evolution() {
   _TIME_EVOLUTIONS &r = time_evolutions;
   const unsigned long bytes = (unsigned long)(r.no_data + 1) * sizeof(_TIME_EVOLUTION);
   r.data = static_cast<_TIME_EVOLUTION *>(
       r.data == nullptr ? CALLOC(1, sizeof(_TIME_EVOLUTION), "data")
                         : REALLOC(r.data, bytes, "time_evolutions.data"));
   _TIME_EVOLUTION *te = &r.data[r.no_data++];
   memset(te, 0, sizeof *te);   // REALLOC leaves the new record as it found it
   return te;
}

_TIME_EVOLUTION *time_evolution_pointer(int id) {
   if (id == 0) return nullptr;
   for (int k = 0; k < time_evolutions.no_data; k++)
      if (time_evolutions.data[k].id == id) return &time_evolutions.data[k];
   error_message("**** Time Evolution ID %d is not found. *******\n", id);
   EXIT(1);
}

_TIME_EVOLUTION *get_PSIM_time_evolution(int PSIM_ID) {
   if (PSIM_ID == 0) return nullptr;
   for (int k = 0; k < time_evolutions.no_data; k++) {
      _TIME_EVOLUTION *te = &time_evolutions.data[k];
      if (te->option == OPTION_PSIM && te->form != nullptr &&
          static_cast<const _PSIM *>(te->form)->PSIM_ID == PSIM_ID)
         return te;
   }
   return nullptr;
}

void scale_time_evolution(_TIME_EVOLUTION *te, double factor) {
   if (te == nullptr) return;
   te->amplitude *= factor;
   if (te->form == nullptr) return;
   if (te->option == OPTION_WAVE_FORM) {
      for (double &c : static_cast<_WAVE_FORM *>(te->form)->C) c *= factor;
   } else if (te->option == OPTION_TIME_TABLE) {
      _TIME_TABLE *table = static_cast<_TIME_TABLE *>(te->form);
      for (int k = 0; k < table->no_time_points; k++) table->value[k] *= factor;
   }
}

void set_time_table_order(_TIME_TABLE *table) {
   table->ordered = 1;
   // Written so that a NaN time counts as out of order.
   for (int k = 0; k + 1 < table->no_time_points; k++)
      if (!(table->time[k + 1] >= table->time[k])) table->ordered = 0;
}
