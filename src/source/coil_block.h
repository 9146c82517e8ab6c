// source/coil_block.h
// The COIL block of a COIL source: its record, the reader of its option
// cards and element lines, and what the end of the SOURCE block does with
// the coils (meshed coils and the conversion into them).
#ifndef ZENDREL_SOURCE_COIL_BLOCK_H
#define ZENDREL_SOURCE_COIL_BLOCK_H

#include <cstdio>

#include "source/coil_element.h"   // _FIELD_PARAMETER, COIL_ELEMENT

struct SYMMETRY;
struct _MOTION;
struct _FIELD_SOURCES;

// Kind codes of the element keywords; a keyword with "-" appended has the
// code of its plain keyword and marks an integration element.
enum {
   UNIF_KIND = 0, DIPO_KIND = 1, LINE_KIND = 2, LOOP_KIND = 3, GCE_KIND = 4, ARC_KIND = 5,
   FGCE_KIND = 6, FARC_KIND = 7, CONSTA_KIND = 8, MESH_KIND = 9, RECT_KIND = 10,
   RACE_KIND = 11, BRICK_KIND = 12, EXMAG_KIND = 13,
};

// One COIL source.
struct _EXTERNAL_FIELD {
   int               no_elements;   // element slots, at least 1
   int              *field_ids;     // kind code per slot
   _FIELD_PARAMETER *field;         // the slots, in the order of the element lines
   union {
      int      motion_id;   // MOTIN_ID in runs with a global motion, else 0, until bound
      _MOTION *motion;      // then the motion it names; null for none
   };
   double           *A_source;                      // per source variable
   double           *B_source;                      // 3 per volume element
   double           *B_source_at_nodes;             // 3 per node
   double           *B_source_at_element_centers;   // 3 per volume element
   unsigned char     potential_region : 2;          // POTENTIAL, 0 stored as 1
   int              *integ;           // NDIV, INT_X, INT_Y, INT_Z of the INTEG card; null before
   SYMMETRY         *symmetry;        // mirror flags of the SYMMETRY card; null before
   double            conductivity;    // S/m, of the last CONDUCTIVITY card; read by nothing
   int               into_meshed_coil;   // INTO_MESHED_COIL; any BRICK sets it
};

// Reads the source's option cards, its no_elements element lines and its END
// card, from the line after the COIL card. Every fault stops the run.
void read_coil_data(_EXTERNAL_FIELD *external);
// The integration-division card of a "-" element, with its default rules.
void read_integral_points(_FIELD_PARAMETER *slot);

// The end of the SOURCE block: the pieces of the MESH elements, then the
// conversion of the coils marked INTO_MESHED_COIL.
void set_Meshed_COILs(_FIELD_SOURCES *sources);
void convert_COILs_into_Meshed_COILs(_FIELD_SOURCES *sources);

// The source's settings and slots as "name = value" lines; prefix names the
// source.
void dump_coil_source(FILE *out, const char *prefix, const _EXTERNAL_FIELD *external);

#endif
