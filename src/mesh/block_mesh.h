// mesh/block_mesh.h
// The generated block mesh as the rest of the system sees it: a block of
// material in a box of air, meshed by the system itself when a run gives no
// mesh file. In this build reaching its cards stops the run as not built.
#ifndef ZENDREL_MESH_BLOCK_MESH_H
#define ZENDREL_MESH_BLOCK_MESH_H

// Reads the block-mesh cards of the control input; called when INPUT_MESH_FILE
// and MESHLESS are both 0.
void read_block_data();

#endif
