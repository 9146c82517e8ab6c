// source/coil_load_vector.h
// The load vector of one COIL source for its element currents as read: the
// surface terms of its field over the interface of its reduced region, the
// node terms of the reduced scalar potential when that formulation is
// chosen, less the source matrix times the source's edge potentials; and
// the correction the same coupling brings to the COIL inductances.
#ifndef ZENDREL_SOURCE_COIL_LOAD_VECTOR_H
#define ZENDREL_SOURCE_COIL_LOAD_VECTOR_H

struct _EXTERNAL_FIELD;
struct _S_ELEMENT;
struct SOURCE_H_MATRIX;

// E (per edge): the surface integral of (H_s x n) . w_k; N (per node, only
// with the reduced scalar potential): of N_j H_s . n; R (per node, only with
// `regularization` non-zero): of (H_s x n) . grad_s N_j. n points out of the
// total region; H_s = B_s / mu0.
void surface_integration_of_external_field(const _EXTERNAL_FIELD *source,
                                           const _S_ELEMENT *element, int regularization,
                                           double *E, double *N, double *R);

// q (n doubles) = the source's load vector; a_s (its A_source) is filled
// on the way; with REGULARIZATION on, the node terms go into
// regularization_rhs.
void load_vector_by_external_field_source(int n, const _EXTERNAL_FIELD *source, double *q,
                                          const SOURCE_H_MATRIX *source_matrix, double *a_s,
                                          int *A_flags, double *regularization_rhs);

// Subtracts the finite-element coupling from the inductance entries of
// COIL source pairs of one region (rows not below columns).
void external_field_source_internal_inductance(int n, double *inductance);

#endif
