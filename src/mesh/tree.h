// mesh/tree.h
// The tree of the gauge over the edges of the current mesh.
#ifndef ZENDREL_MESH_TREE_H
#define ZENDREL_MESH_TREE_H

// Marks the tree edges of the current mesh. An empty slot until the tree
// gauge is built: no edge is marked.
void identify_tree();

#endif
