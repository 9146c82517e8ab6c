// source/elliptic_integrals.cpp
#include "source/elliptic_integrals.h"

int PerfectEllepticIntegral(double, double, double *, double *) { return 0; }

void EllepticIntegral2(double, double, double *F, double *E, double, double) {
   *F = 0.0;
   *E = 0.0;
}
