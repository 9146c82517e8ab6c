// matrix/sparse_vector.cpp
// The adding operations skip the whole vector for a zero factor, so a vector
// holding infinities adds nothing rather than NaNs when it is switched off.
#include "matrix/sparse_vector.h"

#include <algorithm>
#include <cstdint>

#include "matrix/matrix_profile.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/files.h"

// Keeps a vector as two parallel arrays, positions counted from 0 and their values, with one
// length for both. Vectors are made empty at a given length, from a single entry, by compressing a
// dense array or by reading a file. They are then spread or added into dense vectors and matrix
// slots, or reduced to a dot product. Every loop runs over the stored entries alone, so the cost
// follows their number, except where a dense array is cleared or scanned. The makers hand a new
// record to the caller, who releases it with free_sparse_vector.
SPARSE_VECTOR *allocate_sparse_vector(int n) {
   SPARSE_VECTOR *v = static_cast<SPARSE_VECTOR *>(CALLOC(1, sizeof(SPARSE_VECTOR), "SPARSE_VECTOR"));
   v->count = n;
   v->index = int_allocate(n, "v->index");
   v->values = real_allocate(n, "v->values");
   return v;
}

SPARSE_VECTOR *one_component_sparse_vector(int index, double value) {
   SPARSE_VECTOR *v = allocate_sparse_vector(1);
   v->index[0] = index;
   v->values[0] = value;
   return v;
}

// Two passes with the same test: the first sizes the arrays exactly, the second fills them. For
// {0, 3, 0, 5} the count is 2, the positions {1, 3} and the values {3, 5}. Both tests must stay
// identical, or k would run past the arrays or stop short of them.
SPARSE_VECTOR *shrink_vector_to_sparse(int n, const double *dense) {
   int count = 0;
   for (int i = 0; i < n; i++)
      if (!(dense[i] == 0.0)) count++;
   SPARSE_VECTOR *v = allocate_sparse_vector(count);
   int k = 0;
   for (int i = 0; i < n; i++)
      if (!(dense[i] == 0.0)) {
         v->index[k] = i;
         v->values[k++] = dense[i];
      }
   return v;
}

// The arrays go before the record that points to them. The pointer is passed by value, so the
// caller's own copy is not reset and must not be used afterwards.
void free_sparse_vector(SPARSE_VECTOR *vector) {
   if (vector == nullptr) return;
   FREE(&vector->index, "v->index");
   FREE(&vector->values, "v->values");
   FREE(&vector, "SPARSE_VECTOR");
}

void clear_sparse_vector(SPARSE_VECTOR *vector) {
   std::fill(vector->values, vector->values + vector->count, 0.0);
}

double *expand_sparse_vector(const SPARSE_VECTOR *vector, int n, double *dense) {
   std::fill(dense, dense + n, 0.0);
   // Assigns rather than adds: if a position is stored twice the later value stands, whereas
   // add_sparse_vector would sum both. Every position must be below n.
   for (int k = 0; k < vector->count; k++) dense[vector->index[k]] = vector->values[k];
   return dense;
}

void add_sparse_vector(const SPARSE_VECTOR *vector, double a, double *dense) {
   if (a == 0.0) return;
   for (int k = 0; k < vector->count; k++) dense[vector->index[k]] += vector->values[k] * a;
}

void add_sparse_vector_in_complex(const SPARSE_VECTOR *vector, double re, double im,
                                  COMPLEX *dense) {
   const COMPLEX factor = {re, im};
   for (int k = 0; k < vector->count; k++) dense[vector->index[k]] += vector->values[k] * factor;
}

void add_sparse_vector_to_matrix(const SPARSE_VECTOR *vector, double a, int row, double *values,
                                 const int *row_head_pointers, const int *index) {
   if (a == 0.0) return;
   // Rows and columns count from 1 in the matrix but positions from 0 here, hence the + 1: with
   // row 5, position 2 goes to the slot of (5, 3).
   for (int k = 0; k < vector->count; k++)
      values[location_in_symmetric_matrix(row, vector->index[k] + 1, row_head_pointers, index)] +=
          vector->values[k] * a;
}

void add_sparse_vector_to_matrix_in_complex(const SPARSE_VECTOR *vector, double re, double im,
                                            int row, double *values,
                                            const int *row_head_pointers, const int *index) {
   if (re == 0.0 && im == 0.0) return;
   for (int k = 0; k < vector->count; k++) {
      // One lookup serves both parts, since the pattern counts entries and not doubles: slot 4 has
      // its real part at values[8] and its imaginary part at values[9].
      const int slot =
          location_in_symmetric_matrix(row, vector->index[k] + 1, row_head_pointers, index);
      values[2 * slot] += vector->values[k] * re;
      values[2 * slot + 1] += vector->values[k] * im;
   }
}

double dot_product_between_sparse_vector_and_vector(const SPARSE_VECTOR *vector,
                                                    const double *dense) {
   double sum = 0.0;
   for (int k = 0; k < vector->count; k++) sum += vector->values[k] * dense[vector->index[k]];
   return sum;
}

// Here array is indexed by k, not by position: a vector with positions {4, 9} reads array[0] and
// array[1].
double dot_product_between_sparse_vector_and_A_source_vector(const SPARSE_VECTOR *vector,
                                                             const double *array) {
   double sum = 0.0;
   for (int k = 0; k < vector->count; k++) sum += vector->values[k] * array[k];
   return sum;
}

// A linear search, so the positions need not be sorted.
double get_value_from_sparse_vector(const SPARSE_VECTOR *vector, int index) {
   for (int k = 0; k < vector->count; k++)
      if (vector->index[k] == index) return vector->values[k];
   return 0.0;
}

// The order count, positions, values is the one read_count and read_entries expect; changing it
// here means changing both.
void output_sparse_vector(const SPARSE_VECTOR *vector, _FFILE *file) {
   const int32_t count = vector->count;
   blocked_write(&count, sizeof(int32_t), 1, file);
   blocked_write(vector->index, sizeof(int32_t), (unsigned long)count, file);
   blocked_write(vector->values, sizeof(double), (unsigned long)count, file);
}

// The stored count, checked before anything is sized by it.
static int read_count(_FFILE *file) {
   int32_t count = 0;
   read_checked(&count, sizeof(int32_t), 1, file, "sparse vector count");
   if (count < 0) stop_damaged_item(file, "sparse vector count", "negative");
   // Each entry takes 12 bytes, 4 for the position and 8 for the value, so a count of 10 needs 120
   // bytes left. Testing this first keeps a damaged count from causing a huge allocation.
   require_bytes_left(file, sizeof(int32_t) + sizeof(double), (unsigned long)count,
                      "sparse vector");
   return count;
}

// Follows read_count, with v->count set and both arrays already sized to it.
static void read_entries(SPARSE_VECTOR *v, _FFILE *file) {
   read_checked(v->index, sizeof(int32_t), (unsigned long)v->count, file, "sparse vector positions");
   read_checked(v->values, sizeof(double), (unsigned long)v->count, file, "sparse vector values");
   for (int k = 0; k < v->count; k++)
      if (v->index[k] < 0) stop_damaged_item(file, "sparse vector positions", "negative");
}

SPARSE_VECTOR *input_sparse_vector(_FFILE *file) {
   SPARSE_VECTOR *v = allocate_sparse_vector(read_count(file));
   read_entries(v, file);
   return v;
}

SPARSE_VECTOR *read_sparse_vector(SPARSE_VECTOR *vector, _FFILE *file) {
   const int count = read_count(file);
   if (vector == nullptr) {
      vector = allocate_sparse_vector(count);
   } else if (vector->count != count) {
      // Reading into arrays of another length would overrun or leave
      // stale entries: the vector takes the stored count.
      FREE(&vector->index, "v->index");
      FREE(&vector->values, "v->values");
      vector->count = count;
      vector->index = int_allocate(count, "v->index");
      vector->values = real_allocate(count, "v->values");
   }
   read_entries(vector, file);
   // The caller must keep the returned pointer, as a null argument leads to a new vector.
   return vector;
}

SPARSE_VECTOR *time_differentiation_for_sparse_vector(int kind, double ta, double tb, double tc,
                                                      const SPARSE_VECTOR *a,
                                                      const SPARSE_VECTOR *b,
                                                      const SPARSE_VECTOR *c) {
   // The shortest count bounds the loop, so no input is read past its end. All three vectors are
   // needed even for kind 2, which uses no values of c.
   const int count = std::min({a->count, b->count, c->count});
   SPARSE_VECTOR *d = allocate_sparse_vector(count);
   for (int k = 0; k < count; k++) {
      d->index[k] = b->index[k];
      // For kind 3 with times 0, 1, 3 and values 2, 4, 10, first is 2, the second difference is 6
      // / 2 = 3 and the result is 2.5; kind 2 would give 2.
      const double first = (b->values[k] - a->values[k]) / (tb - ta);
      if (kind == 2) d->values[k] = first;
      else if (kind == 3) d->values[k] = 0.5 * (first + (c->values[k] - b->values[k]) / (tc - tb));
   }
   return d;
}
