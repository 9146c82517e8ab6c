// output/iron_loss.h
// Iron loss per volume element and per material: an eddy-current and a
// hysteresis term for every element whose material carries loss
// coefficients (material/loss_property.h).
//
// Over a cycle of replayed steps (the averaging pass): the peak-value
// method (print switch IRON_LOSS 1) takes the extremes of each local
// component; the time-domain method (2, or -2 with the eddy term from the
// third component) takes the mean squared rate of change and counts the
// main and minor hysteresis loops among the reversal points. Per harmonic
// order: the same square laws on the complex amplitude. In an AC run: the
// loss of a complex permeability.
//
// Each form prints a table per material (with JSON values) when the print
// switch asks and writes one step of the "iron_loss" post file when the
// post switch asks. Everything runs single-threaded in the post-processing
// pass.
#ifndef ZENDREL_OUTPUT_IRON_LOSS_H
#define ZENDREL_OUTPUT_IRON_LOSS_H

#include <cstdio>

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

// The results the table and the post step read: per element the
// eddy-current and the hysteresis loss (W), per material (index in
// mat_properties) k the eddy-current loss at k and the hysteresis loss at
// no_mat_properties + k.
extern double *different_B_for_eddy;
extern double *Bmax_for_hysteresis;
extern double *loss_in_regions;

// ---- over a cycle of replayed steps ----
// Opens the post file (not for the combined formats) and allocates the
// cycle state. Under the time-domain switches a cycle of fewer than two
// steps or of no duration stops the run here.
void prepare_iron_loss_files();
// Keeps the flux density of the current solution, in material axes, as the
// previous value of the next step.
void storeB_for_iron_loss();
// One step of the cycle: dt its length (s), k its number from 1, second_half
// non-zero while the stored half cycle is replayed as the second half.
void iron_loss_calculation_a_step(double dt, int k, int second_half);
// The end of a cycle of N steps and T seconds: losses, table, post step,
// reset for the next cycle.
void output_iron_loss(double T, int N);
void clear_iron_loss();
// A static run whose steps make a cycle of iron loss.
bool isIronLossCalInSTATIC();

// ---- per harmonic order and in AC ----
void prepare_iron_loss_files_fft(int unused);
// Order k of frequency (Hz) from the complex amplitudes of the unknowns.
void iron_loss_calculation_fft(int k, double frequency, const double *amplitudes);
// The time-average loss (ω/2)·Im(ν)·|B|² of every element of a complex
// permeability, from the AC solution at the frequency (Hz).
void iron_loss_calculation_in_AC(int step, double frequency, const double *solution);
void clear_iron_loss_fft();

// ---- the table and the post step ----
void print_iron_loss();
// One post step: code 19, four values per element with coefficients.
void output_iron_loss_file(FILE *file, int step, double time);
// The separate "iron_loss" post file with its header, and its close.
void open_iron_loss_post_file();
void close_iron_loss_post_file();
// The PLOVE result blocks that close an iron-loss step.
void PLOVE_iron_loss(FILE *file, double time);

#endif
