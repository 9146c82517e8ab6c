// bench/main/bench_time_periodic_correction.cpp
// What the time-periodic correction costs and what it saves, each figure a
// ratio of two whole solve jobs of the real program timed in one run:
//   full_form        100 steps of the coil-and-block transient (the ring
//                    on a sinusoid round a conducting block, 31 cells per
//                    axis) with the full correction over windows of 50
//                    steps, against the same steps without: one extra RHS
//                    per window start, one correction solve per window
//                    (bound 1.10);
//   simplified_form  the same with the average form (bound 1.02);
//   non_linear_step  the block of B-H iron, 10 steps in windows of 5 with
//                    the full correction against none: one extra non-linear
//                    assembly per step (bound 1.35);
//   strip_to_1e-3    the voltage-driven strip line (tau = 10 periods) until
//                    its current is within 1e-3 of the AC steady state:
//                    the corrected run's time against the plain run's
//                    (bound 0.15);
//   set_back         the strip over 6 periods with the full correction and
//                    N_BACK 10 against the same without N_BACK: each window
//                    computes its last 10 steps twice (bound 1.15).
// The matrices are made once per model by a make-only job; every timed job
// only solves ("0 0 1 0"), the fastest of two runs (of three for the
// strip's jobs), with the one-minute load average beside the strip's
// ratios. Not run by ctest.
//
// Flags (before the benchmark library's own):
//   --cells=31         cells per axis of the coil-and-block model
//   --strip_cells=8    cells of the strip line along x and along z
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bench_child.h"
#include "support/coil_iron_job.h"
#include "support/deck_edits.h"

namespace {

int cells = 31;

// ---- jobs of the real program ---------------------------------------------------------

std::string fresh_directory(const char *tag) {
   std::string pattern = std::string("/tmp/zendrel_bench_tp_") + tag + "_XXXXXX";
   std::vector<char> name(pattern.begin(), pattern.end());
   name.push_back('\0');
   if (mkdtemp(name.data()) == nullptr) exit(2);
   return std::string(name.data()) + "/";
}

// Wall seconds of one job on the directory's "input"; a failed job ends
// the benchmark.
double run_job(const std::string &directory, const std::string &input) {
   std::ofstream(directory + "input") << input;
   const PROGRAM_RUN run = run_program_job(ZENDREL_PROGRAM, directory);
   if (run.status != 0) {
      fprintf(stderr, "bench_time_periodic_correction: a job failed in %s\n", directory.c_str());
      exit(2);
   }
   return run.seconds;
}

double best_of(int runs, const std::string &directory, const std::string &input) {
   double best = run_job(directory, input);
   for (int k = 1; k < runs; k++) best = std::min(best, run_job(directory, input));
   return best;
}

double best_of_two(const std::string &directory, const std::string &input) {
   return best_of(2, directory, input);
}

std::string replaced(const std::string &text, const std::string &from, const std::string &to) {
   return replaced_in_deck(text, from, to, "bench_time_periodic_correction");
}

// ---- the coil-and-block transient -----------------------------------------------------------

// The ring on a 50 Hz sinusoid round the block, conducting (1e6 S/m), of
// mu_r 1000 or of a saturating B-H curve; THETA 0.5, 50 steps a period.
std::string block_deck(const char *phases, int no_steps, int n_correct, int option,
                       bool non_linear) {
   COIL_IRON_JOB job = coil_iron_job(cells);
   job.phases = phases;
   std::string deck = coil_iron_control_input(job);
   deck = replaced(deck, "\n1 0 0 0 0 0 0 0\n",
                   non_linear ? "\n0 0 0 1 0 1 0 0\n" : "\n0 0 0 1 0 0 0 0\n");
   deck = replaced(deck, "1.e-8 1.1 10.0 100 0 0 0 0 0", "1.e-8 1.1 10.0 100 0 0.5 0 0 0");
   std::ostringstream steps;
   steps << no_steps << " 0.0 4.e-4 0 0 " << n_correct << " 0 " << option << " 0 0\n";
   deck = replaced(deck, "1 0.0 1.0 0 0 0 0 0 0 0\n", steps.str());
   deck = replaced(deck, "\n1 1 1 0 0 0 0\n", "\n" + std::to_string(no_steps) + " " +
                                                   std::to_string(no_steps) + " 1 0 0 0 0\n");
   deck = replaced(deck, "1 0 0 0 1000 0 0 0 0 0\n",
                   non_linear ? "1 0 1 1.e6 1 0 0 0 0 0\n" : "1 0 0 1.e6 1000 0 0 0 0 0\n");
   deck = replaced(deck, "* TIME_ID * OPTION *\n1 0\n"
                         "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
                         "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n",
                   "* TIME_ID * OPTION *\n1 2\n* AMPLITUDE * TCYCLE(s) * PHASE(deg) *\n1.0 0.02 0\n");
   if (non_linear)
      deck = replaced(deck, "MAGNET_CURVES *\n0 0 0 0 0\n",
                      "MAGNET_CURVES *\n1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 4\n"
                                           "* H * B *\n0 0\n100 1.0\n1000 1.6\n100000 1.9\n");
   return deck;
}

struct BLOCK_MODEL {
   std::string directory;
   bool        made = false;
};
BLOCK_MODEL linear_block, iron_block;

const std::string &made_block(BLOCK_MODEL *model, bool non_linear) {
   if (!model->made) {
      model->directory = fresh_directory(non_linear ? "iron" : "block");
      run_job(model->directory, block_deck("1 1 0 0", 1, 0, 0, non_linear));
      model->made = true;
   }
   return model->directory;
}

void time_block_pair(benchmark::State &state, bool non_linear, int no_steps, int n_correct,
                     int option, const char *ratio_name) {
   const std::string &directory =
       made_block(non_linear ? &iron_block : &linear_block, non_linear);
   for (auto _ : state) {
      const double plain =
          best_of_two(directory, block_deck("0 0 1 0", no_steps, 0, 0, non_linear));
      const double corrected =
          best_of_two(directory, block_deck("0 0 1 0", no_steps, n_correct, option, non_linear));
      state.counters["plain_s"] = plain;
      state.counters["corrected_s"] = corrected;
      state.counters[ratio_name] = corrected / plain;
   }
}

void BM_full_form(benchmark::State &state) { time_block_pair(state, false, 100, 50, 0, "ratio"); }
void BM_simplified_form(benchmark::State &state) {
   time_block_pair(state, false, 100, -25, 1, "ratio");
}
void BM_non_linear_step(benchmark::State &state) { time_block_pair(state, true, 10, 5, 0, "ratio"); }

// ---- the strip line ------------------------------------------------------------------------

// The voltage-driven strip of the correction tests: R = 2e-4 ohm, L_h
// exact on four cells across, V sin(wt) with tau = 10 periods. The field
// is one-dimensional, so dividing the strip along x and z changes neither
// L_h nor the currents; it only makes every step cost enough that the
// solves, not the start of a job, set the times (strip_cells per axis).
int strip_cells = 8;
const double MU0 = 4e-7 * M_PI, R_TOTAL = 2e-4, VOLTAGE = 1e-3;
const double L_H = MU0 * (0.01 * (1.0 - 1.0 / 16.0) / 12.0 + 0.05 / 2.0);
const double PERIOD = L_H / R_TOTAL / 10.0;
const int    STEPS_PER_PERIOD = 100;

std::string strip_deck(const char *phases, int periods, int n_correct, int n_back = 0) {
   std::ostringstream s;
   s.precision(17);
   std::istringstream phase_words(phases);
   int pre = 1, make = 1, solve = 1, post = 1;
   phase_words >> pre >> make >> solve >> post;
   const int steps = periods * STEPS_PER_PERIOD;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n" << pre << " " << make
     << "\n* SOLVE_EQUATION * POST_PROCESSING *\n" << solve << " " << post << "\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 0 0 0 0\n* POTENTIAL *\n0 0 0 0\n* TREE_GAUGE *\n0 0 1 0 0 0\n"
        "* NODE_ORDER *\n1 1 0 0 0 0 1 0\n* ICCG_CONV *\n1.e-12 1.1 10.0 100 0 0.5 0.5 0 0\n"
        "* NON_LINEAR_CONV *\n1.e-4 1.0 30 0 0 0 0 0\n* POINTS_IN_1D *\n2 3 0\n"
        "* INITIAL_STEP *\n-1 0 0 0\n* NO_STEPS *\n"
     << steps << " 0 " << PERIOD / STEPS_PER_PERIOD << " 0 0 " << n_correct << " " << n_back
     << " 0 0 0\n"
     << "* INITIAL_STEP * LAST_STEP *\n1 " << steps << " 1 1 0 0 0\n"
     << "* INPUT_MESH_FILE *\n0 0 0 0\n* POST_DATA_FILE *\n0 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT *\n0 0 0 0 0 0 0 0 0 0 0 0\n* MESH * A *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE *\n0 0 0 0\n* FORCE_J_B *\n0 0 0 0\n* GEOMETRY *\n0 0 0 0 0\n"
        "* COORDINATE *\nCOORDINATE 0\n* FAR_BOUNDARY_CONDITION *\n1\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n4\n* CX *\n0 1 0 0.055\n0 1 0 -0.055\n0 0 1 0.05\n0 0 1 -0.05\n"
        "* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n* CYCLIC *\n0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE *\n0 0 0 0\n* X *\n-0.05 -0.05 0.05 0.05\n* Y *\n-0.055 -0.005 0.005 0.055\n"
        "* Z *\n-0.05 -0.05 0.05 0.05\n* XDIV *\n0 "
     << strip_cells << " 0\n* YDIV *\n1 4 1\n* ZDIV *\n0 " << strip_cells << " 0\n"
        "* NO_MAT_IDS *\n2 0 0\n* MAT_ID *\n1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n"
        "* SOURCE *\nSOURCE\nELMCUR 1 1 1 0\n1 1 2 1000 1e6 0\nCIRCUIT\n"
        "1 1 0 2 1 1 0\n1\n1e-4\n1 1 1 0\nEND\nEND\n* NO_DATA *\n1 0\n"
        "* TIME_ID * OPTION *\n1 2\n* AMPLITUDE *\n"
     << VOLTAGE << " " << PERIOD << " -90\n* NO_CURVES *\n0 0 0 0 0\n";
   return s.str();
}

// The supply currents the run printed, one per step ("POWER_SOURCES").
std::vector<double> printed_currents(const std::string &directory) {
   std::ifstream     in(directory + "output.json");
   const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   std::vector<double> values;
   size_t              at = json.find("\"POWER_SOURCES\"");
   at = at == std::string::npos ? at : json.find("\"CURRENT\"", at);
   at = at == std::string::npos ? at : json.find('[', json.find("\"1\"", at));
   if (at == std::string::npos) return values;
   for (const char *p = json.c_str() + at + 1; *p != ']' && *p != '\0';) {
      char        *end = nullptr;
      const double v = std::strtod(p, &end);
      if (end == p) break;
      values.push_back(v);
      p = end;
      while (*p == ',' || *p == ' ') p++;
   }
   return values;
}

// The first period (from 1) whose every current is within 1e-3 |I| of
// the steady state Re(I e^(jwt)), I = -j V / (R + j w L_h); 0 when none.
int first_settled_period(const std::vector<double> &current) {
   const double               omega = 2.0 * M_PI / PERIOD, dt = PERIOD / STEPS_PER_PERIOD;
   const std::complex<double> I =
       std::complex<double>(0.0, -VOLTAGE) / std::complex<double>(R_TOTAL, omega * L_H);
   const int periods = (int)current.size() / STEPS_PER_PERIOD;
   for (int p = 1; p <= periods; p++) {
      double worst = 0.0;
      for (int k = (p - 1) * STEPS_PER_PERIOD + 1; k <= p * STEPS_PER_PERIOD; k++) {
         const double steady = (I * std::exp(std::complex<double>(0.0, omega * k * dt))).real();
         worst = std::max(worst, std::fabs(current[k - 1] - steady));
      }
      if (worst <= 1e-3 * std::abs(I)) return p;
   }
   return 0;
}

void BM_strip_to_1e3(benchmark::State &state) {
   const std::string directory = fresh_directory("strip");
   run_job(directory, strip_deck("1 1 0 0", 1, 0));
   // How long each run must go: found once on runs long enough.
   run_job(directory, strip_deck("0 0 1 1", 90, 0));
   const int plain_periods = first_settled_period(printed_currents(directory));
   run_job(directory, strip_deck("0 0 1 1", 8, 100));
   const int corrected_periods = first_settled_period(printed_currents(directory));
   if (plain_periods == 0 || corrected_periods == 0) {
      fprintf(stderr, "bench_time_periodic_correction: the strip never settled\n");
      exit(2);
   }
   for (auto _ : state) {
      const double plain = best_of(3, directory, strip_deck("0 0 1 0", plain_periods, 0));
      const double corrected =
          best_of(3, directory, strip_deck("0 0 1 0", corrected_periods, 100));
      state.counters["load_average"] = load_average();
      state.counters["plain_periods"] = plain_periods;
      state.counters["corrected_periods"] = corrected_periods;
      state.counters["plain_s"] = plain;
      state.counters["corrected_s"] = corrected;
      state.counters["ratio"] = corrected / plain;
   }
   std::filesystem::remove_all(directory);
}

void BM_set_back(benchmark::State &state) {
   const std::string directory = fresh_directory("set_back");
   run_job(directory, strip_deck("1 1 0 0", 1, 0));
   for (auto _ : state) {
      const double plain = best_of(3, directory, strip_deck("0 0 1 0", 6, 100));
      const double back = best_of(3, directory, strip_deck("0 0 1 0", 6, 100, 10));
      state.counters["load_average"] = load_average();
      state.counters["without_s"] = plain;
      state.counters["set_back_s"] = back;
      state.counters["ratio"] = back / plain;
   }
   std::filesystem::remove_all(directory);
}

}  // namespace

BENCHMARK(BM_full_form)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_simplified_form)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_non_linear_step)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_strip_to_1e3)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_set_back)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv) {
   std::vector<char *> rest;
   for (int i = 0; i < argc; i++) {
      if (std::strncmp(argv[i], "--cells=", 8) == 0)
         cells = std::atoi(argv[i] + 8);
      else if (std::strncmp(argv[i], "--strip_cells=", 14) == 0)
         strip_cells = std::atoi(argv[i] + 14);
      else
         rest.push_back(argv[i]);
   }
   int count = (int)rest.size();
   benchmark::Initialize(&count, rest.data());
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   for (BLOCK_MODEL *model : {&linear_block, &iron_block})
      if (model->made) std::filesystem::remove_all(model->directory);
   return 0;
}
