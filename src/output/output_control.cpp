// output/output_control.cpp
// The FFT settings pointer, null until the FFT cards make the record.
#include "output/output_control.h"

FFT_CONTROL *fft_control = nullptr;
