// boundary/impedance_boundary.h
// A good conductor whose skin depth is small against its size is left out
// of the mesh: its surface carries impedance elements on which the surface
// current is J = -Y (A + grad V), Y the complex surface admittance of the
// conductor at omega. Y is fixed for a linear conductor; a saturating one
// takes it from its B-H curve at the amplitude of A on the surface, through
// a table of that amplitude against the curve's H built once per run.
#ifndef ZENDREL_BOUNDARY_IMPEDANCE_BOUNDARY_H
#define ZENDREL_BOUNDARY_IMPEDANCE_BOUNDARY_H

#include "utility/complex_functions.h"

struct _S_ELEMENT;
struct _SMAT_PROPERTY;
struct NonlinearImpedanceProperty;

// Y of one impedance element; a saturating one reads A at its centre from
// solution (complex pairs; null: the current solution and its derivative).
void get_surface_admittance(double omega, _S_ELEMENT *element, const double *solution,
                            COMPLEX *Y);
// The complex A (A_re + j A_im) at the local point (s, t) of an element.
void AcrossN_in_an_impedance_element(double omega, const double *solution, _S_ELEMENT *element,
                                     const double *point, double A_re[3], double A_im[3]);
// Y of a saturating surface material at the complex vector A.
void get_nonlinear_surface_admittance(double omega, const _SMAT_PROPERTY *smat,
                                      const double A_re[3], const double A_im[3], COMPLEX *Y);
// The surface amplitude of A at each point of the material's curve.
void set_A_H_relation(double omega, NonlinearImpedanceProperty *property);
// Builds the table of every saturating surface material, in table order; a
// table that does not ascend stops the run naming the material.
void set_impedance_properties(double omega);
// Static and time-stepped runs pass their impedance surfaces over: one
// warning per such material in the check file.
void warn_of_impedance_outside_AC();
// The surface current density (A/m) at the local point of an element of
// the current solution.
void J_in_an_impedance_element(double omega, _S_ELEMENT *element, const double *point,
                               double J[3]);

#endif
