// element/element_types.h
// The element kinds: 14 volume and 8 surface kind records, filled once at
// start-up after the element orders are known, registered in id order and
// read-only afterwards apart from their element counters. Every element of a
// mesh points at one of them and reaches its functions, tables, Gauss slot
// and file codes through it.
#ifndef ZENDREL_ELEMENT_ELEMENT_TYPES_H
#define ZENDREL_ELEMENT_ELEMENT_TYPES_H

#include "element/gauss.h"

struct _V_ELEMENT;
struct _S_ELEMENT;

// Volume functions at the local point (xi, eta, zeta). X is the inverse
// Jacobian: row a is the global gradient of local coordinate a.
typedef void (*V_SHAPE_FUNCTIONS)(double xi, double eta, double zeta, double *N);
typedef void (*V_LOCAL_GRADIENTS)(double xi, double eta, double zeta, double (*dN)[3]);
typedef void (*V_EDGE_FUNCTIONS)(double xi, double eta, double zeta, const double X[3][3],
                                 double (*W)[3]);
// Surface functions at (s, t), in local components.
typedef void (*S_SHAPE_FUNCTIONS)(double s, double t, double *N);
typedef void (*S_LOCAL_GRADIENTS)(double s, double t, double (*dN)[2]);
typedef void (*S_EDGE_FUNCTIONS)(double s, double t, double (*W)[2]);
typedef void (*S_EDGE_ROTATIONS)(double s, double t, double *R);

// Hooks whose work belongs to other parts of the system.
typedef void (*ELMCUR_T_POTENTIAL)(int face_a, int face_b, double *t);
// The two element-matrix slots: h, c, e and hi with their lengths, and the
// reduced-region matrix; 0 after reporting a non-positive volume, else 1.
typedef int (*V_ELEMENT_MATRIX)(_V_ELEMENT *element, double *h, double *c, double *e, double *hi,
                                int *nh, int *nc, int *ne, int *nhi);
typedef int (*V_ELEMENT_OMEGA_MATRIX)(_V_ELEMENT *element, double *K, int *n);
typedef void (*S_TO_V_ELEMENT_LOCAL)(int face, double s, double t, double *local);
typedef void (*ROTATION_LOCAL)(int shift, double s, double t, double *s2, double *t2);
typedef int (*LONG_EDGE_PAIR)(const double *edge_lengths, int candidate, int *edge_a,
                              int *edge_b);

struct _S_ELEMENT_TYPE;

struct _V_ELEMENT_TYPE {
   int                     id;   // index in V_ELEMENT_TYPE_SET; stored in meshes and dumps
   int                     no_nodes;
   int                     no_edges;
   int                     no_faces;
   GAUSSN                **gauss;   // the shape's slot: read the table through it at each use
   const char             *short_name;
   const char             *name;
   const double           *center;                   // 3 local coordinates
   const double          (*node_local_coordinates)[3];
   V_SHAPE_FUNCTIONS       nodal_shape_functions_fn;
   V_SHAPE_FUNCTIONS       geometry_shape_functions_fn;
   V_LOCAL_GRADIENTS       local_gradients_fn;
   V_EDGE_FUNCTIONS        edge_shape_functions_fn;
   V_EDGE_FUNCTIONS        rotations_fn;
   ELMCUR_T_POTENTIAL      ELMCUR_T_potential;       // null when the kind has none
   const int             (*edge_nodes)[2];           // 1-based start and end node
   _S_ELEMENT_TYPE       **s_element_types;          // kind of each face
   const short *const     *inward_surface_nodes;     // per face, normal into the element
   const short *const     *outward_surface_nodes;
   const short *const     *inward_surface_edges;     // per face, signed element edges
   const short *const     *outward_surface_edges;
   const int              *KORVA_nodes;
   V_ELEMENT_MATRIX        v_element_matrix;
   V_ELEMENT_OMEGA_MATRIX  vematrix_in_Omega_region;
   S_TO_V_ELEMENT_LOCAL    s_to_v_element_local;
   int                     IDEAS_type;       // 0 = none
   int                     FEMAP_topology;
   int                     KORVA_type;       // dimension x 100 + node count
   const int              *NASTRAN_nodes;
   const int              *FEMAP_nodes;      // 0 = empty slot
   const int              *MERIX_nodes;
   int                     edge_order;       // 1 Whitney, 2 second order
   int                     no_post_nodes;
   int                     count;            // elements of this kind in the current model
   _V_ELEMENT_TYPE        *linear_type;
   _V_ELEMENT_TYPE        *quadratic_type;   // null when none
   const short            *mid_node;         // per edge, mid-node in the quadratic kind; or null
   int                     no_long_edge_pairs;
   LONG_EDGE_PAIR          long_edge_pair;
};

struct _S_ELEMENT_TYPE {
   int                id;   // index in S_ELEMENT_TYPE_SET
   int                no_nodes;
   int                no_edges;
   GAUSSN           **gauss;
   const char        *name;
   const double      *center;   // 2 local coordinates
   const double     (*node_local_coordinates)[2];
   S_SHAPE_FUNCTIONS  nodal_shape_functions_fn;
   S_LOCAL_GRADIENTS  local_gradients_fn;
   S_EDGE_FUNCTIONS   local_edge_functions_fn;
   S_EDGE_ROTATIONS   rotation_functions_fn;
   ROTATION_LOCAL     rotation_local;
   const int        (*edge_nodes)[2];
   const int         *node_to_node;   // row k (from 1) at (k - 1) * no_nodes
   const int         *edge_to_edge;   // row k at (k - 1) * no_edges
   const int         *KORVA_nodes;
   short              no_corners;
   int                IDEAS_type;
   int                KORVA_type;
   int                FEMAP_topology;
   const int         *FEMAP_nodes;
   const int         *MERIX_nodes;
   int                count;
   _S_ELEMENT_TYPE   *linear_type;
   _S_ELEMENT_TYPE   *quadratic_type;
   const short       *mid_node;
};

const int MAX_ELEMENT_TYPES = 20;
extern _V_ELEMENT_TYPE *V_ELEMENT_TYPE_SET[MAX_ELEMENT_TYPES];
extern _S_ELEMENT_TYPE *S_ELEMENT_TYPE_SET[MAX_ELEMENT_TYPES];
extern int NO_OF_V_ELEMENT_TYPES, NO_OF_S_ELEMENT_TYPES;

extern _V_ELEMENT_TYPE *const HEXA_N8E12, *const HEXA_N20E12, *const HEXA_N20E36,
    *const HEXA_N27E54, *const PRISM_N6E9, *const PRISM_N15E9, *const TETRA_N4E6,
    *const TETRA_N10E6, *const TETRA_N10E18, *const TETRA_N10E24, *const PYRAMID_N5E8,
    *const PYRAMID_N5E8_PH, *const PYRAMID_N13E8, *const PYRAMID_N13E8_PH;
extern _S_ELEMENT_TYPE *const QUAD_N4E4, *const QUAD_N8E4, *const QUAD_N8E10, *const QUAD_N9E12,
    *const TRIANGLE_N3E3, *const TRIANGLE_N6E3, *const TRIANGLE_N6E6, *const TRIANGLE_N6E9;

// The kinds the mesh readers and generators give to new elements.
extern _V_ELEMENT_TYPE *const HEXA_LINEAR;
extern _V_ELEMENT_TYPE *HEXA_QUAD, *PRISM_QUAD, *TETRA_QUAD, *PYRAMID_QUAD, *PYRAMID_QUAD_PH;
extern _S_ELEMENT_TYPE *QUAD_QUAD, *TRIANGLE_QUAD;

// The element orders and higher-order edge choice of the control input,
// set before the kinds are.
extern int order_of_node_shape_functions, order_of_edge_shape_functions;
extern int high_order_element_edge_type;

// Fill and register the kinds and choose the current kinds from the orders;
// each runs once, later calls return at once. The volume set-up sets up the
// surface kinds first.
void set_v_element_types();
void set_s_element_types();

// The registered kind, first match in id order; null when none.
_V_ELEMENT_TYPE *get_v_element_type_of_id(unsigned id);
_S_ELEMENT_TYPE *get_s_element_type_of_id(unsigned id);
_V_ELEMENT_TYPE *get_v_element_type_of_FEMAP_topology(unsigned code);
_V_ELEMENT_TYPE *get_v_element_type_of_KORVA_type(unsigned code);
const char      *get_v_element_type_short_name(const _V_ELEMENT_TYPE *type);

// Zero every registered kind's count, then count the kinds of the elements.
void count_no_of_v_element_type(int n, const _V_ELEMENT *elements);
void count_no_of_s_element_type(int n, const _S_ELEMENT *elements);

// The thin-element pair test of kinds without candidates: never a pair.
int long_edge_pair_default(const double *edge_lengths, int candidate, int *edge_a, int *edge_b);

#endif
