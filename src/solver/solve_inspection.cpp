// solver/solve_inspection.cpp
// Integers of a dump go out as "%d  " with a line break after every fifth
// of a section; the text layouts are what outside tools read back.
#include "solver/solve_inspection.h"

#include <cmath>
#include <cstdio>

#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/iccg.h"
#include "solver/krylov_protocol.h"
#include "utility/allocate.h"
#include "utility/files.h"

// Writes a linear system as text to a pair of files, and runs the opening of two conjugate
// gradient solves without iterating. Each dump opens the pair, sends sizes and pattern to one file
// and the numbers to the other, then closes both. The dump of the transposed matrix swaps the
// matrix's upper value pointer while it works, so the matrix must not be used elsewhere meanwhile.
// Both residual functions share one start phase, which leaves its vectors in fixed slices of the
// caller's work array, where they are read back by offset.
struct _DUMP_FILES {
   _FFILE *index, *coeff;
};

static _DUMP_FILES open_dump_files() {
   _DUMP_FILES f = {ffile_create("index.dat", TEXT_FILE), ffile_create("coeff.dat", TEXT_FILE)};
   ffile_open(f.index, "w");
   ffile_open(f.coeff, "w");
   return f;
}

static void close_dump_files(_DUMP_FILES *f) {
   ffile_close(f->index);
   ffile_close(f->coeff);
   ffile_free(&f->index);
   ffile_free(&f->coeff);
}

// The break follows every fifth number only: 7 values end in an open line of two, 10 end with a
// break. The callers therefore add their own separators after a section.
static void write_integers(FILE *out, int count, const int *values, int add) {
   for (int i = 0; i < count; i++) {
      fprintf(out, "%d  ", values[i] + add);
      if ((i + 1) % 5 == 0) fputc('\n', out);
   }
}

// Here count is in matrix or vector values, not doubles: with k = 2, value i is the pair v[2i],
// v[2i + 1] on one line.
static void write_values_by_line(FILE *out, int count, int k, const double *v) {
   for (int i = 0; i < count; i++)
      if (k == 2) fprintf(out, "%23.15e  %23.15e\n", v[2 * i], v[2 * i + 1]);
      else fprintf(out, "%23.15e\n", v[i]);
}

void output_equation(_SPARSE_MATRIX *matrix, const double *b) {
   _MATRIX_PROFILE *p = matrix->profile;
   const int n = matrix->no_unknowns, m = matrix->no_nonzeros, k = calculation.AC ? 2 : 1;
   // Has to be read before the transposition, since it decides at the end whether the upper
   // pattern arrays belong to the matrix or only to this dump.
   const bool had_pattern = p->index_upper != nullptr;
   // Transposed values go to an array of the dump's own, so upper values
   // the matrix may hold are never overwritten.
   double *kept_upper = matrix->matrix_upper;
   matrix->matrix_upper = double_allocate((unsigned long)k * m, "c_matrix_upper");
   int *work = int_allocate((unsigned long)(n + 1) * k, "sparse_matrix->iwork");
   matrix_transposition(n, matrix, work);
   _DUMP_FILES f = open_dump_files();
   FILE *index = f.index->stream, *coeff = f.coeff->stream;
   fprintf(index, "%d %d\n", n, m);
   write_integers(index, m, p->index_upper, 0);
   fputs("\n\n", index);
   write_integers(index, n, p->row_head_pointers_upper, 1);
   fputs("\n\n", index);
   fprintf(coeff, "%d %d\n", n, m);
   write_values_by_line(coeff, m, k, matrix->matrix_upper);
   fputs("\n\n", coeff);
   write_values_by_line(coeff, n, k, b);
   fputs("\n\n", coeff);
   close_dump_files(&f);
   FREE(&work, "sparse_matrix->iwork");
   // Released while the matrix still points at the dump's array; restoring the kept pointer first
   // would free the matrix's own upper values instead.
   FREE(&matrix->matrix_upper, "c_matrix_upper");
   matrix->matrix_upper = kept_upper;
   if (!had_pattern) {
      FREE(&p->no_elements_in_rows_upper, "prof->no_elements_in_rows_upper");
      FREE(&p->row_head_pointers_upper, "prof->row_head_pointers_upper");
      FREE(&p->index_upper, "profile->index");
   }
}

// Three pairs to a line. The closing break ends a partial line, so 4 values give two lines, while
// 6 give two lines and then an empty one.
static void write_complex_values(FILE *out, int count, const double *v) {
   for (int i = 0; i < count; i++) {
      fprintf(out, "%20.16f    %20.16f    ", v[2 * i], v[2 * i + 1]);
      if ((i + 1) % 3 == 0) fputc('\n', out);
   }
   fputc('\n', out);
}

void output_complex_equation(_SPARSE_MATRIX *matrix, const double *b) {
   const _MATRIX_PROFILE *p = matrix->profile;
   const int n = matrix->no_unknowns, m = matrix->no_nonzeros;
   _DUMP_FILES f = open_dump_files();
   FILE *index = f.index->stream, *coeff = f.coeff->stream;
   fprintf(index, "%d %d\n", n, m);
   write_integers(index, m, p->index, 0);
   fputc('\n', index);
   // The stored count leaves out the diagonal, so adding 1 gives the full row length: 3
   // off-diagonal entries go out as 4.
   write_integers(index, n, p->no_elements_in_rows, 1);
   fputc('\n', index);
   // Row heads are offsets from 0 and go out counted from 1, as the columns already are.
   write_integers(index, n, p->row_head_pointers, 1);
   fputc('\n', index);
   write_complex_values(coeff, m, matrix->matrix_lower);
   // No header marks this block: b is the third block of the file when upper values exist,
   // otherwise the second.
   if (matrix->matrix_upper) write_complex_values(coeff, m, matrix->matrix_upper);
   write_complex_values(coeff, n, b);
   close_dump_files(&f);
}

// r = b - A x, z = M^-1 r, p = z; false (x = 0) for a zero right-hand side.
static bool start_phase(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                        _CG_ITERATION *control, double *norm, bool iccr) {
   // Work must hold 4n doubles; with n = 100, z starts at 200 and q at 300.
   double *r = work, *p = work + n, *z = work + 2 * n, *q = work + 3 * n;
   *norm = get_LHS_norm2(control, n, b);
   // Leaves before r, p and z are written, so callers must not read work after false.
   if (zero_right_hand_side(*norm, n, x, control)) return false;
   profile_product(n, matrix, x, q);
   // The incoming x counts as the starting guess, so it must be set by the caller.
   for (int i = 0; i < n; i++) r[i] = b[i] - q[i];
   if (iccr) incomplete_cholesky_solve(n, matrix, r, z);
   else iccg_preconditioner(n, matrix, control, r, z);
   for (int i = 0; i < n; i++) p[i] = z[i];
   return true;
}

// The root of r.r over N: r.r = 4 with N = 100 gives 0.2. Callers get here only after the zero
// right-hand side has been turned away.
static double initial_error(int n, const double *r, double N, _CG_ITERATION *control) {
   control->initial_error = std::sqrt(product_vector(n, r, r) / N);
   return control->initial_error;
}

double ICCG_initial_residual(int n, _SPARSE_MATRIX *matrix, const double *b, double *x,
                             double *work, _CG_ITERATION *control, double *norm, double *rho) {
   if (!start_phase(n, matrix, b, x, work, control, norm, false)) return 0.0;
   *rho = product_vector(n, work, work + 2 * n);
   return initial_error(n, work, *norm, control);
}

double ICCR_initial_residual(int n, _SPARSE_MATRIX *matrix, const double *b, double *x,
                             double *work, _CG_ITERATION *control, double *norm, double *rho) {
   if (!start_phase(n, matrix, b, x, work, control, norm, true)) return 0.0;
   // w reuses the slice that held A x, which is no longer needed once r is formed.
   double *z = work + 2 * n, *w = work + 3 * n;
   profile_product(n, matrix, z, w);
   *rho = product_vector(n, z, w);
   return initial_error(n, work, *norm, control);
}
