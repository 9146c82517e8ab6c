// matrix/thin_conductor_matrix.h
// A conducting sheet modelled by surface elements carries its eddy currents
// with the conductance sigma x thickness: its matrix joins the volume
// conductivity matrix C on the edge (and scalar-potential node) unknowns of
// the sheet's surface elements.
#ifndef ZENDREL_MATRIX_THIN_CONDUCTOR_MATRIX_H
#define ZENDREL_MATRIX_THIN_CONDUCTOR_MATRIX_H

struct _MATRIX_PROFILE;
struct _S_ELEMENT;
struct _POTENTIAL;

// Adds the conductance matrices of every thin-conductor surface element to
// the C values on the system profile; without_nodes (or Phi_gauge) keeps
// only the edge-edge terms. Returns c_values.
double *assemble_thin_conductor_matrix(double *c_values, const _MATRIX_PROFILE *profile,
                                       bool without_nodes);

// The unknown maps of a surface element's edges and, when with_nodes, of
// its nodes (null otherwise); returns the node count taken.
int surface_element_maps(const _S_ELEMENT *s, bool with_nodes, _POTENTIAL **edges,
                         _POTENTIAL **nodes);

#endif
