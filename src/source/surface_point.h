// source/surface_point.h
// The geometry of a surface element at one local point, as the COIL surface
// terms and the regularization matrices use it: position, the two tangents
// and their cross-product length J, the nodal functions with their local
// derivatives and the local edge functions. The turned vectors
// g_i = dN_i/du t_v - dN_i/dv t_u and e_k = W_k,u t_v - W_k,v t_u are J
// times n x grad_s N_i and n x W_k, n the unit normal along t_u x t_v.
#ifndef ZENDREL_SOURCE_SURFACE_POINT_H
#define ZENDREL_SOURCE_SURFACE_POINT_H

struct _S_ELEMENT;

enum { MAX_SURFACE_NODES = 9, MAX_SURFACE_EDGES = 12 };

struct _SURFACE_POINT {
   int    no_nodes, no_edges;
   double N[MAX_SURFACE_NODES];
   double dN[MAX_SURFACE_NODES][2];
   double W[MAX_SURFACE_EDGES][2];
   double x[3];            // m
   double tu[3], tv[3];    // m per unit of the local coordinates
   double J;               // |t_u x t_v|
};

void evaluate_surface_point(const _S_ELEMENT *element, double u, double v, _SURFACE_POINT *p);
void surface_node_vector(const _SURFACE_POINT *p, int node, double g[3]);
void surface_edge_vector(const _SURFACE_POINT *p, int edge, double e[3]);

#endif
