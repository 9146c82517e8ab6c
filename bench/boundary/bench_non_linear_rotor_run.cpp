// bench/boundary/bench_non_linear_rotor_run.cpp
// What a turning rotor and eight threads cost a non-linear run: the
// saturating, conducting iron bar of support/layered_rotor_job.h, rotor and
// stator meshes joined by a sliding face, 20 time steps solved by Newton's
// method with the line search (about 300k unknowns at the default size).
// Each job runs whole in a forked child through the real phase functions.
//
// Jobs: the rotor turning one pitch of the face a step ("turning"), held in
// the standing field ("held"), held in a field turning at its speed
// ("field_turning": the same relative motion, no rotor motion), each at 1
// and at T threads (PARALLEL_NO). They run in rounds (--rounds=N, default
// 2); within a round the thread counts alternate and the kinds rotate, so
// that a slow spell of a shared machine falls on all of them alike. Every
// run is listed as it ends, with the load average (1 minute) when it began.
//
// Every figure kept is the least of its rounds (other work only ever adds
// to a time). The table gives:
//   turning_over_held          a turning step over a held one (target 1.3)
//   turning_over_field_turning a turning step over a step of the same
//                              relative motion without rotor motion
//   per_newton_turning_over_held  the same per Newton iteration: a held
//                              rotor's field settles and its steps need
//                              fewer iterations, which is not the cost of
//                              turning
//   per_iccg_turning_over_held the same per solver iteration
//   speedup_<kind>             1 thread over T threads (target 3 at T = 8)
//   speedup_per_iccg_<kind>    the same per solver iteration: the threaded
//                              solve works in an order of its own, whose
//                              factor converges in other iteration counts
// and, per run, where the steps' time goes: the Newton iterations' matrix
// read, assembly, solve (of it, the ordering, the factorisation and the ICCG
// iterations) and line search; the sliding block's binding, profile and
// values; the steps' motion update and right-hand side.
//
// Flags (before the benchmark library's own):
//   --small            about 20k unknowns (--around=48 --radial=1 --layers=8)
//   --around=96 --radial=2 --layers=32   the size
//   --steps=20 --threads=8 --rounds=2
//   --pitches=1        the rotor's turn a step, in pitches of the face
//   --kinds=turning,held,field_turning   the jobs (any of them)
//   --without_one_thread   only the runs at T threads
//   --renumbering=-1   RENUMBERING of the jobs (-1: the meshes' own order,
//                      which serves the incomplete factor best here)
// Not run by ctest.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/non_linear_iteration.h"
#include "main/phases.h"
#include "main/transient.h"
#include "matrix/ordering.h"
#include "matrix/sliding_face_matrix.h"
#include "mesh/potentials_file.h"
#include "settings/solver_settings.h"
#include "solver/sparse_matrix_solver.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "support/deck_edits.h"
#include "support/layered_rotor_job.h"
#include "utility/runtime_start.h"

using namespace layered_rotor;

namespace {

SIZE                  size;
int                   no_steps = 20, threads = 8, rounds = 2, renumbering = -1;
bool                  with_one_thread = true;
double                pitches = 1.0;
std::vector<JOB_KIND> kinds = {TURNING, HELD, FIELD_TURNING};

double process_cpu_seconds() {
   timespec t{};
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Newton iterations and unconverged steps, from the listing: every step's
// iteration lines (an early test that finds the step converged writes one
// with No. 0, and costs no solve).
void count_newton(const std::string &directory, Figures *out) {
   std::ifstream in(directory + "output");
   int           lines = 0, early = 0, unconverged = 0;
   for (std::string line; std::getline(in, line);) {
      if (line.rfind("Non_linear iteration No.", 0) == 0) {
         lines++;
         if (std::atoi(line.c_str() + 24) == 0) early++;
      }
      if (line.rfind("Max non_linear iteration.", 0) == 0) unconverged++;
   }
   (*out)["newton_lines"] = lines;
   (*out)["newton_early_exits"] = early;
   (*out)["unconverged_steps"] = unconverged;
}

// The job's steps, timed by phase, in the child.
void time_steps(Figures *out) {
   const auto   start = std::chrono::steady_clock::now();
   const double cpu = process_cpu_seconds();
   solve_equation();
   const double steps = no_steps;
   (*out)["step_s"] = seconds_since(start) / steps;
   (*out)["step_process_cpu_s"] = (process_cpu_seconds() - cpu) / steps;
   (*out)["unknowns"] = total_no_unknowns;
   (*out)["newton_solves"] = non_linear_iteration->total_iterations;
   (*out)["iccg_iterations"] = cg_iteration->total_iterations;
   const _NON_LINEAR_TIMES n = non_linear_iteration_times();
   (*out)["nl_matrix_read_s"] = n.matrix_read / steps;
   (*out)["nl_assembly_s"] = n.assembly / steps;
   (*out)["nl_solve_s"] = n.solve / steps;
   (*out)["nl_line_search_s"] = n.line_search / steps;
   const _SOLVE_PHASE_TIMES s = solve_phase_times();
   (*out)["solve_ordering_s"] = s.ordering.wall / steps;
   (*out)["solve_factorisation_s"] = s.factorisation.wall / steps;
   (*out)["solve_iccg_s"] = s.iterations.wall / steps;
   const _SLIDING_BLOCK_TIMES b = sliding_block_times();
   (*out)["sliding_binding_s"] = b.binding.wall / steps;
   (*out)["sliding_profile_s"] = b.profile.wall / steps;
   (*out)["sliding_values_s"] = b.assembly.wall / steps;
   const _STEP_TIMES t = step_times();
   (*out)["step_motion_s"] = t.motion / steps;
   (*out)["step_right_hand_side_s"] = t.right_hand_side / steps;
}

struct _RUN {
   JOB_KIND kind;
   int      threads;
   double   load;
   Figures  figures;
};

Figures run_job(const JOB &job) {
   char pattern[] = "/tmp/zendrel_bench_nl_rotor_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "pre_geom") << stator_mesh(job.size);
   std::ofstream(directory + "rotor_mesh") << layered_rotor::rotor_mesh(job.size);
   std::ofstream(directory + "input") << control_input(job);
   Figures f = run_in_bench_child([&](Figures *out) {
      // the program's progress lines would bury the table
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, 1);
      run_job_to_matrices(directory, out);
      time_steps(out);
   });
   if (f.count("failed") == 0) count_newton(directory, &f);
   if (std::getenv("ZENDREL_BENCH_KEEP") == nullptr) std::filesystem::remove_all(directory);
   else std::fprintf(stderr, "kept %s\n", directory.c_str());
   if (f.count("newton_solves") != 0) {
      f["newton_per_step"] = f["newton_solves"] / no_steps;
      f["step_per_newton_s"] = f["step_s"] / std::max(1.0, f["newton_solves"] / no_steps);
      f["step_per_iccg_iteration_s"] =
          f["step_s"] / std::max(1.0, f["iccg_iterations"] / no_steps);
   }
   return f;
}

void print_run(int number, const _RUN &r) {
   const Figures &f = r.figures;
   auto           at = [&](const char *name) {
      const auto found = f.find(name);
      return found == f.end() ? -1.0 : found->second;
   };
   if (f.count("failed") != 0) {
      std::printf("run %2d %-13s T=%d load %5.2f  FAILED (status %g)\n", number,
                  job_kind_name(r.kind), r.threads, r.load, at("failed"));
      return;
   }
   std::printf("run %2d %-13s T=%d load %5.2f  unknowns %8.0f  step %8.3f s  newton/step %5.2f"
               "  iccg/solve %6.1f  unconverged %g\n",
               number, job_kind_name(r.kind), r.threads, r.load, at("unknowns"), at("step_s"),
               at("newton_per_step"), at("iccg_iterations") / std::max(1.0, at("newton_solves")),
               at("unconverged_steps"));
   std::printf("       per step: read %.3f assembly %.3f solve %.3f (ordering %.3f factor %.3f "
               "iccg %.3f) line search %.3f | sliding: binding %.4f profile %.4f values %.4f"
               " | motion %.4f rhs %.4f\n",
               at("nl_matrix_read_s"), at("nl_assembly_s"), at("nl_solve_s"),
               at("solve_ordering_s"), at("solve_factorisation_s"), at("solve_iccg_s"),
               at("nl_line_search_s"), at("sliding_binding_s"), at("sliding_profile_s"),
               at("sliding_values_s"), at("step_motion_s"), at("step_right_hand_side_s"));
   std::fflush(stdout);
}

// Every figure the least of its rounds.
void keep_least(Figures *least, const Figures &round) {
   for (const auto &[name, value] : round) {
      auto at = least->find(name);
      if (at == least->end() || value < at->second) (*least)[name] = value;
   }
}

std::string key(JOB_KIND kind, int team) { return std::string(job_kind_name(kind)) + "_" + std::to_string(team); }

void BM_non_linear_rotor(benchmark::State &state) {
   std::map<std::string, Figures> least;
   std::vector<_RUN>              runs;
   std::vector<int> teams = {1};
   if (threads > 1) teams = with_one_thread ? std::vector<int>{1, threads} : std::vector<int>{threads};
   std::printf("size: around %d radial %d layers %d, about %ld unknowns, %d steps of %g pitch\n",
               size.around, size.radial, size.layers, estimated_unknowns(size), no_steps, pitches);
   for (auto _ : state)
      for (int round = 0; round < rounds; round++)
         for (size_t k = 0; k < kinds.size(); k++) {
            const JOB_KIND kind = kinds[(k + (size_t)round) % kinds.size()];
            for (size_t t = 0; t < teams.size(); t++) {
               JOB job;
               job.size = size;
               job.kind = kind;
               job.no_steps = no_steps;
               job.pitches_a_step = pitches;
               job.renumbering = renumbering;
               job.threads = teams[(t + k + (size_t)round) % teams.size()];
               _RUN r = {kind, job.threads, load_average(), {}};
               r.figures = run_job(job);
               runs.push_back(r);
               print_run((int)runs.size(), r);
               if (r.figures.count("failed") != 0) {
                  state.SkipWithError("a job failed");
                  return;
               }
               keep_least(&least[key(kind, job.threads)], r.figures);
            }
         }
   std::printf("\n%-34s %10s %10s %10s\n", "least of the rounds", "step_s", "per_newton",
               "per_iccg_ms");
   for (const auto &[name, f] : least) {
      std::printf("%-34s %10.3f %10.3f %10.3f  (newton/step %.2f)\n", name.c_str(), f.at("step_s"),
                  f.at("step_per_newton_s"), 1e3 * f.at("step_per_iccg_iteration_s"),
                  f.at("newton_per_step"));
      state.counters[name + "_step_s"] = f.at("step_s");
   }
   std::printf("\n%-34s %8s %8s\n", "ratio", "value", "target");
   auto ratio = [&](const std::string &name, double value, double target, bool at_most) {
      state.counters[name] = value;
      const bool holds = at_most ? value <= target : value >= target;
      if (target > 0)
         std::printf("%-34s %8.3f %8.2f  %s\n", name.c_str(), value, target,
                     holds ? "holds" : "MISSES");
      else
         std::printf("%-34s %8.3f\n", name.c_str(), value);
   };
   auto has = [&](JOB_KIND kind, int team) { return least.count(key(kind, team)) != 0; };
   auto f = [&](JOB_KIND kind, int team, const char *name) { return least[key(kind, team)].at(name); };
   for (int team : teams) {
      const std::string at = "_T" + std::to_string(team);
      if (has(TURNING, team) && has(HELD, team)) {
         ratio("turning_over_held" + at, f(TURNING, team, "step_s") / f(HELD, team, "step_s"), 1.3, true);
         ratio("per_newton_turning_over_held" + at,
               f(TURNING, team, "step_per_newton_s") / f(HELD, team, "step_per_newton_s"), 0, true);
         ratio("per_iccg_turning_over_held" + at,
               f(TURNING, team, "step_per_iccg_iteration_s") /
                   f(HELD, team, "step_per_iccg_iteration_s"),
               0, true);
      }
      if (has(TURNING, team) && has(FIELD_TURNING, team)) {
         ratio("turning_over_field_turning" + at,
               f(TURNING, team, "step_s") / f(FIELD_TURNING, team, "step_s"), 0, true);
         ratio("per_newton_turning_over_field_t" + at,
               f(TURNING, team, "step_per_newton_s") / f(FIELD_TURNING, team, "step_per_newton_s"),
               0, true);
      }
   }
   if (teams.size() == 2)
      for (JOB_KIND kind : kinds) {
         ratio(std::string("speedup_") + job_kind_name(kind),
               f(kind, 1, "step_s") / f(kind, threads, "step_s"), threads >= 8 ? 3.0 : 0, false);
         // the threaded solve's own order converges in other iteration counts
         ratio(std::string("speedup_per_iccg_") + job_kind_name(kind),
               f(kind, 1, "step_per_iccg_iteration_s") / f(kind, threads, "step_per_iccg_iteration_s"),
               0, false);
      }
   std::fflush(stdout);
}

bool take_int(const char *argument, const char *name, int *value) {
   const size_t length = strlen(name);
   if (strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
   *value = atoi(argument + length + 1);
   return true;
}

bool take_kinds(const char *argument) {
   if (strncmp(argument, "--kinds=", 8) != 0) return false;
   kinds.clear();
   std::stringstream list(argument + 8);
   for (std::string name; std::getline(list, name, ',');)
      for (JOB_KIND kind : {TURNING, HELD, FIELD_TURNING})
         if (name == job_kind_name(kind)) kinds.push_back(kind);
   return true;
}

void parse_flags(int *argc, char **argv) {
   int kept = 1;
   for (int k = 1; k < *argc; k++) {
      const char *a = argv[k];
      if (strcmp(a, "--small") == 0) {
         size = {48, 1, 8};
         continue;
      }
      if (strcmp(a, "--without_one_thread") == 0) {
         with_one_thread = false;
         continue;
      }
      if (strncmp(a, "--pitches=", 10) == 0) {
         pitches = atof(a + 10);
         continue;
      }
      if (take_int(a, "--around", &size.around) || take_int(a, "--radial", &size.radial) ||
          take_int(a, "--layers", &size.layers) || take_int(a, "--steps", &no_steps) ||
          take_int(a, "--threads", &threads) || take_int(a, "--rounds", &rounds) ||
          take_int(a, "--renumbering", &renumbering) || take_kinds(a))
         continue;
      argv[kept++] = argv[k];
   }
   *argc = kept;
   if (size.around < 8 || size.radial < 1 || size.layers < 1 || no_steps < 1 || rounds < 1 ||
       threads < 1 || kinds.empty() || !(pitches > 0)) {
      std::fprintf(stderr, "bench_non_linear_rotor_run: a flag is out of range\n");
      std::exit(2);
   }
}

}  // namespace

int main(int argc, char **argv) {
   settle_runtime_start(argv);   // the children's threads wait as the program's do
   parse_flags(&argc, argv);
   benchmark::RegisterBenchmark("non_linear_rotor", BM_non_linear_rotor)
       ->Iterations(1)
       ->Unit(benchmark::kSecond);
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
