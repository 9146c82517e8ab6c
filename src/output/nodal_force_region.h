// output/nodal_force_region.h
// The nodal-force regions of the printed output as the rest of the system
// sees them: the region cards of the control input and the binding of their
// material numbers once the materials are read. This build reads the block
// only in its empty form (no region); regions stop the run as not built.
#ifndef ZENDREL_OUTPUT_NODAL_FORCE_REGION_H
#define ZENDREL_OUTPUT_NODAL_FORCE_REGION_H

struct _NODAL_FORCE_REGION;

struct _NODAL_FORCE_REGIONS {
   int                  no_regions;
   _NODAL_FORCE_REGION *regions;   // no_regions records in input order
};
extern _NODAL_FORCE_REGIONS *nodal_force_regions;   // null when no region was declared

// Reads the region block from the control input; called when the print
// switch FORCE_NODAL is 2.
void read_nodal_force_region_data();

// Turns the material numbers of the regions into material records; needs the
// material block read. Does nothing without regions.
void set_mat_pointers_to_nodal_force_region();

#endif
