// bench/main/bench_thread_speedup.cpp
// What eight threads buy, each figure a ratio of two timings taken in one
// run of this program, with the load average (1 minute) when it started:
//   triad          STREAM-style a = b + s c at 1 and T threads: the
//                  bandwidth bound of every memory-bound phase;
//   element_pass   a pre-processing job (block mesh, topology, element
//                  matrices and their files) of about 1M hexahedra or 1M
//                  tetrahedra, wall time at PARALLEL_NO 1 and T, the fastest
//                  of four runs each (a second or two a run: the guest's
//                  page faults swing single runs by a fifth);
//   static_run     the whole coil-and-iron magnetostatic job of
//                  support/coil_iron_job.h (tree gauge off, regularized,
//                  the B post file), about 1M unknowns at 70 cells, the
//                  fastest of three runs each;
//   static_loaded  the same while 8 busy processes started here hold the
//                  processors: T threads must never be slower than 1;
//   element_pass_loaded  the tetrahedral element pass beside the same 8
//                  busy processes: never slower at T either;
//   ac_run         the AC plate job of support/ac_plate_job.h (about 0.33M
//                  complex unknowns at 48 cells), with its peak memory.
// Jobs that solve give their solver iterations at 1 and T threads too
// (iterations_1, iterations_T; from the "output" listing).
// Jobs run the real program ("zendrel" beside the benchmarks' tree) in a
// fresh directory; its wall time and peak RSS are taken by the parent. The
// program and this benchmark both wait passively (see docs/parallel.md). Not run
// by ctest.
//
// Flags (before the benchmark library's own):
//   --threads=8        the thread count set against 1
//   --cells=70         cells per axis of the magnetostatic job
//   --hexa_cells=100   cells per axis of the hexahedral element pass
//   --tetra_cells=59   cells per axis of the tetrahedral one (5 per cell)
//   --ac_cells=48      cells per axis of the AC job
//   --keep=DIR         the first one-thread magnetostatic job runs in DIR (made
//                      beforehand) and its files stay there, e.g. for
//                      bench_block_iccg --matrix_files=DIR
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ac_plate_job.h"
#include "support/bench_child.h"
#include "support/bench_scratch.h"
#include "support/coil_iron_job.h"
#include "support/deck_edits.h"
#include "utility/runtime_start.h"

namespace {

int threads = 8, static_cells = 70, hexa_cells = 100, tetra_cells = 59, ac_cells = 48;
std::string kept_directory;

// ---- the triad

double triad_GBs(int team, std::vector<double> &a, const std::vector<double> &b,
                 const std::vector<double> &c) {
   const long n = (long)a.size();
   double     best = 1e30;
   for (int repeat = 0; repeat < 6; repeat++) {
      const auto start = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static) num_threads(team)
      for (long i = 0; i < n; i++) a[i] = b[i] + 3.0 * c[i];
      best = std::min(best,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
   }
   return 3.0 * 8.0 * (double)n / best / 1e9;
}

void BM_triad(benchmark::State &state) {
   const long          n = 1L << 25;   // 256 MiB per array
   std::vector<double> a(n), b(n), c(n);
#pragma omp parallel for schedule(static) num_threads(threads)
   for (long i = 0; i < n; i++) a[i] = 0.0, b[i] = 1.0, c[i] = 2.0;   // pages where they are used
   state.counters["load_avg"] = load_average();
   for (auto _ : state) {
      const double one = triad_GBs(1, a, b, c), many = triad_GBs(threads, a, b, c);
      state.counters["GBs_1"] = one;
      state.counters["GBs_T"] = many;
      state.counters["speedup"] = many / one;
   }
}

// ---- jobs of the real program

struct JOB_TIME : PROGRAM_RUN {
   int iterations = 0;   // of the solves the "output" listing names
};

// The iterations of every solve the listing closes with its verdict.
int solve_iterations(const std::string &directory) {
   std::ifstream in(directory + "output");
   int total = 0;
   for (std::string line; std::getline(in, line);)
      if (line.find("*** ICCG converges ***") != std::string::npos ||
          line.find("*** ICCG doesn't converge ***") != std::string::npos) {
         int k = 0;
         if (std::getline(in, line) && sscanf(line.c_str(), "%d", &k) == 1) total += k;
      }
   return total;
}

// The job's input run in a fresh directory, or in `keep` when given.
JOB_TIME time_job(const std::string &input, const std::string &keep = "") {
   char pattern[] = "/tmp/zendrel_bench_threads_XXXXXX";
   if (keep.empty() && mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = (keep.empty() ? std::string(pattern) : keep) + "/";
   std::ofstream(directory + "input") << input;
   const JOB_TIME t = {run_program_job(ZENDREL_PROGRAM, directory), solve_iterations(directory)};
   if (keep.empty()) std::filesystem::remove_all(pattern);
   return t;
}

std::string replaced(const std::string &text, const std::string &from, const std::string &to) {
   return replaced_in_deck(text, from, to, "bench_thread_speedup");
}

// The whole job: post-processing on, the KORVA "magnetic" file of B.
std::string static_input(int cells, int parallel) {
   COIL_IRON_JOB job = coil_iron_job(cells);
   job.phases = "1 1 1 1";
   job.printed_forces = "0 0 1 0";
   job.parallel = parallel;
   std::string s = coil_iron_control_input(job);
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1", "COIL_OPTION * POST_FFT *\n2 1 1");
   return replaced(s, "* COIL_FORCE *\n0 0 0", "* COIL_FORCE *\n0 0 1");
}

// Pre-processing only: mesh, topology and the element matrices with their
// files. element_type 0 hexahedra, 2 five tetrahedra per cell.
std::string element_pass_input(int cells, int element_type, int parallel) {
   COIL_IRON_JOB job = coil_iron_job(cells);
   job.phases = "1 0 0 0";
   job.parallel = parallel;
   return replaced(coil_iron_control_input(job),
                   "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0",
                   "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n" +
                       std::to_string(element_type) + " 0");
}

void report(benchmark::State &state, const JOB_TIME &one, const JOB_TIME &many) {
   state.counters["s_1"] = one.seconds;
   state.counters["s_T"] = many.seconds;
   state.counters["speedup"] = many.seconds > 0 ? one.seconds / many.seconds : 0;
   state.counters["peak_MB_1"] = one.peak_MB;
   state.counters["peak_MB_T"] = many.peak_MB;
   if (one.iterations > 0) {
      state.counters["iterations_1"] = one.iterations;
      state.counters["iterations_T"] = many.iterations;
   }
   if (one.status != 0 || many.status != 0) state.SkipWithError("a job failed");
}

JOB_TIME faster(const JOB_TIME &a, const JOB_TIME &b) {
   if (a.status != 0) return a;
   if (b.status != 0) return b;
   return a.seconds <= b.seconds ? a : b;
}

// The jobs at 1 and T threads, `rounds` times in alternating order (the
// files one job leaves to the disk's write-back slow the next), the faster
// of each count kept; the first one-thread job runs in `keep` when given.
template <typename INPUT>
void compare_thread_counts(benchmark::State &state, INPUT input, int rounds = 1,
                           const std::string &keep = "") {
   state.counters["load_avg"] = load_average();
   for (auto _ : state) {
      JOB_TIME one, many;
      for (int round = 0; round < rounds; round++) {
         const bool one_first = round % 2 == 0;
         const JOB_TIME first =
             time_job(input(one_first ? 1 : threads), round == 0 ? keep : std::string());
         const JOB_TIME second = time_job(input(one_first ? threads : 1));
         const JOB_TIME &this_one = one_first ? first : second, &this_many = one_first ? second : first;
         one = round == 0 ? this_one : faster(one, this_one);
         many = round == 0 ? this_many : faster(many, this_many);
      }
      report(state, one, many);
   }
}

void BM_element_pass_hexahedra(benchmark::State &state) {
   compare_thread_counts(state, [](int p) { return element_pass_input(hexa_cells, 0, p); }, 4);
}

void BM_element_pass_tetrahedra(benchmark::State &state) {
   compare_thread_counts(state, [](int p) { return element_pass_input(tetra_cells, 2, p); }, 4);
}

void BM_static_run(benchmark::State &state) {
   compare_thread_counts(state, [](int p) { return static_input(static_cells, p); }, 3,
                         kept_directory);
}

void BM_ac_run(benchmark::State &state) {
   compare_thread_counts(state, [](int p) { return ac_plate_control_input(ac_cells, -1, p); });
}

void BM_static_loaded(benchmark::State &state) {
   const BUSY_PROCESSES busy;
   sleep(2);   // let the load show
   compare_thread_counts(state, [](int p) { return static_input(static_cells, p); }, 2);
}

void BM_element_pass_loaded(benchmark::State &state) {
   const BUSY_PROCESSES busy;
   sleep(2);
   compare_thread_counts(state, [](int p) { return element_pass_input(tetra_cells, 2, p); }, 2);
}

bool take_flag(const char *argument, const char *name, int *value) {
   const size_t length = strlen(name);
   if (strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
   *value = atoi(argument + length + 1);
   return true;
}

void parse_flags(int *argc, char **argv) {
   int kept = 1;
   for (int k = 1; k < *argc; k++) {
      const char *a = argv[k];
      if (strncmp(a, "--keep=", 7) == 0) {
         kept_directory = a + 7;
         continue;
      }
      if (take_flag(a, "--threads", &threads) || take_flag(a, "--cells", &static_cells) ||
          take_flag(a, "--hexa_cells", &hexa_cells) || take_flag(a, "--tetra_cells", &tetra_cells) ||
          take_flag(a, "--ac_cells", &ac_cells))
         continue;
      argv[kept++] = argv[k];
   }
   *argc = kept;
}

}   // namespace

BENCHMARK(BM_triad)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_element_pass_hexahedra)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_element_pass_tetrahedra)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_static_run)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_static_loaded)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_element_pass_loaded)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ac_run)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
   settle_runtime_start(argv);   // the triad as the program has threads and heap
   parse_flags(&argc, argv);
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
