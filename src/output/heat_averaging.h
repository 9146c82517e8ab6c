// output/heat_averaging.h
// The period-average pass of a static or transient run with AVERAGE set:
// the stored steps of "solutions" are replayed once and the Joule heat is
// averaged over successive periods of the first output range (a period is
// its STEP_INTERVAL counted steps from INITIAL_STEP on). AVERAGE -1 takes
// an anti-periodic steady state: the heat of the first half period counts
// twice.
#ifndef ZENDREL_OUTPUT_HEAT_AVERAGING_H
#define ZENDREL_OUTPUT_HEAT_AVERAGING_H

void heat_averaging();

#endif
