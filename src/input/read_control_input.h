// input/read_control_input.h
// The control input, read whole before any phase starts: the leading cards
// into the run settings, then every block into its owner's records.
#ifndef ZENDREL_INPUT_READ_CONTROL_INPUT_H
#define ZENDREL_INPUT_READ_CONTROL_INPUT_H

#include <cstdio>

void read_control_input();

// Test seam: the processor count the thread rule asks for.
void set_processor_count_provider(int (*provider)());

// Writes the settings read so far as "name = value" lines, for tests and
// for a look at what a control input amounts to.
void dump_control_settings(FILE *stream);

#endif
