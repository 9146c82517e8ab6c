// bench/mesh/bench_tree_gauge.cpp
// identify_tree (TREE_GAUGE 0) on structured n x n x n lattices of nodes
// and edges up to 100^3 = 1M nodes, and the naive relabel-on-union walk on
// the sizes it finishes, for the ratio naive / ours. The same lattices with
// the links a translation by the block's length along x leaves (each node
// and edge of the face x = 0 linked to its image on the far face) give the
// cost of the periodic partners: BM_identify_tree_periodic / BM_identify_tree.
// One thread; run from the Release tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mesh/meshed_model.h"
#include "mesh/tree.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"

namespace {

struct Lattice {
   int                 n;
   std::vector<_NODE>  node;
   std::vector<_EDGE>  edge;
   std::vector<size_t> edge_from[3];   // by node and direction; SIZE_MAX when none
   size_t at(int i, int j, int k) const { return ((size_t)k * n + j) * n + i; }
   explicit Lattice(int n_) : n(n_), node((size_t)n_ * n_ * n_) {
      for (int k = 0; k < n; k++)
         for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
               _NODE &p = node[at(i, j, k)];
               p = _NODE{};
               p.x = i, p.y = j, p.z = k;
            }
      edge.reserve((size_t)3 * n * n * n);
      for (auto &list : edge_from) list.assign(node.size(), SIZE_MAX);
      auto add = [&](size_t a, size_t b, int direction) {
         _EDGE e = {};
         e.start = &node[a];
         e.end = &node[b];
         edge_from[direction][a] = edge.size();
         edge.push_back(e);
      };
      for (int k = 0; k < n; k++)
         for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
               if (i + 1 < n) add(at(i, j, k), at(i + 1, j, k), 0);
               if (j + 1 < n) add(at(i, j, k), at(i, j + 1, k), 1);
               if (k + 1 < n) add(at(i, j, k), at(i, j, k + 1), 2);
            }
      for (size_t k = 0; k < edge.size(); k++) edge[k].next = k == 0 ? nullptr : &edge[k - 1];
      nodes = node.data();
      no_nodes = (int)node.size();
      edges = &edge.back();
      no_edges = (int)edge.size();
   }
   // The links of a translation by the lattice's length along x, from the
   // pre-processing pools.
   void link_ends(const _CYCLIC *translation) {
      for (int k = 0; k < n; k++)
         for (int j = 0; j < n; j++) {
            const size_t source = at(0, j, k), image = at(n - 1, j, k);
            add_cyclic_node(&node[source], &node[image], translation, 1);
            add_cyclic_node(&node[image], &node[source], translation, 0);
            for (int direction = 1; direction < 3; direction++)
               if (edge_from[direction][source] != SIZE_MAX)
                  add_cyclic_edge(&edge[edge_from[direction][source]],
                                  &edge[edge_from[direction][image]], translation);
         }
   }
};

// The walk that relabels every node on each union.
void naive_tree() {
   std::vector<int> label(no_nodes);
   for (int k = 0; k < no_nodes; k++) label[k] = k;
   for (_EDGE *e = edges; e != nullptr; e = e->next) {
      e->tree = 0;
      const int from = label[e->end - nodes], to = label[e->start - nodes];
      if (from == to) continue;
      e->tree = 1;
      for (int &x : label)
         if (x == from) x = to;
   }
}

void BM_identify_tree(benchmark::State &state) {
   Lattice l((int)state.range(0));
   gauge_of_tree_edges = 0;
   far_boundary_condition = 1;
   for (auto _ : state) identify_tree();
   state.counters["nodes"] = (double)l.node.size();
}
BENCHMARK(BM_identify_tree)->Arg(10)->Arg(20)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_identify_tree_periodic(benchmark::State &state) {
   create_mesh_pools();
   {
      Lattice l((int)state.range(0));
      _CYCLIC translation = {};
      translation.type = CYCLIC_TRANSLATION;
      translation.displacement[0] = state.range(0) - 1;
      l.link_ends(&translation);
      gauge_of_tree_edges = 0;
      far_boundary_condition = 1;
      for (auto _ : state) identify_tree();
      state.counters["nodes"] = (double)l.node.size();
   }
   free_mesh_pools();
}
BENCHMARK(BM_identify_tree_periodic)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

void BM_naive_tree(benchmark::State &state) {
   Lattice l((int)state.range(0));
   for (auto _ : state) naive_tree();
   state.counters["nodes"] = (double)l.node.size();
}
BENCHMARK(BM_naive_tree)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
