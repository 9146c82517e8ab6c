// matrix/potential_scatter.h
// The scatter of a contribution between two unknown maps into a symmetric
// profile matrix (lower triangle), real or complex, and of a sparse vector
// along a map.
#ifndef ZENDREL_MATRIX_POTENTIAL_SCATTER_H
#define ZENDREL_MATRIX_POTENTIAL_SCATTER_H

struct _MATRIX_PROFILE;
struct _POTENTIAL;
struct SPARSE_VECTOR;

// Lower-triangle profile scatter of x * (p term) * (q term) for every pair;
// p == q visits each unordered pair once.
void add_value_in_matrix_for_potentials(double *values, const int *row_start, const int *columns,
                                        const _POTENTIAL *p, const _POTENTIAL *q, double x);
void set_value_in_matrix_for_potentials(double *values, const int *row_start, const int *columns,
                                        const _POTENTIAL *p, const _POTENTIAL *q, double x);
void add_value_in_matrix_for_potentials_complex(double *values, const _MATRIX_PROFILE *profile,
                                                const _POTENTIAL *p, const _POTENTIAL *q,
                                                double re, double im);
void add_vector_in_matrix_for_potential(double *values, const int *row_start, const int *columns,
                                        const _POTENTIAL *p, const SPARSE_VECTOR *v, double x);
void add_vector_in_matrix_for_potential_complex(double *values, const _MATRIX_PROFILE *profile,
                                                const _POTENTIAL *p, const SPARSE_VECTOR *v,
                                                double re, double im);

#endif
