// mesh/meshed_model.h
// The set of meshes of a run (one mesh, or a stator mesh and its rotor
// meshes, chained in array order), the flat current-mesh globals through
// which the topology and every later loop reach the mesh being worked on,
// the pools pre-processing builds the meshes from, and the small node and
// mesh operations: motions, periodic links, on-axis and on-line tests.
#ifndef ZENDREL_MESH_MESHED_MODEL_H
#define ZENDREL_MESH_MESHED_MODEL_H

#include "mesh/mesh.h"

struct _MOTION;
struct _CYCLIC;
struct _BLOCKED_ARRAY_LIST;

struct _MESHED_MODEL {
   _MESHED_MODEL *next;   // null for the last mesh
   char          *name;
   int            no_nodes;   // after the dump is read back, gap nodes included
   int            min_node_no, max_node_no;
   int            no_edges;
   int            no_v_elements;
   int            no_input_s_elements;   // surface elements of the mesh file
   int            min_element_no, max_element_no;
   int            no_s_elements;         // generated surface elements
   _NODE         *nodes;
   _EDGE         *edges;              // the edge chain while built, an array once read back
   _V_ELEMENT    *v_elements;
   _S_ELEMENT    *input_s_elements;
   _S_ELEMENT    *s_elements;         // a chain while built, an array once read back
   int            no_impedance_elements, no_thin_conductor_elements, no_gap_elements;
   _GAP_ELEMENT  *gap_elements;
   int            no_coincident_nodes;   // nodes added by gap processing
   _NODE        **coincident_nodes;
   _NODE         *new_gap_nodes;
   _NODE        **node_pointer_block;   // the dump reader's blocks for this mesh
   _EDGE        **edge_pointer_block;
   void          *potential_pointer, *variable_pointer;
   double        *center_block;
   int            node_no_offset;      // added to a rotor mesh's node numbers
   int            element_no_offset;   // added to a rotor mesh's element numbers
   unsigned       mesh_index : 3;
   _MOTION       *motion;   // null when the mesh does not move
   void          *gap_node_list, *gap_linkable_buffer, *gap_node_buffer;
};

extern _MESHED_MODEL *global_model, *stator_model, *rotor_model;

// The current mesh. The topology points these at one mesh while it works
// on it; after the dump is read back the arrays of all meshes lie one after
// another, so a loop over them visits every mesh.
extern _NODE      *nodes;
extern _EDGE      *edges;
extern _V_ELEMENT *v_elements;
extern _S_ELEMENT *s_elements, *input_s_elements;
extern _GAP_ELEMENT *gap_elements;
extern int no_nodes, no_edges, no_v_elements, no_s_elements, no_input_s_elements;
extern int no_impedance_elements, no_thin_conductor_elements, no_gap_elements;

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
// high-frequency AC and transient runs with displacement currents.
int runs_with_displacement_currents();

_MOTION *get_motion_of_node(const _NODE *node);
_MOTION *get_motion_of_element(const _V_ELEMENT *element);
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
