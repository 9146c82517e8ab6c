// bench/main/bench_moving_coil.cpp
// The coil-and-iron job of support/coil_iron_job.h (31 cells per axis,
// no tree gauge, regularized load) as a static run of 10 steps, once with
// the loop moving along z (MOTION 1) and once standing. Each job runs in a
// forked child through the real phase functions; the child sends back the
// time of a step (the solve over the steps), and, timed alone after the
// solve, the motion update and the moving coil's load vector (its field on
// the interface, the edge integrals and the regularization solve), with the
// ICCG iterations. Targets: a moving step at most 1.5 x a standing one, the
// coil's vector at most 0.3 x the ICCG of a step, the motion update a
// vanishing share.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "main/phases.h"
#include "mesh/potentials_file.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "support/coil_iron_job.h"
#include "system/load_vectors.h"

namespace {

const int NO_STEPS = 10;

std::string replaced(std::string s, const std::string &from, const std::string &to) {
   const size_t at = s.find(from);
   if (at != std::string::npos) s.replace(at, from.size(), to);
   return s;
}

// The job of `cells` per axis; with `moving` the loop moves 5 mm a step.
std::string control_input(int cells, bool moving) {
   COIL_IRON_JOB job;
   job.block = cells * 11 / 31, job.air = (cells - job.block) / 2;
   std::string s = coil_iron_control_input(job);
   s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n",
                std::string("STEADY_CURRENT *\n1 0 0 0 ") + (moving ? "1" : "0") + " 0 0 0\n");
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n",
                "CYCLE_OPTION *\n" + std::to_string(NO_STEPS) + " 0.0 1.0 0 0 0 0 0 0 0\n");
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n", "* CONT *\n1 " + std::to_string(NO_STEPS) + " 1 0 0 0 0\n");
   if (!moving) return s;
   s = replaced(s, "COIL 1 1 1 0 0 1 0\n", "COIL 1 1 1 1 0 1 0\n");
   s = replaced(s, "* NO_DATA *\n1 0\n", "* NO_DATA *\n2 0\n");
   const std::string curves = "* NO_CURVES *";
   s = replaced(s, curves,
                "* TIME_ID * OPTION *\n2 0\n"
                "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
                "-0.1 0.005 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
                "* MOTION * NO_MOTIONS *\nMOTION 1\n"
                "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n"
                "1 0 0 2 0 0\n* GLOBAL_MOTION_ID *\n0\n" +
                    curves);
   return s;
}

void BM_moving_coil(benchmark::State &state) {
   const int  cells = (int)state.range(0);
   const bool moving = state.range(1) != 0;
   char pattern[] = "/tmp/zendrel_bench_moving_coil_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << control_input(cells, moving);
   Figures f;
   for (auto _ : state) {
      f = run_in_bench_child([&](Figures *out) {
         run_job_to_matrices(directory, out);
         auto phase = std::chrono::steady_clock::now();
         solve_equation();
         (*out)["step_s"] = seconds_since(phase) / NO_STEPS;
         (*out)["iccg_iterations_per_step"] = (double)cg_iteration->total_iterations / NO_STEPS;
         (*out)["unknowns"] = no_unknowns;
         if (!moving) return;
         phase = std::chrono::steady_clock::now();
         for (int k = 0; k < 1000; k++) moved_position(0.001 * k);
         (*out)["motion_update_s"] = seconds_since(phase) / 1000;
         allocate_for_source_term(0);
         phase = std::chrono::steady_clock::now();
         load_vectors_by_external_field_sources(no_unknowns);
         (*out)["coil_vector_s"] = seconds_since(phase);
         free_for_source_term();
      });
   }
   std::filesystem::remove_all(directory);
   if (f.count("failed")) {
      state.SkipWithError("the job failed");
      return;
   }
   for (const auto &figure : f) state.counters[figure.first] = figure.second;
   if (moving) {
      state.counters["coil_vector_share_of_step"] = f["coil_vector_s"] / f["step_s"];
      state.counters["motion_share_of_step"] = f["motion_update_s"] / f["step_s"];
   }
}

}  // namespace

BENCHMARK(BM_moving_coil)
    ->Args({31, 0})
    ->Args({31, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK_MAIN();
