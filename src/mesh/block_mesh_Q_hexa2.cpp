// mesh/block_mesh_Q_hexa2.cpp
// The block mesh of 27-node hexahedra, one per cell. Every point of the
// half-step lattice is a node -- grid points, edge mid-nodes, face centres
// and cell centres -- numbered with the lattice index z slowest and x
// fastest, so a node's number follows from its lattice index alone and
// neighbouring cells share their edge and face nodes by construction.
#include "element/element_types.h"
#include "mesh/block_mesh.h"
#include "model/meshed_model.h"

namespace {

// The number of lattice points along each axis: 2n + 1 for n cells.
struct _HALF_LATTICE {
   long nx, ny, nz;
};

}  // namespace

// The 27 nodes of a cell in the node order of the 27-node hexahedron, as
// half-step offsets from the cell's lowest corner ('0' none, 'h' one, '1'
// two): corners; mid-nodes of the x, y and z edges; centres of the faces
// z low, z high, x low, x high, y low, y high; the cell centre.
static const char *const cell_nodes[27] = {
    "000", "100", "110", "010", "001", "101", "111", "011",   // corners
    "h00", "h10", "h11", "h01",                               // x edges
    "0h0", "0h1", "1h1", "1h0",                               // y edges
    "00h", "10h", "11h", "01h",                               // z edges
    "hh0", "hh1", "0hh", "1hh", "h0h", "h1h",                 // faces
    "hhh"};

static long half_steps(char code) { return code == '0' ? 0 : code == 'h' ? 1 : 2; }

static long lattice_node_index(const _HALF_LATTICE *l, long X, long Y, long Z) {
   return X + l->nx * (Y + l->ny * Z);
}

static void make_nodes(_NODE *nodes, const _HALF_LATTICE *l, const _BLOCK_GRID *grid) {
   for (long Z = 0; Z < l->nz; Z++)
      for (long Y = 0; Y < l->ny; Y++)
         for (long X = 0; X < l->nx; X++) {
            const long index = lattice_node_index(l, X, Y, Z);
            set_node(&nodes[index], (int)(index + 1), half_step_coordinate(grid->x, X),
                     half_step_coordinate(grid->y, Y), half_step_coordinate(grid->z, Z));
         }
}

static void make_elements(_MESHED_MODEL *model, const _HALF_LATTICE *l, const _BLOCK_GRID *grid) {
   _NODE *element_nodes[27];
   int    number = 1;
   for (long k = 0; k < grid->nz; k++)
      for (long j = 0; j < grid->ny; j++)
         for (long i = 0; i < grid->nx; i++) {
            for (int n = 0; n < 27; n++) {
               const char *c = cell_nodes[n];
               element_nodes[n] = &model->nodes[lattice_node_index(
                   l, 2 * i + half_steps(c[0]), 2 * j + half_steps(c[1]), 2 * k + half_steps(c[2]))];
            }
            set_v_element_nodes(&model->v_elements[number - 1], HEXA_N27E54, number,
                                block_cell_material((int)i, (int)j, (int)k), element_nodes);
            number++;
         }
}

int generate_block_mesh_Q_hexa2(_MESHED_MODEL *model) {
   _BLOCK_GRID grid;
   make_block_grid(&grid);
   const _HALF_LATTICE lattice = {2L * grid.nx + 1, 2L * grid.ny + 1, 2L * grid.nz + 1};
   const long          no_nodes = lattice.nx * lattice.ny * lattice.nz;
   allocate_block_model(model, no_nodes, (long)grid.nx * grid.ny * grid.nz);
   make_nodes(model->nodes, &lattice, &grid);
   make_elements(model, &lattice, &grid);
   free_block_grid(&grid);
   return (int)no_nodes;
}
