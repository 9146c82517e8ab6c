// source/direct_current_coupling.h
// The direct-current mode (POTENTIAL 4): every edge carries a source
// variable, and a COIL source drives the conductors through -dA_s/dt. Its
// load vector acts on the node-potential equations through the element
// conductivity matrices; the time derivative of the total source potential
// per edge gives the current density of the conductors.
#ifndef ZENDREL_SOURCE_DIRECT_CURRENT_COUPLING_H
#define ZENDREL_SOURCE_DIRECT_CURRENT_COUPLING_H

struct _EXTERNAL_FIELD;

// q (n doubles) = the source's load vector on the node unknowns; a_s gets
// the source's potential integrated along every edge (one Gauss point),
// entry (variable - 1) of the edge's source variable. A_flags: one per edge.
void load_vector_by_external_field_source_direct_current2(int n, const _EXTERNAL_FIELD *source,
                                                          double *q, double *a_s, int *A_flags);
// Its edge pass alone: a_s as above, A_flags scratch.
void external_field_source_A_on_edges_direct_current(const _EXTERNAL_FIELD *source, double *a_s,
                                                     int *A_flags);

// Every source's amplitude_dot at t (0 for one a circuit drives or without
// a time variation), and A_source_time_derivative = the sum over the COIL
// sources of amplitude_dot times their edge potentials, count edges.
void set_time_derivative_of_field_sources(double t, int count);
// A_source_time_derivative = (A[1] - A[0]) / dt.
void get_time_derivative_of_field_sources(double *A[2], double dt, int count);

#endif
