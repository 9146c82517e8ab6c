// source/source_matrix.h
// The source variables of the interface edges and the source matrix: the
// coupling, through the curl-curl terms of the reduced elements that touch
// the interface, between the unknowns of the system (rows) and the source
// edge potentials (columns). Made once per matrix-making job into the work
// file "source_matrix" (with the regularization records behind it when
// REGULARIZATION is on) and read back, checked, by every phase that forms
// COIL load vectors.
#ifndef ZENDREL_SOURCE_SOURCE_MATRIX_H
#define ZENDREL_SOURCE_SOURCE_MATRIX_H

struct _CONNECTION_VECTOR;
struct _PROFILE_ROWS;
struct _FIELD_SOURCES;
struct _V_ELEMENT;
struct _FFILE;

struct SOURCE_H_MATRIX {
   int     no_source_variables;   // columns
   int     length;                // stored entries
   int    *p_ksum;                // n + 1 row starts from 0; row i is unknown i + 1
   int    *p_index;               // source variable of every entry, from 1, ascending per row
   double *matrix;                // length values
};

extern int source_matrix_length;
// The copy read for the time stepping; null outside it.
extern SOURCE_H_MATRIX *source_h_matrix;

// Appends a source variable (kind A_EDGE_SOURCE, coefficient -1; +1 and on
// every edge in the direct-current mode) to every interface edge, numbered
// 1.. in edge order into no_source_variables, then assembles the matrix
// over the interface elements and writes "source_matrix" for n unknowns.
void make_external_field_source_matrices(int n);

// The record held in "source_matrix", for the n unknowns it was written
// with; with REGULARIZATION on, also the regularization records into
// external_field_regularization_work. Every count, offset and column is
// checked: a fault is the damaged-file stop naming "source_matrix".
SOURCE_H_MATRIX *read_source_h_matrix(int n);

// Frees the record (null is ignored) and, with REGULARIZATION on, the
// regularization work record; the caller's pointer becomes null.
void free_source_h_matrix(SOURCE_H_MATRIX **matrix);

// The rows of the loop-current unknowns of circuit-driven COIL sources:
// each couples with every A_EDGE unknown of the interface elements and with
// the loop currents of the other COIL sources.
void put_COIL_connection_in_list(_CONNECTION_VECTOR *scratch, _PROFILE_ROWS *rows,
                                 const _FIELD_SOURCES *sources, const _V_ELEMENT *elements,
                                 int no_elements);

// The arrays of a general profile: no_rows + 1 offsets rising from 0 to
// no_entries, then no_entries columns in 1..max_column, ascending within
// each row; read into new arrays and checked, a fault being the
// damaged-file stop naming the item.
void read_general_profile_arrays(_FFILE *file, int no_rows, int no_entries, int max_column,
                                 int **row_starts, int **columns, const char *item);

#endif
