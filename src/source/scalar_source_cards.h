// source/scalar_source_cards.h
// The sources of the scalar-potential runs as the SOURCE block builds
// them: electrodes (EPOTSUF) and volume charges (EPOTVOL) of electrostatic
// and current-conduction runs, temperature surfaces (TEMPSUF) and heat
// sources (HEATVOL) of static heat runs. The block reader has converted
// and checked the keyword card into the shared temporaries; each builder
// appends its record, reads the cards that follow and advances *index.
#ifndef ZENDREL_SOURCE_SCALAR_SOURCE_CARDS_H
#define ZENDREL_SOURCE_SCALAR_SOURCE_CARDS_H

// i1..i5: SERIES_NO, SURFACE_MAT_ID, POT_OR_CHARGE, TIME_ID, UNIT_TYPE.
void read_electric_surface_source_data(int *index);
// i1..i4: SERIES_NO, NUM_ELEMENTS, TIME_ID, UNIT_TYPE; the element lines follow.
void read_electric_charge_in_volume_source_data(int *index);
// i1..i4: SERIES_NO, SURFACE_MAT_ID, TYPE, TIME_ID; TYPE 1 reads the
// heat-transfer card.
void read_temperature_surface_source_data(int *index);
// i1..i4: SERIES_NO, NUM_ELEMENTS, TYPE, TIME_ID; the element lines follow.
void read_heat_in_volume_source_data(int *index);

// The keyword-card checks, over the shared temporaries.
bool electric_surface_card_is_valid();
bool charge_in_volume_card_is_valid();
bool temperature_surface_card_is_valid();
bool heat_in_volume_card_is_valid();

#endif
