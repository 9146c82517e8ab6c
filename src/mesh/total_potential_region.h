// mesh/total_potential_region.h
// The total-potential region of the current mesh as the topology sees it.
#ifndef ZENDREL_MESH_TOTAL_POTENTIAL_REGION_H
#define ZENDREL_MESH_TOTAL_POTENTIAL_REGION_H

// Clears every node's total-region mark; with EXTEND_TOTAL on, or with
// thin-conductor surface elements, moves every reduced element that shares
// a node with a total element (or with a thin-conductor surface) into the
// total region. One layer only: the marks come from the region as it was.
void extend_total_potential_region();

#endif
