// matrix/far_boundary.h
// The exterior of the mesh under far-boundary condition 2: every outer
// surface element is extended radially to infinity from the expansion
// centre, the potential there is a sum of no_boundary_terms radial terms of
// the element's tangential edge functions (and, with the normal term, of
// its nodal functions), and the exterior magnetic energy gives a symmetric
// element matrix per boundary element. The matrices travel from
// pre-processing to the matrix-making phase in "boundary_matrix".
#ifndef ZENDREL_MATRIX_FAR_BOUNDARY_H
#define ZENDREL_MATRIX_FAR_BOUNDARY_H

#include "settings/boundary_conditions.h"   // MAX_BOUNDARY_TERMS

struct _S_ELEMENT;
struct _MATRIX_PROFILE;

// The radial tables: F_F[k] = 1/(2k+3); mF_dF[k][l]; dF_dF[k][l].
extern const double F_F[MAX_BOUNDARY_TERMS];
extern const double mF_dF[MAX_BOUNDARY_TERMS][MAX_BOUNDARY_TERMS];
extern const double dF_dF[MAX_BOUNDARY_TERMS][MAX_BOUNDARY_TERMS];

// The unknowns of one boundary element: T (edges + nodes) with the normal
// term, T edges without.
int boundary_element_unknowns(const _S_ELEMENT *element);

// The Jacobian step at one integration point: J has the columns dx/ds,
// dx/dt and x - centre; writes J^-1 row-major into inverse and returns
// det J with its sign.
double boundary_s_jacobian(const _S_ELEMENT *element, const double (*gradients)[2],
                           const double *shape_values, double *inverse);

// The element matrix of one boundary element in the block order (edge
// pairs with their term pairs, then with the normal term the node rows);
// *n = P(P+1)/2 with P = boundary_element_unknowns(element).
void boundary_element_matrix(const _S_ELEMENT *element, double *values, int *n);

// Creates "boundary_matrix" and writes one record per boundary element of
// the chain from `first` on (count elements, numbered from 1), then -1.
void write_boundary_matrix_file(const _S_ELEMENT *first, int count);

// Reads "boundary_matrix" and adds record k into the lower-half profile
// values h through the maps of boundary element k (the array read back
// from "mesh_data"). A record that does not fit its element, the element
// count or the file is the damaged-file stop. Returns h.
double *assemble_boundary_h_matrix(const _MATRIX_PROFILE *profile, double *h);

#endif
