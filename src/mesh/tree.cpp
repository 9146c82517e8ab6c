// mesh/tree.cpp
// The slot of the tree gauge in the topology build. The tree comes with the
// numbering of the unknowns; until then no edge is a tree edge.
#include "mesh/tree.h"

void identify_tree() {}
