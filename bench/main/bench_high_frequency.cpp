// bench/main/bench_high_frequency.cpp
// A high-frequency AC job on a rectangular wave guide (0.1 x 0.05 x 0.3 m,
// perfectly conducting walls as Bn0 planes, air inside) with a matched
// TE10 port at each end, port 1 driven by a 1 V supply in series, at
// 2.5 GHz; argument: cells across the width (20: h = a/20, 40: h = a/40).
// The job runs in a forked child through the real phase functions and
// reports, each against its peer in the same child:
// - the port load vectors (every port's vector formed once more) against
//   the AC solve (factorisation and iterations);
// - the integral table of the solution against one plain sequential read
//   of the three element-matrix files it streams, the two alternated and
//   each the best of five: the table on one thread, as the job's
//   PARALLEL_NO 1 has it, in wall and in CPU time of the thread, and on
//   teams of four and eight, as jobs of PARALLEL_NO 4 and 8 have it (fewer
//   when other work holds the processors), in wall time; and once more on
//   one thread with the files put out of the page cache before each (the
//   best of three), as a job finds them when the memory went to other work
//   since they were written;
// - the least arithmetic any one-thread table needs against the same read:
//   the read with each double multiplied by two weights into sums on the
//   way, with the build's instructions and with 256-bit fused
//   multiply-adds;
// - the matrix formation of this job (AC 4) against the same model run as
//   AC 1, in wall and in CPU time, and the solver iterations of both (the
//   AC 1 run in its own child); the formation also from five more pairs
//   of children that stop after it, AC 4 and AC 1 alternated, the best of
//   each in CPU time of the thread ("make_best_cpu_ac4_over_ac1").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/ac_calculation.h"
#include "main/compaction.h"
#include "main/phases.h"
#include "matrix/sparse_vector.h"
#include "mesh/potentials_file.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "output/high_frequency_integrals.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "source/wave_guide_port.h"
#include "support/bench_child.h"
#include "support/bench_main.h"
#include "support/bench_job.h"
#include "support/deck_edits.h"
#include "utility/allocate.h"
#include "utility/processor_load.h"
#include "utility/files.h"

namespace {

const double width = 0.1, height = 0.05, length = 0.3, frequency = 2.5e9;

// The guide in structured hexahedra, n cells across the width, n / 2
// across the height and 3 n along the length, as a Nastran deck in the
// layout the mesh generator writes: the volume is property 1, the end
// faces z = 0 and z = L surface properties 41 and 42, both faces with
// their normal along +z.
std::string guide_mesh(int n) {
   const int nx = n, ny = n / 2, nz = 3 * n;
   const auto node = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
   std::ostringstream s;
   char line[160];
   s << "$ guide mesh\n";
   for (int k = 0; k <= nz; k++)
      for (int j = 0; j <= ny; j++)
         for (int i = 0; i <= nx; i++) {
            snprintf(line, sizeof line, "GRID*   %-16d%-16d%-16.10g%-16.10g\n*       %-16.10g\n",
                     node(i, j, k), 0, width * i / nx, height * j / ny, length * k / nz);
            s << line;
         }
   int id = 1;
   for (int k : {0, nz})
      for (int j = 0; j < ny; j++)
         for (int i = 0; i < nx; i++) {
            snprintf(line, sizeof line, "CQUAD4  %-8d%-8d%-8d%-8d%-8d%-8d\n", id++, k == 0 ? 41 : 42,
                     node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k));
            s << line;
         }
   for (int k = 0; k < nz; k++)
      for (int j = 0; j < ny; j++)
         for (int i = 0; i < nx; i++) {
            snprintf(line, sizeof line, "CHEXA   %-8d%-8d%-8d%-8d%-8d%-8d%-8d%-8d\n        %-8d%-8d\n",
                     id++, 1, node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k),
                     node(i, j + 1, k), node(i, j, k + 1), node(i + 1, j, k + 1),
                     node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1));
            s << line;
         }
   s << "ENDDATA\n";
   return s.str();
}

std::string guide_input(int ac_kind) {
   std::ostringstream s;
   s.precision(17);
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 "
     << ac_kind
     << " 0 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-9 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n"
     << frequency << " 0 0 0\n"
     << "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n3 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 2\n"
        "*  COORD_ID  *   TYPE      *    X0    *    Y0     *   Z0    *\n1 1 0.05 0.025 0\n"
        "*                           *    EX_X  *    EX_Y   *   EX_Z  *\n1 0 0\n"
        "*                           *    EZ_X  *    EZ_Y   *   EZ_Z  *\n0 0 1\n"
        "2 1 0.05 0.025 "
     << length << "\n1 0 0\n0 0 1\n"
     << "* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n4\n*  CX  *  CY  *  CZ  *  C(m)  *\n"
        "1 0 0 0\n1 0 0 0.1\n0 1 0 0\n0 1 0 0.05\n"
        "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n1 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 1\n"
        "* SOURCE *\nSOURCE\n"
        "WGMODE 1 41 1 1 1\n0 0.1 0.05 1 0\n"
        "WGMODE 2 42 2 1 1\n0 0.1 0.05 1 0\n"
        "CIRCUIT\n2 2 0 2 2 1 0\n1 2\n1 1 1 0\n2 1 2 0\nEND\nEND\n"
        "* NO_DATA *\n2 0\n* TIME_ID * OPTION *\n1 2\n"
        "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 "
     << 1.0 / frequency << " 0\n2 2\n0 " << 1.0 / frequency << " 0\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// Every port's load vector formed once more, as the solve forms it.
double port_load_seconds() {
   double *work = real_allocate((unsigned long)no_unknowns, "work");
   const auto start = std::chrono::steady_clock::now();
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->source_type != WGMODE_SOURCE) continue;
      _WAVE_GUIDE_MODE *port = wave_guide_mode_of(source);
      free_sparse_vector(source->load_vector);
      source->load_vector =
          port->load(input_s_elements, no_input_s_elements, no_unknowns, port, work);
   }
   const double seconds = seconds_since(start);
   FREE(&work, "work");
   return seconds;
}

// The three element-matrix files the table streams.
std::vector<_FFILE *> matrix_files() {
   return {ffile_element_h_matrices, ffile_element_e_matrices, ffile_element_c_matrices};
}

// What is done with each piece of a read: nothing, or a sum of its doubles.
typedef double (*PIECE_USE)(const double *values, size_t count);

// One plain sequential read of the files, in 1 MB pieces, each piece given
// to `use` when there is one; their bytes, and its time in wall and in CPU
// seconds of the thread.
double read_files_once(const std::string &directory, const std::vector<_FFILE *> &files,
                       double *seconds, double *cpu_seconds, PIECE_USE use = nullptr) {
   std::vector<double> piece((1 << 20) / sizeof(double));
   double              bytes = 0, sum = 0;
   const auto          start = std::chrono::steady_clock::now();
   const double        cpu = thread_seconds();
   for (const _FFILE *file : files) {
      FILE *f = fopen((directory + file->name).c_str(), "rb");
      if (f == nullptr) exit(2);
      for (size_t got; (got = fread(piece.data(), 1, piece.size() * sizeof(double), f)) > 0;) {
         bytes += (double)got;
         if (use != nullptr) sum += use(piece.data(), got / sizeof(double));
      }
      fclose(f);
   }
   *seconds = seconds_since(start);
   *cpu_seconds = thread_seconds() - cpu;
   benchmark::DoNotOptimize(sum);
   return bytes;
}

// The least arithmetic the table's sums take: Re(u^H K u) multiplies
// each stored value of K by the real and by the imaginary part of an
// element's value, so here each double is multiplied by two weights into
// running sums of their own, four vectors a step on the widest vectors at
// hand, the weights (4096 of each) staying in the first-level cache as
// an element's values do. The table also finds each record's element and
// values, so a one-thread table can never come nearer to the plain read
// than this does.
const size_t weight_count = 4096;

// Vectors of `lanes` doubles read where they lie, on any alignment. A
// body, not a function: the wide copy is compiled inside the function
// that enables the wider instructions.
#define MULTIPLY_ADD_BODY(lanes)                                                               \
   typedef double V __attribute__((vector_size(lanes * sizeof(double)), aligned(8), may_alias)); \
   static const std::vector<double> re(weight_count, 0.5), im(weight_count, 0.25);           \
   const int sums = 4;                                                                        \
   V         sum_re[sums] = {}, sum_im[sums] = {};                                            \
   size_t    i = 0;                                                                           \
   for (; i + sums * lanes <= count; i += sums * lanes) {                                     \
      const size_t w = i & (weight_count - 1);                                                \
      for (int k = 0; k < sums; k++) {                                                        \
         const V value = *reinterpret_cast<const V *>(values + i + lanes * k);                \
         sum_re[k] += value * *reinterpret_cast<const V *>(re.data() + w + lanes * k);        \
         sum_im[k] += value * *reinterpret_cast<const V *>(im.data() + w + lanes * k);        \
      }                                                                                       \
   }                                                                                          \
   double total = 0;                                                                          \
   for (; i < count; i++) total += values[i] * 0.75;                                          \
   for (int k = 0; k < sums; k++)                                                             \
      for (int l = 0; l < lanes; l++) total += sum_re[k][l] + sum_im[k][l];                   \
   return total;

// On pairs, as the program is built for any x86-64 processor.
double multiply_add(const double *values, size_t count) { MULTIPLY_ADD_BODY(2) }

// With 256-bit vectors and fused multiply-adds, where the processor has them.
__attribute__((target("avx2,fma"))) double multiply_add_wide(const double *values,
                                                                size_t count) {
   MULTIPLY_ADD_BODY(4)
}

bool has_wide_multiply_add() {
   return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// The plain read against the read with the least arithmetic on its pieces,
// alternated, the best of five of each, in wall time.
void multiply_add_against_read(const std::string &directory, const std::vector<_FFILE *> &files,
                               Figures *out) {
   double best[3] = {INFINITY, INFINITY, INFINITY}, seconds = 0, cpu = 0;
   for (int k = 0; k < 5; k++) {
      read_files_once(directory, files, &seconds, &cpu);
      best[0] = std::min(best[0], seconds);
      read_files_once(directory, files, &seconds, &cpu, multiply_add);
      best[1] = std::min(best[1], seconds);
      if (!has_wide_multiply_add()) continue;
      read_files_once(directory, files, &seconds, &cpu, multiply_add_wide);
      best[2] = std::min(best[2], seconds);
   }
   (*out)["multiply_add_over_file_read"] = best[1] / best[0];
   if (has_wide_multiply_add()) (*out)["multiply_add_wide_over_file_read"] = best[2] / best[0];
}

// The integral table against the plain read of its files, alternated, the
// best of five of each, the table on `threads`: in wall time, and in CPU
// time of the thread (which counts the whole table only on one thread).
void table_against_read(const std::string &directory, const double *X, int threads,
                        const std::string &suffix, Figures *out) {
   const std::vector<_FFILE *> files = matrix_files();
   set_run_threads(threads);
   double read_s = 0, read_cpu_s = 0;
   // read and table in wall time, then in CPU time
   double best[4] = {INFINITY, INFINITY, INFINITY, INFINITY};
   // the page cache as the table finds it
   read_files_once(directory, files, &read_s, &read_cpu_s);
   for (int k = 0; k < 5; k++) {
      (*out)["matrix_file_MB"] = read_files_once(directory, files, &read_s, &read_cpu_s) / 1e6;
      best[0] = std::min(best[0], read_s);
      best[2] = std::min(best[2], read_cpu_s);
      const auto   start = std::chrono::steady_clock::now();
      const double cpu = thread_seconds();
      integral_quantities_in_high_frequency(2 * M_PI * frequency, X);
      best[1] = std::min(best[1], seconds_since(start));
      best[3] = std::min(best[3], thread_seconds() - cpu);
   }
   set_run_threads(1);
   (*out)["file_read" + suffix + "_s"] = best[0];
   (*out)["integral_table" + suffix + "_s"] = best[1];
   (*out)["file_read" + suffix + "_cpu_s"] = best[2];
   (*out)["integral_table" + suffix + "_cpu_s"] = best[3];
}

// The files' pages dropped from the page cache (written out first), so
// that the next read comes from the disk.
void put_out_of_page_cache(const std::string &directory, const std::vector<_FFILE *> &files) {
   for (const _FFILE *file : files) {
      const int fd = open((directory + file->name).c_str(), O_RDONLY);
      if (fd < 0) exit(2);
      fdatasync(fd);
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      close(fd);
   }
}

// The table on one thread against the plain read, each from the disk.
void table_against_read_from_disk(const std::string &directory, const double *X, Figures *out) {
   const std::vector<_FFILE *> files = matrix_files();
   double best_read = INFINITY, best_table = INFINITY;
   for (int k = 0; k < 3; k++) {
      double read_s = 0, read_cpu_s = 0;
      put_out_of_page_cache(directory, files);
      read_files_once(directory, files, &read_s, &read_cpu_s);
      best_read = std::min(best_read, read_s);
      put_out_of_page_cache(directory, files);
      const auto start = std::chrono::steady_clock::now();
      integral_quantities_in_high_frequency(2 * M_PI * frequency, X);
      best_table = std::min(best_table, seconds_since(start));
   }
   (*out)["file_read_disk_s"] = best_read;
   (*out)["integral_table_disk_s"] = best_table;
}

void run_job(const std::string &directory, int ac_kind, bool formation_only, Figures *out) {
   const auto start = run_job_to_matrices(directory, out);
   if (formation_only) return;
   // The port vectors are formed with the matrices, on the whole model.
   if (ac_kind == 4) (*out)["port_load_s"] = port_load_seconds();
   auto       phase = std::chrono::steady_clock::now();
   _SYSTEM_EQUATION *equation = make_AC_equation();
   (*out)["assembly_s"] = seconds_since(phase);
   phase = std::chrono::steady_clock::now();
   sparse_matrix_preconditioning(equation->t_matrix, equation, cg_iteration);
   _ICCGstatus status = {0, 0.0, false};
   sparse_matrix_solver(equation->t_matrix, equation->RHS, equation->solution, equation,
                        cg_iteration, &status);
   (*out)["solve_s"] = seconds_since(phase);
   (*out)["total_s"] = seconds_since(start);
   (*out)["iterations"] = cg_iteration->iterations;
   (*out)["converged"] = status.converged;
   (*out)["unknowns"] = no_unknowns;
   if (ac_kind == 4) {
      data_expand();   // the table reads the whole model, as post-processing has it
      table_against_read(directory, equation->solution, 1, "", out);
      multiply_add_against_read(directory, matrix_files(), out);
      table_against_read(directory, equation->solution, 4, "_team", out);
      table_against_read(directory, equation->solution, 8, "_team8", out);
      table_against_read_from_disk(directory, equation->solution, out);
   }
   system_equation_free(&equation);
}

Figures run_guide(int cells, int ac_kind, bool formation_only = false) {
   char pattern[] = "/tmp/zendrel_bench_high_frequency_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << guide_input(ac_kind);
   std::ofstream(directory + "pre_geom.nas") << guide_mesh(cells);
   const Figures f =
       run_in_bench_child([&](Figures *out) { run_job(directory, ac_kind, formation_only, out); });
   std::filesystem::remove_all(directory);
   return f;
}

void BM_wave_guide(benchmark::State &state) {
   const int cells = (int)state.range(0);
   Figures   ac4, ac1;
   for (auto _ : state) {
      ac4 = run_guide(cells, 4);
      ac1 = run_guide(cells, 1);
   }
   if (ac4.count("failed") || ac1.count("failed")) {
      state.SkipWithError(ac4.count("failed") ? "the AC 4 job failed" : "the AC 1 job failed");
      return;
   }
   for (const auto &figure : ac4) state.counters[figure.first] = figure.second;
   state.counters["ac1_make_s"] = ac1["make_s"];
   state.counters["ac1_solve_s"] = ac1["solve_s"];
   state.counters["ac1_iterations"] = ac1["iterations"];
   state.counters["ac1_converged"] = ac1["converged"];
   state.counters["port_load_over_solve"] = ac4["port_load_s"] / ac4["solve_s"];
   state.counters["table_over_file_read"] = ac4["integral_table_s"] / ac4["file_read_s"];
   state.counters["table_cpu_over_file_read_cpu"] =
       ac4["integral_table_cpu_s"] / ac4["file_read_cpu_s"];
   state.counters["table_team_over_file_read"] =
       ac4["integral_table_team_s"] / ac4["file_read_team_s"];
   state.counters["table_team8_over_file_read"] =
       ac4["integral_table_team8_s"] / ac4["file_read_team8_s"];
   state.counters["table_disk_over_file_read_disk"] =
       ac4["integral_table_disk_s"] / ac4["file_read_disk_s"];
   state.counters["make_ac4_over_ac1"] = ac4["make_s"] / ac1["make_s"];
   state.counters["ac1_make_cpu_s"] = ac1["make_cpu_s"];
   state.counters["make_cpu_ac4_over_ac1"] = ac4["make_cpu_s"] / ac1["make_cpu_s"];
   state.counters["iterations_ac4_over_ac1"] = ac4["iterations"] / ac1["iterations"];
   double best[2] = {INFINITY, INFINITY};
   for (int pair = 0; pair < 5; pair++)
      for (int k = 0; k < 2; k++)
         best[k] = std::min(best[k], run_guide(cells, k == 0 ? 4 : 1, true)["make_cpu_s"]);
   state.counters["make_best_cpu_ac4_s"] = best[0];
   state.counters["make_best_cpu_ac1_s"] = best[1];
   state.counters["make_best_cpu_ac4_over_ac1"] = best[0] / best[1];
   state.counters["load_average"] = load_average();
}

}  // namespace

BENCHMARK(BM_wave_guide)->Arg(20)->Arg(40)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv) { return run_benchmarks_as_the_program_runs(argc, argv); }
