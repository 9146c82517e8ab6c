// matrix/floating_sets.h
// The floating sets of a node stiffness of the Laplace kind (K_ij the
// integral of grad N_i . grad N_j): connected sets of rows that no held
// node anchors. On such a set the constant is a null vector (every row of
// it sums to zero), so K is singular there and K x = b is solvable only
// when b sums to zero over the set. Rounding in the assembly of b leaves a
// sum that need not vanish; a conjugate-gradient solve then falls to the
// level of that component and grows without bound after it. Removing the
// component makes the system consistent; the solution's constant on a set
// stays free, and nothing that uses only its gradient depends on it.
#ifndef ZENDREL_MATRIX_FLOATING_SETS_H
#define ZENDREL_MATRIX_FLOATING_SETS_H

#include <vector>

struct _SPARSE_MATRIX;

// The floating set (from 0) of every row of the symmetric matrix, -1 for a
// row of an anchored set; returns the number of floating sets. Rows join
// through their non-zero couplings; a set floats when the sum of the moduli
// of its row sums is below 1e-10 of the sum of the moduli of its entries.
// The values may be held scaled by D (the unscaled ones are judged).
int floating_sets(const _SPARSE_MATRIX *K, std::vector<int> *set_of_row);

// b (unscaled, one value per row) less its mean on every floating set of
// K; returns the number of floating sets.
int remove_floating_set_means(const _SPARSE_MATRIX *K, double *b);

#endif
