// mesh/surface_element.h
// Faces of volume elements seen as surface elements: the face record the
// surface build works with, the constructor of a surface element on a face,
// the readers of a face's nodes and edges in either direction, and the
// comparisons of faces and surface elements by their corners.
#ifndef ZENDREL_MESH_SURFACE_ELEMENT_H
#define ZENDREL_MESH_SURFACE_ELEMENT_H

#include "model/mesh.h"

// Which of a kind's two face tables reads a face: the order whose
// right-hand normal points into the element, or out of it.
typedef int FACE_DIRECTION;
enum { FACE_INWARD = 0, FACE_OUTWARD = 1 };

// One element face. Two elements that share a face list its corners in
// opposite cyclic orders.
struct _FACE {
   _FACE           *next, *previous;   // links of the list that holds the face
   _NODE           *corners[4];        // outward order; as many as the kind has corners
   _EDGE           *edges[4];          // outward order; only where a face set needs them
   _S_ELEMENT_TYPE *kind;
   _V_ELEMENT      *element;
   int              face_index;   // in the element's kind, from 0
   int              code;         // the surface code, offset by the mesh's code base
   unsigned         mesh_index : 3;
};

// A surface element on face `face` of the element, read in `direction`:
// kind, nodes, edges with their direction bits (no edges when the element
// has none); every other field 0. With allocate 1 the node and edge lists
// come from the surface-element pools; with 0 they are shared slots that the
// next such call overwrites.
_S_ELEMENT make_s_element(const _V_ELEMENT *element, int face, FACE_DIRECTION direction,
                          int allocate);
// A zeroed element from the surface-element pool with its lists sized by kind.
_S_ELEMENT *allocate_s_element(_S_ELEMENT_TYPE *kind);

// All nodes (or the corners only) of the face, from table position start on,
// wrapping around; returns the face kind.
_S_ELEMENT_TYPE *set_surface_nodes(const _V_ELEMENT *element, int face, int start,
                                   FACE_DIRECTION direction, _NODE **out);
_S_ELEMENT_TYPE *set_surface_vertecs(const _V_ELEMENT *element, int face, int start,
                                     FACE_DIRECTION direction, _NODE **out);
// The face's edges in table order and their number; 0 when the element has
// no edges. The signs are +1 where the face edge runs along its edge.
int get_surface_edges(const _V_ELEMENT *element, int face, FACE_DIRECTION direction,
                      _EDGE **out);
int get_surface_edges_with_directions(const _V_ELEMENT *element, int face,
                                      FACE_DIRECTION direction, _EDGE **out, int *signs);

// 1 when the corners, of a kind with as many corners as the face's, are the
// face's corners in the opposite cyclic order.
int face_coinside(_NODE *const *nodes, const _S_ELEMENT_TYPE *kind, const _FACE *face);
// 1 when both have one kind and b's corners follow a's in the same cyclic order.
int s_element_coinside(const _S_ELEMENT *a, const _S_ELEMENT *b);
int s_element_coinside_with_v_element_surface(const _S_ELEMENT *element_s,
                                              const _V_ELEMENT *element_v, int face,
                                              FACE_DIRECTION direction);
// 0 unless the kinds agree and a's first corner is b's corner i; then 1 with
// offset i when a follows b in the same cyclic order, -1 with offset 0 (i = 0)
// or n - i when in the opposite order, else 0.
int same_surface_verteces(_NODE *const *nodes_a, const _S_ELEMENT_TYPE *kind_a,
                          _NODE *const *nodes_b, const _S_ELEMENT_TYPE *kind_b, int *offset);
int same_s_element_and_surface_nodes(const _S_ELEMENT *element_s, _NODE *const *nodes,
                                     const _S_ELEMENT_TYPE *kind, int *offset);
// The same with the element's corners replaced by their images under the
// first periodic condition; 0 when a corner has none.
int same_s_element_and_surface_nodes_in_cyclic(const _S_ELEMENT *element_s, _NODE *const *nodes,
                                               const _S_ELEMENT_TYPE *kind, int *offset);

#endif
