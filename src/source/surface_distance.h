// source/surface_distance.h
// The distance from a point to the front of a bounding surface of an
// SDEFCOIL part: the smallest positive distance to the triangles of the
// surface's elements (a triangular element is one triangle, any other two),
// each triangle seen only from the side its node order turns its normal
// to. The surface is held in a bounding-volume tree of its triangles, so a
// query visits only the triangles whose boxes could still beat the best
// distance found; every triangle that could is measured, so the result is
// that of measuring them all, bit for bit.
#ifndef ZENDREL_SOURCE_SURFACE_DISTANCE_H
#define ZENDREL_SOURCE_SURFACE_DISTANCE_H

struct _S_ELEMENT;
struct _SURFACE_TREE;

// No triangle has the point strictly in front of it.
const double NO_DISTANCE = 999999.0;
// The point lies behind the triangle.
const double BEHIND_TRIANGLE = -999999.0;

// The distance from p to the triangle (a, b, c) seen from its front, the
// side (b - a) x (c - a) points to; BEHIND_TRIANGLE when p lies further
// than distance_for_judgement behind its plane. Within the sides the
// height above the plane (negative slightly behind it), beyond them the
// distance to the nearest side or corner, the sides widened by
// distance_for_judgement.
double distance_s_element_point(const double *a, const double *b, const double *c,
                                const double *p);

// The tree of the triangles of `elements` (the pointers are read now and
// not kept); an empty surface gives a tree that finds nothing.
_SURFACE_TREE *build_surface_tree(_S_ELEMENT *const *elements, int no_elements);
void           free_surface_tree(_SURFACE_TREE **tree);
// The smallest value of distance_s_element_point over the triangles that is
// above 0, or NO_DISTANCE.
double distance_to_surface(const _SURFACE_TREE *tree, const double *p);
// distance_to_surface of each of n points (x, y, z each) into out: taken
// along a space-filling curve and shared among the threads; each value is
// the one a lone query gives.
void distances_to_surface(const _SURFACE_TREE *tree, int n, const double *points, double *out);
// The same by measuring every triangle in element order, for comparison.
double distance_to_surface_by_every_triangle(_S_ELEMENT *const *elements, int no_elements,
                                             const double *p);

#endif
