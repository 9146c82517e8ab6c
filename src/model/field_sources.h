// model/field_sources.h
// The table of the field sources of the SOURCE block: its records in card
// order, the per-kind operation records, the given potentials, and the
// lookups and counts other folders ask for. The records never move once the
// block is read: a source's index is its position. What the sources do
// (their time variations, loads, printed table) is in source/.
#ifndef ZENDREL_MODEL_FIELD_SOURCES_H
#define ZENDREL_MODEL_FIELD_SOURCES_H

struct _VOLUME_DOMAIN;
struct _POTENTIAL;
struct SPARSE_VECTOR;
struct _V_ELEMENT;
struct _MESHED_MODEL;
struct _BLOCKED_ARRAY_LIST;
struct _FIELD_SOURCE;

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

// An EPOTSUF electrode: the input surface elements of one surface id held
// at one potential, given or floating with a given charge (a given current
// in current conduction).
enum { ELECTRODE_FLOATING = 0x1 };
struct _ELECTRODE {
   int            surface_mat_id;
   _POTENTIAL    *potential;       // its given potential or shared unknown; null without
   double         charge;          // C, or A in current conduction, of a given-potential one
   int            pot_or_charge;   // 1 the potential is given, 0 the charge (current)
   int            unit_type;       // 1: a charge electrode's value is per unit area
   double         area;            // m^2, electrostatics only
   unsigned char  flags;           // ELECTRODE_FLOATING
};

// A charge or heat given per listed volume element (EPOTVOL, HEATVOL).
struct _LISTED_ELEMENT {
   int    elem_id;   // the element's number in the mesh
   double value;     // C, C/m^3, W or W/m^3 by the source's unit type
};
struct _LISTED_ELEMENTS {
   int             no_elements;
   int             unit_type;   // EPOTVOL: 1 C/m^3, 0 C; HEATVOL TYPE: 0 W/m^3, 1 W
   _LISTED_ELEMENT *entries;     // in input order; the first entry of an id holds
};

// A TEMPSUF surface: a given temperature (TYPE 0) or heat transfer to an
// outside temperature (TYPE 1).
enum { TEMPERATURE_GIVEN = 0, HEAT_TRANSFER = 1 };
struct _THERMAL_SURFACE {
   int         surface_mat_id;
   int         type;                // TEMPERATURE_GIVEN or HEAT_TRANSFER
   _POTENTIAL *potential;           // TYPE 0: its given temperature, once numbered
   double      transfer_coeff;      // TYPE 1: W/(m^2 K)
   double      out_temperature;     // TYPE 1: K, or any consistent unit
};

// The circuit quantities of a source driven through a circuit or network.
struct _CIRCUIT_PARM {
   _POTENTIAL *potential;   // the source current over the loop or supply unknowns
   double      flux;        // Wb
   double      voltage;     // V
   double      current;     // A
   double      current_dot;   // A/s
};

// The operations of a current-carrying or magnet kind.
struct _SOURCE_FUNC {
   // The element's load values, one per element edge, and its resistance
   // contribution.
   void (*element_load_vector)(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain,
                               _V_ELEMENT *element, double *local_values,
                               double *resistance_sum);
   // J and the loss density at a local point of the element.
   void (*current_density)(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, double amplitude,
                           _V_ELEMENT *element, double u, double v, double w,
                           double *unit_edge_values, double J[3], double *loss_density,
                           int regularize);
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
   void  *field;           // the kind's record: _EXTERNAL_FIELD* for COIL;
                           // _VOLUME_DOMAINS* for ELMCUR, MAGNET, SDEFCOIL, PHICOIL
                           // and DCCURR; _SURFACE_SOURCE* for SUFCUR and MPOTSUF
   SPARSE_VECTOR  *load_vector;               // for unit amplitude; null until built
   SPARSE_VECTOR  *motion_load_vectors[4];    // of a moving COIL
   short           in_circuit;                // driven by a circuit or network
   short           in_rotor;
   _CIRCUIT_PARM  *circuit_parm;              // null for MAGNET, MPOTSUF and the heat
                                              // and electrostatic kinds
   int             no_regularization_unknowns;   // ELMCUR and SDEFCOIL
   _SOURCE_FUNC   *operations;   // the kind's record; null for the other kinds
   int             has_sigma;    // a conductor line gives a non-zero SIGMA
   double          joule_loss;        // W
   double          induced_voltage;   // V, of a moving COIL
};

struct _FIELD_SOURCES {
   int            no_field_sources;
   _FIELD_SOURCE *data;   // in SOURCE-block order
   // The couplings among the given potentials, no_given_potentials squared,
   // row by row: of H for MPOTSUF surfaces, of the scalar system for
   // electrodes and given temperatures; null until an assembly makes them.
   double        *given_potential_matrix;
   // Per source at its index, and no_field_sources squared row by row; null
   // until the load vectors are built or read back.
   double        *resistances      = nullptr;   // ohm
   double        *inductance       = nullptr;   // H
   double        *inductance0      = nullptr;   // the previous step's, in motion runs
   double        *self_inductances = nullptr;   // the air-core values of the COIL sources
   int            coil_present        = 0;         // a COIL source was read
   int            meshed_coil_present = 0;         // a COIL source holds a MESH element
   _MESHED_MODEL *coil_mesh           = nullptr;   // "COIL_geom", for meshed coils
   _BLOCKED_ARRAY_LIST *coil_mesh_pool = nullptr;   // the node lists of its elements
};
extern _FIELD_SOURCES field_sources;

// Every stored system matrix is multiplied by region_multi before it is
// written; a circuit or network that models a multiple of the meshed region
// sets it (REGION_FACTOR / REGION_PARALLEL), and region_parallel
// (1 / REGION_PARALLEL); 1 otherwise.
extern double region_multi;
extern double region_parallel;

// The element slots of all COIL sources together.
extern int no_COIL;
// A circuit or network names a COIL source.
extern int external_field_source_is_used_in_circuit_or_network;

// The values at the current time of the given potentials of the run (MPOTSUF
// surfaces among them), indexed by the unknown of A_EDGE_GIVEN and
// PHI_NODE_GIVEN terms less 1.
extern double *given_potentials;
extern int     no_given_potentials;

// The surface record of a SUFCUR or MPOTSUF source.
inline _SURFACE_SOURCE *surface_source_of(const _FIELD_SOURCE *source) {
   return static_cast<_SURFACE_SOURCE *>(source->field);
}

inline _ELECTRODE *electrode_of(const _FIELD_SOURCE *source) {
   return static_cast<_ELECTRODE *>(source->field);
}
inline _THERMAL_SURFACE *thermal_surface_of(const _FIELD_SOURCE *source) {
   return static_cast<_THERMAL_SURFACE *>(source->field);
}
inline _LISTED_ELEMENTS *listed_elements_of(const _FIELD_SOURCE *source) {
   return static_cast<_LISTED_ELEMENTS *>(source->field);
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

// Appends one record, every member zero, and returns it. Earlier records may
// move: hold indices, not pointers, while the table grows.
_FIELD_SOURCE *allocate_field_source();

// Sources that are neither MAGNET nor MPOTSUF.
int no_coils_in_field_sources();
// 1 when a COIL source is not driven by a circuit or network.
int fieldSourcesIncludeExternalCurrentNotInCircuit(const _FIELD_SOURCES *table);

struct _MAT_PROPERTY;
// 1 when the material is a part of a DCCURR source, else 0.
int Is_DC_curent_region(const _MAT_PROPERTY *material);

#endif
