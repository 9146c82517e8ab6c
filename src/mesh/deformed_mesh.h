// mesh/deformed_mesh.h
// The nodes of deforming regions: which nodes move with each motion, their
// two end positions (the mesh as read at POSITION0, "deform_mesh" at
// POSITION1), and the node positions for the motions' present positions.
#ifndef ZENDREL_MESH_DEFORMED_MESH_H
#define ZENDREL_MESH_DEFORMED_MESH_H

struct _V_ELEMENT;
struct _NODE;

// The moving mark of every node: of a rigid or deforming element and of no
// fixed one.
void set_deform_motion_to_nodes(int no_v_elements, _V_ELEMENT *v_elements, int no_nodes,
                                _NODE *nodes);
// The node lists of every motion and their positions from "deform_mesh";
// needs the moving marks. A listed node the file does not give stops the
// run.
void read_deformed_nodes(int no_v_elements, _V_ELEMENT *v_elements, int no_nodes, _NODE *nodes);
// Every listed node to the present motion positions; the element centres
// follow. A deforming element turned inside out stops the run.
void set_deformed_node_position(int no_v_elements, _V_ELEMENT *v_elements, int no_nodes,
                                _NODE *nodes);
// Where listed node i of record d lies at POSITION0, in global x, y, z.
struct _DEFORMED_MESH;
void deformed_node_reference(const _DEFORMED_MESH *d, int i, double xyz[3]);

// The nodes back where the mesh put them, and the lists freed.
void free_deformed_mesh();

#endif
