// The block-mesh cards: a run without a mesh file always describes its
// block, so the reader stops before the first card.
#include <gtest/gtest.h>

#include "io/block_reader_run.h"
#include "mesh/block_mesh.h"

TEST(BlockMesh, StopsBeforeItsFirstCard) {
   expect_block_case({"element-type card ahead", "* ELEMENT_TYPE *\n0 0 0 0\n", read_block_data,
                      NOT_BUILT, "", "the block mesh", 0});
}
