// mesh/block_mesh.cpp
// The block-mesh cards. A run without a mesh file always describes its
// block, so the cards have no empty form: the run stops before the first.
#include "mesh/block_mesh.h"

#include "utility/exit.h"

void read_block_data() { stop_not_built("the block mesh"); }
