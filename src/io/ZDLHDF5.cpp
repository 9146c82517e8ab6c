// io/ZDLHDF5.cpp
// No HDF5 file is ever opened by this build, so ending them has nothing to do.
#include "io/ZDLHDF5.h"

void quit_HDF5() {}
