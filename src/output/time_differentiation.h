// output/time_differentiation.h
// The state of one stored step from the stored vectors around it: the time
// derivative of the solution over a window of steps, the total source
// vector potential of the COIL sources, and the source amplitudes with the
// circuit or network currents, fluxes and voltages at a time. No state of
// its own; plain loops over the given arrays, nothing allocated.
#ifndef ZENDREL_OUTPUT_TIME_DIFFERENTIATION_H
#define ZENDREL_OUTPUT_TIME_DIFFERENTIATION_H

#include "source/source_amplitudes.h"   // the amplitudes a stored step takes

// A window of stored steps: times[k] and vectors[k], slot 0 the oldest.
// Kinds 1 and 2 (the window length) take the backward difference of slots 0
// and 1, kind 3 the mean of the two differences of slots 0, 1 and 2; any
// other kind writes nothing. Where phi_index (one byte per unknown, may be
// null) is 0 the entry is a node scalar potential and gets the potential
// itself: slot 1's value for kinds 1 and 2, the mean of slots 1 and 2 for
// kind 3. Entries 0 to n - 1 of derivative are written.
void time_differentiation(int kind, int n, const double *times, double *const *solutions,
                          double *derivative, const unsigned char *phi_index);

// The forward difference of slots row and row + 1 (vectors of n doubles,
// such as moving-coil inductance matrices).
void time_differentiation_for_COIL_MOTION(int row, int n, const double *times,
                                          double *const *vectors, double *derivative);

// A (n doubles) = the sum over the COIL sources of amplitude times source
// vector potential; all zero without COIL sources.
void totaling_A_source(double *A, int n);

// totaling_A_source for runs with CYCLE: up to step CYCLE the total is
// formed and, with store, appended to "cyclic_source"; beyond CYCLE it is,
// with store, the next record of that file, and without store A is left
// as it is. Where the file stands at the cycle boundary is the caller's
// business.
void totaling_A_source_sources_read_write(double *A, int n, int step, int store);

#endif
