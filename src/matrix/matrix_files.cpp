// matrix/matrix_files.cpp
// The header items are read into a copy first and checked before the record
// is touched: a flag out of range or a count that disagrees with the stored
// profile would otherwise size the value reads wrongly.
#include "matrix/matrix_files.h"

#include <cstdint>
#include <cstring>

#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

// Items 1 to 12 of the file, int32 each, in file order.
static const int no_header_ints = 12;

// A factor the threaded solve keeps in its own copy is not in L: the file
// says the matrix is not preconditioned.
static int factor_in_record(const _SPARSE_MATRIX *m) {
   return m->preconditioned == 1 && m->threaded_factor != 3 ? 1 : 0;
}

// The order here is the file format: check_header and read_sparse_matrix address the items by
// these positions. Item 7 is the factor actually written, which can be 0 although the matrix is
// marked as preconditioned.
static void header_of(const _SPARSE_MATRIX *m, int32_t h[no_header_ints]) {
   const int32_t values[no_header_ints] = {
       m->no_unknowns, m->no_nonzeros, m->allocated_nonzeros, m->asymmetric,
       m->scaling,     m->scaled,      m->factorize,          factor_in_record(m),
       m->status_flag, m->renumbering_mode, m->renumbered,    m->profile_changed};
   memcpy(h, values, sizeof values);
}

static void write_values(const double *values, unsigned long count, _FFILE *file) {
   blocked_write(values, sizeof(double), count, file);
}

// Writes the header, the coefficient, the profile and then the value arrays. The optional arrays
// carry no marks of their own; the header flags alone tell the reader which follow, so the
// conditions and their order must agree with read_sparse_matrix.
void write_sparse_matrix(_FFILE *file, const _SPARSE_MATRIX *m) {
   int32_t header[no_header_ints];
   header_of(m, header);
   blocked_write(header, sizeof(int32_t), no_header_ints, file);
   blocked_write(&m->coefficient, sizeof(double), 1, file);
   write_matrix_profile(file, m->profile);
   const unsigned long n = m->no_unknowns, nnz = m->no_nonzeros;
   write_values(m->matrix_lower, nnz, file);
   if (m->asymmetric == 1) write_values(m->matrix_upper, nnz, file);
   if (m->scaled == 1) write_values(m->D, n, file);
   // Uses the same test as the header item, so the flag and the presence of L, Diag and U cannot
   // disagree.
   if (factor_in_record(m) == 1) {
      write_values(m->L, nnz, file);
      write_values(m->Diag, n, file);
      if (m->asymmetric == 1) write_values(m->U, nnz, file);
   }
}

// Judges the header by itself; whether the counts fit the stored profile is tested after the
// profile has been read.
static void check_header(const _FFILE *file, const int32_t h[no_header_ints]) {
   const int n = h[0], nnz = h[1], allocated = h[2];
   if (n < 0 || nnz < 0) stop_damaged_item(file, "matrix counts", "negative");
   if (allocated < nnz) stop_damaged_item(file, "matrix counts", "fewer allocated than stored");
   // These items must be 0 or 1, which also lets the reader use scaled as a factor in its size
   // calculation. Item 9, the renumbering mode, is left out because it may also be 2.
   static const int switch_items[] = {3, 4, 5, 6, 7, 8, 10, 11};   // status_flag (8) too
   for (int item : switch_items)
      if (h[item] != 0 && h[item] != 1) stop_damaged_item(file, "matrix flags", "out of range");
   if (h[9] < 0 || h[9] > 2) stop_damaged_item(file, "matrix flags", "out of range");
}

// An array the record lacks is made; one it has must hold the file's count.
static double *values_to_fill(const _FFILE *file, double *values, unsigned long count,
                              unsigned long capacity, const char *label) {
   // Capacity matters only for an array that exists; a new one is made to the file's count.
   if (values == nullptr) return real_allocate(count, label);
   if (count > capacity) stop_damaged_item(file, "matrix", "larger than the matrix it is read into");
   return values;
}

// Reads into the given matrix, or into a new zeroed one when it is null, and returns the one
// filled. Arrays already there are reused if they are large enough; a larger file stops the run
// rather than enlarging them.
_SPARSE_MATRIX *read_sparse_matrix(_FFILE *file, _SPARSE_MATRIX *matrix) {
   int32_t h[no_header_ints];
   double coefficient = 0.0;
   read_checked(h, sizeof(int32_t), no_header_ints, file, "matrix header");
   read_checked(&coefficient, sizeof(double), 1, file, "matrix header");
   check_header(file, h);
   if (matrix == nullptr)
      matrix = static_cast<_SPARSE_MATRIX *>(CALLOC(1, sizeof(_SPARSE_MATRIX), "SPARSE_MATRIX"));
   // Taken before the header items overwrite the record, because values_to_fill needs the former
   // sizes as limits. A matrix with 100 allocated entries that meets a file with 120 must stop,
   // which the new count would hide.
   const unsigned long old_n = matrix->no_unknowns, old_nnz = matrix->allocated_nonzeros;
   _SPARSE_MATRIX *m = matrix;
   m->allocated_nonzeros = h[2];
   m->asymmetric = h[3];
   m->scaling = h[4];
   m->scaled = h[5];
   m->factorize = h[6];
   m->preconditioned = h[7];
   m->status_flag = h[8];
   m->renumbering_mode = h[9];
   m->renumbered = h[10];
   m->profile_changed = h[11];
   m->coefficient = coefficient;
   m->profile = read_matrix_profile(file, m->profile);
   // The value arrays are sized by the header counts but addressed through the profile, so the two
   // must agree before any value is read.
   if (m->profile->no_rows != h[0] || m->profile->no_entries != h[1])
      stop_damaged_item(file, "profile", "does not match the matrix counts");
   const unsigned long n = h[0], nnz = h[1];
   const bool upper = m->asymmetric == 1, factor = m->preconditioned == 1;
   // Asks for the whole remainder before anything is allocated for it. The flags count as 0 or 1:
   // with n = 10, nnz = 30 and all of upper, scaled and factor set, it is 30 * 4 + 10 * 2 = 140
   // doubles.
   require_bytes_left(file, sizeof(double),
                      nnz * (1 + upper + factor * (1 + upper)) + n * (m->scaled + factor),
                      "matrix values");
   m->matrix_lower = values_to_fill(file, m->matrix_lower, nnz, old_nnz, "matrix->matrix_lower");
   read_checked(m->matrix_lower, sizeof(double), nnz, file, "matrix_lower");
   // For a symmetric file, upper arrays the record already has are left as they are; the
   // asymmetric flag tells whether they apply.
   if (upper) {
      m->matrix_upper = values_to_fill(file, m->matrix_upper, nnz, old_nnz, "matrix->matrix_upper");
      read_checked(m->matrix_upper, sizeof(double), nnz, file, "matrix_upper");
   }
   if (m->scaled == 1) {
      m->D = values_to_fill(file, m->D, n, old_n, "matrix->D");
      read_checked(m->D, sizeof(double), n, file, "D");
   }
   // The factor follows in the order L, Diag, U, as it was written.
   if (factor) {
      m->L = values_to_fill(file, m->L, nnz, old_nnz, "matrix->L");
      read_checked(m->L, sizeof(double), nnz, file, "L");
      m->Diag = values_to_fill(file, m->Diag, n, old_n, "matrix->Diag");
      read_checked(m->Diag, sizeof(double), n, file, "Diag");
      if (upper) {
         m->U = values_to_fill(file, m->U, nnz, old_nnz, "matrix->U");
         read_checked(m->U, sizeof(double), nnz, file, "U");
      }
   }
   // The counts are set last, after every array has been filled.
   m->no_unknowns = h[0];
   m->no_nonzeros = h[1];
   return m;
}

// Debug dumps ---------------------------------------------------------------

// One flag per dump file: the first use in a run writes it anew.
static FILE *open_dump(const char *name, bool *used) {
   // Later uses append. The flag is set even when the opening fails, so the next attempt appends
   // too.
   FILE *stream = fopen_dir(name, *used ? "a" : "w");
   *used = true;
   return stream;
}

// Writes the full matrix from the stored lower half, one line per entry, with rows and columns
// counted from 1 as in the profile index.
static void write_entries(FILE *out, int n, const _SPARSE_MATRIX *m) {
   const int *rows = m->profile->row_head_pointers, *index = m->profile->index;
   const double *lower = m->matrix_lower;
   // Slot e of matrix_upper holds the entry mirrored from (r, c), that is (c, r). A symmetric
   // matrix takes the lower value for both.
   const double *mirrored = m->asymmetric ? m->matrix_upper : m->matrix_lower;
   for (int r = 1; r <= n; r++) {
      for (int e = rows[r - 1]; e < rows[r]; e++) {
         const int c = index[e];
         if (calculation.AC) {
            // In an AC run the values are (re, im) pairs, so entry e starts at 2 * e.
            fprintf(out, "%d  %d  %23.15e  %23.15e\n", r, c, lower[2 * e], lower[2 * e + 1]);
            // The diagonal is its own mirror image and must appear only once.
            if (c != r)
               fprintf(out, "%d  %d  %23.15e  %23.15e\n", c, r, mirrored[2 * e], mirrored[2 * e + 1]);
         } else {
            fprintf(out, "%d  %d  %23.15e\n", r, c, lower[e]);
            if (c != r) fprintf(out, "%d  %d  %23.15e\n", c, r, mirrored[e]);
         }
      }
   }
}

// Follows the same conventions as write_entries: rows from 1, and pairs in an AC run.
static void write_vector_entries(FILE *out, int n, const double *v) {
   for (int i = 0; i < n; i++) {
      if (calculation.AC) fprintf(out, " %d   %23.15e   %23.15e\n", i + 1, v[2 * i], v[2 * i + 1]);
      else fprintf(out, " %d   %23.15e\n", i + 1, v[i]);
   }
}

// A dump that cannot be opened is lost quietly: it is a debugging aid.
void write_matrix_data(int n, const _SPARSE_MATRIX *matrix) {
   static bool used = false;
   FILE *out = open_dump("matrix.dat", &used);
   if (out == nullptr) return;
   fprintf(out, "Matrix: dimension=%d, no_nonzeros = %d\n", n, matrix->no_nonzeros);
   write_entries(out, n, matrix);
   fputs("\n", out);
   fclose(out);
}

void write_RHS_debug(int n, const double *vector) {
   static bool used = false;
   FILE *out = open_dump("RHS.dat", &used);
   if (out == nullptr) return;
   fprintf(out, "%d\n", n);
   write_vector_entries(out, n, vector);
   fputs("\n", out);
   fclose(out);
}

void write_matrix_Matrix_Market_format(int n, const _SPARSE_MATRIX *matrix) {
   static bool used = false;
   FILE *out = open_dump("matrix_mm.mtx", &used);
   if (out == nullptr) return;
   fputs(calculation.AC ? "%%MatrixMarket matrix coordinate complex general\n"
                        : "%%MatrixMarket matrix coordinate real general\n",
         out);
   // The count includes the mirrored entries but each diagonal once, which assumes that every row
   // stores its diagonal. Three unknowns with 5 stored entries, 2 of them off the diagonal, give 2
   // * 5 - 3 = 7 lines.
   fprintf(out, "%d  %d  %d\n", n, n, 2 * matrix->no_nonzeros - n);
   write_entries(out, n, matrix);
   fputs("\n", out);
   fclose(out);
}

void write_RHS_Matrix_Market_format(int n, const double *vector) {
   static bool used = false;
   FILE *out = open_dump("RHS_mm.mtx", &used);
   if (out == nullptr) return;
   fputs(calculation.AC ? "%%MatrixMarket vector coordinate complex general\n"
                        : "%%MatrixMarket vector coordinate real general\n",
         out);
   fprintf(out, "%d\n", n);
   write_vector_entries(out, n, vector);
   fputs("\n", out);
   fclose(out);
}

// Rows and columns are printed from 0 here, unlike in the matrix dumps. The output goes to the
// stream of a file that is already open and stays open.
void write_matrix_profile_debug(_FFILE *file, int n, const _MATRIX_PROFILE *profile) {
   FILE *out = file->stream;
   fprintf(out, "Matrix: dimension=%d, no_nonzeros = %d\n", n, profile->no_entries);
   fflush(out);
   for (int r = 0; r < n; r++) {
      fprintf(out, "     row-%d ", r);
      for (int e = profile->row_head_pointers[r]; e < profile->row_head_pointers[r + 1]; e++)
         fprintf(out, "  %d", profile->index[e] - 1);
      fputs("\n", out);
   }
}

// Prints the full row, counted from 1. The stored half supplies the columns up to the diagonal;
// the rest is found by searching all later rows for entries in this column, so the cost grows with
// the size of the matrix.
void print_matrix_row(const _SPARSE_MATRIX *matrix, int row, FILE *stream) {
   const _MATRIX_PROFILE *p = matrix->profile;
   // The printed values are an eighth of the stored ones: an entry of 8 appears as 1.
   const double shown = 0.125;
   fprintf(stream, "****** Matrix elemernts row=%d *********\n", row);
   for (int e = p->row_head_pointers[row - 1]; e < p->row_head_pointers[row]; e++)
      fprintf(stream, " %d   %30.20e\n", p->index[e], matrix->matrix_lower[e] * shown);
   for (int later = row + 1; later <= matrix->no_unknowns; later++)
      for (int e = p->row_head_pointers[later - 1]; e < p->row_head_pointers[later] - 1; e++)
         if (p->index[e] == row) {
            // Without an upper array the matrix is taken as symmetric and the lower value stands
            // in for its mirror image.
            const double *upper = matrix->matrix_upper ? matrix->matrix_upper : matrix->matrix_lower;
            fprintf(stream, " %d   %30.20e\n", later, upper[e] * shown);
         }
   fflush(stream);
}
