// matrix/element_scatter.h
// How an element contribution reaches the system: a packed element matrix
// (lower triangle by rows over the element's local unknowns, edges first in
// the kind's edge order, then nodes) enters only through the unknown maps
// of its edges and nodes, each term with its coefficient, each edge with
// the sign of its direction in the element. Also the element quadratic
// forms (energy or loss of one element) and the marker of the electric
// potential unknowns.
#ifndef ZENDREL_MATRIX_ELEMENT_SCATTER_H
#define ZENDREL_MATRIX_ELEMENT_SCATTER_H

#include <cstdint>

#include "utility/complex_functions.h"

struct _POTENTIAL;
struct _NODE;

// Adds K (n edges, m nodes) into the lower-half profile values: entry
// (a, b) adds K_ab s_a s_b c_p c_q f at slot (k_p, k_q) for every term p of
// row a's map of the row's kind and q of column b's map of the column's
// kind (edge_kind for edges, node_kind for nodes); on a = b each unordered
// pair of terms once; f = 2 when p and q are two terms on one unknown.
// Null or empty maps skip their rows and columns; directions: bit j set,
// edge j runs along its global edge. A missing slot stops the run.
void add_element_matrix_to_system_matrix(const double *K, double *values,
                                         const int *row_head_pointers, const int *index,
                                         _POTENTIAL *const *edge_maps,
                                         _POTENTIAL *const *node_maps, uint64_t directions,
                                         int n, int m, int edge_kind, int node_kind);
// Only the additions to the slots of rows [row_first, row_end) (unknowns
// from 1; a slot's row is the larger of its two unknowns): each such slot
// gets the very additions of the whole scatter in the same order, so row
// ranges scattered on different threads give the values of one scatter
// bit for bit.
void add_element_matrix_rows_to_system_matrix(const double *K, double *values,
                                              const int *row_head_pointers, const int *index,
                                              _POTENTIAL *const *edge_maps,
                                              _POTENTIAL *const *node_maps,
                                              uint64_t directions, int n, int m, int edge_kind,
                                              int node_kind, int row_first, int row_end);
// Two records of one element scattered in one walk, each slot found once
// for both: K (n edges, m nodes) into values as the call above, and
// K_edges, the element's record over its n edges alone (edge_kind both
// ways), into values_edges as the call above with m = 0. Each array gets
// the very additions of its own scatter.
void add_element_matrix_pair_rows_to_system_matrices(
    const double *K_edges, double *values_edges, const double *K, double *values,
    const int *row_head_pointers, const int *index, _POTENTIAL *const *edge_maps,
    _POTENTIAL *const *node_maps, uint64_t directions, int n, int m, int edge_kind, int node_kind,
    int row_first, int row_end);
// Bit t set when a term of the maps names an unknown (from 1) of rows
// [bounds[t], bounds[t + 1]), t < T <= 64: the ranges whose slots the
// element's scatter can reach.
uint64_t ranges_reached(_POTENTIAL *const *edge_maps, _POTENTIAL *const *node_maps, int n, int m,
                        const int *bounds, int T);
// T + 1 row bounds (unknowns from 1, the last no_rows + 1) cutting the
// lower profile into T ranges of about equal entries.
void rows_by_entries(int no_rows, const int *row_head_pointers, int T, int *bounds);

// The same, times (fr + j fi), into a complex array (real, imaginary per slot).
void add_element_matrix_to_system_matrix_complex(const double *K, COMPLEX factor, double *values,
                                                 const int *row_head_pointers, const int *index,
                                                 _POTENTIAL *const *edge_maps,
                                                 _POTENTIAL *const *node_maps,
                                                 uint64_t directions, int n, int m,
                                                 int edge_kind, int node_kind);

// Entry (k_p, k_q) of a general compressed-row matrix += x c_p c_q for every
// term p of the row map of row_kind and q of the column map of
// column_kind; no sign, no doubling.
void add_element_to_system_matrix(double x, double *values, const int *row_head_pointers,
                                  const int *index, const _POTENTIAL *row_map,
                                  const _POTENTIAL *column_map, int row_kind, int column_kind);

// z^T K z with z_a = s_a x_a on the edges and y_r on the nodes.
double element_integral_quantity(const double *K, const double *x, const double *y,
                                 uint64_t directions, int n, int m);
// Re(sum of K_ab z_a conj(z_b)) over the same pairs.
double element_integral_quantity_complex(const double *K, const COMPLEX *x, const COMPLEX *y,
                                         uint64_t directions, int n, int m);

// A new array of no_unknowns bytes (label "potential_index"): 1, and 0 at
// every unknown that a PHI_NODE term of one of the nodes refers to.
unsigned char *set_phi_index(int no_unknowns, int no_nodes, const _NODE *nodes);

#endif
