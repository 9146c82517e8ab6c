// solver/matrix_refill.h
// The values of the theta-method matrices come from the work files the
// matrix phase wrote ("system_t_matrix", "system_r_matrix", both open for
// reading); the solve phase reads them into the equation's matrices again
// whenever they may have changed or been overwritten, and keeps them (and
// the factor) otherwise. Every refill clears the scaled and factorised
// state, so each set of values is scaled and factorised once.
#ifndef ZENDREL_SOLVER_MATRIX_REFILL_H
#define ZENDREL_SOLVER_MATRIX_REFILL_H

struct _SYSTEM_EQUATION;
struct _SPARSE_MATRIX;

_SPARSE_MATRIX *t_matrix_read(_SYSTEM_EQUATION *equation);
// Null outside transient runs and in the direct-current variant.
_SPARSE_MATRIX *r_matrix_read(_SYSTEM_EQUATION *equation, double dt);
// The second R block of dielectric-conductivity runs.
_SPARSE_MATRIX *r_matrix_read_for_dielectric_conductivity(_SYSTEM_EQUATION *equation, double dt);

// The read-once flags are run-wide; a new run (or test) starts them clear.
void forget_matrix_refills();

// Whether the next t_matrix_read can fill T's values from its file again
// (not where they are assembled in memory, nor changed there by rotor
// meshes, deforming regions or non-conformal faces): a caller may then give
// them away (see give_values_to_the_next_solve) and call
// t_matrix_values_given_away, so that the next use reads them again.
bool t_matrix_values_read_again(const _SYSTEM_EQUATION *equation);
void t_matrix_values_given_away();

#endif
