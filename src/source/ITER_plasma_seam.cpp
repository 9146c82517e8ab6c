// source/ITER_plasma_seam.cpp
// Stand-in for the ITER plasma filaments until they are built: a time-variation
// block that asks for their current tables stops the run by name.
#include "source/ITER_plasma.h"

#include "utility/exit.h"

void read_ITER_plasma_current_data(int /*no_points*/) {
   stop_not_built("the ITER plasma-current reader");
}
