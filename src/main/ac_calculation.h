// main/ac_calculation.h
// The AC steady state: one complex linear system at the angular frequency
// of the FREQUENCY card, T x = F with T = H + j Hi + j omega C (- omega^2 E)
// from the stored matrix blocks and F the phasor load vector of the
// sources. The phasor solution is the single record of "solutions" (step
// 0, time 0.0, real and imaginary part of every unknown in turn); the phase
// sweep and the results are post-processing's.
#ifndef ZENDREL_MAIN_AC_CALCULATION_H
#define ZENDREL_MAIN_AC_CALCULATION_H

struct _SYSTEM_EQUATION;

// The complex system of the job, not yet solved: "system_matrices" read
// (and closed) into T, the phasor load vector in RHS, the initial solution
// in solution; "solutions" is open with its numbering header.
_SYSTEM_EQUATION *make_AC_equation();

// The whole AC solve of a job; returns 0. Non-linear iron runs the Newton
// iteration of its B-H curve; a residual that is not finite stops the run with
// "Residual have NaN". A solve that does not converge is stored anyway.
int AC_calculation();

#endif
