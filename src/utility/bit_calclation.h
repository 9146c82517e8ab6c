// utility/bit_calclation.h
// Flag arrays packed into unsigned words, most significant bit first: bit 0
// of the array is the top bit of word 0. The words belong to the caller.
#ifndef ZENDREL_UTILITY_BIT_CALCLATION_H
#define ZENDREL_UTILITY_BIT_CALCLATION_H

// Bits of an unsigned int. Constant-initialised to 32, so bit arrays work
// before the run's global initialisation sets it again from int_bit_size().
extern int INT_BIT_SIZE;

int  int_bit_size();
int  get_bit(const unsigned int *words, int b);   // 0 or 1
void set_bit(unsigned int *words, int b, int on);  // on == 0 clears the bit

#endif
