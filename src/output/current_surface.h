// output/current_surface.h
// Current surfaces as the rest of the system sees them: the record the print
// card switches on and the reader of their block of the control input. This
// build reads the block only in its empty form (no surface), which switches
// the current-flux output off again; surfaces stop the run as not built.
#ifndef ZENDREL_OUTPUT_CURRENT_SURFACE_H
#define ZENDREL_OUTPUT_CURRENT_SURFACE_H

struct CURRENT_SURFACE;

struct CURRENT_SURFACES {
   int              CUR_FLUX;         // print switch of the second print card; 0 when no surface
   int              no_surfaces;
   CURRENT_SURFACE *surfaces;         // no_surfaces records in input order
   double          *current_fluxes;   // A, one per surface at the latest output step
};
extern CURRENT_SURFACES current_surfaces;

// Reads the current-surface block from the control input; called only while
// CUR_FLUX is non-zero.
void read_current_surface_data();

#endif
