// mesh/conductance_matrix.h
// The conductance matrix of one volume element: the integrals of
// w_a . sigma w_b over the element, where the w are the edge shape functions
// followed by the gradients of the nodal shape functions. The loss of the
// element is the quadratic form of this matrix in the time derivatives of
// its edge values and its node potentials. The matrix assembly forms the
// same matrix for the system through the same two point kernels below, so
// both give the same bits; both integrate at the Gauss points of the
// element's kind with the element library's geometry.
#ifndef ZENDREL_MESH_CONDUCTANCE_MATRIX_H
#define ZENDREL_MESH_CONDUCTANCE_MATRIX_H

struct _V_ELEMENT;
struct _LinearProperty;

// The largest packed matrix: 54 edges and 27 nodes.
const int MAX_ELEMENT_C_MATRIX = (54 + 27) * (54 + 27 + 1) / 2;

// The position of entry (row, column), column <= row, in the packed lower
// triangle.
inline int packed_position(int row, int column) { return row * (row + 1) / 2 + column; }

// Clears `size` doubles of `buffer` and writes the packed lower triangle by
// rows: the edge rows first, then, unless Phi_gauge is 1, the node rows with
// all edge columns first. A matrix that does not fit in `size` stops the
// run: it is a caller's fault, never an input's.
void non_linear_element_c_matrix(const _V_ELEMENT *element, const _LinearProperty *conductivity,
                                 double *buffer, int size);

// The number of rows the matrix of the element has under the current
// Phi_gauge.
int element_c_matrix_rows(const _V_ELEMENT *element);

// ---- point kernels, shared with the element matrices of the assembly -------

// The functions of the rows at one local point, from the local gradients dN
// and the inverse Jacobian X there: the edge functions, then, when rows
// exceeds the edge count, the global gradients of the nodal functions.
void conductance_row_functions(const _V_ELEMENT *element, double u, double v, double w,
                               const double (*dN)[3], const double X[3][3], int rows,
                               double (*f)[3]);

// How a material constant acts on a vector (tensor_vector,
// inv_tensor_vector or inv_tensor_vector_imaginary_part).
typedef void (*PROPERTY_PRODUCT)(const _LinearProperty *property, const double *vector,
                                 const double *position, double *result);

// packed(i, j) += (f_j . (P f_i)) weight for j <= i < rows, P f_i formed once
// per row. A null property stands for the identity. position is read only
// by a cylindrical property.
void add_property_products(PROPERTY_PRODUCT product, const _LinearProperty *property,
                           const double (*f)[3], int rows, const double *position, double weight,
                           double *packed);

#endif
