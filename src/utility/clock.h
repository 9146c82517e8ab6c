// utility/clock.h
// Phase timers, stopwatches and the date text. Every time here is whole
// seconds of wall-clock time from the C library's time(); the "system" time
// of the timing tables is always 0.
#ifndef ZENDREL_UTILITY_CLOCK_H
#define ZENDREL_UTILITY_CLOCK_H

#include <cstdio>
#include <ctime>

struct _StopWatch {
   double started_at;          // s since the epoch, at the last start
   double started_at_system;   // always 0
   double elapsed_user;        // s over all laps
   double elapsed_system;      // stays 0
   double created_at;          // s since the epoch
   double created_at_system;   // always 0
   int    no_laps;
};

// *user = whole seconds since the previous call (the first call gives the
// seconds since the epoch and serves as the reference); *system = 0.
void CPU_timer(double *user, double *system);

// The local date and time in the asctime layout, "Sun Sep 16 01:03:52 1973\n".
enum { ASC_DATE_LENGTH = 26 };
void asc_date_and_time(char out[ASC_DATE_LENGTH]);
void asc_date_and_time_of(time_t when, char out[ASC_DATE_LENGTH]);

// The local date and time that post-file headers print. The test build
// fixes it at 2001-02-03 04:05:06 so that written files compare byte for
// byte.
void post_file_date_and_time(struct tm *local);

_StopWatch *createStopWatch();
void        startWatch(_StopWatch *w);
void        stopWatch(_StopWatch *w);
double      getUserTime(const _StopWatch *w);
double      getSystemTime(const _StopWatch *w);
void        reportWatch(const _StopWatch *w, FILE *stream, const char *label);

#endif
