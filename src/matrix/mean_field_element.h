// matrix/mean_field_element.h
// Non-linear iron evaluated once per element (MAT_POINTS 0). The material
// sees the element's mean flux density B_m; the variation of B about it
// inside the element is carried by the tangent D0 = dH/dB at B = 0, a
// fixed tensor. The element energy
//    E(a) = V W(B_m) + 1/2 sum_g w (B_g - B_m) . D0 (B_g - B_m)
// then has the gradient
//    f = K0 a + V c_m . (H(B_m) - D0 B_m)
// and the Hessian
//    K = K0 + V c_m (dH/dB(B_m) - D0) c_m,
// K0 the curl-curl matrix of D0 and c_m the mean curls of the edge
// functions (the mean of B_g - B_m is zero). Both are exact derivatives,
// so Newton solves the residual it measures; the static and the harmonic
// iterations share them, each with its own H and tangent at B_m. For
// internal use by the non-linear element routines of this folder.
#ifndef ZENDREL_MATRIX_MEAN_FIELD_ELEMENT_H
#define ZENDREL_MATRIX_MEAN_FIELD_ELEMENT_H

#include "element/element_geometry.h"

struct _V_ELEMENT;

struct _MEAN_FIELD_ELEMENT {
   int    n;                                     // edges
   double volume;                                // V
   double u, v, w;                               // where the material is evaluated
   double curls[MAX_V_ELEMENT_EDGES][3];         // c_m
   double D0[3][3];
   double K0[MAX_V_ELEMENT_EDGES * MAX_V_ELEMENT_EDGES];   // full n x n, by rows
};

// The geometry of the element and D0 of its material.
void mean_field_element(const _V_ELEMENT *element, _MEAN_FIELD_ELEMENT *m);
// B_m = sum a_j c_m,j of signed edge values a.
void mean_flux_density(const _MEAN_FIELD_ELEMENT &m, const double *a, double *B);
// f[stride j] = (K0 a + V c_m . (H - D0 B_m))_j, H the field at B_m.
void mean_field_vector(const _MEAN_FIELD_ELEMENT &m, const double *a, const double *H,
                       double *f, int stride);
// K = K0 + V c_m (D - D0) c_m, packed lower triangle by rows; without the
// linear part V c_m D c_m (a block of the Jacobian that K0 has no part in).
void mean_field_matrix(const _MEAN_FIELD_ELEMENT &m, const double (*D)[3], bool with_linear_part,
                       double *K);

#endif
