// source/external_field.h
// The record of one COIL source: its element slots with their kind codes,
// the motion it moves with, its potential region and the values the
// coupling keeps per source (edge integrals of its potential, flux
// densities at element centres and nodes). The COIL block reader fills the
// slots; the coupling to the mesh reads them.
#ifndef ZENDREL_SOURCE_EXTERNAL_FIELD_H
#define ZENDREL_SOURCE_EXTERNAL_FIELD_H

#include "source/coil_element.h"     // _FIELD_PARAMETER
#include "source/field_sources.h"    // _FIELD_SOURCE

struct SYMMETRY;
struct _MOTION;

// Kind codes of the element slots, as the COIL block stores them.
enum {
   COIL_UNIF = 0, COIL_DIPO = 1, COIL_LINE = 2, COIL_LOOP = 3, COIL_GCE = 4, COIL_ARC = 5,
   COIL_FGCE = 6, COIL_FARC = 7, COIL_CONSTA = 8, COIL_MESH = 9, COIL_RECT = 10,
   COIL_RACE = 11, COIL_BRICK = 12, COIL_EXMAG = 13,
};

struct _EXTERNAL_FIELD {
   int               no_elements;
   int              *field_ids;   // kind code of every slot
   _FIELD_PARAMETER *field;       // the slots, in card order
   union {
      int      motion_id;   // as read, until the motions are resolved
      _MOTION *motion;      // null: the source does not move
   };
   double *A_source;   // Wb, per source variable: the line integral of A along its edge
   double *B_source;   // T, 3 per volume element
   double *B_source_at_nodes;             // T, 3 per node
   double *B_source_at_element_centers;   // T, 3 per volume element
   unsigned char potential_region;   // 1 to 3 (POTENTIAL 0 is read as 1); 0 for none
   int      *integ;      // NDIV, INT_X, INT_Y, INT_Z of the INTEG card; null without
   SYMMETRY *symmetry;   // null without a SYMMETRY card
   double    conductivity;   // S/m, kept only
   int       into_meshed_coil;
};

// The COIL record of a source of kind COIL.
inline _EXTERNAL_FIELD *external_field_of(const _FIELD_SOURCE *source) {
   return static_cast<_EXTERNAL_FIELD *>(source->field);
}

#endif
