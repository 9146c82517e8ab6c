// source/surface_point.cpp
// Surface element geometry at a local point from the kind's functions and
// the node coordinates.
#include "source/surface_point.h"

#include <cmath>

#include "element/element_types.h"
#include "model/mesh.h"

// Sums the element's node coordinates, weighted by the shape functions and their local gradients,
// into the position x and tangents tu and tv, whose cross-product length becomes J. The two vector
// functions below read those stored tangents with dN or W, so the point must be evaluated first.
void evaluate_surface_point(const _S_ELEMENT *element, double u, double v, _SURFACE_POINT *p) {
   const _S_ELEMENT_TYPE *kind = element->type;
   p->no_nodes = kind->no_nodes;
   p->no_edges = kind->no_edges;
   kind->nodal_shape_functions_fn(u, v, p->N);
   kind->local_gradients_fn(u, v, p->dN);
   // Without edge functions W keeps whatever it held, so surface_edge_vector is meaningful only
   // for kinds that set this pointer.
   if (kind->local_edge_functions_fn != nullptr) kind->local_edge_functions_fn(u, v, p->W);
   for (int c = 0; c < 3; c++) p->x[c] = p->tu[c] = p->tv[c] = 0.0;
   for (int j = 0; j < p->no_nodes; j++) {
      const _NODE *node = element->nodes[j];
      const double X[3] = {node->x, node->y, node->z};
      for (int c = 0; c < 3; c++) {
         p->x[c] += p->N[j] * X[c];
         p->tu[c] += p->dN[j][0] * X[c];
         p->tv[c] += p->dN[j][1] * X[c];
      }
   }
   const double n[3] = {p->tu[1] * p->tv[2] - p->tu[2] * p->tv[1],
                        p->tu[2] * p->tv[0] - p->tu[0] * p->tv[2],
                        p->tu[0] * p->tv[1] - p->tu[1] * p->tv[0]};
   p->J = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// The factor J stays in: tu = (1,0,0), tv = (0,2,0), dN = (1,0) give J = 2 and g = (0,2,0).
void surface_node_vector(const _SURFACE_POINT *p, int node, double g[3]) {
   for (int c = 0; c < 3; c++) g[c] = p->dN[node][0] * p->tv[c] - p->dN[node][1] * p->tu[c];
}

void surface_edge_vector(const _SURFACE_POINT *p, int edge, double e[3]) {
   for (int c = 0; c < 3; c++) e[c] = p->W[edge][0] * p->tv[c] - p->W[edge][1] * p->tu[c];
}
