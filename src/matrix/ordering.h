// matrix/ordering.h
// Orderings of the unknowns that give the incomplete factorisations a small
// profile: reverse Cuthill-McKee and SuiteSparse AMD, the transforms between
// the lower and the full pattern, and the permutation of patterns, values
// and vectors. A permutation holds, for every old unknown i (from 0), its
// new number p(i) counted from 1; applying it puts entry i at p(i) - 1.
#ifndef ZENDREL_MATRIX_ORDERING_H
#define ZENDREL_MATRIX_ORDERING_H

#include "utility/phase_clock.h"

struct _MATRIX_PROFILE;
struct _SPARSE_MATRIX;

enum { NO_ORDERING = 0, RCM_ORDERING = 1, AMD_ORDERING = 2 };

// Reverse Cuthill-McKee over the full pattern (profile->index and the given
// full row offsets; columns from 1, the diagonal included). components
// receives the number of breadth-first searches. work: 3n ints.
void RenumberRCM(int n, const _MATRIX_PROFILE *profile, const int *row_head_pointers,
                 int *permutation, int *components, int *work);
// SuiteSparse AMD's ordering of the full pattern (profile->index and the
// given full row offsets, as for RenumberRCM), the one amd_order gives.
// status 1 on success; -1 when the pattern is not one AMD takes as it is
// (a column outside the rows, or columns not strictly ascending), with the
// identity in permutation. work: n ints.
void RenumberAMD(int n, const _MATRIX_PROFILE *profile, const int *row_head_pointers,
                 int *permutation, int *status, int *work);

// Matrix-making-time ordering: orders the full profile of all unknowns
// (kind 1 RCM, else AMD, the kind from cg_iteration), warns when the
// pattern is disconnected and renumbers every unknown map. work: 4n ints.
// The minimum-degree ordering spends the profile's index: its values are
// gone (the pages given back) when the ordering returns.
void renumber_variables(_MATRIX_PROFILE *full_profile, int *permutation, int *work);

// Solve-time reordering of a matrix and its vectors, and its undoing (rotor
// runs and non-conformal mode 2, whose pattern changes between solves). The
// matrix is ordered only when it is not ordered already, the vectors at
// every call: the solve takes copies in the found order, kept with the
// order until the next call (the caller's own vectors with mode 0), and
// the caller's vectors are left as they are. Recovery puts the ordered
// solution back into the caller's in the natural order, returns the
// pattern to it and gives back the values the ordering was given: unscaled,
// without a factor (scaled and preconditioned cleared, the block's flags
// too). With mode 0 both do nothing.
struct _ORDERED_VECTORS {
   double *rhs, *solution;
};
_ORDERED_VECTORS renumbering(int n, _SPARSE_MATRIX *matrix, double *rhs, double *solution);
void recover_renumbering(int n, _SPARSE_MATRIX *matrix, double *solution,
                         const double *ordered_solution);

// The time spent so far in this process finding orderings at solve time and
// laying out the matrix proper in them (once for a pattern), a part of the
// solve's ordering time that does not recur from solve to solve.
_PHASE_SECONDS ordering_search_seconds();

// The lower pattern (lower offsets, columns in index) turned in place into
// the full one; index has room for twice the entries. Writes the full
// offsets and the full row lengths.
void expand_lower_matrix_profile(int n, int *index, const int *lower_row_head_pointers,
                                 int *full_row_head_pointers, int *row_lengths);
// Compacts a full pattern back to its lower part in place.
void shrink_full_matrix_profile(int n, int *index, const int *lower_row_head_pointers,
                                const int *full_row_head_pointers);
// The lower pattern of the reordered matrix, rows ascending with the
// diagonal last; row_lengths receives the lengths with the diagonal.
void renumber_matrix_profile(int n, const int *permutation, const int *old_index,
                             const int *old_row_head_pointers, int *new_index,
                             int *new_row_head_pointers, int *row_lengths);

// Values of the old lower pattern, in old order, into their slots of the new
// pattern (and back). c doubles per entry: 1 real, 2 complex. The
// asymmetric forms exchange lower and upper for an entry that crosses the
// diagonal.
void renumber_matrix(int n, const int *permutation, const int *old_row_head_pointers,
                     const int *old_index, const int *new_row_head_pointers,
                     const int *new_index, const double *old_values, double *new_values, int c);
void renumber_asymmetric_matrix(int n, const int *permutation, const int *old_row_head_pointers,
                                const int *old_index, const int *new_row_head_pointers,
                                const int *new_index, const double *old_lower,
                                const double *old_upper, double *new_lower, double *new_upper,
                                int c);
void inv_renumber_matrix(int n, const int *permutation, const int *old_row_head_pointers,
                         const int *old_index, const int *new_row_head_pointers,
                         const int *new_index, const double *new_values, double *old_values,
                         int c);
void inv_renumber_asymmetric_matrix(int n, const int *permutation,
                                    const int *old_row_head_pointers, const int *old_index,
                                    const int *new_row_head_pointers, const int *new_index,
                                    const double *new_lower, const double *new_upper,
                                    double *old_lower, double *old_upper, int c);

// destination[p(i) - 1] = source[i], c doubles per entry.
void renumber_vector(int n, const int *permutation, const double *source, double *destination,
                     int c);
void renumber_double_vector(int n, const int *permutation, const double *source,
                            double *destination, int c);
// destination[i] = source[p(i) - 1]: one double per entry, or c.
void inv_renumber_vector(int n, const int *permutation, const double *source,
                         double *destination);
void inv_renumber_double_vector(int n, const int *permutation, const double *source,
                                double *destination, int c);

#endif
