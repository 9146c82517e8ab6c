// bench/matrix/bench_element_matrix.cpp
// v_element_matrix (h and c, a conducting linear material, Phi_gauge 0) over
// a block of distinct distorted HEXA_N8E12 and TETRA_N4E6 elements, serially
// and in an OpenMP loop with per-thread buffers (argument: threads). Global
// set: 2 points per direction, triangle rule 7, tetrahedron rule 4. The
// counter ns_per_element is the time of one element; the targets are 1500
// for the hexahedron and 400 for the tetrahedron on one thread.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <vector>

#include "element/element.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "matrix/element_matrix.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "support/bench_material.h"

static const int NO_ELEMENTS = 4096;

struct BENCH_MODEL {
   std::vector<_NODE>       nodes;
   std::vector<_NODE *>     pointers;
   std::vector<_V_ELEMENT>  elements;
   std::vector<double>      centres;
   BENCH_MATERIAL           material;
};

// Each element the reference element under a general affine map, every
// node moved by a pseudo-random offset of up to 5 % of the element size.
static void make_model(_V_ELEMENT_TYPE *type, BENCH_MODEL *m) {
   static const double M[3][3] = {{1.3, 0.2, -0.4}, {0.1, 0.9, 0.3}, {-0.2, 0.25, 1.1}};
   make_bench_material(true, &m->material);
   const int n = type->no_nodes;
   m->nodes.assign(NO_ELEMENTS * n, _NODE{});
   m->pointers.resize(NO_ELEMENTS * n);
   m->elements.assign(NO_ELEMENTS, _V_ELEMENT{});
   m->centres.assign(3 * NO_ELEMENTS, 0.0);
   unsigned state = 12345;
   for (int k = 0; k < NO_ELEMENTS; k++) {
      for (int i = 0; i < n; i++) {
         const double *u = type->node_local_coordinates[i];
         double        r[3];
         for (int c = 0; c < 3; c++) {
            state = state * 1664525u + 1013904223u;
            r[c] = M[c][0] * u[0] + M[c][1] * u[1] + M[c][2] * u[2] + 3.0 * k * (c == 0) +
                   0.05 * ((state >> 8) / 16777216.0 - 0.5);
         }
         _NODE &node = m->nodes[k * n + i];
         node.x = r[0], node.y = r[1], node.z = r[2];
         node.number = k * n + i + 1;
         m->pointers[k * n + i] = &node;
      }
      _V_ELEMENT &e = m->elements[k];
      e.number = k + 1;
      e.type = type;
      e.nodes = &m->pointers[k * n];
      e.material = &m->material.record;
      e.center = &m->centres[3 * k];
   }
}

static void set_up() {
   if (global_gauss == nullptr) create_global_gauss(2, 7, 4);
   set_v_element_types();
   calculation = CALCULATION{};
   calculation.TRANSIENT = 1;
   Phi_gauge = 0;
}

static void BM_element_matrices(benchmark::State &state, _V_ELEMENT_TYPE *type) {
   set_up();
   BENCH_MODEL model;
   make_model(type, &model);
   const int threads = (int)state.range(0);
   for (auto _ : state) {
#pragma omp parallel num_threads(threads)
      {
         std::vector<double> h(ELEMENT_H_BUFFER_SIZE), hi(ELEMENT_H_BUFFER_SIZE);
         std::vector<double> c(ELEMENT_C_BUFFER_SIZE), e(ELEMENT_C_BUFFER_SIZE);
         int                 nh, nc, ne, nhi;
#pragma omp for schedule(static)
         for (int k = 0; k < NO_ELEMENTS; k++) {
            v_element_matrix(&model.elements[k], h.data(), c.data(), e.data(), hi.data(), &nh,
                             &nc, &ne, &nhi);
            benchmark::DoNotOptimize(c.data());
         }
      }
   }
   state.counters["ns_per_element"] = benchmark::Counter(
       (double)NO_ELEMENTS * state.iterations() * 1e-9,
       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_element_matrices, HEXA_N8E12, HEXA_N8E12)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_element_matrices, TETRA_N4E6, TETRA_N4E6)->Arg(1)->Arg(8)->UseRealTime();

BENCHMARK_MAIN();
