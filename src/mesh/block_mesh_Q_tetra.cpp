// mesh/block_mesh_Q_tetra.cpp
// The block mesh of 10-node tetrahedra, five per cell with the cutting
// alternating between even and odd cells. Besides the grid points it has a
// node on every cell edge and at the centre of every cell face (the middle
// of the face diagonal the cutting uses), numbered in seven groups: corners,
// mid-nodes of x, y and z edges, centres of faces normal to x, y and z.
#include "element/element_types.h"
#include "mesh/block_mesh.h"
#include "model/meshed_model.h"

namespace {

// A point of the half-step lattice: twice the grid index, plus one along
// each axis on which the point lies halfway between grid planes.
struct _LATTICE {
   long nx, ny, nz;
};

// The group order by which axes are at a half step (x, y, z bits).
const int NO_GROUPS = 7;
const int group_odd_axes[NO_GROUPS][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                          {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};

long group_size(const _LATTICE *l, int g) {
   return (l->nx + 1 - group_odd_axes[g][0]) * (l->ny + 1 - group_odd_axes[g][1]) *
          (l->nz + 1 - group_odd_axes[g][2]);
}

int group_of(long X, long Y, long Z) {
   for (int g = 0; g < NO_GROUPS; g++)
      if (group_odd_axes[g][0] == X % 2 && group_odd_axes[g][1] == Y % 2 &&
          group_odd_axes[g][2] == Z % 2)
         return g;
   return -1;   // the cell centre, which no element uses
}

long group_start(const _LATTICE *l, int g) {
   long start = 0;
   for (int h = 0; h < g; h++) start += group_size(l, h);
   return start;
}

}  // namespace

struct _Q_TETRA_NUMBERING {
   _LATTICE lattice;
   long     start[NO_GROUPS];
};

static long node_index(const _Q_TETRA_NUMBERING *q, long X, long Y, long Z) {
   const _LATTICE *l = &q->lattice;
   const int       g = group_of(X, Y, Z);
   const long      ni = l->nx + 1 - group_odd_axes[g][0];
   const long      nj = l->ny + 1 - group_odd_axes[g][1];
   return q->start[g] + X / 2 + ni * (Y / 2) + ni * nj * (Z / 2);
}

static void make_nodes(_NODE *nodes, const _Q_TETRA_NUMBERING *q, const _BLOCK_GRID *grid) {
   const _LATTICE *l = &q->lattice;
   for (int g = 0; g < NO_GROUPS; g++) {
      const int *odd = group_odd_axes[g];
      for (long k = 0; k <= l->nz - odd[2]; k++)
         for (long j = 0; j <= l->ny - odd[1]; j++)
            for (long i = 0; i <= l->nx - odd[0]; i++) {
               const long X = 2 * i + odd[0], Y = 2 * j + odd[1], Z = 2 * k + odd[2];
               const long index = node_index(q, X, Y, Z);
               set_node(&nodes[index], (int)(index + 1), half_step_coordinate(grid->x, X),
                        half_step_coordinate(grid->y, Y), half_step_coordinate(grid->z, Z));
            }
   }
}

// The corners A, B, C, D of the five tetrahedra, the inner one last.
static const char *const even_cell[5][4] = {{"000", "100", "010", "001"},
                                            {"110", "010", "100", "111"},
                                            {"011", "111", "001", "010"},
                                            {"101", "001", "111", "100"},
                                            {"001", "111", "100", "010"}};
static const char *const odd_cell[5][4] = {{"010", "000", "110", "011"},
                                           {"100", "110", "000", "101"},
                                           {"001", "011", "101", "000"},
                                           {"111", "101", "011", "110"},
                                           {"110", "000", "101", "011"}};

// The mid-nodes follow the corners in the order of the edges A-B, A-C, A-D,
// B-C, C-D, B-D.
static const int mid_edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {1, 3}};

static void make_element(_MESHED_MODEL *model, const _Q_TETRA_NUMBERING *q,
                         const char *const corners[4], long i, long j, long k, int number,
                         int material) {
   long   lattice[4][3];
   _NODE *element_nodes[10];
   for (int c = 0; c < 4; c++) {
      lattice[c][0] = 2 * i + 2 * (corners[c][0] - '0');
      lattice[c][1] = 2 * j + 2 * (corners[c][1] - '0');
      lattice[c][2] = 2 * k + 2 * (corners[c][2] - '0');
      element_nodes[c] = &model->nodes[node_index(q, lattice[c][0], lattice[c][1], lattice[c][2])];
   }
   for (int e = 0; e < 6; e++) {
      const long *a = lattice[mid_edges[e][0]], *b = lattice[mid_edges[e][1]];
      element_nodes[4 + e] =
          &model->nodes[node_index(q, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2)];
   }
   set_v_element_nodes(&model->v_elements[number - 1], TETRA_N10E6, number, material,
                       element_nodes);
}

static void make_elements(_MESHED_MODEL *model, const _Q_TETRA_NUMBERING *q) {
   const _LATTICE *l = &q->lattice;
   int             number = 1;
   for (long k = 0; k < l->nz; k++)
      for (long j = 0; j < l->ny; j++)
         for (long i = 0; i < l->nx; i++) {
            const int material = block_cell_material((int)i, (int)j, (int)k);
            const char *const(*cell)[4] = (i + j + k) % 2 == 0 ? even_cell : odd_cell;
            for (int e = 0; e < 5; e++)
               make_element(model, q, cell[e], i, j, k, number++, material);
         }
}

int generate_block_mesh_Q_tetra(_MESHED_MODEL *model) {
   _BLOCK_GRID grid;
   make_block_grid(&grid);
   _Q_TETRA_NUMBERING q;
   q.lattice = {grid.nx, grid.ny, grid.nz};
   for (int g = 0; g < NO_GROUPS; g++) q.start[g] = group_start(&q.lattice, g);
   const long no_nodes = q.start[NO_GROUPS - 1] + group_size(&q.lattice, NO_GROUPS - 1);
   allocate_block_model(model, no_nodes, 5 * (long)grid.nx * grid.ny * grid.nz);
   make_nodes(model->nodes, &q, &grid);
   make_elements(model, &q);
   free_block_grid(&grid);
   return (int)no_nodes;
}
