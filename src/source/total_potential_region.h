// source/total_potential_region.h
// The total-potential region of the current mesh as the topology sees it.
#ifndef ZENDREL_SOURCE_TOTAL_POTENTIAL_REGION_H
#define ZENDREL_SOURCE_TOTAL_POTENTIAL_REGION_H

// Clears every node's total-region mark; with EXTEND_TOTAL on, or with
// thin-conductor elements, widens the region by one element layer (not
// built: the run stops).
void extend_total_potential_region();

#endif
