// element/element_tables.cpp
// The constant tables that the element kinds point to: reference node
// positions, edge tables, face readings, file node orders, mid-node and
// mirror tables. Node and edge numbers are 1-based local numbers of the
// kind. A face list is read as far as its face kind has nodes or edges, so
// the first-order readings are the leading entries of the second-order ones.
#include "element/element_tables.h"

// Reference node positions; the first-order nodes lead the second-order ones.
const double quad_node_coordinates[9][2] = {
   {-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {0, 0},
};
// Node 3+j sits halfway along side j, with the sides taken as 1-2, 2-3 and 3-1. That is the order
// of edge_nodes_of_LT, so the mid-nodes can be looked up by edge number.
const double triangle_node_coordinates[6][2] = {
   {0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5},
};
// Node 8+j is the middle of edge j of edge_nodes_of_LH, for example node 16 at (1, 0, -1) between
// corners 2 and 3. The face centres 21 to 26 do not follow the face numbers: faces 1 to 6 own
// nodes 21, 22, 25, 24, 26 and 23.
const double hexa_node_coordinates[27][3] = {
   {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
   {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
   {0, -1, -1},  {0, 1, -1},  {0, 1, 1},  {0, -1, 1},   // on the xi-edges
   {-1, 0, -1},  {-1, 0, 1},  {1, 0, 1},  {1, 0, -1},   // on the eta-edges
   {-1, -1, 0},  {1, -1, 0},  {1, 1, 0},  {-1, 1, 0},   // on the zeta-edges
   {0, 0, -1},   {0, 0, 1},   {-1, 0, 0},  {1, 0, 0},   {0, -1, 0}, {0, 1, 0},   // face centres
   {0, 0, 0},
};
// The first two coordinates run over the unit triangle and the third from -1 to 1. Nodes 7 to 12
// are the middles of the triangle sides and 13 to 15 those of the three upright edges, again in
// edge order.
const double prism_node_coordinates[15][3] = {
   {0, 0, -1},     {1, 0, -1},     {0, 1, -1},     {0, 0, 1},     {1, 0, 1},
   {0, 1, 1},      {0.5, 0, -1},   {0.5, 0.5, -1}, {0, 0.5, -1},  {0.5, 0, 1},
   {0.5, 0.5, 1},  {0, 0.5, 1},    {0, 0, 0},      {1, 0, 0},     {0, 1, 0},
};
// Mid-nodes 5 to 10 follow edges 1 to 6 of edge_nodes_of_L_Tetra, so node 10 lies between 4 and 2.
const double tetra_node_coordinates[10][3] = {
   {0, 0, 0},     {1, 0, 0},   {0, 1, 0},     {0, 0, 1},     {0.5, 0, 0},
   {0, 0.5, 0},   {0, 0, 0.5}, {0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5},
};
// The apex is node 1.
const double pyramid_node_coordinates[13][3] = {
   {0, 0, 1},        {-1, -1, 0},       {1, -1, 0},      {1, 1, 0},         {-1, 1, 0},
   {0, -1, 0},       {0, 1, 0},         {-1, 0, 0},      {1, 0, 0},
   {-0.5, -0.5, 0.5}, {0.5, -0.5, 0.5}, {0.5, 0.5, 0.5}, {-0.5, 0.5, 0.5},
};
const double quad_center[2] = {0, 0};
// The division must stay in floating point; 1 / 3 would be an integer division and give 0.
const double triangle_center[2] = {1.0 / 3, 1.0 / 3};
const double hexa_center[3] = {0, 0, 0};
const double prism_center[3] = {1.0 / 3, 1.0 / 3, 0};
const double tetra_center[3] = {0.25, 0.25, 0.25};
const double pyramid_center[3] = {0, 0, 1.0 / 3};

// Edge tables: start and end node; the local edge runs from start to end.
const int edge_nodes_of_LQ[4][2] = {
   {1, 2}, {4, 3}, {1, 4}, {2, 3},
};
// Each side is split at its mid-node, and edges 5 and 10 join opposite mid-nodes across the face.
// Edges 1 to 5 run along the growing first coordinate and 6 to 10 along the second.
const int edge_nodes_of_QQ[10][2] = {
   {1, 5}, {4, 6}, {5, 2}, {6, 3}, {7, 8}, {1, 7}, {2, 8}, {7, 4}, {8, 3}, {5, 6},
};
// Centre node 9 splits both crossing edges in two. Only edges 1 to 4 keep their QQ numbers: QQ
// edge 6, {1, 7}, is edge 7 here, so the two numberings cannot be mixed.
const int edge_nodes_of_QQ2[12][2] = {
   {1, 5}, {4, 6}, {5, 2}, {6, 3}, {7, 9}, {9, 8}, {1, 7}, {2, 8}, {7, 4}, {8, 3}, {5, 9},
   {9, 6},
};
// The sides follow one another round the triangle. Reading the corners the other way therefore
// reverses each of them, which is why triangular faces need signed edge entries.
const int edge_nodes_of_LT[3][2] = {
   {1, 2}, {2, 3}, {3, 1},
};
// The sides stay whole here. Edge 3+j joins two mid-nodes and runs parallel to side j in the same
// direction, for example {6, 5} beside {1, 2}.
const int edge_nodes_of_QT[6][2] = {
   {1, 2}, {2, 3}, {3, 1}, {6, 5}, {4, 6}, {5, 4},
};
// Both halves of a side run from the corner to the mid-node, so side 1-2 becomes {1, 4} and {2,
// 4}, the second against the side. The inner edges 7 to 9 are edges 4 to 6 of the QT table.
const int edge_nodes_of_QT2[9][2] = {
   {1, 4}, {2, 4}, {2, 5}, {3, 5}, {3, 6}, {1, 6}, {6, 5}, {4, 6}, {5, 4},
};
// Four edges for each coordinate direction, each running along the growing coordinate. The
// unit-current table linear_hexahedron uses these numbers from 1 and HEXA_PAIRS uses them from 0,
// so a change of order here has to be carried into both.
const int edge_nodes_of_LH[12][2] = {
   {1, 2}, {4, 3}, {8, 7}, {5, 6}, {1, 4}, {5, 8}, {6, 7}, {2, 3}, {1, 5}, {2, 6}, {3, 7},
   {4, 8},
};
// The directions fix the signs in PRISM_PAIRS, which counts from 0. Its pair (0, 1) is {1, 2} and
// {2, 3}, one entering node 2 and the other leaving it, hence -1; pair (0, 3) is {1, 2} and {4,
// 5}, which run alike, hence +1.
const int edge_nodes_of_L_Prism[9][2] = {
   {1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 6}, {6, 4}, {1, 4}, {2, 5}, {3, 6},
};
const int edge_nodes_of_L_Tetra[6][2] = {
   {1, 2}, {1, 3}, {1, 4}, {2, 3}, {3, 4}, {4, 2},
};
// Edges 1 to 4 leave the apex for base nodes 2 to 5. The base edges 5 to 8 run along growing
// coordinates, in the order of the quadrilateral's edge table.
const int edge_nodes_of_L_Pyramid[8][2] = {
   {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {5, 4}, {2, 5}, {3, 4},
};
// Edges 1 to 6 are the whole edges of the linear kind. The rest join mid-nodes, three to a face,
// in the face order 4, 2, 3, 1, and run round each face in its outward sense.
const int edge_nodes_of_Q_Tetra[18][2] = {
   {1, 2}, {1, 3}, {1, 4}, {2, 3}, {3, 4}, {4, 2}, {5, 8}, {6, 5}, {8, 6}, {6, 9}, {7, 6},
   {9, 7}, {7, 10}, {5, 7}, {10, 5}, {10, 9}, {8, 10}, {9, 8},
};
// Edge j of the linear kind becomes edges 2j-1 and 2j, both running from a corner to the mid-node:
// edge 6, {4, 2}, gives 11 = {4, 10} and 12 = {2, 10}. Edges 13 to 24 are edges 7 to 18 of the
// 18-edge table, moved up by 6.
const int edge_nodes_of_Q2_Tetra[24][2] = {
   {1, 5}, {2, 5}, {1, 6}, {3, 6}, {1, 7}, {4, 7}, {2, 8}, {3, 8}, {3, 9}, {4, 9}, {4, 10},
   {2, 10}, {5, 8}, {6, 5}, {8, 6}, {6, 9}, {7, 6}, {9, 7}, {7, 10}, {5, 7}, {10, 5}, {10, 9},
   {8, 10}, {9, 8},
};
// Twelve edges for each direction: four first halves, the four second halves in the same order,
// then four that cross the faces between mid-nodes. The halves of one element edge are thus 4
// apart; {2, 3} is made of 16 and 20.
const int edge_nodes_of_QH[36][2] = {
   {1, 9}, {4, 10}, {8, 11}, {5, 12}, {9, 2}, {10, 3}, {11, 7}, {12, 6}, {13, 16}, {20, 19},
   {14, 15}, {17, 18}, {1, 13}, {5, 14}, {6, 15}, {2, 16}, {13, 4}, {14, 8}, {15, 7}, {16, 3},
   {17, 20}, {12, 11}, {18, 19}, {9, 10}, {1, 17}, {2, 18}, {3, 19}, {4, 20}, {17, 5}, {18, 6},
   {19, 7}, {20, 8}, {9, 12}, {16, 15}, {10, 11}, {13, 14},
};
// Eighteen edges for each direction. Edges 17, 18, 35, 36, 53 and 54 end at the centre node 27,
// lie on no face and so appear in none of the face lists.
const int edge_nodes_of_QH2[54][2] = {
   {1, 9}, {4, 10}, {8, 11}, {5, 12}, {9, 2}, {10, 3}, {11, 7}, {12, 6}, {13, 21}, {20, 26},
   {14, 22}, {17, 25}, {21, 16}, {26, 19}, {22, 15}, {25, 18}, {23, 27}, {27, 24}, {1, 13},
   {5, 14}, {6, 15}, {2, 16}, {13, 4}, {14, 8}, {15, 7}, {16, 3}, {17, 23}, {12, 22}, {18, 24},
   {9, 21}, {23, 20}, {22, 11}, {24, 19}, {21, 10}, {25, 27}, {27, 26}, {1, 17}, {2, 18},
   {3, 19}, {4, 20}, {17, 5}, {18, 6}, {19, 7}, {20, 8}, {9, 25}, {16, 24}, {10, 26}, {13, 23},
   {25, 12}, {24, 15}, {26, 11}, {23, 14}, {21, 27}, {27, 22},
};

// Face readings. Inward: the face nodes run counter-clockwise seen from
// inside, so the right-hand normal points into the element. Edge entries
// are element edges, negative when the element edge runs against the face
// edge of the face kind's edge table.
static const short hexa_inward_nodes[6][9] = {
   {1, 2, 3, 4, 9, 10, 13, 16, 21},
   {5, 8, 7, 6, 14, 15, 12, 11, 22},
   {1, 5, 6, 2, 17, 18, 9, 12, 25},
   {2, 6, 7, 3, 18, 19, 16, 15, 24},
   {4, 3, 7, 8, 10, 11, 20, 19, 26},
   {1, 4, 8, 5, 13, 14, 17, 20, 23},
};
// Row pointers give tables of different widths one common type. The width is lost on the way, so a
// reader has to take the number of entries from the face kind; row f-1 belongs to face f.
const short *const hexa_inward_nodes_rows[6] = {
   hexa_inward_nodes[0], hexa_inward_nodes[1], hexa_inward_nodes[2], hexa_inward_nodes[3],
   hexa_inward_nodes[4], hexa_inward_nodes[5],
};
// Each row keeps the first corner of the inward row and swaps the second and fourth. The mid-nodes
// follow the quadrilateral's edge order, not the ring, so their two pairs change places: 9, 10,
// 13, 16 becomes 13, 16, 9, 10. The centre node stays last.
static const short hexa_outward_nodes[6][9] = {
   {1, 4, 3, 2, 13, 16, 9, 10, 21},
   {5, 6, 7, 8, 12, 11, 14, 15, 22},
   {1, 2, 6, 5, 9, 12, 17, 18, 25},
   {2, 3, 7, 6, 16, 15, 18, 19, 24},
   {4, 8, 7, 3, 20, 19, 10, 11, 26},
   {1, 5, 8, 4, 17, 20, 13, 14, 23},
};
const short *const hexa_outward_nodes_rows[6] = {
   hexa_outward_nodes[0], hexa_outward_nodes[1], hexa_outward_nodes[2], hexa_outward_nodes[3],
   hexa_outward_nodes[4], hexa_outward_nodes[5],
};
// No entry is negative, because element and quadrilateral edges both run along growing
// coordinates. Face 2 reads its corners as 5, 8, 7, 6, so its edge {4, 3} is the element edge {6,
// 7}, number 7.
static const short hexa_inward_edges_12[6][4] = {
   {1, 2, 5, 8},
   {6, 7, 4, 3},
   {9, 10, 1, 4},
   {10, 11, 8, 7},
   {2, 3, 12, 11},
   {5, 6, 9, 12},
};
const short *const hexa_inward_edges_12_rows[6] = {
   hexa_inward_edges_12[0], hexa_inward_edges_12[1], hexa_inward_edges_12[2],
   hexa_inward_edges_12[3], hexa_inward_edges_12[4], hexa_inward_edges_12[5],
};
// A walk round the face follows entries 1 and 4 and opposes entries 2 and 3. Edge 4 comes first
// for face 2 and second for face 3, and edge 1 comes third for face 1 and first for face 3. The
// hooks' field of +1 on edges 1 and 4 thus gives circulation +1 on face 2, -1 on face 1 and 0 on
// face 3.
static const short hexa_outward_edges_12[6][4] = {
   {5, 8, 1, 2},
   {4, 3, 6, 7},
   {1, 4, 9, 10},
   {8, 7, 10, 11},
   {12, 11, 2, 3},
   {9, 12, 5, 6},
};
const short *const hexa_outward_edges_12_rows[6] = {
   hexa_outward_edges_12[0], hexa_outward_edges_12[1], hexa_outward_edges_12[2],
   hexa_outward_edges_12[3], hexa_outward_edges_12[4], hexa_outward_edges_12[5],
};
// Entries follow edge_nodes_of_QQ. On face 1, entry 5 joins face nodes 7 and 8, which are element
// nodes 13 and 16, and so is edge 9.
static const short hexa_inward_edges_36[6][10] = {
   {1, 2, 5, 6, 9, 13, 16, 17, 20, 24},
   {14, 15, 18, 19, 22, 4, 3, 8, 7, 11},
   {25, 26, 29, 30, 33, 1, 4, 5, 8, 12},
   {26, 27, 30, 31, 34, 16, 15, 20, 19, 23},
   {2, 3, 6, 7, 10, 28, 27, 32, 31, 35},
   {13, 14, 17, 18, 21, 25, 28, 29, 32, 36},
};
const short *const hexa_inward_edges_36_rows[6] = {
   hexa_inward_edges_36[0], hexa_inward_edges_36[1], hexa_inward_edges_36[2],
   hexa_inward_edges_36[3], hexa_inward_edges_36[4], hexa_inward_edges_36[5],
};
// The outward reading exchanges the two face directions, so each row is the inward row with its
// first and last five entries swapped.
static const short hexa_outward_edges_36[6][10] = {
   {13, 16, 17, 20, 24, 1, 2, 5, 6, 9},
   {4, 3, 8, 7, 11, 14, 15, 18, 19, 22},
   {1, 4, 5, 8, 12, 25, 26, 29, 30, 33},
   {16, 15, 20, 19, 23, 26, 27, 30, 31, 34},
   {28, 27, 32, 31, 35, 2, 3, 6, 7, 10},
   {25, 28, 29, 32, 36, 13, 14, 17, 18, 21},
};
const short *const hexa_outward_edges_36_rows[6] = {
   hexa_outward_edges_36[0], hexa_outward_edges_36[1], hexa_outward_edges_36[2],
   hexa_outward_edges_36[3], hexa_outward_edges_36[4], hexa_outward_edges_36[5],
};
// Entries follow edge_nodes_of_QQ2, where the centre node splits the crossing edges. On face 1 the
// line from node 13 over 21 to 16 gives entries 5 and 6, edges 9 and 13.
static const short hexa_inward_edges_54[6][12] = {
   {1, 2, 5, 6, 9, 13, 19, 22, 23, 26, 30, 34},
   {20, 21, 24, 25, 28, 32, 4, 3, 8, 7, 11, 15},
   {37, 38, 41, 42, 45, 49, 1, 4, 5, 8, 12, 16},
   {38, 39, 42, 43, 46, 50, 22, 21, 26, 25, 29, 33},
   {2, 3, 6, 7, 10, 14, 40, 39, 44, 43, 47, 51},
   {19, 20, 23, 24, 27, 31, 37, 40, 41, 44, 48, 52},
};
const short *const hexa_inward_edges_54_rows[6] = {
   hexa_inward_edges_54[0], hexa_inward_edges_54[1], hexa_inward_edges_54[2],
   hexa_inward_edges_54[3], hexa_inward_edges_54[4], hexa_inward_edges_54[5],
};
// As in the 36-edge lists, the two halves of the inward row change places, here six entries each.
static const short hexa_outward_edges_54[6][12] = {
   {19, 22, 23, 26, 30, 34, 1, 2, 5, 6, 9, 13},
   {4, 3, 8, 7, 11, 15, 20, 21, 24, 25, 28, 32},
   {1, 4, 5, 8, 12, 16, 37, 38, 41, 42, 45, 49},
   {22, 21, 26, 25, 29, 33, 38, 39, 42, 43, 46, 50},
   {40, 39, 44, 43, 47, 51, 2, 3, 6, 7, 10, 14},
   {37, 40, 41, 44, 48, 52, 19, 20, 23, 24, 27, 31},
};
const short *const hexa_outward_edges_54_rows[6] = {
   hexa_outward_edges_54[0], hexa_outward_edges_54[1], hexa_outward_edges_54[2],
   hexa_outward_edges_54[3], hexa_outward_edges_54[4], hexa_outward_edges_54[5],
};
// Prism faces 1 and 2 are triangles; their rows are padded with zeros.
static const short prism_inward_nodes[5][8] = {
   {1, 2, 3, 7, 8, 9},
   {4, 6, 5, 12, 11, 10},
   {1, 4, 5, 2, 13, 14, 7, 10},
   {2, 5, 6, 3, 14, 15, 8, 11},
   {3, 6, 4, 1, 15, 13, 9, 12},
};
const short *const prism_inward_nodes_rows[5] = {
   prism_inward_nodes[0], prism_inward_nodes[1], prism_inward_nodes[2], prism_inward_nodes[3],
   prism_inward_nodes[4],
};
// A triangle row keeps its first corner and swaps the other two, which reverses the order of its
// mid-nodes: 7, 8, 9 becomes 9, 8, 7.
static const short prism_outward_nodes[5][8] = {
   {1, 3, 2, 9, 8, 7},
   {4, 5, 6, 10, 11, 12},
   {1, 2, 5, 4, 7, 10, 13, 14},
   {2, 3, 6, 5, 8, 11, 14, 15},
   {3, 1, 4, 6, 9, 12, 15, 13},
};
const short *const prism_outward_nodes_rows[5] = {
   prism_outward_nodes[0], prism_outward_nodes[1], prism_outward_nodes[2], prism_outward_nodes[3],
   prism_outward_nodes[4],
};
// Only the triangles need signs. Face 2 reads its corners as 4, 6, 5 and so walks edges 6, 5 and 4
// backwards. On face 5 the edges 3 and 6 both run from the third upright edge to the first, as the
// face reading does, and stay positive.
static const short prism_inward_edges[5][4] = {
   {1, 2, 3},
   {-6, -5, -4},
   {7, 8, 1, 4},
   {8, 9, 2, 5},
   {9, 7, 3, 6},
};
const short *const prism_inward_edges_rows[5] = {
   prism_inward_edges[0], prism_inward_edges[1], prism_inward_edges[2], prism_inward_edges[3],
   prism_inward_edges[4],
};
static const short prism_outward_edges[5][4] = {
   {-3, -2, -1},
   {4, 5, 6},
   {1, 4, 7, 8},
   {2, 5, 8, 9},
   {3, 6, 9, 7},
};
const short *const prism_outward_edges_rows[5] = {
   prism_outward_edges[0], prism_outward_edges[1], prism_outward_edges[2], prism_outward_edges[3],
   prism_outward_edges[4],
};
// Face f is the one opposite node f, so f itself never appears among the corners of its row.
static const short tetra_inward_nodes[4][6] = {
   {2, 4, 3, 10, 9, 8},
   {1, 3, 4, 6, 9, 7},
   {1, 4, 2, 7, 10, 5},
   {1, 2, 3, 5, 8, 6},
};
const short *const tetra_inward_nodes_rows[4] = {
   tetra_inward_nodes[0], tetra_inward_nodes[1], tetra_inward_nodes[2], tetra_inward_nodes[3],
};
static const short tetra_outward_nodes[4][6] = {
   {2, 3, 4, 8, 9, 10},
   {1, 4, 3, 7, 9, 6},
   {1, 2, 4, 5, 10, 7},
   {1, 3, 2, 6, 8, 5},
};
const short *const tetra_outward_nodes_rows[4] = {
   tetra_outward_nodes[0], tetra_outward_nodes[1], tetra_outward_nodes[2], tetra_outward_nodes[3],
};
// Two faces share each edge, and the inward walks pass it in opposite directions. Edge 5 is
// therefore -5 on face 1 and 5 on face 2.
static const short tetra_inward_edges_6[4][3] = {
   {-6, -5, -4},
   {2, 5, -3},
   {3, 6, -1},
   {1, 4, -2},
};
const short *const tetra_inward_edges_6_rows[4] = {
   tetra_inward_edges_6[0], tetra_inward_edges_6[1], tetra_inward_edges_6[2],
   tetra_inward_edges_6[3],
};
// The signs can be checked against the hooks' linear_tetrahedron: -1 on edge 5 gives circulation
// +1 on face 2, which lists -5, and -1 on face 1, which lists 5. Faces 3 and 4 do not hold the
// edge.
static const short tetra_outward_edges_6[4][3] = {
   {4, 5, 6},
   {3, -5, -2},
   {1, -6, -3},
   {2, -4, -1},
};
const short *const tetra_outward_edges_6_rows[4] = {
   tetra_outward_edges_6[0], tetra_outward_edges_6[1], tetra_outward_edges_6[2],
   tetra_outward_edges_6[3],
};
// The last three entries are the inner edges of the face. They are all negative because those
// edges are laid out in the outward sense.
static const short tetra_inward_edges_18[4][6] = {
   {-6, -5, -4, -18, -17, -16},
   {2, 5, -3, -12, -11, -10},
   {3, 6, -1, -15, -14, -13},
   {1, 4, -2, -9, -8, -7},
};
const short *const tetra_inward_edges_18_rows[4] = {
   tetra_inward_edges_18[0], tetra_inward_edges_18[1], tetra_inward_edges_18[2],
   tetra_inward_edges_18[3],
};
static const short tetra_outward_edges_18[4][6] = {
   {4, 5, 6, 16, 17, 18},
   {3, -5, -2, 10, 11, 12},
   {1, -6, -3, 13, 14, 15},
   {2, -4, -1, 7, 8, 9},
};
const short *const tetra_outward_edges_18_rows[4] = {
   tetra_outward_edges_18[0], tetra_outward_edges_18[1], tetra_outward_edges_18[2],
   tetra_outward_edges_18[3],
};
// The side halves are positive in either reading, since both element and face halves run from
// corner to mid-node. Only the inner edges change sign.
static const short tetra_inward_edges_24[4][9] = {
   {12, 11, 10, 9, 8, 7, -24, -23, -22},
   {3, 4, 9, 10, 6, 5, -18, -17, -16},
   {5, 6, 11, 12, 2, 1, -21, -20, -19},
   {1, 2, 7, 8, 4, 3, -15, -14, -13},
};
const short *const tetra_inward_edges_24_rows[4] = {
   tetra_inward_edges_24[0], tetra_inward_edges_24[1], tetra_inward_edges_24[2],
   tetra_inward_edges_24[3],
};
// The six side halves are those of the inward row in reverse order, and the inner edges run with
// the face.
static const short tetra_outward_edges_24[4][9] = {
   {7, 8, 9, 10, 11, 12, 22, 23, 24},
   {5, 6, 10, 9, 4, 3, 16, 17, 18},
   {1, 2, 12, 11, 6, 5, 19, 20, 21},
   {3, 4, 8, 7, 2, 1, 13, 14, 15},
};
const short *const tetra_outward_edges_24_rows[4] = {
   tetra_outward_edges_24[0], tetra_outward_edges_24[1], tetra_outward_edges_24[2],
   tetra_outward_edges_24[3],
};
// Pyramid face 1 is the base quadrilateral, faces 2..5 the triangles.
static const short pyramid_inward_nodes[5][8] = {
   {2, 3, 4, 5, 6, 7, 8, 9},
   {1, 3, 2, 11, 6, 10},
   {1, 4, 3, 12, 9, 11},
   {1, 5, 4, 13, 7, 12},
   {1, 2, 5, 10, 8, 13},
};
const short *const pyramid_inward_nodes_rows[5] = {
   pyramid_inward_nodes[0], pyramid_inward_nodes[1], pyramid_inward_nodes[2],
   pyramid_inward_nodes[3], pyramid_inward_nodes[4],
};
static const short pyramid_outward_nodes[5][8] = {
   {2, 5, 4, 3, 8, 9, 6, 7},
   {1, 2, 3, 10, 6, 11},
   {1, 3, 4, 11, 9, 12},
   {1, 4, 5, 12, 7, 13},
   {1, 5, 2, 13, 8, 10},
};
const short *const pyramid_outward_nodes_rows[5] = {
   pyramid_outward_nodes[0], pyramid_outward_nodes[1], pyramid_outward_nodes[2],
   pyramid_outward_nodes[3], pyramid_outward_nodes[4],
};
// The base needs no signs, as its edges run like those of the quadrilateral. On the triangles an
// edge from the apex is positive as the first side and negative as the third.
static const short pyramid_inward_edges[5][4] = {
   {5, 6, 7, 8},
   {2, -5, -1},
   {3, -8, -2},
   {4, 6, -3},
   {1, 7, -4},
};
const short *const pyramid_inward_edges_rows[5] = {
   pyramid_inward_edges[0], pyramid_inward_edges[1], pyramid_inward_edges[2],
   pyramid_inward_edges[3], pyramid_inward_edges[4],
};
// The third entry of the base is walked backwards, so a field of 1 on edge 5 gives circulation -1
// on face 1 and +1 on face 2, as the hooks' linear_pyramid expects.
static const short pyramid_outward_edges[5][4] = {
   {7, 8, 5, 6},
   {1, 5, -2},
   {2, 8, -3},
   {3, -6, -4},
   {4, -7, -1},
};
const short *const pyramid_outward_edges_rows[5] = {
   pyramid_outward_edges[0], pyramid_outward_edges[1], pyramid_outward_edges[2],
   pyramid_outward_edges[3], pyramid_outward_edges[4],
};

// File node orders: entry p is the local node that takes the p-th node of
// the file's element record. In the FEMAP slots 0 marks an empty slot.
// quadrilateral, 4 nodes
const int quad4_KORVA_nodes[4] = {1, 2, 3, 4};
const int quad4_FEMAP_nodes[4] = {1, 2, 3, 4};
const int quad4_MERIX_nodes[4] = {1, 2, 3, 4};
// quadrilateral, 8 nodes
const int quad8_KORVA_nodes[8] = {1, 5, 2, 8, 3, 6, 4, 7};
// Corners first, then the mid-nodes round the ring. The local numbers go by edge instead, hence 5,
// 8, 6, 7.
const int quad8_FEMAP_nodes[8] = {1, 2, 3, 4, 5, 8, 6, 7};
const int quad8_MERIX_nodes[8] = {1, 2, 3, 4, 5, 8, 6, 7};
// triangle, 3 nodes
const int triangle3_KORVA_nodes[3] = {1, 2, 3};
const int triangle3_FEMAP_nodes[3] = {1, 2, 3};
const int triangle3_MERIX_nodes[3] = {1, 2, 3};
// triangle, 6 nodes
const int triangle6_KORVA_nodes[6] = {1, 4, 2, 5, 3, 6};
// The zero has to be tested before the entry is used, because node numbers start at 1 and an index
// of 0 - 1 would fall before the array.
const int triangle6_FEMAP_nodes[7] = {1, 2, 3, 0, 4, 5, 6};
const int triangle6_MERIX_nodes[6] = {1, 2, 3, 4, 5, 6};
// hexahedron, 8 nodes
const int hexa8_KORVA_nodes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const int hexa8_FEMAP_nodes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// The face at the upper end of the third coordinate comes first in this order.
const int hexa8_MERIX_nodes[8] = {5, 6, 7, 8, 1, 2, 3, 4};
// hexahedron, 20 nodes
const int hexa20_KORVA_nodes[20] = {
   1, 9, 2, 16, 3, 10, 4, 13, 17, 18, 19, 20, 5, 12, 6, 15, 7, 11, 8, 14,
};
// After the corners come the mid-nodes of the lower ring, the upright edges and the upper ring.
// The rings start between corners 1 and 2, and between 5 and 6.
const int hexa20_NASTRAN_nodes[20] = {
   1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 10, 13, 17, 18, 19, 20, 12, 15, 11, 14,
};
const int hexa20_MERIX_nodes[20] = {
   5, 6, 7, 8, 1, 2, 3, 4, 12, 15, 11, 14, 9, 16, 10, 13, 17, 18, 19, 20,
};
// prism, 6 nodes
const int prism6_KORVA_nodes[6] = {1, 2, 3, 4, 5, 6};
const int prism6_FEMAP_nodes[7] = {1, 2, 3, 0, 4, 5, 6};
const int prism6_MERIX_nodes[6] = {4, 5, 6, 1, 2, 3};
// prism, 15 nodes
const int prism15_KORVA_nodes[15] = {1, 7, 2, 8, 3, 9, 13, 14, 15, 4, 10, 5, 11, 6, 12};
const int prism15_NASTRAN_nodes[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 10, 11, 12};
// Groups of three nodes sit in blocks of four slots, each ending in an empty one. The upright
// mid-nodes 13 to 15 come before those of the upper triangle.
const int prism15_FEMAP_nodes[20] = {
   1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 13, 14, 15, 0, 10, 11, 12, 0,
};
const int prism15_MERIX_nodes[15] = {4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9, 13, 14, 15};
// tetrahedron, 4 nodes
const int tetra4_KORVA_nodes[4] = {1, 2, 3, 4};
const int tetra4_FEMAP_nodes[5] = {1, 2, 3, 0, 4};
// Nodes 3 and 4 change places, which reverses the handedness of the corner order.
const int tetra4_MERIX_nodes[4] = {1, 2, 4, 3};
// tetrahedron, 10 nodes
const int tetra10_KORVA_nodes[10] = {1, 5, 2, 8, 3, 6, 7, 10, 9, 4};
const int tetra10_NASTRAN_nodes[10] = {1, 2, 3, 4, 5, 8, 6, 7, 10, 9};
// Slots 1 to 3 and 5 hold the corners, 9 to 11 the mid-nodes of the base and 13 to 15 those of the
// edges to node 4.
const int tetra10_FEMAP_nodes[15] = {1, 2, 3, 0, 4, 0, 0, 0, 5, 8, 6, 0, 7, 10, 9};
// The swap of nodes 3 and 4 carries over to the mid-nodes: the sixth file node lies between
// corners 1 and 4, which is local node 7.
const int tetra10_MERIX_nodes[10] = {1, 2, 4, 3, 5, 7, 6, 10, 9, 8};
// pyramid, 5 nodes
const int pyramid5_KORVA_nodes[5] = {2, 3, 4, 5, 1};
const int pyramid5_FEMAP_nodes[5] = {2, 3, 4, 5, 1};
// This is the degenerate-prism order below without its closing repeat of the apex.
const int pyramid5_MERIX_nodes[5] = {4, 5, 1, 3, 2};
// pyramid, 13 nodes
const int pyramid13_KORVA_nodes[13] = {1, 11, 3, 6, 2, 10, 9, 8, 12, 4, 7, 5, 13};
const int pyramid13_NASTRAN_nodes[13] = {2, 3, 4, 5, 1, 6, 9, 7, 8, 10, 11, 12, 13};
const int pyramid13_FEMAP_nodes[16] = {2, 3, 4, 5, 1, 0, 0, 0, 6, 9, 7, 8, 10, 11, 12, 13};
// Same nodes as pyramid13_as_prism_MERIX_nodes with the second and third occurrence of node 1 left
// out.
const int pyramid13_MERIX_nodes[13] = {4, 5, 1, 3, 2, 7, 13, 12, 6, 10, 11, 9, 8};
// pyramid as degenerate prism, 5 nodes (PYRAMID_N5E8_PH)
const int pyramid5_as_prism_KORVA_nodes[6] = {1, 3, 2, 1, 4, 5};
// Apex node 1 fills two prism corners, because one upright edge of the prism has shrunk to a
// point. Code that walks this list meets node 1 twice.
const int pyramid5_as_prism_FEMAP_nodes[7] = {1, 3, 2, 0, 1, 4, 5};
const int pyramid5_as_prism_MERIX_nodes[6] = {4, 5, 1, 3, 2, 1};
// pyramid as degenerate prism, 13 nodes (PYRAMID_N13E8_PH)
const int pyramid13_as_prism_KORVA_nodes[15] = {1, 11, 3, 6, 2, 10, 1, 9, 8, 1, 12, 4, 7, 5, 13};
// The apex appears a third time in slot 13, as the mid-node of the collapsed edge. The list has 19
// entries, one fewer than prism15_FEMAP_nodes, whose last slot is empty.
const int pyramid13_as_prism_FEMAP_nodes[19] = {
   1, 3, 2, 0, 1, 4, 5, 0, 11, 6, 10, 0, 1, 9, 8, 0, 12, 7, 13,
};
const int pyramid13_as_prism_MERIX_nodes[15] = {4, 5, 1, 3, 2, 1, 7, 13, 12, 6, 10, 11, 9, 8, 1};

// Mid-node tables: entry j is the mid-node of edge j in the quadratic kind.
const short mid_node_of_LQ[4] = {5, 6, 7, 8};
const short mid_node_of_L_Triangle[3] = {4, 5, 6};
const short mid_node_of_LH[12] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const short mid_node_of_L_Prism[9] = {7, 8, 9, 10, 11, 12, 13, 14, 15};
const short mid_node_of_L_Tetra[6] = {5, 6, 7, 8, 9, 10};
// Not a running sequence: the edges from the apex come first in the edge table, while the base
// mid-nodes have the lower node numbers.
const short mid_node_of_L_Pyramid[8] = {10, 11, 12, 13, 6, 7, 8, 9};

// Mirror tables: row k reads the face in the opposite cyclic order starting
// at corner k; entry i is the node (edge) of this face at position i of that
// reading. No direction signs.
const int node_to_node_LQ[16] = {
   1, 4, 3, 2,
   2, 1, 4, 3,
   3, 2, 1, 4,
   4, 3, 2, 1,
};
// Rows lie one after another, so position i of row k is at index 4(k-1) + (i-1). Row 2 reads the
// corners as 2, 1, 4, 3; its first edge joins 2 and 1, which is edge 1 walked backwards, and a
// caller that needs the direction has to work it out.
const int edge_to_edge_LQ[16] = {
   3, 4, 1, 2,
   1, 2, 4, 3,
   4, 3, 2, 1,
   2, 1, 3, 4,
};
const int node_to_node_QQ[32] = {
   1, 4, 3, 2, 7, 8, 5, 6,
   2, 1, 4, 3, 5, 6, 8, 7,
   3, 2, 1, 4, 8, 7, 6, 5,
   4, 3, 2, 1, 6, 5, 7, 8,
};
// Derived from node_to_node_QQ: in row 2 the edge {1, 5} becomes nodes 2 and 5, which is edge 3.
const int edge_to_edge_QQ[40] = {
   6, 7, 8, 9, 10, 1, 2, 3, 4, 5,
   3, 4, 1, 2, 5, 7, 6, 9, 8, 10,
   9, 8, 7, 6, 10, 4, 3, 2, 1, 5,
   2, 1, 4, 3, 5, 8, 9, 6, 7, 10,
};
const int node_to_node_QQ2[36] = {
   1, 4, 3, 2, 7, 8, 5, 6, 9,
   2, 1, 4, 3, 5, 6, 8, 7, 9,
   3, 2, 1, 4, 8, 7, 6, 5, 9,
   4, 3, 2, 1, 6, 5, 7, 8, 9,
};
const int edge_to_edge_QQ2[48] = {
   7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6,
   3, 4, 1, 2, 5, 6, 8, 7, 10, 9, 12, 11,
   10, 9, 8, 7, 12, 11, 4, 3, 2, 1, 6, 5,
   2, 1, 4, 3, 6, 5, 9, 10, 7, 8, 11, 12,
};
const int node_to_node_LT[9] = {
   1, 3, 2,
   2, 1, 3,
   3, 2, 1,
};
// Row 1 reads the corners as 1, 3, 2, so its sides are 1-3, 3-2 and 2-1, edges 3, 2 and 1, each
// walked against its own direction.
const int edge_to_edge_LT[9] = {
   3, 2, 1,
   1, 3, 2,
   2, 1, 3,
};
// The mid-nodes go with the sides: row 2 reads the corners as 2, 1, 3 and meets the middles of
// 2-1, 1-3 and 3-2, nodes 4, 6 and 5.
const int node_to_node_QT[18] = {
   1, 3, 2, 6, 5, 4,
   2, 1, 3, 4, 6, 5,
   3, 2, 1, 5, 4, 6,
};
const int edge_to_edge_QT[18] = {
   3, 2, 1, 5, 4, 6,
   1, 3, 2, 6, 5, 4,
   2, 1, 3, 4, 6, 5,
};
const int edge_to_edge_QT2[27] = {
   3, 2, 1, 5, 4, 6, 8, 9, 7,
   1, 3, 2, 6, 5, 4, 7, 8, 9,
   2, 1, 3, 4, 6, 5, 8, 9, 7,
};
