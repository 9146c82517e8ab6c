// utility/bit_calclation.cpp
// Bit b lives in word b / S at position S - 1 - b % S from the least
// significant end, S being INT_BIT_SIZE.
#include "utility/bit_calclation.h"

int INT_BIT_SIZE = 32;

int int_bit_size() {
   unsigned int ones = ~0u;
   int no_bits = 1;
   while (ones != 1u) {
      ones >>= 1;
      no_bits++;
   }
   return no_bits;
}

static unsigned int mask_of(int b) { return 1u << (INT_BIT_SIZE - 1 - b % INT_BIT_SIZE); }

int get_bit(const unsigned int *words, int b) {
   return (words[b / INT_BIT_SIZE] & mask_of(b)) != 0;
}

void set_bit(unsigned int *words, int b, int on) {
   if (on)
      words[b / INT_BIT_SIZE] |= mask_of(b);
   else
      words[b / INT_BIT_SIZE] &= ~mask_of(b);
}
