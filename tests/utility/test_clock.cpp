// Whole-second timers, the stopwatch report and the asctime-layout date.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "support/test_support.h"
#include "utility/clock.h"

// Checks the timers for properties that hold at any machine speed, and the date text against the C
// library's own formatting. User time comes back in whole seconds and system time as exactly 0, so
// the tests compare with floor and bound a repeated reading by 1 instead of expecting a measured
// figure. A stopwatch is created, started and stopped once per lap, reported, and released with
// free.
TEST(Clock, CpuTimerCountsWholeSecondsWithSystemZero) {
   double user = -1, system = -1;
   CPU_timer(&user, &system);
   EXPECT_EQ(system, 0.0);
   EXPECT_EQ(user, std::floor(user));
   CPU_timer(&user, &system);
   EXPECT_EQ(system, 0.0);
   EXPECT_EQ(user, std::floor(user));
   EXPECT_GE(user, 0.0);
   EXPECT_LE(user, 1.0);   // two calls in a row lie within one second boundary
}

TEST(Clock, FirstCallGivesSecondsSinceTheEpoch) {
   const ChildResult child = run_in_child([] {
      double user, system;
      // Read before the timer, this is the lower bound; the extra second allows for a tick between
      // the two reads.
      const time_t before = time(nullptr);
      CPU_timer(&user, &system);
      printf("%d", user >= (double)before && user <= (double)before + 1.0 && system == 0.0);
   });
   EXPECT_EQ(child.out, "1");
}

TEST(Clock, StopWatchCountsLapsAndReportsThem) {
   _StopWatch *w = createStopWatch();
   EXPECT_GT(w->created_at, 0.0);
   for (int lap = 0; lap < 3; lap++) {
      startWatch(w);
      stopWatch(w);
   }
   EXPECT_EQ(w->no_laps, 3);
   EXPECT_EQ(getSystemTime(w), 0.0);
   EXPECT_EQ(getUserTime(w), std::floor(getUserTime(w)));

   // A fixed elapsed time makes the report line exact however long the laps took.
   w->elapsed_user = 3.0;
   ScratchDirectory dir;
   FILE *stream = fopen(dir.file("report").c_str(), "w");
   reportWatch(w, stream, "ICCG");
   fclose(stream);
   EXPECT_EQ(read_whole_file(dir.file("report")), "**********  ICCG:3:     3.00000e+00 (sec)\n");
   free(w);
}

TEST(Clock, DateTextEqualsAsctimeInFixedZones) {
   static const time_t instants[] = {0, 120000000, 951782400, 1709543702, 2147483647, 4102444799};
   for (const char *zone : {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0"}) {
      setenv("TZ", zone, 1);
      tzset();
      for (time_t when : instants) {
         SCOPED_TRACE(std::string(zone) + " " + std::to_string((long)when));
         char ours[ASC_DATE_LENGTH];
         asc_date_and_time_of(when, ours);
         struct tm local;
         localtime_r(&when, &local);
         char theirs[64];
         asctime_r(&local, theirs);
         EXPECT_STREQ(ours, theirs);
      }
   }
   // TZ belongs to the whole process; clearing it keeps the last zone from leaking into later
   // tests.
   unsetenv("TZ");
   tzset();
}

TEST(Clock, CurrentDateHasTheAsctimeShape) {
   char text[ASC_DATE_LENGTH];
   asc_date_and_time(text);
   EXPECT_EQ(strlen(text), 25u);
   EXPECT_EQ(text[24], '\n');
   EXPECT_EQ(text[3], ' ');
   EXPECT_EQ(text[13], ':');
}
