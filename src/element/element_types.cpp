// element/element_types.cpp
// The only place the element kind records are filled. What a kind is made
// of is read from rows: its shape (faces, Gauss slot, reference nodes, face
// node readings), its nodal family, its edge family (functions, edge table,
// face edge readings, element-current hook) and its file orders. A kind
// whose edges are first-order takes all of these edge items from its
// first-order family. Set-up runs once on the main thread; afterwards only
// the counts change.
#include <algorithm>

#include "element/element.h"
#include "element/element_hooks.h"
#include "element/element_tables.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/processor_load.h"

// Both orders and the edge choice below are read during set-up, which runs once. A value assigned
// after set_v_element_types or set_s_element_types no longer changes the current kinds.
int order_of_node_shape_functions = 1, order_of_edge_shape_functions = 1;
// Read only when both orders are 2. Nonzero makes TETRA_N10E18 the current second-order
// tetrahedron, zero makes it TETRA_N10E24.
int high_order_element_edge_type = 0;

// Slots fill from the front, and a kind's slot index equals its id. The row tables must not hold
// more than MAX_ELEMENT_TYPES entries, because registration stores each record without comparing
// the count with that limit.
_V_ELEMENT_TYPE *V_ELEMENT_TYPE_SET[MAX_ELEMENT_TYPES];
_S_ELEMENT_TYPE *S_ELEMENT_TYPE_SET[MAX_ELEMENT_TYPES];
int NO_OF_V_ELEMENT_TYPES, NO_OF_S_ELEMENT_TYPES;

// The records live in static storage, so their addresses are fixed before set-up and the rows can
// point at each other's kinds. The array sizes must match the row tables, which name one record
// per row.
static _V_ELEMENT_TYPE v_records[14];
static _S_ELEMENT_TYPE s_records[8];

// The rows further down read these pointers in their own initialisers, so the handles must stay
// defined above them. The rows list the kinds in this same order, so a record's index here is also
// its id after set-up.
_V_ELEMENT_TYPE *const HEXA_N8E12 = &v_records[0], *const HEXA_N20E12 = &v_records[1],
                       *const HEXA_N20E36 = &v_records[2], *const HEXA_N27E54 = &v_records[3],
                       *const PRISM_N6E9 = &v_records[4], *const PRISM_N15E9 = &v_records[5],
                       *const TETRA_N4E6 = &v_records[6], *const TETRA_N10E6 = &v_records[7],
                       *const TETRA_N10E18 = &v_records[8], *const TETRA_N10E24 = &v_records[9],
                       *const PYRAMID_N5E8 = &v_records[10],
                       *const PYRAMID_N5E8_PH = &v_records[11],
                       *const PYRAMID_N13E8 = &v_records[12],
                       *const PYRAMID_N13E8_PH = &v_records[13];
_S_ELEMENT_TYPE *const QUAD_N4E4 = &s_records[0], *const QUAD_N8E4 = &s_records[1],
                       *const QUAD_N8E10 = &s_records[2], *const QUAD_N9E12 = &s_records[3],
                       *const TRIANGLE_N3E3 = &s_records[4], *const TRIANGLE_N6E3 = &s_records[5],
                       *const TRIANGLE_N6E6 = &s_records[6], *const TRIANGLE_N6E9 = &s_records[7];

_V_ELEMENT_TYPE *const HEXA_LINEAR = &v_records[0];
// These starting values stay in force when the node order is not 2, or when the edge order is
// neither 1 nor 2. HEXA_QUAD starts at HEXA_N20E36, and node order 2 with edge order 1 moves it to
// HEXA_N20E12.
_V_ELEMENT_TYPE *HEXA_QUAD = &v_records[2], *PRISM_QUAD = &v_records[5],
                *TETRA_QUAD = &v_records[7], *PYRAMID_QUAD = &v_records[12],
                *PYRAMID_QUAD_PH = &v_records[13];
// The starting surface kinds are QUAD_N8E4 and TRIANGLE_N6E3, the same pair that node order 2 with
// edge order 1 selects.
_S_ELEMENT_TYPE *QUAD_QUAD = &s_records[1], *TRIANGLE_QUAD = &s_records[5];

// One set of node orders can serve several kinds, since kinds that differ only in their edges are
// written alike. Surface rows leave NASTRAN null; register_s_kind does not copy it, and the
// surface record has no field for it.
struct _FILE_ORDERS {
   const int *KORVA, *NASTRAN, *FEMAP, *MERIX;
};

// ---- surface kinds ---------------------------------------------------------

struct _S_NODAL_FAMILY {
   S_SHAPE_FUNCTIONS shape;
   S_LOCAL_GRADIENTS gradients;
};
// The functions, rotations and edge table share one edge numbering and must be exchanged together.
// The row's no_edges has to fit the family: 4 for LQ_edges, 10 for QQ_edges, 12 for QQ2_edges, 3
// for LT_edges, 6 for QT_edges and 9 for QT2_edges.
struct _S_EDGE_FAMILY {
   S_EDGE_FUNCTIONS functions;
   S_EDGE_ROTATIONS rotations;
   const int (*edge_nodes)[2];
};

static const _S_NODAL_FAMILY LQ_nodes = {nodal_shape_functions_of_LQ, local_gradients_of_LQ};
static const _S_NODAL_FAMILY QQ_nodes = {nodal_shape_functions_of_QQ, local_gradients_of_QQ};
static const _S_NODAL_FAMILY QQ2_nodes = {nodal_shape_functions_of_QQ2, local_gradients_of_QQ2};
static const _S_NODAL_FAMILY LT_nodes = {nodal_shape_functions_of_LT, local_gradients_of_LT};
static const _S_NODAL_FAMILY QT_nodes = {nodal_shape_functions_of_QT, local_gradients_of_QT};

static const _S_EDGE_FAMILY LQ_edges = {local_edge_functions_of_LQ, rotation_functions_of_LQ,
                                        edge_nodes_of_LQ};
static const _S_EDGE_FAMILY QQ_edges = {local_edge_functions_of_QQ, rotation_functions_of_QQ,
                                        edge_nodes_of_QQ};
static const _S_EDGE_FAMILY QQ2_edges = {local_edge_functions_of_QQ2, rotation_functions_of_QQ2,
                                         edge_nodes_of_QQ2};
static const _S_EDGE_FAMILY LT_edges = {local_edge_functions_of_LT, rotation_functions_of_LT,
                                        edge_nodes_of_LT};
static const _S_EDGE_FAMILY QT_edges = {local_edge_functions_of_QT, rotation_functions_of_QT,
                                        edge_nodes_of_QT};
static const _S_EDGE_FAMILY QT2_edges = {local_edge_functions_of_QT2, rotation_functions_of_QT2,
                                         edge_nodes_of_QT2};

static const _FILE_ORDERS quad4_orders = {quad4_KORVA_nodes, nullptr, quad4_FEMAP_nodes,
                                          quad4_MERIX_nodes};
// QUAD_N9E12 shares these orders with the two eight-node quadrilaterals, as well as their codes
// 95, 208 and 5, so the file side does not distinguish it from them.
static const _FILE_ORDERS quad8_orders = {quad8_KORVA_nodes, nullptr, quad8_FEMAP_nodes,
                                          quad8_MERIX_nodes};
static const _FILE_ORDERS triangle3_orders = {triangle3_KORVA_nodes, nullptr,
                                              triangle3_FEMAP_nodes, triangle3_MERIX_nodes};
static const _FILE_ORDERS triangle6_orders = {triangle6_KORVA_nodes, nullptr,
                                              triangle6_FEMAP_nodes, triangle6_MERIX_nodes};

struct _S_KIND_ROW {
   _S_ELEMENT_TYPE       *kind;
   const char            *name;
   int                    no_nodes, no_edges, no_corners;
   // Selects the Gauss slot, centre, reference nodes and rotation function together, so these four
   // cannot be mixed between the two shapes.
   bool                   quadrilateral;
   const _S_NODAL_FAMILY *nodal;
   const _S_EDGE_FAMILY  *edges;
   // Flat tables whose row length is the kind's own node or edge count. With 10 edges, the row for
   // k = 3 starts at entry (3 - 1) * 10 = 20, so a table paired with the wrong count would be read
   // at shifted positions. The edge table therefore follows the edge family, and QUAD_N8E4 uses
   // the LQ one.
   const int             *node_to_node, *edge_to_edge;
   const _FILE_ORDERS    *orders;
   // The order here is IDEAS, KORVA, FEMAP, while a volume row puts FEMAP before KORVA. All are
   // plain ints, so swapped values would still compile.
   int                    IDEAS_type, KORVA_type, FEMAP_topology;
   // A first-order kind names itself as linear_type. quadratic_type is a fixed link to the kind
   // with first-order edges, such as QUAD_N4E4 to QUAD_N8E4, and does not follow QUAD_QUAD or
   // TRIANGLE_QUAD. It is null on second-order kinds.
   _S_ELEMENT_TYPE       *linear_type, *quadratic_type;
   // Set exactly on the rows that have a quadratic_type, and null on the others.
   const short           *mid_node;
};

// Row order fixes the ids, because registration numbers the kinds as it meets them. Inserting or
// moving a row renumbers the kinds after it.
static const _S_KIND_ROW s_rows[] = {
   {QUAD_N4E4, "QUAD_N4E4", 4, 4, 4, true, &LQ_nodes, &LQ_edges, node_to_node_LQ,
    edge_to_edge_LQ, &quad4_orders, 94, 204, 4, QUAD_N4E4, QUAD_N8E4, mid_node_of_LQ},
   {QUAD_N8E4, "QUAD_N8E4", 8, 4, 4, true, &QQ_nodes, &LQ_edges, node_to_node_QQ,
    edge_to_edge_LQ, &quad8_orders, 95, 208, 5, QUAD_N4E4, nullptr, nullptr},
   {QUAD_N8E10, "QUAD_N8E10", 8, 10, 4, true, &QQ_nodes, &QQ_edges, node_to_node_QQ,
    edge_to_edge_QQ, &quad8_orders, 95, 208, 5, QUAD_N4E4, nullptr, nullptr},
   {QUAD_N9E12, "QUAD_N9E12", 9, 12, 4, true, &QQ2_nodes, &QQ2_edges, node_to_node_QQ2,
    edge_to_edge_QQ2, &quad8_orders, 95, 208, 5, QUAD_N4E4, nullptr, nullptr},
   {TRIANGLE_N3E3, "TRIANGLE_N3E3", 3, 3, 3, false, &LT_nodes, &LT_edges, node_to_node_LT,
    edge_to_edge_LT, &triangle3_orders, 91, 203, 2, TRIANGLE_N3E3, TRIANGLE_N6E3,
    mid_node_of_L_Triangle},
   {TRIANGLE_N6E3, "TRIANGLE_N6E3", 6, 3, 3, false, &QT_nodes, &LT_edges, node_to_node_QT,
    edge_to_edge_LT, &triangle6_orders, 0, 206, 3, TRIANGLE_N3E3, nullptr, nullptr},
   {TRIANGLE_N6E6, "TRIANGLE_N6E6", 6, 6, 3, false, &QT_nodes, &QT_edges, node_to_node_QT,
    edge_to_edge_QT, &triangle6_orders, 0, 206, 3, TRIANGLE_N3E3, nullptr, nullptr},
   {TRIANGLE_N6E9, "TRIANGLE_N6E9", 6, 9, 3, false, &QT_nodes, &QT2_edges, node_to_node_QT,
    edge_to_edge_QT2, &triangle6_orders, 0, 206, 3, TRIANGLE_N3E3, nullptr, nullptr},
};

// Copies one row into its record and appends the record to the registry. The entries of the row's
// families and orders are copied as pointers, so the record reaches its tables without going back
// through the row.
static void register_s_kind(const _S_KIND_ROW &row) {
   _S_ELEMENT_TYPE *k = row.kind;
   // The count before the append is the index the record will get at the end of this function,
   // which keeps S_ELEMENT_TYPE_SET[id] equal to the record.
   k->id = NO_OF_S_ELEMENT_TYPES;
   k->no_nodes = row.no_nodes;
   k->no_edges = row.no_edges;
   // What is stored is the address of the slot, not the table it currently points at, so a table
   // put into the slot later is seen by the kind without registering it again.
   k->gauss = row.quadrilateral ? get_2d_gauss() : get_tri_gauss();
   k->name = row.name;
   k->center = row.quadrilateral ? quad_center : triangle_center;
   k->node_local_coordinates = row.quadrilateral ? quad_node_coordinates
                                                 : triangle_node_coordinates;
   k->nodal_shape_functions_fn = row.nodal->shape;
   k->local_gradients_fn = row.nodal->gradients;
   k->local_edge_functions_fn = row.edges->functions;
   k->rotation_functions_fn = row.edges->rotations;
   k->rotation_local = row.quadrilateral ? rotation_local_QUAD : rotation_local_TRIA;
   k->edge_nodes = row.edges->edge_nodes;
   k->node_to_node = row.node_to_node;
   k->edge_to_edge = row.edge_to_edge;
   k->KORVA_nodes = row.orders->KORVA;
   k->no_corners = (short)row.no_corners;
   k->IDEAS_type = row.IDEAS_type;
   k->KORVA_type = row.KORVA_type;
   k->FEMAP_topology = row.FEMAP_topology;
   k->FEMAP_nodes = row.orders->FEMAP;
   k->MERIX_nodes = row.orders->MERIX;
   k->count = 0;
   k->linear_type = row.linear_type;
   k->quadratic_type = row.quadratic_type;
   k->mid_node = row.mid_node;
   S_ELEMENT_TYPE_SET[NO_OF_S_ELEMENT_TYPES++] = k;
}

// The element orders must be set before the first call. All eight kinds are registered whatever
// the orders are; the orders only decide which of them QUAD_QUAD and TRIANGLE_QUAD name.
void set_s_element_types() {
   static bool done = false;
   if (done) return;
   // Set before the work, so a second call returns at once and cannot append the kinds twice.
   done = true;
   NO_OF_S_ELEMENT_TYPES = 0;
   for (const _S_KIND_ROW &row : s_rows) register_s_kind(row);
   if (order_of_node_shape_functions != 2) return;
   if (order_of_edge_shape_functions == 2) {
      QUAD_QUAD = QUAD_N8E10;
      TRIANGLE_QUAD = TRIANGLE_N6E9;
   } else if (order_of_edge_shape_functions == 1) {
      QUAD_QUAD = QUAD_N8E4;
      TRIANGLE_QUAD = TRIANGLE_N6E3;
   }
}

// ---- volume kinds ----------------------------------------------------------

struct _V_SHAPE {
   // Must equal the length of face_shapes, since registration reads one letter per face. It also
   // sizes the kind's face array.
   int                    no_faces;
   const char            *face_shapes;   // per face: 'Q' quadrilateral, 'T' triangle
   // Held as a function and called only during registration, so the shape tables do not need the
   // slot while static data is being initialised.
   GAUSSN              **(*slot)();
   const double          *center;
   const double         (*node_local_coordinates)[3];
   // Node lists per face, in the same face order as the letters in face_shapes. Reordering one
   // without the other would give a face the nodes of another.
   const short *const    *inward_nodes, *const *outward_nodes;
   S_TO_V_ELEMENT_LOCAL   s_to_v_element_local;
   // Only the tetrahedron brings its own function here; the other three shapes share
   // vematrix_in_Omega_region.
   V_ELEMENT_OMEGA_MATRIX vematrix_in_Omega_region;
};

static const _V_SHAPE hexahedron = {
   6, "QQQQQQ", get_3d_gauss, hexa_center, hexa_node_coordinates, hexa_inward_nodes_rows,
   hexa_outward_nodes_rows, s_to_v_element_local_HEXA, vematrix_in_Omega_region};
// Faces 0 and 1 are the triangles and faces 2 to 4 the quadrilaterals. The face node and face edge
// readings must follow this order.
static const _V_SHAPE prism = {
   5, "TTQQQ", get_prism_gauss, prism_center, prism_node_coordinates, prism_inward_nodes_rows,
   prism_outward_nodes_rows, s_to_v_element_local_PRISM, vematrix_in_Omega_region};
static const _V_SHAPE tetrahedron = {
   4, "TTTT", get_tetra_gauss, tetra_center, tetra_node_coordinates, tetra_inward_nodes_rows,
   tetra_outward_nodes_rows, s_to_v_element_local_TETRA, vematrix_in_Omega_region_tetra};
// Face 0 is the quadrilateral base and faces 1 to 4 are triangles, the reverse grouping of the
// prism.
static const _V_SHAPE pyramid = {
   5, "QTTTT", get_pyramid_gauss, pyramid_center, pyramid_node_coordinates,
   pyramid_inward_nodes_rows, pyramid_outward_nodes_rows, s_to_v_element_local_Pyramid,
   vematrix_in_Omega_region};

struct _V_NODAL_FAMILY {
   V_SHAPE_FUNCTIONS shape;
   V_LOCAL_GRADIENTS gradients;
};
struct _V_EDGE_FAMILY {
   V_EDGE_FUNCTIONS    functions, rotations;
   const int         (*edge_nodes)[2];
   // The face edge readings belong to the edge family rather than the shape, because they name
   // edges by the family's numbering. A hexahedron has separate readings for 12, 36 and 54 edges.
   const short *const *inward_edges, *const *outward_edges;
   // Null in QH2_edges, Q_tetra_edges and Q2_tetra_edges. A caller has to test the kind's pointer
   // before calling through it.
   ELMCUR_T_POTENTIAL  ELMCUR_T_potential;
};

static const _V_NODAL_FAMILY LH_nodes = {nodal_shape_functions_of_LH, local_gradients_of_LH};
static const _V_NODAL_FAMILY QH_nodes = {nodal_shape_functions_of_QH, local_gradients_of_QH};
static const _V_NODAL_FAMILY QH2_nodes = {nodal_shape_functions_of_QH2, local_gradients_of_QH2};
static const _V_NODAL_FAMILY LP_nodes = {nodal_shape_functions_of_LP, local_gradients_of_LP};
static const _V_NODAL_FAMILY QP_nodes = {nodal_shape_functions_of_QP, local_gradients_of_QP};
static const _V_NODAL_FAMILY L_tetra_nodes = {nodal_shape_functions_of_L_tetra,
                                              local_gradients_of_L_tetra};
static const _V_NODAL_FAMILY Q_tetra_nodes = {nodal_shape_functions_of_Q_tetra,
                                              local_gradients_of_Q_tetra};
static const _V_NODAL_FAMILY L_pyramid_nodes = {nodal_shape_functions_of_L_pyramid,
                                                local_gradients_of_L_pyramid};
static const _V_NODAL_FAMILY Q_pyramid_nodes = {nodal_shape_functions_of_Q_pyramid,
                                                local_gradients_of_Q_pyramid};

// Serves both HEXA_N8E12 and HEXA_N20E12, which differ in their nodes but carry the same 12 edges.
// A change here reaches both kinds.
static const _V_EDGE_FAMILY LH_edges = {
   edge_shape_functions_of_LH, rotation_func_of_LH, edge_nodes_of_LH,
   hexa_inward_edges_12_rows, hexa_outward_edges_12_rows, ELMCUR_T_potential_L_Hexa};
static const _V_EDGE_FAMILY QH_edges = {
   edge_shape_functions_of_QH, rotation_func_of_QH, edge_nodes_of_QH,
   hexa_inward_edges_36_rows, hexa_outward_edges_36_rows, ELMCUR_T_potential_Q_Hexa};
static const _V_EDGE_FAMILY QH2_edges = {
   edge_shape_functions_of_QH2, rotation_func_of_QH2, edge_nodes_of_QH2,
   hexa_inward_edges_54_rows, hexa_outward_edges_54_rows, nullptr};
// The only prism edge family, used with 6 and with 15 nodes. This is why no prism row has
// edge_order 2.
static const _V_EDGE_FAMILY LP_edges = {
   edge_shape_functions_of_LP, rotation_func_of_LP, edge_nodes_of_L_Prism,
   prism_inward_edges_rows, prism_outward_edges_rows, ELMCUR_T_potential_L_Prism};
static const _V_EDGE_FAMILY L_tetra_edges = {
   edge_shape_functions_of_L_tetra, rotation_func_of_L_tetra, edge_nodes_of_L_Tetra,
   tetra_inward_edges_6_rows, tetra_outward_edges_6_rows, ELMCUR_T_potential_L_Tetra};
static const _V_EDGE_FAMILY Q_tetra_edges = {
   edge_shape_functions_of_Q_tetra, rotation_func_of_Q_tetra, edge_nodes_of_Q_Tetra,
   tetra_inward_edges_18_rows, tetra_outward_edges_18_rows, nullptr};
static const _V_EDGE_FAMILY Q2_tetra_edges = {
   edge_shape_functions_of_Q2_tetra, rotation_func_of_Q2_tetra, edge_nodes_of_Q2_Tetra,
   tetra_inward_edges_24_rows, tetra_outward_edges_24_rows, nullptr};
// Shared by all four pyramid kinds, which therefore have 8 first-order edges whether they carry 5
// or 13 nodes.
static const _V_EDGE_FAMILY L_pyramid_edges = {
   edge_shape_functions_of_L_pyramid, rotation_func_of_L_pyramid, edge_nodes_of_L_Pyramid,
   pyramid_inward_edges_rows, pyramid_outward_edges_rows, ELMCUR_T_potential_L_Pyramid};

// First-order volume kinds write their NASTRAN records in the KORVA order.
static const _FILE_ORDERS hexa8_orders = {hexa8_KORVA_nodes, hexa8_KORVA_nodes,
                                          hexa8_FEMAP_nodes, hexa8_MERIX_nodes};
// The NASTRAN and FEMAP slots point at one table, so an edit to it changes both formats.
// HEXA_N27E54 uses these 20-node orders too.
static const _FILE_ORDERS hexa20_orders = {hexa20_KORVA_nodes, hexa20_NASTRAN_nodes,
                                           hexa20_NASTRAN_nodes, hexa20_MERIX_nodes};
static const _FILE_ORDERS prism6_orders = {prism6_KORVA_nodes, prism6_KORVA_nodes,
                                           prism6_FEMAP_nodes, prism6_MERIX_nodes};
static const _FILE_ORDERS prism15_orders = {prism15_KORVA_nodes, prism15_NASTRAN_nodes,
                                            prism15_FEMAP_nodes, prism15_MERIX_nodes};
static const _FILE_ORDERS tetra4_orders = {tetra4_KORVA_nodes, tetra4_KORVA_nodes,
                                           tetra4_FEMAP_nodes, tetra4_MERIX_nodes};
static const _FILE_ORDERS tetra10_orders = {tetra10_KORVA_nodes, tetra10_NASTRAN_nodes,
                                            tetra10_FEMAP_nodes, tetra10_MERIX_nodes};
static const _FILE_ORDERS pyramid5_orders = {pyramid5_KORVA_nodes, pyramid5_KORVA_nodes,
                                             pyramid5_FEMAP_nodes, pyramid5_MERIX_nodes};
static const _FILE_ORDERS pyramid13_orders = {pyramid13_KORVA_nodes, pyramid13_NASTRAN_nodes,
                                              pyramid13_FEMAP_nodes, pyramid13_MERIX_nodes};
// Pyramids read as degenerate prisms are written back as such prisms.
static const _FILE_ORDERS pyramid5_as_prism_orders = {
   pyramid5_as_prism_KORVA_nodes, pyramid5_as_prism_KORVA_nodes, pyramid5_as_prism_FEMAP_nodes,
   pyramid5_as_prism_MERIX_nodes};
// Here the NASTRAN slot takes the KORVA table even though the kind is second-order, unlike
// pyramid13_orders, which has a NASTRAN table of its own.
static const _FILE_ORDERS pyramid13_as_prism_orders = {
   pyramid13_as_prism_KORVA_nodes, pyramid13_as_prism_KORVA_nodes,
   pyramid13_as_prism_FEMAP_nodes, pyramid13_as_prism_MERIX_nodes};

struct _V_KIND_ROW {
   _V_ELEMENT_TYPE       *kind;
   // Not unique: a _PH kind repeats the name and short name of its plain pyramid. Tell them apart
   // by id or record address.
   const char            *name, *short_name;
   int                    no_nodes, no_edges;
   const _V_SHAPE        *shape;
   const _V_NODAL_FAMILY *nodal;
   const _V_EDGE_FAMILY  *edges;
   // The kind given to the shape's 'Q' and 'T' faces. Null where the shape has no such face, as
   // with triangle_face for a hexahedron and quad_face for a tetrahedron.
   _S_ELEMENT_TYPE       *quad_face, *triangle_face;
   const _FILE_ORDERS    *orders;
   // no_post_nodes equals no_nodes except in the _PH kinds, where it is the node count of the
   // prism they are written as: 6 for the 5-node pyramid and 15 for the 13-node one.
   int                    edge_order, no_post_nodes, IDEAS_type, FEMAP_topology, KORVA_type;
   // The _PH kinds link only to each other, so moving between first and second order keeps a
   // pyramid in its prism form.
   _V_ELEMENT_TYPE       *linear_type, *quadratic_type;
   const short           *mid_node;
   // Nonzero only for HEXA_N8E12 and PRISM_N6E9, with 12 candidates each and a pair function of
   // their own. The rows with 0 use long_edge_pair_default.
   int                    no_long_edge_pairs;
   LONG_EDGE_PAIR         long_edge_pair;
   const char            *faces_label;
};

static const char other_faces[] = "type->s_element_types";

// Order matters twice: it fixes the ids, and the code lookups return the first match. Code 320 is
// shared by three hexahedra and finds HEXA_N20E12. PRISM_N6E9 must stay ahead of PYRAMID_N5E8_PH,
// which also has 306 and 7, and PRISM_N15E9 ahead of PYRAMID_N13E8_PH, which also has 315 and 11;
// otherwise a prism record would come back as a pyramid.
static const _V_KIND_ROW v_rows[] = {
   {HEXA_N8E12, "HEXA_N8E12", "H1", 8, 12, &hexahedron, &LH_nodes, &LH_edges, QUAD_N4E4,
    nullptr, &hexa8_orders, 1, 8, 115, 8, 308, HEXA_N8E12, HEXA_N20E12, mid_node_of_LH, 12,
    long_edge_pair_in_HEXA_N8E12, "LINEAR_HEXA.s_element_types"},
   {HEXA_N20E12, "HEXA_N20E12", "H2", 20, 12, &hexahedron, &QH_nodes, &LH_edges, QUAD_N8E4,
    nullptr, &hexa20_orders, 1, 20, 116, 12, 320, HEXA_N8E12, nullptr, nullptr, 0,
    long_edge_pair_default, "LINEAR_HEXA.s_element_types"},
   {HEXA_N20E36, "HEXA_N20E36", "H3", 20, 36, &hexahedron, &QH_nodes, &QH_edges, QUAD_N8E10,
    nullptr, &hexa20_orders, 2, 20, 116, 12, 320, HEXA_N8E12, nullptr, nullptr, 0,
    long_edge_pair_default, "QUAD_HEXA.s_element_types"},
   {HEXA_N27E54, "HEXA_N27E54", "H4", 27, 54, &hexahedron, &QH2_nodes, &QH2_edges, QUAD_N9E12,
    nullptr, &hexa20_orders, 2, 27, 116, 12, 320, HEXA_N8E12, nullptr, nullptr, 0,
    long_edge_pair_default, "QUAD_HEXA2.s_element_types"},
   {PRISM_N6E9, "PRISM_N6E9", "PR1", 6, 9, &prism, &LP_nodes, &LP_edges, QUAD_N4E4,
    TRIANGLE_N3E3, &prism6_orders, 1, 6, 112, 7, 306, PRISM_N6E9, PRISM_N15E9,
    mid_node_of_L_Prism, 12, long_edge_pair_in_PRISM_N6E9, "LINEAR_PRISM.s_element_types"},
   {PRISM_N15E9, "PRISM_N15E9", "PR2", 15, 9, &prism, &QP_nodes, &LP_edges, QUAD_N8E4,
    TRIANGLE_N6E3, &prism15_orders, 1, 15, 0, 11, 315, PRISM_N6E9, nullptr, nullptr, 0,
    long_edge_pair_default, "PRISM_N15E9.s_element_types"},
   {TETRA_N4E6, "TETRA_N4E6", "T1", 4, 6, &tetrahedron, &L_tetra_nodes, &L_tetra_edges, nullptr,
    TRIANGLE_N3E3, &tetra4_orders, 1, 4, 111, 6, 304, TETRA_N4E6, TETRA_N10E6,
    mid_node_of_L_Tetra, 0, long_edge_pair_default, "LINEAR_TETRA.s_element_types"},
   {TETRA_N10E6, "TETRA_N10E6", "T2", 10, 6, &tetrahedron, &Q_tetra_nodes, &L_tetra_edges,
    nullptr, TRIANGLE_N6E3, &tetra10_orders, 1, 10, 118, 10, 310, TETRA_N4E6, nullptr, nullptr,
    0, long_edge_pair_default, other_faces},
   {TETRA_N10E18, "TETRA_N10E18", "T21", 10, 18, &tetrahedron, &Q_tetra_nodes, &Q_tetra_edges,
    nullptr, TRIANGLE_N6E6, &tetra10_orders, 2, 10, 118, 10, 310, TETRA_N4E6, nullptr, nullptr,
    0, long_edge_pair_default, other_faces},
   {TETRA_N10E24, "TETRA_N10E24", "T22", 10, 24, &tetrahedron, &Q_tetra_nodes, &Q2_tetra_edges,
    nullptr, TRIANGLE_N6E9, &tetra10_orders, 2, 10, 118, 10, 310, TETRA_N4E6, nullptr, nullptr,
    0, long_edge_pair_default, other_faces},
   {PYRAMID_N5E8, "PYRAMID_N5E8", "PY1", 5, 8, &pyramid, &L_pyramid_nodes, &L_pyramid_edges,
    QUAD_N4E4, TRIANGLE_N3E3, &pyramid5_orders, 1, 5, 113, 14, 305, PYRAMID_N5E8, PYRAMID_N13E8,
    mid_node_of_L_Pyramid, 0, long_edge_pair_default, other_faces},
   {PYRAMID_N5E8_PH, "PYRAMID_N5E8", "PY1", 5, 8, &pyramid, &L_pyramid_nodes, &L_pyramid_edges,
    QUAD_N4E4, TRIANGLE_N3E3, &pyramid5_as_prism_orders, 1, 6, 112, 7, 306, PYRAMID_N5E8_PH,
    PYRAMID_N13E8_PH, mid_node_of_L_Pyramid, 0, long_edge_pair_default, other_faces},
   {PYRAMID_N13E8, "PYRAMID_N13E8", "PY2", 13, 8, &pyramid, &Q_pyramid_nodes, &L_pyramid_edges,
    QUAD_N8E4, TRIANGLE_N6E3, &pyramid13_orders, 1, 13, 0, 19, 313, PYRAMID_N5E8, nullptr,
    nullptr, 0, long_edge_pair_default, other_faces},
   {PYRAMID_N13E8_PH, "PYRAMID_N13E8", "PY2", 13, 8, &pyramid, &Q_pyramid_nodes,
    &L_pyramid_edges, QUAD_N8E4, TRIANGLE_N6E3, &pyramid13_as_prism_orders, 1, 15, 0, 11, 315,
    PYRAMID_N5E8_PH, nullptr, nullptr, 0, long_edge_pair_default, other_faces},
};

// Gathers one record from four sources: the shape, the nodal family, the edge family and the row
// itself. The function assumes an unregistered record, since it allocates a new face array each
// time.
static void register_v_kind(const _V_KIND_ROW &row) {
   _V_ELEMENT_TYPE *k = row.kind;
   const _V_SHAPE  *shape = row.shape;
   k->id = NO_OF_V_ELEMENT_TYPES;
   k->no_nodes = row.no_nodes;
   k->no_edges = row.no_edges;
   k->no_faces = shape->no_faces;
   // Calls the shape's accessor and keeps the slot address, so the kind follows later changes of
   // the table in that slot.
   k->gauss = shape->slot();
   k->short_name = row.short_name;
   k->name = row.name;
   k->center = shape->center;
   k->node_local_coordinates = shape->node_local_coordinates;
   k->nodal_shape_functions_fn = row.nodal->shape;
   // Geometry uses the same functions as the nodal values, so a second-order kind maps its shape
   // through its mid-edge nodes as well.
   k->geometry_shape_functions_fn = row.nodal->shape;
   k->local_gradients_fn = row.nodal->gradients;
   k->edge_shape_functions_fn = row.edges->functions;
   k->rotations_fn = row.edges->rotations;
   k->ELMCUR_T_potential = row.edges->ELMCUR_T_potential;
   k->edge_nodes = row.edges->edge_nodes;
   // One pointer per face, allocated per kind and kept in the record; nothing here releases it.
   // The entries point at shared surface records and do not own them.
   k->s_element_types = static_cast<_S_ELEMENT_TYPE **>(
       CALLOC(shape->no_faces, sizeof(_S_ELEMENT_TYPE *), row.faces_label));
   // For PRISM_N15E9 the letters are "TTQQQ", so faces 0 and 1 get TRIANGLE_N6E3 and faces 2 to 4
   // get QUAD_N8E4.
   for (int f = 0; f < shape->no_faces; f++)
      k->s_element_types[f] = shape->face_shapes[f] == 'Q' ? row.quad_face : row.triangle_face;
   k->inward_surface_nodes = shape->inward_nodes;
   k->outward_surface_nodes = shape->outward_nodes;
   k->inward_surface_edges = row.edges->inward_edges;
   k->outward_surface_edges = row.edges->outward_edges;
   k->KORVA_nodes = row.orders->KORVA;
   // The same function for every volume kind, unlike the reduced-region matrix on the next line,
   // which depends on the shape.
   k->v_element_matrix = v_element_matrix;
   k->vematrix_in_Omega_region = shape->vematrix_in_Omega_region;
   k->s_to_v_element_local = shape->s_to_v_element_local;
   k->IDEAS_type = row.IDEAS_type;
   k->FEMAP_topology = row.FEMAP_topology;
   k->KORVA_type = row.KORVA_type;
   k->NASTRAN_nodes = row.orders->NASTRAN;
   k->FEMAP_nodes = row.orders->FEMAP;
   k->MERIX_nodes = row.orders->MERIX;
   k->edge_order = row.edge_order;
   k->no_post_nodes = row.no_post_nodes;
   k->count = 0;
   k->linear_type = row.linear_type;
   k->quadratic_type = row.quadratic_type;
   k->mid_node = row.mid_node;
   k->no_long_edge_pairs = row.no_long_edge_pairs;
   k->long_edge_pair = row.long_edge_pair;
   // Stores at the index already written to id, then advances the count, so V_ELEMENT_TYPE_SET[id]
   // is this record.
   V_ELEMENT_TYPE_SET[NO_OF_V_ELEMENT_TYPES++] = k;
}

// The second-order kinds that new elements get, from the element orders.
static void choose_current_v_kinds() {
   if (order_of_node_shape_functions != 2) return;
   // Only the hexahedron and tetrahedron have kinds with second-order edges. Prisms and pyramids
   // keep their starting kinds, PRISM_N15E9 and the two 13-node pyramids, which have first-order
   // edges.
   if (order_of_edge_shape_functions == 2) {
      HEXA_QUAD = HEXA_N20E36;
      TETRA_QUAD = high_order_element_edge_type ? TETRA_N10E18 : TETRA_N10E24;
   } else if (order_of_edge_shape_functions == 1) {
      HEXA_QUAD = HEXA_N20E12;
      PRISM_QUAD = PRISM_N15E9;
      TETRA_QUAD = TETRA_N10E6;
      PYRAMID_QUAD = PYRAMID_N13E8;
      PYRAMID_QUAD_PH = PYRAMID_N13E8_PH;
   }
}

// Call once the element orders are known. It registers all 14 kinds regardless of the orders, then
// picks the current second-order ones.
void set_v_element_types() {
   static bool done = false;
   if (done) return;
   done = true;
   // Returns at once if the surface kinds were already set up by a direct call, so either function
   // may be called first.
   set_s_element_types();
   NO_OF_V_ELEMENT_TYPES = 0;
   for (const _V_KIND_ROW &row : v_rows) register_v_kind(row);
   choose_current_v_kinds();
}

// ---- lookups and counts ----------------------------------------------------

_V_ELEMENT_TYPE *get_v_element_type_of_id(unsigned id) {
   // Ids equal slot indices, so the match for id 4 is found at k = 4. Before set-up the count is 0
   // and each lookup returns null.
   for (int k = 0; k < NO_OF_V_ELEMENT_TYPES; k++)
      if ((unsigned)V_ELEMENT_TYPE_SET[k]->id == id) return V_ELEMENT_TYPE_SET[k];
   return nullptr;
}

_S_ELEMENT_TYPE *get_s_element_type_of_id(unsigned id) {
   for (int k = 0; k < NO_OF_S_ELEMENT_TYPES; k++)
      if ((unsigned)S_ELEMENT_TYPE_SET[k]->id == id) return S_ELEMENT_TYPE_SET[k];
   return nullptr;
}

// Several kinds can share a code, and the earliest row wins: 12 gives HEXA_N20E12 and 10 gives
// TETRA_N10E6, even when the current orders ask for second-order edges. Those kinds are reached
// through HEXA_QUAD and TETRA_QUAD instead.
_V_ELEMENT_TYPE *get_v_element_type_of_FEMAP_topology(unsigned code) {
   for (int k = 0; k < NO_OF_V_ELEMENT_TYPES; k++)
      if ((unsigned)V_ELEMENT_TYPE_SET[k]->FEMAP_topology == code) return V_ELEMENT_TYPE_SET[k];
   return nullptr;
}

// Same first-match rule: 310 gives TETRA_N10E6 and 306 gives PRISM_N6E9. An unknown code gives
// null, so the result must be tested before use.
_V_ELEMENT_TYPE *get_v_element_type_of_KORVA_type(unsigned code) {
   for (int k = 0; k < NO_OF_V_ELEMENT_TYPES; k++)
      if ((unsigned)V_ELEMENT_TYPE_SET[k]->KORVA_type == code) return V_ELEMENT_TYPE_SET[k];
   return nullptr;
}

// The type must not be null. The string belongs to the row table and must not be freed.
const char *get_v_element_type_short_name(const _V_ELEMENT_TYPE *type) {
   return type->short_name;
}

// Counted per kind on the team for a large mesh: one kind's count in its
// record would be a chain of increments one after the other.
void count_no_of_v_element_type(int n, const _V_ELEMENT *elements) {
   // Indexed by kind id, so it needs the ids to stay below MAX_ELEMENT_TYPES. The reduction gives
   // each thread its own zeroed copy and adds the copies together at the end of the loop.
   long      counts[MAX_ELEMENT_TYPES] = {};
   // Below 32768 elements the loop runs on one thread. The max keeps the requested team at 1 or
   // more if numthreads is 0 or negative.
   const int team = n >= (1 << 15) ? working_team(std::max(1, numthreads)) : 1;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1) \
    reduction(+ : counts[:MAX_ELEMENT_TYPES])
   for (int e = 0; e < n; e++)
      if (elements[e].type != nullptr) counts[elements[e].type->id]++;
   // Assigns rather than adds, so a repeated count does not accumulate and a kind no longer
   // present drops to 0.
   for (int k = 0; k < NO_OF_V_ELEMENT_TYPES; k++) V_ELEMENT_TYPE_SET[k]->count = (int)counts[k];
}

// Counts serially and directly in the records, so they must be zeroed first. Elements without a
// type are skipped, and n = 0 leaves every count at 0.
void count_no_of_s_element_type(int n, const _S_ELEMENT *elements) {
   for (int k = 0; k < NO_OF_S_ELEMENT_TYPES; k++) S_ELEMENT_TYPE_SET[k]->count = 0;
   for (int e = 0; e < n; e++)
      if (elements[e].type != nullptr) elements[e].type->count++;
}
