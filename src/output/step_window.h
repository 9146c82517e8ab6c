// output/step_window.h
// The window of the newest stored steps that the replay passes move over
// "solutions": each record is read once into the buffer of the newest slot,
// and the buffers rotate, so no solution vector is ever copied.
#ifndef ZENDREL_OUTPUT_STEP_WINDOW_H
#define ZENDREL_OUTPUT_STEP_WINDOW_H

enum { MAX_WINDOW_SLOTS = 3 };

// Slot 0 holds the oldest step. With moving coils each slot also keeps the
// source potential stored before its step (no_source_variables doubles),
// and the coils' stored load vectors follow the slots.
struct STEP_WINDOW {
   int     n;
   int     steps[MAX_WINDOW_SLOTS];
   double  times[MAX_WINDOW_SLOTS];
   double *x[MAX_WINDOW_SLOTS];
   double *source[MAX_WINDOW_SLOTS];   // null without moving coils
   double *inductance[MAX_WINDOW_SLOTS];   // the coils' matrix of the step when a
                                           // circuit or network drives moving coils
};

// n slots of total_no_unknowns doubles under the label (and, in moving-coil
// runs with source variables, their source buffers).
void allocate_step_window(STEP_WINDOW *w, int n, const char *label);

// Reads the next stored step into slot k, its source vector into the
// slot's buffer (passed over without one) and, while "coil_inductances" is
// open, the coils' load vectors of the step into their slot k; false at
// the file's end.
bool read_into_slot(STEP_WINDOW *w, int k);

// Fills every slot but the newest; a record missing here stops the run
// with the missing-step message (the slot index) on stderr and in check.
void fill_window_but_newest(STEP_WINDOW *w);

// The oldest buffer becomes the newest slot's, to be overwritten next; the
// source buffers and the coils' slots rotate the same way.
void shift_window(STEP_WINDOW *w);

#endif
