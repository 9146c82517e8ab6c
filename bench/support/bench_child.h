// bench/support/bench_child.h
// Whole jobs set the program's globals once per process, so the benchmarks
// that run them do it in a forked child and get their figures (name ->
// value) back through a pipe. The child keeps its freed memory, as a run
// of the program does. Benchmarks that time the real program itself start
// it as a child too and take its wall time and peak memory from outside.
#ifndef ZENDREL_BENCH_BENCH_CHILD_H
#define ZENDREL_BENCH_BENCH_CHILD_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "utility/allocate.h"

using Figures = std::map<std::string, double>;

inline double seconds_since(std::chrono::steady_clock::time_point start) {
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of this thread (user and system): the machine the bench runs
// on may be shared, and wall time then measures the neighbours.
inline double thread_seconds() {
   timespec t;
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Runs body in a forked child. A child that does not end normally gives
// the one figure "failed", its wait status.
inline Figures run_in_bench_child(const std::function<void(Figures *)> &body) {
   int ends[2];
   if (pipe(ends) != 0) exit(2);
   fflush(nullptr);
   const pid_t pid = fork();
   if (pid == 0) {
      close(ends[0]);
      keep_freed_memory();   // as the program does at its start
      Figures figures;
      body(&figures);
      std::ostringstream out;
      out.precision(17);
      for (const auto &f : figures) out << f.first << ' ' << f.second << '\n';
      const std::string text = out.str();
      if (write(ends[1], text.data(), text.size()) != (ssize_t)text.size()) _exit(3);
      _exit(0);
   }
   close(ends[1]);
   std::string text;
   char        piece[4096];
   for (ssize_t got; (got = read(ends[0], piece, sizeof piece)) > 0;) text.append(piece, (size_t)got);
   close(ends[0]);
   int status = 0;
   waitpid(pid, &status, 0);
   Figures figures;
   if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      figures["failed"] = status;
      return figures;
   }
   std::istringstream in(text);
   for (std::string name; in >> name;) in >> figures[name];
   return figures;
}

// ---- runs of the real program

// One run of the program as its parent sees it: the wall time from before
// the child was started to its end, the peak resident memory (the
// kernel's own figure) and the exit status, 128 + the signal for a run a
// signal ended.
struct PROGRAM_RUN {
   double seconds = 0, peak_MB = 0;
   int    status = -1;
};

// Starts `program -d directory` in a child whose standard output and error
// go to the directory's "stdout".
inline pid_t start_program_run(const std::string &program, const std::string &directory) {
   const std::string out = directory + "stdout";
   const pid_t       pid = fork();
   if (pid == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
      execl(program.c_str(), program.c_str(), "-d", directory.c_str(), (char *)nullptr);
      _exit(127);
   }
   return pid;
}

// The figures of a run that has ended, from what wait4 gave back.
inline PROGRAM_RUN ended_program_run(double seconds, int wait_status, const rusage &usage) {
   PROGRAM_RUN run;
   run.seconds = seconds;
   run.peak_MB = (double)usage.ru_maxrss / 1024.0;
   run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
   return run;
}

// Runs the program on the directory and waits for its end.
inline PROGRAM_RUN run_program_job(const std::string &program, const std::string &directory) {
   const auto  start = std::chrono::steady_clock::now();
   const pid_t pid = start_program_run(program, directory);
   int         status = 0;
   rusage      usage = {};
   wait4(pid, &status, 0, &usage);
   return ended_program_run(seconds_since(start), status, usage);
}

#endif
