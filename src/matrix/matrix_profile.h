// matrix/matrix_profile.h
// The sparsity pattern of a system matrix: the lower triangle by compressed
// rows, each row's off-diagonal columns ascending and its diagonal last,
// with its file form and the lookup of an entry's slot. Columns count from
// 1, offsets from 0.
#ifndef ZENDREL_MATRIX_MATRIX_PROFILE_H
#define ZENDREL_MATRIX_MATRIX_PROFILE_H

struct _FFILE;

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
   int *no_elements_in_rows;         // off-diagonal entries of every row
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

#endif
