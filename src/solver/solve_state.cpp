// solver/solve_state.cpp
// Definitions of the drivers' solve state; see the header.
#include "solver/solve_state.h"

#include "io/files.h"
#include "utility/clock.h"

int         matricesChanged = 0;
int         total_no_unknowns = 0;
_StopWatch *s = nullptr, *s5 = nullptr, *s6 = nullptr, *s10 = nullptr;
double     *rhs_openmp = nullptr;

void start_watch_if_any(_StopWatch *watch) {
   if (watch != nullptr) startWatch(watch);
}

void stop_watch_if_any(_StopWatch *watch) {
   if (watch != nullptr) stopWatch(watch);
}

FILE *listing_stream() {
   if (ffile_print_out == nullptr || ffile_print_out->state != FFILE_WRITING) return nullptr;
   return ffile_print_out->stream;
}
