// motion/motion_history.h
// The history of the mechanical systems: the text file "motion" with the
// time, position, velocity and magnetic force of every system at the start
// and after every step, the restart of a system from "old_motion" (a
// "motion" file of an earlier run), and the binary state record (position,
// velocity, force: three doubles) kept beside stored solutions.
#ifndef ZENDREL_MOTION_MOTION_HISTORY_H
#define ZENDREL_MOTION_MOTION_HISTORY_H

#include <string>
#include <vector>

struct _DYNAMIC_MOTION;
struct _FFILE;

// Binds TIME_CONST_FORCE and, for a run that starts from stored step
// `step` (-1: none), restores the state of the system from its own lines
// of "old_motion" (a missing file leaves the state of the cards). Returns the time step that led to the restart
// step, 0 without one.
double set_dynamic_motion(_DYNAMIC_MOTION *dynamic, int step);

// Opens "motion" anew and writes its head: the line count, the titles and
// the initial line of every system at start_time. With_force: a run that continues
// stored steps also writes the force.
void open_motion_history(int no_steps, double start_time, bool with_force);
// The step line of system k at time t, flushed.
void output_motion_position(double t, _DYNAMIC_MOTION *dynamic, int k);
void close_motion_history();

// The binary state record; reading gives 0 and changes nothing when the
// file does not supply it. Neither does anything outside strong coupling.
void write_dynamic_motion_position(const _DYNAMIC_MOTION *dynamic, _FFILE *f);
int  read_dynamic_motion_position(_DYNAMIC_MOTION *dynamic, _FFILE *f);

// One system's lines of a "motion" file: times and the numbers of its
// lines (position, velocity and, when given, force), as many as present.
struct _MOTION_LINES {
   std::vector<double>              time;
   std::vector<std::vector<double>> values;
};
// The lines of system k in the open text file f, positioned at its start;
// false when line 1 gives no count of at least 1.
bool read_motion_lines(_FFILE *f, int k, _MOTION_LINES *lines);

#endif
