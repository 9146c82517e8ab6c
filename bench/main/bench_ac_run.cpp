// bench/main/bench_ac_run.cpp
// A whole AC job of the TEAM-7 class on a generated block mesh: an
// aluminium plate 294 x 294 x 19 mm (sigma 3.526e7 S/m) in air, under a
// ring coil of 2742 ampere-turns at 50 Hz 30 mm above its top face, no
// tree gauge, the regularized load, renumbering on, COCG. Argument: cells
// per axis (48: about 0.3M complex unknowns). The job runs in a forked
// child through the real phase functions; the child sends back, in
// seconds, pre-processing, matrix making and the AC solve (load vector,
// AC matrix, scaling, factorisation, COCG), with the COCG iterations, the
// final shift of the factor and the peak RSS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "io/files.h"
#include "io/read_control_input.h"
#include "main/phases.h"
#include "mesh/potentials_file.h"
#include "solver/solver_settings.h"
#include "support/bench_child.h"

namespace {

// Plate cells across x and y, `thick` across z, `air` graded cells a side.
std::string control_input(int plate, int thick, int air) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 1 0 0 0 0 0\n* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n"
        "0 0 0 0\n* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-8 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n50 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 180 30\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n* FAR_BOUNDARY_CONDITION *\n0\n"
        "* DISTANCE_JUDGE(m) *\n1.e-6\n* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n"
        "* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 1 0\n"
        "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.45 -0.147 0.147 0.45\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.45 -0.147 0.147 0.45\n"
        "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n-0.3 -0.0095 0.0095 0.3\n";
   for (const char *axis : {"X", "Y"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n-" << air << " " << plate << " -" << air << "\n";
   s << "*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n-" << air << " " << thick << " -" << air
     << "\n";
   // RATIO_TYPE 1: last over first, the cells growing away from the plate.
   for (int k = 0; k < 3; k++) s << "* DIVISION_RATIO *\n0.15\n* DIVISION_RATIO *\n6.5\n";
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 3.526e7 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nLOOP 2742 0.1 0.0395 0 0\nEND\n* END *\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
        "* AMPLITUDE * TCYCLE(s) * PHASE(deg) *\n1.0 0.02 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

void BM_ac_run(benchmark::State &state) {
   const int cells = (int)state.range(0);
   const int thick = 4, air = cells / 4, plate = cells - 2 * air;
   char pattern[] = "/tmp/zendrel_bench_ac_run_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << control_input(plate, thick, air);
   Figures f;
   for (auto _ : state) {
      f = run_in_bench_child([&](Figures *out) {
         run_directory = directory.c_str();
         name_control_input = "input";
         const auto start = std::chrono::steady_clock::now();
         open_files();
         initiallize_global_quantities();
         read_control_input();
         auto phase = std::chrono::steady_clock::now();
         pre_processing();
         (*out)["pre_s"] = seconds_since(phase);
         phase = std::chrono::steady_clock::now();
         make_system_matrices();
         (*out)["make_s"] = seconds_since(phase);
         phase = std::chrono::steady_clock::now();
         solve_equation();
         (*out)["solve_s"] = seconds_since(phase);
         (*out)["total_s"] = seconds_since(start);
         (*out)["cocg_iterations"] = cg_iteration->total_iterations;
         (*out)["final_shift"] = cg_iteration->accel_factor;
         (*out)["unknowns"] = no_unknowns;
         rusage usage = {};
         getrusage(RUSAGE_SELF, &usage);
         (*out)["peak_MB"] = (double)usage.ru_maxrss / 1e3;
      });
   }
   std::filesystem::remove_all(directory);
   if (f.count("failed")) {
      state.SkipWithError("the job failed");
      return;
   }
   for (const auto &figure : f) state.counters[figure.first] = figure.second;
   if (f["cocg_iterations"] > 0)
      state.counters["ms_per_iteration"] = 1e3 * f["solve_s"] / f["cocg_iterations"];
}

}  // namespace

BENCHMARK(BM_ac_run)->Arg(24)->Arg(48)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
