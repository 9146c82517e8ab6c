// matrix/sparse_matrix.h
// The record every system matrix lives in: values over a lower profile
// (matrix/matrix_profile.h), the diagonal scaling factors, the incomplete
// factor, the ordering permutation and the flags that tell the driver, the
// ordering, the scaling and the factorisation what has been done to the
// current values. Complex values are (real, imaginary) pairs of doubles;
// asymmetric storage keeps the transposed entries in matrix_upper at the
// same positions, the diagonal in both arrays. Also the record of one
// linear system of the field solution, which holds such matrices.
#ifndef ZENDREL_MATRIX_SPARSE_MATRIX_H
#define ZENDREL_MATRIX_SPARSE_MATRIX_H

#include <cstdio>

#include "matrix/matrix_profile.h"


typedef int MATRIX_COMPLEXITY;   // 0 real, 1 complex
enum { REAL_MATRIX = 0, COMPLEX_MATRIX = 1 };

struct _SPARSE_MATRIX {
   int              no_unknowns;          // rows of the matrix proper (n)
   int              no_nonzeros;          // stored entries, diagonal included
   int              allocated_nonzeros;   // entries the value arrays hold
   int              allocated_rows;       // rows the row arrays hold
   int              asymmetric;           // 1: matrix_upper and U exist
   int              scaling;              // 1: diagonal scaling asked for (D exists)
   int              renumbering_mode;     // 0 none, 1 reverse Cuthill-McKee, 2 minimum degree
   int              scaled;               // 1: the values are scaled by D now
   int              factorize;            // 1: the solver needs an incomplete factor
   int              preconditioned;       // 1: the factor belongs to the current values
   int              status_flag;          // 1 when made; carried in the file, read by nothing
   int              renumbered;           // 1: held in the ordering's order (or no ordering)
   int              profile_changed;      // 1: the ordering must be computed anew
   // How the factor in L was made, so its solves match it: 0 not known
   // (read from a file: the size rule decides), 1 on one thread, 2 in
   // row blocks for the threaded solve, 3 in a separated copy the threaded
   // solve keeps (L and Diag not made). Not carried in the file.
   int              threaded_factor;
   _MATRIX_PROFILE *profile;
   double          *matrix_lower;
   double          *matrix_upper;
   double          *L;                    // incomplete factor, one value per entry
   double          *D;                    // scaling factors, one real per row
   double          *U;
   int             *renumbering_index;    // new number (from 1) of every old row
   double           coefficient;          // scale of an added sliding block's couplings
   _SPARSE_MATRIX  *next;                 // the added sliding block's counts, rotor runs only
   double          *Diag;                 // inverse pivots of the incomplete factor
};

// One linear system of the field solution: its unknowns, the solver type
// that solves it, real or complex values, symmetric or asymmetric storage,
// the system matrix (T of the theta method), the R matrix of transient runs
// and the copies of non-linear and temperature-dependent assembly, the
// solution and right-hand side, and the solvers' work space. Vectors hold
// k x n doubles, k = 2 for complex systems. Made by solver/system_equation.h.
struct _SYSTEM_EQUATION {
   int             no_unknowns;          // n, sliding-face unknowns included
   int             solver_type;          // after mapping; the solve driver dispatches on it
   int             asymmetric;           // 1: asymmetric matrix storage
   int             complex;              // 1: complex values (AC runs)
   int             r_matrix_shared;      // 1: R and T are read anew at every use
   int             no_nonzeros;          // matrix entries allocated
   _SPARSE_MATRIX *t_matrix;
   _SPARSE_MATRIX *r_matrix;             // transient runs only
   _SPARSE_MATRIX *t_matrix_nonlinear;   // non-linear runs: t_matrix's arrays
   _SPARSE_MATRIX *r_matrix_nonlinear;   // temperature-dependent runs: own lower values
   double         *solution;
   double         *RHS;
   double         *works;                // solver work space by solver type
   int            *iwork;                // k x (n + 1) ints
};

// The matrix of an equation, its arrays sized for the equation's storage,
// arithmetic and the solver type already mapped into cg_iteration.
_SPARSE_MATRIX *sparse_matrix_create(int no_unknowns, int no_nonzeros,
                                     const _SYSTEM_EQUATION *equation);
void free_sparse_matrix(_SPARSE_MATRIX **matrix);

// Column numbers of the pattern lowered to count from 0, and raised back.
void c_MatrixIndices(_SPARSE_MATRIX *matrix);
void fortran_MatrixIndices(_SPARSE_MATRIX *matrix);

// Adds value at (row, column), both from 1: below the diagonal to lower,
// above it to upper, on it to both. Stops when the entry is not stored.
void addValue_in_asymmetric_matrix(int row, int column, double value, double *lower,
                                   double *upper, const int *row_head_pointers,
                                   const int *index);
// A symmetric contribution given once: row >= column adds to both arrays at
// the slot; row < column does nothing.
void symmetric_addValue_in_asymmetric_matrix(int row, int column, double value, double *lower,
                                             double *upper, const int *row_head_pointers,
                                             const int *index);

// Builds the transposed pattern in the profile (allocated on first use) and,
// when the matrix has upper values, copies the lower values into them in
// column order. work: n + 1 ints.
void matrix_transposition(int n, _SPARSE_MATRIX *matrix, int *work);

// Undoes the scaling of the added sliding block before it is assembled
// anew; nothing to do without one.
void inverse_scaling(_SPARSE_MATRIX *matrix);
// Room for no_entries entries (the value arrays, the factors and the
// columns grow); no_rows must fit the rows made with the matrix.
void sparse_matrix_reserve(_SPARSE_MATRIX *matrix, int no_rows, int no_entries);
// r takes t's block profile (its own values grow with t's) and row count;
// a value array r shares with t must already be t's present one.
void sparse_matrix_share_block(const _SPARSE_MATRIX *t, _SPARSE_MATRIX *r);

// The incomplete-LU family counts columns from 0: every column number of
// the pattern, the added block's included, moves by `by`.
void shift_columns_of_asymmetric_pattern(_SPARSE_MATRIX *matrix, int by);

#endif
