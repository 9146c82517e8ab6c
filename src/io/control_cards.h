// io/control_cards.h
// The stretches of leading cards of the control input, in the order the
// control input holds them. Private to io/: the rest of the system sees only
// read_control_input and the settings in read_control_input.h.
#ifndef ZENDREL_IO_CONTROL_CARDS_H
#define ZENDREL_IO_CONTROL_CARDS_H

#include <cstdio>

struct _FFILE;
struct CALCULATION;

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

#endif
