// model/mesh.h
// The mesh records: nodes, edges, volume, surface and gap elements, and the
// periodic-partner links of nodes and edges. Flags live in bit fields of
// small flag bytes so that the records stay small; the mesh dump writes and
// reads each flag as its own field, so the bit positions are free. The
// coincidence tests and the element geometry rely on x, y, z leading _NODE
// and on start, end leading _EDGE.
#ifndef ZENDREL_MODEL_MESH_H
#define ZENDREL_MODEL_MESH_H

#include <cstdint>

struct _V_ELEMENT_TYPE;
struct _S_ELEMENT_TYPE;
struct _POTENTIAL;
struct _MAT_PROPERTY;
struct _SMAT_PROPERTY;
struct _NODE;
struct _EDGE;

// One periodic partner: the partner node or edge, the periodic condition's
// two-bit index and, on node links, 1 from a source node to its image and 0
// from an image back to its source (edge links always 0).
struct _CYCLIC_LINK {
   union {
      _NODE *node;
      _EDGE *edge;
   } partner;
   unsigned index : 2;
   unsigned sign : 1;
};

// At most one link per condition index and three in all.
struct _CYCLIC_LINKS {
   _CYCLIC_LINK *links;
   unsigned      no_links : 2;
};

struct _NODE {
   double         x, y, z;     // m
   int            number;      // from the mesh file, plus the mesh's node number offset
   _POTENTIAL    *potential;   // null until the unknowns are numbered
   _CYCLIC_LINKS *cyclic;      // null without periodic partners
   // flags
   unsigned char eps : 1;        // of a material with a permittivity, displacement currents on
   unsigned char cnd : 1;        // of a conductor
   unsigned char Bn0 : 1;        // on a fixed-normal-flux boundary
   unsigned char Ht0 : 1;        // on a fixed-tangential-field boundary
   unsigned char bnd : 1;        // on the outer boundary
   unsigned char int_code : 2;   // the `int` code: reduced region across a region interface
   // flags2
   unsigned char total_mark : 1;   // of the extended total-potential region
   unsigned char gap : 1;          // of a gap surface element
   unsigned char gap_rim : 1;      // on the rim of a gap surface
   unsigned char gap_reserved : 1;
   unsigned char temperature_node : 1;
   unsigned char thermal_mark : 1;
   unsigned char deformed : 1;   // of a deforming region
   // flags3
   unsigned char regular : 1;      // of a regular layered mesh
   unsigned char mesh_index : 3;
   int           slide;          // sliding face number, 0 when none
   int           nonconformal;   // kept by the non-conformal faces
   unsigned char eps_extra : 1;  // carried beside eps by the mesh dump only
};

struct _EDGE {
   _NODE         *start;       // the edge runs from start to end
   _NODE         *end;
   int            number;      // 1 .. no_edges within its mesh
   _POTENTIAL    *potential;   // null until the unknowns are numbered
   _EDGE         *next;        // the mesh's edge chain while the topology is built
   _CYCLIC_LINKS *cyclic;      // null without periodic partners
   // flags
   unsigned char cnd : 1;
   unsigned char Bn0 : 1;
   unsigned char bnd : 1;
   unsigned char int_code : 2;   // the `int` code, as for nodes
   unsigned char total : 1;      // of the total-potential region
   unsigned char tree : 1;       // tree edge of the gauge
   unsigned char regular_contact : 1;
   // flags2
   unsigned char nonconformal_edge : 1;
   int           slide;          // sliding face number, 0 when none
   int           nonconformal;
   // flags3
   unsigned char high_order_boundary : 1;
};

struct _V_ELEMENT {
   int              number;       // from the mesh file, plus the mesh's element number offset
   _V_ELEMENT_TYPE *type;
   _NODE          **nodes;        // in the kind's node order
   _EDGE          **edges;        // in the kind's edge order; null without edge unknowns
   uint64_t         directions;   // bit j set: local edge j runs from its edge's start to end
   union {   // one slot: the mesh file's material id until the materials are bound
      int            material_id;
      _MAT_PROPERTY *material;
   };
   double          *center;        // 3 doubles, m
   double          *temperature;   // the pair of temperatures, null without
   double           volume;        // m^3
   unsigned char    sliding : 1;     // an edge on a sliding face
   unsigned char    mesh_index : 3;
   unsigned char    rgn : 2;         // potential-region code of the material, 0 total
   unsigned char    interface : 1;   // reduced region with an edge on a region interface
};

// The property of a surface element.
typedef int S_ELEMENT_PROPERTY_TYPE;
enum {
   S_NO_PROPERTY = 0,
   S_GENERATED = 1,   // made from a face, as the mesh dump reads it back
   S_IMPEDANCE = 2,
   S_GAP = 4,
   S_THIN_CONDUCTOR = 5,
};

struct _S_ELEMENT {
   int                     number;
   S_ELEMENT_PROPERTY_TYPE property;
   union {   // the surface material for properties 2, 4 and 5 once bound;
             // before that, or for other properties, the mesh file's id or a
             // generated element's region code
      int             material_id;
      _SMAT_PROPERTY *material;
   };
   _S_ELEMENT_TYPE        *type;
   _NODE                 **nodes;        // in the kind's node order
   _EDGE                 **edges;        // null without edge unknowns
   uint32_t                directions;   // as for volume elements
   double                 *center;       // 3 doubles, m, where set
   double                  area;         // m^2, where set
   _S_ELEMENT             *next;         // while generated elements form a chain
};

// A gap element on a gap surface element, with the volume elements and
// their face nodes on its two sides (side 2 first).
struct _GAP_ELEMENT {
   _S_ELEMENT    *s_element;
   _V_ELEMENT    *v_element1, *v_element2;   // null when the side has none
   _NODE        **nodes2, **nodes1;
   unsigned char  direction1 : 1;
   unsigned char  direction2 : 1;
   unsigned char  face1 : 3;
   unsigned char  face2 : 3;
   unsigned char  orientation1 : 2;
   unsigned char  orientation2 : 2;
};

// A straight line from (x0, y0, z0) to (x1, y1, z1), m.
struct LINE {
   double x0, y0, z0, x1, y1, z1;
};

// The material slots hold plain ints before binding (and, on generated
// surface elements, always); these keep the conversion in one place.
inline int material_id_of(const _V_ELEMENT *e) { return e->material_id; }
inline void set_material_id(_V_ELEMENT *e, int id) {
   e->material = nullptr;   // clears the whole slot before the id goes in
   e->material_id = id;
}
inline int material_code_of(const _S_ELEMENT *e) { return e->material_id; }
inline void set_material_code(_S_ELEMENT *e, int code) {
   e->material = nullptr;
   e->material_id = code;
}

// Bit j of an element's edge directions.
inline int edge_direction(const _V_ELEMENT *e, int j) { return (int)(e->directions >> j & 1u); }
inline int edge_direction(const _S_ELEMENT *e, int j) { return (int)(e->directions >> j & 1u); }

#endif
