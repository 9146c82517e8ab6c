// matrix/sparse_vector.h
// A vector over the unknowns held by its non-zero entries: load and
// coupling vectors of sources, supplies, circuits and networks, added into
// right-hand sides and matrices and stored in their load-vector files.
// Positions count from 0 (unknown number minus 1); values are real.
#ifndef ZENDREL_MATRIX_SPARSE_VECTOR_H
#define ZENDREL_MATRIX_SPARSE_VECTOR_H

#include "utility/complex_functions.h"

struct _FFILE;

struct SPARSE_VECTOR {
   int     count;    // stored entries
   int    *index;    // position of every entry in the full vector
   double *values;
};

SPARSE_VECTOR *allocate_sparse_vector(int n);   // n entries, all 0
SPARSE_VECTOR *one_component_sparse_vector(int index, double value);
// The entries of the dense vector that do not compare equal to 0.0, in
// ascending position (-0.0 is dropped, a NaN kept).
SPARSE_VECTOR *shrink_vector_to_sparse(int n, const double *dense);
void free_sparse_vector(SPARSE_VECTOR *vector);   // null does nothing
void clear_sparse_vector(SPARSE_VECTOR *vector);  // values 0, positions kept

// Clears the n entries of dense, then spreads the vector into it.
double *expand_sparse_vector(const SPARSE_VECTOR *vector, int n, double *dense);
// dense += a v; nothing at all when a is 0.
void add_sparse_vector(const SPARSE_VECTOR *vector, double a, double *dense);
// dense += (re + i im) v, always.
void add_sparse_vector_in_complex(const SPARSE_VECTOR *vector, double re, double im,
                                  COMPLEX *dense);
// For every entry, the slot (row, index + 1) of the symmetric lower profile
// += a value; nothing when a is 0. A slot outside the pattern stops the run.
void add_sparse_vector_to_matrix(const SPARSE_VECTOR *vector, double a, int row, double *values,
                                 const int *row_head_pointers, const int *index);
void add_sparse_vector_to_matrix_in_complex(const SPARSE_VECTOR *vector, double re, double im,
                                            int row, double *values,
                                            const int *row_head_pointers, const int *index);

double dot_product_between_sparse_vector_and_vector(const SPARSE_VECTOR *vector,
                                                    const double *dense);
// Sum of values[k] array[k], an array parallel to the stored entries.
double dot_product_between_sparse_vector_and_A_source_vector(const SPARSE_VECTOR *vector,
                                                             const double *array);
// The value of the first entry at that position; 0 when there is none.
double get_value_from_sparse_vector(const SPARSE_VECTOR *vector, int index);

// File form: int32 count, int32 positions, float64 values; raw, native.
void output_sparse_vector(const SPARSE_VECTOR *vector, _FFILE *file);
// Reads the file form into a new vector. The count must not be negative and
// the file must hold the entries; otherwise the damaged-file stop.
SPARSE_VECTOR *input_sparse_vector(_FFILE *file);
// Reads into the given vector (a new one when null), its arrays resized to
// the stored count.
SPARSE_VECTOR *read_sparse_vector(SPARSE_VECTOR *vector, _FFILE *file);

// Time derivative from three vectors of one pattern, matched by position:
// kind 2 (b - a)/(tb - ta), kind 3 the mean of the two differences, else 0.
SPARSE_VECTOR *time_differentiation_for_sparse_vector(int kind, double ta, double tb, double tc,
                                                      const SPARSE_VECTOR *a,
                                                      const SPARSE_VECTOR *b,
                                                      const SPARSE_VECTOR *c);

#endif
