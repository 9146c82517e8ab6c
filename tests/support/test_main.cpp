// The unit tests' main. Death tests re-execute the test program, because the
// OpenMP runtime leaves threads behind that a plain fork would not carry.
#include <gtest/gtest.h>

int main(int argc, char **argv) {
   ::testing::InitGoogleTest(&argc, argv);
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   return RUN_ALL_TESTS();
}
