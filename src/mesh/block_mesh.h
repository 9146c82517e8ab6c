// mesh/block_mesh.h
// The generated block mesh: a block of material inside a box of air, both
// aligned with the axes, meshed by the system itself when a run gives no
// mesh file. The cards fill one record per axis and four switches; the
// generators turn them into the nodes and volume elements of a model.
#ifndef ZENDREL_MESH_BLOCK_MESH_H
#define ZENDREL_MESH_BLOCK_MESH_H

struct _MESHED_MODEL;
struct _NODE;
struct _V_ELEMENT;
struct _V_ELEMENT_TYPE;

// One axis of the block, cut into lower air, material and upper air. A
// negative count, as read, means its ratios came from a DIVISION_RATIO card;
// the generators make the counts non-negative before they use them.
struct mesh_of_block {
   double  air_lower, mat_lower, mat_upper, air_upper;   // m, unscaled
   int     div_air_lower;
   double *ratio_air_lower;   // one ratio per division; null when the count is 0
   int     div_mat;
   double *ratio_mat;
   int     div_air_upper;
   double *ratio_air_upper;
};

extern mesh_of_block x_mesh, y_mesh, z_mesh;

// Block switches of card 1: element_type 0 hexahedra, 1 prisms, 2 tetrahedra,
// 3 pyramids with tetrahedra; division_type 0 five tetrahedra per cell, 1 six
// round the cell diagonal, 2 six round one corner; hybrid non-zero puts
// hexahedra in the material block and tetrahedra in the air.
extern int element_type, division_type, hybrid;

// Reads the block-mesh cards of the control input; called when
// INPUT_MESH_FILE and MESHLESS are both 0. Bad cards stop the run with the
// card error.
void read_block_data();

// The n + 1 grid-plane coordinates of an axis whose three counts are
// non-negative and add up to n, in a new array (label "one_d_coordinates")
// the caller frees.
double *one_d_coordinates(int n, mesh_of_block axis);

// Fills model with the nodes and volume elements of the block mesh, material
// id 1 in the block and 2 in the air; no edges, no surface elements.
void generate_block_mesh(_MESHED_MODEL *model);

// The 10-node tetrahedral form, five per cell with the even/odd cutting;
// returns the node count.
int generate_block_mesh_Q_tetra(_MESHED_MODEL *model);

// The 27-node hexahedral form, one element per cell and a node at every
// point of the half-step lattice; returns the node count. No block switch
// selects it: callers that want it call it directly.
int generate_block_mesh_Q_hexa2(_MESHED_MODEL *model);

void set_node(_NODE *node, int number, double x, double y, double z);

// Sets number, kind and material id, carves the element's node list from
// the pool v_element_nodes_list and copies the kind's node count of
// pointers from nodes into it.
void set_v_element_nodes(_V_ELEMENT *element, _V_ELEMENT_TYPE *kind, int number, int material,
                         _NODE *const *nodes);
// The same into a node list the caller gives (the kind's node count of
// slots).
void set_v_element_node_list(_V_ELEMENT *element, _V_ELEMENT_TYPE *kind, int number, int material,
                             _NODE *const *nodes, _NODE **list);

// What the generators share: the axis counts made non-negative in place,
// the grid sizes, and whether a cell lies in the material block.
struct _BLOCK_GRID {
   int     nx, ny, nz;   // cells along each axis
   double *x, *y, *z;    // grid-plane coordinates, nx + 1, ny + 1, nz + 1
};
void make_block_grid(_BLOCK_GRID *grid);
void free_block_grid(_BLOCK_GRID *grid);
int  block_cell_material(int i, int j, int k);
// The coordinate of a point of the half-step lattice along one axis: the
// grid plane at an even index, the middle between two planes at an odd one.
double half_step_coordinate(const double *grid, long half_index);
// Sizes the model's node and element arrays (labels "nodes", "v_elements")
// and sets its counts and number ranges, all numbers counting from 1. A
// mesh whose numbers would pass the int range stops the run.
void allocate_block_model(_MESHED_MODEL *model, long no_nodes, long no_elements);

#endif
