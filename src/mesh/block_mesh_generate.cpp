// mesh/block_mesh_generate.cpp
// The block mesh of first order and the 20-node hexahedra: one node at every
// crossing of the grid planes (and, for the 20-node form, on every cell
// edge), every cell cut into elements by a fixed pattern of its corners.
// Corner "abc" of cell (i, j, k) is the node at grid index (i+a, j+b, k+c).
// The patterns are written so that every element has a positive volume and
// neighbouring cells cut their shared face along the same diagonal.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "element/element_types.h"
#include "mesh/block_mesh.h"
#include "mesh/meshed_model.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"
#include "utility/processor_load.h"

namespace {

enum { MAX_PATTERN_ELEMENTS = 6, MAX_PATTERN_NODES = 20 };

struct _PATTERN_ELEMENT {
   _V_ELEMENT_TYPE *const *kind;   // the kind pointer, read at use
   const char             *corners[MAX_PATTERN_NODES];
};

struct _CELL_PATTERN {
   int              no_elements;
   _PATTERN_ELEMENT elements[MAX_PATTERN_ELEMENTS];
};

}  // namespace

static const _CELL_PATTERN hexahedron = {
    1, {{&HEXA_N8E12, {"000", "100", "110", "010", "001", "101", "111", "011"}}}};

static const _CELL_PATTERN prisms = {2,
                                     {{&PRISM_N6E9, {"000", "110", "010", "001", "111", "011"}},
                                      {&PRISM_N6E9, {"000", "100", "110", "001", "101", "111"}}}};

static const _CELL_PATTERN five_tetrahedra_even = {5,
                                                   {{&TETRA_N4E6, {"000", "100", "010", "001"}},
                                                    {&TETRA_N4E6, {"110", "010", "100", "111"}},
                                                    {&TETRA_N4E6, {"011", "111", "001", "010"}},
                                                    {&TETRA_N4E6, {"101", "001", "111", "100"}},
                                                    {&TETRA_N4E6, {"001", "111", "100", "010"}}}};

static const _CELL_PATTERN five_tetrahedra_odd = {5,
                                                  {{&TETRA_N4E6, {"010", "000", "110", "011"}},
                                                   {&TETRA_N4E6, {"100", "110", "000", "101"}},
                                                   {&TETRA_N4E6, {"001", "011", "101", "000"}},
                                                   {&TETRA_N4E6, {"111", "101", "011", "110"}},
                                                   {&TETRA_N4E6, {"110", "000", "101", "011"}}}};

static const _CELL_PATTERN six_tetrahedra_diagonal = {
    6,
    {{&TETRA_N4E6, {"000", "100", "010", "101"}},
     {&TETRA_N4E6, {"000", "010", "001", "101"}},
     {&TETRA_N4E6, {"001", "010", "011", "101"}},
     {&TETRA_N4E6, {"100", "110", "010", "101"}},
     {&TETRA_N4E6, {"111", "110", "101", "010"}},
     {&TETRA_N4E6, {"011", "010", "111", "101"}}}};

static const _CELL_PATTERN six_tetrahedra_corner_even = {
    6,
    {{&TETRA_N4E6, {"000", "100", "010", "001"}},
     {&TETRA_N4E6, {"100", "101", "010", "001"}},
     {&TETRA_N4E6, {"010", "101", "111", "001"}},
     {&TETRA_N4E6, {"010", "111", "011", "001"}},
     {&TETRA_N4E6, {"100", "010", "101", "111"}},
     {&TETRA_N4E6, {"110", "111", "010", "100"}}}};

static const _CELL_PATTERN six_tetrahedra_corner_odd = {
    6,
    {{&TETRA_N4E6, {"100", "110", "000", "101"}},
     {&TETRA_N4E6, {"110", "111", "000", "101"}},
     {&TETRA_N4E6, {"000", "111", "011", "101"}},
     {&TETRA_N4E6, {"000", "011", "001", "101"}},
     {&TETRA_N4E6, {"110", "000", "111", "011"}},
     {&TETRA_N4E6, {"010", "011", "000", "110"}}}};

static const _CELL_PATTERN pyramids_and_tetrahedra = {
    4,
    {{&PYRAMID_N5E8, {"001", "000", "100", "110", "010"}},
     {&PYRAMID_N5E8, {"110", "111", "101", "001", "011"}},
     {&TETRA_N4E6, {"110", "100", "101", "001"}},
     {&TETRA_N4E6, {"110", "010", "001", "011"}}}};

static const _CELL_PATTERN quadratic_hexahedron = {
    1,
    {{&HEXA_QUAD, {"000", "100", "110", "010", "001", "101", "111", "011", "h00", "h10",
                   "h11", "h01", "0h0", "0h1", "1h1", "1h0", "00h", "10h", "11h", "01h"}}}};

enum BLOCK_MODE { HEXAHEDRA, PRISMS, FIVE_TETRAHEDRA, SIX_TETRAHEDRA_DIAGONAL,
                  SIX_TETRAHEDRA_CORNER, PYRAMIDS, HYBRID, QUADRATIC_HEXAHEDRA };

static BLOCK_MODE block_mode() {
   if (order_of_node_shape_functions == 2 && element_type == 0) return QUADRATIC_HEXAHEDRA;
   if (element_type == 1) return PRISMS;
   if (hybrid != 0) return HYBRID;
   if (element_type == 0) return HEXAHEDRA;
   if (element_type == 3) return PYRAMIDS;
   if (division_type == 0) return FIVE_TETRAHEDRA;
   return division_type == 1 ? SIX_TETRAHEDRA_DIAGONAL : SIX_TETRAHEDRA_CORNER;
}

// The pattern of one cell by its material (1 block, 2 air) and parity.
static const _CELL_PATTERN *cell_pattern(BLOCK_MODE mode, int material, int odd) {
   switch (mode) {
      case HEXAHEDRA: return &hexahedron;
      case PRISMS: return &prisms;
      case FIVE_TETRAHEDRA: return odd ? &five_tetrahedra_odd : &five_tetrahedra_even;
      case SIX_TETRAHEDRA_DIAGONAL: return &six_tetrahedra_diagonal;
      case SIX_TETRAHEDRA_CORNER:
         return odd ? &six_tetrahedra_corner_odd : &six_tetrahedra_corner_even;
      case PYRAMIDS: return &pyramids_and_tetrahedra;
      case HYBRID: return material == 1 ? &hexahedron : &six_tetrahedra_diagonal;
      case QUADRATIC_HEXAHEDRA: return &quadratic_hexahedron;
   }
   return &hexahedron;
}

static long count_elements(BLOCK_MODE mode, long cells, long material_cells) {
   switch (mode) {
      case HEXAHEDRA:
      case QUADRATIC_HEXAHEDRA: return cells;
      case PRISMS: return 2 * cells;
      case FIVE_TETRAHEDRA: return 5 * cells;
      case SIX_TETRAHEDRA_DIAGONAL:
      case SIX_TETRAHEDRA_CORNER: return 6 * cells;
      case PYRAMIDS: return 4 * cells;
      case HYBRID: return material_cells + 6 * (cells - material_cells);
   }
   return 0;
}

// ---- node numbering ------------------------------------------------------------

// Where the nodes of a mode lie: first order, one node per grid point;
// 20-node hexahedra, per corner level the corner rows (with the x mid-nodes)
// and the rows of y mid-nodes, then the layer of z mid-nodes.
struct _NODE_LAYOUT {
   long nx, ny, nz;
   int  quadratic;
};

static long layout_level_size(const _NODE_LAYOUT *l) {
   return (l->ny + 1) * (2 * l->nx + 1) + l->ny * (l->nx + 1);
}

static long layout_no_nodes(const _NODE_LAYOUT *l) {
   if (!l->quadratic) return (l->nx + 1) * (l->ny + 1) * (l->nz + 1);
   return (l->nz + 1) * layout_level_size(l) + l->nz * (l->nx + 1) * (l->ny + 1);
}

// The 0-based node index of a point on the half-step lattice: X, Y, Z are
// twice the grid index, plus 1 on a mid-node's half-step axis.
static long layout_node_index(const _NODE_LAYOUT *l, long X, long Y, long Z) {
   if (!l->quadratic) return X / 2 + (l->nx + 1) * (Y / 2) + (l->nx + 1) * (l->ny + 1) * (Z / 2);
   const long level = Z / 2 * (layout_level_size(l) + (l->nx + 1) * (l->ny + 1));
   if (Z % 2 == 1) return level + layout_level_size(l) + (l->nx + 1) * (Y / 2) + X / 2;
   const long row = level + Y / 2 * (3 * l->nx + 2);
   return Y % 2 == 1 ? row + 2 * l->nx + 1 + X / 2 : row + X;
}

static void set_lattice_node(_NODE *nodes, const _NODE_LAYOUT *l, const _BLOCK_GRID *g, long X,
                             long Y, long Z) {
   const long index = layout_node_index(l, X, Y, Z);
   set_node(&nodes[index], (int)(index + 1), half_step_coordinate(g->x, X),
            half_step_coordinate(g->y, Y), half_step_coordinate(g->z, Z));
}

// Every node of the layout; on the half-step lattice the 20-node form has
// the points with at most one odd index. Each node has its own place, so
// the levels go to the team.
static void make_nodes(_NODE *nodes, const _NODE_LAYOUT *l, const _BLOCK_GRID *g) {
   const long step = l->quadratic ? 1 : 2;
#pragma omp parallel for schedule(dynamic, 1) num_threads(working_team(std::max(1, numthreads)))
   for (long Z = 0; Z <= 2 * l->nz; Z += step)
      for (long Y = 0; Y <= 2 * l->ny; Y += step)
         for (long X = 0; X <= 2 * l->nx; X += step)
            if (X % 2 + Y % 2 + Z % 2 <= 1) set_lattice_node(nodes, l, g, X, Y, Z);
}

// ---- elements ------------------------------------------------------------------

// A corner code's step in half-steps: '0' 0, 'h' 1, '1' 2.
static long half_steps(char code) { return code == '0' ? 0 : code == 'h' ? 1 : 2; }

// The cell's elements from element `number` on, their node lists from
// *lists on; both move past them.
static void make_cell_elements(_MESHED_MODEL *model, const _NODE_LAYOUT *l,
                               const _CELL_PATTERN *pattern, long i, long j, long k,
                               int material, int *number, _NODE ***lists) {
   _NODE *element_nodes[MAX_PATTERN_NODES];
   for (int e = 0; e < pattern->no_elements; e++) {
      const _PATTERN_ELEMENT *p = &pattern->elements[e];
      _V_ELEMENT_TYPE        *kind = *p->kind;
      for (int n = 0; n < kind->no_nodes; n++) {
         const char *c = p->corners[n];
         element_nodes[n] = &model->nodes[layout_node_index(l, 2 * i + half_steps(c[0]),
                                                            2 * j + half_steps(c[1]),
                                                            2 * k + half_steps(c[2]))];
      }
      set_v_element_node_list(&model->v_elements[*number], kind, *number + 1, material,
                              element_nodes, *lists);
      (*number)++;
      *lists += kind->no_nodes;
   }
}

static const _CELL_PATTERN *pattern_of_cell(BLOCK_MODE mode, int material, long i, long j,
                                            long k) {
   return cell_pattern(mode, material, (int)((i + j + k) % 2));
}

// The elements of a layer of cells and the node-list slots they take.
struct _LAYER_SIZE {
   long elements, node_slots;
};

static _LAYER_SIZE layer_size(const _NODE_LAYOUT *l, BLOCK_MODE mode, long k) {
   _LAYER_SIZE size = {0, 0};
   for (long j = 0; j < l->ny; j++)
      for (long i = 0; i < l->nx; i++) {
         const _CELL_PATTERN *pattern =
             pattern_of_cell(mode, block_cell_material((int)i, (int)j, (int)k), i, j, k);
         size.elements += pattern->no_elements;
         for (int e = 0; e < pattern->no_elements; e++)
            size.node_slots += (*pattern->elements[e].kind)->no_nodes;
      }
   return size;
}

// The layers of cells on the team, each from its first element and its
// first node-list slot on: the elements and their lists come out as one
// thread makes them in cell order, the lists in one block.
static void make_elements(_MESHED_MODEL *model, const _NODE_LAYOUT *l, BLOCK_MODE mode) {
   std::vector<_LAYER_SIZE> first((size_t)l->nz + 1, _LAYER_SIZE{0, 0});
   const int team = working_team(std::max(1, numthreads));
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
   for (long k = 0; k < l->nz; k++) first[(size_t)k + 1] = layer_size(l, mode, k);
   for (long k = 0; k < l->nz; k++) {
      first[(size_t)k + 1].elements += first[(size_t)k].elements;
      first[(size_t)k + 1].node_slots += first[(size_t)k].node_slots;
   }
   const long slots = first[(size_t)l->nz].node_slots;
   if (slots > INT_MAX) {
      error_message("**** block mesh of %ld element node entries exceeds %d ****\n", slots, INT_MAX);
      EXIT(1);
   }
   _NODE **lists = (_NODE **)get_element_from_blocked_array(v_element_nodes_list, (int)slots);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
   for (long k = 0; k < l->nz; k++) {
      int     number = (int)first[(size_t)k].elements;
      _NODE **cursor = lists + first[(size_t)k].node_slots;
      for (long j = 0; j < l->ny; j++)
         for (long i = 0; i < l->nx; i++) {
            const int material = block_cell_material((int)i, (int)j, (int)k);
            make_cell_elements(model, l, pattern_of_cell(mode, material, i, j, k), i, j, k,
                               material, &number, &cursor);
         }
   }
}

void generate_block_mesh(_MESHED_MODEL *model) {
   if (order_of_node_shape_functions == 2 && element_type == 2 && division_type == 0) {
      generate_block_mesh_Q_tetra(model);
      return;
   }
   _BLOCK_GRID grid;
   make_block_grid(&grid);
   const BLOCK_MODE   mode = block_mode();
   const _NODE_LAYOUT layout = {grid.nx, grid.ny, grid.nz, mode == QUADRATIC_HEXAHEDRA};
   const long         cells = layout.nx * layout.ny * layout.nz;
   const long material_cells = (long)x_mesh.div_mat * y_mesh.div_mat * z_mesh.div_mat;
   allocate_block_model(model, layout_no_nodes(&layout),
                        count_elements(mode, cells, material_cells));
   make_nodes(model->nodes, &layout, &grid);
   make_elements(model, &layout, mode);
   free_block_grid(&grid);
}
