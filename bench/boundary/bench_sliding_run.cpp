// bench/boundary/bench_sliding_run.cpp
// What turning the rotor costs: the induction rotor of the sliding air gap
// (tests/boundary/rotor_run_support.h: a conducting cylinder in a uniform
// field, rotor and stator meshes joined by a sliding face) run by the real
// program for 20 steps with the rotor turning one pitch a step, against the
// same run with the rotor held. Every step of a turning rotor binds its
// moving edges anew and rebuilds the added block (profile and values); the
// held rotor does the same work on the same position, so the ratio shows
// the cost of the moving position itself (the re-ordering of the changed
// pattern and a new factor). Wall time per step and the ratio, at
// --divisions=48 (default) and any other count given. Not run by ctest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../../tests/boundary/rotor_run_support.h"

namespace {

int divisions = 48;
const int NO_STEPS = 20;

double run_seconds(const rotor_run::RUN &run) {
   const std::string directory =
       (std::filesystem::temp_directory_path() / ("bench_sliding_" + std::to_string(getpid()))).string() + "/";
   std::filesystem::create_directories(directory);
   std::ofstream(directory + "pre_geom") << rotor_run::stator_mesh(run.divisions);
   std::ofstream(directory + "rotor_mesh") << rotor_run::rotor_mesh(run.divisions);
   std::ofstream(directory + "input") << rotor_run::control_input(run);
   const std::string command =
       std::string(ZENDREL_PROGRAM) + " -d " + directory + " input > " + directory + "stdout 2>&1";
   const auto start = std::chrono::steady_clock::now();
   const int status = std::system(command.c_str());
   const double seconds =
       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   std::filesystem::remove_all(directory);
   return status == 0 ? seconds : -1.0;
}

void BM_rotor_step(benchmark::State &state) {
   rotor_run::RUN turning;
   turning.divisions = divisions;
   turning.no_steps = NO_STEPS;
   turning.dt = 1.0 / divisions;   // one pitch a step at one turn a second
   turning.renumbering = 1;
   rotor_run::RUN held = turning;
   held.speed_deg = 0.0;
   for (auto _ : state) {
      const double t_turning = run_seconds(turning), t_held = run_seconds(held);
      if (t_turning < 0 || t_held < 0) {
         state.SkipWithError("the program failed");
         return;
      }
      state.counters["s_per_step_turning"] = t_turning / NO_STEPS;
      state.counters["s_per_step_held"] = t_held / NO_STEPS;
      state.counters["turning_over_held"] = t_turning / t_held;
   }
}

}  // namespace

int main(int argc, char **argv) {
   int kept = 1;
   for (int i = 1; i < argc; i++)
      if (std::sscanf(argv[i], "--divisions=%d", &divisions) != 1) argv[kept++] = argv[i];
   argc = kept;
   benchmark::RegisterBenchmark("rotor_step", BM_rotor_step)->Iterations(1)->Unit(benchmark::kSecond);
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
}
