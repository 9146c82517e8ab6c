// mesh/metric.h
// The metric of the element geometry: cartesian, or cylindrical for the
// axisymmetric extrusions of a two-dimensional mesh, whose elements follow
// the angle about the z axis between their nodes.
#ifndef ZENDREL_MESH_METRIC_H
#define ZENDREL_MESH_METRIC_H

struct _V_ELEMENT;

// The Jacobian J[3c + a] = d x_c / d xi_a of an element interpolated in
// (r^2 / 2, angle, z) rather than (x, y, z); an element with a node on the
// z axis gets the cartesian one. Keeps its values on its own stack, so it
// may run in every thread of the parallel assembly.
void cylindrical_metric_matrix(const _V_ELEMENT *element, double xi, double eta, double zeta,
                               const double (*local_gradients)[3], double J[9]);

// Installs cylindrical_metric_matrix as the element geometry's metric hook.
void set_cylindrical_metric_matrix();
extern int cylindrical_metric;   // 1 once installed

#endif
