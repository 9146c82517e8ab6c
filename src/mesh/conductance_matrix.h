// mesh/conductance_matrix.h
// The conductance matrix of one volume element: the integrals of
// w_a . sigma w_b over the element, where the w are the edge shape functions
// followed by the gradients of the nodal shape functions. The loss of the
// element is the quadratic form of this matrix in the time derivatives of
// its edge values and its node potentials. The matrix assembly forms the
// same matrix for the system; both integrate at the Gauss points of the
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

#endif
