// utility/clock.cpp
// Whole-second timers. The date is formatted from localtime_r rather than
// asctime, which shares a static buffer between threads and callers.
#include "utility/clock.h"

#include <cstring>

#include "utility/allocate.h"

static double now() { return (double)time(nullptr); }

void CPU_timer(double *user, double *system) {
   // One reference serves all callers, so each call measures from the last call made anywhere in
   // the run.
   static double previous = 0.0;
   const double current = now();
   *user = current - previous;
   *system = 0.0;
   previous = current;
}

void asc_date_and_time_of(time_t when, char out[ASC_DATE_LENGTH]) {
   static const char day_names[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
   static const char month_names[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
   struct tm local;
   if (localtime_r(&when, &local) == nullptr) {
      snprintf(out, ASC_DATE_LENGTH, "??? ??? ?? ??:??:?? ????\n");
      return;
   }
   // Formatted in full first: a year of five digits must be cut, not overrun.
   char text[64];
   snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", day_names[local.tm_wday],
            month_names[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            1900 + local.tm_year);
   // A four-digit year makes exactly 25 characters, newline included; a five-digit year loses only
   // the newline.
   memcpy(out, text, ASC_DATE_LENGTH - 1);
   out[ASC_DATE_LENGTH - 1] = '\0';
}

void asc_date_and_time(char out[ASC_DATE_LENGTH]) { asc_date_and_time_of(time(nullptr), out); }

void post_file_date_and_time(struct tm *local) {
#ifdef ZENDREL_TEST_HOOKS
   *local = tm{};
   // tm_mon counts from 0, so 1 is February.
   local->tm_year = 2001 - 1900, local->tm_mon = 1, local->tm_mday = 3;
   local->tm_hour = 4, local->tm_min = 5, local->tm_sec = 6;
#else
   const time_t when = time(nullptr);
   if (localtime_r(&when, local) == nullptr) *local = tm{};
#endif
}

_StopWatch *createStopWatch() {
   // Only created_at is set below; the lap count and elapsed sums start from the memory CALLOC
   // returns.
   _StopWatch *w = static_cast<_StopWatch *>(CALLOC(1, sizeof(_StopWatch), "StopWatch"));
   w->created_at = now();
   return w;
}

void startWatch(_StopWatch *w) {
   w->started_at = now();
   w->started_at_system = 0.0;
}

void stopWatch(_StopWatch *w) {
   // Needs a startWatch before each stop, since started_at is kept: a start at 100 with stops at
   // 103 and 105 adds 3 + 5 = 8 over two laps.
   w->elapsed_user += now() - w->started_at;
   w->no_laps++;
}

double getUserTime(const _StopWatch *w) { return w->elapsed_user; }

double getSystemTime(const _StopWatch *w) { return w->elapsed_system; }

void reportWatch(const _StopWatch *w, FILE *stream, const char *label) {
   // A lap still running is missing from both figures until stopWatch adds it.
   fprintf(stream, "**********  %s:%d: %15.5e (sec)\n", label, w->no_laps, w->elapsed_user);
}
