// output/flux_loop.h
// Flux loops and flux surfaces: the chains of mesh edges (or sets of input
// surface elements) whose magnetic flux every output step prints. The block
// of the control input is read once; the loops are tied to the edges of the
// mesh the post-processing uses, once per pass; each output step computes
// the fluxes, prints them, files them in the JSON summary and, for flux
// surfaces, appends the normal flux density of every element to "flux".
#ifndef ZENDREL_OUTPUT_FLUX_LOOP_H
#define ZENDREL_OUTPUT_FLUX_LOOP_H

#include <cstdio>

struct _EDGE;
struct _S_ELEMENT;

struct FLUX_LOOP {
   int     line_mat_id;     // material of the line elements forming the loop (READ_OPTION 1)
   int     no_loop_nodes;   // as read; once tied to the mesh, edges found + 1
   int    *node_numbers;    // READ_OPTION 0, in loop order
   _EDGE **edges;           // no_loop_nodes - 1 entries; a null entry adds nothing
   int    *directions;      // +1: the loop runs from the edge's start to its end
};

struct FLUX_SURFACE {
   int         mat_id;               // material number of its input surface elements
   int         no_s_elements;
   _S_ELEMENT **s_elements;          // in mesh order
   double     *flux_on_s_elements;   // T, normal flux density at the latest output step
};

struct FLUX_LOOPS {
   int           output;        // MAG_FLUX of the print card; 0 once no loop is declared
   int           read_option;   // 0 node lists, 1 line elements, 2 flux surfaces
   int           no_loops;      // loops, or surfaces for READ_OPTION 2
   FLUX_LOOP    *loops;         // no_loops records unless READ_OPTION is 2
   FLUX_SURFACE *surfaces;      // no_loops records for READ_OPTION 2
   double       *fluxes;        // Wb, one per loop or surface at the latest output step
};
extern FLUX_LOOPS flux_loops;

// Reads the flux-loop block from the control input; called only while
// output is non-zero.
void read_flux_loop_data();

// Ties the loops to the edges of the current mesh, or gathers the surface
// elements of the flux surfaces and opens "flux" for writing.
void set_edges_to_flux_loops();
void set_s_elements_to_flux_surfaces();

// The first edge, in the order of the edge array, joining the two node
// numbers: direction +1 when it runs from first to second, -1 the other way;
// null (direction untouched) when none does. A plain scan: the loops use
// the index below.
_EDGE *get_edge_with_node_nos(int first, int second, int *direction);

// The same answers for many pairs at once: an index of the edges among a
// set of node numbers, built with one pass over the edge array.
struct _EDGE_PAIR_INDEX;
_EDGE_PAIR_INDEX *create_edge_pair_index(int no_numbers, const int *node_numbers);
_EDGE           *find_edge_in_index(const _EDGE_PAIR_INDEX *index, int first, int second,
                                    int *direction);
void             free_edge_pair_index(_EDGE_PAIR_INDEX **index);

// The fluxes of the output step at time t (s): the table, the JSON values
// and, for flux surfaces, the step's block of "flux".
void magnetic_fluxes(double t);
void write_B_normal_on_surfaces(double t);
// "%8d %8d" and the n values ("%13.5e", or "%16.8e" with WIDE); nothing
// when every value is 0.
void write_flux_file(FILE *file, int first, int second, int n, const double *values);

// The closing step of a pass with flux surfaces: the centre pool and "flux".
void free_flux_surfaces();

#endif
