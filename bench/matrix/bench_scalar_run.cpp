// bench/matrix/bench_scalar_run.cpp
// Electrostatic and static heat jobs against a magnetostatic one on the
// same brick mesh of n^3 cells (--benchmark_filter picks a case; n is the
// argument, 40 and 80). Each case runs one whole job in a forked child on
// a KORVA mesh of the unit cube, two materials (the first cell layer in x
// and the rest): electrodes (or fixed temperatures) on the faces x = 0 and
// x = 1; in the magnetic job iron (total potential, edge unknowns) behind a
// layer of air (reduced) that lets the loop coil's field in.
// Figures in seconds of the job thread's own time (on a loaded machine the
// wall clock also counts the waits for a core) unless named otherwise, and
// in user-space instructions of that thread (*_instructions), which the
// load does not move:
//   element_s     calculate_element_matrices again on the model read back;
//   assembly_s    the system matrix from "element_h_matrices" again, on the
//                 run's own profile (H of the magnetic job): the median of
//                 several after a warm one;
//   passes_s      element_s + assembly_s, the figure the ratios compare;
//   iccg_us_per_iteration  the solver's own clock of its iterations (the
//                 solve less ordering and factorisation) over the
//                 iterations; iccg_instructions_per_iteration the
//                 difference of two solves to different tolerances over
//                 the difference of their iterations (exact: the counts do
//                 not vary between runs);
//   unknowns, entries  the size of the system (entries of the lower half
//                 with the diagonal), which bounds what an iteration reads;
//   post_step_s   one step of the "electric" or "heat" post file.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/compaction.h"
#include "material/material.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_profile.h"
#include "matrix/scalar_assembly.h"
#include "mesh/potentials_file.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "mesh/field_values.h"
#include "source/field_sources.h"
#include "output/scalar_results.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "support/bench_child.h"
#include "support/deck_edits.h"
#include "support/thread_cost.h"
#include "solver/sparse_matrix_solver.h"
#include "input/read_control_input.h"
#include "main/phases.h"
#include "system/system_profile.h"
#include "utility/allocate.h"
#include "utility/files.h"

// Under callgrind (--instr-atstart=no) only the assemblies are counted,
// one dump each, so the rest of the job runs at near full speed.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNT_ASSEMBLY_START() CALLGRIND_START_INSTRUMENTATION
#define COUNT_ASSEMBLY_END()          \
   do {                               \
      CALLGRIND_DUMP_STATS_AT("assembly"); \
      CALLGRIND_STOP_INSTRUMENTATION; \
   } while (0)
#else
#define COUNT_ASSEMBLY_START() ((void)0)
#define COUNT_ASSEMBLY_END() ((void)0)
#endif

namespace {

// The magnetic job without the tree gauge is a second peer for the ICCG
// iteration only: its edge system keeps every edge (about three unknowns a
// node and twice the entries of the gauged one). Being singular it may
// not reach the tolerance; its iterations are capped.
enum RUN_KIND { ELECTROSTATIC = 2, HEAT = 4, MAGNETOSTATIC = 1, UNGAUGED_MAGNETOSTATIC = 11 };

bool is_magnetic(RUN_KIND kind) { return kind == MAGNETOSTATIC || kind == UNGAUGED_MAGNETOSTATIC; }
int  static_number(RUN_KIND kind) { return is_magnetic(kind) ? 1 : (int)kind; }

std::string korva_cube(int n) {
   std::string s = "UNIT MM\nGRID    (I8,3E16.8)\n";
   s.reserve((size_t)n * n * n * 120);
   char line[160];
   auto node = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
   for (int k = 0; k <= n; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++) {
            snprintf(line, sizeof line, "%8d%16.8E%16.8E%16.8E\n", node(i, j, k), 1e3 * i / n,
                     1e3 * j / n, 1e3 * k / n);
            s += line;
         }
   s += "      -1\nCONC    (8I8)\n";
   int number = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++) {
            snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++number, 308,
                     i == 0 ? 2 : 1,
                     node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                     node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                     node(i, j + 1, k + 1));
            s += line;
         }
   for (int side = 0; side < 2; side++)
      for (int k = 0; k < n; k++)
         for (int j = 0; j < n; j++) {
            const int i = side * n;
            snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d\n", ++number, 204, 7 + side,
                     node(i, j, k), node(i, j, k + 1), node(i, j + 1, k + 1), node(i, j + 1, k));
            s += line;
         }
   return s + "      -1\n";
}

std::string control_input(RUN_KIND kind, const char *iccg_conv) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
     << static_number(kind) << " 0 0 0 0 0 0 0\n"
     << "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
     << (kind == UNGAUGED_MAGNETOSTATIC ? -1 : 0) << " 0 0 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
     << iccg_conv << " 1.1 10.0 100 0 0 0 0 " << (kind == UNGAUGED_MAGNETOSTATIC ? 300 : 0) << "\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        "1 0.0 1.0 0 0 0 0 0 0 0\n"
        "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n1 1 1 0 0 0 0\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "1 1 1 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
     << "0 " << (kind == ELECTROSTATIC ? 2 : 0) << " 0 0 0 0 0 " << (kind == HEAT ? 1 : 0) << " 0 0 0 0\n"
     << "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n" << (is_magnetic(kind) ? 0 : 1) << "\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n";
   if (kind == ELECTROSTATIC) s << "* M *\n1 4 0 0 0\n2 1 0 0 0\n* SOURCE *\nSOURCE\nEPOTSUF 1 7 1 1 0\nEPOTSUF 2 8 1 0 0\n";
   if (kind == HEAT) s << "* M *\n1 50 0 0\n2 10 0 0\n* SOURCE *\nSOURCE\nTEMPSUF 1 7 0 1\nTEMPSUF 2 8 0 0\n";
   if (is_magnetic(kind))
      s << "* M *\n1 0 0 0 1000 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nLOOP 1000 0.8 0.5 0 0\nEND\n";
   s << "END\n* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n1.0 0 0 0 0 0 0\n"
        "*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n";
   return s.str();
}

std::string prepare_directory(RUN_KIND kind, int n, const char *iccg_conv) {
   const std::string directory = std::filesystem::temp_directory_path().string() +
                                 "/zendrel_bench_scalar_" + std::to_string((int)getpid()) + "_" +
                                 std::to_string((int)kind) + "_" + std::to_string(n) + "/";
   std::filesystem::create_directories(directory);
   FILE *f = fopen((directory + "pre_geom").c_str(), "w");
   const std::string mesh = korva_cube(n);
   fwrite(mesh.data(), 1, mesh.size(), f);
   fclose(f);
   f = fopen((directory + "input").c_str(), "w");
   const std::string input = control_input(kind, iccg_conv);
   fwrite(input.data(), 1, input.size(), f);
   fclose(f);
   return directory;
}

// CPU seconds of the whole child (every thread the solver may run).
double process_seconds() {
   timespec t;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

long minor_page_faults() {
   rusage usage;
   getrusage(RUSAGE_SELF, &usage);
   return usage.ru_minflt;
}

double median(std::vector<double> v) {
   std::sort(v.begin(), v.end());
   const size_t m = v.size() / 2;
   return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

double smallest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

// One assembly of the system matrix from "element_h_matrices" on the run's
// own profile: its thread seconds, wall seconds and minor page faults
// (first touches of fresh pages, whose cost depends on the host more than
// on the assembly).
struct AssemblyTime {
   double thread_s, wall_s, faults, instructions;
};

AssemblyTime assemble_again(RUN_KIND kind) {
   _MATRIX_PROFILE *profile = create_matrix_profile(no_unknowns);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   if (kind == HEAT) set_global_matrix_profile_thermal_static(profile);
   else if (kind == ELECTROSTATIC) set_global_matrix_profile_electro_static(profile);
   else set_global_matrix_profile(profile);
   const long   first_faults = minor_page_faults();
   const auto   wall_start = std::chrono::steady_clock::now();
   double      *values = nullptr;
   const _THREAD_COST cost = thread_cost_of([&] {
      COUNT_ASSEMBLY_START();
      values = kind == HEAT ? assemble_h_matrix_thermal_static(profile, &field_sources)
               : kind == ELECTROSTATIC
                   ? assemble_h_matrix_electro_static(profile, &field_sources)
                   : assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
      COUNT_ASSEMBLY_END();
   });
   AssemblyTime time;
   time.thread_s = cost.seconds;
   time.instructions = cost.instructions;
   time.wall_s = seconds_since(wall_start);
   time.faults = (double)(minor_page_faults() - first_faults);
   benchmark::DoNotOptimize(values);
   FREE(&values, "h_matrix");
   free_matrix_profile(&profile);
   return time;
}

// repeats assemblies after one that is not counted: the first brings the
// file into the page cache and the freed matrix back as warm pages, so
// every counted one starts alike at both mesh sizes. The median of them
// (and the fastest) go out.
void time_assembly(RUN_KIND kind, int repeats, Figures *out) {
   assemble_again(kind);
   std::vector<double> thread_s, wall_s, faults, instructions;
   for (int r = 0; r < repeats; r++) {
      const AssemblyTime t = assemble_again(kind);
      thread_s.push_back(t.thread_s);
      wall_s.push_back(t.wall_s);
      faults.push_back(t.faults);
      instructions.push_back(t.instructions);
   }
   (*out)["assembly_s"] = median(thread_s);
   (*out)["assembly_best_s"] = smallest(thread_s);
   (*out)["assembly_wall_s"] = median(wall_s);
   (*out)["assembly_page_faults"] = median(faults);
   (*out)["assembly_instructions"] = median(instructions);
}

// The post file step on a varying potential: the output pass reads each
// step's solution back, and a uniform one would print zeros, which format
// faster than the digits of a real field.
_THREAD_COST post_step_cost(RUN_KIND kind, const std::string &directory) {
   data_expand();
   set_file_output_mats();
   std::vector<double> x((size_t)total_no_unknowns + 1);
   for (size_t k = 0; k < x.size(); k++) x[k] = 1.0 + 0.25 * std::sin(0.37 * (double)k);
   solution = x.data();
   set_amplitude_of_field_sources(1.0);
   FILE *post = fopen((directory + "post_step").c_str(), "w");
   const _THREAD_COST cost = thread_cost_of([&] {
      if (kind == HEAT) output_heat_file_thermal_static(post, 1, 1.0);
      else output_electric_file_electro_static(post, 1, 1.0);
   });
   fclose(post);
   return cost;
}

// The unknowns and the stored entries of the system the job made.
void put_system_size(const std::string &directory, Figures *out) {
   int32_t counts[2] = {0, 0};
   if (FILE *f = fopen((directory + "system_matrices").c_str(), "rb")) {
      if (fread(counts, sizeof counts[0], 2, f) != 2) counts[0] = counts[1] = 0;
      fclose(f);
   }
   (*out)["unknowns"] = counts[0];
   (*out)["entries"] = counts[1];
}

// One job in a forked child; repeats counted assemblies; solve false ends
// the job after them (for the size scaling).
Figures job_figures(RUN_KIND kind, int n, const char *iccg_conv, int repeats, bool solve) {
   const std::string directory = prepare_directory(kind, n, iccg_conv);
   const Figures     figures = run_in_bench_child([&](Figures *out) {
      run_directory = directory.c_str();
      name_control_input = "input";
      open_files();
      initiallize_global_quantities();
      read_control_input();
      ffile_post_set(post_data_file);
      pre_processing();
      make_system_matrices();
      const _THREAD_COST element = thread_cost_of([] { calculate_element_matrices(global_model); });
      (*out)["element_s"] = element.seconds;
      (*out)["element_instructions"] = element.instructions;
      time_assembly(kind, repeats, out);
      (*out)["passes_s"] = (*out)["element_s"] + (*out)["assembly_s"];
      (*out)["passes_instructions"] =
          (*out)["element_instructions"] + (*out)["assembly_instructions"];
      if (!solve) return;
      const double cpu_start = process_seconds();
      const _THREAD_COST solve_cost = thread_cost_of(solve_equation);
      (*out)["solve_cpu_s"] = process_seconds() - cpu_start;
      (*out)["solve_instructions"] = solve_cost.instructions;
      const double iterations = cg_iteration->total_iterations;
      const _SOLVE_PHASE_TIMES phases = solve_phase_times();
      (*out)["iccg_iterations"] = iterations;
      (*out)["iccg_us_per_iteration"] = 1e6 * phases.iterations.processor / iterations;
      (*out)["iccg_wall_us_per_iteration"] = 1e6 * phases.iterations.wall / iterations;
      put_system_size(directory, out);
      if (is_magnetic(kind)) return;
      const _THREAD_COST post = post_step_cost(kind, directory);
      (*out)["post_step_s"] = post.seconds;
      (*out)["post_step_instructions"] = post.instructions;
   });
   std::error_code ignored;   // the 80-cell files take hundreds of MB; kept for a look on asking
   if (getenv("ZENDREL_BENCH_KEEP_RUNS") == nullptr) std::filesystem::remove_all(directory, ignored);
   return figures;
}

// The smallest of each figure over the rounds (the least disturbed).
void keep_smallest(Figures *kept, const Figures &f) {
   for (const auto &figure : f) {
      auto it = kept->find(figure.first);
      if (it == kept->end() || figure.second < it->second) (*kept)[figure.first] = figure.second;
   }
}

// A job solved twice, to 1e-4 and to 1e-10. Each gives its time per ICCG
// iteration by the solver's clock; the instructions of an iteration are
// the difference of the two solves over the difference of their
// iterations, so the factorisation and the set-up of the solve drop out.
Figures solved_job(RUN_KIND kind, int n, int repeats) {
   const Figures loose = job_figures(kind, n, "1.e-4", repeats, true);
   Figures       f = job_figures(kind, n, "1.e-10", repeats, true);
   if (loose.count("failed") || f.count("failed")) {
      f["failed"] = 1;
      return f;
   }
   const double extra = f["iccg_iterations"] - loose.at("iccg_iterations");
   if (extra > 0 && f["solve_instructions"] > 0)
      f["iccg_instructions_per_iteration"] =
          (f["solve_instructions"] - loose.at("solve_instructions")) / extra;
   keep_smallest(&f, loose);   // the figures of the least disturbed job
   return f;
}

constexpr int      NO_RUN_KINDS = 4;
constexpr RUN_KIND RUN_KINDS[NO_RUN_KINDS] = {MAGNETOSTATIC, ELECTROSTATIC, HEAT,
                                              UNGAUGED_MAGNETOSTATIC};

const char *kind_name(RUN_KIND kind) {
   return kind == MAGNETOSTATIC            ? "magnetic"
          : kind == UNGAUGED_MAGNETOSTATIC ? "ungauged_magnetic"
          : kind == ELECTROSTATIC          ? "electrostatic"
                                           : "heat";
}

// The rows on one mesh (argument: cells a side, rounds): the run kinds
// alternate in every round, so each ratio compares jobs that ran beside
// the same neighbours; per figure the smallest over the rounds.
//   passes       scalar (element matrices + assembly) / magnetic, <= 0.6;
//   iccg         scalar time per ICCG iteration / magnetic, <= 0.5 (thread
//                time; iccg_wall_* by the wall clock);
//   post         one post file step / the scalar element-matrix stage, <= 1.5.
// Each also by instructions (*_instr_ratio). entries_ratio and
// unknowns_ratio compare the sizes of the two systems: an iteration reads
// every stored entry of the matrix and of its factor and a few vectors of
// the unknowns, so its cost ratio lies near them whatever the kernel.
// iccg_ratio_to_ungauged: the same iteration against the magnetic job
// without the tree gauge.
void BM_ScalarRunRows(benchmark::State &state) {
   const int n = (int)state.range(0), rounds = (int)state.range(1);
   Figures   kept[NO_RUN_KINDS];
   for (auto _ : state)
      for (int round = 0; round < rounds; round++)
         for (int k = 0; k < NO_RUN_KINDS; k++)
            keep_smallest(&kept[k], solved_job(RUN_KINDS[k], n, 3));
   for (int k = 0; k < NO_RUN_KINDS; k++)
      if (kept[k].count("failed") || !kept[k].count("passes_s")) {
         state.counters[std::string(kind_name(RUN_KINDS[k])) + "_failed"] = 1;
         return;
      }
   const Figures &magnetic = kept[0];
   auto ratio = [&magnetic](const Figures &f, const char *figure) {
      const bool both = f.count(figure) && magnetic.count(figure) && magnetic.at(figure) > 0;
      return both ? f.at(figure) / magnetic.at(figure) : -1.0;
   };
   for (int k = 0; k < NO_RUN_KINDS; k++) {
      const Figures    &f = kept[k];
      const std::string name = kind_name(RUN_KINDS[k]);
      state.counters[name + "_passes_s"] = f.at("passes_s");
      state.counters[name + "_iccg_us"] = f.at("iccg_us_per_iteration");
      state.counters[name + "_unknowns"] = f.at("unknowns");
      state.counters[name + "_entries"] = f.at("entries");
      if (is_magnetic(RUN_KINDS[k])) continue;
      state.counters[name + "_passes_ratio"] = ratio(f, "passes_s");
      state.counters[name + "_passes_instr_ratio"] = ratio(f, "passes_instructions");
      state.counters[name + "_iccg_ratio"] = ratio(f, "iccg_us_per_iteration");
      state.counters[name + "_iccg_wall_ratio"] = ratio(f, "iccg_wall_us_per_iteration");
      state.counters[name + "_iccg_instr_ratio"] = ratio(f, "iccg_instructions_per_iteration");
      state.counters[name + "_entries_ratio"] = ratio(f, "entries");
      state.counters[name + "_unknowns_ratio"] = ratio(f, "unknowns");
      state.counters[name + "_iccg_ratio_to_ungauged"] =
          f.at("iccg_us_per_iteration") / kept[3].at("iccg_us_per_iteration");
      state.counters[name + "_post_ratio"] = f.at("post_step_s") / f.at("element_s");
      if (f.at("element_instructions") > 0)
         state.counters[name + "_post_instr_ratio"] =
             f.at("post_step_instructions") / f.at("element_instructions");
   }
   state.counters["load_average"] = load_average();
}

// The assembly at 80 cells over the one at 40 (arguments: rounds, counted
// assemblies a job). The sizes alternate; each job gives the median of its
// assemblies, and each size the smallest median over the rounds.
// assembly_80_over_40 compares thread CPU seconds, *_best the fastest
// single assemblies, *_wall the wall clock. The 1-round, 1-repeat case
// is for callgrind --instr-atstart=no (instruction counts and, with
// --cache-sim=yes, cache misses of each assembly, the last dump of a job
// being its counted one).
void assembly_scaling(benchmark::State &state, RUN_KIND kind) {
   const int rounds = (int)state.range(0), repeats = (int)state.range(1);
   const int sizes[2] = {40, 80};
   Figures   kept[2];
   for (auto _ : state)
      for (int round = 0; round < rounds; round++)
         for (int s = 0; s < 2; s++)
            keep_smallest(&kept[s], job_figures(kind, sizes[s], "1.e-4", repeats, false));
   if (kept[0].count("failed") || kept[1].count("failed")) {
      state.counters["failed"] = 1;
      return;
   }
   auto ratio = [&](const char *figure) { return kept[1][figure] / kept[0][figure]; };
   state.counters["assembly_40_s"] = kept[0]["assembly_s"];
   state.counters["assembly_80_s"] = kept[1]["assembly_s"];
   state.counters["assembly_80_over_40"] = ratio("assembly_s");
   state.counters["assembly_80_over_40_best"] = ratio("assembly_best_s");
   state.counters["assembly_80_over_40_wall"] = ratio("assembly_wall_s");
   state.counters["page_faults_40"] = kept[0]["assembly_page_faults"];
   state.counters["page_faults_80"] = kept[1]["assembly_page_faults"];
   state.counters["load_average"] = load_average();
}

void BM_ElectrostaticAssemblyScaling(benchmark::State &state) {
   assembly_scaling(state, ELECTROSTATIC);
}
void BM_HeatAssemblyScaling(benchmark::State &state) { assembly_scaling(state, HEAT); }

}  // namespace

BENCHMARK(BM_ScalarRunRows)->Args({40, 3})->Args({80, 1})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ElectrostaticAssemblyScaling)
    ->Args({3, 9})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_HeatAssemblyScaling)->Args({3, 9})->Args({1, 1})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
