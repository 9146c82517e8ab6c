// mesh/mesh.h
// The mesh records as the rest of the system sees them. Only the fields that
// other folders read so far are here, in their final order; the mesh model
// adds its own fields after or between these without reordering them. The
// coincidence tests and the element geometry rely on x, y, z leading _NODE.
#ifndef ZENDREL_MESH_MESH_H
#define ZENDREL_MESH_MESH_H

#include <cstdint>

struct _V_ELEMENT_TYPE;
struct _S_ELEMENT_TYPE;
struct _MAT_PROPERTY;
struct _SMAT_PROPERTY;

struct _NODE {
   double x, y, z;   // m
   int    number;    // from the mesh file, plus the mesh's node number offset
};

struct _EDGE {
   _NODE *start;   // the edge runs from start to end
   _NODE *end;
};

struct _V_ELEMENT {
   int              number;       // from the mesh file, plus the mesh's element number offset
   _V_ELEMENT_TYPE *type;
   _NODE          **nodes;        // in the kind's node order
   _EDGE          **edges;        // in the kind's edge order; null without edge unknowns
   uint64_t         directions;   // bit j set: edge j runs from start to end locally
   union {                        // one slot: the mesh file's id until material binding
      int            material_id;
      _MAT_PROPERTY *material;
   };
   struct {
      unsigned char sliding : 1;      // an edge on a sliding face
      unsigned char mesh_index : 3;
      unsigned char rgn : 2;          // potential region, copied from the material
      unsigned char interface : 1;    // in a potential region, with an edge on its interface
   } flags;
};

struct _S_ELEMENT {
   int              number;
   int              property;     // 2 impedance boundary, 4 gap surface, 5 thin conductor ...
   union {                        // one slot: the mesh file's id until material binding
      int             material_id;
      _SMAT_PROPERTY *material;
   };
   _S_ELEMENT_TYPE *type;
   _NODE          **nodes;        // in the kind's node order
   _EDGE          **edges;        // null without edge unknowns
   uint32_t         directions;   // as for volume elements
};

#endif
