// element/adaptive_integration.h
// Integration of vector functions to a requested relative accuracy by
// Patterson's nested rules: the 1, 3, 7, ..., 255-point rules on [-1, 1],
// each reusing every integrand value of the rules before it. One integrand
// call serves all n components. The integrators keep their state in the
// caller's work array or on their own stack and allocate nothing, so they
// may run in several threads at once when the integrand allows it.
#ifndef ZENDREL_ELEMENT_ADAPTIVE_INTEGRATION_H
#define ZENDREL_ELEMENT_ADAPTIVE_INTEGRATION_H

#include "element/gauss.h"

const int ADAPTIVE_MAX_STEPS       = 7;     // the last rule has 255 points
const int ADAPTIVE_MAX_PAIR_SUMS   = 127;   // pairs of abscissas after step 7
const int ADAPTIVE_1D_WORK_PER_COMPONENT = 4 + ADAPTIVE_MAX_PAIR_SUMS;   // 131
// gauss_2D_adaptive_1D_integration keeps its work on its stack, sized for
// this many components.
const int ADAPTIVE_PLANE_MAX_COMPONENTS = 3;

// f writes the n components of the integrand at x into out; user is passed
// through unchanged.
typedef void (*ADAPTIVE_INTEGRAND)(double x, double *out, void *user);

// result[0..n-1] = integral of f from a to b. Each step extends the rule and
// stops when every component j meets |current_j - previous_j| <= eps
// |current_j|, or after step 7. work: ADAPTIVE_1D_WORK_PER_COMPONENT * n
// doubles. Returns the number of steps made, 1 to 7.
int adaptive_1D_integration(int n, ADAPTIVE_INTEGRAND f, double a, double b, double eps,
                            double *result, double *work, void *user);

// The points of the 255-point rule on a to b in the order the 1D integrators
// evaluate them: the midpoint, then each new pair c + x, c - x.
const int ADAPTIVE_MAX_POINTS = 255;
void adaptive_1D_abscissas(double a, double b, double *x);

// As ADAPTIVE_INTEGRAND, also given the position of x in that order, so that
// what the integrand needs at the points of a fixed interval can be
// tabulated once for many integrals.
typedef void (*ADAPTIVE_INDEXED_INTEGRAND)(int index, double x, double *out, void *user);
int adaptive_1D_integration_indexed(int n, ADAPTIVE_INDEXED_INTEGRAND f, double a, double b,
                                    double eps, double *result, double *work, void *user);

// result[0..n-1] = integral of f over the box lo..hi: x and y by the fixed
// nx x ny Gauss-Legendre rule at each height, z by the nested rules with at
// most max_steps steps (1 to 7). n is at most ADAPTIVE_PLANE_MAX_COMPONENTS.
// Returns the number of steps made.
int gauss_2D_adaptive_1D_integration(int n, GAUSS_POINT_INTEGRAND f, const double lo[3],
                                     const double hi[3], double eps, int max_steps, int nx,
                                     int ny, double *result);

#endif
