// The motion block: a run with motions always declares them, so the reader
// stops before the first card of the block.
#include <gtest/gtest.h>

#include "io/block_reader_run.h"
#include "motion/motion.h"

TEST(MotionBlock, StopsBeforeItsFirstCard) {
   expect_block_case({"motion card ahead", "* MOTION * NO_MOTIONS *\nMOTION 1\n", read_motions,
                      NOT_BUILT, "", "the motion block", 0});
}
