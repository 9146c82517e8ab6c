// motion/motion.h
// The prescribed motions as the rest of the system sees them. Only the
// fields read so far are declared; the motion reader adds its own.
#ifndef ZENDREL_MOTION_MOTION_H
#define ZENDREL_MOTION_MOTION_H

struct _TIME_EVOLUTION;

struct _MOTION {
   _TIME_EVOLUTION *phi_time;   // the rotation angle's time function; null when the motion does not rotate
};

extern int      no_motions;
extern _MOTION *motions;   // no_motions records; null when there are none

#endif
