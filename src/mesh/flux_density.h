// mesh/flux_density.h
// The flux density B in a volume element: the curl of the edge
// interpolation of A, or, in an element of a reduced region, minus the
// gradient of the nodal interpolation of Omega; at a local point or at the
// kind's centre, real or complex. And the measure of convergence of the
// non-linear iterations: the largest change of B over the elements of
// non-linear materials.
//
// The plain operations overwrite the element library's shared scratch and
// belong to one thread. The _struct centre forms keep their geometry in the
// caller's V_ELEMENT_SHAPE_FUNCTION, for the parallel non-linear assembly,
// and give the same bits as the plain ones.
//
// Complex results are six doubles: Bx re, Bx im, By re, By im, Bz re, Bz im.
#ifndef ZENDREL_MESH_FLUX_DENSITY_H
#define ZENDREL_MESH_FLUX_DENSITY_H

#include <cstdio>

#include "element/element_geometry.h"

struct _V_ELEMENT;
struct V_ELEMENT_SHAPE_FUNCTION;

// From the current solution; sources are added in direct-current mode and
// on elements with the interface bit.
void B_in_a_v_element(const _V_ELEMENT *element, double u, double v, double w, double B[3]);
void complex_B_in_a_v_element(const _V_ELEMENT *element, double omega, const double *X, double u,
                              double v, double w, double B6[6]);

// B of the current solution at the kind's centre (B[0]) and at the local
// coordinates of each node j (B[1 + j]), as B_in_a_v_element gives it at
// each point, bit for bit; the element's edge values are read once and the
// kind's local gradients at these points tabulated. centre and nodes say
// which points are wanted; B holds 1 + the node count rows.
void B_at_centre_and_nodes(const _V_ELEMENT *element, bool centre, bool nodes, double (*B)[3]);

// B_at_centre_and_nodes for each of `count` elements into B[k], on up to
// `threads` threads (as the processor load allows): the elements whose
// points need the shared scratch (reduced-region elements, a metric other
// than the Cartesian one) go first, on the calling thread. The same bits
// as the one-element calls.
void B_at_centres_and_nodes(const _V_ELEMENT *const *elements, int count, bool centre,
                            bool at_nodes, double (*B)[1 + MAX_V_ELEMENT_NODES][3], int threads);

// B as the curl of A alone, whatever the region code: from a vector x of
// unknowns (A_EDGE terms only) or its complex twin.
void B_in_a_v_element_in_total_region(const _V_ELEMENT *element, const double point[3],
                                      const double *x, double B[3]);
void B_at_element_center_in_total_region(const _V_ELEMENT *element, const double *x,
                                         double B[3]);
void complex_B_in_a_v_element_in_total_region(const _V_ELEMENT *element, double omega,
                                              const double point[3], const double *X,
                                              double B6[6]);
void complex_B_at_element_center_in_total_region(const _V_ELEMENT *element, double omega,
                                                 const double *X, double B6[6]);

// At the centre from local edge values the caller has already signed.
void calculate_B_center(const _V_ELEMENT *element, const double *a, double B[3]);
void calculate_B_center_complex(const _V_ELEMENT *element, const double *a_re,
                                const double *a_im, double B_re[3], double B_im[3]);
void calculate_complex_B_center(const _V_ELEMENT *element, const double *a, double B6[6]);
void calculate_B_center_struct(const _V_ELEMENT *element, const double *a, double B[3],
                               V_ELEMENT_SHAPE_FUNCTION *scratch);
void calculate_B_center_complex_struct(const _V_ELEMENT *element, const double *a_re,
                                       const double *a_im, double B_re[3], double B_im[3],
                                       V_ELEMENT_SHAPE_FUNCTION *scratch);

// Over the first n elements: the largest |dB| x scale of the elements of
// non-linear materials (dB from the increment dx at the centre), its
// element (the first on ties; null when none) and the count at or above
// tolerance. The complex form measures |Re dB| + |Im dB|.
void check_dB_in_nonlinear_calculation(const _V_ELEMENT *elements, int n, const double *dx,
                                       double scale, double tolerance, int *count, double *max,
                                       const _V_ELEMENT **max_element);
void check_complex_dB_in_nonlinear_calculation(const _V_ELEMENT *elements, int n, double omega,
                                               const double *dX, double scale, double tolerance,
                                               int *count, double *max,
                                               const _V_ELEMENT **max_element);
void print_result_of_check_dB(FILE *stream, int count, double max, const _V_ELEMENT *element);

// A diagnostic: the centre B from x of element 2452 of a non-linear
// material, to the check file.
void check_B_in_nonlinear_calculation(const _V_ELEMENT *elements, int n, const double *x);

#endif
