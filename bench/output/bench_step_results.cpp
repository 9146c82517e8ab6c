// bench/output/bench_step_results.cpp
// The results of one output step of the coil-and-iron job of
// support/coil_iron_job.h (31 cells per axis: about 84k unknowns), target
// at most 0.3 s. One child solves; post-processing jobs on its files then
// run in children of their own, once with every result switch off (reading
// the model, the solution and the load vectors back, B at the output step)
// and once with the printed energy, nodal forces with the iron block's
// region row and J x B forces (the job writes no post files). Each post
// job runs three times and keeps its fastest. Counters, in seconds: post_plain_s, post_results_s and their
// difference results_s, the per-step cost of the result quantities.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/read_control_input.h"
#include "main/phases.h"
#include "mesh/potentials_file.h"
#include "settings/run_settings.h"
#include "support/bench_child.h"
#include "support/coil_iron_job.h"
#include "utility/files.h"

namespace {

// The job of the directory's "input" up to the phases its cards ask for;
// the post-processing phase timed into "post_s".
void run_job(const std::string &directory, Figures *out) {
   run_directory = directory.c_str();
   name_control_input = "input";
   open_files();
   initiallize_global_quantities();
   read_control_input();
   pre_processing();
   make_system_matrices();
   solve_equation();
   (*out)["unknowns"] = no_unknowns;
   const auto start = std::chrono::steady_clock::now();
   post_processing();
   (*out)["post_s"] = seconds_since(start);
   fflush(nullptr);
   (*out)["listing_bytes"] = (double)std::filesystem::file_size(directory + "output");
}

// The fastest of three post-processing jobs with the given switches; a
// negative value when a job failed. The size of the listing shows that the
// tables were printed.
double post_seconds(const std::string &directory, COIL_IRON_JOB job, double *listing_bytes) {
   job.phases = "0 0 0 1";
   std::ofstream(directory + "input") << coil_iron_control_input(job);
   double best = 1e30;
   for (int k = 0; k < 3; k++) {
      Figures f = run_in_bench_child([&](Figures *out) { run_job(directory, out); });
      if (f.count("failed")) return -1.0;
      best = std::min(best, f["post_s"]);
      *listing_bytes = f["listing_bytes"];
   }
   return best;
}

void BM_step_results(benchmark::State &state) {
   const int cells = (int)state.range(0);
   char      pattern[] = "/tmp/zendrel_bench_step_results_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   COIL_IRON_JOB     job = coil_iron_job(cells);
   double            plain = -1.0, results = -1.0, unknowns = 0.0, plain_bytes = 0.0;
   double            results_bytes = 0.0;
   for (auto _ : state) {
      std::ofstream(directory + "input") << coil_iron_control_input(job);
      Figures solved = run_in_bench_child([&](Figures *out) { run_job(directory, out); });
      if (solved.count("failed")) break;
      unknowns = solved["unknowns"];
      plain = post_seconds(directory, job, &plain_bytes);
      COIL_IRON_JOB with_results = job;
      with_results.printed_forces =
          "1 2 1 0\n* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n1";
      results = post_seconds(directory, with_results, &results_bytes);
   }
   std::filesystem::remove_all(directory);
   if (plain < 0.0 || results < 0.0) {
      state.SkipWithError("a job failed");
      return;
   }
   state.counters["unknowns"] = unknowns;
   state.counters["post_plain_s"] = plain;
   state.counters["post_results_s"] = results;
   state.counters["results_s"] = results - plain;
   state.counters["listing_growth_bytes"] = results_bytes - plain_bytes;
}

}  // namespace

BENCHMARK(BM_step_results)->Arg(31)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
