// The electrode (EPOTSUF), volume-charge (EPOTVOL), temperature-surface
// (TEMPSUF) and heat-source (HEATVOL) cards: the records each makes, the
// given potentials they count, and the cards they refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/source_block.h"

namespace {

// Reads small SOURCE decks with read_source_data and compares the resulting records, or the way
// the read stops, with fixed text. A case picks an analysis kind through electrostatic or thermal,
// read_in joins that setter to the read and to print_records, and run_block_reader runs the result
// on the deck. The functions share state through the globals calculation, field_sources and
// no_given_potentials, so the setter has to run before the read and the print after it.
void electrostatic() { calculation.STATIC = 1, calculation.static_type = 1; }
void thermal() { calculation.STATIC = 1, calculation.heat_conduction = 1; }

// The text printed here is compared character by character through child.out, so a changed format
// breaks the expected strings. Values go through %g, which is why 1e-9 in a deck comes back as
// 1e-09 and 1e6 as 1e+06.
void print_records() {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &s = field_sources.data[k];
      printf("%d: type %d series %d time %d", s.index, s.source_type, s.series_no, s.time_id);
      if (s.source_type == EPOTSUF_SOURCE) {
         const _ELECTRODE *e = electrode_of(&s);
         printf(" surface %d given %d per_area %d", e->surface_mat_id, e->pot_or_charge, e->unit_type);
      } else if (s.source_type == TEMPSUF_SOURCE) {
         const _THERMAL_SURFACE *t = thermal_surface_of(&s);
         printf(" surface %d type %d h %g out %g", t->surface_mat_id, t->type, t->transfer_coeff,
                t->out_temperature);
      } else {
         // Any type other than EPOTSUF_SOURCE and TEMPSUF_SOURCE is taken as a list of elements; a
         // further kind with another layout needs its own branch above.
         const _LISTED_ELEMENTS *l = listed_elements_of(&s);
         printf(" unit %d:", l->unit_type);
         for (int i = 0; i < l->no_elements; i++) printf(" %d=%g", l->entries[i].elem_id, l->entries[i].value);
      }
      printf("\n");
   }
   printf("given %d\n", no_given_potentials);
}

// Nothing is read here: the returned function holds a copy of the pointer and does the work when
// run_block_reader calls it.
std::function<void()> read_in(void (*set)()) {
   return [set] {
      set();
      read_source_data();
      print_records();
   };
}

}  // namespace

TEST(ScalarSourceCards, RecordsInCardOrder) {
   // Element 11 is listed twice and must stay as two entries in card order, neither merged nor
   // refused. The given count is 2 because series 3 and 6 carry POT_OR_CHARGE 1 while series 4
   // carries 0. The 9 cards include the starred line.
   const CardRun electric = run_block_reader(
       "SOURCE\nEPOTSUF 3 7 1 2 0\nEPOTSUF 4 8 0 0 1\nEPOTVOL 5 2 1 0\n11 1e-9\n* c *\n11 2e-9\n"
       "EPOTSUF 6 9 1 0 0\nEND\n",
       read_in(electrostatic));
   ASSERT_EQ(electric.child.status, 0) << electric.check;
   EXPECT_EQ(electric.child.out,
             "0: type 7 series 3 time 2 surface 7 given 1 per_area 0\n"
             "1: type 7 series 4 time 0 surface 8 given 0 per_area 1\n"
             "2: type 8 series 5 time 1 unit 0: 11=1e-09 11=2e-09\n"
             "3: type 7 series 6 time 0 surface 9 given 1 per_area 0\n"
             "given 2\ncards = 9\n");
   // TYPE 0 takes no second card and leaves h and out at 0, while TYPE 1 reads them from the card
   // that follows. Only the TYPE 0 surface adds to the given count. TIME_ID -3 is accepted on
   // TEMPSUF, though a negative one is refused on HEATVOL below.
   const CardRun heat = run_block_reader(
       "SOURCE\nTEMPSUF 1 7 0 1\nTEMPSUF 2 8 1 -3 4\n25 -20\nHEATVOL 3 1 0 1\n5 1e6\nEND\n",
       read_in(thermal));
   ASSERT_EQ(heat.child.status, 0) << heat.check;
   EXPECT_EQ(heat.child.out,
             "0: type 10 series 1 time 1 surface 7 type 0 h 0 out 0\n"
             "1: type 10 series 2 time -3 surface 8 type 1 h 25 out -20\n"
             "2: type 11 series 3 time 1 unit 0: 5=1e+06\n"
             "given 1\ncards = 7\n");
}

TEST(ScalarSourceCards, RefusedCards) {
   static const struct {
      const char *name;
      void (*set)();
      const char *input;
      // Number of the card the message must name: 2 is the keyword card, 3 the data card after it.
      // The count of 2000000000 elements must already fail at card 2, before any element card is
      // read.
      int         card;
   } cases[] = {
      {"POT_OR_CHARGE 2", electrostatic, "SOURCE\nEPOTSUF 1 7 2 0 0\n", 2},
      {"UNIT_TYPE 2 on EPOTSUF", electrostatic, "SOURCE\nEPOTSUF 1 7 1 0 2\n", 2},
      {"SURFACE_MAT_ID 0", electrostatic, "SOURCE\nEPOTSUF 1 0 1 0 0\n", 2},
      {"NUM_ELEMENTS 0", electrostatic, "SOURCE\nEPOTVOL 1 0 0 0\n", 2},
      {"UNIT_TYPE 2 on EPOTVOL", electrostatic, "SOURCE\nEPOTVOL 1 1 0 2\n4 1\n", 2},
      {"more elements than cards", electrostatic, "SOURCE\nEPOTVOL 1 2000000000 0 0\n4 1\n", 2},
      {"ELEM_ID 0", electrostatic, "SOURCE\nEPOTVOL 1 1 0 0\n0 1\n", 3},
      {"TEMPSUF TYPE 2", thermal, "SOURCE\nTEMPSUF 1 7 2 0\n", 2},
      {"a negative sixth field", thermal, "SOURCE\nTEMPSUF 1 7 0 0 -1\n", 2},
      {"TRANSFER_COEFF 0", thermal, "SOURCE\nTEMPSUF 1 7 1 0\n0 20\n", 3},
      {"a negative TRANSFER_COEFF", thermal, "SOURCE\nTEMPSUF 1 7 1 0\n-5 20\n", 3},
      {"HEATVOL TYPE -1", thermal, "SOURCE\nHEATVOL 1 1 -1 0\n4 1\n", 2},
      {"a negative HEATVOL TIME_ID", thermal, "SOURCE\nHEATVOL 1 1 0 -1\n4 1\n", 2},
      {"HEATVOL NUM_ELEMENTS 0", thermal, "SOURCE\nHEATVOL 1 0 0 0\n", 2},
      {"a heat that is no number", thermal, "SOURCE\nHEATVOL 1 1 0 0\n4 nan\n", 3},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, read_in(c.set));
      EXPECT_EQ(run.child.status, 1) << run.child.out;
      const std::string tail = "Error in card No." + std::to_string(c.card) +
                               " in file input\n Job stops.\n" + exception_line();
      // Guards the unsigned subtraction below: with a shorter text it would wrap round and substr
      // would throw. Just the tail is compared, as the echo of the cards comes before it.
      ASSERT_GE(run.check.size(), tail.size()) << run.check;
      EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail) << run.check;
   }
}
