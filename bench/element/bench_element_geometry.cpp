// bench/element/bench_element_geometry.cpp
// Jacobian and curls at the Gauss points of one distorted element, in the
// plain, _openmp and _struct forms, for HEXA_N8E12, HEXA_N27E54 and
// TETRA_N10E24 (global set: 3 points per direction, triangle rule 7,
// tetrahedron rule 4). The counter ns_per_call is the time of one call;
// allocations counts every malloc, calloc, realloc and operator new made
// inside the timed loop and must read 0. The Jacobian step (J, determinant,
// inverse) is also timed against Eigen's Matrix3d determinant and inverse on
// the same J; ratio = Eigen time / ours. One thread.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "element/element.h"
#include "model/mesh.h"

#include "support/counting_allocator.h"

// ---- the element -----------------------------------------------------------

struct BENCH_ELEMENT {
   _NODE      nodes[MAX_V_ELEMENT_NODES];
   _NODE     *pointers[MAX_V_ELEMENT_NODES];
   _V_ELEMENT element;
};

// The reference element under a general affine map, every node moved by a
// fixed pseudo-random offset of up to 5 % of the element size.
static void make_element(_V_ELEMENT_TYPE *type, BENCH_ELEMENT *b) {
   static const double M[3][3] = {{1.3, 0.2, -0.4}, {0.1, 0.9, 0.3}, {-0.2, 0.25, 1.1}};
   unsigned state = 12345;
   b->element = _V_ELEMENT{};
   b->element.type = type;
   b->element.nodes = b->pointers;
   for (int i = 0; i < type->no_nodes; i++) {
      const double *u = type->node_local_coordinates[i];
      double r[3];
      for (int c = 0; c < 3; c++) {
         state = state * 1664525u + 1013904223u;
         r[c] = M[c][0] * u[0] + M[c][1] * u[1] + M[c][2] * u[2] +
                0.05 * ((state >> 8) / 16777216.0 - 0.5);
      }
      b->nodes[i] = _NODE{};
      b->nodes[i].x = r[0], b->nodes[i].y = r[1], b->nodes[i].z = r[2];
      b->pointers[i] = &b->nodes[i];
   }
}

static _V_ELEMENT_TYPE *kind_of(int64_t k) {
   return k == 0 ? HEXA_N8E12 : k == 1 ? HEXA_N27E54 : TETRA_N10E24;
}

enum FORM { PLAIN, OPENMP, STRUCT };

// Time per call when one iteration makes no_calls calls.
static benchmark::Counter per_call(int no_calls) {
   return benchmark::Counter(no_calls, benchmark::Counter::kIsIterationInvariantRate |
                                           benchmark::Counter::kInvert);
}

static void BM_Jacobian_and_rotations(benchmark::State &state) {
   _V_ELEMENT_TYPE *type = kind_of(state.range(0));
   const FORM form = (FORM)state.range(1);
   static const char *const form_names[] = {" plain", " _openmp", " _struct"};
   state.SetLabel(std::string(type->name) + form_names[form]);
   static BENCH_ELEMENT b;
   make_element(type, &b);
   static V_ELEMENT_SHAPE_FUNCTION s;
   static double curls[MAX_V_ELEMENT_EDGES][3];
   const GAUSSN *table = *type->gauss;
   const long allocations_before = no_allocations.load();
   for (auto _ : state)
      for (int q = 0; q < table->no_points; q++) {
         const double xi = table->p[0][q], eta = table->p[1][q], zeta = table->p[2][q];
         double det;
         const _V_ELEMENT *e = &b.element;
         if (form == PLAIN) det = Jacobian_and_rotations(e, xi, eta, zeta, curls);
         else if (form == OPENMP) det = Jacobian_and_rotations_openmp(e, xi, eta, zeta, curls);
         else det = Jacobian_and_rotations_struct(e, xi, eta, zeta, &s);
         benchmark::DoNotOptimize(det);
         benchmark::ClobberMemory();
      }
   state.counters["allocations"] = allocations_since(allocations_before);
   state.counters["ns_per_call"] = per_call(table->no_points);
}

// The Jacobian step alone: J through the hook, determinant and inverse,
// from local gradients evaluated beforehand.
static void BM_jacobian_step(benchmark::State &state) {
   _V_ELEMENT_TYPE *type = kind_of(state.range(0));
   const bool eigen = state.range(1) != 0;
   state.SetLabel(std::string(type->name) + (eigen ? " Eigen Matrix3d" : " v_jacobian_openmp"));
   static BENCH_ELEMENT b;
   make_element(type, &b);
   const GAUSSN *table = *type->gauss;
   static double dN[64][MAX_V_ELEMENT_NODES][3];
   for (int q = 0; q < table->no_points; q++)
      type->local_gradients_fn(table->p[0][q], table->p[1][q], table->p[2][q], dN[q]);
   const long allocations_before = no_allocations.load();
   for (auto _ : state)
      for (int q = 0; q < table->no_points; q++) {
         const double xi = table->p[0][q], eta = table->p[1][q], zeta = table->p[2][q];
         if (eigen) {
            double J[9];
            metric_matrix(&b.element, xi, eta, zeta, dN[q], J);
            const Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> jacobian(J);
            const double det = jacobian.determinant();
            const Eigen::Matrix3d X = jacobian.inverse();
            benchmark::DoNotOptimize(det);
            benchmark::DoNotOptimize(X.data());
         } else {
            double X[3][3];
            const double det = v_jacobian_openmp(&b.element, xi, eta, zeta, dN[q], X);
            benchmark::DoNotOptimize(det);
            benchmark::DoNotOptimize(&X[0][0]);
         }
         benchmark::ClobberMemory();
      }
   state.counters["allocations"] = allocations_since(allocations_before);
   state.counters["ns_per_call"] = per_call(table->no_points);
}

BENCHMARK(BM_Jacobian_and_rotations)
    ->ArgsProduct({{0, 1, 2}, {PLAIN, OPENMP, STRUCT}})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_jacobian_step)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kNanosecond);

// The counter must see a request made here, or its zeros mean nothing.
static bool allocation_counter_works() {
   const long before = no_allocations.load();
   void *block = std::malloc(16);
   benchmark::DoNotOptimize(block);
   std::free(block);
   return no_allocations.load() > before;
}

int main(int argc, char **argv) {
   fprintf(stderr, "allocation counter: %s\n", allocation_counter_works() ? "on" : "off");
   create_global_gauss(3, 7, 4);
   set_v_element_types();
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
