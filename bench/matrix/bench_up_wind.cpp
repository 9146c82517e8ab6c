// bench/matrix/bench_up_wind.cpp
// The steady moving-conductor pieces of the matrix phase on the moving
// sheet model refined: L layers along the period, the y lines of the sheet
// model each cut into `ky` pieces (17 ky cells, the sheet ky cells thick),
// nz cells in z. Arguments: L, ky, nz; 80 24 8 gives about 0.8M edges, 80 5
// 8 about a fifth of that. In a forked child the job is read and
// pre-processed, then the matrix phase is run step by step:
// - the grid and the up-wind terms (create_regular_mesh with the contact
//   marks, set_up_wind_potential_of_regular_meshes) against define_unknowns;
// - the up-wind conductivity assembly (two arrays, every ordered pair)
//   against the symmetric assembly of the same element matrices;
// - the residual b - T x in asymmetric storage against two symmetric ones.
// The ratios are the figures to read, in processor time of the one thread
// that runs the phases; the load average of the machine is reported beside
// them, since the others share its processors.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/moving_sheet_support.h"
#include "main/phases.h"
#include "material/material.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_products.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "matrix/up_wind_matrix.h"
#include "mesh/potentials_file.h"
#include "mesh/regular_mesh.h"
#include "mesh/temperature_korva.h"
#include "mesh/unknown_numbering.h"
#include "mesh/up_wind_terms.h"
#include "model/mesh.h"
#include "input/read_control_input.h"
#include "settings/run_settings.h"
#include "support/bench_child.h"
#include "support/deck_edits.h"
#include "system/system_profile.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

using namespace moving_sheet;

// The sheet model with every y interval cut into ky and nz cells in z;
// conductor, magnets and air chosen by the cell centre.
KORVA_BRICKS refined_sheet(const SHEET_CASE &c, int ky, int nz) {
   KORVA_BRICKS m = sheet_mesh(c);
   std::vector<double> y;
   for (size_t j = 0; j + 1 < m.y.size(); j++)
      for (int k = 0; k < ky; k++) y.push_back(m.y[j] + (m.y[j + 1] - m.y[j]) * k / ky);
   y.push_back(m.y.back());
   m.y = y;
   m.z.clear();
   for (int k = 0; k <= nz; k++) m.z.push_back(DEPTH * k / nz);
   const std::vector<double> xs = m.x, ys = m.y;
   m.material = [xs, ys](int i, int j, int) {
      const double xc = std::fmod(0.5 * (xs[(size_t)i] + xs[(size_t)i + 1]), LAMBDA);
      const double yc = 0.5 * (ys[(size_t)j] + ys[(size_t)j + 1]);
      if (std::fabs(yc) < THICKNESS / 2) return 2;
      if (yc > 0.029 && yc < 0.031 && xc > 0.04 && xc < 0.06) return 3;
      if (yc > 0.029 && yc < 0.031 && xc > 0.14 && xc < 0.16) return 4;
      return 1;
   };
   return m;
}

std::string edited(std::string text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   if (at == std::string::npos) {
      fprintf(stderr, "the deck has no \"%s\"\n", from.c_str());
      exit(2);
   }
   return text.replace(at, from.size(), to);
}

// The same model as an AC job with the field standing still: the sheet at
// rest, the magnets at f = k v / (2 pi) (k = 2 pi / lambda), so that the
// sheet's reaction to the first harmonic, mu0 sigma d omega / (2k), equals
// the moving sheet's S.
std::string ac_input(const SHEET_CASE &c) {
   std::string s = edited(sheet_input(c), "STEADY_CURRENT *\n1 0 0 0 0 0 0 1\n",
                          "STEADY_CURRENT *\n0 0 1 0 0 0 0 0\n");
   const size_t steps = s.find("* NO_STEPS *"), mesh = s.find("* INPUT_MESH_FILE");
   std::ostringstream frequency;
   frequency << "* FREQUENCY *\n" << c.velocity / LAMBDA
             << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 0 30\n";
   s.replace(steps, mesh - steps, frequency.str());
   const size_t block = s.find("* NO_REGULAR_MESH *"), materials = s.find("* NO_MAT_IDS *");
   s.erase(block, materials - block);
   return edited(s, "* TIME_ID * OPTION *\n1 0\n*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n",
                 "* TIME_ID * OPTION *\n1 2\n* AMPLITUDE * TCYCLE(s) * PHASE(deg) *\n1.0 " +
                     std::to_string(LAMBDA / c.velocity) + " 0\n");
}

// kind 0: the steady moving sheet; 1: its AC twin. Nothing is
// post-processed. phi_option: PHI_OPTION of the steady sheet.
std::string make_deck(int layers, int ky, int nz, int kind = 0, int phi_option = 0) {
   SHEET_CASE c;
   c.layers = layers;
   c.sigma = 1e6;
   char name[] = "/tmp/bench_up_wind_XXXXXX";
   const std::string dir = std::string(mkdtemp(name)) + "/";
   FILE *f = fopen((dir + "pre_geom").c_str(), "w");
   fputs(refined_sheet(c, ky, nz).text().c_str(), f);
   fclose(f);
   std::string input = kind == 0 ? sheet_input(c) : ac_input(c);
   // Solved to 1e-8, where both solvers end; the tests' 1e-11 is beyond
   // what the non-symmetric solve reaches on the larger models.
   input = edited(input, "\n1.e-11 1.1 10.0 100 ", "\n1.e-8 1.1 10.0 100 ");
   input = edited(input, "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                  "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n");
   if (kind == 0 && phi_option != 0)
      input = edited(input, "FIXED_COORDINATE *\n2 0 0 ", "FIXED_COORDINATE *\n2 0 1 ");
   f = fopen((dir + "input").c_str(), "w");
   fputs(input.c_str(), f);
   fclose(f);
   return dir;
}

// Processor time of this thread: the machine is shared, and a wall clock
// would count the time other processes hold the processor.
double thread_seconds() {
   timespec t{};
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

Figures *phase_figures = nullptr;

// The processor time of a phase as the figure `name`. (For instruction
// counts, run the benchmark under callgrind: the phases are functions of
// their own.)
template <class F> void measure(const std::string &name, F &&step) {
   const double start = thread_seconds();
   step();
   (*phase_figures)[name] = thread_seconds() - start;
}

void phases(const std::string &directory, Figures *out) {
   run_directory = directory.c_str();
   name_control_input = "input";
   open_files();
   initiallize_global_quantities();
   install_KORVA_temperature_reader();
   read_control_input();
   ffile_post_set(post_data_file);
   pre_processing();
   set_mat_properties_of_current_and_magnet();
   phase_figures = out;
   measure("grid_s", [] {
      create_regular_mesh();
      set_contacting_pararell_edge_in_regular_mesh(regular_meshes);
   });
   measure("define_unknowns_s", [] { define_unknowns(); });
   measure("up_wind_terms_s", [] { set_up_wind_potential_of_regular_meshes(); });
   (*out)["unknowns"] = no_unknowns;
   _MATRIX_PROFILE *profile = create_matrix_profile(no_unknowns);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_global_matrix_profile(profile);
   compress_potentials();
   (*out)["entries"] = profile->no_entries;

   double *symmetric = nullptr;
   measure("c_symmetric_s", [&] { symmetric = assemble_c_matrix(profile, nullptr); });
   const size_t n = (size_t)profile->no_entries;
   std::vector<double> lower(n, 0.0), upper(n, 0.0);
   measure("c_up_wind_s",
           [&] { assemble_c_matrix_with_up_wind(lower.data(), upper.data(), profile); });

   // The residual: T in two arrays against the symmetric one twice, over
   // the profile as the solve phase holds it.
   if (profile->no_elements_in_rows == nullptr)
      profile->no_elements_in_rows = int_allocate(profile->no_rows, "prof->no_elements_in_rows");
   set_numbers_elements_in_rows_without_diagonal(profile);
   _SPARSE_MATRIX matrix{};
   matrix.no_unknowns = profile->no_rows;
   matrix.no_nonzeros = profile->no_entries;
   matrix.profile = profile;
   matrix.matrix_lower = lower.data();
   matrix.matrix_upper = upper.data();
   matrix.asymmetric = 1;
   std::vector<double> x((size_t)profile->no_rows, 1.0), y((size_t)profile->no_rows, 0.0);
   const int repeats = 20;
   measure("residual_asymmetric_s", [&] {
      for (int k = 0; k < repeats; k++)
         minus_product_of_matrix_and_vector_for_symmetric_profile(profile->no_rows, &matrix, x.data(), y.data());
   });
   matrix.asymmetric = 0;
   matrix.matrix_lower = symmetric;
   matrix.matrix_upper = nullptr;
   measure("residual_symmetric_s", [&] {
      for (int k = 0; k < repeats; k++)
         minus_product_of_matrix_and_vector_for_symmetric_profile(profile->no_rows, &matrix, x.data(), y.data());
   });
   (*out)["check"] = y[0];
}

void BM_UpWind(benchmark::State &state) {
   const int L = (int)state.range(0), ky = (int)state.range(1), nz = (int)state.range(2);
   const std::string dir = make_deck(L, ky, nz);
   Figures f;
   for (auto _ : state) {
      f = run_in_bench_child([&](Figures *out) { phases(dir, out); });
      if (f.count("failed")) {
         state.SkipWithError("the job failed");
         break;
      }
      state.SetIterationTime(f["c_up_wind_s"]);
   }
   if (f.count("failed")) {
      fprintf(stderr, "the job in %s failed (%g)\n", dir.c_str(), f["failed"]);   // kept to be read
      return;
   }
   std::filesystem::remove_all(dir);
   for (const auto &k : f) state.counters[k.first] = k.second;
   state.counters["grid_over_define"] = (f["grid_s"] + f["up_wind_terms_s"]) / f["define_unknowns_s"];
   state.counters["up_wind_over_c"] = f["c_up_wind_s"] / f["c_symmetric_s"];
   state.counters["residual_over_2sym"] = f["residual_asymmetric_s"] / (2.0 * f["residual_symmetric_s"]);
   state.counters["loadavg"] = load_average();
}

}   // namespace

// The solve of the steady moving sheet against that of its AC twin, each
// job in its own child, alternated, the best of three of each: processor
// time of the solve phase and the solver's iterations.
// The iterations of the solve, from the line after the solver's last
// "converges" in "check"; -1 when it did not converge.
double iterations_of(const std::string &dir) {
   std::string check;
   if (FILE *f = fopen((dir + "check").c_str(), "r")) {
      char piece[4096];
      for (size_t n; (n = fread(piece, 1, sizeof piece, f)) > 0;) check.append(piece, n);
      fclose(f);
   }
   const std::string tag = "converges ***\n";
   const size_t at = check.rfind(tag);
   return at == std::string::npos ? -1.0 : atof(check.c_str() + at + tag.size());
}

Figures solve_job(const std::string &dir) {
   Figures f = run_in_bench_child([&](Figures *out) {
      phase_figures = out;
      run_directory = dir.c_str();
      name_control_input = "input";
      open_files();
      initiallize_global_quantities();
      install_KORVA_temperature_reader();
      read_control_input();
      ffile_post_set(post_data_file);
      pre_processing();
      make_system_matrices();
      measure("solve_s", [] { solve_equation(); });
   });
   f["iterations"] = iterations_of(dir);
   return f;
}

// A sheet of several bricks in z has node unknowns inside it. With
// PHI_OPTION 0 they are the potential's integral along the motion, and
// every row sees them only through the up-wind difference psi -
// psi_upstream: on the periodic stack a constant added along a line of
// motion changes no row, so the equation is singular (the run says so in
// "check"), and the preconditioned non-symmetric solve of the larger model
// stalls near 1e-2 (80 5 8: still 1.2e-2 after 31000 iterations). With
// PHI_OPTION 1 they are the potential itself, rows K phi / |r| of a
// Laplacian; the 3-D row solves that form (the field is the same, see the
// moving-sheet tests).
void BM_SolveAgainstAc(benchmark::State &state) {
   const int L = (int)state.range(0), ky = (int)state.range(1), nz = (int)state.range(2);
   const std::string steady = make_deck(L, ky, nz, 0, nz > 1 ? 1 : 0), ac = make_deck(L, ky, nz, 1);
   double best[2] = {1e300, 1e300}, iterations[2] = {0, 0};
   for (auto _ : state) {
      for (int round = 0; round < 3; round++)
         for (int kind = 0; kind < 2; kind++) {
            Figures f = solve_job(kind == 0 ? steady : ac);
            if (f.count("failed")) {
               state.SkipWithError("a job failed");
               return;
            }
            best[kind] = std::fmin(best[kind], f["solve_s"]);
            iterations[kind] = f["iterations"];
         }
      state.SetIterationTime(best[0]);
   }
   if (iterations[0] < 0 || iterations[1] < 0) {   // kept to be read
      fprintf(stderr, "a solve did not converge: %s, %s\n", steady.c_str(), ac.c_str());
   } else {
      std::filesystem::remove_all(steady);
      std::filesystem::remove_all(ac);
   }
   state.counters["steady_solve_s"] = best[0];
   state.counters["ac_solve_s"] = best[1];
   state.counters["steady_iterations"] = iterations[0];
   state.counters["ac_iterations"] = iterations[1];
   state.counters["steady_over_ac"] = best[0] / best[1];
   state.counters["loadavg"] = load_average();
}

BENCHMARK(BM_SolveAgainstAc)->Args({80, 24, 1})->Args({80, 5, 8})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_UpWind)->Args({8, 1, 2})->Args({80, 5, 8})->Args({80, 24, 8})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
