// bench/main/bench_transient.cpp
// A linear transient job on a conducting hexahedral cube of n^3 cells
// (--cells=n, 70 by default: about 1.06M edge unknowns, no tree gauge, free
// far boundary). Matrix making runs at PARALLEL_NO 1 and 8; the solve phase
// at 1 only, since a threaded run stops at the incomplete Cholesky
// factorisation this build has no threaded form of. Every figure comes from
// one forked child per benchmark, since a job lives in globals; the child
// writes name=value lines to a pipe and the parent turns them into counters.
//   make:       matrix making stage by stage (numbering, ordering, profile,
//               assembly, files, T/R) against 3 s without the ordering;
//   theta:      T and R for a step length against a plain read of the
//               stored blocks plus writing T and R (best of three each);
//   step:       a free decay from A0 = -B0 z y^ (no sources): each step's
//               pieces timed, the solve apart, against one R x product;
//   compaction: data_compress against one plain read of "mesh_data" and
//               "potentials";
//   peak:       the high-water mark of a whole solve-only job, re-executed
//               so the mark is its own, with and without the compaction.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "input/read_control_input.h"
#include "main/compaction.h"
#include "main/phases.h"
#include "main/transient.h"
#include "main/zendrel.h"
#include "material/material.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_products.h"
#include "matrix/matrix_profile.h"
#include "matrix/ordering.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "mesh/unknown_numbering.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/initial_residual.h"
#include "solver/matrix_refill.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "support/bench_child.h"
#include "system/step_rhs.h"
#include "system/system_profile.h"
#include "system/theta_matrices.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

namespace {

int         cells = 70;
std::string work_directory;   // with the trailing slash
bool        job_prepared = false;

const double side = 0.1;        // m, the cube's edge
const double sigma = 1.0e7;     // S/m
const double B0 = 1.0;          // T
const int    no_timed_steps = 3;   // after the first, which forms T and R

double decay_time() {   // of the slowest mode across the cube's half side
   const double mu0 = 1.2566370614359173e-6, pi = 3.14159265358979323846, d = side / 2;
   return 4.0 * mu0 * sigma * d * d / (pi * pi);
}

// The job: conducting cube, no air, no tree, RCM ordering, free far
// boundary, no Bn0 planes, theta 1, restart from step 0 of "old_solutions"
// unless initial_step says -1.
std::string control_input(const std::string &job1, const std::string &job2, int threads,
                          int initial_step, int no_steps) {
   std::ostringstream in;
   in.precision(17);
   in << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << job1 << "\n"
      << "* SOLVE_EQUATION * POST_PROCESSING *\n" << job2 << "\n"
      << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP * STEADY *\n"
      << "0 0 0 1 0 0 0 0\n* POTENTIAL *\n0 0 0 0\n"
      << "* TREE_GAUGE * REGULARIZATION * RENUMBERING *\n-1 0 1 0 0 0\n"
      << "* NODE_ORDER * PARALLEL_NO *\n1 1 0 0 0 0 " << threads << " 0\n"
      << "* ICCG_CONV *\n1.e-8 1.1 10.0 100 0 1 0 0 0\n"
      << "* NON_LINEAR_CONV *\n1.e-4 1.0 30 0 0 0 0 0\n* POINTS_IN_1D *\n2 3 0\n"
      << "* INITIAL_STEP *\n" << initial_step << " 0 0 0\n"
      << "* NO_STEPS *\n" << no_steps << " 0.0 " << decay_time() / 20 << " 0 0 0 0 0 0 0\n"
      << "* INITIAL_STEP * LAST_STEP *\n1 1 1 0 0 0 0\n* INPUT_MESH_FILE *\n0 0 0 0\n"
      << "* POST_DATA_FILE *\n0 1 1 0 0 0 0 0 0 0\n* MESH * CURRENT *\n0 0 0 0 0 0 0 0 0 0 0 0\n"
      << "* MESH * A *\n0 0 0 0 0 0\n* Q_AVERAGE *\n0 0 0 0\n* FORCE_J_B *\n0 0 0 0\n"
      << "* GEOMETRY *\n0 0 0 0 0\n* COORDINATE *\nCOORDINATE 0\n"
      << "* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
      << "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
      << "* CYCLIC *\n0 0 0 0 0 0 0 0\n* ELEMENT_TYPE *\n0 0 0 0\n";
   for (const char *axis : {"X", "Y", "Z"})
      in << "* " << axis << " *\n0 0 " << side << " " << side << "\n";
   for (const char *axis : {"XDIV", "YDIV", "ZDIV"})
      in << "* " << axis << " *\n0 " << cells << " 0\n";
   in << "* NO_MAT_IDS *\n2 0 0\n* MAT_ID *\n1 0 0 " << sigma << " 1 0 0 0 0 0\n"
      << "2 0 0 0 1 0 0 0 0 0\n* SOURCE *\nSOURCE\n* END *\nEND\n"
      << "* NO_DATA *\n1 0\n* TIME_ID *\n1 2\n* AMPLITUDE *\n1.0 0.02 0\n"
      << "* NO_CURVES *\n0 0 0 0 0\n";
   return in.str();
}

void write_input(const std::string &name, const std::string &text) {
   FILE *f = fopen((work_directory + name).c_str(), "w");
   if (f == nullptr || fputs(text.c_str(), f) < 0 || fclose(f) != 0) {
      perror(name.c_str());
      exit(2);
   }
}

// Runs body in a forked child; a child that fails ends the benchmark.
Figures in_child(const std::function<void(Figures *)> &body) {
   const Figures figures = run_in_bench_child(body);
   const auto failed = figures.find("failed");
   if (failed != figures.end()) {
      fprintf(stderr, "bench child failed (status %d)\n", (int)failed->second);
      exit(2);
   }
   return figures;
}

// In a child: the job's globals from the named input.
void start_job(const char *input) {
   run_directory = work_directory.c_str();
   name_control_input = input;
   open_files();
   initiallize_global_quantities();
   read_control_input();
}

// Once per process: the model, its element matrices and the matrices of a
// whole make phase; its figures are those of the real phase functions.
void prepare_job(benchmark::State &state) {
   if (job_prepared) return;
   char pattern[] = "/tmp/zendrel_bench_transient_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   work_directory = std::string(pattern) + "/";
   write_input("make_input", control_input("1 1", "0 0", 1, -1, 1));
   const Figures f = in_child([](Figures *out) {
      start_job("make_input");
      auto start = std::chrono::steady_clock::now();
      pre_processing();
      (*out)["pre_processing_s"] = seconds_since(start);
      start = std::chrono::steady_clock::now();
      make_system_matrices();
      (*out)["make_system_matrices_s"] = seconds_since(start);
      (*out)["unknowns"] = no_unknowns;
      close_files();
   });
   for (const auto &x : f) state.counters[x.first] = x.second;
   job_prepared = true;
}

// ---- matrix making, stage by stage ------------------------------------------------------

// The steps of make_system_matrices for this job (no sources, no
// regularization, transient storage of H and C), with a clock on each.
void staged_matrix_making(Figures *out) {
   auto &f = *out;
   auto  start = std::chrono::steady_clock::now();
   set_mat_properties_of_current_and_magnet();
   define_unknowns();
   f["numbering_s"] = seconds_since(start);

   start = std::chrono::steady_clock::now();
   _MATRIX_PROFILE *full = create_matrix_profile(no_unknowns);
   full->storage_kind = PROFILE_FULL_SYMMETRIC;
   set_global_matrix_profile(full);
   int *index = int_allocate((unsigned long)no_unknowns + 1, "renumbering_index");
   int *work = int_allocate(4ul * (unsigned long)no_unknowns + 4, "work for renumber_variables");
   renumber_variables(full, index, work);
   FREE(&index, "renumbering_index");
   FREE(&work, "work for renumber_variables");
   free_matrix_profile(&full);
   total_no_unknowns = no_unknowns;
   f["ordering_s"] = seconds_since(start);

   start = std::chrono::steady_clock::now();
   _MATRIX_PROFILE *profile = create_matrix_profile(no_unknowns);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_global_matrix_profile(profile);
   f["profile_s"] = seconds_since(start);
   f["nonzeros"] = profile->no_entries;

   double files = 0.0, assembly = 0.0;
   start = std::chrono::steady_clock::now();
   compress_potentials();
   ffile_open(ffile_system_matrices, "w");
   write_matrix_profile(ffile_system_matrices, profile);
   files += seconds_since(start);
   const unsigned long nnz = (unsigned long)profile->no_entries;
   for (int block = 0; block < 2; block++) {
      start = std::chrono::steady_clock::now();
      double *values = block == 0
                           ? assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices)
                           : assemble_c_matrix(profile, nullptr);
      assembly += seconds_since(start);
      start = std::chrono::steady_clock::now();
      blocked_write(values, sizeof(double), nnz, ffile_system_matrices);
      if (block == 0) {
         ffile_open(ffile_load_vector, "w");
         const int32_t count = no_unknowns;
         blocked_write(&count, sizeof count, 1, ffile_load_vector);
         ffile_close(ffile_load_vector);
      }
      FREE(&values, "bench matrix block");
      files += seconds_since(start);
   }
   start = std::chrono::steady_clock::now();
   ffile_close(ffile_system_matrices);
   free_matrix_profile(&profile);
   files += seconds_since(start);
   f["assembly_s"] = assembly;
   f["files_s"] = files;

   start = std::chrono::steady_clock::now();
   make_r_t_matrices();
   f["t_r_s"] = seconds_since(start);
   f["without_ordering_s"] =
       f["numbering_s"] + f["profile_s"] + f["assembly_s"] + f["files_s"] + f["t_r_s"];
   f["without_ordering_per_3s"] = f["without_ordering_s"] / 3.0;
   f["without_ordering_us_per_unknown"] = f["without_ordering_s"] / no_unknowns * 1e6;
}

void BM_make_system_matrices(benchmark::State &state) {
   prepare_job(state);
   const int threads = (int)state.range(0);
   write_input("staged_input", control_input("0 1", "0 0", threads, -1, 1));
   Figures f;
   for (auto _ : state)
      f = in_child([](Figures *out) {
         start_job("staged_input");
         pre_processing();   // reads "mesh_data" back, as a make-only job
         staged_matrix_making(out);
         (*out)["threads"] = numthreads;
         close_files();
      });
   for (const auto &x : f) state.counters[x.first] = x.second;
}

// ---- the solve phase ------------------------------------------------------------------------

// Reads a whole work file once, the plain-read bound of what parses it.
double plain_read_seconds(_FFILE *file) {
   const auto start = std::chrono::steady_clock::now();
   ffile_open(file, "r");
   std::vector<char> piece(1 << 20);
   while (fread(piece.data(), 1, piece.size(), file->stream) == piece.size()) {
   }
   ffile_close(file);
   return seconds_since(start);
}

// A plain read of H and C from "system_matrices" and a write of T and R.
double plain_theta_bound_seconds(const _MATRIX_PROFILE *profile, double *buffer) {
   const unsigned long nnz = (unsigned long)profile->no_entries;
   const auto start = std::chrono::steady_clock::now();
   blocked_rewind(ffile_system_matrices);
   skip_system_matrix_profile(ffile_system_matrices);
   blocked_read(buffer, sizeof(double), nnz, ffile_system_matrices);
   blocked_read(buffer, sizeof(double), nnz, ffile_system_matrices);
   for (_FFILE *file : {ffile_r_matrix, ffile_t_matrix}) {
      blocked_rewind(file);
      blocked_write(buffer, sizeof(double), nnz, file);
      fflush(file->stream);
   }
   return seconds_since(start);
}

// The unknowns of A0 = -B0 z y^: each edge's line integral over its term.
std::vector<double> initial_decay_state() {
   std::vector<double> x((size_t)no_unknowns, 0.0);
   for (int k = 0; k < no_edges; k++) {
      const _EDGE &edge = edges[k];
      if (edge.potential == nullptr || edge.potential->no_variables != 1) continue;
      const _VARIABLE &term = edge.potential->variables[0];
      if (term.type != A_EDGE) continue;
      x[(size_t)term.unknown - 1] = -B0 * 0.5 * (edge.start->z + edge.end->z) *
                                    (edge.end->y - edge.start->y) / term.coefficient;
   }
   return x;
}

// "old_solutions" holding the decay state as step 0, for the whole jobs of
// the peak benchmark.
void store_initial_state(const std::vector<double> &x0) {
   std::vector<double> scratch(x0.size());
   double time = 0.0;
   set_initial_solution2(no_unknowns, &time, scratch.data());
   file_solutions_write_1(0, 0.0, no_unknowns, x0.data(), ffile_solutions);
   ffile_close(ffile_solutions);
   const std::string from = work_directory + "solutions", to = work_directory + "old_solutions";
   if (rename(from.c_str(), to.c_str()) != 0) exit(2);
}

// One step as transient_step does it (no sources, first_step 0), with the
// solve timed apart from the rest.
void timed_step(int step, double time, double dt, double *x, double *x_old,
                _SYSTEM_EQUATION *equation, double *outside, double *solve, int *iterations) {
   auto start = std::chrono::steady_clock::now();
   matricesChanged = 0;
   update_RHS_vector(no_unknowns, x_old, equation->RHS, time, dt, dt, equation, 0);
   _SPARSE_MATRIX *matrix = t_matrix_read(equation);
   parallelFlag = 1;
   Initial_residual(matrix, equation->RHS, x, cg_iteration->periodic_initial_value, equation,
                    cg_iteration);
   *outside += seconds_since(start);
   start = std::chrono::steady_clock::now();
   _ICCGstatus status = {0, 0.0, false};
   sparse_matrix_solver(matrix, equation->RHS, x, equation, cg_iteration, &status);
   *solve += seconds_since(start);
   *iterations += status.iterations;
   start = std::chrono::steady_clock::now();
   parallelFlag = 0;
   if (IsOutputStep(step)) file_solutions_write_1(step, time, total_no_unknowns, x, ffile_solutions);
   for (int i = 0; i < total_no_unknowns; i++) x_old[i] = x[i];
   *outside += seconds_since(start);
}

void solve_phase_figures(Figures *out) {
   auto &f = *out;
   start_job("solve_input");
   pre_processing();   // the full model from "mesh_data"
   ffile_open(ffile_potentials, "r");
   input_potentials(ffile_potentials);
   ffile_close(ffile_potentials);
   const std::vector<double> x0 = initial_decay_state();
   store_initial_state(x0);

   // The compaction is timed by hand after transient_initial, which would
   // otherwise run it first.
   compaction_enabled = 0;
   double *x_old = nullptr, *x = nullptr, *x_old_again = nullptr, *load_vector = nullptr;
   _SYSTEM_EQUATION *equation = nullptr;
   transient_initial(&x_old, &x, &x_old_again, &load_vector, &equation);
   compaction_enabled = 1;
   double bound = plain_read_seconds(ffile_mesh_data) + plain_read_seconds(ffile_potentials);
   auto   start = std::chrono::steady_clock::now();
   data_compress();
   f["compress_s"] = seconds_since(start);
   f["compress_read_bound_s"] = bound;
   f["compress_per_bound_1.5"] = f["compress_s"] / bound / 1.5;

   // T and R for the step length, best of three against the bound.
   _SPARSE_MATRIX *t = equation->t_matrix;
   double          dt = time_controls.time_control[0].DELTA_TIME;
   double          theta = 1e300, plain = 1e300;
   std::vector<double> buffer((size_t)t->profile->no_entries);
   for (int k = 0; k < 3; k++) {
      start = std::chrono::steady_clock::now();
      transient_system_matrices(ffile_system_matrices, t->profile, t->matrix_lower,
                                t->matrix_upper, dt);
      fflush(ffile_t_matrix->stream);
      fflush(ffile_r_matrix->stream);
      theta = std::min(theta, seconds_since(start));
      plain = std::min(plain, plain_theta_bound_seconds(t->profile, buffer.data()));
   }
   // The bound wrote its buffer over T and R: the step needs them again.
   transient_system_matrices(ffile_system_matrices, t->profile, t->matrix_lower, t->matrix_upper,
                             dt);
   f["theta_matrices_s"] = theta;
   f["theta_plain_bound_s"] = plain;
   f["theta_per_bound_1.5"] = theta / plain / 1.5;

   // The free decay: the first step forms T and R and factorises; the
   // following ones are the steady state measured.
   for (int i = 0; i < no_unknowns; i++) x_old[i] = x[i] = x0[(size_t)i];
   double time = dt, previous_dt = dt;
   time_controls.step = 1;
   start = std::chrono::steady_clock::now();
   transient_step(1, &time, &dt, previous_dt, x, &x_old, load_vector, equation, 1);
   f["first_step_s"] = seconds_since(start);
   double outside = 0.0, solve = 0.0;
   int    iterations = 0;
   for (int k = 2; k <= 1 + no_timed_steps; k++) {
      time_controls.step = k;
      time += dt;
      timed_step(k, time, dt, x, x_old, equation, &outside, &solve, &iterations);
   }
   f["step_outside_solve_s"] = outside / no_timed_steps;
   f["step_solve_s"] = solve / no_timed_steps;
   f["step_iterations"] = (double)iterations / no_timed_steps;
   f["step_solve_share"] = solve / (solve + outside);
   f["step_solve_share_per_0.9"] = f["step_solve_share"] / 0.9;

   _SPARSE_MATRIX     *r = r_matrix_read(equation, dt);
   std::vector<double> y((size_t)no_unknowns);
   double              product = 1e300;
   for (int k = 0; k < 5; k++) {
      start = std::chrono::steady_clock::now();
      product_of_matrix_and_vector(r, x, y.data(), nullptr, 1);
      product = std::min(product, seconds_since(start));
   }
   benchmark::DoNotOptimize(y.data());
   f["r_x_product_s"] = product;
   f["step_outside_per_3_products"] = f["step_outside_solve_s"] / product / 3.0;
   f["threads"] = numthreads;
   f["unknowns"] = no_unknowns;
   transiernt_close(x_old, load_vector, equation);
   close_files();
}

void BM_solve_phase(benchmark::State &state) {
   prepare_job(state);
   write_input("solve_input", control_input("0 0", "1 0", (int)state.range(0), -1, 1));
   Figures f;
   for (auto _ : state) f = in_child(solve_phase_figures);
   for (const auto &x : f) state.counters[x.first] = x.second;
}

// A whole solve-only job from the stored decay state in a fresh process
// image; the parent reads its high-water mark.
const char *self_path = nullptr;

void BM_solve_job_peak(benchmark::State &state) {
   prepare_job(state);
   if (access((work_directory + "old_solutions").c_str(), F_OK) != 0)
      in_child([](Figures *) {   // the decay state, when the solve benchmark did not run
         start_job("make_input");
         pre_processing();
         ffile_open(ffile_potentials, "r");
         input_potentials(ffile_potentials);
         ffile_close(ffile_potentials);
         store_initial_state(initial_decay_state());
      });
   write_input("peak_input", control_input("0 0", "1 0", 1, 0, 2));
   const std::string compaction = std::to_string(state.range(0));
   double peak_mb = 0.0, seconds = 0.0;
   for (auto _ : state) {
      fflush(nullptr);
      const auto  start = std::chrono::steady_clock::now();
      const pid_t pid = fork();
      if (pid == 0) {
         execl(self_path, self_path, "--solve-job", work_directory.c_str(), compaction.c_str(),
               (char *)nullptr);
         _exit(4);
      }
      int    status = 0;
      rusage usage = {};
      wait4(pid, &status, 0, &usage);
      seconds = seconds_since(start);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
         state.SkipWithError("solve job failed");
         return;
      }
      peak_mb = (double)usage.ru_maxrss / 1e3;
   }
   state.counters["compaction"] = (double)state.range(0);
   state.counters["solve_job_peak_MB"] = peak_mb;
   state.counters["solve_job_s"] = seconds;
}

// The re-executed image: the job of peak_input in the directory given.
int run_solve_job(char *directory, const char *compaction) {
   compaction_enabled = atoi(compaction);
   char *arguments[] = {(char *)"zendrel", (char *)"-d", directory, (char *)"-f",
                        (char *)"peak_input"};
   return run_zendrel(5, arguments);
}

}  // namespace

BENCHMARK(BM_make_system_matrices)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_solve_phase)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_solve_job_peak)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv) {
   if (argc == 4 && strcmp(argv[1], "--solve-job") == 0) return run_solve_job(argv[2], argv[3]);
   self_path = "/proc/self/exe";
   std::vector<char *> kept;
   for (int k = 0; k < argc; k++)
      if (strncmp(argv[k], "--cells=", 8) == 0) cells = atoi(argv[k] + 8);
      else kept.push_back(argv[k]);
   int no_kept = (int)kept.size();
   benchmark::Initialize(&no_kept, kept.data());
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   if (!work_directory.empty()) std::filesystem::remove_all(work_directory);
   return 0;
}
