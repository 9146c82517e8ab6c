// bench/motion/bench_deforming_run.cpp
// An iron plunger (material 1, rigid) in a block of air that stretches with
// it (material 2, deforming) inside reduced-potential air (material 3),
// under a loop coil, each mesh interval cut into `split` parts (split 9:
// about 200k unknowns, the stretching block about a quarter of the
// elements). Three jobs of 20 static steps of 0.5 ms, each in a forked child
// through the real phase functions, every step solved from zero: the
// plunger held (MOTION 0), and the plunger moved by its mechanical system
// (m 0.05 kg, from rest) with weak and with strong coupling (POSITION_ERROR
// 1e-7). Targets, as ratios of the same run: a deforming step at most
// 1.3 x a held one; the node update and the re-assembly of the stretching
// elements at most 0.25 x a step; the mechanical update and the "motion"
// lines at most 1 % of a step; strong coupling at most 3 field solutions a
// step more than the held plunger needs (one).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/phases.h"
#include "main/transient.h"
#include "mesh/potentials_file.h"
#include "settings/solver_settings.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "support/deck_edits.h"
#include "support/korva_bricks.h"

namespace {

const int    NO_STEPS = 20;
const double LIFT = 0.01;   // the plunger's rise in "deform_mesh", m

enum JOB { HELD, WEAK, STRONG };

std::vector<double> cut(const std::vector<double> &lines, int split) {
   std::vector<double> out;
   for (size_t k = 0; k + 1 < lines.size(); k++)
      for (int p = 0; p < split; p++) out.push_back(lines[k] + (lines[k + 1] - lines[k]) * p / split);
   out.push_back(lines.back());
   return out;
}

// The plunger is the cube |x|, |y| < 0.04, -0.04 < z < 0, the stretching
// block |x|, |y|, |z| < 0.1 round it; dz moves the plunger's nodes.
KORVA_BRICKS plunger_mesh(int split, double dz) {
   KORVA_BRICKS b;
   b.x = b.y = cut({-0.3, -0.1, -0.04, 0.04, 0.1, 0.3}, split);
   b.z = cut({-0.3, -0.1, -0.04, 0.0, 0.04, 0.1, 0.3}, split);
   const std::vector<double> x = b.x, z = b.z;
   b.material = [x, z](int i, int j, int k) {
      const double cx = std::fabs(x[(size_t)i] + x[(size_t)i + 1]) / 2;
      const double cy = std::fabs(x[(size_t)j] + x[(size_t)j + 1]) / 2;
      const double cz = (z[(size_t)k] + z[(size_t)k + 1]) / 2;
      if (cx < 0.04 && cy < 0.04 && cz > -0.04 && cz < 0) return 1;
      return cx < 0.1 && cy < 0.1 && cz > -0.1 && cz < 0.1 ? 2 : 3;
   };
   b.place = [dz](double *px, double *py, double *pz) {
      const double e = 1e-9;
      if (std::fabs(*px) < 0.04 + e && std::fabs(*py) < 0.04 + e && *pz > -0.04 - e && *pz < e)
         *pz += dz;
   };
   return b;
}

std::string deform_mesh(int split) {
   const std::string mesh = plunger_mesh(split, LIFT).text();
   return mesh.substr(0, mesh.find("      -1\n") + 9) + "      -1\n";
}

std::string mechanical_system(JOB job) {
   std::ostringstream s;
   s << "* TIME_ID * OPTION *\n2 3\n"
        "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * PSIM_FORCE_OUT * "
        "PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n0 0 "
     << (job == STRONG ? "1e-7" : "0")
     << " 0 0 0 0 0\n"
        "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n-999 0.008 0 0\n"
        "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * MASS_ACCELERATION * "
        "CONST_DISPLACEMENT *\n0.05 0 0 0 0 0\n"
        "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n0 0 0\n"
        "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n0 1 1 0\n"
        "* MAT_IDS *\n1\n";
   return s.str();
}

std::string control_input(JOB job) {
   const bool moves = job != HELD;
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "1 0 0 0 "
     << (moves ? 3 : 0)
     << " 0 0 0\n* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-8 1.1 10.0 100 0 0 0 0.5 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 1 0 0 0 0\n* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
     << NO_STEPS
     << " 0.0 0.0005 0 0 0 0 0 0 0\n"
        "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n1 "
     << NO_STEPS
     << " 1 0 0 0 0\n* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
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
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n3 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1000 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n3 1 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nLOOP 20000 0.2 0.15 0 0\nEND\n* END *\nEND\n"
        "* NO_DATA *\n"
     << (moves ? 2 : 1)
     << " 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   if (moves)
      s << mechanical_system(job)
        << "* MOTION * NO_MOTIONS *\nMOTION 1\n"
           "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n1 0 0 2 0 0\n"
           "* DEFORM_MOTION_ID *\n1\n"
           "* POSITION0  * POSITION1 * NO_RIGID_MAT_IDS *  NO_DEFORM_MAT_IDS *  CONTROL_VOLUME_ID *\n0 "
        << LIFT << " 1 1 0 0\n* RIGID_MAT_IDS *\n1\n* DEFORM_MAT_IDS *\n2\n";
   s << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

double process_cpu_seconds() {
   timespec t{};
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// One job in a child, its figures per step.
Figures run_job(int split, JOB job) {
   char pattern[] = "/tmp/zendrel_bench_deforming_run_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << control_input(job);
   std::ofstream(directory + "pre_geom") << plunger_mesh(split, 0.0).text();
   if (job != HELD) std::ofstream(directory + "deform_mesh") << deform_mesh(split);
   const Figures f = run_in_bench_child([&](Figures *out) {
      run_job_to_matrices(directory, out);
      const auto phase = std::chrono::steady_clock::now();
      const double cpu = process_cpu_seconds();
      solve_equation();
      (*out)["step_s"] = seconds_since(phase) / NO_STEPS;
      // The jobs run one thread: their processor time is what the other
      // processes on the machine leave out of the wall time.
      (*out)["step_cpu_s"] = (process_cpu_seconds() - cpu) / NO_STEPS;
      const _STEP_TIMES t = step_times();
      (*out)["motion_s"] = t.motion / NO_STEPS;
      (*out)["deformation_s"] = t.deformation / NO_STEPS;
      (*out)["mechanics_s"] = t.mechanics / NO_STEPS;
      (*out)["force_s"] = t.force / NO_STEPS;
      (*out)["rhs_s"] = t.right_hand_side / NO_STEPS;
      (*out)["iccg_s"] = t.solve / NO_STEPS;
      (*out)["field_solves"] = t.field_solves / NO_STEPS;
      (*out)["iccg_iterations"] = (double)cg_iteration->total_iterations / NO_STEPS;
      (*out)["unknowns"] = no_unknowns;
   });
   std::filesystem::remove_all(directory);
   return f;
}

void BM_deforming_run(benchmark::State &state) {
   const int split = (int)state.range(0);
   Figures   held, weak, strong;
   double    load_before = 0, load_after = 0;
   for (auto _ : state) {
      load_before = load_average();
      held = run_job(split, HELD);
      weak = run_job(split, WEAK);
      strong = run_job(split, STRONG);
      load_after = load_average();
   }
   if (held.count("failed") || weak.count("failed") || strong.count("failed")) {
      state.SkipWithError("a job failed");
      return;
   }
   for (const auto &figure : held) state.counters["held_" + figure.first] = figure.second;
   for (const auto &figure : weak) state.counters["weak_" + figure.first] = figure.second;
   for (const auto &figure : strong) state.counters["strong_" + figure.first] = figure.second;
   state.counters["load_before"] = load_before;
   state.counters["load_after"] = load_after;
   // A step solved once, against the held plunger's.
   state.counters["deforming_to_held_step"] = weak["step_s"] / held["step_s"];
   state.counters["deforming_to_held_step_cpu"] = weak["step_cpu_s"] / held["step_cpu_s"];
   state.counters["deformation_share_of_step"] = weak["deformation_s"] / weak["step_s"];
   state.counters["mechanics_share_of_step"] = weak["mechanics_s"] / weak["step_s"];
   state.counters["strong_extra_solves"] = strong["field_solves"] - held["field_solves"];
}

}  // namespace

BENCHMARK(BM_deforming_run)->Arg(9)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
