// utility/phase_clock.h
// A clock for the phases a run times for its benchmarks: every lap adds
// the wall seconds and the calling thread's processor seconds since the
// last one. The processor time is what the phase cost; the wall time also
// counts the waits that other work on a loaded machine adds.
#ifndef ZENDREL_UTILITY_PHASE_CLOCK_H
#define ZENDREL_UTILITY_PHASE_CLOCK_H

#include <ctime>

struct _PHASE_SECONDS {
   double wall, processor;
};

class PhaseClock {
 public:
   PhaseClock() : wall_(seconds(CLOCK_MONOTONIC)), processor_(seconds(CLOCK_THREAD_CPUTIME_ID)) {}

   // Adds the time since the last lap (or the start) to *total.
   void lap(_PHASE_SECONDS *total) {
      const double wall = seconds(CLOCK_MONOTONIC), processor = seconds(CLOCK_THREAD_CPUTIME_ID);
      total->wall += wall - wall_;
      total->processor += processor - processor_;
      wall_ = wall;
      processor_ = processor;
   }

 private:
   static double seconds(clockid_t clock) {
      timespec t{};
      clock_gettime(clock, &t);
      return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
   }

   double wall_, processor_;
};

#endif
