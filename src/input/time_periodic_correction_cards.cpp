// input/time_periodic_correction_cards.cpp
// The reading of the polyphase cards of the time-periodic correction. The
// correction itself, which builds the phase correspondence from these ids,
// is not here.
#include "input/control_cards.h"
#include "settings/time_periodic_correction.h"

#include <climits>
#include <cstdio>

#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

static void free_polynominal_index(_POLYNOMINAL_INDEX **index) {
   if (*index == nullptr) return;
   FREE(&(*index)->prop_index, "polynominal_index->prop_index");
   FREE(index, "polynominal_index");
}

void read_polynominal_TP_EEC() {
   _TIME_PERIODIC_CORRECTION *correction = time_periodic_correction;
   if (correction == nullptr) return;
   free_polynominal_index(&correction->polynominal_index);
   _POLYNOMINAL_INDEX *index =
       static_cast<_POLYNOMINAL_INDEX *>(CALLOC(1, sizeof(_POLYNOMINAL_INDEX), "polynominal_index"));
   correction->polynominal_index = index;

   // In long long: the magnitude of the most negative int does not fit an int.
   const long long option = correction->TP_EEC_OPTION;
   const long long no_phases = option < 0 ? -option : option;
   int no_ids_in_phase = 0, source_correction = 0;
   double fundamental_frequency = 0.0;
   // The whole id list must be indexable by an int; a card asking for more
   // ids than that could never be followed by them.
   ZDLIO::readInputFile(ffile_control_input,
                        "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n",
                        "%d %d %lf",
                        [&] {
                           // The three-phase form divides by 2 pi f.
                           return no_ids_in_phase > 0 && source_correction >= 0 &&
                                  no_phases * no_ids_in_phase <= INT_MAX &&
                                  (option != 3 || fundamental_frequency > 0.0);
                        },
                        &no_ids_in_phase, &source_correction, &fundamental_frequency);
   // The source form's correction is an anti-periodic average of the two
   // window ends; under a periodic relation it never moves the phase
   // currents toward their steady state.
   if (source_correction != 0 && option < 0 && correction->N_CORRECT_sign > 0) {
      char n_correct[48];
      snprintf(n_correct, sizeof n_correct, "N_CORRECT %d (a periodic relation)",
               correction->N_CORRECT);
      stop_combination("SOURCE_CORRECTION 1 of a negative TP_EEC_OPTION", n_correct);
   }
   index->no_phases = (int)no_phases;
   index->no_ids_in_phase = no_ids_in_phase;
   index->source_correction = source_correction;
   index->fundamental_frequency = option == 3 ? fundamental_frequency : 0.0;

   index->prop_index = int_allocate((unsigned long)(no_phases * no_ids_in_phase),
                                    "polynominal_index->prop_index");
   for (long long phase = 0; phase < no_phases; phase++) {
      int *ids = index->prop_index + phase * no_ids_in_phase;
      ZDLIO::readNInputsFile(ffile_control_input, "* MAT_ID_NOS *\n", "%d",
                             [&] {
                                for (int j = 0; j < no_ids_in_phase; j++)
                                   if (ids[j] == 0) return false;
                                return true;
                             },
                             no_ids_in_phase, ids, 10);
   }
   correction->rotor_potential_index = nullptr;
}
