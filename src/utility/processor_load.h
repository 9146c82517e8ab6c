// utility/processor_load.h
// How many processors the run can use now. A team of threads meets
// several times in every solver iteration. On a machine crowded by other
// programs every thread of a team shares its processor with them, one
// thread alone too; the team's waits sleep (utility/team_barrier.h, and
// the passive OpenMP wait), so the processors it leaves go to the others
// while it waits and a team gets about its threads' share of the machine:
// eight threads beside eight busy processes took 17-19 s where one took
// 20-26 s, beside sixteen 28-32 s against 44-54 s, and the team held to
// the processors the others left free (one) was slower than one thread.
// So a team is held only to the processors the run may use (its
// affinity); the free processors, measured from the system's processor
// times, decide only work that is worth doing on processors nobody else
// wants (making the heap present ahead, utility/allocate.h).
#ifndef ZENDREL_UTILITY_PROCESSOR_LOAD_H
#define ZENDREL_UTILITY_PROCESSOR_LOAD_H

// Processors this process may run on (its affinity), at least 1.
int allowed_processors();

// Processors of those not busy with other work, at least 1: the allowed
// processors less the time others used them (this process's own time not
// counted), the least of the measured intervals that ended within the last
// second (at most four). Measured anew when a quarter of a second has
// passed since the last measurement, so it costs a clock reading between
// measurements; before the first interval the tasks running at the first
// call count as others' work. Thread-safe.
int free_processors();

// The team for work of `wanted` threads whose results do not depend on the
// team: at most the allowed processors, at least 1. When
// follow_processor_load is false (tests that need a fixed team) it is
// `wanted`.
int working_team(int wanted);
extern bool follow_processor_load;

// The threads for work worth doing only on processors nobody else wants:
// at most the free processors, at least 1; `wanted` when
// follow_processor_load is false.
int spare_team(int wanted);

// The pieces to cut work of `threads` threads into when the threads take
// them as they come free: a few per thread, since the processors of a
// shared host do not all reach memory at one speed and the slow ones should
// take fewer; 1 for one thread.
int balanced_pieces(int threads);

// For tests and the first call: the free processors when `running_tasks`
// tasks of the whole system (the caller among them) run or are ready to
// run; every allowed processor when that is unknown (below 1).
int free_processors_beside_running(int allowed, int running_tasks);

// The threads the run may use (its PARALLEL_NO as settled), for the
// utilities below the settings: 1 until the control input sets it.
void set_run_threads(int threads);
int  run_threads();

// Starts the first measuring interval; called early in the run so the
// first solve already has an interval behind it.
void start_processor_load_interval();

// For tests: the estimate from one interval between two samples of
// processor times. busy and total are the summed ticks of the allowed
// processors, own_seconds this process's processor time over the interval
// of wall_seconds; the free processors are rounded to the nearest.
int free_processors_from(int allowed, double busy_ticks, double total_ticks, double own_seconds,
                         double wall_seconds);

// Others' use (in processors) over the recent measured intervals, each
// interval beginning where the one before ended: least_after adds the
// newest interval and gives the least use among those that ended within
// the last second, the newest always among them. For tests and for
// free_processors.
class RECENT_LOAD {
 public:
   double least_after(double others, double interval_seconds);

 private:
   static constexpr int remembered = 4;
   static constexpr double window_seconds = 1.0;
   struct ENTRY {
      double others = 0, seconds = 0;
   };
   ENTRY entries_[remembered];
   int   count_ = 0;
};

#endif
