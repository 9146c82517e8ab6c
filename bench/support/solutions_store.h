// bench/support/solutions_store.h
// The benchmarks of the post-processing passes replay a "solutions" of a
// model with one edge unknown per edge: the model's globals, the store
// written through the program's own writer, and the bound a pass is
// measured against, a plain read of every stored record.
#ifndef ZENDREL_BENCH_SOLUTIONS_STORE_H
#define ZENDREL_BENCH_SOLUTIONS_STORE_H

#include <chrono>
#include <vector>

#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "support/bench_child.h"
#include "utility/files.h"

// A model of `unknowns` edges between two nodes, edge k carrying unknown
// k + 1.
inline void set_edge_model(int unknowns) {
   static std::vector<_NODE> node(2);
   static std::vector<_EDGE> edge;
   edge.assign(unknowns, _EDGE{});
   for (int k = 0; k < unknowns; k++) {
      edge[k].start = &node[0], edge[k].end = &node[1];
      edge[k].potential = set_variable(nullptr, A_EDGE, k + 1, 1.0);
   }
   edges = edge.data(), no_edges = unknowns, nodes = node.data(), no_nodes = 2;
   no_unknowns = total_no_unknowns = unknowns;
}

// A transient job's "solutions": steps 1 .. steps, dt apart, value(u, step)
// in unknown u.
template <class VALUE> void write_solutions_store(int unknowns, int steps, double dt, VALUE value) {
   calculation = CALCULATION{};
   calculation.TRANSIENT = 1;
   initial_solution_no = -1;
   std::vector<double> x(unknowns, 0.0);
   double              time = 0.0;
   set_initial_solution2(unknowns, &time, x.data());
   for (int step = 1; step <= steps; step++) {
      for (int u = 0; u < unknowns; u++) x[u] = value(u, step);
      file_solutions_write_1(step, dt * step, unknowns, x.data(), ffile_solutions);
   }
   ffile_close(ffile_solutions);
}

// Seconds to read every stored record once, as a pass reads it.
inline double plain_read_seconds(int unknowns) {
   std::vector<double> x(unknowns);
   const auto          start = std::chrono::steady_clock::now();
   ffile_open(ffile_solutions, "r");
   int n = 0;
   file_solutions_skip(ffile_solutions, &n);
   read_moving_source_words(ffile_solutions, &n, &n);
   int    step = 0;
   double time = 0.0;
   while (file_solutions_read_4(&step, &time, unknowns, x.data()) != 0) {
   }
   ffile_close(ffile_solutions);
   return seconds_since(start);
}

#endif
