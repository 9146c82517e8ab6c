// mesh/meshed_model.h
// The making of the set of meshes of a run, the pools pre-processing builds
// the meshes from, and the small node and mesh operations: motions,
// periodic links, on-axis and on-line tests. The records are in
// model/meshed_model.h.
#ifndef ZENDREL_MESH_MESHED_MODEL_H
#define ZENDREL_MESH_MESHED_MODEL_H

#include "model/meshed_model.h"

struct _MOTION;
struct _CYCLIC;
struct _BLOCKED_ARRAY_LIST;

// The pools of pre-processing: node and edge pointer slots of elements, edge
// records, element centres (3 doubles), surface-element records and their
// pointer slots, periodic-link records and link arrays. Created before the
// mesh input, freed after the dump is written; nothing in them is freed on
// its own.
extern _BLOCKED_ARRAY_LIST *v_element_nodes_list, *edge_pointers_buffer, *edges_block_list,
    *v_element_centers_list, *s_elements_block_list, *s_element_nodes_list,
    *s_element_edges_list, *cyclics_block_list, *cyclic_block_list;
void create_mesh_pools();
void free_mesh_pools();

// Allocates the set of meshes of the run, named and chained with their
// motions, and sets the three model globals; the meshes are empty until the
// mesh input fills them.
_MESHED_MODEL *set_meshed_model();

// Points the current-mesh arrays at model's and makes every count the sum
// over model and the meshes after it.
void get_global_mesh(_MESHED_MODEL *model);

// Frees the mesh's node, edge, volume- and surface-element arrays and the
// record itself (not for a mesh of the set, whose records are one array).
void meshed_model_free(_MESHED_MODEL *model);

// The number of volume elements over the chain from model on.
int total_no_v_elements(const _MESHED_MODEL *model);

// Runs whose nodes carry the permittivity mark and whose dumps carry it:
// high-frequency AC, transient runs with displacement currents and
// dielectric AC runs without member codes.
int runs_with_displacement_currents();

// Runs whose permittivity enters the edge-edge block as well: the
// high-frequency AC runs and dielectric AC runs without member codes, which
// form the same system T = H + j omega C - omega^2 E.
int permittivity_on_edges();

_MOTION *get_motion_of_node(const _NODE *node);
_MOTION *get_motion_of_element(const _V_ELEMENT *element);
// AC runs: the slip (SUBERI_S) of the rotor mesh an element belongs to, by
// which its conductors' terms are scaled (they see the field at s w); 1
// for any other element and in any other run.
double conductor_slip(const _V_ELEMENT *element);
// v turned by the rotation of the motion of the node's (element's) mesh;
// unchanged when that mesh does not turn.
void vector_rotation_at_node(double *v, const _NODE *node);
void vector_rotation_at_element(double *v, const _V_ELEMENT *element);
// The motion across the sliding surface: mesh 1's for a stator node,
// mesh 0's for any other.
_MOTION *get_stator_motion_of_node(const _NODE *node);

// 1 when the node lies on the z axis within the judgement distance.
int node_on_axis(const _NODE *node);
// Whether the node lies on the line; with half_line, only on the ray from
// the line's end nearer the origin through the other end.
int node_on_line(const _NODE *node, const LINE *line, int half_line);

// Periodic links, from the pools cyclics_block_list and cyclic_block_list;
// outside parallel regions only. add_cyclic_node keeps the first link of a
// condition index. get_cyclic_node takes sign 0 or 1, or 2 for either.
// add_cyclic_edge links a source edge to its image the same way (only the
// source edge links; the sign bit stays 0).
void   add_cyclic_node(_NODE *node, _NODE *partner, const _CYCLIC *condition, int sign);
void   add_cyclic_edge(_EDGE *edge, _EDGE *image_edge, const _CYCLIC *condition);
// The link of a node or edge for a condition index, or null.
const _CYCLIC_LINK *cyclic_link_of(const _CYCLIC_LINKS *record, int index);
_NODE *get_cyclic_node(const _NODE *node, int index, int sign);
void   set_cyclic_node(_NODE *node, _NODE *partner);

#endif
