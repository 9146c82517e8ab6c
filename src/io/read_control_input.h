// io/read_control_input.h
// The control input, read whole before any phase starts, and the run
// settings it fills.
#ifndef ZENDREL_IO_READ_CONTROL_INPUT_H
#define ZENDREL_IO_READ_CONTROL_INPUT_H

// The job switches: 1 when this job runs the phase.
struct _JOB_TASK {
   int PRE_PROCESSING;
   int MAKE_SYSTEM_MATRICES;
   int SOLVE_EQUATION;
   int POST_PROCESSING;
};
extern _JOB_TASK job_task;

// One segment of the time-step plan.
struct TIME_CONTROL {
   int    NO_STEPS;
   double DELTA_TIME;   // s
};

// The time-step plan of a static or transient run and the driver's position
// in it.
struct TIME_CONTROLS {
   int           NO_DATA;        // segments; 1 in an AC run
   TIME_CONTROL *time_control;   // NO_DATA segments in input order
   double        INITIAL_TIME;   // s, before the first step
   int           total_steps;    // sum of NO_STEPS
   double        time;           // s, kept by the time-stepping driver
   int           step;           // counted from 1 over all segments; 0 before the first
   int           TIME_DIFF;      // 1, 2 or 3, from the output-step card
   int           CYCLE;          // steps after which the source load vectors repeat
   int           segment_step;   // step within the current segment
   int           TP_STEP;        // period in steps of the time-periodic initial values
   int           TP_STEP_sign;   // +1, -1, or 0 when TP_STEP is 0
   int           CYCLE_OPTION;
   int           no_output_steps;
   int          *rotor_potential_index;   // set by the driver when TP_STEP is not 0
};
extern TIME_CONTROLS time_controls;

void read_control_input();

#endif
