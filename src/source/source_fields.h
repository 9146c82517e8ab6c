// source/source_fields.h
// The vector potential and flux density of one COIL source at a global
// point, and line integrals of its potential along mesh edges: what the
// load vectors, results and post files ask of an analytic source. Values
// are for the element currents as written on the cards; the amplitude of
// the source multiplies them later (except in source_A_on_an_edge, which
// sums the sources at their present amplitudes).
#ifndef ZENDREL_SOURCE_SOURCE_FIELDS_H
#define ZENDREL_SOURCE_SOURCE_FIELDS_H

struct _EXTERNAL_FIELD;
struct _EDGE;
struct _V_ELEMENT;
struct GAUSSN;
struct V_ELEMENT_SHAPE_FUNCTION;

// A (Wb/m) and B (T) of the source at the point x of the input mesh, in
// its components: a moving source is evaluated where its motion has taken
// it, and under MOTION 1 the point and the value follow the global motion.
// Safe in many threads at once: only the source and the motions are read.
void A_source_field_at_a_point(const _EXTERNAL_FIELD *source, const double x[3], double A[3]);
void B_source_field_at_a_point(const _EXTERNAL_FIELD *source, const double x[3], double B[3]);

// The line integral (Wb) of the source's A along one edge by the 1-D rule:
// points holds start and end (order 1), or start, end and mid-point (any
// other order: the parabola through the three).
double integral_source_A_on_edge(const _EXTERNAL_FIELD *source, const double *points, int order,
                                 const GAUSSN *rule);

// a_s[k - 1] = the integral along the edge of source variable k, for every
// interface edge of an interface element of the source's region, each edge
// once; A_flags (one per edge) is scratch.
void external_field_source_A_on_edges(const _EXTERNAL_FIELD *source, double *a_s, int *A_flags);

// The integral along the straight edge of the potential of every COIL
// source, each times its present amplitude.
double source_A_on_an_edge(const _EDGE *edge);

// The global point at the local centre of the element's edge `local_edge`.
void edge_center_location(const _V_ELEMENT *element, int local_edge, double x[3]);
// The same with the caller's shape-function scratch: safe in many threads.
void edge_center_location_struct(const _V_ELEMENT *element, int local_edge, double x[3],
                                 V_ELEMENT_SHAPE_FUNCTION *shape);

#endif
