// mesh/plane.h
// Symmetry planes: the plane record and list, the reader of a plane-list card,
// and the tests whether a point, node, edge, surface element or node set lies
// on a plane or on one of a list. A point lies on a plane when its squared
// residual is strictly below distance_for_judgement2; planes read from the
// control input carry a unit normal, so the residual is a distance in metres.
#ifndef ZENDREL_MESH_PLANE_H
#define ZENDREL_MESH_PLANE_H

struct _FFILE;
struct _NODE;
struct _EDGE;
struct _S_ELEMENT;

struct _PLANE {
   double CX, CY, CZ, C;   // CX x + CY y + CZ z + C = 0
};

struct _PLANES {
   int     no_planes;
   _PLANE *planes;   // no_planes planes; null when none
};

// The symmetry-plane lists of the boundary conditions; null when none.
extern _PLANES *Bn0_planes;
extern _PLANES *Ht0_planes;

_PLANE  *create_plane(const double normal[3], double C);
// Appends a plane, stored unchanged; a null list becomes a new list.
_PLANES *add_plane(_PLANES *list, double CX, double CY, double CZ, double C);
// Reads the count card (count >= 0) and count plane cards "CX CY CZ C" for
// the plane CX x + CY y + CZ z = C, stored with a unit normal. A plane card
// with a zero normal is a card error, since such a plane could match nothing.
_PLANES *read_planes(_FFILE *file, const char *title);
void     free_planes(_PLANES **list);

bool point_on_plane(const double point[3], const _PLANE *plane);
bool node_on_plane(const _NODE *node, const _PLANE *plane);
bool edge_on_plane(const _EDGE *edge, const _PLANE *plane);
bool s_element_on_plane(const _S_ELEMENT *element, const _PLANE *plane);   // first min(n, 4) nodes
bool surface_nodes_on_plane(_NODE *const *nodes, int n, const _PLANE *plane);

// The first plane of the list that passes, or null; a null list gives null.
_PLANE *point_on_planes(const double point[3], const _PLANES *list);
_PLANE *node_on_planes(const _NODE *node, const _PLANES *list);
_PLANE *findPlaneWithEdge(const _PLANES *list, const _EDGE *edge);
_PLANE *s_element_on_planes(const _S_ELEMENT *element, const _PLANES *list);
_PLANE *surface_nodes_on_planes(_NODE *const *nodes, int n, const _PLANES *list);

#endif
