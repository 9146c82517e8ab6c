// bench/support/bench_scratch.h
// What a benchmark that runs parts of a job sets up around them: a scratch
// run directory for the job's files, and other programs keeping every
// processor busy for the loaded figures.
#ifndef ZENDREL_BENCH_SUPPORT_BENCH_SCRATCH_H
#define ZENDREL_BENCH_SUPPORT_BENCH_SCRATCH_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "utility/files.h"

// A new directory /tmp/zendrel-bench-<name>-XXXXXX made the run directory
// (with its trailing slash) and the file table set; the directory goes
// with the process. Once a process.
inline const std::string &make_scratch_run_directory(const char *name) {
   static std::string scratch;
   std::string pattern = std::string("/tmp/zendrel-bench-") + name + "-XXXXXX";
   if (mkdtemp(&pattern[0]) == nullptr) {
      perror("mkdtemp");
      std::exit(2);
   }
   scratch = pattern + "/";
   run_directory = scratch.c_str();
   ffile_set();
   std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch, ignored);
   });
   return scratch;
}

// Processes that only spin, `count` of them, ended when this goes.
struct BUSY_PROCESSES {
   std::vector<pid_t> pids;
   explicit BUSY_PROCESSES(int count = 8) {
      for (int k = 0; k < count; k++) {
         const pid_t pid = fork();
         if (pid == 0)
            for (volatile unsigned long spin = 0;; spin = spin + 1) {}
         pids.push_back(pid);
      }
   }
   ~BUSY_PROCESSES() {
      for (pid_t pid : pids) kill(pid, SIGKILL);
      for (pid_t pid : pids) waitpid(pid, nullptr, 0);
   }
   BUSY_PROCESSES(const BUSY_PROCESSES &) = delete;
   BUSY_PROCESSES &operator=(const BUSY_PROCESSES &) = delete;
};

#endif
