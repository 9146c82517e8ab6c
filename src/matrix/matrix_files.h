// matrix/matrix_files.h
// The matrix file form (the regularization matrices kept between jobs) and
// the debug dumps of a matrix and a right-hand side. The file form is raw
// and native: thirteen header items, the profile, then the value arrays the
// flags say are present. Only real matrices are kept in this form.
#ifndef ZENDREL_MATRIX_MATRIX_FILES_H
#define ZENDREL_MATRIX_MATRIX_FILES_H

#include <cstdio>

struct _FFILE;
struct _SPARSE_MATRIX;
struct _MATRIX_PROFILE;

void write_sparse_matrix(_FFILE *file, const _SPARSE_MATRIX *matrix);
// Reads into the given record (made when null, label "SPARSE_MATRIX"),
// allocating the arrays the file holds and the record lacks. Counts, flags
// and the profile are checked; a fault is the damaged-file stop.
_SPARSE_MATRIX *read_sparse_matrix(_FFILE *file, _SPARSE_MATRIX *matrix);

// Dumps in the run directory, written anew on their first use in a run and
// appended to afterwards. Complex in AC runs.
void write_matrix_data(int n, const _SPARSE_MATRIX *matrix);               // "matrix.dat"
void write_RHS_debug(int n, const double *vector);                         // "RHS.dat"
void write_matrix_Matrix_Market_format(int n, const _SPARSE_MATRIX *matrix);   // "matrix_mm.mtx"
void write_RHS_Matrix_Market_format(int n, const double *vector);         // "RHS_mm.mtx"
void write_matrix_profile_debug(_FFILE *file, int n, const _MATRIX_PROFILE *profile);
void print_matrix_row(const _SPARSE_MATRIX *matrix, int row, FILE *stream);

#endif
