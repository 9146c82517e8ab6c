// source/field_sources.h
// The table of the field sources of the SOURCE block, with the leading
// members of its records: what the material flags, the linear magnet law and
// the numbering read (each source's kind, amplitude, its kind record -- the
// volume domains of current-carrying and magnet kinds, the surface record of
// SUFCUR and MPOTSUF -- and its circuit quantities), the given potentials,
// and the lookup by series number. The SOURCE block appends the records and
// adds the remaining members after these; until its sources are built the
// table stays empty.
#ifndef ZENDREL_SOURCE_FIELD_SOURCES_H
#define ZENDREL_SOURCE_FIELD_SOURCES_H

#include "mesh/volume_domain.h"   // the regions of current-carrying and magnet sources

struct _POTENTIAL;
struct SPARSE_VECTOR;

enum {
   COIL_SOURCE = 0,
   ELMCUR_SOURCE = 1,
   MAGNET_SOURCE = 2,
   SUFCUR_SOURCE = 3,
   SDEFCOIL_SOURCE = 4,
   PHICOIL_SOURCE = 5,
   DCCURR_SOURCE = 6,
   EPOTSUF_SOURCE = 7,
   EPOTVOL_SOURCE = 8,
   WGMODE_SOURCE = 9,
   TEMPSUF_SOURCE = 10,
   HEATVOL_SOURCE = 11,
   MPOTSUF_SOURCE = 12,
};

// The surface of a SUFCUR source (its current_fix) or of an MPOTSUF source
// (its electric_potential_surface): the input surface elements of one
// surface material, and the map the numbering gives the whole surface.
struct _SURFACE_SOURCE {
   int         surface_mat_id;
   _POTENTIAL *potential;   // SUFCUR: its shared PHI_NODE unknown; MPOTSUF: its given potential
   double      value;       // SUFCUR: CURRENT, 0 read as 1
   int         fixed;       // MPOTSUF: 1, the surface potential is given
};

// The circuit quantities of a source driven through a circuit or network.
struct _CIRCUIT_PARM {
   _POTENTIAL *potential;   // the source current over the loop or supply unknowns
   double      flux;        // Wb
   double      voltage;     // V
   double      current;     // A
   double      current_dot;   // A/s
};

struct _FIELD_SOURCE {
   int series_no;
   int index;         // position in the table, from 0
   int source_type;   // COIL_SOURCE ... MPOTSUF_SOURCE
   union {
      int   time_id;   // as read, until the time variations are resolved
      void *time_evolution;
   };
   double amplitude;       // at the current time
   double amplitude_dot;
   void  *field;           // the kind's record: _VOLUME_DOMAINS* for ELMCUR, MAGNET,
                           // SDEFCOIL, PHICOIL and DCCURR; _SURFACE_SOURCE* for
                           // SUFCUR and MPOTSUF
   SPARSE_VECTOR  *load_vector;               // for unit amplitude; null until built
   SPARSE_VECTOR  *motion_load_vectors[4];    // of a moving COIL
   short           in_circuit;                // driven by a circuit or network
   short           in_rotor;
   _CIRCUIT_PARM  *circuit_parm;              // null for MAGNET, MPOTSUF and the heat
                                              // and electrostatic kinds
};

struct _FIELD_SOURCES {
   int            no_field_sources;
   _FIELD_SOURCE *data;   // in SOURCE-block order
   // The H couplings among the given potentials, no_given_potentials
   // squared, row by row; null until the H assembly meets an MPOTSUF source.
   double        *given_potential_matrix;
   // Per source at its index (ohm), and no_field_sources squared by rows
   // (H): made with the load vectors or read back with them; null before.
   double        *resistances = nullptr;
   double        *inductance = nullptr;
   double        *inductance0 = nullptr;        // as built, then the previous step's
   double        *self_inductances = nullptr;   // air-core, before the finite-element correction
};
extern _FIELD_SOURCES field_sources;

// Every stored system matrix is multiplied by region_multi before it is
// written; a circuit or network that models a multiple of the meshed region
// sets it (and region_parallel); 1 otherwise.
extern double region_multi;
extern int    region_parallel;

// The values at the current time of the given potentials of the run (MPOTSUF
// surfaces among them), indexed by the unknown of A_EDGE_GIVEN and
// PHI_NODE_GIVEN terms less 1.
extern double *given_potentials;
extern int     no_given_potentials;

// The surface record of a SUFCUR or MPOTSUF source.
inline _SURFACE_SOURCE *surface_source_of(const _FIELD_SOURCE *source) {
   return static_cast<_SURFACE_SOURCE *>(source->field);
}

// 1 for the kinds whose current a circuit or network may drive (COIL,
// ELMCUR, SDEFCOIL, PHICOIL, DCCURR, WGMODE).
int carries_circuit_current(const _FIELD_SOURCE *source);

// Where a source keeps its unknown map: the current map of its circuit
// quantities for a current-carrying kind (null without them), the surface
// map of a SUFCUR or MPOTSUF source; null for the other kinds.
_POTENTIAL **unknown_map_of_source(_FIELD_SOURCE *source);

// The first source with that series number; none stops the run.
_FIELD_SOURCE *pointer_of_field_source(int series_no);

struct _MAT_PROPERTY;
// 1 when the material is a part of a DCCURR source, else 0.
int Is_DC_curent_region(const _MAT_PROPERTY *material);

#endif
