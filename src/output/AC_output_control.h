// output/AC_output_control.h
// The post-processing pass of AC runs. The stored solution is one phasor
// per unknown; the pass either sweeps the output phase angles, printing and
// posting the instantaneous field at each as a step, or (AVERAGE) prints the
// one-cycle averages of the losses straight from the phasors.
#ifndef ZENDREL_OUTPUT_AC_OUTPUT_CONTROL_H
#define ZENDREL_OUTPUT_AC_OUTPUT_CONTROL_H

void AC_output_control();

// The instantaneous value at phase theta of the phasors X (re, im per
// unknown): x = a cos - b sin, its derivative -omega (a sin + b cos) and
// second derivative -omega^2 x. Where phi_index (may be null) is 0 the
// entry is a node scalar potential: x_dot takes x and x_dot2 the rate.
void instantaneous_solution(double theta, double omega, int n, const double *X,
                            const unsigned char *phi_index, double *x, double *x_dot,
                            double *x_dot2);

#endif
