// bench/source/bench_conductor_sources.cpp
// The distances of the SDEFCOIL set-up: nodes of a part against one
// bounding surface of quadrilaterals (a gently curved sheet, normals up,
// the nodes above it as a part's nodes are). Argument 0: faces per side
// (141: about 2e4 faces), argument 1: nodes. The tree query against
// measuring every triangle, on a slice of the nodes for the latter (its
// time grows with faces x nodes); both report nanoseconds per node.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "element/element_types.h"
#include "mesh/mesh.h"
#include "source/surface_distance.h"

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

}   // namespace

BENCHMARK(BM_SurfaceTree)->Args({141, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryTriangle)->Args({141, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
