// mesh/mesh_geometry.h
// Small operations on the mesh records that other subsystems call: edges
// against nodes, lines and surface elements, the maps between local and
// global points of a volume element, and the division of an interval into
// geometrically growing or weighted parts. Single-threaded: the element
// operations use the shared scratch of the element library.
#ifndef ZENDREL_MESH_MESH_GEOMETRY_H
#define ZENDREL_MESH_MESH_GEOMETRY_H

#include "model/mesh.h"

// 1 when a is the edge's start and b its end, -1 for the reverse, else 0.
int edge_node_connection(const _EDGE *edge, const _NODE *a, const _NODE *b);
// 0 unless both nodes lie on the line (node_on_line with order_ends as its
// half-line switch); then 1 when the edge runs along the line's direction,
// else -1.
int edge_on_line(const _EDGE *edge, const LINE *line, int order_ends);
// 1 when one of the first count elements of the given property has an edge
// of the same number in its edge list.
int edge_on_s_elements(const _EDGE *edge, const _S_ELEMENT *elements, int count, int property);
double edge_length(const _EDGE *edge);   // m

void replaceVelementNode(_V_ELEMENT *element, _NODE *old_node, _NODE *new_node);

// The global position of the local point (u, v, w).
void point_in_v_element(const _V_ELEMENT *element, double u, double v, double w, double out[3]);

// The local point of a global point by Newton steps from the kind's centre,
// until every local increment is at most 1e-6, for at most 50 steps. 0 on
// convergence; 1 (with the last finite iterate, and a line in the check
// file) when a step is not finite or the steps do not settle.
int get_local_coordinate(const _V_ELEMENT *element, const double point[3], double *u, double *v,
                         double *w);

// points[0..n]: the ends of n intervals from start to end whose lengths
// grow by ratio (0 counts as 1, a negative r as -1/r). n below 1 writes
// points[0] = start only.
void equal_ratio_division(double start, double end, int n, double ratio, double *points);
// The same with lengths proportional to the n weights, in a new array of
// n + 1 doubles (label "division") the caller frees; weights adding up to
// zero stop the run.
double *given_ratio_division(double start, double end, int n, const double *weights);

#endif
