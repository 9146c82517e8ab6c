// output/output.h
// The output steps of a static or transient run: which step numbers print
// results and write post files, read once from the output-step cards of the
// control input, and the counts the control input stores from them. An AC
// run has no output steps; its output phases are counted here too.
#ifndef ZENDREL_OUTPUT_OUTPUT_H
#define ZENDREL_OUTPUT_OUTPUT_H

// One range of output steps: initial, initial + interval, ... up to last.
struct _OUTPUT_STEP_RANGE {
   int initial;    // the first output step of the range, >= 1
   int last;       // no output step of the range lies beyond it
   int interval;   // steps between output steps, >= 1
};

// The ranges are ascending: every range starts at or after the last step of
// the one before, so a step below a range's next candidate is no output step.
struct _MULTI_OUTPUT_STEPS {
   int                 no_ranges;             // >= 1 once read; 0 before
   _OUTPUT_STEP_RANGE *steps;                 // no_ranges ranges in input order
   int                 restart_file_option;   // 1: "solutions" keeps only what output needs
   int                 all_step_output;       // non-zero: print every replayed step
};
extern _MULTI_OUTPUT_STEPS multi_output_steps;

// Reads the output-step card and its CONT - 1 continuation cards from the
// control input into multi_output_steps, and TIME_DIFF (1 or 2 as given,
// else 3) into time_controls. Needs total_steps of time_controls complete.
// A refused value stops the run with the card error.
void read_output_steps();

// 1 when step is an output step of multi_output_steps, else 0.
int is_output_step(int step);

// The output steps from first to last, both included; 0 when first > last.
int total_output_steps(int first, int last);

// The phases first, first + interval, ... (by repeated addition) that are at
// most last, or within a relative 1e-6 of it (1e-20 absolute when last is 0),
// so that a last phase the sum misses by rounding still counts. interval must
// be positive (the phase card sees to it); a count beyond an int, or phases
// that never pass last, give INT_MAX rather than a hang.
int total_output_phases(double first, double last, double interval);

// The last output step of the last range; 0 while no range is read.
int get_output_last_step();

#endif
