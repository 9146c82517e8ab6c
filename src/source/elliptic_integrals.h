// source/elliptic_integrals.h
// Complete and incomplete elliptic integrals of the first and second kind,
// parameter m = k^2, for the loop and arc field kernels. Pure functions.
#ifndef ZENDREL_SOURCE_ELLIPTIC_INTEGRALS_H
#define ZENDREL_SOURCE_ELLIPTIC_INTEGRALS_H

// K(m) and E(m) from m and m1 = 1 - m, both computed by the caller (m1 keeps
// its precision near m = 1). Returns 1 when K and E were written; 0 when
// m < 1e-6 or m is not a number, and then K and E are left as they were.
int PerfectEllepticIntegral(double m, double m1, double *K, double *E);

// F = F(phi2|m) - F(phi1|m) and E = E(phi2|m) - E(phi1|m), amplitudes in
// radians. m1 is accepted for the callers' convenience and not used.
void EllepticIntegral2(double m, double m1, double *F, double *E, double phi1, double phi2);

#endif
