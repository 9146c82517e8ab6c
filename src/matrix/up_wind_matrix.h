// matrix/up_wind_matrix.h
// The conductivity terms of conductors moving through regular meshes: the
// time derivative becomes an up-wind difference along the motion, which
// makes the matrix non-symmetric. The terms go into a lower and an upper
// value array over the symmetric profile.
#ifndef ZENDREL_MATRIX_UP_WIND_MATRIX_H
#define ZENDREL_MATRIX_UP_WIND_MATRIX_H

struct _MATRIX_PROFILE;

// Adds the up-wind conductivity terms of every conducting element, read
// from "element_c_matrices", to lower and upper.
void assemble_c_matrix_with_up_wind(double *lower, double *upper,
                                    const _MATRIX_PROFILE *profile);

// A stepped run whose node unknowns are potentials (Phi_option): the rate
// terms of C, and of E when permittivity is set, that couple to a node,
// from the element records and scaled by by_dt, with each element's node
// rows in the scale of its up-wind node rows. The stored blocks carry these
// terms for a node unknown that is a step's increment instead, so their
// edge-edge slots alone are taken from them. Nothing without Phi_option.
void add_up_wind_potential_rate_terms(double *lower, double *upper,
                                      const _MATRIX_PROFILE *profile, double by_dt,
                                      bool permittivity);

#endif
