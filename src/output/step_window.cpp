// output/step_window.cpp
#include "output/step_window.h"

#include "mesh/field_values.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "solver/solve_state.h"
#include "utility/allocate.h"
#include "utility/exit.h"

void allocate_step_window(STEP_WINDOW *w, int n, const char *label) {
   w->n = n;
   for (int k = 0; k < n; k++) w->x[k] = real_allocate((unsigned long)total_no_unknowns, label);
}

bool read_into_slot(STEP_WINDOW *w, int k) {
   if (file_solutions_read_4_1(no_source_variables, nullptr) == 0) return false;
   return file_solutions_read_4(&w->steps[k], &w->times[k], total_no_unknowns, w->x[k]) != 0;
}

void fill_window_but_newest(STEP_WINDOW *w) {
   for (int k = 0; k < w->n - 1; k++) {
      if (!read_into_slot(w, k)) {
         error_message("****  time step %d cannot be read from file_solutions ****\n", k);
         EXIT(1);
      }
      solution = w->x[k];
   }
}

void shift_window(STEP_WINDOW *w) {
   double *oldest = w->x[0];
   for (int k = 0; k + 1 < w->n; k++) {
      w->steps[k] = w->steps[k + 1];
      w->times[k] = w->times[k + 1];
      w->x[k] = w->x[k + 1];
   }
   w->x[w->n - 1] = oldest;
}
