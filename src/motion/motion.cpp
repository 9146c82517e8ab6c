// motion/motion.cpp
// The motion list, empty until the motion block is read, and the block. A
// run with MOTION 1 to 4 always declares its motions, so the block has no
// empty form: the run stops before its first card.
#include "motion/motion.h"

#include "utility/exit.h"

int      no_motions = 0;
_MOTION *motions = nullptr;
_MOTION *global_motion = nullptr;
_MOTION **rotor_motions = nullptr;
_DEFORMED_MESH **deformed_mesh = nullptr;
int              no_control_volumes = 0;
_V_ELEMENT      *control_v_elements = nullptr;

void read_motions() { stop_not_built("the motion block"); }
