// mesh/metric.h
// The metric of the element geometry: cartesian, or cylindrical for the
// axisymmetric extrusions of a two-dimensional mesh.
#ifndef ZENDREL_MESH_METRIC_H
#define ZENDREL_MESH_METRIC_H

// Asks every later Jacobian to be taken in cylindrical form.
void set_cylindrical_metric_matrix();
extern int cylindrical_metric;   // 1 once asked for

#endif
