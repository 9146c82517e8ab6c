// model/meshed_model.h
// The set of meshes of a run (one mesh, or a stator mesh and its rotor
// meshes, chained in array order) and the flat current-mesh globals through
// which the topology and every later loop reach the mesh being worked on.
#ifndef ZENDREL_MODEL_MESHED_MODEL_H
#define ZENDREL_MODEL_MESHED_MODEL_H

#include "model/mesh.h"

struct _MOTION;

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

#endif
