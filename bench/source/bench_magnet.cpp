// bench/source/bench_magnet.cpp
// The magnet of fixture P (a cube of 0.08 m, mu_r 1.05, M = 1.2 T along z)
// as the block generator meshes it, with n^3 hexahedra for n = 31 and 61. Each benchmark times its passes against each
// other in the same iteration and reports the ratios, with the load
// average of the machine:
//  - the magnetization load pass against the element-matrix pass on the
//    same elements;
//  - the load pass of a per-element and of a formula region against a
//    per-material one;
//  - the B-integration magnetization pass (1000 points) on all the
//    processors this process may use against one thread.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "element/element.h"
#include "formula/parser.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "mesh/block_mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/field_values.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "output/B_integration.h"
#include "settings/run_settings.h"
#include "source/source_load_vectors.h"
#include "support/B_integration_setup.h"
#include "support/deck_edits.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const double MU0 = 1.2566370614359173e-6;

struct MAGNET_GRID {
   int                       n = 0;
   std::vector<_V_ELEMENT>   elements;   // the magnet's, on the generator's nodes
   _MAT_PROPERTY             material{};
   _MagneticProperty        *law = nullptr;
   _MAGNETIZED_REGION        per_material{}, per_element{}, formula{};
   _ELEMENT_MAGNETIZATION    rows{};
   std::vector<_ELEMENT_MAGNETIZATION_DATA> row_data;
   _MAGNETIZED_MATH_FUNC     formulas{};
   _VOLUME_DOMAIN            domain{};
   _VOLUME_DOMAINS           domains{};
   _FIELD_SOURCE             source{};
};

void install(MAGNET_GRID *g) {
   v_elements = g->elements.data(), no_v_elements = (int)g->elements.size();
   field_sources.no_field_sources = 1;
   field_sources.data = &g->source;
}

_UD *compiled(const char *text) {
   FILE *stream = tmpfile();
   fputs(text, stream);
   rewind(stream);
   int  lines = 0;
   _UD *ud = parse_equation(stream, "x", "y", "z", nullptr, &lines);
   fclose(stream);
   return ud;
}

// Fixture P's mesh from the block generator, the magnet of n^3 cells in
// five cells of air per side, of which the magnet's elements are kept.
void make_elements(MAGNET_GRID *g) {
   static std::vector<double> ones;
   ones.assign((size_t)g->n, 1.0);
   for (mesh_of_block *a : {&x_mesh, &y_mesh, &z_mesh})
      *a = {-0.3, -0.04, 0.04, 0.3, 5, ones.data(), g->n, ones.data(), 5, ones.data()};
   element_type = division_type = hybrid = 0;
   create_mesh_pools();
   _MESHED_MODEL model = {};
   generate_block_mesh(&model);
   for (int e = 0; e < model.no_v_elements; e++) {
      if (model.v_elements[e].material_id != 1) continue;
      g->elements.push_back(model.v_elements[e]);
      g->elements.back().material = &g->material;
   }
   nodes = model.nodes, no_nodes = model.no_nodes;
}

// The three regions, bound as a run binds them; the per-element rows in
// the reverse of the element order.
void make_regions(MAGNET_GRID *g) {
   g->per_material.dist_type = 0;
   g->per_material.data.magnetization[2] = 1.2;
   for (auto e = g->elements.rbegin(); e != g->elements.rend(); ++e)
      g->row_data.push_back({e->number, {0.0, 0.0, 1.2}});
   g->rows = {(int)g->row_data.size(), g->row_data.data()};
   g->per_element.dist_type = 1;
   g->per_element.data.element_magetization = &g->rows;
   g->formulas = {compiled("MX(x,y,z) = 0;;\n"), compiled("MY(x,y,z) = 0;;\n"),
                  compiled("MZ(x,y,z) = 1.2*(1 + 0*x*y*z);;\n")};
   g->formula.dist_type = 3;
   g->formula.data.magnetized_math_func = &g->formulas;
   for (_MAGNETIZED_REGION *r : {&g->per_material, &g->per_element, &g->formula})
      bind_magnetized_region(r, &g->material, 1);
}

MAGNET_GRID *magnet_grid(int n) {
   static MAGNET_GRID *grids[2] = {};
   MAGNET_GRID *&g = grids[n > 40 ? 1 : 0];
   if (g != nullptr) {
      install(g);
      return g;
   }
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
   g = new MAGNET_GRID;
   g->n = n;
   g->law = create_Magnetic_Property(MAGNETIC_LINEAR);
   _LinearProperty *mu = static_cast<_LinearProperty *>(g->law->parameter);
   mu->kind = 1;
   mu->value.real = 1.05 * MU0;
   g->material.id = 1;
   g->material.magnetic_property = g->law;
   g->material.source_type = 2;
   g->material.flags = MAT_MAGNETIC;
   make_elements(g);
   install(g);
   make_regions(g);
   g->domain.material = &g->material;
   g->domain.region = &g->per_material;
   g->domains = {1, &g->domain};
   g->source.source_type = MAGNET_SOURCE;
   g->source.amplitude = 1.0;
   g->source.field = &g->domains;
   return g;
}

double seconds_of(const std::function<void()> &pass) {
   const auto start = std::chrono::steady_clock::now();
   pass();
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double load_pass(MAGNET_GRID *g, _MAGNETIZED_REGION *region) {
   _VOLUME_DOMAIN domain = g->domain;
   domain.region = region;
   double f[MAX_V_ELEMENT_EDGES], sum = 0.0;
   for (_V_ELEMENT &e : g->elements) {
      element_load_by_magnetization_type(&g->source, &domain, &e, f, nullptr);
      sum += f[0];
   }
   return sum;
}

double matrix_pass(MAGNET_GRID *g) {
   double K[MAX_V_ELEMENT_EDGES * (MAX_V_ELEMENT_EDGES + 1) / 2], sum = 0.0;
   int    count = 0;
   for (_V_ELEMENT &e : g->elements) {
      isotropic_linear_element_h_matrix(&e, K, &count);
      sum += K[0];
   }
   return sum;
}

// Sums of the iterations' seconds per pass, and the ratios as counters.
struct PASS_TIMES {
   std::vector<double> seconds;
   void report(benchmark::State &state, const std::vector<std::string> &names, int elements) {
      for (size_t k = 1; k < seconds.size(); k++)
         state.counters[names[k] + "_ratio"] = seconds[k] / seconds[0];
      state.counters["ns_per_element_" + names[0]] =
          seconds[0] * 1e9 / ((double)state.iterations() * elements);
      state.counters["load_average"] = load_average();
      state.counters["elements"] = elements;
   }
};

void BM_MagnetLoadAgainstElementMatrix(benchmark::State &state) {
   MAGNET_GRID *g = magnet_grid((int)state.range(0));
   PASS_TIMES   t{{0.0, 0.0}};
   for (auto _ : state) {
      double sums[2];
      t.seconds[0] += seconds_of([&] { sums[0] = matrix_pass(g); });
      t.seconds[1] += seconds_of([&] { sums[1] = load_pass(g, &g->per_material); });
      benchmark::DoNotOptimize(sums);
   }
   t.report(state, {"element_matrix", "magnet_load"}, (int)g->elements.size());
}

void BM_RegionKindsAgainstPerMaterial(benchmark::State &state) {
   MAGNET_GRID *g = magnet_grid((int)state.range(0));
   PASS_TIMES   t{{0.0, 0.0, 0.0}};
   for (auto _ : state) {
      double sums[3];
      t.seconds[0] += seconds_of([&] { sums[0] = load_pass(g, &g->per_material); });
      t.seconds[1] += seconds_of([&] { sums[1] = load_pass(g, &g->per_element); });
      t.seconds[2] += seconds_of([&] { sums[2] = load_pass(g, &g->formula); });
      benchmark::DoNotOptimize(sums);
   }
   t.report(state, {"per_material", "per_element", "formula"}, (int)g->elements.size());
}

// The dipole pass of B integration: every element's H through the linear
// magnet law, with its M subtracted.
void BM_BIntegrationThreads(benchmark::State &state) {
   MAGNET_GRID *g = magnet_grid((int)state.range(0));
   set_up_B_integration(1);
   std::vector<double> x(1, 0.0);
   solution = x.data();
   std::vector<MY_POINT> points;
   for (int p = 0; p < 1000; p++) points.push_back({0.05 + 1e-4 * p, 0.03, -0.02 + 5e-5 * p});
   std::vector<double> B(3 * points.size());
   const int  threads = omp_get_num_procs() < 8 ? omp_get_num_procs() : 8;
   PASS_TIMES t{{0.0, 0.0}};
   for (auto _ : state) {
      no_parallel_calculation = 1;
      t.seconds[0] += seconds_of([&] { B_integration_by_v_elements((int)points.size(), points.data(), B.data()); });
      no_parallel_calculation = threads;
      t.seconds[1] += seconds_of([&] { B_integration_by_v_elements((int)points.size(), points.data(), B.data()); });
      benchmark::DoNotOptimize(B.data());
   }
   t.report(state, {"one_thread", "threads"}, (int)g->elements.size());
   state.counters["threads"] = threads;
}

}   // namespace

BENCHMARK(BM_MagnetLoadAgainstElementMatrix)->Arg(31)->Arg(61)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionKindsAgainstPerMaterial)->Arg(31)->Arg(61)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BIntegrationThreads)->Arg(31)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
