// bench/support/thread_cost.h
// What one piece of work costs the calling thread: its CPU time (kernel
// time for its page faults included) and the instructions it retires in
// user space. On a shared machine the wall clock also counts the waits for
// a core; the instruction count does not depend on the load at all. Where
// the kernel refuses the counter the instructions read as -1.
#ifndef ZENDREL_BENCH_THREAD_COST_H
#define ZENDREL_BENCH_THREAD_COST_H

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>

struct _THREAD_COST {
   double seconds = 0.0;
   double instructions = -1.0;
};

inline double thread_cpu_seconds() {
   timespec t;
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// A counter of the calling thread's user-space instructions, closed with it.
class _INSTRUCTION_COUNTER {
 public:
   _INSTRUCTION_COUNTER() {
      perf_event_attr attr;
      memset(&attr, 0, sizeof attr);
      attr.type = PERF_TYPE_HARDWARE;
      attr.size = sizeof attr;
      attr.config = PERF_COUNT_HW_INSTRUCTIONS;
      attr.exclude_kernel = 1;
      attr.exclude_hv = 1;
      fd_ = (int)syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
   }
   ~_INSTRUCTION_COUNTER() {
      if (fd_ >= 0) close(fd_);
   }
   _INSTRUCTION_COUNTER(const _INSTRUCTION_COUNTER &) = delete;
   _INSTRUCTION_COUNTER &operator=(const _INSTRUCTION_COUNTER &) = delete;
   double read_count() const {
      uint64_t count = 0;
      if (fd_ < 0 || read(fd_, &count, sizeof count) != (ssize_t)sizeof count) return -1.0;
      return (double)count;
   }

 private:
   int fd_ = -1;
};

template <typename WORK>
_THREAD_COST thread_cost_of(WORK work) {
   static _INSTRUCTION_COUNTER counter;
   const double start_count = counter.read_count();
   const double start = thread_cpu_seconds();
   work();
   _THREAD_COST cost;
   cost.seconds = thread_cpu_seconds() - start;
   const double end_count = counter.read_count();
   if (start_count >= 0.0 && end_count >= 0.0) cost.instructions = end_count - start_count;
   return cost;
}

#endif
