// source/conductor_return_path.h
// Whether the currents of the conductor sources a network or circuit drives
// can come back inside the model.
#ifndef ZENDREL_SOURCE_CONDUCTOR_RETURN_PATH_H
#define ZENDREL_SOURCE_CONDUCTOR_RETURN_PATH_H

// Stops the run (exit 1, naming the source and the boundary) when a
// conductor source driven by a network or circuit is the only one whose
// current passes a part of the fixed boundary and its current out through
// that part does not cancel: no other conductor can bring it back there.
// The DCCURR and PHICOIL potentials must be set.
void stop_on_conductor_current_without_return();

#endif
