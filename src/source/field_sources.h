// source/field_sources.h
// What the field sources of the SOURCE block do as a table: the operations
// of the current-carrying kinds, binding the time variations, the amplitudes
// at a time, the printed sources table and the inductance renewal of moving
// coils. The records and lookups are in model/field_sources.h.
#ifndef ZENDREL_SOURCE_FIELD_SOURCES_H
#define ZENDREL_SOURCE_FIELD_SOURCES_H

#include <cstdio>

#include "model/field_sources.h"

// Filled at the start of every SOURCE block.
extern _SOURCE_FUNC ELMCUR_FUNC, SDEFCOIL_FUNC, PHICOIL_FUNC, DCCURR_FUNC, MAGNETIZTION_FUNC;
void fill_source_operations();

// Empties the table (the records' own data is left to the run's end).
void clear_field_sources();

// Turns each source's TIME_ID, and each COIL's motion number, into the
// record it names; the conductor and port kinds get none. An unknown ID
// stops the run. Once per run, at the start of pre-processing.
void set_time_to_source();
// 1 once set_time_to_source has run.
int time_variations_bound();

// Every amplitude at time t: 0 for a source a circuit or network drives,
// else its time function (0 without one); an MPOTSUF surface hands its
// amplitude to its given-potential slot.
void set_amplitude_of_field_sources(double t);

// The sources table of an output step on the printed output, and into the
// JSON summary.
void print_source_data();

// Renews the inductance matrix for the present coil positions in runs with
// a global motion whose circuit or network drives a COIL source; the
// previous one goes to inductance0. The computed matrix goes to
// "coil_inductances" unless write_file is false (the renewals of the steps
// between the stored ones).
void recalculate_COIL_mutual_inductances(bool write_file = true);

// The table as "name = value" lines for the settings dump.
void dump_field_sources(FILE *out);

#endif
