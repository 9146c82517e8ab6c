// mesh/deformed_nodes.h
// The positions of the moving nodes at POSITION1 made from control
// volumes: coarse elements over each deforming region whose corners weigh
// 1 on the rigid part and 0 on the fixed part. A free node moves by the
// motion's displacement times the weight the control volume interpolates
// at it; rigid nodes move by the whole displacement. The result goes to
// "deform_mesh" (in the mesh unit) and, on request, to "deform.neu".
#ifndef ZENDREL_MESH_DEFORMED_NODES_H
#define ZENDREL_MESH_DEFORMED_NODES_H

struct _DEFORMED_MESH;
struct _NODE;

// The whole generation on the present mesh; leaves the moving marks.
void generate_deformed_nodes();

// The POSITION1 place of a free node with weight field `weight` (one per
// node, indexed like the node array): displacement is the motion's
// translation, or (0, a, 0) for a turn by a radians.
void get_deformed_position(const _DEFORMED_MESH *record, const _NODE *node,
                           const double *displacement, const double *weight, double *out);

#endif
