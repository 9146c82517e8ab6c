// source/distributed_current_density.h
// The current density at a point of a volume element, whatever drives it:
// the distributed conductor sources whose regions hold the element's
// material, or else the eddy or conduction current of the solution. The
// result quantities that integrate currents (J x B forces, current fluxes,
// Biot-Savart fields) ask here.
#ifndef ZENDREL_SOURCE_DISTRIBUTED_CURRENT_DENSITY_H
#define ZENDREL_SOURCE_DISTRIBUTED_CURRENT_DENSITY_H

struct _V_ELEMENT;

// Kinds of the answer.
enum {
   NO_CURRENT = 0,
   CURRENT_OF_SOLUTION = 1,
   CURRENT_OF_ELMCUR = 2,
   CURRENT_OF_SDEFCOIL = 3,
   CURRENT_OF_DCCURR = 4,
   CURRENT_OF_CONDUCTION = 10,
};

// J (A/m^2) and the Joule density Q (W/m^3) at the local point (u, v, w);
// dV (m^3) is the point's share of the element for the sources' loss sums.
// Returns the kind, NO_CURRENT with J = 0 and Q = 0 where no current flows.
// Conductor sources and current-conduction runs stop the run as not built.
int current_density_of_distributed_type(const _V_ELEMENT *element, double u, double v, double w,
                                        double dV, double J[3], double *Q);

#endif
