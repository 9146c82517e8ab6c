// bench/support/post_block.h
// What the post-file benchmarks share: a block mesh of n^3 unit hexahedra
// (1 cm, one output material, every edge pointing into a pool of A_EDGE
// unknowns) made the current mesh of the run, a scratch run directory, the
// CPU time of the calling thread, and the time of a raw fwrite of a
// written file's bytes.
#ifndef ZENDREL_BENCH_POST_BLOCK_H
#define ZENDREL_BENCH_POST_BLOCK_H

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "element/element.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "model/meshed_model.h"
#include "support/bench_child.h"
#include "utility/files.h"

struct POST_BLOCK {
   int                     n = 0;
   std::vector<_NODE>      node_array;
   std::vector<_NODE *>    node_pointers;
   std::vector<_EDGE>      edge_pool;
   std::vector<_EDGE *>    edge_pointers;
   std::vector<_V_ELEMENT> elements;
   std::vector<double>     centres, x;
   _MAT_PROPERTY           material{};
   _MESHED_MODEL           model{};
};


// A fresh directory under /tmp (pattern ending in "XXXXXX") made the run
// directory, with the element kinds ready; its path ends in "/". The
// returned string must outlive the run: run_directory points into it.
inline void make_bench_run_directory(std::string pattern, std::string *directory) {
   const char *made = mkdtemp(&pattern[0]);
   *directory = std::string(made != nullptr ? made : "/tmp") + "/";
   run_directory = directory->c_str();
   ffile_set();
   create_global_gauss(2, 3, 5);
   set_v_element_types();
}

// The post benches' run directory, made once per process.
inline const std::string &post_bench_directory() {
   static std::string directory;
   if (directory.empty()) make_bench_run_directory("/tmp/zendrel_bench_post_XXXXXX", &directory);
   return directory;
}

inline int post_block_node(int n, int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i; }

inline POST_BLOCK *make_post_block(int n) {
   post_bench_directory();
   POST_BLOCK *b = new POST_BLOCK;
   b->n = n;
   b->node_array.resize((size_t)(n + 1) * (n + 1) * (n + 1));
   for (int k = 0; k <= n; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++) {
            _NODE &node = b->node_array[post_block_node(n, i, j, k)];
            node = _NODE{};
            node.x = 0.01 * i, node.y = 0.01 * j, node.z = 0.01 * k;
            node.number = post_block_node(n, i, j, k) + 1;
         }
   const int no_pool = 4096;
   b->edge_pool.resize(no_pool);
   b->x.resize(no_pool);
   for (int e = 0; e < no_pool; e++) {
      b->edge_pool[e] = _EDGE{};
      b->edge_pool[e].potential = set_variable(nullptr, A_EDGE, e + 1, 1.0);
      b->x[e] = 1e-4 * ((e * 37) % 101 - 50);
   }
   b->material.id = 1;
   b->material.flags = MAT_POST_OUTPUT;
   const size_t no_elements = (size_t)n * n * n;
   b->elements.resize(no_elements);
   b->node_pointers.resize(8 * no_elements);
   b->edge_pointers.resize(12 * no_elements);
   b->centres.resize(3 * no_elements);
   size_t e = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++, e++) {
            const int cell[8] = {post_block_node(n, i, j, k),
                                 post_block_node(n, i + 1, j, k),
                                 post_block_node(n, i + 1, j + 1, k),
                                 post_block_node(n, i, j + 1, k),
                                 post_block_node(n, i, j, k + 1),
                                 post_block_node(n, i + 1, j, k + 1),
                                 post_block_node(n, i + 1, j + 1, k + 1),
                                 post_block_node(n, i, j + 1, k + 1)};
            _V_ELEMENT &v = b->elements[e];
            v = _V_ELEMENT{};
            v.number = (int)e + 1;
            v.type = HEXA_N8E12;
            v.material = &b->material;
            v.nodes = &b->node_pointers[8 * e];
            v.edges = &b->edge_pointers[12 * e];
            v.volume = 1e-6;
            v.center = &b->centres[3 * e];
            for (int c = 0; c < 8; c++) v.nodes[c] = &b->node_array[cell[c]];
            for (int c = 0; c < 12; c++) v.edges[c] = &b->edge_pool[(e * 7 + c * 131) % no_pool];
            for (int c = 0; c < 3; c++) v.center[c] = 0.01 * ((c == 0 ? i : c == 1 ? j : k) + 0.5);
         }
   b->model.nodes = b->node_array.data();
   b->model.no_nodes = (int)b->node_array.size();
   b->model.v_elements = b->elements.data();
   b->model.no_v_elements = (int)no_elements;
   return b;
}

// The mesh of the given size as the current mesh of the run.
inline POST_BLOCK *post_block(int n) {
   static POST_BLOCK *current = nullptr;
   if (current == nullptr || current->n != n) {
      delete current;
      current = make_post_block(n);
   }
   nodes = current->node_array.data(), no_nodes = current->model.no_nodes;
   v_elements = current->elements.data(), no_v_elements = current->model.no_v_elements;
   no_gap_elements = no_thin_conductor_elements = no_impedance_elements = 0;
   edges = nullptr, no_edges = 0;
   solution = current->x.data();
   return current;
}

// Seconds of one fwrite of the file's bytes (the best of three) into a new
// file of the run directory, and the size.
inline double fwrite_seconds(const std::string &name, size_t *bytes) {
   const std::string &directory = post_bench_directory();
   const std::string  text = [&] {
      FILE       *f = fopen((directory + name).c_str(), "rb");
      std::string t;
      if (f == nullptr) return t;
      char   buffer[1 << 16];
      size_t got;
      while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) t.append(buffer, got);
      fclose(f);
      return t;
   }();
   *bytes = text.size();
   double best = 1e30;
   for (int r = 0; r < 3; r++) {
      const double start = thread_seconds();
      FILE        *f = fopen((directory + "raw_copy").c_str(), "wb");
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
      best = std::min(best, thread_seconds() - start);
   }
   return best;
}

#endif
