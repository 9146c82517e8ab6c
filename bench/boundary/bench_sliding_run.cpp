// bench/boundary/bench_sliding_run.cpp
// What turning the rotor costs: the induction rotor of the sliding air gap
// (tests/boundary/rotor_run_support.h: a conducting cylinder in a uniform
// field, rotor and stator meshes joined by a sliding face) run for 20
// steps with the rotor turning one pitch a step, against the same run with
// the rotor held, each in a forked child through the real phase functions
// (minimum-degree ordering at solve time). Per step: the wall time, the
// binding of the moving edges, the block's profile and its values, the
// ordering into the solver's order and back, the scaling and factor, the
// ICCG and its iterations; "make_s" is the full element-matrix pass of
// the job.
//
// Targets, as ratios of the same run: a turning step at most 1.3 x a held
// one ("turning_over_held"; "_cpu" the same in processor time, which a
// loaded machine does not stretch); binding plus block at most 0.15 x the
// step and 0.05 x the element-matrix pass; the ordering at most 0.2 x the
// factorisation. A held rotor's steps start from their own answer and
// soon need no iterations; a turning rotor's start from the answer before
// carried along with the rotor, which in a steady state differs from the
// new one by what the rounding of the mesh file's coordinates makes of the
// rotor's symmetry. "turning_over_held_without_iccg" is the ratio of
// everything but the iterations. The same solve work is held against a
// turning rotor by the rotor held in a field that turns at the rotor's
// speed ("field_turning_", two UNIF sources in quadrature): its conductors
// see what the turning rotor's see, and "turning_over_field_turning" is
// what the turning itself costs.
// --divisions=N (default 48) sets the face's divisions. Not run by ctest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../tests/boundary/rotor_run_support.h"
#include "main/phases.h"
#include "matrix/sliding_face_matrix.h"
#include "settings/solver_settings.h"
#include "solver/sparse_matrix_solver.h"
#include "support/bench_child.h"
#include "support/bench_job.h"

namespace {

int       divisions = 48;
const int NO_STEPS = 20;

// The job runs on one thread: its processor time does not count the
// waits a loaded machine adds to the wall time.
double process_cpu_seconds() {
   timespec t{};
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

Figures run_job(const rotor_run::RUN &run, bool turning_field = false) {
   char pattern[] = "/tmp/zendrel_bench_sliding_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "pre_geom") << rotor_run::stator_mesh(run.divisions);
   std::ofstream(directory + "rotor_mesh") << rotor_run::rotor_mesh(run.divisions);
   std::ofstream(directory + "input")
       << (turning_field ? rotor_run::turning_field_control_input(run) : rotor_run::control_input(run));
   const Figures f = run_in_bench_child([&](Figures *out) {
      run_job_to_matrices(directory, out);
      const auto   phase = std::chrono::steady_clock::now();
      const double cpu = process_cpu_seconds();
      solve_equation();
      const double steps = NO_STEPS;
      (*out)["step_s"] = seconds_since(phase) / steps;
      (*out)["step_cpu_s"] = (process_cpu_seconds() - cpu) / steps;
      const _SLIDING_BLOCK_TIMES b = sliding_block_times();
      (*out)["binding_s"] = b.binding / steps;
      (*out)["block_s"] = (b.profile + b.assembly) / steps;
      const _SOLVE_PHASE_TIMES s = solve_phase_times();
      (*out)["ordering_s"] = s.ordering / steps;
      (*out)["factorisation_s"] = s.factorisation / steps;
      (*out)["iccg_s"] = s.iterations / steps;
      (*out)["iccg_iterations"] = (double)cg_iteration->total_iterations / steps;
   });
   std::filesystem::remove_all(directory);
   return f;
}

void BM_rotor_step(benchmark::State &state) {
   rotor_run::RUN turning;
   turning.divisions = divisions;
   turning.no_steps = NO_STEPS;
   turning.dt = 1.0 / divisions;   // one pitch a step at one turn a second
   turning.renumbering = 1;
   turning.post = 0;
   rotor_run::RUN held = turning;
   held.speed_deg = 0.0;
   Figures t, h, f;
   for (auto _ : state) {
      t = run_job(turning);
      h = run_job(held);
      f = run_job(turning, true);
   }
   if (t.count("failed") != 0 || h.count("failed") != 0 || f.count("failed") != 0) {
      state.SkipWithError("a job failed");
      return;
   }
   for (const auto &[name, value] : t) state.counters["turning_" + name] = value;
   for (const auto &[name, value] : h) state.counters["held_" + name] = value;
   for (const auto &[name, value] : f) state.counters["field_turning_" + name] = value;
   state.counters["turning_over_held"] = t["step_s"] / h["step_s"];
   state.counters["turning_over_field_turning"] = t["step_s"] / f["step_s"];
   state.counters["turning_over_held_cpu"] = t["step_cpu_s"] / h["step_cpu_s"];
   state.counters["turning_over_field_turning_cpu"] = t["step_cpu_s"] / f["step_cpu_s"];
   state.counters["turning_over_held_without_iccg"] =
       (t["step_s"] - t["iccg_s"]) / (h["step_s"] - h["iccg_s"]);
   const double rebuild = t["binding_s"] + t["block_s"];
   state.counters["rebuild_over_step"] = rebuild / t["step_s"];
   state.counters["rebuild_over_element_pass"] = rebuild / t["make_s"];
   state.counters["ordering_over_factorisation"] = t["ordering_s"] / t["factorisation_s"];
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
