// mesh/thin_elements.h
// Thin elements: in the materials of the thin-element card, each pair of
// long edges lying close together in a flat hexahedron or prism shares one
// extra edge unknown; pairs that share edges, through neighbouring
// elements, form one group and one unknown.
#ifndef ZENDREL_MESH_THIN_ELEMENTS_H
#define ZENDREL_MESH_THIN_ELEMENTS_H

struct _V_ELEMENT;
struct _EDGE;

// Forms the groups over the elements and the edge array, gives each group
// one unknown after last (beside the edges' own) and returns the new
// highest number. A group holding an edge without an edge unknown of its
// own makes none. Groups reach across the faces of the first periodic
// condition.
int add_unkowns_to_thin_elements(int no_v_elements, _V_ELEMENT *v_elements, int no_edges,
                                 _EDGE *edges, int last);

#endif
