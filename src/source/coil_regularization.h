// source/coil_regularization.h
// The regularization of COIL load vectors: a scalar potential phi on the
// boundary and interface surface nodes whose surface gradient takes the
// gradient part out of the coil's tangential field, so that the load
// vector is consistent with a gauged system. The surface stiffness K
// (node-node) and the coupling C (edge unknowns against surface nodes)
// depend only on the mesh: built once when the matrices are made, stored
// behind the source matrix in "source_matrix" and read back with it.
#ifndef ZENDREL_SOURCE_COIL_REGULARIZATION_H
#define ZENDREL_SOURCE_COIL_REGULARIZATION_H

#include <cstdio>

#include "mesh/potential.h"

struct _FFILE;
struct _NODE;
struct _S_ELEMENT;
struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _MATRIX_PROFILE;
struct _CG_ITERATION;

struct _REGULARIZATION_WORK {
   int               no_regularization_unknowns;   // m
   double           *potential;             // the last phi; the equation's solution, not owned
   _SYSTEM_EQUATION *system_equation;       // of order m
   _SPARSE_MATRIX   *node_to_node_matrix;   // K with its profile
   double           *node_to_edge_matrix;   // C, one value per entry of its profile
   _MATRIX_PROFILE  *node_to_edge_profile;  // general: a row per system unknown
   _CG_ITERATION    *cg_for_regularization;
   FILE             *file;                  // "regularization" while it is written
};

// The work record of the COIL regularization while it is read back.
extern _REGULARIZATION_WORK *external_field_regularization_work;

// Numbers the REGULARIZATION_NODE unknowns of the surface nodes and builds K
// and C for a system of n unknowns; the record has no equation or solver.
_REGULARIZATION_WORK *calculate_regularization_matrices(int n);
// Appends K (sparse-matrix form), C's profile and C's values to the open
// file, then frees the record.
void write_regularization_matrices(_FFILE *file, _REGULARIZATION_WORK **work);
// Reads the records written above for a system of n unknowns into a
// complete work record; every count and index is checked (damaged-file stop).
_REGULARIZATION_WORK *read_regularization_matrices(_FFILE *file, int n);
void free_regularization_matrices(_REGULARIZATION_WORK **work);

// Adds one surface element's node values into the right-hand side through
// its nodes' REGULARIZATION_NODE terms.
void regularization_load_vector(const _S_ELEMENT *element, const double *node_values, double *rhs);
// The same for any element's nodes and any kind of node term.
void add_to_node_terms(_NODE *const *nodes, int no_nodes, const double *node_values,
                       _VARIABLE_TYPE kind, double *rhs);
// The value at a node of the unknowns phi through its terms of the kind
// (0 where it has none): the gather that add_to_node_terms scatters.
double node_term_value(const _NODE *node, _VARIABLE_TYPE kind, const double *phi);
// Solves K phi = rhs (rhs: the work's own right-hand side) and subtracts
// C phi from the dense load vector; writes the progress line and the solve
// table to the listing, and with REGULARIZATION 2 a step of "regularization".
void regularize_load_vector(double *rhs, double *load, _REGULARIZATION_WORK *work);
// The common part of every regularization: the progress line and K phi =
// rhs (no solve when K is empty), phi left in work->potential. rhs loses
// its mean on every node set that no held node anchors (K is singular
// there), which leaves phi's constant on such a set free.
void solve_regularization(double *rhs, _REGULARIZATION_WORK *work);
// The same, then load -= C phi.
void solve_regularization_and_correct(double *rhs, double *load, _REGULARIZATION_WORK *work);
// Frees the REGULARIZATION_NODE terms of every node.
void remove_regularization_variable();

_SPARSE_MATRIX   *create_sparse_matrix_for_regularization(int rows, int entries);
_SYSTEM_EQUATION *create_system_equation_for_regularization(_SPARSE_MATRIX *matrix);
// The solver settings of a regularization solve: ICCG at tolerance_factor
// times the field's ICCG_CONV, the right-hand side's norm taken anew.
_CG_ITERATION    *create_regularization_solver_settings(double tolerance_factor);

#endif
