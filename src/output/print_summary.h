// output/print_summary.h
// The summary of one mesh in the printed listing "output".
#ifndef ZENDREL_OUTPUT_PRINT_SUMMARY_H
#define ZENDREL_OUTPUT_PRINT_SUMMARY_H

struct _MESHED_MODEL;

// The thread count, the mesh's name and totals, then how many nodes, volume
// elements, surface elements and edges lie on each kind of boundary, in
// conductors, on periodic, sliding and non-conformal faces and in each kind
// of region. The element-kind counters of the catalogue are left holding
// this mesh's counts.
void print_summary(const _MESHED_MODEL *model);

#endif
