// mesh/impedance_boundary.h
// Whether an open face of the current mesh lies on a surface-impedance
// boundary, asked face by face while the surfaces are built.
#ifndef ZENDREL_MESH_IMPEDANCE_BOUNDARY_H
#define ZENDREL_MESH_IMPEDANCE_BOUNDARY_H

struct _FACE;

// 1 when an impedance element of the current mesh's input covers the open
// face with its corners in the opposite cyclic order, else 0.
int on_impedance_boundary(const _FACE *face);
// Chains the impedance elements by their first node for a run of such
// questions over the current mesh; free_impedance_index ends it.
void index_impedance_elements();
void free_impedance_index();

#endif
