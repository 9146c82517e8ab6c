// bench/output/bench_harmonic_conversion.cpp
// The conversion of the harmonic pass, "solutions" to "solutions_fft", on
// 10^6 unknowns x N = 64 samples: one block of 64 Mi doubles (512 MiB),
// from a page-cached file. Against a reference: a plain read of the same
// records plus a write of "solutions_fft"'s bytes (target at 8 threads:
// conversion <= 3x that). Each side runs in a child of its own from the
// same start: "solutions" in the page cache, its output file removed, no
// written pages of the system left to flush. The sides take turns, three
// rounds, and each figure is its least over the rounds. Two ratios: the
// times in the page cache, and the same with each side's flush of its own
// output file (fdatasync) added. Rows for 1 and 8 threads, with the run
// directory under /tmp and under /dev/shm; each gives the conversion's peak
// resident memory (the high-water mark of its child).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/output.h"
#include "output/transient_output_fft_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/bench_child.h"
#include "support/solutions_store.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

namespace {

const int    UNKNOWNS = 1000000;
const int    N = 64;
const double DT = 1e-3;

// Under /tmp (the disk's file system) or under /dev/shm (memory only: no
// writeback, no journal, the same state whatever else the machine writes).
std::string scratch_directory(bool in_memory) {
   char on_disk[] = "/tmp/zendrel_bench_harmonic_XXXXXX";
   char in_shm[] = "/dev/shm/zendrel_bench_harmonic_XXXXXX";
   const char *made = mkdtemp(in_memory ? in_shm : on_disk);
   return made != nullptr ? std::string(made) + "/" : std::string();
}

// The resident high-water mark of this process in MiB, from /proc.
double peak_resident_MiB() {
   FILE *status = fopen("/proc/self/status", "r");
   if (status == nullptr) return -1.0;
   char   line[256];
   double kB = -1.0;
   while (fgets(line, sizeof line, status) != nullptr)
      if (strncmp(line, "VmHWM:", 6) == 0) kB = atof(line + 6);
   fclose(status);
   return kB / 1024.0;
}

// The globals of a model of UNKNOWNS edge unknowns and of a transient job
// whose first output range is the period of N steps 1 .. N.
void set_job(const std::string &directory) {
   run_directory = directory.c_str();
   ffile_set();
   ffile_open(ffile_check, "w");
   ffile_open(ffile_print_out, "w");
   set_edge_model(UNKNOWNS);
   calculation = CALCULATION{};
   calculation.TRANSIENT = 1;
   initial_solution_no = -1;
   static _OUTPUT_STEP_RANGE range = {1, N, N};
   multi_output_steps = {1, &range, 0, 0};
   post_file_out = _POST_FILE_OUT{};
   post_file_out.POST_FFT = 1;
}

void write_store() {
   write_solutions_store(UNKNOWNS, N, DT, [](int u, int step) {
      return cos(2 * M_PI * (step - 1) / N + 1e-6 * u) + 0.1 * (u % 5);
   });
}

// Seconds to write the bytes of "solutions_fft", record-sized piece by
// piece, to a file of the run directory closed at the end as the
// conversion closes its own.
double plain_write_seconds(const char *name) {
   std::vector<double> piece(UNKNOWNS, 0.5);
   _FFILE *file = ffile_create(name, BINARY_FILE);
   const auto start = std::chrono::steady_clock::now();
   ffile_open(file, "w");
   for (int k = 0; k < N; k++) blocked_write(piece.data(), sizeof(double), piece.size(), file);
   ffile_close(file);
   const double seconds = seconds_since(start);
   ffile_free(&file);
   return seconds;
}

// Seconds to bring the written pages of the file to the disk.
double flush_seconds(const std::string &path) {
   const auto start = std::chrono::steady_clock::now();
   const int  descriptor = open(path.c_str(), O_RDONLY);
   if (descriptor < 0) return -1.0;
   const int flushed = fdatasync(descriptor);
   close(descriptor);
   return flushed == 0 ? seconds_since(start) : -1.0;
}

double cpu_seconds() {
   timespec t{};
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Both sides start alike: "solutions" in the page cache (read once), their
// output file not there, and no written pages of the system left to flush.
void same_start(const std::string &directory, const char *output) {
   set_job(directory);
   plain_read_seconds(UNKNOWNS);
   unlink((directory + output).c_str());
   sync();
}

// Wall and processor seconds of the conversion (the processor time of all
// threads: on a shared machine the wall time also holds the waits), then
// of the flush of what it wrote.
Figures conversion(const std::string &directory, int threads) {
   return run_in_bench_child([&](Figures *f) {
      same_start(directory, "solutions_fft");
      omp_set_num_threads(threads);
      initialize_fft(N);
      const double cpu = cpu_seconds();
      const auto   start = std::chrono::steady_clock::now();
      convert_A_time_series_to_fft(N);
      (*f)["conversion_s"] = seconds_since(start);
      (*f)["conversion_cpu_s"] = cpu_seconds() - cpu;
      clear_fft();
      (*f)["conversion_flush_s"] = flush_seconds(directory + "solutions_fft");
      (*f)["peak_MiB"] = peak_resident_MiB();
   });
}

Figures reference(const std::string &directory) {
   return run_in_bench_child([&](Figures *f) {
      same_start(directory, "written");
      double cpu = cpu_seconds();
      (*f)["read_s"] = plain_read_seconds(UNKNOWNS);
      (*f)["read_cpu_s"] = cpu_seconds() - cpu;
      cpu = cpu_seconds();
      (*f)["write_s"] = plain_write_seconds("written");
      (*f)["write_cpu_s"] = cpu_seconds() - cpu;
      (*f)["write_flush_s"] = flush_seconds(directory + "written");
   });
}

// Each figure's least value over the rounds: on a shared machine the
// other processes only ever add time.
void keep_least(Figures *least, const Figures &round) {
   for (const auto &f : round) {
      auto at = least->find(f.first);
      if (at == least->end() || f.second < at->second) (*least)[f.first] = f.second;
   }
}

const int ROUNDS = 3;

void BM_HarmonicConversion(benchmark::State &state) {
   const int threads = (int)state.range(0), in_memory = (int)state.range(1);
   Figures   least;
   for (auto _ : state) {
      const std::string directory = scratch_directory(in_memory != 0);
      run_in_bench_child([&](Figures *) {
         set_job(directory);
         write_store();
      });
      // The two sides by turns, so both meet the machine in the same states.
      for (int round = 0; round < ROUNDS; round++) {
         keep_least(&least, conversion(directory, threads));
         keep_least(&least, reference(directory));
      }
      if (std::system(("rm -rf " + directory).c_str()) != 0) least["cleanup_failed"] = 1;
   }
   if (least.count("failed") != 0) {
      state.SkipWithError("a child failed");
      return;
   }
   // In the page cache (nothing waits for the disk), and with each side's
   // own writes brought to the disk.
   least["ratio_cached"] = least["conversion_s"] / (least["read_s"] + least["write_s"]);
   least["ratio_flushed"] = (least["conversion_s"] + least["conversion_flush_s"]) /
                            (least["read_s"] + least["write_s"] + least["write_flush_s"]);
   // Processor time of all threads against that of the reference: what
   // the work costs, whatever waits the machine adds to the wall time.
   least["ratio_cpu"] = least["conversion_cpu_s"] / (least["read_cpu_s"] + least["write_cpu_s"]);
   for (const auto &f : least) state.counters[f.first] = f.second;
}
BENCHMARK(BM_HarmonicConversion)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->ArgNames({"threads", "in_memory"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
