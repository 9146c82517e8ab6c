// motion/motion.h
// The prescribed motions as the rest of the system sees them, and the reader
// of the motion block. Only the fields read so far are declared; the motion
// reader adds its own.
#ifndef ZENDREL_MOTION_MOTION_H
#define ZENDREL_MOTION_MOTION_H

struct _TIME_EVOLUTION;

struct _MOTION {
   _TIME_EVOLUTION *phi_time;   // the rotation angle's time function; null when the motion does not rotate
};

extern int      no_motions;
extern _MOTION *motions;   // no_motions records; null when there are none

// Reads the motion block of the control input; called when MOTION is 1 to 4.
// Not built: it stops the run.
void read_motions();

#endif
