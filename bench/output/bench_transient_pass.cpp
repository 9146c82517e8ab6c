// bench/output/bench_transient_pass.cpp
// The replay of "solutions" by the static and transient post-processing
// pass: 10^6 unknowns, 50 stored steps, the centre-of-three difference, no
// quantity switched on. Two ratios, each against a bound measured in the
// same process:
//   - time per replayed step over a plain read of the same records
//     (target <= 1.3: the pass adds only the difference and the printing);
//   - bandwidth of time_differentiation over that of a triad a = b + s c
//     on arrays of the same length (target >= 0.6).
// Each benchmark runs its job in a forked child: the pass sets globals.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/output.h"
#include "output/time_differentiation.h"
#include "output/transient_output_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/bench_child.h"
#include "support/solutions_store.h"
#include "utility/files.h"

namespace {

const int    UNKNOWNS = 1000000;
const int    STORED_STEPS = 50;
const double DT = 1e-3;

std::string scratch_directory() {
   char name[] = "/tmp/zendrel_bench_pass_XXXXXX";
   const char *made = mkdtemp(name);
   return made != nullptr ? std::string(made) + "/" : std::string();
}

// The pass looks for a HISTORY line in the control input.
void write_empty_input(const std::string &directory) {
   FILE *f = fopen((directory + "input").c_str(), "w");
   if (f != nullptr) fclose(f);
}

// One edge per unknown, so that the file's table is the size a model of
// this many unknowns writes; then the stored steps.
void write_store(const std::string &directory) {
   run_directory = directory.c_str();
   ffile_set();
   ffile_open(ffile_check, "w");
   ffile_open(ffile_print_out, "w");
   ffile_open(ffile::print_json, "w");
   set_edge_model(UNKNOWNS);
   write_solutions_store(UNKNOWNS, STORED_STEPS, DT,
                         [](int u, int step) { return 1.0 + u * 1e-6 + step * DT * (u % 7); });
   write_empty_input(directory);
}

double pass_seconds() {
   static _OUTPUT_STEP_RANGE range = {1, STORED_STEPS, 1};
   multi_output_steps = {1, &range, 0, 0};
   time_controls.TIME_DIFF = 3;
   job_task = _JOB_TASK{1, 1, 1, 1};
   const auto start = std::chrono::steady_clock::now();
   transient_output_control();
   return seconds_since(start);
}

void BM_TransientPass(benchmark::State &state) {
   Figures figures;
   for (auto _ : state) {
      figures = run_in_bench_child([](Figures *f) {
         const std::string directory = scratch_directory();
         write_store(directory);
         plain_read_seconds(UNKNOWNS);   // warm the page cache alike for both
         const double read = plain_read_seconds(UNKNOWNS);
         const double pass = pass_seconds();
         (*f)["read_ms_per_record"] = 1e3 * read / STORED_STEPS;
         (*f)["pass_ms_per_replayed_step"] = 1e3 * pass / (STORED_STEPS - 2);
         (*f)["pass_over_read"] = (pass / (STORED_STEPS - 2)) / (read / STORED_STEPS);
         if (std::system(("rm -rf " + directory).c_str()) != 0) (*f)["cleanup_failed"] = 1;
      });
   }
   for (const auto &f : figures) state.counters[f.first] = f.second;
}
BENCHMARK(BM_TransientPass)->Unit(benchmark::kMillisecond)->Iterations(1);

// Bytes moved per second by time_differentiation (three vectors read, one
// written) against a triad (two read, one written) of the same length.
void BM_DifferenceBandwidth(benchmark::State &state) {
   const size_t        n = UNKNOWNS;
   std::vector<double> x0(n, 1.0), x1(n, 2.0), x2(n, 4.0), d(n), b(n, 1.5), c(n, 0.5);
   double             *window[3] = {x0.data(), x1.data(), x2.data()};
   const double        times[3] = {0.0, DT, 2 * DT};
   const int           repeats = 50;
   double              difference = 0.0, triad = 0.0;
   for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      for (int r = 0; r < repeats; r++) {
         time_differentiation(3, (int)n, times, window, d.data(), nullptr);
         benchmark::ClobberMemory();
      }
      difference += seconds_since(start);
      start = std::chrono::steady_clock::now();
      for (int r = 0; r < repeats; r++) {
         double *a = d.data();
         for (size_t i = 0; i < n; i++) a[i] = b[i] + 3.0 * c[i];
         benchmark::ClobberMemory();
      }
      triad += seconds_since(start);
   }
   const double runs = (double)state.iterations() * repeats;
   const double difference_GBs = 4.0 * 8.0 * n * runs / difference / 1e9;
   const double triad_GBs = 3.0 * 8.0 * n * runs / triad / 1e9;
   state.counters["difference_GB_s"] = difference_GBs;
   state.counters["triad_GB_s"] = triad_GBs;
   state.counters["difference_over_triad"] = difference_GBs / triad_GBs;
}
BENCHMARK(BM_DifferenceBandwidth)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
