// bench/main/bench_nonlinear_run.cpp
// The iron cube at the knee: a UNIF field of 0.5 T along z on an iron
// block (|x|, |y|, |z| <= 0.04 m, B = 1.8 tanh(H / 300) + mu0 H in 200
// points) in air to +-0.3 m, Newton with line search, the material
// evaluated at every Gauss point (MAT_POINTS 1).
// Argument: cells per axis (31: about 84k unknowns).
// Each job runs in a forked child through the real phase functions. The
// same model with the curve's initial permeability as a constant is solved
// once by ICCG in the same run; the non-linear solve is reported as a ratio
// to that solve, with the Newton iterations, whether Newton converged
// (NON_LINEAR_CONV 1e-6, ICCG_CONV 1e-8) and its last error as the summary
// files them, the ICCG iterations per
// Newton step, the split of the iterations (re-read of T with the linear
// residual, assembly, factor and solve, line search) and, over PARALLEL_NO
// 1, 2, 4 and 8, the assembly speed-up (the threads share the one matrix:
// they hold no copies of it).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "input/read_control_input.h"
#include "json/libZDLOJson.h"
#include "main/non_linear_iteration.h"
#include "material/hysteresis_memory.h"
#include "material/material.h"
#include "main/phases.h"
#include "mesh/potentials_file.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "support/bench_child.h"
#include "support/block_mesh_deck.h"
#include "utility/files.h"

namespace {

const double MU0 = 1.2566370614359173e-6;

std::string axis_cards(const char *axis) {
   return std::string("* ") + axis + "_AIR_LOWER * " + axis + "_MAT_LOWER * " + axis +
          "_MAT_UPPER * " + axis + "_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n";
}

std::string control_input(int block, int air, bool non_linear, int threads) {
   const double initial_mu_r = (1.8 / 300.0 + MU0) / MU0;
   std::ostringstream s;
   s.precision(17);
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "1 0 0 0 0 " << (non_linear ? 1 : 0) << " 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n"
        "0 0 0 0\n* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "0 0 1 0 1 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 " << threads << " 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-8 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-6 1.0 30 0 0 0 0 0\n* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 1\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        "1 0.0 1.0 0 0 0 0 0 0 0\n"
        "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
        "1 1 1 0 0 0 0\n"
     << block_mesh_output_cards("0 0 0 0", 1)
     << axis_cards("X") << axis_cards("Y") << axis_cards("Z");
   for (const char *axis : {"X", "Y", "Z"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n-" << air << " " << block << " -" << air << "\n";
   for (int k = 0; k < 3; k++) s << "* DIVISION_RATIO *\n0.15\n* DIVISION_RATIO *\n6.5\n";
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 " << (non_linear ? 1 : 0) << " 0 " << (non_linear ? 1.0 : initial_mu_r)
     << " 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nUNIF 0 0 0.5 0\nEND\n* END *\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n";
   if (!non_linear) {
      s << "0 0 0 0 0\n";
      return s.str();
   }
   s << "1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 200\n*   H_AT/M     *      B_T    *\n";
   for (int i = 0; i < 200; i++) {
      const double h = 20000.0 * std::pow(i / 199.0, 2.0);
      s << h << " " << 1.8 * std::tanh(h / 300.0) + MU0 * h << "\n";
   }
   return s.str();
}

// The same cube as a 50 Hz AC job, the output phases 0 to 360 by 30 (12
// samples of the period), the iron of conductivity sigma.
std::string ac_input(int block, int air, double sigma) {
   std::string s = control_input(block, air, true, 1);
   const auto swap = [&s](const std::string &from, const std::string &to) {
      const size_t at = s.find(from);
      if (at == std::string::npos) exit(2);
      s.replace(at, from.size(), to);
   };
   swap("\n1 0 0 0 0 1 0 0\n", "\n0 0 1 0 0 1 0 0\n");
   std::ostringstream iron;
   iron << "\n1 0 1 " << sigma << " 1 0 0 0 0 0\n";
   swap("\n1 0 1 0 1 0 0 0 0 0\n", iron.str());
   const size_t from = s.find("* NO_STEPS *"), to = s.find("* INPUT_MESH_FILE *");
   s.replace(from, to - from,
             "* FREQUENCY *\n50 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 360 30\n");
   swap("* TIME_ID * OPTION *\n1 0\n*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n",
        "* TIME_ID * OPTION *\n1 2\n* AMPLITUDE * TCYCLE(s) * PHASE(deg) *\n1.0 0.02 0\n");
   return s;
}

// The hysteresis records' own work over the job's mesh, as a pass meets
// it: records built for the iron's law (one per Gauss point), then each
// pass started over and every record of every element addressed in element
// order. The best of several walks; the build once.
void time_record_walk(Figures *out) {
   const _MAT_PROPERTY *iron = nullptr;
   for (int e = 0; e < no_v_elements && iron == nullptr; e++)
      if (v_elements[e].material != nullptr && v_elements[e].material->magnetic_property != nullptr &&
          v_elements[e].material->magnetic_property->type != MAGNETIC_LINEAR)
         iron = v_elements[e].material;
   if (iron == nullptr) return;
   _HYSTERESIS_MEMORY memory = {};
   const auto         built = std::chrono::steady_clock::now();
   build_hysteresis_memory(&memory, iron->magnetic_property->type, 64, "bench records", no_v_elements,
                           v_elements);
   (*out)["record_build_s"] = seconds_since(built);
   double best = HUGE_VAL;
   size_t found = 0;
   for (int run = 0; run < 5; run++) {
      const auto start = std::chrono::steady_clock::now();
      restart_hysteresis_passes();
      for (int e = 0; e < no_v_elements; e++) {
         const int points = memory.offsets[e + 1] - memory.offsets[e];
         for (int g = 0; g < points; g++)
            found += next_hysteresis_record(&memory, &v_elements[e]) != nullptr;
      }
      best = std::min(best, seconds_since(start));
   }
   (*out)["record_walk_s"] = best;
   (*out)["records"] = (double)memory.no_records;
   (*out)["records_found"] = (double)found / 5;
   free_hysteresis_memory(&memory);
}

// One job in a child: its solve time and the iteration figures; with
// records, the hysteresis records' work over its mesh too.
Figures job(const std::string &directory, const std::string &input, bool records = false) {
   std::ofstream(directory + "input") << input;
   return run_in_bench_child([&](Figures *out) {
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
      (*out)["iccg_iterations"] = cg_iteration->total_iterations;
      (*out)["newton_iterations"] = non_linear_iteration->total_iterations;
      // Whether Newton met NON_LINEAR_CONV, and its last error, as filed.
      const std::string json = toJSONZDLOJson("%18.11e");
      const size_t      record = json.find("\"NEWTON\":{");
      if (record != std::string::npos) {
         (*out)["newton_converged"] = json.compare(record, 26, "\"NEWTON\":{\"CONVERGE\":[true") == 0;
         const size_t residual = json.find("\"RESIDUAL\":[", record);
         if (residual != std::string::npos)
            (*out)["newton_last_error"] = std::atof(json.c_str() + residual + 12);
      }
      (*out)["unknowns"] = no_unknowns;
      const _NON_LINEAR_TIMES t = non_linear_iteration_times();
      (*out)["read_s"] = t.matrix_read, (*out)["assembly_s"] = t.assembly;
      (*out)["factor_solve_s"] = t.solve, (*out)["line_search_s"] = t.line_search;
      if (records) time_record_walk(out);
   });
}

void BM_nonlinear_run(benchmark::State &state) {
   const int cells = (int)state.range(0);
   const int air = cells * 10 / 31, block = cells - 2 * air;
   char pattern[] = "/tmp/zendrel_bench_nonlinear_run_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   Figures linear, newton[4];
   const int threads[4] = {1, 2, 4, 8};
   for (auto _ : state) {
      linear = job(directory, control_input(block, air, false, 1));
      for (int k = 0; k < 4; k++)
         newton[k] = job(directory, control_input(block, air, true, threads[k]));
   }
   // The counts at the head of "system_matrices": rows, stored values.
   int32_t counts[2] = {0, 0};
   std::ifstream(directory + "system_matrices", std::ios::binary)
       .read(reinterpret_cast<char *>(counts), sizeof counts);
   const long stored_values = counts[1];
   std::filesystem::remove_all(directory);
   for (const Figures *f : {&linear, &newton[0], &newton[1], &newton[2], &newton[3]})
      if (f->count("failed")) {
         state.SkipWithError("a job failed");
         return;
      }
   const Figures &one = newton[0];
   const double   steps = one.at("newton_iterations");
   state.counters["unknowns"] = one.at("unknowns");
   state.counters["linear_iccg_s"] = linear.at("solve_s");
   state.counters["newton_iterations"] = steps;
   if (one.count("newton_converged")) {
      state.counters["newton_converged"] = one.at("newton_converged");
      state.counters["newton_last_error"] = one.at("newton_last_error");
   }
   state.counters["iccg_per_newton_step"] = one.at("iccg_iterations") / steps;
   state.counters["solve_over_linear_T1"] = one.at("solve_s") / linear.at("solve_s");
   state.counters["solve_over_linear_T8"] = newton[3].at("solve_s") / linear.at("solve_s");
   for (const char *part : {"read_s", "assembly_s", "factor_solve_s", "line_search_s"})
      state.counters[std::string("share_") + part] = one.at(part) / one.at("solve_s");
   for (int k = 1; k < 4; k++) {
      const std::string T = std::to_string(threads[k]);
      state.counters["assembly_speedup_T" + T] =
          (one.at("assembly_s") / one.at("newton_iterations")) /
          (newton[k].at("assembly_s") / newton[k].at("newton_iterations"));
   }
   state.counters["stored_values"] = (double)stored_values;
}

// One Newton assembly pass of the iron cube with the laminated law (PACKING
// 0.95, normal along the field) against the same pass with the isotropic
// law of the same curve: assembly seconds per Newton iteration, at one
// thread, the best of three runs of each, the two laws alternated so that
// both meet the same load of the machine; in the laminated job, the reset
// and addressing of the records a hysteresis law of the same iron would
// keep (one per Gauss point), as the share of its pass
// (record_walk_over_pass). Argument: cells per axis (40 for the 40^3 cube).
void BM_laminated_pass(benchmark::State &state) {
   const int cells = (int)state.range(0);
   const int air = cells * 10 / 31, block = cells - 2 * air;
   char pattern[] = "/tmp/zendrel_bench_laminated_pass_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::string laminated = control_input(block, air, true, 1);
   const std::string iron = "\n1 0 1 0 1 0 0 0 0 0\n";
   const size_t      at = laminated.find(iron);
   if (at == std::string::npos) exit(2);
   laminated.replace(at, iron.size(), "\n1 0 1 0 1 0.95 0 0 0 0\n0 0 0 1\n");
   const auto pass = [](const Figures &f) { return f.at("assembly_s") / f.at("newton_iterations"); };
   Figures    isotropic, layered;
   double     best_isotropic = HUGE_VAL, best_layered = HUGE_VAL, best_walk = HUGE_VAL;
   for (auto _ : state) {
      for (int run = 0; run < 3; run++) {
         isotropic = job(directory, control_input(block, air, true, 1));
         layered = job(directory, laminated, true);
         if (isotropic.count("failed") || layered.count("failed")) break;
         best_isotropic = std::min(best_isotropic, pass(isotropic));
         best_layered = std::min(best_layered, pass(layered));
         best_walk = std::min(best_walk, layered.at("record_walk_s"));
      }
   }
   std::filesystem::remove_all(directory);
   if (isotropic.count("failed") || layered.count("failed")) {
      state.SkipWithError("a job failed");
      return;
   }
   state.counters["unknowns"] = isotropic.at("unknowns");
   state.counters["isotropic_iterations"] = isotropic.at("newton_iterations");
   state.counters["laminated_iterations"] = layered.at("newton_iterations");
   state.counters["isotropic_pass_s"] = best_isotropic;
   state.counters["laminated_pass_s"] = best_layered;
   state.counters["laminated_over_isotropic"] = best_layered / best_isotropic;
   // The records a hysteresis law of the same iron would keep: their reset
   // and addressing in one pass, against the laminated pass.
   state.counters["records"] = layered.at("records");
   state.counters["record_walk_s"] = best_walk;
   state.counters["record_build_s"] = layered.at("record_build_s");
   state.counters["record_walk_over_pass"] = best_walk / best_layered;
}

// The directions of the real-form solves the listing reports, summed.
double real_form_directions(const std::string &listing_file) {
   std::ifstream      in(listing_file);
   const std::string  key = "Real form FGMRES:";
   std::string        line;
   double             sum = 0.0;
   while (std::getline(in, line))
      if (line.compare(0, key.size(), key) == 0) sum += std::atof(line.c_str() + key.size());
   return sum;
}

// The harmonic Newton iteration of the same cube at 50 Hz: seconds per
// iteration and the check file's bytes per assembly (13 lines per iron
// element: 12 samples and the fundamentals). Second argument 1: iron of
// 1e5 S/m, whose eddy currents have each Newton step solved on the real
// form by flexible GMRES (its directions and the ICCG iterations of all
// the complex solves, per Newton step).
void BM_nonlinear_ac_run(benchmark::State &state) {
   const int    cells = (int)state.range(0);
   const int    air = cells * 10 / 31, block = cells - 2 * air;
   const double sigma = state.range(1) ? 1e5 : 0.0;
   char pattern[] = "/tmp/zendrel_bench_nonlinear_ac_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   Figures f;
   for (auto _ : state) f = job(directory, ac_input(block, air, sigma));
   const double check_bytes = (double)std::filesystem::file_size(directory + "check");
   const double directions = real_form_directions(directory + "output");
   std::filesystem::remove_all(directory);
   if (f.count("failed")) {
      state.SkipWithError("the job failed");
      return;
   }
   const double iterations = f.at("newton_iterations");
   state.counters["unknowns"] = f.at("unknowns");
   state.counters["newton_iterations"] = iterations;
   state.counters["newton_converged"] = f.count("newton_converged") ? f.at("newton_converged") : -1;
   state.counters["s_per_iteration"] = f.at("solve_s") / iterations;
   state.counters["iron_elements"] = block * block * block;
   state.counters["check_MB_per_assembly"] = check_bytes / iterations / 1e6;
   state.counters["iccg_per_newton_step"] = f.at("iccg_iterations") / iterations;
   state.counters["fgmres_per_newton_step"] = directions / iterations;
}

}  // namespace

BENCHMARK(BM_nonlinear_ac_run)
    ->Args({21, 0})
    ->Args({11, 1})
    ->Args({21, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_nonlinear_run)->Arg(31)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_laminated_pass)->Arg(40)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
