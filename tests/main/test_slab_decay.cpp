// main/test_slab_decay.cpp
// The free decay of a conducting slab through whole transient jobs: a
// column of hexahedra over the half thickness 0 < z < d starts from a
// uniform B = B0 x^ and its flux decays against the exact series of the
// one-dimensional diffusion. The initial state reaches the solve job the
// way a restart does: a fixture writes "old_solutions" with the program's
// own writer between a matrix-making job and a solve-only job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/phases.h"
#include "main/slab_column_support.h"
#include "main/zendrel.h"
#include "mesh/mesh_dump.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

const double mu0 = 1.2566370614359173e-6;   // H/m
const double pi = 3.14159265358979323846;

const double half_thickness = 0.01;   // m, d
const double cell_width = 0.01;       // m, the one cell across x and y
const double sigma = 1.0e7;           // S/m
const double B0 = 1.0;                // T

double decay_time() { return 4.0 * mu0 * sigma * half_thickness * half_thickness / (pi * pi); }

// Phi(t)/Phi(0) of a slab of half thickness d whose faces hold H tangential
// at 0: the cosine modes of the odd wave numbers, each weighted by its share
// of the uniform initial field. Terms fall as exp(-(2n+1)^2 t/tau), so a few
// hundred are far past double precision for t >= tau/2.
double exact_flux_ratio(double t) {
   double sum = 0.0;
   for (int n = 0; n < 400; n++) {
      const double m = 2.0 * n + 1.0;
      sum += std::exp(-m * m * t / decay_time()) / (m * m);
   }
   return 8.0 / (pi * pi) * sum;
}

struct SlabCase {
   const char *name;
   double      theta_card;   // 0 asks for 2/3
   int         no_cells;     // across d
   int         steps_per_tau;
   double      tolerance;    // relative, at tau/2 and tau
};

// A linear transient job on a generated column: material 1 conducts with
// MU 1, no electric potential, no tree, no air above it.
std::string control_input(const SlabCase &c, const std::string &job1, const std::string &job2,
                          int initial_step) {
   std::ostringstream time;
   time.precision(17);
   time << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * "
           "TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        // up to t = tau
        << c.steps_per_tau << " 0.0 " << decay_time() / c.steps_per_tau << " 0 0 0 0 0 0 0\n"
        << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * "
           "ALL_STEP_OUTPUT * CONT *\n1 1 1 0 0 0 0\n";
   SLAB_COLUMN_JOB j;
   j.job1 = job1, j.job2 = job2;
   j.kinds = "0 0 0 1 0 0 0 0";
   j.theta = c.theta_card;
   j.initial_step = initial_step;
   j.time_cards = time.str();
   j.cell_width = cell_width;
   j.slab = half_thickness, j.slab_cells = c.no_cells;
   j.sigma = sigma;
   j.period = 0.02;
   return slab_column_input(j);
}

ChildResult run_whole_job(const ScratchDirectory &dir) {
   const std::string directory = dir.path();
   return run_in_child([&] {
      run_zendrel_in(directory);
   });
}

bool on_top_face(const _EDGE &edge) {
   const double tolerance = 1.0e-9 * half_thickness;
   return std::fabs(edge.start->z - half_thickness) < tolerance &&
          std::fabs(edge.end->z - half_thickness) < tolerance &&
          std::fabs(edge.end->y - edge.start->y) > 0.5 * cell_width;
}

// In a child: the initial state A0 = -B0 z y^ as the line integral along
// each numbered edge, stored as step 1 of "old_solutions". Prints the
// y-edges at z = d, one "top <unknown> <value>" line each.
void write_initial_state(const std::string &directory) {
   read_model_and_numbering(directory);
   const int n = no_unknowns;
   double   *x = static_cast<double *>(CALLOC((unsigned long)n + 1, sizeof(double), "slab_x0"));
   for (int k = 0; k < no_edges; k++) {
      const _EDGE &edge = edges[k];
      if (edge.potential == nullptr || edge.potential->no_variables == 0) continue;
      // A0 is linear along a straight edge: its mean times the edge vector.
      const double line_integral =
          -B0 * 0.5 * (edge.start->z + edge.end->z) * (edge.end->y - edge.start->y);
      if (edge.potential->no_variables != 1 || edge.potential->variables[0].type != A_EDGE) {
         fprintf(stderr, "edge %d: not a single A_EDGE term\n", edge.number);
         exit(2);
      }
      const _VARIABLE &term = edge.potential->variables[0];
      x[term.unknown - 1] = line_integral / term.coefficient;
      if (on_top_face(edge)) printf("top %d %.17g\n", term.unknown, x[term.unknown - 1]);
   }
   // INITIAL_STEP -1: nothing is restarted, "solutions" is started with the
   // table and the moving-source words.
   double              scratch_time = 0.0;
   std::vector<double> not_restarted(n > 0 ? n : 1);
   set_initial_solution2(n, &scratch_time, not_restarted.data());
   file_solutions_write_1(1, 0.0, n, x, ffile_solutions);
   ffile_close(ffile_solutions);
   FREE(&x, "slab_x0");
   const std::string from = directory + "solutions", to = directory + "old_solutions";
   if (std::rename(from.c_str(), to.c_str()) != 0) exit(3);
   fflush(stdout);
}

// In a child: every record of "solutions" as "step <k> <time> <value>..."
// with the values of the given unknowns.
void print_stored_steps(const std::string &directory, const std::vector<int> &unknowns) {
   run_directory = directory.c_str();
   ffile_set();
   for_each_stored_step([&](int step, double time, const std::vector<double> &x) {
      printf("step %d %.17g", step, time);
      for (int u : unknowns) printf(" %.17g", x[u - 1]);
      printf("\n");
   });
   fflush(stdout);
}

std::vector<std::string> lines_starting(const std::string &text, const std::string &tag) {
   std::vector<std::string> lines;
   std::istringstream in(text);
   for (std::string line; std::getline(in, line);)
      if (line.compare(0, tag.size(), tag) == 0) lines.push_back(line.substr(tag.size()));
   return lines;
}

struct StoredStep {
   int                 step;
   double              time;
   std::vector<double> values;
};

// Runs the jobs of a case and returns the stored steps' values of the
// y-edges at z = d; *initial gets the values the fixture stored.
std::vector<StoredStep> run_decay(const SlabCase &c, std::vector<double> *initial) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(c, "1 1", "0 0", -1));
   const ChildResult make = run_whole_job(dir);
   EXPECT_EQ(make.status, 0) << make.err;
   if (make.status != 0) return {};

   const std::string directory = dir.path();
   const ChildResult fixture = run_in_child([&] { write_initial_state(directory); });
   EXPECT_EQ(fixture.status, 0) << fixture.err;
   std::vector<int> top;
   for (const std::string &line : lines_starting(fixture.out, "top ")) {
      std::istringstream words(line);
      int                unknown = 0;
      double             value = 0.0;
      words >> unknown >> value;
      top.push_back(unknown);
      initial->push_back(value);
   }
   EXPECT_EQ(top.size(), 2u);   // the two y-edges of the one cell at z = d
   if (fixture.status != 0 || top.empty()) return {};

   write_whole_file(dir.file("input"), control_input(c, "0 0", "1 0", 1));
   const ChildResult solve = run_whole_job(dir);
   EXPECT_EQ(solve.status, 0) << solve.err;
   if (solve.status != 0) return {};

   const ChildResult replay = run_in_child([&] { print_stored_steps(directory, top); });
   EXPECT_EQ(replay.status, 0) << replay.err;
   std::vector<StoredStep> steps;
   for (const std::string &line : lines_starting(replay.out, "step ")) {
      std::istringstream words(line);
      StoredStep s;
      words >> s.step >> s.time;
      for (double v; words >> v;) s.values.push_back(v);
      steps.push_back(s);
   }
   return steps;
}

// The relative errors of the flux ratio at tau/2 and tau.
struct DecayErrors {
   double at_half_tau, at_tau;
};

// The table: theta, cells across d, steps per tau, bound, and the row whose
// mesh and step are twice as coarse (-1: none) with the least ratio of its
// errors to this row's.
struct SlabRow {
   SlabCase case_;
   int      coarser_row;
   double   min_error_ratio;
};
const SlabRow rows[] = {
    {{"backward Euler, 8 cells, tau/20", 1.0, 8, 20, 0.03}, -1, 0.0},
    {{"backward Euler, 16 cells, tau/40", 1.0, 16, 40, 0.015}, 0, 1.7},
    {{"theta 2/3, 16 cells, tau/40", 0.0, 16, 40, 0.006}, -1, 0.0},
};

// Runs a row's jobs and checks what every row must hold: a record per step
// from the stored initial state on, the two edges of the top level equal,
// and the state restarted exactly as the fixture wrote it.
DecayErrors measure_row(int row) {
   const SlabCase               &c = rows[row].case_;
   std::vector<double>           initial;
   const std::vector<StoredStep> steps = run_decay(c, &initial);
   if (steps.size() != (size_t)c.steps_per_tau + 1 || initial.size() != 2) {
      ADD_FAILURE() << c.name << ": " << steps.size() << " stored steps";
      return {1.0, 1.0};
   }
   for (size_t k = 0; k < steps.size(); k++) {
      EXPECT_EQ(steps[k].step, (int)k);
      EXPECT_EQ(steps[k].values.size(), 2u);
      if (steps[k].values.size() != 2) return {1.0, 1.0};
      // The two y-edges of a level carry the same line integral by symmetry.
      EXPECT_NEAR(steps[k].values[1] / initial[1], steps[k].values[0] / initial[0], 1e-9);
   }
   EXPECT_EQ(steps[0].time, 0.0);
   EXPECT_EQ(steps[0].values, initial);   // ratio exactly 1 at step 0
   EXPECT_DOUBLE_EQ(std::fabs(initial[0]), B0 * half_thickness * cell_width);
   const double tau = decay_time();
   EXPECT_NEAR(steps[c.steps_per_tau].time, tau, 1e-12 * tau);
   double errors[2];
   int    k = 0;
   for (int step : {c.steps_per_tau / 2, c.steps_per_tau}) {
      const double t = steps[step].time, ratio = steps[step].values[0] / initial[0];
      const double exact = exact_flux_ratio(t);
      errors[k++] = std::fabs(ratio - exact) / exact;
      printf("[ slab ] %s, t = %.3f tau: flux ratio %.6f, exact %.6f, relative error %.3f%%\n",
             c.name, t / tau, ratio, exact, 100.0 * errors[k - 1]);
   }
   return {errors[0], errors[1]};
}

// Each row is measured once per process; a row that needs a coarser one
// measures it when it has not run in this process.
DecayErrors errors_of_row(int row) {
   static std::map<int, DecayErrors> measured;
   auto found = measured.find(row);
   if (found != measured.end()) return found->second;
   const DecayErrors errors = measure_row(row);
   measured[row] = errors;
   return errors;
}

class SlabDecay : public ::testing::TestWithParam<int> {};

std::string row_name(const ::testing::TestParamInfo<int> &info) {
   static const char *const names[] = {"BackwardEuler8Cells", "BackwardEuler16Cells",
                                       "TwoThirds16Cells"};
   return names[info.param];
}

}  // namespace

TEST_P(SlabDecay, FluxFollowsTheExactSeries) {
   const SlabRow    &row = rows[GetParam()];
   const DecayErrors errors = errors_of_row(GetParam());
   EXPECT_LE(errors.at_half_tau, row.case_.tolerance) << row.case_.name;
   EXPECT_LE(errors.at_tau, row.case_.tolerance) << row.case_.name;
   if (row.coarser_row < 0) return;
   const DecayErrors coarse = errors_of_row(row.coarser_row);
   EXPECT_GE(coarse.at_half_tau / errors.at_half_tau, row.min_error_ratio);
   EXPECT_GE(coarse.at_tau / errors.at_tau, row.min_error_ratio);
}

INSTANTIATE_TEST_SUITE_P(ThetaCellsAndSteps, SlabDecay, ::testing::Range(0, 3), row_name);
