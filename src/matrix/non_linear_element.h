// matrix/non_linear_element.h
// The element contributions of non-linear magnetic materials, read from
// the current solution (the global solution vector): the internal force
// f_j = integral curl N_j . H over the element and its derivative with
// respect to the element's edge values (Newton), or the reluctivity matrix
// and correction vector of the fixed point. The materials are
// evaluated once per element (MAT_POINTS 0: the centre's B, or for the
// symmetric Newton form the element's mean B) or at every Gauss point. All
// scratch is local to the call: the routines run in many threads.
#ifndef ZENDREL_MATRIX_NON_LINEAR_ELEMENT_H
#define ZENDREL_MATRIX_NON_LINEAR_ELEMENT_H

#include "settings/solver_settings.h"   // the non-linear methods

struct _V_ELEMENT;

// Whether the element's magnetic material is not linear.
bool is_non_linear_element(const _V_ELEMENT *element);

// Newton tangent K (packed lower triangle by rows) and force vector f. f
// is written only when factor is not 0 (the factor itself is the
// caller's); count = n(n+1)/2.
void non_linear_element_h_matrix(const _V_ELEMENT *element, double *K, double *f, int *count,
                                 double factor);
// Fixed point: the reluctivity matrix (secant, or the vacuum one with
// FIXED_POINT_VACUUM) and the correction G = H - nu B.
void fixed_point_linear_element_h_matrix(const _V_ELEMENT *element, double *K, double *f,
                                         int *count, double factor);
// As the first, with a full n x n matrix by rows (count = n n), so a
// non-symmetric dH/dB is kept; per element the centre's H and tangent
// serve every Gauss point unchanged.
void asymmetric_non_linear_element_h_matrix(const _V_ELEMENT *element, double *K, double *f,
                                            int *count, double factor);
// The element vector alone (n values) for residuals and right-hand sides.
void non_linear_element_load(const _V_ELEMENT *element, double *f);

#endif
