// output/distributed_current.h
// The current density at a point of a volume element as the result
// quantities see it: the current of the conducting material computed from
// the solution. The conductor sources (ELMCUR, SDEFCOIL, PHICOIL, DCCURR)
// give their own current densities and are not part of this build: an
// element in one of their regions stops the run as not built.
#ifndef ZENDREL_OUTPUT_DISTRIBUTED_CURRENT_H
#define ZENDREL_OUTPUT_DISTRIBUTED_CURRENT_H

struct _V_ELEMENT;

// Kinds of current the point carries; 0 none.
enum { NO_CURRENT = 0, SOLUTION_CURRENT = 1 };

// J (A/m^2) and Q (W/m^3) at the local point (u, v, w); dV is the weight of
// the point in the caller's integration. Returns the kind of current, 0
// (J and Q zero) when none flows: a magnetostatic run without steady
// currents, or a material without conductivity.
int current_density_of_distributed_type(const _V_ELEMENT *element, double u, double v, double w,
                                        double dV, double J[3], double *Q);

// Whether currents flow in the element: a conducting material in a run
// that is not static (or has steady currents), or a conductor source's
// region.
bool in_current_flow_region(const _V_ELEMENT *element);

#endif
