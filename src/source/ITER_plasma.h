// source/ITER_plasma.h
// Plasma filaments taken from a separate text file: the positions are read
// at the ITER card of the SOURCE block, where each filament becomes a COIL
// source with one axisymmetric filament loop (series 1001 + i); the currents
// are read at the start of the time-variation block into one time table per
// filament (TIME_ID 1001 + i). The file stays open between the two reads.
#ifndef ZENDREL_SOURCE_ITER_PLASMA_H
#define ZENDREL_SOURCE_ITER_PLASMA_H

// The number of filaments of the plasma file; 0 without one.
extern int ncoil;

// Opens the file, reads the counts and positions and appends one COIL source
// per filament, each taking the running source count as its index.
void read_ITER_plasma_position_data(const char *file_name, int *no_sources);

// Appends one time table of no_points points per filament through
// allocate_time_evolution, fills it from the file and closes the file.
void read_ITER_plasma_current_data(int no_points);

// At the start of a SOURCE block: no plasma file, no filaments.
void forget_ITER_plasma_data();

// After the whole time-variation block: a plasma file left open (its
// currents never asked for) is closed, and the series numbers and TIME_IDs
// of the filaments must be the filaments' own.
void finish_ITER_plasma_data();

#endif
