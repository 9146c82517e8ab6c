// matrix/deformation_matrix.h
// The curl-curl matrices of deforming elements: the stored system matrix
// leaves them out, and every freshly formed matrix takes them for the
// elements' present shape.
#ifndef ZENDREL_MATRIX_DEFORMATION_MATRIX_H
#define ZENDREL_MATRIX_DEFORMATION_MATRIX_H

struct _SPARSE_MATRIX;

// Adds theta times the magnetic matrix of every element of a deforming
// material into m (also its upper values when m is asymmetric), marks m for
// a new factorisation and returns it. Call once per freshly read matrix.
_SPARSE_MATRIX *assemble_deformation_t_matrix(_SPARSE_MATRIX *m, double theta);

#endif
