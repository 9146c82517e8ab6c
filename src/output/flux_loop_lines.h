// output/flux_loop_lines.h
// Flux loops made of the line elements (type code 102) of the model's KORVA
// mesh files: the lines whose material is a loop's LINE_MAT_ID form that
// loop, in file order, mesh by mesh.
#ifndef ZENDREL_OUTPUT_FLUX_LOOP_LINES_H
#define ZENDREL_OUTPUT_FLUX_LOOP_LINES_H

struct FLUX_LOOPS;
struct _MESHED_MODEL;

// Reads the line elements of every mesh file of the chain from first on
// (node numbers raised by each mesh's node-number offset) and gives every
// loop one edge slot per line of its material, with the edge joining the
// line's nodes and its direction; a line without an edge is reported and
// leaves an empty slot. Runs after the mesh dump is read back.
void read_lines_of_flux_loops(FLUX_LOOPS *loops, _MESHED_MODEL *first);

#endif
