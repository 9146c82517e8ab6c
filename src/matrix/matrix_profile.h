// matrix/matrix_profile.h
// The sparsity pattern of a system matrix: the lower triangle by compressed
// rows, each row's off-diagonal columns ascending and its diagonal last,
// with its file form, the lookup of an entry's slot, and the builders that
// make a pattern from the unknown maps of what couples.
// Columns count from 1, offsets from 0.
#ifndef ZENDREL_MATRIX_MATRIX_PROFILE_H
#define ZENDREL_MATRIX_MATRIX_PROFILE_H

struct _FFILE;
struct _POTENTIAL;

enum {
   PROFILE_LOWER_WITHOUT_DIAGONAL = 0,
   PROFILE_LOWER_WITH_DIAGONAL    = 1,
   PROFILE_FULL_SYMMETRIC         = 2,   // per row: lower columns, diagonal, mirrored upper columns
};

struct _MATRIX_PROFILE {
   int  storage_kind;                // PROFILE_...
   int  no_rows;
   int  no_entries;
   int *index;                       // column of every entry, from 1
   int *no_elements_in_rows;         // entries of every row: full after a build, less the diagonal once the solve sets it
   int *row_head_pointers;           // no_rows + 1 offsets from 0
   // The transposed pattern, null until an operation builds it.
   int *no_elements_in_rows_upper;   // entries below the diagonal of every column
   int *row_head_pointers_upper;     // no_rows + 1 column offsets from 0
   int *index_upper;                 // row (from 1) of every entry in column order
};

// A record of n rows with no arrays yet (label "MATRIX_PROFILE").
_MATRIX_PROFILE *create_matrix_profile(int n);
// Frees every array and the record; the caller's pointer becomes null.
void free_matrix_profile(_MATRIX_PROFILE **profile);

// int32 rows, int32 entries, row_head_pointers, index: raw, native order.
void write_matrix_profile(_FFILE *file, const _MATRIX_PROFILE *profile);
// Reads the same items, making the record (when null) and each array it
// lacks. A record that already holds arrays is filled only up to the rows
// and entries it holds. The counts, the offsets (from 0, rising to the entry
// count) and the columns (ascending, diagonal last) are checked; any fault
// is the damaged-file stop naming the file.
_MATRIX_PROFILE *read_matrix_profile(_FFILE *file, _MATRIX_PROFILE *profile);

// no_elements_in_rows[i] = row length - 1 for every row.
void set_numbers_elements_in_rows_without_diagonal(_MATRIX_PROFILE *profile);

// The slot (from 0) of entry (i, j), both from 1, in either order: row
// max(i, j), column min(i, j). An entry outside the pattern stops the run
// with "*** Location error in matrix i=%d, j=%d".
int location_in_symmetric_matrix(int i, int j, const int *row_head_pointers, const int *index);
// The same slot searched here, so that a scatter taking one per value has
// the search inline; a pair the profile lacks goes to the lookup above,
// which stops the run.
inline int inline_symmetric_slot(const _MATRIX_PROFILE *p, int i, int j) {
   const int row = i > j ? i : j, column = i > j ? j : i;
   if (column >= 1 && row <= p->no_rows) {
      const int *first = p->index + p->row_head_pointers[row - 1];
      const int *last = p->index + p->row_head_pointers[row];
      while (first < last) {   // lower bound of the column
         const int *middle = first + (last - first) / 2;
         if (*middle < column) first = middle + 1;
         else last = middle;
      }
      if (first != p->index + p->row_head_pointers[row] && *first == column)
         return (int)(first - p->index);
   }
   return location_in_symmetric_matrix(i, j, p->row_head_pointers, p->index);
}
// The slot of entry (i, j) of a general pattern: row i, column j. An entry
// outside the pattern stops the run with "*** Location error in source
// matrix i=%d, j=%d".
int location_in_general_matrix(int i, int j, const int *row_head_pointers, const int *index);

// Moves the file position over one profile record (rows and entries are
// read, the rest skipped) and returns its entry count; a record longer than
// the file is damage.
int skip_system_matrix_profile(_FFILE *file);

// ---- building a pattern ----------------------------------------------------
// 1. create_matrix_profile(n) and set storage_kind; 2. create_profile_rows(n);
// 3. per element or coupled group: reset_connection, add_connection for
// every map and kind that couples, then symmetric_put_numbers_in_list (or
// put_numbers_in_list for a rectangular pattern); 4. set_profile_index,
// then free the rows and the vectors.

// The unknown numbers (from 1) collected for one element or group, in the
// order added; duplicates allowed.
struct _CONNECTION_VECTOR {
   int *v;
   int  length;
   int  capacity;   // doubles when full
};
_CONNECTION_VECTOR *create_connection_vector(int capacity);
void reset_connection(_CONNECTION_VECTOR *vector);
void free_connection_vector(_CONNECTION_VECTOR **vector);
// Appends the unknown of every term of the map whose kind is `kind`, in the
// map's order; a null map adds nothing.
void add_connection(const _POTENTIAL *map, int kind, _CONNECTION_VECTOR *vector);

// The distinct columns met per row while a pattern is built.
struct _PROFILE_ROWS;
_PROFILE_ROWS *create_profile_rows(int no_rows);
void free_profile_rows(_PROFILE_ROWS **rows);
// Every pair a > b of the vector's numbers puts column b in row a.
void symmetric_put_numbers_in_list(const _CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows);
// Room for that many more groups and numbers at once.
void reserve_profile_rows(_PROFILE_ROWS *rows, int more_groups, long more_numbers);
// The groups of `from` after those of `into`, as if put there in turn.
void append_profile_rows(_PROFILE_ROWS *into, const _PROFILE_ROWS *from);
// The same for no_parts parts in turn, copied side by side on a team.
void append_profile_parts(_PROFILE_ROWS *into, const _PROFILE_ROWS *const *parts, int no_parts);
// Every number of `columns` goes into every row named in `row_numbers`.
void put_numbers_in_list(const _CONNECTION_VECTOR *row_numbers, const _CONNECTION_VECTOR *columns,
                         _PROFILE_ROWS *rows);
// Fills no_elements_in_rows (full row lengths), row_head_pointers,
// no_entries and a new index from the rows under the profile's storage
// kind: 0 the columns as put; 1 the columns, then the diagonal; 2 the lower
// columns, the diagonal, then the mirrored upper columns.
void set_profile_index(_MATRIX_PROFILE *profile, const _PROFILE_ROWS *rows);

// The patterns of the scalar-potential runs over the current model, into a
// profile made for no_unknowns rows (storage kind set by the caller): the
// PHI_NODE unknowns of each volume element's nodes, and in heat runs those
// of each surface element on a heat-transfer surface.
void set_global_matrix_profile_electro_static(_MATRIX_PROFILE *profile);
void set_global_matrix_profile_thermal_static(_MATRIX_PROFILE *profile);

#endif
