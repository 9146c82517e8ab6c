// source/free_node_divergence.h
// G^T q of a load vector q over the current mesh, G the node-edge
// incidence (+1 where an edge ends, -1 where it starts), at every node
// whose edges all carry an A_EDGE unknown: the discrete divergence that a
// load free of gradients has not. Edges take q through their terms.
#ifndef ZENDREL_TESTS_SOURCE_FREE_NODE_DIVERGENCE_H
#define ZENDREL_TESTS_SOURCE_FREE_NODE_DIVERGENCE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/potential.h"
#include "model/mesh.h"
#include "model/meshed_model.h"

inline std::vector<double> divergence_at_free_nodes(const std::vector<double> &q) {
   std::vector<double> div(no_nodes, 0.0);
   std::vector<char> free_node(no_nodes, 1);
   for (int k = 0; k < no_edges; k++) {
      const _EDGE &e = edges[k];
      const _VARIABLE *term = find_variable(e.potential, A_EDGE);
      const long s = e.start - nodes, t = e.end - nodes;
      if (term == nullptr) {
         free_node[s] = free_node[t] = 0;
         continue;
      }
      div[t] += term->coefficient * q[term->unknown - 1];
      div[s] -= term->coefficient * q[term->unknown - 1];
   }
   std::vector<double> kept;
   for (int k = 0; k < no_nodes; k++)
      if (free_node[k]) kept.push_back(div[k]);
   return kept;
}

// The largest |G^T q| at those nodes over |q|.
inline double largest_free_node_divergence(const std::vector<double> &q) {
   double norm = 0, worst = 0;
   for (double v : q) norm += v * v;
   for (double d : divergence_at_free_nodes(q)) worst = std::max(worst, std::abs(d));
   return worst / std::sqrt(norm);
}

#endif
