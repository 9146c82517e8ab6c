// output/iron_loss.h
// The frequency and exponents of the peak-value (Steinmetz) iron-loss
// formula: one record for the run, read once from the control input when
// the print switch IRON_LOSS is 1 and only read afterwards. In a run that
// never reads it every field stays 0.
#ifndef ZENDREL_OUTPUT_IRON_LOSS_H
#define ZENDREL_OUTPUT_IRON_LOSS_H

struct IRON_LOSS_CALC {
   double FREQUENCY;   // Hz
   double ALPHA;       // exponent of the frequency in the eddy-current term
   double BETA;        // exponent of the peak flux density in the eddy-current term
   double GAMMA;       // exponent of the peak flux density in the hysteresis term
};
extern IRON_LOSS_CALC iron_loss_calc;

// Fills iron_loss_calc: in a harmonic (FFT) run from the FFT settings, with
// no card read; otherwise from the card "* FREQUENCY * ALPHA * BETA * GAMMA *".
// A refused card stops the run with the card error.
void read_iron_loss_Bmax_parm();

#endif
