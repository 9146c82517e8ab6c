// matrix/element_matrix.h
// The linear element matrices, each a packed lower triangle (edges first,
// then nodes): of a volume element the curl-curl matrix h with its
// reluctivity, the conductivity matrix c and the permittivity matrix e over
// the edges and (unless the electric potential is gauged out) the nodes,
// the imaginary curl-curl matrix hi of a complex permeability; of a reduced
// region element the nodal matrix of the scalar potential; of a surface
// element the edge x node coupling of the two potentials. The volume
// routines store the element's volume and reject an element whose volume
// is not positive.
#ifndef ZENDREL_MATRIX_ELEMENT_MATRIX_H
#define ZENDREL_MATRIX_ELEMENT_MATRIX_H

#include "element/element_hooks.h"   // the volume slots defined here

struct _V_ELEMENT;
struct _S_ELEMENT;
struct _LinearProperty;

// Buffers large enough for every kind: 54 edges, 27 nodes.
const int ELEMENT_H_BUFFER_SIZE = 54 * 55 / 2;      // h and hi
const int ELEMENT_C_BUFFER_SIZE = 81 * 82 / 2;      // c and e
const int ELEMENT_NODE_BUFFER_SIZE = 27 * 28 / 2;   // node-only matrices
const int S_ELEMENT_BUFFER_SIZE = 9 * 12;           // surface edge x node

// While held, the volume slots return 0 for a non-positive volume without
// the report: a parallel element loop holds them and calls the slot again
// for each failed element afterwards, so the reports keep element order.
// Call outside parallel regions only.
void hold_volume_reports(bool held);

// (1/mu0) integral (N_j x grad N_k) . n over the surface element, stored
// edge by edge (entry of edge j, node k at j b + k); n = b c.
void s_element_matrix(const _S_ELEMENT *element, double *K, int *n);

// K_ij = integral grad N_i . grad N_j over the element's nodes (m(m+1)/2
// entries); *volume = the element's volume.
void grad_grad_matrix(const _V_ELEMENT *element, double *K, double *volume);
// K_ij = integral grad N_j . (T grad N_i).
void grad_grad_matrix_tensor(const _V_ELEMENT *element, const _LinearProperty *T, double *K,
                             double *volume);
// The curl-curl matrix with the scalar permeability of the element's
// linear magnetic material; count = e(e+1)/2.
void isotropic_linear_element_h_matrix(const _V_ELEMENT *element, double *K, int *count);
// f = K a for the element's current edge values a (without the source part).
void isotropic_linear_element_load(const _V_ELEMENT *element, double *f);

// The scalar-potential runs. The property of the element's scalar
// equation: sigma in current conduction, else the eps slot (permittivity,
// or thermal conductivity in heat runs), at the element's temperature when
// it follows one; null when the material has none.
const _LinearProperty *scalar_property_of(const _V_ELEMENT *element);
// K_ij = integral grad N_j . (P grad N_i) over the element's n nodes, count
// n(n+1)/2, all zero without P; the volume is stored, and a non-positive one
// is reported and gives 0. The third argument is not used.
int v_element_matrix_electro_static(_V_ELEMENT *element, double *K, double *unused, int *count);
int v_element_matrix_thermal_static(_V_ELEMENT *element, double *K, double *unused, int *count);
// The sum of the transfer coefficients of the heat-transfer sources on the
// surface id; 0 when none names it.
double heat_transfer_coefficient(int surface_mat_id);
// h integral N_i N_j over the surface element, h that sum; count 0 when no
// heat-transfer surface holds it. The area is stored.
void boundary_element_matrix_thermal_static(_S_ELEMENT *element, double *K, int *count);

#endif
