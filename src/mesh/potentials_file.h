// mesh/potentials_file.h
// The "potentials" work file: the table of unknown maps that the matrix job
// writes and every later job reads back into one compact store (two
// contiguous arrays that replace the pools), with the record operations and
// the mapping of a stored map onto a current one for the restart.
#ifndef ZENDREL_MESH_POTENTIALS_FILE_H
#define ZENDREL_MESH_POTENTIALS_FILE_H

struct _FFILE;
struct _POTENTIAL;
struct _VARIABLE;

extern int no_unknowns;           // system unknowns
extern int total_no_unknowns;     // unknowns plus sliding-face unknowns; 0: the equation's n
extern int no_source_variables;   // length of the source vector
extern int total_no_potentials;   // non-empty maps of the table
extern int total_no_variables;    // their terms
// The compact store; cursors while a table is read, array starts after.
extern _POTENTIAL *potential_pointers;
extern _VARIABLE  *variable_pointers;

enum {
   EDGE_RECORD = 0,
   NODE_RECORD = 1,
   SUFCUR_RECORD = 2,
   EPOTSUF_RECORD = 3,
   SOURCE_RECORD = 4,
   POWER_SUPPLY_RECORD = 5,
   NETWORK_RECORD = 6,
   CAPACITOR_RECORD = 7,
   END_RECORD = 9,
   TEMPSUF_RECORD = 10,
   MPOTSUF_RECORD = 11,
};

// Header (no_unknowns, total_no_unknowns, no_source_variables, maps,
// terms), the edge and node records in array order, the end record.
void output_potentials(_FFILE *file);
// Every count, index and cursor is checked against the header and the
// bytes left, and every term's kind against the table and its unknown
// against the vector it indexes; a fault is the damaged-file stop.
void input_potentials(_FFILE *file);
// Which edge and node records a reader that holds part of the model keeps:
// old index -> new position, -1 for one not held, over the full model's
// counts (which bound the record indexes); and the sizes of the store the
// held maps, with every source, supply and network map, fill.
struct _KEPT_POTENTIALS {
   const int *edge_map;
   int        no_full_edges;
   const int *node_map;
   int        no_full_nodes;
   int        no_maps, no_terms;
};
// As input_potentials for the held edges and nodes (the current arrays);
// total_no_potentials and total_no_variables become the kept sizes.
void input_kept_potentials(_FFILE *file, const _KEPT_POTENTIALS *kept);
// Writes the table, then what of the cards decided the numbering (each
// material's MAT_ID, POTENTIAL and whether its SIGMA is 0), and reads the
// table back into the compact store.
void compress_potentials();
// A job that takes an earlier job's numbering: the materials of its cards
// must be those the file's numbering was made from; a difference stops the
// run naming the card, a file without the record is the damaged-file stop.
void check_numbering_cards(_FFILE *file);
void free_compact_potentials();

void        output_a_potential(_FFILE *file, const _POTENTIAL *map);
// A whole record: its kind, its index and its map, in one write.
void        output_potential_record(_FFILE *file, int kind, int index, const _POTENTIAL *map);
_POTENTIAL *input_a_potential(_FFILE *file);
void        skip_a_potential(_FFILE *file);
// The edge or node index of a stored record: below 0 is damage, at or above
// the limit the given message (index, limit) stops the run.
int read_record_index(_FFILE *file, int limit, const char *message);
// 0: every mapped stored term found its match (same kind and coefficient,
// forward only) and its old value was copied; 2: a conflict. A stored
// unknown outside 1 .. no_old_unknowns is the damaged-file stop.
int set_new_potential_from_old(_FFILE *file, int width, const _POTENTIAL *map,
                               const double *old_vector, int no_old_unknowns,
                               double *new_vector);

#endif
