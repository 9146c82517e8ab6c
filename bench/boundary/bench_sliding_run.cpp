// bench/boundary/bench_sliding_run.cpp
// What turning the rotor costs: the induction rotor of the sliding air gap
// (tests/boundary/rotor_run_support.h: a conducting cylinder in a uniform
// field, rotor and stator meshes joined by a sliding face) run for 20
// steps with the rotor turning one pitch a step, against the same run with
// the rotor held, each in a forked child through the real phase functions
// (minimum-degree ordering at solve time). Per step: the wall and
// processor time, the binding of the moving edges, the block's profile and
// its values, the ordering into the solver's order and back (the search
// for the ordering, made once a run, included), the scaling and factor,
// the ICCG and its iterations; "make_s" is the full element-matrix pass of
// the job. "ordering_search_once_" is the search for the ordering with the
// layout of the matrix in it, made once a run, which the ordering's time per
// step holds as its twentieth part; "ordering_every_solve_" the rest.
//
// The jobs run in turn, turning, held, held in a turning field, as many
// rounds as --repeats=N (default 3), and every time is the least of its
// rounds: other work on a shared machine only ever adds to a time. The
// targets, as ratios of those times, are printed in a table, by the wall
// clock and in processor time ("_cpu", which waits do not stretch): a
// turning step at most 1.3 x a held one ("turning_over_held"); binding
// plus block at most 0.15 x the step ("rebuild_over_step") and 0.05 x the
// element-matrix pass ("rebuild_over_element_pass"); the ordering at most
// 0.2 x the factorisation ("ordering_over_factorisation").
//
// A held rotor's steps start from their own answer and soon need no
// iterations; a turning rotor's start from the answer before carried along
// with the rotor, which in a steady state differs from the new one by what
// the rounding of the mesh file's coordinates makes of the rotor's
// symmetry. "turning_over_held_without_iccg" is the ratio of everything but
// the iterations. The same solve work is held against a turning rotor by
// the rotor held in a field that turns at the rotor's speed
// ("field_turning_", two UNIF sources in quadrature): its conductors see
// what the turning rotor's see, and "turning_over_field_turning" is what
// the turning itself costs.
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
#include <vector>

#include "../../tests/boundary/rotor_run_support.h"
#include "main/phases.h"
#include "matrix/ordering.h"
#include "matrix/sliding_face_matrix.h"
#include "settings/solver_settings.h"
#include "solver/sparse_matrix_solver.h"
#include "support/bench_child.h"
#include "support/bench_job.h"

namespace {

int       divisions = 48;
int       repeats = 3;
const int NO_STEPS = 20;

// The job runs on one thread: its processor time does not count the
// waits a loaded machine adds to the wall time.
double process_cpu_seconds() {
   timespec t{};
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void put_per_step(Figures *out, const std::string &name, const _PHASE_SECONDS &total) {
   (*out)[name + "_s"] = total.wall / NO_STEPS;
   (*out)[name + "_cpu_s"] = total.processor / NO_STEPS;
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
      (*out)["step_s"] = seconds_since(phase) / NO_STEPS;
      (*out)["step_cpu_s"] = (process_cpu_seconds() - cpu) / NO_STEPS;
      const _SLIDING_BLOCK_TIMES b = sliding_block_times();
      put_per_step(out, "binding", b.binding);
      put_per_step(out, "block", {b.profile.wall + b.assembly.wall,
                                  b.profile.processor + b.assembly.processor});
      const _SOLVE_PHASE_TIMES s = solve_phase_times();
      put_per_step(out, "ordering", s.ordering);
      const _PHASE_SECONDS search = ordering_search_seconds();
      (*out)["ordering_search_once_s"] = search.wall;
      (*out)["ordering_search_once_cpu_s"] = search.processor;
      put_per_step(out, "ordering_every_solve", {s.ordering.wall - search.wall,
                                                 s.ordering.processor - search.processor});
      put_per_step(out, "factorisation", s.factorisation);
      put_per_step(out, "iccg", s.iterations);
      (*out)["iccg_iterations"] = (double)cg_iteration->total_iterations / NO_STEPS;
   });
   // ZENDREL_BENCH_KEEP keeps the job's files to compare runs byte for byte.
   if (std::getenv("ZENDREL_BENCH_KEEP") == nullptr) std::filesystem::remove_all(directory);
   else std::fprintf(stderr, "kept %s\n", directory.c_str());
   return f;
}

// Every figure the least of its rounds.
void keep_least(Figures *least, const Figures &round) {
   for (const auto &[name, value] : round) {
      auto at = least->find(name);
      if (at == least->end() || value < at->second) (*least)[name] = value;
   }
}

struct _ROW {
   const char *name;
   double      target, wall, processor;
};

void print_rows(const std::vector<_ROW> &rows) {
   std::printf("\n%-30s %8s %8s %8s\n", "row", "wall", "cpu", "target");
   for (const _ROW &r : rows)
      std::printf("%-30s %8.3f %8.3f %8.2f  %s\n", r.name, r.wall, r.processor, r.target,
                  r.wall <= r.target && r.processor <= r.target ? "holds" : "MISSES");
   std::fflush(stdout);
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
   for (auto _ : state)
      for (int round = 0; round < repeats; round++) {
         const Figures rt = run_job(turning), rh = run_job(held), rf = run_job(turning, true);
         if (rt.count("failed") != 0 || rh.count("failed") != 0 || rf.count("failed") != 0) {
            state.SkipWithError("a job failed");
            return;
         }
         keep_least(&t, rt);
         keep_least(&h, rh);
         keep_least(&f, rf);
      }
   for (const auto &[name, value] : t) state.counters["turning_" + name] = value;
   for (const auto &[name, value] : h) state.counters["held_" + name] = value;
   for (const auto &[name, value] : f) state.counters["field_turning_" + name] = value;
   const auto ratio = [&](const char *name, double wall, double processor) {
      state.counters[name] = wall;
      state.counters[std::string(name) + "_cpu"] = processor;
   };
   const double rebuild = t["binding_s"] + t["block_s"];
   const double rebuild_cpu = t["binding_cpu_s"] + t["block_cpu_s"];
   const std::vector<_ROW> rows = {
       {"turning_over_held", 1.3, t["step_s"] / h["step_s"], t["step_cpu_s"] / h["step_cpu_s"]},
       {"rebuild_over_step", 0.15, rebuild / t["step_s"], rebuild_cpu / t["step_cpu_s"]},
       {"rebuild_over_element_pass", 0.05, rebuild / t["make_s"], rebuild_cpu / t["make_cpu_s"]},
       {"ordering_over_factorisation", 0.2, t["ordering_s"] / t["factorisation_s"],
        t["ordering_cpu_s"] / t["factorisation_cpu_s"]},
   };
   for (const _ROW &r : rows) ratio(r.name, r.wall, r.processor);
   ratio("turning_over_field_turning", t["step_s"] / f["step_s"], t["step_cpu_s"] / f["step_cpu_s"]);
   ratio("turning_over_held_without_iccg", (t["step_s"] - t["iccg_s"]) / (h["step_s"] - h["iccg_s"]),
         (t["step_cpu_s"] - t["iccg_cpu_s"]) / (h["step_cpu_s"] - h["iccg_cpu_s"]));
   // The search for the ordering is made once a run and the factorisation
   // every step: the ordering's share without it, and the search against
   // the run's element-matrix pass, another once-a-run cost.
   ratio("ordering_every_solve_over_factorisation", t["ordering_every_solve_s"] / t["factorisation_s"],
         t["ordering_every_solve_cpu_s"] / t["factorisation_cpu_s"]);
   ratio("ordering_search_over_element_pass", t["ordering_search_once_s"] / t["make_s"],
         t["ordering_search_once_cpu_s"] / t["make_cpu_s"]);
   ratio("held_ordering_over_factorisation", h["ordering_s"] / h["factorisation_s"],
         h["ordering_cpu_s"] / h["factorisation_cpu_s"]);
   print_rows(rows);
   std::printf("%-30s %8.3f %8.3f  (the ordering without its once-a-run search)\n",
               "ordering_every_solve_over_f.", state.counters["ordering_every_solve_over_factorisation"].value,
               state.counters["ordering_every_solve_over_factorisation_cpu"].value);
   std::printf("%-30s %8.3f %8.3f  (the search, once a run, over the element-matrix pass)\n",
               "ordering_search_over_el_pass", state.counters["ordering_search_over_element_pass"].value,
               state.counters["ordering_search_over_element_pass_cpu"].value);
   std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
   int kept = 1;
   for (int i = 1; i < argc; i++)
      if (std::sscanf(argv[i], "--divisions=%d", &divisions) != 1 &&
          std::sscanf(argv[i], "--repeats=%d", &repeats) != 1)
         argv[kept++] = argv[i];
   if (repeats < 1) repeats = 1;
   argc = kept;
   benchmark::RegisterBenchmark("rotor_step", BM_rotor_step)->Iterations(1)->Unit(benchmark::kSecond);
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
}
