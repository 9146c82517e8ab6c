// bench/output/bench_results.cpp
// The force steps of one output step on a structured block of n^3 cubic
// HEXA_N8E12 elements (n = 46, 79, 100: about 0.1M, 0.5M and 1M), every
// edge its own unknown carrying a smooth field, one thread:
//   nodal_force_step   force_to_nodes (assembly of the element force
//                      matrices, completion, totals and shares), printing off;
//   J_B_step           force_J_B of a conducting block with an eddy current;
//   element_matrices   one pass of v_element_matrix (h and c) over the same
//                      elements, the reference of the nodal-force step.
// Counters: ns_per_element; the nodal-force step's target is at most 1.5 x
// the element-matrix pass, and both steps flat in n.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "element/element.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "model/meshed_model.h"
#include "output/force_J_B.h"
#include "output/nodal_force.h"
#include "settings/run_settings.h"
#include "support/bench_material.h"

namespace {

struct BLOCK {
   int                     n = 0;
   std::vector<_NODE>      node;
   std::vector<_EDGE>      edge;
   std::vector<_NODE *>    node_slots;
   std::vector<_EDGE *>    edge_slots;
   std::vector<_V_ELEMENT> element;
   std::vector<double>     centre, x, x_dot, nodal, element_forces;
   BENCH_MATERIAL          material;
};

// Edge along axis a from node (i, j, k): index a * (n+1)^3 + node index.
int node_index(int n, int i, int j, int k) { return i + (n + 1) * (j + (n + 1) * k); }

void make_block(int n, BLOCK *b) {
   const double h = 1.0 / n;
   const int    m = n + 1, no_nodes_of_block = m * m * m;
   b->n = n;
   b->node.assign((size_t)no_nodes_of_block, _NODE{});
   for (int k = 0; k <= n; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++) {
            _NODE &p = b->node[(size_t)node_index(n, i, j, k)];
            p.x = i * h, p.y = j * h, p.z = k * h;
            p.number = node_index(n, i, j, k) + 1;
         }
   // Three edge slots per node, one per axis; the ones leaving the block
   // stay unused.
   b->edge.assign(3 * (size_t)no_nodes_of_block, _EDGE{});
   b->x.assign(b->edge.size(), 0.0);
   b->x_dot.assign(b->edge.size(), 0.0);
   for (size_t e = 0; e < b->edge.size(); e++) {
      const int a = (int)(e / no_nodes_of_block), s = (int)(e % no_nodes_of_block);
      const int step = a == 0 ? 1 : a == 1 ? m : m * m;
      _EDGE &edge = b->edge[e];
      edge.start = &b->node[(size_t)s];
      edge.end = s + step < no_nodes_of_block ? &b->node[(size_t)(s + step)] : edge.start;
      edge.number = (int)e + 1;
      edge.potential = set_variable(nullptr, A_EDGE, (int)e + 1, 1.0);
      // A = (0, 0, x^2 / 2 - y^2 / 2) + B0 x r / 2 with B0 along z: a field
      // that varies from element to element.
      const double mid[3] = {(edge.start->x + edge.end->x) / 2, (edge.start->y + edge.end->y) / 2,
                             (edge.start->z + edge.end->z) / 2};
      const double A[3] = {-0.5 * mid[1], 0.5 * mid[0], 0.5 * (mid[0] * mid[0] - mid[1] * mid[1])};
      const double d[3] = {edge.end->x - edge.start->x, edge.end->y - edge.start->y,
                           edge.end->z - edge.start->z};
      b->x[e] = A[0] * d[0] + A[1] * d[1] + A[2] * d[2];
      b->x_dot[e] = -0.01 * d[0];
   }
   const int no_elements = n * n * n;
   b->element.assign((size_t)no_elements, _V_ELEMENT{});
   b->node_slots.resize(8 * (size_t)no_elements);
   b->edge_slots.resize(12 * (size_t)no_elements);
   b->centre.resize(3 * (size_t)no_elements);
   make_bench_material(true, &b->material);
   // The element force matrices ask the material law for H and the co-energy.
   const _MagneticProperty *law = create_Magnetic_Property(MAGNETIC_LINEAR);
   b->material.magnetic.H_and_energy = law->H_and_energy;
   b->material.magnetic.H_and_nu = law->H_and_nu;
   b->material.magnetic.H_and_dHdB = law->H_and_dHdB;
   b->material.record.flags |= MAT_CURRENT_REGION | MAT_FORCE_LISTED;
   const _V_ELEMENT_TYPE *type = HEXA_N8E12;
   int number = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++, number++) {
            _V_ELEMENT &e = b->element[(size_t)number];
            e.number = number + 1;
            e.type = HEXA_N8E12;
            e.nodes = &b->node_slots[8 * (size_t)number];
            e.edges = &b->edge_slots[12 * (size_t)number];
            e.material = &b->material.record;
            e.center = &b->centre[3 * (size_t)number];
            e.volume = h * h * h;
            int global[8];
            for (int l = 0; l < 8; l++) {
               const double *xi = type->node_local_coordinates[l];
               global[l] = node_index(n, i + (xi[0] > 0), j + (xi[1] > 0), k + (xi[2] > 0));
               e.nodes[l] = &b->node[(size_t)global[l]];
            }
            for (int c = 0; c < 3; c++) e.center[c] = 0.0;
            for (int l = 0; l < 8; l++) {
               e.center[0] += e.nodes[l]->x / 8, e.center[1] += e.nodes[l]->y / 8;
               e.center[2] += e.nodes[l]->z / 8;
            }
            for (int q = 0; q < 12; q++) {
               const int ga = global[type->edge_nodes[q][0] - 1], gb = global[type->edge_nodes[q][1] - 1];
               const int low = ga < gb ? ga : gb, gap = ga < gb ? gb - ga : ga - gb;
               const int axis = gap == 1 ? 0 : gap == m ? 1 : 2;
               e.edges[q] = &b->edge[(size_t)axis * no_nodes_of_block + low];
               if (ga < gb) e.directions |= uint64_t{1} << q;
            }
         }
   b->nodal.assign(3 * (size_t)no_nodes_of_block, 0.0);
   b->element_forces.assign(3 * (size_t)no_elements, 0.0);
}

void install(BLOCK *b) {
   nodes = b->node.data(), no_nodes = (int)b->node.size();
   v_elements = b->element.data(), no_v_elements = (int)b->element.size();
   edges = b->edge.data(), no_edges = (int)b->edge.size();
   mat_properties = &b->material.record, no_mat_properties = 1;
   solution = b->x.data();
   t_dot_of_solution = b->x_dot.data();
}

void set_up() {
   static bool ready = false;
   if (ready) return;
   create_global_gauss(2, 7, 4);
   set_v_element_types();
   calculation = CALCULATION{};
   calculation.TRANSIENT = 1;
   Phi_gauge = 0;
   number_of_meshes = 1;
   print_out = _PRINT_OUT{};
   post_file_out = _POST_FILE_OUT{};
   print_out.FORCE_J_B = 1;   // the step runs; AVERAGE keeps the table out
   post_file_out.AVERAGE = 1;
   ready = true;
}

BLOCK *block_of(int n) {
   static BLOCK *b = nullptr;
   if (b == nullptr || b->n != n) {
      delete b;
      b = new BLOCK;
      make_block(n, b);
   }
   install(b);
   return b;
}

void set_counter(benchmark::State &state, const BLOCK *b) {
   state.counters["elements"] = (double)b->element.size();
   state.counters["ns_per_element"] = benchmark::Counter(
       (double)b->element.size() * state.iterations() * 1e-9,
       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_nodal_force_step(benchmark::State &state) {
   set_up();
   BLOCK *b = block_of((int)state.range(0));
   for (auto _ : state) {
      force_to_nodes(b->nodal.data(), b->element_forces.data(), nullptr);
      benchmark::DoNotOptimize(b->nodal.data());
   }
   set_counter(state, b);
}

void BM_J_B_step(benchmark::State &state) {
   set_up();
   BLOCK *b = block_of((int)state.range(0));
   for (auto _ : state) {
      force_J_B(b->element_forces.data(), nullptr, b->nodal.data());
      benchmark::DoNotOptimize(b->element_forces.data());
   }
   set_counter(state, b);
}

void BM_element_matrices(benchmark::State &state) {
   set_up();
   BLOCK *b = block_of((int)state.range(0));
   std::vector<double> h(ELEMENT_H_BUFFER_SIZE), hi(ELEMENT_H_BUFFER_SIZE);
   std::vector<double> c(ELEMENT_C_BUFFER_SIZE), e(ELEMENT_C_BUFFER_SIZE);
   int                 nh, nc, ne, nhi;
   for (auto _ : state)
      for (_V_ELEMENT &element : b->element) {
         v_element_matrix(&element, h.data(), c.data(), e.data(), hi.data(), &nh, &nc, &ne, &nhi);
         benchmark::DoNotOptimize(c.data());
      }
   set_counter(state, b);
}

}  // namespace

BENCHMARK(BM_nodal_force_step)->Arg(46)->Arg(79)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_J_B_step)->Arg(46)->Arg(79)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_element_matrices)->Arg(46)->Arg(79)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
