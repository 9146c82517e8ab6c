// system/ac_system_matrix.h
// The complex system matrix of an AC run at angular frequency omega, formed
// from the real blocks the matrix phase stored in "system_matrices" after
// the profile: H; the imaginary part Hi of H in complex-permeability runs
// (AC 2); C; and the permittivity block E in high-frequency and dielectric
// runs. Without member codes T = H + j Hi + j omega C - omega^2 E. Under
// PHI_OPTION the codes of "ce_matrix_members" set the scalar-potential
// entries apart: in C, code 1 adds v to the real part and code 2 subtracts
// v / omega from the imaginary part; in E code 1 adds v to the real part
// and code 2 couples the potential rows as in the dielectric formulation.
#ifndef ZENDREL_SYSTEM_AC_SYSTEM_MATRIX_H
#define ZENDREL_SYSTEM_AC_SYSTEM_MATRIX_H

struct _FFILE;
struct _SPARSE_MATRIX;
struct _MATRIX_PROFILE;

// file: "system_matrices", positioned just after its profile record; the
// blocks are streamed, never held. The complex value arrays of the matrix
// (lower, and upper when asymmetric) are cleared and filled; its scaled and
// factorised state is cleared. With NON_LINEAR >= 1 the arrays are also
// written to "system_t_matrix" (lower, then upper), the linear part every
// non-linear iteration starts from. A dielectric run without PHI_OPTION
// has no member codes to read: its permittivity enters edges and nodes
// alike as the complex conductivity sigma + j omega eps. The linear
// impedance surfaces add their terms last, so the stored linear part holds
// them.
void system_matrix_in_AC(_FFILE *file, double omega, _SPARSE_MATRIX *matrix,
                         const _MATRIX_PROFILE *profile);

// Adds the impedance terms of one mode (matrix/impedance_matrix.h) to the
// complex arrays of matrix, lower and, when asymmetric, upper.
void add_impedance_terms(double omega, _SPARSE_MATRIX *matrix, const _MATRIX_PROFILE *profile,
                         int mode, const double *solution);

#endif
