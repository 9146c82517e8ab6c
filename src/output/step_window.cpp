// output/step_window.cpp
#include "output/step_window.h"

#include "mesh/field_values.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "source/source_amplitudes.h"
#include "system/load_vectors.h"
#include "utility/allocate.h"
#include "utility/exit.h"

// The slot arrays have room for MAX_WINDOW_SLOTS entries and n is not checked, so it must not
// exceed 3. The steps and times stay unset until a slot is read.
void allocate_step_window(STEP_WINDOW *w, int n, const char *label) {
   w->n = n;
   const bool sources = calculation.coil_motion != 0 && no_source_variables > 0;
   for (int k = 0; k < n; k++) {
      w->x[k] = real_allocate((unsigned long)total_no_unknowns, label);
      w->source[k] = sources ? real_allocate((unsigned long)no_source_variables,
                                             "A_source_work in transient_output_control")
                             : nullptr;
      w->inductance[k] = allocate_inductances_of_moving_coils();
   }
}

// The source record comes before the solution record of its step, so the two reads cannot be
// swapped. On false the slot may be half overwritten and must not be used.
bool read_into_slot(STEP_WINDOW *w, int k) {
   if (file_solutions_read_4_1(no_source_variables, w->source[k]) == 0) return false;
   if (file_solutions_read_4(&w->steps[k], &w->times[k], total_no_unknowns, w->x[k]) == 0)
      return false;
   read_inductances_of_moving_coils(w->inductance[k]);
   input_load_vector_of_COIL_MOTION(k);
   return true;
}

// With n = 3 this reads slots 0 and 1 and leaves slot 2 to the caller; with n = 1 it reads
// nothing. Afterwards solution points to the buffer of slot n - 2.
void fill_window_but_newest(STEP_WINDOW *w) {
   for (int k = 0; k < w->n - 1; k++) {
      if (!read_into_slot(w, k)) {
         error_message("****  time step %d cannot be read from file_solutions ****\n", k);
         EXIT(1);
      }
      solution = w->x[k];
   }
}

// With n = 3, buffers a, b, c become b, c, a. The newest slot keeps its old step and time until
// the next read: steps 4, 5, 6 become 5, 6, 6.
void shift_window(STEP_WINDOW *w) {
   if (w->n < 2) return;
   double *oldest = w->x[0], *oldest_source = w->source[0], *oldest_inductance = w->inductance[0];
   for (int k = 0; k + 1 < w->n; k++) {
      w->steps[k] = w->steps[k + 1];
      w->times[k] = w->times[k + 1];
      w->x[k] = w->x[k + 1];
      w->source[k] = w->source[k + 1];
      w->inductance[k] = w->inductance[k + 1];
   }
   w->x[w->n - 1] = oldest;
   w->source[w->n - 1] = oldest_source;
   w->inductance[w->n - 1] = oldest_inductance;
   swap_load_vector_of_COIL_MOTION(w->n);
}
