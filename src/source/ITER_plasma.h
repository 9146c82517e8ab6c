// source/ITER_plasma.h
// The ITER plasma filaments as the time-variation block sees them: the
// filament currents, one time table per filament, read when the block's
// first card asks for them.
#ifndef ZENDREL_SOURCE_ITER_PLASMA_H
#define ZENDREL_SOURCE_ITER_PLASMA_H

// Appends one time table of no_points points per filament (TIME_IDs from
// 1001) through allocate_time_evolution.
void read_ITER_plasma_current_data(int no_points);

#endif
