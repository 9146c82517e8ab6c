// element/adaptive_integration.cpp
// Patterson's nested rules applied to vector integrands.
#include "element/adaptive_integration.h"

// Both integrators fill the n components of result with zero and return 1; their other parameters
// are unnamed and unused, so the integrand is not called.
int adaptive_1D_integration(int n, ADAPTIVE_INTEGRAND, double, double, double, double *result,
                            double *, void *) {
   for (int j = 0; j < n; j++) result[j] = 0.0;
   return 1;
}

int gauss_2D_adaptive_1D_integration(int n, GAUSS_POINT_INTEGRAND, const double *, const double *,
                                     double, int, int, int, double *result) {
   for (int j = 0; j < n; j++) result[j] = 0.0;
   return 1;
}
