// output/output_control.h
// The harmonic (FFT) post-processing settings as the rest of the system sees
// them. The FFT cards of the control input make and fill the record; the
// iron-loss input takes its frequency from it, and the FFT post-processing
// its orders. Null in every run whose post-file card leaves POST_FFT at 0.
#ifndef ZENDREL_OUTPUT_OUTPUT_CONTROL_H
#define ZENDREL_OUTPUT_OUTPUT_CONTROL_H

struct FFT_CONTROL {
   double  FREQUENCY;                   // Hz, > 0
   double *ORDERS;                      // NO_OUTPUT_FREQUENCY_ORDER whole numbers, ascending
   int     NO_OUTPUT_FREQUENCY_ORDER;   // 0: every harmonic order is output
};
extern FFT_CONTROL *fft_control;

#endif
