// mesh/coincidence.h
// Coincidence of points, nodes and edges within the model's judgement
// distance (also across the rotation of a rotating periodic model), and the
// crossing of two segments in the plane within that distance.
#ifndef ZENDREL_MESH_COINCIDENCE_H
#define ZENDREL_MESH_COINCIDENCE_H

#include "utility/my_math.h"   // MY_POINT

struct _NODE;
struct _EDGE;

// 1 when the points lie within distance_for_judgement, or when the first
// periodic condition is a rotation, the first motion rotates and q rotated by
// minus the periodic angle about z lies within it; else 0.
int nearly_equal_MY_POINTS(const MY_POINT *p, const MY_POINT *q);
int nearly_equal_NODE(const _NODE *p, const _NODE *q);

// 1 when f lies on e in the same direction, -1 when reversed, else 0.
int nearly_equal_EDGE(const _EDGE *e, const _EDGE *f);

// 1 and the crossing point in out when segment p1-p2 crosses segment p4-p3 in
// the x-y plane (z of out follows p1-p2), else 0, parallel segments included.
// The ends are widened by distance_for_judgement when use_judgement is not
// 0, else by 4.9e-15.
int cross_lineVSline2D(const MY_POINT *p1, const MY_POINT *p2, const MY_POINT *p3,
                       const MY_POINT *p4, MY_POINT *out, int use_judgement);

#endif
