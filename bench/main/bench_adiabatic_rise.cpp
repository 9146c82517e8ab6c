// bench/main/bench_adiabatic_rise.cpp
// A transient job whose conducting block (--cells=n per axis of the block,
// 24 by default: 13824 hexahedra in 32768) follows a conductivity table
// with heat capacities, so that every step rebuilds the conductors' terms
// of its matrices at the new temperatures and, after the solve, heats each
// conductor by its Joule loss. The job runs in a forked child; the figures
// are per rebuild and per rise, with the load average around the run.
// Target: the adiabatic rise of a step <= 0.5 x one rebuild of the
// conductivity terms (a step makes two: for its matrices and its solve).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "main/phases.h"
#include "main/transient.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "support/deck_edits.h"

namespace {

// Times the adiabatic temperature rise of a small transient job against the rebuild of its
// conductivity terms. main takes the block size from the command line into cells_asked before the
// benchmark starts. run_job then writes the deck and a temperature file into a fresh directory,
// has a forked child run the phases there, and gets the child's figures back as named numbers.
// BM_adiabatic_rise turns these into counters and adds the ratio of rise to rebuild.
const int STEPS = 4;

// The deck states the step count itself, in NO_STEPS and in LAST_STEP, both 4. They must change
// together with STEPS, which run_job divides by. CELLS is a placeholder that stands three times,
// once per axis between the two air divisions of 4, so 24 cells give 4 + 24 + 4 = 32 per axis.
const char *const JOB = R"(* RLS_NO *
r12.0
* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *
1 1
* SOLVE_EQUATION * POST_PROCESSING *
1 1
* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *
0 0 0 1 0 0 1 0
* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *
0 0 0 0
* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *
-1 1 1 0 0 0
* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *
1 1 0 0 0 0 1 0
* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *
1.e-6 1.1 10.0 100 0 1 0 0 0
* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *
1.e-4 1.0 30 0 0 0 0 0
* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *
2 3 0
* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *
-1 0 0 0
* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *
4 0 0.1 0 0 0 0 0 0 0
* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *
1 4 1 1 0 0 0
* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *
0 0 0 0
* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *
0 0 0 0 0 0 0 0 0 0
* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *
0 0 0 0 0 0 0 0 0 0 0 0
* MESH * A * V * B * B_INTEG * J_Q *
0 0 0 0 0 0
* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *
0 0 0 0
* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *
0 0 0 0
* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *
0 0 0 0 0
* COORDINATE * NO_COORDINATES *
COORDINATE 0
* FAR_BOUNDARY_CONDITION *
0
* DISTANCE_JUDGE(m) *
1.e-6
* NO_BN0_PLANES *
0
* NO_HT0_PLANES *
0
* NO_A0_LINES *
0
* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *
0 0 0 0 0 0 0 0
* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *
0 0 0 0
* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *
-0.3 -0.04 0.04 0.3
* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *
-0.3 -0.04 0.04 0.3
* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *
-0.3 -0.04 0.04 0.3
*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *
-4 CELLS -4
*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *
-4 CELLS -4
*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *
-4 CELLS -4
* DIVISION_RATIO *
4 3 2 1
* DIVISION_RATIO *
1 2 3 4
* DIVISION_RATIO *
4 3 2 1
* DIVISION_RATIO *
1 2 3 4
* DIVISION_RATIO *
4 3 2 1
* DIVISION_RATIO *
1 2 3 4
* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *
2 0 0
* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *
1 0 0 1.e6 1 0 0 0 1 0
2 1 0 0 1 0 0 0 0 0
* SOURCE *
SOURCE
COIL 1 1 1 0 0 1 0
UNIF 0 0 1.0 0
END
* END *
END
* NO_DATA *
1 0
* TIME_ID * OPTION *
1 0
*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *
0 1 0 0 0 0 0
*  TEXP   *   TCYCLE  *    PHASE4   *
0 0 0
* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *
0 0 0 0 0
* NO_SIGMA_DEPENDENT_CURVES *
1
* CURVE_ID * NO_DATA * TYPE *
1 3 1
* DENSITY[kg/m3] *
8900
* TEMPERATURE * SIGMA *
0 6e7 385
100 4.5e7 390
400 2.5e7 420
)";

// Replaces each CELLS in the deck with the number. The search restarts at the front after each
// replacement and still ends, because digits cannot form the word again. A caption containing the
// word would be replaced too.
std::string job_input(int cells) {
   std::string s = JOB;
   for (size_t at = s.find("CELLS"); at != std::string::npos; at = s.find("CELLS"))
      s.replace(at, 5, std::to_string(cells));
   return s;
}

// Holds the default when no --cells argument is given.
int cells_asked = 24;

Figures run_job(int cells) {
   char pattern[] = "/tmp/zendrel_bench_adiabatic_XXXXXX";
   // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and not
   // a string literal.
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   // The stream is a temporary, closed at the end of the statement, so the deck is completely
   // written before the child starts to read it.
   std::ofstream(directory + "input") << job_input(cells);
   std::ofstream(directory + "temperature.dat")
       << "* NO_STEPS * TYPE * NO_DATA * INPUT_TYPE * FORMAT * REDIRECT *\n1 1 1 0 0 0\n1\n0 20\n";
   // The phases work on global state. Running them in a child leaves this process untouched, and
   // only what is put into out comes back.
   const Figures f = run_in_bench_child([&](Figures *out) {
      run_job_to_matrices(directory, out);
      solve_equation();
      // The times are totals over the run and are read after the solve. Eight rebuilds in four
      // steps would give rebuilds_per_step 2, while rebuild_s is the mean of a single rebuild, or
      // 0 when none took place.
      const _STEP_TIMES t = step_times();
      (*out)["rebuild_s"] = t.conductivity_rebuilds > 0 ? t.conductivity_terms / t.conductivity_rebuilds : 0;
      (*out)["rebuilds_per_step"] = (double)t.conductivity_rebuilds / STEPS;
      (*out)["rise_s"] = t.temperature_rise / STEPS;
   });
   // The directory can go only after the child has finished with its files.
   std::filesystem::remove_all(directory);
   return f;
}

// The figures are overwritten in each iteration, so the counters describe the last run; the
// registration asks for just one.
void BM_adiabatic_rise(benchmark::State &state) {
   Figures f;
   double  load_before = 0, load_after = 0;
   for (auto _ : state) {
      load_before = load_average();
      f = run_job(cells_asked);
      load_after = load_average();
   }
   for (const auto &figure : f) state.counters[figure.first] = figure.second;
   // A rebuild time of zero gives the ratio 0 instead of a division by zero. As an example, a rise
   // of 0.02 s against a rebuild of 0.05 s gives 0.4, within the target of 0.5.
   state.counters["rise_over_rebuild"] = f["rebuild_s"] > 0 ? f["rise_s"] / f["rebuild_s"] : 0;
   state.counters["load_before"] = load_before;
   state.counters["load_after"] = load_after;
}

}  // namespace

BENCHMARK(BM_adiabatic_rise)->Iterations(1)->Unit(benchmark::kSecond);

// Stands in place of BENCHMARK_MAIN, which would stop at --cells as an unrecognized argument. Here
// the arguments left over by Initialize are not checked.
int main(int argc, char **argv) {
   // rfind with position 0 matches only at the start of the argument, and 8 is the length of the
   // prefix, so --cells=12 gives 12. When the option is repeated the last one counts.
   for (int k = 1; k < argc; k++)
      if (std::string(argv[k]).rfind("--cells=", 0) == 0) cells_asked = std::atoi(argv[k] + 8);
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
