// bench/mesh/bench_potentials_table.cpp
// The "potentials" table of a model of a million edges (one or two terms
// each) and 350,000 nodes, written and read back at one thread and at
// eight, on the idle machine and beside eight processes that only spin
// (started here). Counters, seconds unless named otherwise:
//   write_1/_8, read_1/_8  the best of five of each;
//   write_speedup, read_speedup  the one-thread time over the eight-thread
//                                time: above 1 where the threads pay.
// Argument: 0 idle, 1 loaded.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "support/bench_main.h"
#include "utility/files.h"

namespace {

const int no_table_edges = 1000000, no_table_nodes = 350000;

std::string scratch;
std::vector<_EDGE> edge_array;
std::vector<_NODE> node_array;

void make_model() {
   if (!scratch.empty()) return;
   char pattern[] = "/tmp/zendrel-bench-potentials-XXXXXX";
   if (mkdtemp(pattern) == nullptr) {
      perror("mkdtemp");
      std::exit(2);
   }
   scratch = std::string(pattern) + "/";
   run_directory = scratch.c_str();
   ffile_set();
   edge_array.assign(no_table_edges, _EDGE{});
   node_array.assign(no_table_nodes, _NODE{});
   edges = edge_array.data(), no_edges = no_table_edges;
   nodes = node_array.data(), no_nodes = no_table_nodes;
   for (int k = 0; k < no_table_edges; k++)
      for (int j = 0; j < 1 + k % 2; j++)
         edge_array[k].potential = put_term_in(
             edge_array[k].potential, {1.0 - 2.0 * j, 1 + (k + j) % no_table_edges, A_EDGE},
             nullptr, nullptr);
   for (int k = 0; k < no_table_nodes; k++)
      node_array[k].potential = set_variable(nullptr, OMEGA_NODE, 1 + k, 1.0);
   no_unknowns = total_no_unknowns = no_table_edges;
   numthreads = 1;
   compress_potentials();   // the maps in the compact store, as a job holds them
}

double seconds_of(void (*work)()) {
   const auto start = std::chrono::steady_clock::now();
   work();
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write_table() {
   _FFILE *file = ffile_create("potentials", BINARY_FILE);
   ffile_open(file, "w");
   output_potentials(file);
   ffile_close(file);
   ffile_free(&file);
}

void read_table() {
   _FFILE *file = ffile_create("potentials", BINARY_FILE);
   ffile_open(file, "r");
   input_potentials(file);
   ffile_close(file);
   ffile_free(&file);
}

double best_of_five(int threads, void (*work)()) {
   numthreads = threads;
   double best = 1e30;
   for (int k = 0; k < 5; k++) best = std::min(best, seconds_of(work));
   numthreads = 1;
   return best;
}

// Eight processes that only spin, ended with the figure.
struct BUSY_PROCESSES {
   std::vector<pid_t> pids;
   explicit BUSY_PROCESSES(bool start) {
      for (int k = 0; start && k < 8; k++) {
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
};

void BM_potentials_table(benchmark::State &state) {
   make_model();
   const BUSY_PROCESSES busy(state.range(0) != 0);
   for (auto _ : state) {
      const double write_1 = best_of_five(1, write_table), write_8 = best_of_five(8, write_table);
      const double read_1 = best_of_five(1, read_table), read_8 = best_of_five(8, read_table);
      state.counters["write_1"] = write_1;
      state.counters["write_8"] = write_8;
      state.counters["read_1"] = read_1;
      state.counters["read_8"] = read_8;
      state.counters["write_speedup"] = write_1 / write_8;
      state.counters["read_speedup"] = read_1 / read_8;
   }
}

BENCHMARK(BM_potentials_table)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) { return run_benchmarks_as_the_program_runs(argc, argv); }
