// solver/system_equation.h
// One linear system of the field solution: its unknowns, the solver type
// that solves it, real or complex values, symmetric or asymmetric storage,
// the system matrix (T of the theta method), the R matrix of transient runs
// and the copies of non-linear and temperature-dependent assembly, the
// solution and right-hand side, and the solvers' work space. Vectors hold
// k x n doubles, k = 2 for complex systems.
#ifndef ZENDREL_SOLVER_SYSTEM_EQUATION_H
#define ZENDREL_SOLVER_SYSTEM_EQUATION_H

struct _SPARSE_MATRIX;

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

// The equation of the main field problem: maps the SOLVER setting of
// cg_iteration to the solver type (and writes it back), reads the pattern
// from "system_matrices" (open for reading) and allocates everything. A
// type without a solver for the system's values and storage stops the run.
_SYSTEM_EQUATION *system_equation_create(int no_unknowns, int no_nonzeros);
// Work space on first use; nothing when the equation has it.
void system_equation_work_allocate(_SYSTEM_EQUATION *equation);
void system_equation_free(_SYSTEM_EQUATION **equation);

// Vectors of n values the solver of a type works in (before the factor k).
int solver_work_vectors(int solver_type, int gcr_k);

// "*** SOLVER %d has no solver for %s %s matrices (solver type %d). Job stops."
[[noreturn]] void stop_no_solver_for_type(int setting, int solver_type, int complex_values,
                                          int asymmetric);

void copy_to_double(int n, const double *from, double *to);
// Clears the sliding-face entries of a vector in rotor runs.
void zero_clear_sliding_part(int n, double *vector);
// The run's iteration totals, to the listing "output".
void print_no_iterations();

#endif
