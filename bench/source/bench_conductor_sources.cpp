// bench/source/bench_conductor_sources.cpp
// Conductor-source passes. The distances of the SDEFCOIL set-up: nodes of
// a part against one bounding surface of quadrilaterals (a gently curved
// sheet, normals up, the nodes above it as a part's nodes are). Argument
// 0: faces per side (141: about 2e4 faces), argument 1: nodes. The tree
// query against measuring every triangle, on a slice of the nodes for the
// latter (its time grows with faces x nodes); both report nanoseconds per
// node. The loss pass over a grid of 50^3 hexahedra all in one ELMCUR
// volume driven by 1 or 10 sources, and the one-cycle AC average of one
// source against the per-step pass; nanoseconds per element.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "element/element_types.h"
#include "element/gauss.h"
#include "io/read_control_input.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/meshed_model.h"
#include "mesh/mesh.h"
#include "mesh/volume_domain.h"
#include "solver/solve_state.h"
#include "solver/solver_settings.h"
#include "source/conductor_sources.h"
#include "source/field_sources.h"
#include "source/source_current_density.h"
#include "source/surface_distance.h"
#include "source/time_function.h"

namespace {

struct SHEET {
   std::vector<_NODE>                grid;
   std::vector<std::vector<_NODE *>> corners;
   std::vector<_S_ELEMENT>           elements;
   std::vector<_S_ELEMENT *>         pointers;
   std::vector<double>               points;   // 3 per node
};

SHEET make_sheet(int n, int no_points) {
   SHEET s;
   s.grid.resize((size_t)(n + 1) * (n + 1));
   for (int j = 0; j <= n; j++)
      for (int i = 0; i <= n; i++) {
         _NODE &g = s.grid[(size_t)(j * (n + 1) + i)];
         g.x = i * 1e-3, g.y = j * 1e-3, g.z = 0.01 * std::sin(i * 0.02) * std::cos(j * 0.03);
      }
   for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++)
         s.corners.push_back({&s.grid[(size_t)(j * (n + 1) + i)],
                              &s.grid[(size_t)(j * (n + 1) + i + 1)],
                              &s.grid[(size_t)((j + 1) * (n + 1) + i + 1)],
                              &s.grid[(size_t)((j + 1) * (n + 1) + i)]});
   s.elements.resize(s.corners.size());
   for (size_t k = 0; k < s.corners.size(); k++) {
      s.elements[k].type = QUAD_N4E4;
      s.elements[k].nodes = s.corners[k].data();
      s.pointers.push_back(&s.elements[k]);
   }
   std::mt19937                           random(3);
   std::uniform_real_distribution<double> across(0.0, n * 1e-3), height(0.011, 0.05);
   for (int k = 0; k < no_points; k++) {
      s.points.push_back(across(random));
      s.points.push_back(across(random));
      s.points.push_back(height(random));
   }
   return s;
}

void BM_SurfaceTree(benchmark::State &state) {
   SHEET s = make_sheet((int)state.range(0), (int)state.range(1));
   double sum = 0.0;
   for (auto _ : state) {
      _SURFACE_TREE *tree = build_surface_tree(s.pointers.data(), (int)s.pointers.size());
      for (size_t k = 0; k < s.points.size(); k += 3)
         sum += distance_to_surface(tree, &s.points[k]);
      free_surface_tree(&tree);
   }
   benchmark::DoNotOptimize(sum);
   state.counters["faces"] = (double)s.pointers.size();
   state.counters["ns_per_node"] = benchmark::Counter(
       (double)state.range(1) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

void BM_EveryTriangle(benchmark::State &state) {
   SHEET s = make_sheet((int)state.range(0), (int)state.range(1));
   double sum = 0.0;
   for (auto _ : state)
      for (size_t k = 0; k < s.points.size(); k += 3)
         sum += distance_to_surface_by_every_triangle(s.pointers.data(), (int)s.pointers.size(),
                                                      &s.points[k]);
   benchmark::DoNotOptimize(sum);
   state.counters["ns_per_node"] = benchmark::Counter(
       (double)state.range(1) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

// ---- the loss passes

const int CELLS = 50;

struct CONDUCTOR_GRID {
   std::vector<_NODE>                     nodes;
   std::vector<_NODE *>                   node_pointers;
   std::vector<_V_ELEMENT>                elements;
   _MAT_PROPERTY                          material{};
   _INTERNAL_CURRENT_REGION               region{1, 2, 1.0, 5.8e7, 0};
   std::vector<_VOLUME_DOMAIN>            domains;
   std::vector<_VOLUME_DOMAINS>           sets;
   std::vector<_FIELD_SOURCE>             sources;
   std::vector<double>                    Q;
   _CG_ITERATION                          control{};
   OMEGA_CONTROL                          omega{};
   std::vector<double>                    x, x_parts;
};

int grid_node(int i, int j, int k) { return (k * (CELLS + 1) + j) * (CELLS + 1) + i; }

CONDUCTOR_GRID *conductor_grid() {
   static CONDUCTOR_GRID *g = nullptr;
   if (g != nullptr) return g;
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
   g = new CONDUCTOR_GRID;
   g->nodes.resize((size_t)(CELLS + 1) * (CELLS + 1) * (CELLS + 1));
   for (int k = 0; k <= CELLS; k++)
      for (int j = 0; j <= CELLS; j++)
         for (int i = 0; i <= CELLS; i++) {
            _NODE &n = g->nodes[(size_t)grid_node(i, j, k)];
            n.x = 1e-3 * i, n.y = 1e-3 * j, n.z = 1e-3 * k;
         }
   const size_t no_elements = (size_t)CELLS * CELLS * CELLS;
   g->elements.resize(no_elements);
   g->node_pointers.resize(8 * no_elements);
   size_t e = 0;
   for (int k = 0; k < CELLS; k++)
      for (int j = 0; j < CELLS; j++)
         for (int i = 0; i < CELLS; i++, e++) {
            const int cell[8] = {grid_node(i, j, k),         grid_node(i + 1, j, k),
                                 grid_node(i + 1, j + 1, k), grid_node(i, j + 1, k),
                                 grid_node(i, j, k + 1),     grid_node(i + 1, j, k + 1),
                                 grid_node(i + 1, j + 1, k + 1), grid_node(i, j + 1, k + 1)};
            _V_ELEMENT &v = g->elements[e];
            v.number = (int)e + 1;
            v.type = HEXA_N8E12;
            v.material = &g->material;
            v.nodes = &g->node_pointers[8 * e];
            for (int c = 0; c < 8; c++) v.nodes[c] = &g->nodes[(size_t)cell[c]];
         }
   nodes = g->nodes.data(), no_nodes = (int)g->nodes.size();
   v_elements = g->elements.data(), no_v_elements = (int)no_elements;
   g->control.regularization = 0;
   cg_iteration = &g->control;
   g->Q.assign(no_elements, 0.0);
   fill_source_operations();
   return g;
}

// m ELMCUR sources over the one volume, amplitude 1.
void install_sources(CONDUCTOR_GRID *g, int m) {
   g->domains.assign((size_t)m, _VOLUME_DOMAIN{});
   g->sets.assign((size_t)m, _VOLUME_DOMAINS{});
   g->sources.assign((size_t)m, _FIELD_SOURCE{});
   for (int k = 0; k < m; k++) {
      g->domains[(size_t)k].material = &g->material;
      g->domains[(size_t)k].data = &g->region;
      g->sets[(size_t)k] = _VOLUME_DOMAINS{1, &g->domains[(size_t)k]};
      _FIELD_SOURCE &s = g->sources[(size_t)k];
      s.series_no = k + 1, s.index = k, s.source_type = ELMCUR_SOURCE, s.amplitude = 1.0;
      s.operations = &ELMCUR_FUNC, s.field = &g->sets[(size_t)k];
   }
   field_sources.no_field_sources = m;
   field_sources.data = g->sources.data();
}

void per_element(benchmark::State &state) {
   state.counters["ns_per_element"] = benchmark::Counter(
       (double)CELLS * CELLS * CELLS * 1e-9,
       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LossPass(benchmark::State &state) {
   CONDUCTOR_GRID *g = conductor_grid();
   install_sources(g, (int)state.range(0));
   for (auto _ : state) cal_source_Q_in_elements(g->Q.data());
   benchmark::DoNotOptimize(g->Q.data());
   per_element(state);
}

// The AC average with its two amplitude sets from a solution of one
// unknown (the time variation stands in for the circuit).
void BM_ACAveragePass(benchmark::State &state) {
   CONDUCTOR_GRID *g = conductor_grid();
   install_sources(g, 1);
   static _WAVE_FORM      wave = {};
   static _TIME_EVOLUTION variation = {};
   wave.C[3] = -4.0, wave.C[4] = 3.0, wave.TCYCLE = 0.02;
   variation.id = 1, variation.option = OPTION_WAVE_FORM, variation.form = &wave;
   g->sources[0].time_evolution = &variation;
   g->omega.omega = 2.0 * M_PI / wave.TCYCLE;
   omega_control = &g->omega;
   static double one[1];
   solution = one, total_no_unknowns = 1;
   const double x[2] = {0.0, 0.0};
   for (auto _ : state) cal_source_Q_average_in_AC(g->Q.data(), x);
   benchmark::DoNotOptimize(g->Q.data());
   per_element(state);
}

}   // namespace

BENCHMARK(BM_LossPass)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ACAveragePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceTree)->Args({141, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryTriangle)->Args({141, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
