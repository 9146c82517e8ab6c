// output/current_surface.h
// Current surfaces: sets of input surface elements, chosen by material
// number, through which every output step integrates the current density
// of the conductor elements on one side. The block of the control input is
// read once; the conductor faces on each surface are found once per
// post-processing pass; each output step prints the currents and files
// them in the JSON summary.
#ifndef ZENDREL_OUTPUT_CURRENT_SURFACE_H
#define ZENDREL_OUTPUT_CURRENT_SURFACE_H

struct _V_ELEMENT;

struct CURRENT_SURFACE {
   int          mat_id;          // |entry|: the material number of its surface elements
   int          direction;       // FACE_DIRECTION: 1 positive entry, 0 negative
   int          no_v_elements;   // (element, face) pairs found
   _V_ELEMENT **v_elements;
   int         *surface_nos;     // face of each element, from 0 in its kind's face table
   int         *signs;           // +1, or -1 for a face taken from the side not asked for
};

struct CURRENT_SURFACES {
   int              output;           // CUR_FLUX of the print card; 0 when no surface
   int              no_surfaces;
   CURRENT_SURFACE *surfaces;         // no_surfaces records in input order
   double          *current_fluxes;   // A, one per surface at the latest output step
};
extern CURRENT_SURFACES current_surfaces;

// Reads the current-surface block from the control input; called only while
// output is non-zero.
void read_current_surface_data();

// Finds, over the current mesh, the faces of conductor elements that match
// the surface elements of each surface in its direction. Every surface
// element goes to the first surface of its material; the pairs keep the
// order of the surface elements and, for each, of the volume elements.
// A surface element with no conductor on the asked side (the conductor's
// outer boundary) takes the elements on the other side with sign -1: the
// current leaving them is the asked current negated.
void set_v_elements_to_current_surfaces();

// The current through every surface at the present solution: the table and
// the JSON values.
void current_fluxes();

#endif
