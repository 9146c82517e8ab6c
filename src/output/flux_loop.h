// output/flux_loop.h
// Flux loops and flux surfaces as the rest of the system sees them: the
// record the print card switches on and the reader of their block of the
// control input. This build reads the block only in its empty form (no loop),
// which switches the flux output off again; loops and surfaces themselves
// stop the run as not built.
#ifndef ZENDREL_OUTPUT_FLUX_LOOP_H
#define ZENDREL_OUTPUT_FLUX_LOOP_H

struct FLUX_LOOP;
struct FLUX_SURFACE;

struct FLUX_LOOPS {
   int           MAG_FLUX;      // print switch of the second print card; 0 once no loop is declared
   int           READ_OPTION;   // 0 node lists, 1 line elements, 2 flux surfaces
   int           no_loops;      // loops, or surfaces for READ_OPTION 2
   FLUX_LOOP    *loops;         // no_loops records unless READ_OPTION is 2
   FLUX_SURFACE *surfaces;      // no_loops records for READ_OPTION 2
   double       *fluxes;        // Wb, one per loop or surface at the latest output step
};
extern FLUX_LOOPS flux_loops;

// Reads the flux-loop block from the control input; called only while
// MAG_FLUX is non-zero.
void read_flux_loop_data();

#endif
