// mesh/regular_mesh.h
// The regular meshes: conductor regions meshed as a stack of equal layers
// along the first periodic condition, through which a conductor moves at
// constant speed in steady moving-conductor runs; also read for layered
// initial solutions. The grid of each mesh (its base nodes and edges and
// their images layer by layer) is built once the model exists.
#ifndef ZENDREL_MESH_REGULAR_MESH_H
#define ZENDREL_MESH_REGULAR_MESH_H

#include <cstdio>

struct _NODE;
struct _EDGE;
struct _V_ELEMENT;

// One entry of the transverse or parallel edge table.
struct _REGULAR_EDGE {
   _EDGE *edge;        // null: entry not filled
   short  direction;   // +1 runs as its base edge (transverse) or from layer r to r+1 (parallel)
   int    layer;       // transverse: the row of the entry
   int    start_index; // transverse: column of the base node where the base edge starts
   int    end_index;   // transverse: column of the base node where the base edge ends
};

struct _REGULAR_MESH {
   int            no_layers;
   int            no_base_nodes;
   int            no_base_edges;
   double         pitch;   // m for a translation, rad for a rotation
   int            no_region_ids;
   int           *region_ids;
   _NODE        **nodes;              // (no_layers + 1) x no_base_nodes, row-major
   short         *node_contacting;    // only while contacts are marked
   _REGULAR_EDGE *transverse_edges;   // (no_layers + 1) x no_base_edges
   _REGULAR_EDGE *parallel_edges;     // no_layers x no_base_nodes
   double         velocity;             // m/s, or rad/s for a rotation
   double         delta_time_inverse;   // 1/s: velocity / pitch, signed
   int            full_circle;          // 1 when layer no_layers is layer 0
};

struct REGULAR_MESHES {
   int            no_meshes;
   _REGULAR_MESH *meshes;   // no_meshes records; null when there is none
};
extern REGULAR_MESHES *regular_meshes;   // null in runs that read no regular-mesh block

// Reads the regular-mesh block into a new regular_meshes record; needs the
// periodic conditions read.
void read_regular_mesh();

// Links every regular mesh to the materials of its region; needs the
// material block read. Does nothing without meshes.
void set_regular_mesh_in_mat_properties();

// The signed inverse time in which the moving conductor of the element's
// regular mesh crosses one layer; 0 for an element outside regular meshes.
double get_delta_time_inverse(const _V_ELEMENT *element);

// Builds the grid of every regular mesh over the current model and prints
// each to the check file. A region that is not layered along the period
// stops the run naming the mesh and node.
void create_regular_mesh();
// The grid nodes alone (no edge tables, no print), placed as above, for the
// model in hand before it is stored, whose edges lie in a list; and the
// release of every grid.
void place_regular_mesh_nodes();
void free_regular_mesh_grids();
// Base nodes shared by two meshes: the parallel edges through them get no
// unknown of their own (unless the coordinates are fixed).
void set_contacting_pararell_edge_in_regular_mesh(REGULAR_MESHES *meshes);
void print_regular_mesh(FILE *stream, const _REGULAR_MESH *mesh);

// Entry access, row-major.
inline _NODE *&grid_node(const _REGULAR_MESH *m, int row, int column) {
   return m->nodes[(long)row * m->no_base_nodes + column];
}
inline _REGULAR_EDGE &transverse_entry(const _REGULAR_MESH *m, int row, int column) {
   return m->transverse_edges[(long)row * m->no_base_edges + column];
}
inline _REGULAR_EDGE &parallel_entry(const _REGULAR_MESH *m, int row, int column) {
   return m->parallel_edges[(long)row * m->no_base_nodes + column];
}

// The tables are walked in the order in which their records lie in memory:
// column by column (the layers inner) when an entry's record and the one a
// layer on lie closer together than those of neighbouring columns, as in a
// mesh numbered along the motion; row by row otherwise, as in one built
// layer after layer. A walk whose visits are independent of each other
// gives the same result in either order, at a fraction of the cache misses
// in the right one. record_at(row, column): the entry's record, or null.
template <class RECORD_AT>
bool layers_lie_together(RECORD_AT record_at, int rows, int columns) {
   if (rows < 2 || columns < 2) return rows >= 2;
   double along = 0.0, across = 0.0;
   const int sample = columns - 1 < 64 ? columns - 1 : 64;
   auto gap = [](const void *a, const void *b) {
      const auto x = reinterpret_cast<unsigned long>(a), y = reinterpret_cast<unsigned long>(b);
      return x > y ? (double)(x - y) : (double)(y - x);
   };
   for (int c = 0; c < sample; c++) {
      const void *here = record_at(0, c), *next_layer = record_at(1, c), *next = record_at(0, c + 1);
      if (here == nullptr) continue;
      if (next_layer != nullptr) along += gap(here, next_layer);
      if (next != nullptr) across += gap(here, next);
   }
   return along < across;
}

template <class RECORD_AT, class VISIT>
void for_each_entry(RECORD_AT record_at, int rows, int columns, VISIT visit) {
   if (layers_lie_together(record_at, rows, columns)) {
      for (int c = 0; c < columns; c++)
         for (int r = 0; r < rows; r++) visit(r, c);
      return;
   }
   for (int r = 0; r < rows; r++)
      for (int c = 0; c < columns; c++) visit(r, c);
}

// The stored edge potentials of the regular meshes ("regular_mesh_pot"):
// written at the end of a steady step, read to seed a longer model.
void output_regular_mesh_potential(const double *solution);
// `covered` (null, or one mark per unknown) gets 1 for every unknown set.
void input_regular_mesh_potential(double *solution, int multi, unsigned char *covered = nullptr);

#endif
