// utility/processor_load.cpp
// The free processors from two samples of the system's processor times;
// see the header.
#include "utility/processor_load.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

bool follow_processor_load = true;

static int threads_of_the_run = 1;
void set_run_threads(int threads) { threads_of_the_run = threads > 1 ? threads : 1; }
int  run_threads() { return threads_of_the_run; }

namespace {

struct _LOAD_SAMPLE {
   bool   valid = false;
   double busy_ticks = 0, total_ticks = 0;   // summed over the allowed processors
   double own_seconds = 0;                   // this process's processor time
   std::chrono::steady_clock::time_point at;
};

// A measurement shorter than this is mostly tick rounding (the system
// counts in hundredths of a second).
const double shortest_interval_s = 0.1;
const double measuring_interval_s = 0.25;

std::mutex   load_mutex;
_LOAD_SAMPLE last_sample;
int          last_estimate = 0;   // 0: none yet
RECENT_LOAD  recent_load;

double own_processor_seconds() {
   timespec t{};
   if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

bool allowed_cpu(const cpu_set_t &set, int cpu) {
   return cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &set);
}

// The "cpuN" lines of /proc/stat for the processors in the affinity set.
// False when the file cannot be read (then nothing is known of others).
bool read_processor_times(_LOAD_SAMPLE *sample) {
   cpu_set_t set;
   CPU_ZERO(&set);
   if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
   FILE *stat = fopen("/proc/stat", "r");
   if (stat == nullptr) return false;
   char line[512];
   sample->busy_ticks = sample->total_ticks = 0;
   bool any = false;
   while (fgets(line, sizeof line, stat) != nullptr) {
      if (strncmp(line, "cpu", 3) != 0) break;   // the processor lines come first
      int cpu = -1, used = 0;
      if (sscanf(line, "cpu%d%n", &cpu, &used) != 1 || !allowed_cpu(set, cpu)) continue;
      // user nice system idle iowait irq softirq steal
      double field[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      const int got = sscanf(line + used, "%lf %lf %lf %lf %lf %lf %lf %lf", &field[0], &field[1],
                             &field[2], &field[3], &field[4], &field[5], &field[6], &field[7]);
      if (got < 4) continue;
      double total = 0;
      for (double f : field) total += f;
      sample->total_ticks += total;
      sample->busy_ticks += total - field[3] - field[4];
      any = true;
   }
   fclose(stat);
   return any;
}

// The tasks running or ready to run on the whole system now ("procs_running"
// of /proc/stat), or -1 when unknown.
int running_tasks_now() {
   FILE *stat = fopen("/proc/stat", "r");
   if (stat == nullptr) return -1;
   char line[512];
   int  running = -1;
   while (fgets(line, sizeof line, stat) != nullptr)
      if (sscanf(line, "procs_running %d", &running) == 1) break;
   fclose(stat);
   return running;
}

_LOAD_SAMPLE take_sample() {
   _LOAD_SAMPLE sample;
   sample.own_seconds = own_processor_seconds();
   sample.at = std::chrono::steady_clock::now();
   sample.valid = read_processor_times(&sample);
   return sample;
}

double seconds_between(const _LOAD_SAMPLE &from, std::chrono::steady_clock::time_point to) {
   return std::chrono::duration<double>(to - from.at).count();
}

}  // namespace

// What takes the processors for good is other programs, not the bursts of
// the kernel's own work for the run (writing its files back, interrupts),
// which show as others' time on the run's own processors, often half a
// processor while a pass writes its files: so the least of the recent
// intervals counts. Only intervals that ended within the last second are
// recent: when the run asks after a long quiet spell, the intervals before
// it tell of a machine that may since have filled up.
double RECENT_LOAD::least_after(double others, double interval_seconds) {
   for (int k = remembered - 1; k > 0; k--) entries_[k] = entries_[k - 1];
   entries_[0] = {others, interval_seconds};
   count_ = std::min(count_ + 1, remembered);
   double least = others, ended_before = interval_seconds;
   int    kept = 1;
   for (; kept < count_ && ended_before <= window_seconds; kept++) {
      least = std::min(least, entries_[kept].others);
      ended_before += entries_[kept].seconds;
   }
   count_ = kept;
   return least;
}

int allowed_processors() {
   cpu_set_t set;
   CPU_ZERO(&set);
   if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
   return std::max(1, CPU_COUNT(&set));
}

static double others_busy_from(int allowed, double busy_ticks, double total_ticks, double own_seconds,
                               double wall_seconds) {
   if (allowed < 1 || !(total_ticks > 0) || !(wall_seconds > 0)) return 0.0;
   const double busy = allowed * std::min(1.0, std::max(0.0, busy_ticks / total_ticks));
   const double own = std::max(0.0, own_seconds / wall_seconds);
   return std::max(0.0, busy - own);
}

static int free_processors_beside(int allowed, double others) {
   if (allowed < 1) return 1;
   const int free = (int)std::floor(allowed - others + 0.5);
   return std::min(allowed, std::max(1, free));
}

int free_processors_from(int allowed, double busy_ticks, double total_ticks, double own_seconds,
                         double wall_seconds) {
   return free_processors_beside(
       allowed, others_busy_from(allowed, busy_ticks, total_ticks, own_seconds, wall_seconds));
}

int free_processors_beside_running(int allowed, int running_tasks) {
   // The caller is one of the running tasks.
   if (running_tasks < 1) return std::max(1, allowed);
   return free_processors_beside(allowed, (double)(running_tasks - 1));
}

void start_processor_load_interval() {
   std::lock_guard<std::mutex> lock(load_mutex);
   if (!last_sample.valid) last_sample = take_sample();
}

int free_processors() {
   std::lock_guard<std::mutex> lock(load_mutex);
   const auto now = std::chrono::steady_clock::now();
   const double since = last_sample.valid ? seconds_between(last_sample, now) : 0.0;
   if (last_estimate > 0 && since < measuring_interval_s) return last_estimate;
   const int allowed = allowed_processors();
   if (!last_sample.valid || since < shortest_interval_s) {
      if (!last_sample.valid) last_sample = take_sample();
      // Nothing measured yet: the tasks running now, until the first
      // interval (a quarter of a second) says more. A run started among
      // busy processes does its first parallel work within that time.
      if (last_estimate == 0)
         last_estimate = free_processors_beside_running(allowed, running_tasks_now());
      return last_estimate;
   }
   const _LOAD_SAMPLE sample = take_sample();
   if (!sample.valid) return last_estimate = allowed;
   const double others = others_busy_from(
       allowed, sample.busy_ticks - last_sample.busy_ticks,
       sample.total_ticks - last_sample.total_ticks, sample.own_seconds - last_sample.own_seconds,
       seconds_between(last_sample, sample.at));
   last_estimate = free_processors_beside(
       allowed, recent_load.least_after(others, seconds_between(last_sample, sample.at)));
   last_sample = sample;
   return last_estimate;
}

int working_team(int wanted) {
   if (wanted <= 1) return 1;
   if (!follow_processor_load) return wanted;
   return std::min(wanted, allowed_processors());
}

int spare_team(int wanted) {
   if (wanted <= 1) return 1;
   if (!follow_processor_load) return wanted;
   return std::min(wanted, free_processors());
}

int balanced_pieces(int threads) {
   const int pieces_per_thread = 4;
   return threads > 1 ? pieces_per_thread * threads : 1;
}
