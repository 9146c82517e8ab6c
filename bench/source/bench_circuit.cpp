// bench/source/bench_circuit.cpp
// The incomplete Cholesky factor of a system with a voltage-driven supply:
// a 7-point Laplacian on an m^3 grid plus one last row, the supply's, that
// couples with the first M unknowns (one entry per load entry of the
// conductor it drives). Per M the factor time with the supply row against
// the same grid without it (the fastest of seven runs each); the long row
// is formed column by column, so the time grows linearly in M. The same
// ratio for the one-thread block factor of four blocks (block4_ratio).
//
// TransientLoopSupply: the coil-and-iron job of support/coil_iron_job.h made
// transient (the block conducting, sigma 1e6; three steps of 1 ms) with its
// COIL on a voltage-driven supply (1 V through 1 ohm and 1 H) and on a
// current-driven one. Without CALC_IND the loop's lumped inductance is the
// finite-element correction alone, which is negative (-0.066 H on 31^3,
// -0.118 H on 70^3): the external inductance keeps the lumped one positive,
// so that the supply row's diagonal has the sign of its pivot (a passive
// circuit) and the factor needs no raised shift. Per kind the ICCG
// iterations per step and the ms per iteration, their ratios
// voltage/current, and the share of a step the circuit's own operations
// take (its matrix rows once per run, right-hand sides, currents, fluxes and
// voltages every step). Args: cells, rounds (each kind keeps its fastest),
// scaled (1: the system scaled by its diagonal, 0: SCALING -1).
//
// TreeGaugedLoopPeer: the voltage-driven job with a tree gauge (a
// quasi-definite matrix: the supply row's pivot is negative), ICCG_CONV
// 1e-12; after its first step Eigen's SimplicialLDLT solves the same scaled
// system: the supply current's relative difference and the time of our
// factor and ICCG from zero over Eigen's analysis, factor and solve.
//
// Each job runs in a forked child. Not run by ctest.
//
// Flags (before the benchmark library's own):
//   --size=100     grid size m (m^3 unknowns)
#include <benchmark/benchmark.h>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include <filesystem>
#include <fstream>

#include "input/read_control_input.h"
#include "main/phases.h"
#include "main/transient.h"
#include "material/material.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "source/circuit.h"
#include "support/bench_child.h"
#include "support/bench_profile_matrix.h"
#include "support/coil_iron_job.h"
#include "utility/files.h"

static int grid_size = 100;

// The grid's Laplacian with one more row over the first `coupled` unknowns
// (coupled 0: the grid alone).
static _BENCH_MATRIX with_supply_row(int m, int coupled) {
   std::vector<int> order(m * m * m);
   std::iota(order.begin(), order.end(), 0);
   _BENCH_MATRIX a = laplacian(m, order);
   if (coupled == 0) return a;
   for (int c = 0; c < coupled; c++) {
      a.index.push_back(c + 1);
      a.values.push_back(-1e-3);
   }
   a.index.push_back(a.n + 1);
   a.values.push_back(1.0 + 1e-6 * coupled);
   a.row_head_pointers.push_back((int)a.index.size());
   a.n += 1;
   return a;
}

// blocks 0: the serial factor; else the one-thread block factor of that
// many blocks.
static double factor_seconds(_BENCH_MATRIX &a, int blocks = 0) {
   _MATRIX_PROFILE     profile = {};
   std::vector<int>    counts(a.n);
   for (int i = 0; i < a.n; i++) counts[i] = a.row_head_pointers[i + 1] - a.row_head_pointers[i] - 1;
   profile.no_rows = a.n;
   profile.no_entries = (int)a.no_entries();
   profile.index = a.index.data();
   profile.row_head_pointers = a.row_head_pointers.data();
   profile.no_elements_in_rows = counts.data();
   std::vector<double> L(a.no_entries()), Diag(a.n);
   _SPARSE_MATRIX      matrix = {};
   matrix.no_unknowns = a.n;
   matrix.profile = &profile;
   matrix.matrix_lower = a.values.data();
   matrix.L = L.data();
   matrix.Diag = Diag.data();
   _CG_ITERATION control = {};
   control.accel_factor = 1.0;
   numBlockICCG = blocks;
   const auto start = std::chrono::steady_clock::now();
   if (blocks == 0) icdcmp_sequential(a.n, &matrix, &control);
   else icdcmp_c_block(a.n, &matrix, &control);
   return seconds_since(start);
}

static void BM_FactorWithSupplyRow(benchmark::State &state) {
   const int coupled = (int)state.range(0);
   _BENCH_MATRIX grid = with_supply_row(grid_size, 0);
   _BENCH_MATRIX with_row = with_supply_row(grid_size, coupled);
   // The fastest of the runs of each, as the least disturbed by a busy machine.
   double plain = 1e30, supplied = 1e30, block_plain = 1e30, block_supplied = 1e30;
   for (auto _ : state) {
      plain = std::min(plain, factor_seconds(grid));
      const double s = factor_seconds(with_row);
      supplied = std::min(supplied, s);
      state.SetIterationTime(s);
      block_plain = std::min(block_plain, factor_seconds(grid, 4));
      block_supplied = std::min(block_supplied, factor_seconds(with_row, 4));
   }
   state.counters["grid_ms"] = 1e3 * plain;
   state.counters["with_row_ms"] = 1e3 * supplied;
   state.counters["row_ms"] = 1e3 * (supplied - plain);
   state.counters["ratio"] = supplied / plain;
   state.counters["block4_ratio"] = block_supplied / block_plain;
}

namespace {

void replace_once(std::string *text, const std::string &from, const std::string &to) {
   const size_t at = text->find(from);
   if (at == std::string::npos) exit(4);   // the job's cards changed
   text->replace(at, from.size(), to);
}

// The loop's system: ungauged and scaled by its diagonal (the job's own
// cards), ungauged and unscaled, or tree-gauged and scaled.
enum _LOOP_SYSTEM { UNGAUGED_SCALED, UNGAUGED_UNSCALED, TREE_GAUGED };

std::string transient_loop_input(int cells, bool voltage_driven, _LOOP_SYSTEM system) {
   std::string s = coil_iron_control_input(coil_iron_job(cells));
   replace_once(&s, "STEADY_CURRENT *\n1 0 0 0", "STEADY_CURRENT *\n0 0 0 1");
   replace_once(&s, "CYCLE_OPTION *\n1 0.0 1.0", "CYCLE_OPTION *\n3 0.0 1.e-3");
   replace_once(&s, "CONT *\n1 1 1 0", "CONT *\n1 3 1 1");
   replace_once(&s, "\n1 0 0 0 1000 ", "\n1 0 0 1e6 1000 ");
   replace_once(&s, "COIL 1 1 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\nEND\n",
                std::string("COIL 1 0 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\nEND\nCIRCUIT\n") +
                    (voltage_driven ? "1 1 0 1 1 1 0\n1\n1.0\n1.0\n1 1 1 0\n"
                                    : "1 1 0 2 2 1 0\n1\n1 0 1 0\n") +
                    "END\n");
   if (system == UNGAUGED_UNSCALED)
      replace_once(&s, "MATRIX_ASYMMETRICITY *\n-1 1 1 0 0 0", "MATRIX_ASYMMETRICITY *\n-1 1 1 -1 0 0");
   if (system == TREE_GAUGED) {
      // A tree over all edges; solved tightly enough for the current to
      // settle to the peer's digits.
      replace_once(&s, "MATRIX_ASYMMETRICITY *\n-1 1 1 0 0 0", "MATRIX_ASYMMETRICITY *\n0 1 1 0 0 0");
      replace_once(&s, "MAX_ITERATIONS *\n1.e-8 ", "MAX_ITERATIONS *\n1.e-12 ");
   }
   return s;
}

// Milliseconds per call of op, over enough calls to last a few ms.
template <typename OP>
double ms_per_call(OP op) {
   int calls = 0;
   const auto start = std::chrono::steady_clock::now();
   do {
      op();
      calls++;
   } while (seconds_since(start) < 0.02 || calls < 3);
   return 1e3 * seconds_since(start) / calls;
}

// The circuit's own work in a step of the state the last step left: its
// rows of the theta matrix (formed once per run with a fixed step), its
// right-hand side at the step's start and end, the currents and the fluxes
// and voltages of the output step.
void time_circuit_operations(const _SYSTEM_EQUATION *equation, const double *x,
                             const double *x_before, int steps, double dt, Figures *out) {
   const int                   n = no_unknowns;
   const _SPARSE_MATRIX       *t = equation->t_matrix;
   std::vector<double>         values((size_t)t->no_nonzeros), rhs(n), x_dot(n);
   for (int i = 0; i < n; i++) x_dot[i] = (x[i] - x_before[i]) / dt;
   const double time = time_controls.time;
   const double matrix_ms =
       ms_per_call([&] { assemble_t_matrix_by_circuit(values.data(), t->profile, dt); });
   const double rhs_ms = ms_per_call([&] {
      RHS_vector_by_circuit(n, rhs.data(), x_before, time - dt, dt);
      post_RHS_vector_by_circuit(rhs.data(), time, dt);
   });
   const double results_ms = ms_per_call([&] {
      circuit_element_current(time, x);
      circuit_flux_and_voltage(time, n, x, x_dot.data());
   });
   (*out)["circuit_ms_per_step"] = matrix_ms / steps + rhs_ms + results_ms;
}

// The peer: Eigen's sparse LDL^T of the first step's (scaled) matrix, its
// supply current against ours, and the time of our factor and ICCG solve
// from zero against Eigen's analysis, factor and solve.
void solve_by_peer(_SYSTEM_EQUATION *equation, const double *x, Figures *out) {
   _SPARSE_MATRIX        *t = equation->t_matrix;
   const _MATRIX_PROFILE *p = t->profile;
   const int              n = no_unknowns;
   // Step 1 left the values scaled, A' = D A D, and the right-hand side D b.
   if (t->scaling != 1 || t->scaled != 1) exit(5);
   std::vector<Eigen::Triplet<double>> entries;
   entries.reserve((size_t)p->row_head_pointers[n]);
   for (int i = 0; i < n; i++)
      for (int k = p->row_head_pointers[i]; k < p->row_head_pointers[i + 1]; k++)
         entries.emplace_back(i, p->index[k] - 1, t->matrix_lower[k]);
   Eigen::SparseMatrix<double> a(n, n);
   a.setFromTriplets(entries.begin(), entries.end());
   const Eigen::Map<const Eigen::VectorXd> scaled_rhs(equation->RHS, n);
   auto start = std::chrono::steady_clock::now();
   Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> ldlt(a);
   const Eigen::VectorXd y = ldlt.solve(scaled_rhs);
   const double peer_s = seconds_since(start);
   if (ldlt.info() != Eigen::Success) exit(6);
   const int    u = circuit.power_supplies[0].potential->variables[0].unknown - 1;
   const double current = x[u], peer_current = t->D[u] * y[u];

   std::vector<double> b(n), x0(n, 0.0);
   for (int i = 0; i < n; i++) b[i] = equation->RHS[i] / t->D[i];
   t->preconditioned = 0;
   _ICCGstatus status = {0, 0.0, false};
   parallelFlag = 1;
   start = std::chrono::steady_clock::now();
   sparse_matrix_solver(t, b.data(), x0.data(), equation, cg_iteration, &status);
   const double ours_s = seconds_since(start);
   parallelFlag = 0;
   (*out)["peer_current_difference"] = std::fabs(peer_current - current) / std::fabs(current);
   (*out)["resolve_current_difference"] = std::fabs(x0[u] - current) / std::fabs(current);
   (*out)["peer_s"] = peer_s;
   (*out)["ours_s"] = ours_s;
   (*out)["peer_factor_entries"] = (double)ldlt.matrixL().nestedExpression().nonZeros();
}

// The job's solve phase as the driver runs it, step by step: each step
// timed, then the circuit's operations (or the peer after step 1).
void drive_steps(int steps, bool peer, Figures *out) {
   set_mat_properties_of_current_and_magnet();
   cg_iteration->total_iterations = 0;
   double *x_old = nullptr, *x = nullptr, *x_old_again = nullptr, *load_vector = nullptr;
   _SYSTEM_EQUATION *equation = nullptr;
   transient_initial(&x_old, &x, &x_old_again, &load_vector, &equation);
   double              dt = time_controls.time_control[0].DELTA_TIME, step_s = 0.0;
   std::vector<double> x_before(x, x + no_unknowns);
   for (int k = 1; k <= steps; k++) {
      std::copy(x, x + no_unknowns, x_before.begin());
      time_controls.step++;
      time_controls.segment_step = k;
      time_controls.time += dt;
      const auto start = std::chrono::steady_clock::now();
      transient_step(time_controls.step, &time_controls.time, &dt, dt, x, &x_old, load_vector,
                     equation, k == 1);
      step_s += seconds_since(start);
      if (peer) {
         solve_by_peer(equation, x, out);
         break;
      }
   }
   if (!peer) time_circuit_operations(equation, x, x_before.data(), steps, dt, out);
   (*out)["step_ms"] = 1e3 * step_s / (peer ? 1 : steps);
   (*out)["iterations"] = cg_iteration->total_iterations;
   (*out)["unknowns"] = no_unknowns;
   (*out)["shift"] = cg_iteration->accel_factor;
   if (circuit.no_power_supplies > 0)
      (*out)["supply_inductance"] = circuit.power_supply_inductance[0];
   transiernt_close(x_old, load_vector, equation);
}

Figures run_transient_loop(int cells, bool voltage_driven, _LOOP_SYSTEM system) {
   char pattern[] = "/tmp/zendrel_bench_circuit_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << transient_loop_input(cells, voltage_driven, system);
   const Figures f = run_in_bench_child([&](Figures *out) {
      run_directory = directory.c_str();
      name_control_input = "input";
      open_files();
      initiallize_global_quantities();
      read_control_input();
      pre_processing();
      make_system_matrices();
      drive_steps(3, system == TREE_GAUGED, out);
   });
   std::filesystem::remove_all(directory);
   return f;
}

// The job of each kind keeps its fastest round: the step time of a
// memory-bound solve moves with whatever else runs, and the rounds
// alternate which kind runs first.
void keep_fastest(const Figures &round, Figures *kept) {
   if (kept->empty() || round.count("failed") || round.at("step_ms") < kept->at("step_ms"))
      *kept = round;
}

void BM_TransientLoopSupply(benchmark::State &state) {
   const int          cells = (int)state.range(0), rounds = (int)state.range(1);
   const _LOOP_SYSTEM system = state.range(2) != 0 ? UNGAUGED_SCALED : UNGAUGED_UNSCALED;
   Figures            voltage, current;
   for (auto _ : state)
      for (int r = 0; r < rounds; r++)
         for (const bool voltage_driven : {r % 2 == 0, r % 2 != 0})
            keep_fastest(run_transient_loop(cells, voltage_driven, system),
                         voltage_driven ? &voltage : &current);
   if (voltage.count("failed") || current.count("failed")) {
      state.SkipWithError("a job failed");
      return;
   }
   const double steps = 3.0;
   const double v_ms = voltage["step_ms"] / (voltage["iterations"] / steps);
   const double c_ms = current["step_ms"] / (current["iterations"] / steps);
   state.counters["rounds"] = rounds;
   state.counters["scaled"] = (double)state.range(2);
   state.counters["unknowns"] = current["unknowns"];
   state.counters["V_lumped_inductance_H"] = voltage["supply_inductance"];
   state.counters["V_shift"] = voltage["shift"];
   state.counters["I_shift"] = current["shift"];
   state.counters["V_iterations_per_step"] = voltage["iterations"] / steps;
   state.counters["I_iterations_per_step"] = current["iterations"] / steps;
   state.counters["iterations_ratio"] = voltage["iterations"] / current["iterations"];
   state.counters["V_ms_per_iteration"] = v_ms;
   state.counters["I_ms_per_iteration"] = c_ms;
   state.counters["ms_per_iteration_ratio"] = v_ms / c_ms;
   state.counters["V_circuit_share_percent"] =
       100.0 * voltage["circuit_ms_per_step"] / voltage["step_ms"];
   state.counters["I_circuit_share_percent"] =
       100.0 * current["circuit_ms_per_step"] / current["step_ms"];
}

void BM_TreeGaugedLoopPeer(benchmark::State &state) {
   const int cells = (int)state.range(0);
   Figures f;
   for (auto _ : state) f = run_transient_loop(cells, true, TREE_GAUGED);
   if (f.count("failed")) {
      state.SkipWithError("the job failed");
      return;
   }
   state.counters["unknowns"] = f["unknowns"];
   state.counters["current_difference"] = f["peer_current_difference"];
   state.counters["resolve_difference"] = f["resolve_current_difference"];
   state.counters["ours_ms"] = 1e3 * f["ours_s"];
   state.counters["peer_ms"] = 1e3 * f["peer_s"];
   state.counters["time_ratio"] = f["ours_s"] / f["peer_s"];
   state.counters["peer_factor_entries"] = f["peer_factor_entries"];
}

}  // namespace

int main(int argc, char **argv) {
   int kept = 1;
   for (int k = 1; k < argc; k++) {
      if (strncmp(argv[k], "--size=", 7) == 0)
         grid_size = std::stoi(argv[k] + 7);
      else
         argv[kept++] = argv[k];
   }
   argc = kept;
   const long n = (long)grid_size * grid_size * grid_size;
   benchmark::RegisterBenchmark("FactorWithSupplyRow", BM_FactorWithSupplyRow)
       ->Arg((int)std::min(100000L, n))
       ->Arg((int)n)
       ->UseManualTime()
       ->Unit(benchmark::kMillisecond)
       ->Iterations(7);
   benchmark::RegisterBenchmark("TransientLoopSupply", BM_TransientLoopSupply)
       ->Args({31, 3, 1})
       ->Args({31, 3, 0})
       ->Args({70, 2, 1})
       ->Args({70, 1, 0})
       ->Unit(benchmark::kSecond)
       ->Iterations(1);
   benchmark::RegisterBenchmark("TreeGaugedLoopPeer", BM_TreeGaugedLoopPeer)
       ->Arg(31)
       ->Unit(benchmark::kSecond)
       ->Iterations(1);
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   return 0;
}
