// mesh/second_order.h
// Second-order nodal functions over first-order edge functions: a node in
// the middle of every edge of the elements that carry nodal unknowns, and
// those elements switched to the quadratic kinds of their element kinds.
#ifndef ZENDREL_MESH_SECOND_ORDER_H
#define ZENDREL_MESH_SECOND_ORDER_H

struct _MESHED_MODEL;

// Adds the mid-nodes to one mesh whose edges are built, numbered from the
// next whole thousand above its largest node number, and converts its
// elements; a following rotor mesh is renumbered above the new numbers.
void convert_to_second_order(_MESHED_MODEL *model);

#endif
