// mesh/periodic_faces.h
// The faces that periodic and anti-periodic conditions pair, and the links
// they leave on nodes and edges: a source node and its image link each
// other, a source edge links its image, and the unknown numbering later
// makes each pair share one unknown.
#ifndef ZENDREL_MESH_PERIODIC_FACES_H
#define ZENDREL_MESH_PERIODIC_FACES_H

struct _CYCLIC;
struct _EDGE;
struct _FACE;
struct _NODE;

// The surface codes of a pair's two faces, added to the mesh's code base.
enum { CODE_PERIODIC_SOURCE = 21, CODE_PERIODIC_IMAGE = 22 };

// The image of a point under the condition. A half-turn rotation turns only
// the points on one side of its separating plane; the others are their own
// images. Nothing is written for a type outside the five kinds.
void cyclic_position_of_point(const _CYCLIC *condition, const double p[3], double image[3]);
void cyclic_position_of_node(const _CYCLIC *condition, const _NODE *node, double image[3]);
// Two points coincide when their squared distance is below the squared
// judgement distance.
bool same_position(const double p[3], const double q[3]);

// Pairs the open faces under one condition. For each face A in list order
// the partner is the first face after it whose corners are the images of
// A's (A is the source) or whose images are A's corners (the partner is).
// Both faces move from the open list (linked by next and previous) to the
// front of the boundary-surface list (linked by next), the source with code
// boundary_id + 21 and then the image with + 22; the pair's nodes and edges
// are linked. The open-face index by corner is not kept up to date.
void find_periodic_faces(const _CYCLIC *condition, _FACE **open_faces, _FACE **boundary_faces,
                         int boundary_id);
// Links the nodes and edges of one face pair and moves each image node
// exactly onto its source's image; direction +1 when face_b holds the
// images of face_a, -1 the other way.
void set_related_nodes_and_edges(const _CYCLIC *condition, const _FACE *face_a,
                                 const _FACE *face_b, int direction);

// The image of an edge under condition index (its position in cyclics), or
// null. With orientation, +1 when the image runs from the image of start to
// the image of end, -1 the other way; an image edge that joins neither way
// is a broken pairing and stops the run (exit 999).
_EDGE *get_cyclic_edge(const _EDGE *edge, int index, int *orientation);

#endif
