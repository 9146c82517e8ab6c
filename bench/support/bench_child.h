// bench/support/bench_child.h
// Whole jobs set the program's globals once per process, so the benchmarks
// that run them do it in a forked child and get their figures (name ->
// value) back through a pipe. The child keeps its freed memory, as a run
// of the program does.
#ifndef ZENDREL_BENCH_BENCH_CHILD_H
#define ZENDREL_BENCH_BENCH_CHILD_H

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

#endif
