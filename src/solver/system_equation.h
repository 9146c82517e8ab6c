// solver/system_equation.h
// One linear system of the field solution (its record _SYSTEM_EQUATION is
// in matrix/sparse_matrix.h): making it for the solver type that solves it,
// its work space, and the stop for a type without a solver.
#ifndef ZENDREL_SOLVER_SYSTEM_EQUATION_H
#define ZENDREL_SOLVER_SYSTEM_EQUATION_H

#include "matrix/sparse_matrix.h"   // _SYSTEM_EQUATION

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
