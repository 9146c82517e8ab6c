// bench/source/bench_coil_run.cpp
// The whole coil-and-iron magnetostatic job of support/coil_iron_job.h.
// Argument: cells per axis (31: about 84k unknowns; 70: about 1.0M),
// split as block and graded air. Each job
// runs in a forked child through the real phase functions; the child
// sends back, in seconds, pre-processing (mesh, topology, element
// matrices), matrix making (numbering, ordering, source matrix,
// regularization matrices, load vectors, assembly), the solve (scaling,
// factorisation, ICCG) and, timed again after the make phase, the COIL
// load-vector pass alone (field on the interface, edge integrals and the
// regularization solve); with the ICCG iterations and the peak RSS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "main/phases.h"
#include "mesh/potentials_file.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "source/source_load_vectors.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "support/coil_iron_job.h"
#include "utility/files.h"

namespace {

void BM_coil_run(benchmark::State &state) {
   const int cells = (int)state.range(0);
   char pattern[] = "/tmp/zendrel_bench_coil_run_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << coil_iron_control_input(coil_iron_job(cells));
   Figures f;
   for (auto _ : state) {
      f = run_in_bench_child([&](Figures *out) {
         const auto start = run_job_to_matrices(directory, out);
         auto       phase = std::chrono::steady_clock::now();
         solve_equation();
         (*out)["solve_s"] = seconds_since(phase);
         (*out)["total_s"] = seconds_since(start);
         (*out)["iccg_iterations"] = cg_iteration->total_iterations;
         (*out)["unknowns"] = no_unknowns;
         phase = std::chrono::steady_clock::now();
         load_verctors_and_couplings_of_field_sources(no_unknowns);
         (*out)["coil_load_vectors_s"] = seconds_since(phase);
         rusage usage = {};
         getrusage(RUSAGE_SELF, &usage);
         (*out)["peak_MB"] = (double)usage.ru_maxrss / 1e3;
      });
   }
   std::filesystem::remove_all(directory);
   if (f.count("failed")) {
      state.SkipWithError("the job failed");
      return;
   }
   for (const auto &figure : f) state.counters[figure.first] = figure.second;
   if (f["iccg_iterations"] > 0)
      state.counters["ms_per_iteration"] = 1e3 * f["solve_s"] / f["iccg_iterations"];
   state.counters["coil_share"] = f["coil_load_vectors_s"] / f["total_s"];
}

}  // namespace

BENCHMARK(BM_coil_run)->Arg(31)->Arg(70)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
