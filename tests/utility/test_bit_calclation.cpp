// Bit arrays: the most significant bit first, word by word, usable before
// the run's initialisation.
#include <gtest/gtest.h>

#include "utility/bit_calclation.h"

TEST(BitArray, WordSizeIsThirtyTwoFromTheStart) {
   EXPECT_EQ(INT_BIT_SIZE, 32);
   EXPECT_EQ(int_bit_size(), 32);
}

TEST(BitArray, BitsRunFromTheTopOfEachWord) {
   static const struct {
      int          bit;
      unsigned int word0, word1;
   } cases[] = {
      {0, 0x80000000u, 0},  {1, 0x40000000u, 0},  {31, 0x00000001u, 0},
      {32, 0, 0x80000000u}, {33, 0, 0x40000000u}, {63, 0, 0x00000001u},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.bit);
      unsigned int words[2] = {0, 0};
      set_bit(words, c.bit, 1);
      EXPECT_EQ(words[0], c.word0);
      EXPECT_EQ(words[1], c.word1);
      // Walks both words, so a write that strays into the other word shows up. The comparison
      // yields 1 or 0, so a set bit must read back as exactly 1, not as its mask.
      for (int b = 0; b < 64; b++) EXPECT_EQ(get_bit(words, b), b == c.bit) << b;
      set_bit(words, c.bit, 0);
      // The OR is zero only when both words are.
      EXPECT_EQ(words[0] | words[1], 0u);
   }
}

TEST(BitArray, ClearingOneBitLeavesItsNeighbours) {
   unsigned int words[2] = {0, 0};
   for (int b = 0; b < 64; b++) set_bit(words, b, 7);   // any non-zero switches on
   set_bit(words, 5, 0);
   set_bit(words, 40, 0);
   // Bit 5 counts from the top, so its shift is 31 - 5 = 26. Bit 40 is bit 8 of the second word,
   // hence 31 - 8 = 23.
   EXPECT_EQ(words[0], ~(1u << 26));
   EXPECT_EQ(words[1], ~(1u << 23));
}
