// motion/dynamic_motion.cpp
// The position of a mechanical system, and a stand-in for the reader of its
// cards until mechanical systems are built: such a time variation in the
// control input stops the run by name.
#include "motion/dynamic_motion.h"

#include "utility/exit.h"

_DYNAMIC_MOTION *read_dynamic_motion_data(_FFILE * /*input*/) {
   stop_not_built("the mechanical-system reader");
}

double dynamic_motion_position(const _DYNAMIC_MOTION *motion) { return motion->position; }
