// bench/source/bench_network.cpp
// The network's own work, single thread.
//
// LadderConstruction/N: a ladder of N elements (a voltage source, then
// series resistors k -> k+1 and shunt inductors k+1 -> 1) read from its
// NETWORK block, made into its forest and loops, numbered and entered into
// a profile and its index, the structure printed to the listing as in a job: Time is per
// pass. The forest grows depth first, so along a ladder it runs down the
// series chain and every rung's loop returns along it: the loops hold
// O(N^2) entries, the node lines and the tie-set lines of the printout
// O(N^2) characters, and the loops couple densely in the profile, so the
// pass grows with N^2 (compare N = 8000 with N = 2000). Compare N = 2000
// with 31^3 element matrices (bench_element_matrix: 29791 times its
// ns_per_element for hexahedra).
//
// StepWork: the per-step network operations (both right-hand-side passes
// and the variable-resistor terms) of a 50-loop ladder with one FEM series
// whose load vector covers a quarter of a 31^3 block's 3 m^3 edge unknowns,
// against one product of the block's matrix (17 lower entries a row) with a
// vector: ns per pass of each and their ratio (step_over_product).
//
// StripNetworkOverCircuit: the strip line of the network run tests (an
// ELMCUR strip in air, 4 cells across) driven by a 1 mV step through 1e-4
// ohm, 2000 transient steps, once through a NETWORK and once through the
// equivalent CIRCUIT; each job solves in a forked child, seven rounds in
// alternating order, each kind keeps its fastest solve phase:
// network_over_circuit is their ratio.
//
// Not run by ctest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "input/read_control_input.h"
#include "main/phases.h"
#include "matrix/matrix_products.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "matrix/sparse_vector.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/network.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "support/bench_child.h"

namespace {

std::string ladder_block(int no_elements, bool with_fem) {
   std::string s = "VPS 1 2 1 0\n";
   int         id = 2, node = 2;
   while (id <= no_elements) {
      s += "R " + std::to_string(id++) + " " + std::to_string(node) + " " +
           std::to_string(node + 1) + " 1e-3\n";
      if (id > no_elements) break;
      s += (with_fem && id == 3
                ? "FEM " + std::to_string(id++) + " " + std::to_string(node + 1) + " 1 1\n"
                : "L " + std::to_string(id++) + " " + std::to_string(node + 1) + " 1 1e-6\n");
      node++;
   }
   if (with_fem) s += "VR " + std::to_string(id++) + " 1 " + std::to_string(node + 1) + " 0\n";
   return s + "END\n";
}

// The block as the control input, from its first card.
void open_block(const std::string &text) {
   static std::string directory;
   if (directory.empty()) {
      char name[] = "/tmp/bench_network_XXXXXX";
      directory = std::string(mkdtemp(name)) + "/";
      std::atexit([] { std::filesystem::remove_all(directory); });   // the listing is large
      run_directory = directory.c_str();
      open_files();
   }
   FILE *f = fopen((directory + "input").c_str(), "w");
   fputs(text.c_str(), f);
   fclose(f);
   ffile_close(ffile_control_input);
   ffile_open(ffile_control_input, "r");
   ZDLIO::setCheckFile(nullptr);
}

void build_network(int last_field_unknown) {
   ffile_open(ffile_control_input, "r");
   read_network_data();
   relink_network_series();
   set_time_evolution_to_network();
   construct_network();
   const int           n = define_unknowns_to_network(last_field_unknown);
   _CONNECTION_VECTOR *vector = create_connection_vector(81);
   _PROFILE_ROWS      *rows = create_profile_rows(n);
   network_matrix_profile(vector, rows);
   _MATRIX_PROFILE *profile = create_matrix_profile(n);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_profile_index(profile, rows);
   free_matrix_profile(&profile);
   free_profile_rows(&rows);
   free_connection_vector(&vector);
}

void BM_LadderConstruction(benchmark::State &state) {
   calculation.STATIC = 0, calculation.TRANSIENT = 1;
   open_block(ladder_block((int)state.range(0), false));
   for (auto _ : state) build_network(0);
   state.counters["loops"] = network->no_loop_currents;
}
BENCHMARK(BM_LadderConstruction)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The block's lower profile: row i holds i - offset for the offsets that
// stay in range (17 with the diagonal); the loop rows hold the whole lower
// triangle of the network block.
_SPARSE_MATRIX *block_matrix(int n_field, int n_total, int m) {
   const int        offsets[] = {0,
                                 1,
                                 2,
                                 3,
                                 4,
                                 5,
                                 3 * m - 3,
                                 3 * m,
                                 3 * m + 3,
                                 3 * m * m - 3,
                                 3 * m * m,
                                 3 * m * m + 3,
                                 6,
                                 9,
                                 3 * m - 6,
                                 3 * m + 6,
                                 3 * m * m + 6};
   _MATRIX_PROFILE *p = create_matrix_profile(n_total);
   p->row_head_pointers = int_allocate(n_total + 1, "rows");
   std::vector<int> columns;
   for (int row = 1; row <= n_total; row++) {
      std::vector<int> in_row;
      if (row <= n_field) {
         for (int k = (int)(sizeof offsets / sizeof offsets[0]) - 1; k >= 0; k--)
            if (row - offsets[k] >= 1) in_row.push_back(row - offsets[k]);
         std::sort(in_row.begin(), in_row.end());
         in_row.erase(std::unique(in_row.begin(), in_row.end()), in_row.end());
      } else {
         for (int c = n_field + 1; c <= row; c++) in_row.push_back(c);
      }
      columns.insert(columns.end(), in_row.begin(), in_row.end());
      p->row_head_pointers[row] = (int)columns.size();
   }
   p->no_entries = (int)columns.size();
   p->no_elements_in_rows = int_allocate(n_total, "entries in rows");   // less the diagonal
   for (int row = 0; row < n_total; row++)
      p->no_elements_in_rows[row] = p->row_head_pointers[row + 1] - p->row_head_pointers[row] - 1;
   p->index = int_allocate(p->no_entries, "index");
   for (size_t k = 0; k < columns.size(); k++) p->index[k] = columns[k];
   _SPARSE_MATRIX *a = static_cast<_SPARSE_MATRIX *>(CALLOC(1, sizeof(_SPARSE_MATRIX), "matrix"));
   a->no_unknowns = n_total;
   a->no_nonzeros = p->no_entries;
   a->profile = p;
   a->matrix_lower = double_allocate(p->no_entries, "lower");
   for (int k = 0; k < p->no_entries; k++) a->matrix_lower[k] = 1.0 / (1 + k % 7);
   return a;
}

void BM_StepWork(benchmark::State &state) {
   const int m = 31, n_field = 3 * m * m * m;
   calculation.STATIC = 0, calculation.TRANSIENT = 1;
   theta_method_theta = theta_network = 0.5;
   _FIELD_SOURCE *source = allocate_field_source();
   source->series_no = 1, source->source_type = ELMCUR_SOURCE;
   source->circuit_parm = static_cast<_CIRCUIT_PARM *>(CALLOC(1, sizeof(_CIRCUIT_PARM), "parm"));
   source->load_vector = allocate_sparse_vector(n_field / 4);
   for (int k = 0; k < n_field / 4; k++)
      source->load_vector->index[k] = 4 * k, source->load_vector->values[k] = 1e-3 * (k % 5);
   field_sources.resistances = double_allocate(1, "resistances");
   field_sources.inductance = double_allocate(1, "inductance");
   open_block(ladder_block(101, true));
   build_network(n_field);
   const int           n_total = n_field + network->no_loop_currents;
   _SPARSE_MATRIX     *a = block_matrix(n_field, n_total, m);
   std::vector<double> x(n_total, 1e-3), y(n_total), rhs(n_total);
   using clock = std::chrono::steady_clock;
   double network_ns = 0.0, product_ns = 0.0;
   for (auto _ : state) {
      const auto t0 = clock::now();
      RHS_vector_by_network(0, rhs.data(), x.data(), 0.0, 1e-5);
      post_RHS_vector_by_network(0, rhs.data(), 1e-5, 1e-5);
      assemble_time_dependent_matrix_by_network(a, 1e-5, -0.25e-5);
      const auto t1 = clock::now();
      product_of_matrix_and_vector(a, x.data(), y.data(), nullptr, 1);
      const auto t2 = clock::now();
      network_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
      product_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
      benchmark::DoNotOptimize(y.data());
   }
   state.counters["step_ns"] = network_ns / (double)state.iterations();
   state.counters["product_ns"] = product_ns / (double)state.iterations();
   state.counters["step_over_product"] = network_ns / product_ns;
   state.counters["loops"] = network->no_loop_currents;
}
BENCHMARK(BM_StepWork)->Unit(benchmark::kMillisecond)->Iterations(50);

std::string strip_input(const std::string &block, int steps, double dt) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 0 0 0 0\n* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 "
        "0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * "
        "MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * "
        "PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK "
        "* THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-10 1.1 10.0 100 0 0.5 0.5 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B "
        "* DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * "
        "TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << steps << " 0 " << dt << " 0 0 0 0 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * "
        "ALL_STEP_OUTPUT * CONT *\n"
     << steps << " " << steps << " 1 1 0 0 0\n"
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION "
        "* POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * "
        "MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n* FAR_BOUNDARY_CONDITION *\n1\n"
        "* DISTANCE_JUDGE(m) *\n1.e-6\n* NO_BN0_PLANES *\n4\n"
        "*     CX        *       CY        *      CZ       *      C(m)   *\n"
        "0 1 0 0.055\n0 1 0 -0.055\n0 0 1 0.05\n0 0 1 -0.05\n"
        "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * "
        "SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
        "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.055 -0.005 0.005 0.055\n"
        "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n0 1 0\n"
        "*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n1 4 1\n"
        "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n0 1 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * "
        "SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nELMCUR 1 1 1 0\n1 1 2 1000 1e6 0\n"
     << block
     << "END\n* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1e-3 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
        "NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

Figures run_strip_job(const std::string &block) {
   char pattern[] = "/tmp/zendrel_bench_network_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << strip_input(block, 2000, 2e-5);
   const Figures f = run_in_bench_child([&](Figures *out) {
      run_directory = directory.c_str();
      name_control_input = "input";
      open_files();
      initiallize_global_quantities();
      read_control_input();
      pre_processing();
      make_system_matrices();
      const auto start = std::chrono::steady_clock::now();
      solve_equation();
      (*out)["solve_s"] = seconds_since(start);
   });
   std::filesystem::remove_all(directory);
   return f;
}

void BM_StripNetworkOverCircuit(benchmark::State &state) {
   const std::string network_block = "NETWORK 0 0\nVPS 3 3 1 1\nR 1 1 2 1e-4\nFEM 2 2 3 1\nEND\n";
   const std::string circuit_block = "CIRCUIT\n1 1 0 2 1 1 0\n1\n1e-4\n1 1 1 0\nEND\n";
   double            fastest[2] = {1e300, 1e300};
   for (auto _ : state)
      for (int round = 0; round < 7; round++)
         for (int k = 0; k < 2; k++) {
            const int     kind = (round + k) % 2;   // 0 network, 1 circuit
            const Figures f = run_strip_job(kind == 0 ? network_block : circuit_block);
            if (f.count("failed")) {
               state.SkipWithError("a job failed");
               return;
            }
            fastest[kind] = std::min(fastest[kind], f.at("solve_s"));
         }
   state.counters["network_s"] = fastest[0];
   state.counters["circuit_s"] = fastest[1];
   state.counters["network_over_circuit"] = fastest[0] / fastest[1];
}
BENCHMARK(BM_StripNetworkOverCircuit)->Unit(benchmark::kMillisecond)->Iterations(1);

}   // namespace

BENCHMARK_MAIN();
