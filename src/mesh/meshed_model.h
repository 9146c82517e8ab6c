// mesh/meshed_model.h
// The set of meshes of a run: one mesh, or a stator mesh and its rotor
// meshes, chained in array order.
#ifndef ZENDREL_MESH_MESHED_MODEL_H
#define ZENDREL_MESH_MESHED_MODEL_H

struct _NODE;
struct _EDGE;
struct _V_ELEMENT;
struct _S_ELEMENT;
struct _GAP_ELEMENT;
struct _MOTION;

struct _MESHED_MODEL {
   _MESHED_MODEL *next;   // null for the last mesh
   char          *name;
   int            no_nodes;
   int            min_node_no, max_node_no;
   int            no_edges;
   int            no_v_elements;
   int            no_input_s_elements;
   int            min_element_no, max_element_no;
   int            no_s_elements;
   _NODE         *nodes;
   _EDGE         *edges;
   _V_ELEMENT    *v_elements;
   _S_ELEMENT    *input_s_elements;
   _S_ELEMENT    *s_elements;
   int            no_impedance_elements, no_thin_conductor_elements, no_gap_elements;
   _GAP_ELEMENT  *gap_elements;
   int            no_coincident_nodes;
   _NODE        **coincident_nodes;
   _NODE         *new_gap_nodes;
   _NODE        **node_pointer_block;
   _EDGE        **edge_pointer_block;
   void          *potential_pointer, *variable_pointer;
   double        *center_block;
   int            node_no_offset;
   int            element_no_offset;
   unsigned       mesh_index : 3;
   _MOTION       *motion;
   void          *gap_node_list, *gap_linkable_buffer, *gap_node_buffer;
};

extern _MESHED_MODEL *global_model, *stator_model, *rotor_model;

// Allocates the set of meshes of the run, named and chained, and sets the
// three globals; the meshes are empty until the mesh input fills them.
_MESHED_MODEL *set_meshed_model();

#endif
