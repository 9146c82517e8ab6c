// bench/mesh/bench_tree_gauge.cpp
// identify_tree (TREE_GAUGE 0) on structured n x n x n lattices of nodes
// and edges up to 100^3 = 1M nodes, and the naive relabel-on-union walk on
// the sizes it finishes, for the ratio naive / ours. One thread; run from
// the Release tree.
#include <benchmark/benchmark.h>

#include <vector>

#include "boundary/boundary_cond.h"
#include "io/read_control_input.h"
#include "mesh/mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/tree.h"

namespace {

struct Lattice {
   std::vector<_NODE> node;
   std::vector<_EDGE> edge;
   explicit Lattice(int n) : node((size_t)n * n * n) {
      auto at = [n](int i, int j, int k) { return ((size_t)k * n + j) * n + i; };
      for (int k = 0; k < n; k++)
         for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
               _NODE &p = node[at(i, j, k)];
               p = _NODE{};
               p.x = i, p.y = j, p.z = k;
            }
      edge.reserve((size_t)3 * n * n * n);
      auto add = [&](size_t a, size_t b) {
         _EDGE e = {};
         e.start = &node[a];
         e.end = &node[b];
         edge.push_back(e);
      };
      for (int k = 0; k < n; k++)
         for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
               if (i + 1 < n) add(at(i, j, k), at(i + 1, j, k));
               if (j + 1 < n) add(at(i, j, k), at(i, j + 1, k));
               if (k + 1 < n) add(at(i, j, k), at(i, j, k + 1));
            }
      for (size_t k = 0; k < edge.size(); k++) edge[k].next = k == 0 ? nullptr : &edge[k - 1];
      nodes = node.data();
      no_nodes = (int)node.size();
      edges = &edge.back();
      no_edges = (int)edge.size();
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

void BM_naive_tree(benchmark::State &state) {
   Lattice l((int)state.range(0));
   for (auto _ : state) naive_tree();
   state.counters["nodes"] = (double)l.node.size();
}
BENCHMARK(BM_naive_tree)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
