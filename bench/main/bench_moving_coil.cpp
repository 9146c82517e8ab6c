// bench/main/bench_moving_coil.cpp
// The coil-and-iron job of support/coil_iron_job.h (31 cells per axis,
// no tree gauge, regularized load) as a static run of 10 steps, in one
// benchmark run once with the loop standing and once moving along z
// (MOTION 1), each in a forked child through the real phase functions. The
// child sends back the time of a step (the solve over the steps) and the
// steps' phases: the motion update, the right-hand side with, inside it,
// the moving coil's load vector (its field on the interface, the edge
// integrals and the regularization solve), and the ICCG. The moving
// coil's transforms of a field point are timed alone after the solve.
// Targets, as ratios of the one run: a moving step at most 1.5 x a
// standing one, the coil's vector at most 0.3 x the ICCG of a step, the
// motion update and the transforms at most 1 % of a step. The one-minute
// load average before and after shows what else the machine ran.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "main/phases.h"
#include "main/transient.h"
#include "mesh/potentials_file.h"
#include "model/field_sources.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "source/external_field.h"
#include "source/source_fields.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "support/coil_iron_job.h"
#include "support/deck_edits.h"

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
   // Every step solves from zero (INIT_OPTION 1), as the one step of a run
   // with the coil declared there would: a standing coil's later steps
   // would otherwise start from their answer and take no iterations.
   s = replaced(s, "NON_LINEAR_METHOD *\n1.e-4 1.0 30 0 0 0 0 0\n", "NON_LINEAR_METHOD *\n1.e-4 1.0 30 1 0 0 0 0\n");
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

// One job of `cells` per axis in a child, its figures per step.
Figures run_job(int cells, bool moving) {
   char pattern[] = "/tmp/zendrel_bench_moving_coil_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << control_input(cells, moving);
   const Figures f = run_in_bench_child([&](Figures *out) {
      run_job_to_matrices(directory, out);
      auto phase = std::chrono::steady_clock::now();
      solve_equation();
      (*out)["step_s"] = seconds_since(phase) / NO_STEPS;
      const _STEP_TIMES t = step_times();
      (*out)["motion_s"] = t.motion / NO_STEPS;
      (*out)["rhs_s"] = t.right_hand_side / NO_STEPS;
      (*out)["coil_vector_s"] = t.coil_vectors / NO_STEPS;
      (*out)["iccg_s"] = t.solve / NO_STEPS;
      (*out)["iccg_iterations"] = (double)cg_iteration->total_iterations / NO_STEPS;
      (*out)["unknowns"] = no_unknowns;
      if (!moving) return;
      // A field point's transforms into the coil's frame and of its value
      // back, against the coil's potential at the point with them.
      const _EXTERNAL_FIELD *coil = external_field_of(&field_sources.data[0]);
      const int              points = 200000;
      double                 p[3] = {0.05, 0.02, 0.01}, q[3], A[3], sum = 0;
      phase = std::chrono::steady_clock::now();
      for (int k = 0; k < points; k++) {
         p[0] += 1e-9;
         translated_position_by_motion(p, q, coil->motion);
         translate_vector_by_motion(q, coil->motion);
         sum += q[0];
      }
      (*out)["transform_s"] = seconds_since(phase) / points;
      phase = std::chrono::steady_clock::now();
      for (int k = 0; k < points; k++) {
         p[0] += 1e-9;
         A_source_field_at_a_point(coil, p, A);
         sum += A[0];
      }
      (*out)["coil_field_at_a_point_s"] = seconds_since(phase) / points;
      (*out)["checksum"] = sum;
   });
   std::filesystem::remove_all(directory);
   return f;
}

void BM_moving_coil(benchmark::State &state) {
   const int cells = (int)state.range(0);
   Figures   standing, moving;
   double    load_before = 0, load_after = 0;
   for (auto _ : state) {
      load_before = load_average();
      standing = run_job(cells, false);
      moving = run_job(cells, true);
      load_after = load_average();
   }
   if (standing.count("failed") || moving.count("failed")) {
      state.SkipWithError("a job failed");
      return;
   }
   for (const auto &figure : standing) state.counters["standing_" + figure.first] = figure.second;
   for (const auto &figure : moving) state.counters["moving_" + figure.first] = figure.second;
   state.counters["load_before"] = load_before;
   state.counters["load_after"] = load_after;
   state.counters["moving_to_standing_step"] = moving["step_s"] / standing["step_s"];
   state.counters["coil_vector_to_iccg"] = moving["coil_vector_s"] / moving["iccg_s"];
   state.counters["motion_share_of_step"] = moving["motion_s"] / moving["step_s"];
   // The transforms take their share of every field point of the coil's
   // vector.
   state.counters["transform_share_of_step"] = moving["transform_s"] /
                                               moving["coil_field_at_a_point_s"] *
                                               moving["coil_vector_s"] / moving["step_s"];
}

}  // namespace

BENCHMARK(BM_moving_coil)
    ->Arg(31)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK_MAIN();
