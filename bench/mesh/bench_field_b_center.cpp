// bench/mesh/bench_field_b_center.cpp
// The centre flux density from prepared edge values over a mixed mesh of
// 1M elements (a 100^3 grid of cells, each cell in turn a hexahedron, a
// prism, a tetrahedron or a pyramid on its corners, slightly distorted),
// once per iteration: serially with the plain form, and in parallel with
// the thread-private form, one scratch record per thread. Also the
// non-linear change measure over the same elements, every element of a
// non-linear material, edge values through the unknown maps. Counter
// ns_per_element: time of one element; threads: the OpenMP team size.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <vector>

#include "element/element.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "mesh/flux_density.h"
#include "mesh/potential.h"
#include "model/mesh.h"

namespace {

const int N = 100;   // cells per direction

struct MIXED_MESH {
   std::vector<_NODE>       nodes;
   std::vector<_EDGE>       edges;
   std::vector<_NODE *>     node_pointers;
   std::vector<_EDGE *>     edge_pointers;
   std::vector<_V_ELEMENT>  elements;
   std::vector<double>      a;    // signed local edge values, 12 slots per element
   std::vector<double>      dx;   // unknown increments
   _MagneticProperty        nonlinear{};
   _MAT_PROPERTY            material{};
};

int node_index(int i, int j, int k) { return (k * (N + 1) + j) * (N + 1) + i; }

MIXED_MESH *make_mesh() {
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
   MIXED_MESH *m = new MIXED_MESH;
   m->nonlinear.type = MAGNETIC_ISOTROPIC_NONLINEAR;
   m->material.magnetic_property = &m->nonlinear;
   unsigned state = 777;
   auto jitter = [&] {
      state = state * 1664525u + 1013904223u;
      return 0.1 * ((state >> 8) / 16777216.0 - 0.5);
   };
   m->nodes.resize((size_t)(N + 1) * (N + 1) * (N + 1));
   for (int k = 0; k <= N; k++)
      for (int j = 0; j <= N; j++)
         for (int i = 0; i <= N; i++) {
            _NODE &n = m->nodes[node_index(i, j, k)];
            n = _NODE{};
            n.x = i + jitter(), n.y = j + jitter(), n.z = k + jitter();
         }
   // A pool of edges with one A_EDGE unknown each; elements point into it.
   const int no_pool = 4096;
   m->edges.resize(no_pool);
   m->dx.resize(no_pool);
   for (int e = 0; e < no_pool; e++) {
      m->edges[e] = _EDGE{};
      m->edges[e].potential = set_variable(nullptr, A_EDGE, e + 1, 1.0);
      m->dx[e] = jitter();
   }
   // Corners of a cell in hexahedron order; each kind takes its own.
   static const int hexa[8] = {0, 1, 2, 3, 4, 5, 6, 7}, prism[6] = {0, 1, 3, 4, 5, 7},
                    tetra[4] = {0, 1, 3, 4}, pyramid[5] = {0, 1, 2, 3, 4};
   _V_ELEMENT_TYPE *kinds[4] = {HEXA_N8E12, PRISM_N6E9, TETRA_N4E6, PYRAMID_N5E8};
   const int *corners[4] = {hexa, prism, tetra, pyramid};
   const size_t no_elements = (size_t)N * N * N;
   m->elements.resize(no_elements);
   m->node_pointers.resize(no_elements * 8);
   m->edge_pointers.resize(no_elements * 12);
   m->a.resize(no_elements * 12);
   size_t e = 0;
   for (int k = 0; k < N; k++)
      for (int j = 0; j < N; j++)
         for (int i = 0; i < N; i++, e++) {
            const int cell[8] = {node_index(i, j, k),         node_index(i + 1, j, k),
                                 node_index(i + 1, j + 1, k), node_index(i, j + 1, k),
                                 node_index(i, j, k + 1),     node_index(i + 1, j, k + 1),
                                 node_index(i + 1, j + 1, k + 1), node_index(i, j + 1, k + 1)};
            const int kind = (int)(e % 4);
            _V_ELEMENT &v = m->elements[e];
            v = _V_ELEMENT{};
            v.number = (int)e + 1;
            v.type = kinds[kind];
            v.material = &m->material;
            v.nodes = &m->node_pointers[8 * e];
            v.edges = &m->edge_pointers[12 * e];
            v.directions = state;
            for (int c = 0; c < v.type->no_nodes; c++) v.nodes[c] = &m->nodes[cell[corners[kind][c]]];
            for (int c = 0; c < v.type->no_edges; c++) {
               v.edges[c] = &m->edges[(e * 7 + c * 131) % no_pool];
               m->a[12 * e + c] = jitter();
            }
            state = state * 1664525u + 1013904223u;
         }
   return m;
}

MIXED_MESH *mesh() {
   static MIXED_MESH *m = make_mesh();
   return m;
}

benchmark::Counter per_element() {
   return benchmark::Counter((double)N * N * N * 1e-9,
                             benchmark::Counter::kIsIterationInvariantRate |
                                 benchmark::Counter::kInvert);
}

void BM_centre_serial(benchmark::State &state) {
   MIXED_MESH *m = mesh();
   std::vector<double> B(3 * m->elements.size());
   for (auto _ : state) {
      for (size_t e = 0; e < m->elements.size(); e++)
         calculate_B_center(&m->elements[e], &m->a[12 * e], &B[3 * e]);
      benchmark::DoNotOptimize(B.data());
   }
   state.counters["ns_per_element"] = per_element();
   state.counters["threads"] = 1;
}

void BM_centre_openmp(benchmark::State &state) {
   MIXED_MESH *m = mesh();
   const int threads = (int)state.range(0);
   const long n = (long)m->elements.size();
   std::vector<double> B(3 * n);
   for (auto _ : state) {
#pragma omp parallel num_threads(threads)
      {
         V_ELEMENT_SHAPE_FUNCTION scratch;
#pragma omp for schedule(static)
         for (long e = 0; e < n; e++)
            calculate_B_center_struct(&m->elements[e], &m->a[12 * e], &B[3 * e], &scratch);
      }
      benchmark::DoNotOptimize(B.data());
   }
   state.counters["ns_per_element"] = per_element();
   state.counters["threads"] = threads;
}

void BM_check_dB(benchmark::State &state) {
   MIXED_MESH *m = mesh();
   for (auto _ : state) {
      int count;
      double max;
      const _V_ELEMENT *where;
      check_dB_in_nonlinear_calculation(m->elements.data(), (int)m->elements.size(), m->dx.data(),
                                        1.0, 1e-3, &count, &max, &where);
      benchmark::DoNotOptimize(max);
   }
   state.counters["ns_per_element"] = per_element();
   state.counters["threads"] = 1;
}

}  // namespace

BENCHMARK(BM_centre_serial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_centre_openmp)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_check_dB)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
