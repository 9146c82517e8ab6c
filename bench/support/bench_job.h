// bench/support/bench_job.h
// The whole-job benchmarks time the phases of a job in their child: the
// first two, the same for every job, here.
#ifndef ZENDREL_BENCH_BENCH_JOB_H
#define ZENDREL_BENCH_BENCH_JOB_H

#include <chrono>
#include <string>

#include "input/read_control_input.h"
#include "main/phases.h"
#include "settings/run_settings.h"
#include "support/bench_child.h"
#include "utility/files.h"

// The job of the directory's "input" read, pre-processed ("pre_s") and its
// matrices made ("make_s", and in CPU time of the thread "make_cpu_s"); the
// time it started.
inline std::chrono::steady_clock::time_point run_job_to_matrices(const std::string &directory, Figures *out) {
   run_directory = directory.c_str();
   name_control_input = "input";
   const auto start = std::chrono::steady_clock::now();
   open_files();
   initiallize_global_quantities();
   read_control_input();
   auto phase = std::chrono::steady_clock::now();
   pre_processing();
   (*out)["pre_s"] = seconds_since(phase);
   phase = std::chrono::steady_clock::now();
   const double cpu = thread_seconds();
   make_system_matrices();
   (*out)["make_s"] = seconds_since(phase);
   (*out)["make_cpu_s"] = thread_seconds() - cpu;
   return start;
}

#endif
