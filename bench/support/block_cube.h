// bench/support/block_cube.h
// The cube the block-mesh benchmarks generate: n^3 unit cells, a central
// block of half the edge in air, under one of the generator's modes.
#ifndef ZENDREL_BENCH_BLOCK_CUBE_H
#define ZENDREL_BENCH_BLOCK_CUBE_H

#include <vector>

#include "element/element.h"
#include "mesh/block_mesh.h"

// Sets up a block mesh through global variables: set_cube_mode picks the kind of cell, set_cube
// gives all three axes the same divisions, and prepare_element_kinds readies the element tables
// once, so one cube is current at a time.
struct CUBE_MODE {
   const char *name;
   int         type, division, mixed, order;
};
static const CUBE_MODE cube_modes[] = {
    {"hexahedra", 0, 0, 0, 1},           {"five_tetrahedra", 2, 0, 0, 1},
    {"six_tetrahedra", 2, 1, 0, 1},      {"hybrid", 0, 0, 1, 1},
    {"quadratic_hexahedra", 0, 0, 0, 2}, {"quadratic_tetrahedra", 2, 0, 0, 2}};

// The axes keep bare pointers into this vector, so set_cube, which may reallocate it, resets all
// three.
static std::vector<double> cube_ones;

static inline void set_cube_mode(const CUBE_MODE *mode) {
   element_type = mode->type;
   division_type = mode->division;
   hybrid = mode->mixed;
   order_of_node_shape_functions = mode->order;
}

static inline void set_cube(int n) {
   cube_ones.assign((size_t)n, 1.0);
   // The block takes the remainder, so the cells add up to n: 10 gives 2 + 6 + 2.
   const int air_cells = n / 4, block_cells = n - 2 * (n / 4);
   for (mesh_of_block *a : {&x_mesh, &y_mesh, &z_mesh})
      *a = {0.0, 0.25, 0.75, 1.0, air_cells, cube_ones.data(), block_cells, cube_ones.data(),
            air_cells, cube_ones.data()};
}

static inline void prepare_element_kinds() {
   static bool kinds_ready = false;
   if (kinds_ready) return;
   create_global_gauss(2, 3, 5);
   set_v_element_types();
   kinds_ready = true;
}

#endif
