// output/print_summary.h
// The summary of one mesh in the printed listing "output".
#ifndef ZENDREL_OUTPUT_PRINT_SUMMARY_H
#define ZENDREL_OUTPUT_PRINT_SUMMARY_H

struct _MESHED_MODEL;

// The mesh's name and its totals of nodes, volume elements, surface
// elements and edges. The flag and region counts follow with the printed
// results.
void print_summary(const _MESHED_MODEL *model);

#endif
