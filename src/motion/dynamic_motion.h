// motion/dynamic_motion.h
// Mechanical systems as the time variations see them: a time variation of
// OPTION 3 holds one, and its value is the system's current position. Only
// the fields read so far are declared; the mechanical-system reader adds its
// own behind them.
#ifndef ZENDREL_MOTION_DYNAMIC_MOTION_H
#define ZENDREL_MOTION_DYNAMIC_MOTION_H

struct _FFILE;
struct _MECHANICAL_SYSTEM;
struct _COORDINATE;

struct _DYNAMIC_MOTION {
   _MECHANICAL_SYSTEM *system;
   double              position;   // m, or degrees for a rotation; solved step by step
   // Set by the motion that follows it: 1 x, 2 y, 3 z, 4 rotation, and the
   // rotation's axis.
   int                 direction;
   const _COORDINATE  *axis;
};

// Reads the cards of one mechanical system at the current card of input.
_DYNAMIC_MOTION *read_dynamic_motion_data(_FFILE *input);

double dynamic_motion_position(const _DYNAMIC_MOTION *motion);

#endif
