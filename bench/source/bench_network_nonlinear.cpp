// bench/source/bench_network_nonlinear.cpp
// The cost of switches and non-linear laws in a network.
//
// LawsAgainstTimeTable: one getSwitchResistance (four on intervals and a
// cycle) and one V_and_dVdI of a 100-row table with a warm cursor (the
// current creeps as between Newton iterations), each against one
// time_function of a 100-point time table at creeping times; ns per call
// and the ratios switch_ratio and law_ratio (each is to stay at 2 or less).
//
// RectifierStep: the strip line of the network tests on a 31^3 block mesh
// (the one-dimensional field meshed in all three directions), driven by
// VPS 1 mV sin(2 pi 50 t) through R 1e-3 (linear) or D1 1e-5 / 1e3 plus
// R 1e-3 (rectifier), 4 steps of a period of 200 (the strip's ICCG takes
// some 1800 iterations a step); the ms per step of each,
// their ratio step_ratio (to stay at 4.5 or less) and the rectifier's mean
// Newton iterations per step (4 or less).
//
// SwitchingRun: the same strip on a 15^3 block mesh in an RL loop whose
// SWITCH opens and closes every 10 steps (40 steps), against the loop whose
// VR follows the same resistance by a time table: the ms per step and the
// ICCG iterations per step of each, and switch_run_ratio (1.05 or less).
//
// Whole jobs run in a forked child each. Not run by ctest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "main/phases.h"
#include "settings/solver_settings.h"
#include "source/network_nonlinear.h"
#include "source/network_switch.h"
#include "source/time_function.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "utility/allocate.h"
#include "utility/xy_table.h"

namespace {

// ---- the laws ----------------------------------------------------------------------------

template <typename CALL>
double ns_per_call(int n, CALL call) {
   volatile double sink = 0.0;
   const auto      start = std::chrono::steady_clock::now();
   for (int k = 0; k < n; k++) sink = sink + call(k);
   return seconds_since(start) * 1e9 / n;
}

void LawsAgainstTimeTable(benchmark::State &state) {
   const int n = 2000000;
   double    times[100], values[100];
   for (int k = 0; k < 100; k++) times[k] = k * 1e-3, values[k] = std::sin(0.1 * k);
   _TIME_TABLE     table = {100, times, values, 1e-12, 0.0, 1};
   _TIME_EVOLUTION evolution = {1, OPTION_TIME_TABLE, 0.0, 0.0, 0.0, &table};

   double        on[4] = {0.0, 2e-3, 4e-3, 6e-3}, off[4] = {1e-3, 3e-3, 5e-3, 7e-3};
   SwitchTiming  timing = {4, on, off, 8e-3, 0, 0, 0, nullptr, 1e-13};
   NetworkSwitch sw = {1e-7, 9e-4, &timing};

   _XY_TABLE *rows = create_xy_table(1, 100, 2);
   for (int k = 0; k < 100; k++) rows->x[k] = k, rows->y[0][k] = -1e-4 * k * k;
   _NONLINEAR_NETWORK_ELEMENT *law = create_table_input_element(rows);

   double t_time = 0, t_switch = 0, t_law = 0;
   for (auto _ : state) {
      t_time = ns_per_call(n, [&](int k) { return time_function(k * 4.9e-8, &evolution, 1); });
      t_switch = ns_per_call(n, [&](int k) { return getSwitchResistance(&sw, k * 4.9e-8, -1); });
      t_law = ns_per_call(n, [&](int k) {
         double v = 0.0, slope = 0.0;
         V_and_dVdI(law, k * 4.9e-5, &v, &slope);
         return v + slope;
      });
   }
   state.counters["time_function_ns"] = t_time;
   state.counters["switch_ns"] = t_switch;
   state.counters["law_ns"] = t_law;
   state.counters["switch_ratio"] = t_switch / t_time;
   state.counters["law_ratio"] = t_law / t_time;
   FREE(&law, "law");
   delete_xy_table(&rows);
}
BENCHMARK(LawsAgainstTimeTable)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- whole jobs ----------------------------------------------------------------------------

std::string strip_input(const std::string &network, const std::string &variations, int steps,
                        double dt, int cells) {
   std::ostringstream s;
   s.precision(17);
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-10 1.1 10.0 100 0 0.5 0.5 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-6 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << steps << " 0 " << dt << " 0 0 0 0 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
     << "1 " << steps << " 1 1 0 0 0\n"
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n4\n*     CX        *       CY        *      CZ       *      C(m)   *\n"
        "0 1 0 0.055\n0 1 0 -0.055\n0 0 1 0.05\n0 0 1 -0.05\n"
        "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
        "* X_AIR_LOWER  * X_MAT_LOWER * X_MAT_UPPER * X_AIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "* Y_AIR_LOWER  * Y_MAT_LOWER * Y_MAT_UPPER * Y_AIR_UPPER *\n-0.055 -0.005 0.005 0.055\n"
        "* Z_AIR_LOWER  * Z_MAT_LOWER * Z_MAT_UPPER * YZAIR_UPPER *\n-0.05 -0.05 0.05 0.05\n"
        "*  XDIV_AIR_LOWER * XDIV_MAT  * XDIV_AIR_UPPER *\n0 "
     << cells << " 0\n*  YDIV_AIR_LOWER * YDIV_MAT  * YDIV_AIR_UPPER *\n1 " << cells - 2
     << " 1\n*  ZDIV_AIR_LOWER * ZDIV_MAT  * ZDIV_AIR_UPPER *\n0 " << cells << " 0\n"
     << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nELMCUR 1 1 1 0\n1 1 2 1000 1e6 0\n"
     << "NETWORK 0 0\n" << network << "END\nEND\n" << variations
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

const char *const sine_1mV =
    "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n* C0 * C1 * C2 * C3 * C4 * C5 * C6 *\n"
    "0 0 0 1e-3 0 0 0\n* TEXP * TCYCLE * PHASE4 *\n0 0.02 0\n";

struct _JOB_FIGURES {
   double ms_per_step, iterations_per_step, iccg_per_step;
};

// The job in a fresh directory of a forked child: the solve phase's time
// per step and the non-linear iterations per step.
_JOB_FIGURES run_job(const std::string &input, int steps) {
   const Figures f = run_in_bench_child([&](Figures *out) {
      const std::filesystem::path dir =
          std::filesystem::temp_directory_path() / ("zendrel-bench-network-" + std::to_string(getpid()));
      std::filesystem::create_directories(dir);
      std::ofstream(dir / "input") << input;
      const std::string directory = dir.string() + "/";
      run_job_to_matrices(directory, out);
      const auto start = std::chrono::steady_clock::now();
      solve_equation();
      (*out)["solve_s"] = seconds_since(start);
      (*out)["iterations"] = non_linear_iteration->total_iterations;
      (*out)["iccg"] = cg_iteration->total_iterations;
      std::filesystem::remove_all(dir);
   });
   if (f.count("failed") != 0) return {NAN, NAN, NAN};
   return {f.at("solve_s") * 1e3 / steps, f.at("iterations") / steps, f.at("iccg") / steps};
}

const int STRIP_CELLS = 31;

void RectifierStep(benchmark::State &state) {
   const int    steps = 4;
   const double dt = 1e-4;
   _JOB_FIGURES linear = {}, rectifier = {};
   for (auto _ : state) {
      linear = run_job(strip_input("VPS 3 3 1 1\nR 1 1 2 1e-3\nFEM 2 2 3 1\n", sine_1mV, steps, dt,
                                   STRIP_CELLS),
                       steps);
      rectifier = run_job(strip_input("VPS 3 3 1 1\nD1 4 1 4 1e-5 1e3\nR 1 4 2 1e-3\nFEM 2 2 3 1\n",
                                      sine_1mV, steps, dt, STRIP_CELLS),
                          steps);
   }
   state.counters["linear_ms_per_step"] = linear.ms_per_step;
   state.counters["rectifier_ms_per_step"] = rectifier.ms_per_step;
   state.counters["step_ratio"] = rectifier.ms_per_step / linear.ms_per_step;
   state.counters["newton_per_step"] = rectifier.iterations_per_step;
   state.counters["linear_iccg_per_step"] = linear.iccg_per_step;
   state.counters["rectifier_iccg_per_step"] = rectifier.iccg_per_step;
}
BENCHMARK(RectifierStep)->Iterations(1)->Unit(benchmark::kMillisecond);

void SwitchingRun(benchmark::State &state) {
   const int    half = 10, steps = 4 * half, cells = 15;
   const double dt = 1e-5;
   std::string  table = "* NO_DATA *\n2 0\n* TIME_ID * OPTION *\n1 0\n* C0 * C1 * C2 * C3 * C4 * C5 * C6 *\n"
                       "1e-3 0 0 0 0 0 0\n* TEXP * TCYCLE * PHASE4 *\n0 0 0\n"
                       "* TIME_ID * OPTION *\n2 1\n* NO_TIME_POINTS * CYCLE *\n14 0\n";
   std::ostringstream points;
   points.precision(17);
   for (int c = 0; c < 3; c++) {   // on, then off, for half the steps each
      const double t0 = 2 * c * half * dt, t1 = t0 + half * dt, t2 = t1 + half * dt;
      if (c == 0) points << t0 << " 1e-7\n";
      points << t1 << " 1e-7\n" << t1 << " 9e-4\n" << t2 << " 9e-4\n" << t2 << " 1e-7\n";
   }
   points << 1.0 << " 1e-7\n";
   const std::string variable = table + points.str();
   const std::string constant =
       "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n* C0 * C1 * C2 * C3 * C4 * C5 * C6 *\n"
       "1e-3 0 0 0 0 0 0\n* TEXP * TCYCLE * PHASE4 *\n0 0 0\n";
   _JOB_FIGURES switched = {}, resistor = {};
   for (auto _ : state) {
      std::ostringstream timing;
      timing.precision(17);
      timing << "1 " << 2 * half * dt << " 0 0\n0 " << half * dt << "\n";
      switched = run_job(strip_input("VPS 3 3 1 1\nR 1 1 4 1e-4\nSWITCH 5 4 2 1e-7 9e-4\n" +
                                         timing.str() + "FEM 2 2 3 1\n",
                                     constant, steps, dt, cells),
                         steps);
      resistor = run_job(strip_input("VPS 3 3 1 1\nR 1 1 4 1e-4\nVR 5 4 2 2\nFEM 2 2 3 1\n",
                                     variable, steps, dt, cells),
                         steps);
   }
   state.counters["switch_ms_per_step"] = switched.ms_per_step;
   state.counters["vr_ms_per_step"] = resistor.ms_per_step;
   state.counters["switch_run_ratio"] = switched.ms_per_step / resistor.ms_per_step;
   state.counters["switch_iccg_per_step"] = switched.iccg_per_step;
   state.counters["vr_iccg_per_step"] = resistor.iccg_per_step;
}
BENCHMARK(SwitchingRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
