// The polyphase cards of the time-periodic correction: what they fill, what
// the check file shows, and the stops of faulty cards with their numbers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "input/control_cards.h"
#include "io/card_input.h"
#include "settings/time_periodic_correction.h"
#include "utility/allocate.h"

// Checks how the polyphase cards fill the global correction record and how faulty cards stop the
// run. A filling case creates the record, opens the input, reads, closes the files to get the
// check text, then compares and frees. A faulty case runs the same read in a child, because the
// stop ends the process. The echo repeats the data lines but drops comment lines, which still
// count as cards.
static const std::string phase_header =
    "* NO_MAT_IDS_IN_PHASE * SOURCE_CORRECTION * FUNDAMENTAL_FREQUENCY *\n";
// Expected once per phase and not once per line, so a list running over two lines has a single
// title.
static const std::string ids_header = "* MAT_ID_NOS *\n";

// A correction record as the time-control card leaves it.
static void create_correction(int tp_eec_option) {
   time_periodic_correction = static_cast<_TIME_PERIODIC_CORRECTION *>(
       CALLOC(1, sizeof(_TIME_PERIODIC_CORRECTION), "time_periodic_correction"));
   // The values 36 and -1 are markers: the reader has no use for them in these cases, and the
   // filling test checks that they survive it.
   time_periodic_correction->N_CORRECT = 36;
   time_periodic_correction->N_CORRECT_sign = -1;
   time_periodic_correction->TP_EEC_OPTION = tp_eec_option;
}

// The id list goes first because its pointer lives inside the index record, and that record goes
// before the correction holding it. The null test covers a correction whose index was never built.
static void free_correction() {
   _POLYNOMINAL_INDEX *index = time_periodic_correction->polynominal_index;
   if (index != nullptr) FREE(&index->prop_index, "polynominal_index->prop_index");
   FREE(&time_periodic_correction->polynominal_index, "polynominal_index");
   FREE(&time_periodic_correction, "time_periodic_correction");
}

// Builds a line of consecutive numbers separated by single blanks: first 1 and count 10 give "1 2
// ... 10", while first 12 and count 1 give just "12".
static std::string numbers_from(int first, int count) {
   std::string line;
   for (int k = 0; k < count; k++) line += (k ? " " : "") + std::to_string(first + k);
   return line + "\n";
}

TEST(TimePeriodicCorrectionInput, CardsFillThePolyphaseRecord) {
   static const struct {
      const char *name;
      // The magnitude is the phase count, so -2 expects two phases and both 3 and -3 expect three.
      // Of the cases here only positive 3 keeps the frequency.
      int         tp_eec_option;
      std::string input;
      int         no_phases, no_ids_in_phase, source_correction;
      double      fundamental_frequency;
      // The ids of all phases in one flat run, phase after phase: two phases of three ids give six
      // entries, the second phase starting at entry 3.
      std::vector<int> prop_index;
      // Lines consumed, comment lines included: the case with "* c" has four data lines and
      // expects 5.
      int         card_count;
      std::string check;
   } cases[] = {
      {"two phases of three material ids", -2, "3 0 50\n1 2 3\n4 5 6\n", 2, 3, 0, 0.0,
       {1, 2, 3, 4, 5, 6}, 3, phase_header + "3 0 50\n" + ids_header + "1 2 3\n" + ids_header +
                                "4 5 6\n"},
      {"three phases keep the frequency", 3, "1 1 60\n7\n-8\n* c\n9\n", 3, 1, 1, 60.0, {7, -8, 9},
       5, phase_header + "1 1 60\n" + ids_header + "7\n" + ids_header + "-8\n" + ids_header +
              "9\n"},
      {"-3 reads the frequency but keeps 0", -3, "1 2 50.5\n1\n2\n3\n", 3, 1, 2, 0.0, {1, 2, 3}, 4,
       phase_header + "1 2 50.5\n" + ids_header + "1\n" + ids_header + "2\n" + ids_header +
           "3\n"},
      {"missing frequency reads as 0", -3, "1 0\n4\n5\n6\n", 3, 1, 0, 0.0, {4, 5, 6}, 4,
       phase_header + "1 0\n" + ids_header + "4\n" + ids_header + "5\n" + ids_header + "6\n"},
      {"twelve ids take two lines per phase", -1,
       numbers_from(12, 1) + numbers_from(1, 10) + "11 12\n", 1, 12, 0, 0.0,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3,
       phase_header + numbers_from(12, 1) + ids_header + numbers_from(1, 10) + "11 12\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDirectory dir;
      create_correction(c.tp_eec_option);
      signed char marks[1] = {1};
      // This points at a local array, so the reader may clear the pointer but must not free it.
      time_periodic_correction->rotor_potential_index = marks;
      _FFILE *input = open_card_input(dir, c.input);
      read_polynominal_TP_EEC();
      // The count is taken while the control input is still open; the next line closes it.
      EXPECT_EQ(input->card_count, c.card_count);
      EXPECT_EQ(close_card_input(dir), c.check);

      const _POLYNOMINAL_INDEX *index = time_periodic_correction->polynominal_index;
      // A failure here leaves the whole test, since the checks below would dereference the null
      // index.
      ASSERT_NE(index, nullptr);
      EXPECT_EQ(index->no_phases, c.no_phases);
      EXPECT_EQ(index->no_ids_in_phase, c.no_ids_in_phase);
      EXPECT_EQ(index->source_correction, c.source_correction);
      EXPECT_EQ(index->fundamental_frequency, c.fundamental_frequency);
      // The length compared comes from the expected list, so entries beyond it would go unnoticed.
      EXPECT_EQ(std::vector<int>(index->prop_index, index->prop_index + c.prop_index.size()),
                c.prop_index);
      EXPECT_EQ(time_periodic_correction->rotor_potential_index, nullptr);
      // The fields of the time-control card are left as they were.
      EXPECT_EQ(time_periodic_correction->N_CORRECT, 36);
      EXPECT_EQ(time_periodic_correction->N_CORRECT_sign, -1);
      EXPECT_EQ(time_periodic_correction->TP_EEC_OPTION, c.tp_eec_option);
      free_correction();
   }
}

// Needs the global to hold no record on entry. The reader must then return before it echoes even a
// title, hence the empty check text and a count of 0.
TEST(TimePeriodicCorrectionInput, NoRecordReadsNoCard) {
   ScratchDirectory dir;
   _FFILE *input = open_card_input(dir, "3 0 50\n");
   read_polynominal_TP_EEC();
   EXPECT_EQ(input->card_count, 0);
   EXPECT_EQ(close_card_input(dir), "");
}

// Each case expects the text echoed before the stop and the number of the last line read. The
// refused card is itself echoed first, so it belongs to the expected text.
TEST(TimePeriodicCorrectionInput, FaultyCardStopsWithItsNumber) {
   static const struct {
      const char *name;
      int         tp_eec_option;
      std::string input;
      std::string check_before;
      // Comment lines count here too: "* t", "3 0" and "1 2 3" make 3 when the second list is
      // missing. An empty input gives 0.
      int         card_no;
   } cases[] = {
      {"NO_MAT_IDS_IN_PHASE 0", -2, "0 0 50\n", phase_header + "0 0 50\n", 1},
      {"NO_MAT_IDS_IN_PHASE -1", -2, "-1 0\n", phase_header + "-1 0\n", 1},
      {"SOURCE_CORRECTION -1", -2, "1 -1\n", phase_header + "1 -1\n", 1},
      {"an id of 0 in the second phase", -2, "3 0\n1 2 3\n4 0 6\n",
       phase_header + "3 0\n" + ids_header + "1 2 3\n" + ids_header + "4 0 6\n", 3},
      {"a list line short of its ids", -2, "3 0\n1 2\n3\n",
       phase_header + "3 0\n" + ids_header + "1 2\n", 2},
      {"a list line with too many ids", -2, "3 0\n1 2 3 4\n",
       phase_header + "3 0\n" + ids_header + "1 2 3 4\n", 2},
      {"end of file before the second list", -2, "* t\n3 0\n1 2 3\n",
       phase_header + "3 0\n" + ids_header + "1 2 3\n" + ids_header, 3},
      {"end of file before the first card", 3, "", phase_header, 0},
      // More ids than an int indexes: refused on the card, before any list.
      {"ids of all phases beyond an int", -3, "1000000000 0\n",
       phase_header + "1000000000 0\n", 1},
      {"phase count of the most negative int", INT_MIN, "1 0\n", phase_header + "1 0\n", 1},
      // The three-phase form divides by 2 pi f.
      {"three phases at no frequency", 3, "1 0 0\n", phase_header + "1 0 0\n", 1},
      {"three phases without a frequency", 3, "1 0\n", phase_header + "1 0\n", 1},
      {"three phases at a negative frequency", 3, "1 0 -50\n", phase_header + "1 0 -50\n", 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const int option = c.tp_eec_option;
      // The record is created inside the child, so the parent has nothing to free when the stop
      // cuts the read short.
      const CardRun run = run_cards_in_child(c.input, [option](_FFILE *) {
         create_correction(option);
         read_polynominal_TP_EEC();
      });
      expect_card_error(run, c.check_before, c.card_no);
   }
}
