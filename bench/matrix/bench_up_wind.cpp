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

std::string make_deck(int layers, int ky, int nz) {
   SHEET_CASE c;
   c.layers = layers;
   c.sigma = 1e6;
   char name[] = "/tmp/bench_up_wind_XXXXXX";
   const std::string dir = std::string(mkdtemp(name)) + "/";
   FILE *f = fopen((dir + "pre_geom").c_str(), "w");
   fputs(refined_sheet(c, ky, nz).text().c_str(), f);
   fclose(f);
   f = fopen((dir + "input").c_str(), "w");
   fputs(sheet_input(c).c_str(), f);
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

double load_average() {
   double one = 0.0;
   if (FILE *f = fopen("/proc/loadavg", "r")) {
      if (fscanf(f, "%lf", &one) != 1) one = -1.0;
      fclose(f);
   }
   return one;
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

BENCHMARK(BM_UpWind)->Args({8, 1, 2})->Args({80, 5, 8})->Args({80, 24, 8})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
