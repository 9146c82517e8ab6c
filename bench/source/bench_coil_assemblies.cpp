// bench/source/bench_coil_assemblies.cpp
// Coil elements as a COIL source calls them, through their virtual A_Field
// and B_Field:
//   BM_element_field   ns per evaluation of one element at points cycled
//                      through a set near the conductor and around it
//                      (argument 0: A, 1: B); serial.
//   BM_lattice_loop    the source values of a mesh: A at the two Gauss points
//                      of every edge of a hexahedral lattice of 69^3 cells
//                      (1,014,300 edges) filling the cube of side 0.4 m about
//                      a loop of radius 0.1 m. Arguments: loop kind (0 the
//                      filament, 1 a 10 mm x 10 mm section), threads. Time is
//                      the wall time of one pass; counters: ns per point and
//                      thread, and the speed-up over the first one-thread pass
//                      of the same kind in this process.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "source/coil_assembly.h"

namespace {

enum { NO_POINTS = 1024 };   // evaluation points cycled through

// Points in the box [-0.6, 0.6]^2 x [-0.3, 0.3] around the coils below,
// a quarter of them within 5 cm of the winding's centre line.
std::vector<double> field_points(double line_x, double line_y) {
   std::mt19937_64                        generator(20261213);
   std::uniform_real_distribution<double> uniform(-1.0, 1.0);
   std::vector<double>                    p(3 * NO_POINTS);
   for (int k = 0; k < NO_POINTS; k++) {
      if (k % 4 == 0) {
         p[3 * k]     = line_x + 0.05 * uniform(generator);
         p[3 * k + 1] = line_y + 0.05 * uniform(generator);
         p[3 * k + 2] = 0.05 * uniform(generator);
      } else {
         p[3 * k]     = 0.6 * uniform(generator);
         p[3 * k + 1] = 0.6 * uniform(generator);
         p[3 * k + 2] = 0.3 * uniform(generator);
      }
   }
   return p;
}

std::unique_ptr<COIL_ELEMENT> uniform_field() {
   auto u    = std::make_unique<UNIFORM_FIELD>();
   u->B[0]   = 0.1;
   u->B[1]   = -0.2;
   u->B[2]   = 0.3;
   return u;
}

std::unique_ptr<COIL_ELEMENT> rectangle() {
   auto c           = std::make_unique<QV_RectangleCOIL>();
   c->current       = 1000.0;
   c->half_length_x = 0.2;
   c->half_length_y = 0.15;
   c->corner_radius = 0.1;
   c->width         = 0.03;
   c->height        = 0.05;
   c->Initialize();
   return c;
}

std::unique_ptr<COIL_ELEMENT> racetrack() {
   auto c         = std::make_unique<QV_RaceTrackCOIL>();
   c->current     = 1000.0;
   c->half_length = 0.25;
   c->arc_radius  = 0.2;
   c->width       = 0.03;
   c->height      = 0.05;
   c->Initialize();
   return c;
}

void run_element(benchmark::State &state, const COIL_ELEMENT &e, double line_x, double line_y) {
   const std::vector<double> p      = field_points(line_x, line_y);
   const bool                want_B = state.range(0) != 0;
   int                       k      = 0;
   for (auto _ : state) {
      double out[3];
      if (want_B)
         e.B_Field(&p[3 * k], out, nullptr);
      else
         e.A_Field(&p[3 * k], out, nullptr);
      benchmark::DoNotOptimize(out);
      k = (k + 1) & (NO_POINTS - 1);
   }
   state.SetItemsProcessed(state.iterations());
}

void BM_uniform(benchmark::State &state) { run_element(state, *uniform_field(), 0.0, 0.0); }
void BM_rectangle(benchmark::State &state) { run_element(state, *rectangle(), 0.3, 0.0); }
void BM_racetrack(benchmark::State &state) { run_element(state, *racetrack(), 0.45, 0.0); }

// The lattice of the workload: n cells per side on [-0.2, 0.2]^3; edges
// along x, then y, then z, each as its start node and its axis.
struct Lattice {
   int    n;
   double h;      // m, cell side
   long   no_edges_per_axis;
   long   no_edges() const { return 3 * no_edges_per_axis; }
   // The two Gauss points of edge e: its midpoint -+ h / (2 sqrt 3) along it.
   void gauss_points(long e, double p[2][3]) const {
      const int  axis = (int)(e / no_edges_per_axis);
      long       r    = e % no_edges_per_axis;
      const long m[3] = {axis == 0 ? n : n + 1, axis == 1 ? n : n + 1, axis == 2 ? n : n + 1};
      long       index[3];
      for (int d = 0; d < 3; d++) {
         index[d] = r % m[d];
         r /= m[d];
      }
      const double offset = h / (2.0 * std::sqrt(3.0));
      for (int g = 0; g < 2; g++)
         for (int d = 0; d < 3; d++) {
            double x = -0.2 + index[d] * h;
            if (d == axis) x += h / 2.0 + (g == 0 ? -offset : offset);
            p[g][d] = x;
         }
   }
};

Lattice workload_lattice() {
   const int n = 69;
   return {n, 0.4 / n, (long)n * (n + 1) * (n + 1)};
}

// A along each edge at its two Gauss points, summed so the work is kept.
double lattice_pass(const COIL_ELEMENT &loop, const Lattice &lattice, int no_threads) {
   double total = 0.0;
   const long no_edges = lattice.no_edges();
#pragma omp parallel for num_threads(no_threads) schedule(dynamic, 4096) reduction(+ : total)
   for (long e = 0; e < no_edges; e++) {
      double p[2][3], A[3];
      lattice.gauss_points(e, p);
      const int axis = (int)(e / lattice.no_edges_per_axis);
      for (int g = 0; g < 2; g++) {
         loop.A_Field(p[g], A, nullptr);
         total += A[axis];
      }
   }
   return total;
}

double one_thread_seconds[2] = {0.0, 0.0};

void BM_lattice_loop(benchmark::State &state) {
   const int        kind       = (int)state.range(0);
   const int        no_threads = (int)state.range(1);
   Z_SYMMETRIC_LOOP loop;
   loop.current = 1.0;
   loop.radius  = 0.1;
   if (kind == 1) loop.radial_width = loop.axial_width = 0.01;
   const Lattice lattice = workload_lattice();
   double        seconds = 0.0;
   for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(lattice_pass(loop, lattice, no_threads));
      const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
      state.SetIterationTime(wall.count());
      seconds = wall.count();
   }
   if (no_threads == 1 && one_thread_seconds[kind] == 0.0) one_thread_seconds[kind] = seconds;
   const double no_points = 2.0 * lattice.no_edges();
   state.counters["points"]            = no_points;
   state.counters["ns_per_point_thread"] = seconds * no_threads / no_points * 1e9;
   if (one_thread_seconds[kind] > 0.0)
      state.counters["speed_up"] = one_thread_seconds[kind] / seconds;
}

}  // namespace

BENCHMARK(BM_uniform)->Arg(0)->Arg(1);
BENCHMARK(BM_rectangle)->Arg(0)->Arg(1);
BENCHMARK(BM_racetrack)->Arg(0)->Arg(1);
BENCHMARK(BM_lattice_loop)
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
