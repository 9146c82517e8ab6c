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

#endif
