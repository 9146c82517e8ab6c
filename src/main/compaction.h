// main/compaction.h
// Compaction of the model for the solve phase. Once the system matrices and
// load vectors are on file, only the elements whose matrices change from
// step to step (non-linear or temperature-dependent materials, moving-coil
// interfaces, coil-motion surfaces, surface-impedance elements of AC runs)
// are needed in memory, with their nodes, edges and unknown maps and every
// map of the sources, supplies and network. data_compress keeps those, in
// their old order, densely renumbered, re-reading the kept records from
// "mesh_data" and "potentials"; data_expand reads the full model back for
// post-processing. The number of unknowns and the solution vectors are not
// touched.
#ifndef ZENDREL_MAIN_COMPACTION_H
#define ZENDREL_MAIN_COMPACTION_H

struct _POTENTIAL;

// The kept counts of the last compaction, in this order.
enum {
   KEPT_V_ELEMENTS = 0,
   KEPT_S_ELEMENTS = 1,
   KEPT_NODES = 2,
   KEPT_EDGES = 3,
   KEPT_POTENTIALS = 4,         // unknown maps
   KEPT_VARIABLES = 5,          // their terms
   KEPT_INPUT_S_ELEMENTS = 6,
   NO_KEPT_COUNTS = 7,
};
extern int compressed_data[NO_KEPT_COUNTS];

// Lengths of the node-pointer and edge-pointer blocks the kept elements
// point into.
extern int no_node_pointers, no_edge_pointers;

// 1 from data_compress until data_expand.
extern int data_compressed;

// Test switch (no card): 0 makes data_compress do nothing, so a run can be
// compared with and without compaction. 1 by default.
extern int compaction_enabled;

// Keeps the model parts the solve phase re-assembles (see above) and drops
// the rest; global counts and arrays then describe the kept model only, the
// far-boundary and gap elements and the periodic links are gone. A second
// call before data_expand does nothing. The drivers never call it for rotor
// meshes or deforming regions (the time stepping walks the whole model). A
// damaged "mesh_data" or "potentials" is the damaged-file stop; a record index in
// "potentials" beyond the full model, or a supply it names that the run
// lacks, stops with the file's own message and exit 1.
void data_compress();

// Nothing unless a compaction took place; otherwise frees the kept model
// and reads the full mesh dump and "potentials" back.
void data_expand();

// During data_compress: counts one unknown map (and its terms) as kept; a
// map already counted, or null, adds nothing. Outside data_compress it does
// nothing. Used for the maps of network elements.
void necessary_potential(const _POTENTIAL *map);

#endif
