// bench/material/bench_bh.cpp
// H and dH/dB of an isotropic B-H curve of 200 points at flux densities
// drawn with a fixed seed in [0, 2.5] T (the curve ends near 1.83 T, so the
// extended last segment is included), in three forms:
//    BM_H_and_dHdB_direct   the curve lookup called directly;
//    BM_H_and_dHdB_slot     the type-1 H_and_dHdB slot of a magnetic
//                           property, reached through a volume element and
//                           its material, as the assembly calls it;
//    BM_H_and_dHdB_threads  the slot over 2^16 points in an OpenMP loop at
//                           1, 2 and 4 threads (real time).
// ns_per_call is the time of one call (wall time per call for the threaded
// form, so it falls as threads are added); calls_per_s the throughput;
// allocations counts every malloc, calloc, realloc and operator new inside
// the timed loop and must read 0.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "material/bh_curve.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "model/mesh.h"

#include "support/counting_allocator.h"

// ---- the material ----------------------------------------------------------

namespace {
struct BENCH_MATERIAL {
   std::vector<double> H, B, energy;
   B_H_CURVE           curve;
   _MagneticProperty  *property;
   _MAT_PROPERTY       material;
   _V_ELEMENT          element;
   std::vector<double> points;   // three components per point

   BENCH_MATERIAL() : H(200), B(200), energy(200) {
      for (int i = 0; i < 200; i++) {
         H[i] = 20000.0 * std::pow(i / 199.0, 2.0);
         B[i] = 1.8 * std::tanh(H[i] / 300.0) + mu0 * H[i];
      }
      curve = B_H_CURVE{1, 200, H.data(), B.data(), energy.data()};
      make_b_h_curve(&curve);
      property = create_Magnetic_Property(MAGNETIC_ISOTROPIC_NONLINEAR);
      static_cast<IsotropicNonlinear *>(property->parameter)->curve = &curve;
      material = _MAT_PROPERTY{};
      material.magnetic_property = property;
      element = _V_ELEMENT{};
      element.material = &material;
      std::mt19937                           random(2024);
      std::uniform_real_distribution<double> magnitude(0.0, 2.5), cosine(-1.0, 1.0),
          angle(0.0, 6.283185307179586);
      const int no_points = 1 << 16;
      points.resize(3 * no_points);
      for (int p = 0; p < no_points; p++) {
         const double b = magnitude(random), c = cosine(random), s = std::sqrt(1.0 - c * c),
                      phi = angle(random);
         points[3 * p] = b * s * std::cos(phi);
         points[3 * p + 1] = b * s * std::sin(phi);
         points[3 * p + 2] = b * c;
      }
   }
   int no_points() const { return (int)points.size() / 3; }
};
}  // namespace

static BENCH_MATERIAL &bench_material() {
   static BENCH_MATERIAL material;
   return material;
}

static benchmark::Counter per_call(double no_calls) {
   return benchmark::Counter(no_calls, benchmark::Counter::kIsIterationInvariantRate |
                                           benchmark::Counter::kInvert);
}

// Each iteration takes the next 4096 points of the 2^16 drawn, so that no
// sequence repeats often enough for the branch predictor to learn it.
static const int no_points_per_iteration = 4096;

template <typename CALL>
static void time_calls(benchmark::State &state, CALL call) {
   const BENCH_MATERIAL &m = bench_material();
   const long            before = no_allocations.load();
   int                   first = 0;
   for (auto _ : state) {
      for (int p = first; p < first + no_points_per_iteration; p++) {
         double H[3], dHdB[3][3];
         call(&m.points[3 * p], H, dHdB);
         benchmark::DoNotOptimize(H);
         benchmark::DoNotOptimize(dHdB);
      }
      first = (first + no_points_per_iteration) % m.no_points();
   }
   state.counters["allocations"] = allocations_since(before);
   state.counters["ns_per_call"] = per_call(no_points_per_iteration);
}

static void BM_H_and_dHdB_direct(benchmark::State &state) {
   const B_H_CURVE *curve = &bench_material().curve;
   time_calls(state, [=](const double *B, double *H, double (*dHdB)[3]) {
      H_and_dHdB(curve, B, H, dHdB);
   });
}

static void BM_H_and_dHdB_slot(benchmark::State &state) {
   const _V_ELEMENT *element = &bench_material().element;
   time_calls(state, [=](const double *B, double *H, double (*dHdB)[3]) {
      element->material->magnetic_property->H_and_dHdB(B, element, 0.0, 0.0, 0.0, H, dHdB);
   });
}

static void BM_H_and_dHdB_threads(benchmark::State &state) {
   const BENCH_MATERIAL &m = bench_material();
   const int             no_threads = (int)state.range(0);
   const int             n = m.no_points();
   const _V_ELEMENT     *element = &m.element;
   double                sum = 0.0;
#pragma omp parallel num_threads(no_threads)   // the team exists before counting starts
   benchmark::DoNotOptimize(omp_get_thread_num());
   const long before = no_allocations.load();
   for (auto _ : state) {
#pragma omp parallel for num_threads(no_threads) schedule(static) reduction(+ : sum)
      for (int p = 0; p < n; p++) {
         double H[3], dHdB[3][3];
         element->material->magnetic_property->H_and_dHdB(&m.points[3 * p], element, 0.0, 0.0,
                                                          0.0, H, dHdB);
         sum += H[0] + dHdB[1][1];
      }
   }
   benchmark::DoNotOptimize(sum);
   state.counters["allocations"] = allocations_since(before);
   state.counters["threads"] = no_threads;
   state.counters["ns_per_call"] = per_call(n);
   state.counters["calls_per_s"] =
       benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_H_and_dHdB_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_H_and_dHdB_slot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_H_and_dHdB_threads)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The counter must see a request made here, or its zeros mean nothing.
static bool allocation_counter_works() {
   const long before = no_allocations.load();
   void      *block = std::malloc(16);
   benchmark::DoNotOptimize(block);
   std::free(block);
   return no_allocations.load() > before;
}

int main(int argc, char **argv) {
   fprintf(stderr, "allocation counter: %s, processors: %d\n",
           allocation_counter_works() ? "on" : "off", omp_get_num_procs());
   bench_material();
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
