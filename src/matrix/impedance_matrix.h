// matrix/impedance_matrix.h
// The impedance surfaces in the complex AC system: Y times the surface
// integrals of the edge (and scalar-potential node) functions of every
// impedance element, and the Joule loss 0.5 omega Im(Y) |A + grad V|^2 they
// stand for.
#ifndef ZENDREL_MATRIX_IMPEDANCE_MATRIX_H
#define ZENDREL_MATRIX_IMPEDANCE_MATRIX_H

enum { LINEAR_IMPEDANCE_TERMS = 0, NONLINEAR_IMPEDANCE_TERMS = 1 };

// Adds Y K of the elements whose material is linear (mode 0) or saturating
// (mode 1, Y from solution, complex pairs) to the complex lower-half profile
// values (re, im per slot); another mode adds nothing. Returns matrix.
double *assemble_impedance_matrix(double omega, double *matrix, const int *row_heads,
                                  const int *columns, int mode, const double *solution);

// The one-cycle mean loss (W) of all impedance elements for the complex
// solution: per surface material (table position), per input surface
// element and per area of it (W/m^2), all three cleared first.
double Q_in_impedance_elements(double omega, const double *solution, double *q_smat,
                               double *q_element, double *q_density);

#endif
