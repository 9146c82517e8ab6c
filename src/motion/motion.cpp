// motion/motion.cpp
// The motion list, empty until the motion block is read.
#include "motion/motion.h"

int      no_motions = 0;
_MOTION *motions = nullptr;
