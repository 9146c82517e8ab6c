// bench/source/bench_meshed_coil.cpp
// A and B of meshed coils per field point: a ring of N bricks (1k or 10k),
// prism-shaped (kind 0) or with every brick's end corners shifted so that
// it splits into six tetrahedra (kind 2), on 1 and 8 threads. One
// iteration is one point. The last case is one box brick against the
// straight-bar kernel of the same bar.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "element/element_types.h"
#include "element/gauss.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "source/coil_element.h"
#include "source/meshed_coil.h"

namespace {

struct RING {
   std::vector<_NODE>        nodes;
   std::vector<_NODE *>      pointers;
   std::vector<_V_ELEMENT>   elements;
   std::vector<_V_ELEMENT *> list;
   MESHED_COIL               coil;
};

// N bricks around the z axis, radius 0.1 m, section 4 x 4 mm; distorted
// bricks have their end corners moved by a tenth of the section.
RING *ring_of_bricks(int N, bool distorted) {
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
   RING *r = new RING;
   r->nodes.resize((size_t)N * 8);
   r->pointers.resize((size_t)N * 8);
   r->elements.resize((size_t)N);
   const double corner[4][2] = {{0.098, -0.002}, {0.102, -0.002}, {0.102, 0.002}, {0.098, 0.002}};
   for (int b = 0; b < N; b++) {
      for (int k = 0; k < 8; k++) {
         const double phi = 2 * M_PI * (b + (k < 4 ? 0 : 1)) / N;
         double rho = corner[k % 4][0], z = corner[k % 4][1];
         if (distorted && k >= 4) rho += (k % 2 ? 0.0004 : -0.0004), z += 0.0004;
         _NODE &n = r->nodes[(size_t)b * 8 + (size_t)k];
         n.x = rho * std::cos(phi), n.y = rho * std::sin(phi), n.z = z;
         r->pointers[(size_t)b * 8 + (size_t)k] = &n;
      }
      _V_ELEMENT &e = r->elements[(size_t)b];
      e.number = b + 1, e.type = HEXA_N8E12, e.nodes = &r->pointers[(size_t)b * 8];
      r->list.push_back(&e);
   }
   r->coil.current = 100.0;
   set_meshed_coil_elements(&r->coil, r->list.data(), N);
   return r;
}

void field_of_ring(benchmark::State &state, bool want_B) {
   const int N = (int)state.range(0);
   RING *r = ring_of_bricks(N, state.range(1) != 0);
   no_parallel_calculation = (int)state.range(2);
   double x[3] = {0.03, 0.02, 0.05}, out[3];
   for (auto _ : state) {
      if (want_B) r->coil.B_Field(x, out, nullptr);
      else r->coil.A_Field(x, out, nullptr);
      benchmark::DoNotOptimize(out);
      x[2] += 1e-9;
   }
   no_parallel_calculation = 1;
   delete r;
}

void BM_MeshedCoilB(benchmark::State &state) { field_of_ring(state, true); }
void BM_MeshedCoilA(benchmark::State &state) { field_of_ring(state, false); }

void ring_arguments(benchmark::internal::Benchmark *b) {
   for (int N : {1000, 10000})
      for (int kind : {0, 1})
         for (int threads : {1, 8}) b->Args({N, kind, threads});
   b->ArgNames({"bricks", "distorted", "threads"})->UseRealTime();
}
BENCHMARK(BM_MeshedCoilB)->Apply(ring_arguments);
BENCHMARK(BM_MeshedCoilA)->Apply(ring_arguments);

// One box brick and the bar kernel of the same bar, B per point.
void BM_OneBoxAgainstBar(benchmark::State &state) {
   RING *r = ring_of_bricks(4, false);
   MESHED_COIL one;
   one.current = 100.0;
   set_meshed_coil_elements(&one, r->list.data(), 1);
   GENERAL_CURRENT_ELEMENT bar;
   const double S[3] = {0.1, 0.0, 0.0}, E[3] = {0.0, 0.1, 0.0};
   bar.Initialize(100.0, S, E, 0.004, 0.004);
   bar.SetGCE();
   no_parallel_calculation = 1;
   double x[3] = {0.03, 0.02, 0.05}, out[3];
   for (auto _ : state) {
      if (state.range(0) == 0) one.B_Field(x, out, nullptr);
      else bar.B_Field(x, out, nullptr);
      benchmark::DoNotOptimize(out);
   }
   delete r;
}
BENCHMARK(BM_OneBoxAgainstBar)->Arg(0)->Arg(1)->ArgName("bar");

}  // namespace

BENCHMARK_MAIN();
