// output/transient_output_control.h
// The post-processing pass of static and transient runs: it replays the
// stored steps of "solutions" through a window of one to three steps, forms
// the state of the step at the window's centre and prints and posts it when
// it is an output step. "output.json" is written at its end.
#ifndef ZENDREL_OUTPUT_TRANSIENT_OUTPUT_CONTROL_H
#define ZENDREL_OUTPUT_TRANSIENT_OUTPUT_CONTROL_H

void transient_output_control();

// Opens "solutions" for a replay: behind the numbering table and the two
// moving-source words, with total_no_unknowns and no_unknowns as stored.
void open_stored_solutions();

// Rotor runs: the face unknowns numbered as the solve numbered them (after
// no_unknowns, up to total_no_unknowns), with the fixed sides bound.
void prepare_sliding_faces();

#endif
