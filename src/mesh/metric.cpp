// mesh/metric.cpp
// Records that the run asks for the cylindrical metric; the element geometry
// takes it from here.
#include "mesh/metric.h"

int cylindrical_metric = 0;

void set_cylindrical_metric_matrix() { cylindrical_metric = 1; }
