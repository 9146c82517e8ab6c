// io/ZDLHDF5.cpp
// No HDF5 file is ever opened by this build, so ending them has nothing to
// do; registering an output mesh stops the run as not built.
#include "io/ZDLHDF5.h"

#include "utility/exit.h"

void quit_HDF5() {}

void set_HDF5Mesh(const char *, int, int) { stop_not_built("the HDF5 mesh file"); }
