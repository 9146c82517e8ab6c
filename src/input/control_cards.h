// input/control_cards.h
// The stretches of leading cards of the control input, in the order the
// control input holds them. Private to io/: the rest of the system sees only
// read_control_input and the settings in read_control_input.h.
#ifndef ZENDREL_INPUT_CONTROL_CARDS_H
#define ZENDREL_INPUT_CONTROL_CARDS_H

#include <cstdio>

struct _FFILE;
struct CALCULATION;

// The analysis card as the input gave it: some output rules look at the
// card's own values rather than at the switches made consistent from them.
struct _ANALYSIS_CARD {
   int STATIC, STEP, AC, TRANSIENT, MOTION, NON_LINEAR, TEMP_DEPEND, STEADY_CURRENT;
};
extern _ANALYSIS_CARD analysis_card;

void initialize_calculation_members(CALCULATION *c);
void set_calculation();
void set_motion_type(int motion);

void read_release_card(_FFILE *input);
void read_job_cards(_FFILE *input);
void read_analysis_card(_FFILE *input);
void read_formulation_cards(_FFILE *input);      // potential to higher-order edge cards
void read_solver_cards(_FFILE *input);           // or the raw solver line of old inputs
void read_integration_card(_FFILE *input);       // with the element orders and Gauss rules
void read_restart_and_time_cards(_FFILE *input);
// The check of a phase card (degrees): finite, rising, and not more output
// phases than a run could write.
bool output_phases_valid(double initial, double last, double interval);
void read_mesh_input_card(_FFILE *input);
void read_post_file_cards(_FFILE *input);        // with the output materials and FFT cards
void set_number_of_output_steps();
void read_output_switch_and_print_cards(_FFILE *input);   // with the result blocks
void read_geometry_card(_FFILE *input);

// Inputs that have no sound meaning together stop the run naming both: the
// leading cards' own pairs once they are read, the moving materials of
// reduced-potential regions once the motions have marked them, and, once
// the sources are read, the volume charges of temperature-dependent
// potential runs and the steady conductors of regular meshes that no
// gauge holds.
void refuse_combinations_of_leading_cards();
void refuse_moving_reduced_potential_regions();
void refuse_combinations_of_the_model();

// Reads the polyphase cards from the control input into a new polynominal
// index record of time_periodic_correction: the card NO_MAT_IDS_IN_PHASE,
// SOURCE_CORRECTION, FUNDAMENTAL_FREQUENCY, then one counted list of
// NO_MAT_IDS_IN_PHASE non-zero ids per phase. Called right after the last
// time-control line when the record exists and its TP_EEC_OPTION is negative
// or 3; with no record it reads nothing. A faulty card stops the run with the
// card error.
void read_polynominal_TP_EEC();

#endif
