// The material block: what each MAT card and its sub-cards make (flags,
// constants, the magnetic model), what the cards refuse and where, the
// duplicate-id check. Each case reads a
// bare material block under the analysis switches it sets.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "io/block_reader_run.h"
#include "material/loss_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/play_model.h"
#include "settings/run_settings.h"
#include "utility/release.h"
#include "material_fixture.h"

namespace {
struct RUN_KIND {
   const char *name;
   void (*set)();
};
}  // namespace

// These setters only switch settings on and reset nothing. The tables mix linear, non-linear, AC
// and static cases, so they count on run_block_reader starting each run from fresh settings. A new
// setter has to name every switch that its run needs.
static void transient() { calculation.TRANSIENT = 1; }
static void magnetostatic() { calculation.STATIC = 1; }
// The steady current is an addition to a static run. It shows in the material flags: the same
// conducting card gives 09 in a plain magnetostatic run and 0b here, as in a transient run.
static void steady_current() { calculation.STATIC = 1, calculation.STEADY_CURRENT = 1; }
static void non_linear() { calculation.TRANSIENT = 1, calculation.NON_LINEAR = 1; }
static void ac1() { calculation.AC = 1; }
static void ac2() { calculation.AC = 2; }
// The kinds that the case names call AC 3 and AC 4 are not values of the AC switch. Both set AC to
// 1 and add a second switch, displacement current here and high frequency in the next setter. Both
// let the MAT card's EPS take effect, which a magnetostatic run ignores.
static void ac3() { calculation.AC = 1, calculation.displacement_current = 1; }
static void ac4() { calculation.AC = 1, calculation.high_frequency = 1; }
// This run, like the thermal and conduction runs below, reads the short electric or thermal card
// instead of the ten-column MAT card, so an input written for one group does not fit the other.
static void electrostatic() { calculation.STATIC = 1, calculation.static_type = 1; }
static void thermal() { calculation.STATIC = 1, calculation.heat_conduction = 1; }
static void conduction() { calculation.STATIC = 1, calculation.static_type = 2; }
static void electrostatic_hf() { electrostatic(), calculation.high_frequency = 1; }

// Turns a setter into the job that run_block_reader executes. The switches have to be set before
// read_mat_properties, because they decide which columns count and which sub-cards follow. The
// lambda captures by value since it outlives the parameter set_run.
static std::function<void()> read_in(void (*set_run)()) {
   return [=] {
      set_run();
      read_mat_properties();
      print_materials(false);
   };
}

namespace {
// One row serves both the accepting and the refusing tables. The refusing tables leave made empty
// and do not compare it.
struct CARD_CASE {
   const char *name;
   void (*run)();
   std::string input;
   // Holds the material lines alone. The closing "cards = N" line comes after whatever the job
   // printed, so the loops add it from the cards field.
   std::string made;   // what print_materials shows
   // Comment lines count too: the input with three materials has one count card, three MAT cards
   // and a "* next *" line, which gives 5.
   int         cards;  // read through: the cards read; card error: the refused card
};
}  // namespace

// Pins both the stored values and the number of cards consumed. The count matters because a
// sub-card is read only under certain switches: the same MAT card with ANISOTROPY 1 takes "3 4" as
// its complex permeability in an AC 2 run, while an AC 1 run stops after card 2 and leaves that
// line unread.
TEST(MaterialCards, WhatEachCardMakes) {
   // The flags are hexadecimal. A conductor gets 0b (8+2+1), or 09 in a magnetostatic run without
   // steady current; a magnetic material gets 0c (8+4). flags2 carries POTENTIAL, so 5 shows as
   // 05. A negative SIGMA, EPS or MU asks for a factor card and its magnitude scales the factors:
   // SIGMA -2 with factors 0 0 1 gives 0 0 2. With a conductivity curve the stored sigma is 1, not
   // the card's 1e6. The lamination normal is stored at unit length, so 0 0 2 becomes 0 0 1.
   const CARD_CASE cases[] = {
      {"linear transient conductor", transient, "1 0 0\n1 0 0 5.8e7 1 0 0 0 0 0\n",
       "mat 1 flags 0b flags2 00 sigma 58000000 eps none linear mu_r 1\n", 2},
      {"the same in a magnetostatic run", magnetostatic, "1 0 0\n1 0 0 5.8e7 1 0 0 0 0 0\n",
       "mat 1 flags 09 flags2 00 sigma 58000000 eps none linear mu_r 1\n", 2},
      {"the same with a steady current", steady_current, "1 0 0\n1 0 0 5.8e7 1 0 0 0 0 0\n",
       "mat 1 flags 0b flags2 00 sigma 58000000 eps none linear mu_r 1\n", 2},
      {"vacuum is neither conductor nor magnetic", transient, "1 0 0\n4 0 0 0 1 0 0 0 0 0\n",
       "mat 4 flags 00 flags2 00 sigma none eps none linear mu_r 1\n", 2},
      {"a curve id in a linear run is not used", transient, "1 0 0\n4 0 5 0 1 0 0 0 0 0\n",
       "mat 4 flags 00 flags2 00 sigma none eps none linear mu_r 1\n", 2},
      {"NON_LINEAR 1, curve 7, PACKING 0", non_linear, "1 0 0\n2 0 7 0 0 0 0 0 0 0\n",
       "mat 2 flags 0c flags2 00 sigma none eps none isotropic curve 7\n", 2},
      {"NON_LINEAR 1, curve 7, PACKING 1.0", non_linear, "1 0 0\n2 0 7 0 1 1.0 0 0 0 0\n",
       "mat 2 flags 0c flags2 00 sigma none eps none isotropic curve 7\n", 2},
      {"NON_LINEAR 1 without a curve is linear", non_linear, "1 0 0\n2 0 0 0 500 0 2 0 0 0\n",
       "mat 2 flags 0c flags2 00 sigma none eps none linear mu_r 500\n", 2},
      {"AC 2, ANISOTROPY 1: complex scalar", ac2, "1 0 0\n1 0 0 0 2 0 1 0 0 0\n3 4\n",
       "mat 1 flags 0c flags2 00 sigma none eps none linear mu_r complex 3 4\n", 3},
      {"AC 2, ANISOTROPY 2: complex tensor", ac2, "1 0 0\n1 0 0 0 2 0 2 0 0 0\n0 1 0 2 0.5 3 0\n",
       "mat 1 flags 0c flags2 00 sigma none eps none linear mu_r complex tensor(0) 1 0 2 0.5 3 "
       "0\n",
       3},
      {"AC 1 takes the real MU", ac1, "1 0 0\n1 0 0 0 2 0 1 0 0 0\n3 4\n",
       "mat 1 flags 0c flags2 00 sigma none eps none linear mu_r 2\n", 2},
      {"POTENTIAL 5 and a conductivity curve", transient, "1 0 0\n1 5 0 1e6 1 0 0 0 3 0\n",
       "mat 1 flags 0b flags2 05 sigma 1 eps none linear mu_r 1 sigma curve 3\n", 2},
      {"SIGMA -1: a tensor conductivity", transient, "1 0 0\n1 0 0 -1 1 0 0 0 0 0\n0 1 2 3\n",
       "mat 1 flags 0b flags2 00 sigma tensor(0) 1 2 3 eps none linear mu_r 1\n", 3},
      {"a zero conductivity factor is legal", transient,
       "1 0 0\n1 0 0 -2 1 0 0 0 0 0\n0 0 0 1\n",
       "mat 1 flags 0b flags2 00 sigma tensor(0) 0 0 2 eps none linear mu_r 1\n", 3},
      {"EPS -2 and SIGMA -1 in AC 4: the permittivity's card first", ac4,
       "1 0 0\n1 0 0 -1 1 0 0 0 0 -2\n0 1 2 3\n0 5 6 7\n",
       "mat 1 flags 0b flags2 00 sigma tensor(0) 5 6 7 eps tensor(0) 2 4 6 linear mu_r 1\n", 4},
      {"a zero permittivity factor is legal", ac3, "1 0 0\n1 0 0 0 1 0 0 0 0 -1\n0 1 0 1\n",
       "mat 1 flags 00 flags2 00 sigma none eps tensor(0) 1 0 1 linear mu_r 1\n", 3},
      {"EPS in a magnetostatic run is ignored", magnetostatic, "1 0 0\n1 0 0 0 1 0 0 0 0 3\n",
       "mat 1 flags 00 flags2 00 sigma none eps none linear mu_r 1\n", 2},
      {"EPS in an AC 3 run", ac3, "1 0 0\n1 0 0 0 1 0 0 0 0 3\n",
       "mat 1 flags 00 flags2 00 sigma none eps 3 linear mu_r 1\n", 2},
      {"MU -1: a tensor permeability", transient, "1 0 0\n1 0 0 0 -1 0 0 0 0 0\n0 1 2 3\n",
       "mat 1 flags 0c flags2 00 sigma none eps none linear mu_r tensor(0) 1 2 3\n", 3},
      {"ANISOTROPY 1 in a linear run only marks the material", transient,
       "1 0 0\n1 0 0 0 1 0 1 0 0 0\n",
       "mat 1 flags 0c flags2 00 sigma none eps none linear mu_r 1\n", 2},
      {"NON_LINEAR 1, ANISOTROPY 1: the axis card", non_linear,
       "1 0 0\n1 0 0 0 1 0 1 0 0 0\n0 5 0 0 1 1000 2\n",
       "mat 1 flags 0c flags2 00 sigma none eps none anisotropic in 0 curves 5 0 0 mu_r 1 1000 "
       "2\n",
       3},
      {"NON_LINEAR 1, ANISOTROPY 3: the coupled 2-D card", non_linear,
       "1 0 0\n1 0 0 0 1 0 3 0 0 0\n0 2 4 1\n",
       "mat 1 flags 0c flags2 00 sigma none eps none coupled 2-D in 0 set 2 z curve 4 mu_r 1\n",
       3},
      {"NON_LINEAR 1, PACKING 0.5: the lamination card", non_linear,
       "1 0 0\n1 0 7 0 1 0.5 0 0 0 0\n0 0 0 2\n",
       "mat 1 flags 0c flags2 00 sigma none eps none laminated curve 7 packing 0.5 normal 0 0 1\n",
       3},
      {"NON_LINEAR 1, ANISOTROPY 4: the Jiles-Atherton cards", non_linear,
       "1 0 0\n1 0 0 0 1 0 4 0 0 0\n0 1000 0.005\n1.2e6 300 0.1 800 5e-4\n"
       "1.1e6 200 0.2 700 1e-4\n",
       "mat 1 flags 0c flags2 00 sigma none eps none Jiles-Atherton in 0 x 1.2e+06 300 0.1 800 "
       "0.0005 y 1.1e+06 200 0.2 700 0.0001 mu_r 1000 dB 0.005\n",
       5},
      {"the coupled 2-D card without a z curve", non_linear,
       "1 0 0\n1 0 0 0 1 0 3 0 0 0\n0 2 0 2\n",
       "mat 1 flags 0c flags2 00 sigma none eps none coupled 2-D in 0 set 2 z curve 0 mu_r 2\n",
       3},
      {"NON_LINEAR 1, ANISOTROPY 2, curve 7", non_linear, "1 0 0\n1 0 7 0 1 0 2 0 0 0\n",
       "mat 1 flags 0c flags2 00 sigma none eps none temperature-dependent curve set 7\n", 2},
      {"three materials in card order", transient,
       "3 1 0\n7 0 0 0 1 0 0 0 0 0\n* next *\n2 0 0 1 1 0 0 0 0 0\n9 3 0 0 2 0 0 0 0 0\n",
       "mat 7 flags 00 flags2 00 sigma none eps none linear mu_r 1\n"
       "mat 2 flags 0b flags2 00 sigma 1 eps none linear mu_r 1\n"
       "mat 9 flags 0c flags2 03 sigma none eps none linear mu_r 2\n",
       5},
   };
   for (const CARD_CASE &c : cases) {
      // Adds the case name to a failure message; without it the rows of the table could not be
      // told apart, since they share the same assertions.
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, read_in(c.run));
      EXPECT_EQ(run.child.status, 0) << run.child.err << run.check;
      // Compares the whole output, so an additional material line or one card too many fails the
      // case just as a wrong value does.
      EXPECT_EQ(run.child.out, c.made + "cards = " + std::to_string(c.cards) + "\n");
   }
}

// The echo replaces the input's own comment lines with the reader's titles: "* counts *" and "*
// mat *" do not come back. SIGMA -1 and MU -1 each ask for a factor card, and the factors 1 1 1
// and 2 2 2 differ so that the echo shows both cards in input order.
TEST(MaterialCards, EchoOfTheCards) {
   const CardRun run = run_block_reader("* counts *\n1 0 0\n* mat *\n1 0 0 -1 -1 0 0 0 0 0\n0 1 1 1\n0 2 2 2\n",
                                        read_in(transient));
   // An exact comparison of the complete echo, so the spacing inside the titles is pinned as well.
   // Changing a title in the reader means changing it here.
   EXPECT_EQ(run.check,
             "* NO_MAT_IDS *  EXTEND_TOTAL *  NO_SMAT_IDS \n1 0 0\n"
             "* MAT_ID  *  POTENTIAL * B_H_CURVE_ID * SIGMA * MU  * PACKING *  ANISOTROPY * "
             "IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n1 0 0 -1 -1 0 0 0 0 0\n"
             "* COORD_ID  *  FX(FR)   *  FY(FT)  *  FZ  *\n0 1 1 1\n"
             "* COORD_ID  *  FX(FR)   *  FY(FT)  *  FZ  *\n0 2 2 2\n");
}

// A refusal has to name the right card, not merely stop. A bad column of the MAT card is reported
// at card 2, a bad factor or model card at card 3, and a bad Jiles-Atherton axis at card 4 or 5,
// depending on which axis it is.
TEST(MaterialCards, RefusedCards) {
   // Several rows sit on a limit that WhatEachCardMakes covers from the accepted side. A zero
   // factor is legal for conductivity and permittivity but refused for permeability, and PACKING
   // 1.0 passes while 1.5 does not. When changing a limit, look at both tables.
   const CARD_CASE cases[] = {
      {"EXTEND_TOTAL 2", transient, "1 2 0\n", "", 1},
      {"ANISOTROPY 6", transient, "1 0 0\n1 0 0 0 1 0 6 0 0 0\n", "", 2},
      {"IRON_LOSS 3", transient, "1 0 0\n1 0 0 0 1 0 0 3 0 0\n", "", 2},
      {"SIGMA_DEPEND_ID -1", transient, "1 0 0\n1 0 0 1 1 0 0 0 -1 0\n", "", 2},
      {"MAT_ID 0", transient, "1 0 0\n0 0 0 0 1 0 0 0 0 0\n", "", 2},
      {"POTENTIAL -1", transient, "1 0 0\n1 -1 0 0 1 0 0 0 0 0\n", "", 2},
      {"B_H_CURVE_ID 0 with MU 0", non_linear, "1 0 0\n1 0 0 0 0 0 0 0 0 0\n", "", 2},
      {"a field that is no number", transient, "1 0 0\n1 0 0 x 1 0 0 0 0 0\n", "", 2},
      {"an infinite conductivity", transient, "1 0 0\n1 0 0 inf 1 0 0 0 0 0\n", "", 2},
      {"a negative conductivity factor", transient, "1 0 0\n1 0 0 -1 1 0 0 0 0 0\n0 1 -1 1\n",
       "", 3},
      {"a negative MU_Im", ac2, "1 0 0\n1 0 0 0 2 0 1 0 0 0\n1 -1\n", "", 3},
      // the count is held against the cards that follow before it sizes the table
      {"the input ends before a MAT card", transient, "2 0 0\n1 0 0 0 1 0 0 0 0 0\n", "", 1},
      {"NO_MAT_IDS 2000000000", transient, "2000000000 0 0\n1 0 0 0 1 0 0 0 0 0\n", "", 1},
      // A conductivity curve needs a scalar conductivity to carry its value.
      {"SIGMA_DEPEND_ID with SIGMA 0", transient, "1 0 0\n1 0 0 0 1 0 0 0 3 0\n", "", 2},
      {"SIGMA_DEPEND_ID with a tensor SIGMA", transient, "1 0 0\n1 0 0 -1 1 0 0 0 3 0\n", "", 2},
      // A permeability is inverted wherever it is used.
      {"MU 0 beside a curve id in a linear run", transient, "1 0 0\n1 0 5 0 0 0 0 0 0 0\n", "",
       2},
      {"a zero factor of a permeability tensor", transient,
       "1 0 0\n1 0 0 0 -1 0 0 0 0 0\n0 1 0 1\n", "", 3},
      {"a complex permeability of 0", ac2, "1 0 0\n1 0 0 0 2 0 1 0 0 0\n0 0\n", "", 3},
      {"an axis without curve and MU", non_linear, "1 0 0\n1 0 0 0 1 0 1 0 0 0\n0 0 5 5 0 1 1\n",
       "", 3},
      {"a coupled 2-D z axis without curve and MU", non_linear,
       "1 0 0\n1 0 0 0 1 0 3 0 0 0\n0 2 0 0\n", "", 3},
      {"a coupled 2-D card without its data set", non_linear,
       "1 0 0\n1 0 0 0 1 0 3 0 0 0\n0 0 4 1\n", "", 3},
      {"PACKING above 1", non_linear, "1 0 0\n1 0 7 0 1 1.5 0 0 0 0\n", "", 2},
      {"PACKING below 0", transient, "1 0 0\n1 0 0 0 1 -0.5 0 0 0 0\n", "", 2},
      {"a lamination card with a negative COORD_ID", non_linear,
       "1 0 0\n1 0 7 0 1 0.9 0 0 0 0\n-1 0 0 1\n", "", 3},
      {"a lamination card with a zero normal", non_linear,
       "1 0 0\n1 0 7 0 1 0.9 0 0 0 0\n0 0 0 0\n", "", 3},
      {"a Jiles-Atherton MYUZ below 1", non_linear,
       "1 0 0\n1 0 0 0 1 0 4 0 0 0\n0 0.5 0.01\n", "", 3},
      {"a Jiles-Atherton DB_CAL of 0", non_linear, "1 0 0\n1 0 0 0 1 0 4 0 0 0\n0 1000 0\n",
       "", 3},
      {"a Jiles-Atherton negative COORD_ID", non_linear,
       "1 0 0\n1 0 0 0 1 0 4 0 0 0\n-2 1000 0.01\n", "", 3},
      {"a Jiles-Atherton axis with K 0", non_linear,
       "1 0 0\n1 0 0 0 1 0 4 0 0 0\n0 1000 0.01\n1.2e6 0 0.1 800 5e-4\n", "", 4},
      {"a Jiles-Atherton axis with A 0", non_linear,
       "1 0 0\n1 0 0 0 1 0 4 0 0 0\n0 1000 0.01\n1.2e6 300 0.1 800 5e-4\n"
       "1.2e6 300 0.1 0 5e-4\n",
       "", 5},
      {"a Jiles-Atherton axis with C above 1", non_linear,
       "1 0 0\n1 0 0 0 1 0 4 0 0 0\n0 1000 0.01\n1.2e6 300 1.5 800 5e-4\n", "", 4},
      {"a Jiles-Atherton axis with MS 0 or a negative ALPHA", non_linear,
       "1 0 0\n1 0 0 0 1 0 4 0 0 0\n0 1000 0.01\n0 300 0.1 800 -1\n", "", 4},
   };
   for (const CARD_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, read_in(c.run));
      // The status is 1 for a refused input and 0 for one read through. The output is shown on
      // failure because it tells what the reader made of a card that it ought to refuse.
      EXPECT_EQ(run.child.status, 1) << run.child.out;
      // For a row with cards 2 the expected ending is "Error in card No.2 in file input", then "
      // Job stops.", then the text of exception_line(). Only the ending is compared, because the
      // echo of the cards read so far, and for some refusals a line with the reason, stand before
      // it.
      const std::string tail = "Error in card No." + std::to_string(c.cards) +
                               " in file input\n Job stops.\n" + exception_line();
      // Guards the subtraction below. The sizes are unsigned, so a check text shorter than the
      // tail would wrap to a huge position and substr would throw. As an ASSERT it also leaves the
      // test, so the rows after a short text are not run.
      ASSERT_GE(run.check.size(), tail.size()) << run.check;
      EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail) << run.check;
   }
   // NON_LINEAR 1 with a curve does not use MU: 0 is accepted there.
   const CardRun run = run_block_reader("1 0 0\n1 0 7 0 0 0 0 0 0 0\n", read_in(non_linear));
   // The counterpart of the refused row with MU 0 beside a curve id in a linear run: there the
   // curve is not used, so MU has to be usable; here curve 7 takes its place.
   EXPECT_EQ(run.child.status, 0) << run.check;
}

// ANISOTROPY 5: the play-model card; a DB_FACTOR of 0 or below turns the
// two-phase sub-steps off, and the last card's B_MIN_LOSS_CORRECTION holds.
TEST(MaterialCards, PlayModelCard) {
   // Searched for in the echo rather than compared with the whole text, so this test does not
   // depend on the titles of the count and MAT cards.
   const char *const title =
       "* COORD_ID  *  MU_z  *  DB_CAL * PLAY_ID * DB_FACTOR *MATERIAL * B_MIN_LOSS_CORRECTION  *\n";
   // Runs the usual read and print job, then adds the three play-model globals, which
   // print_materials does not show. read_in returns a function, hence the second pair of
   // parentheses that calls it.
   const auto show = [] {
      read_in(non_linear)();
      printf("flag %d phase %d b_min %g\n", PlayModelFlag, PlayModelConvFlag, bMinRotLossCorrection);
   };
   // The second row shows two replacements: a DB_FACTOR of 0 is stored as 1 and a
   // B_MIN_LOSS_CORRECTION of -1 as 0. The third row keeps its factor of -4, and its two left-out
   // columns, MATERIAL and the correction, read as 0. Phase is 0 with factor 5 and -1 in both
   // other rows.
   struct PLAY_CARD {
      const char *card, *made;
   } cases[] = {
      {"0 1000 0.001 3 5 9 0.2",
       "mat 1 flags 0c flags2 00 sigma none eps none play model 3 in 0 mu_r 1000 dB 0.001 factor 5 "
       "material 9\nflag 1 phase 0 b_min 0.2\n"},
      {"0 1 0.01 2 0 0 -1",
       "mat 1 flags 0c flags2 00 sigma none eps none play model 2 in 0 mu_r 1 dB 0.01 factor 1 "
       "material 0\nflag 1 phase -1 b_min 0\n"},
      {"0 1 0.01 2 -4",
       "mat 1 flags 0c flags2 00 sigma none eps none play model 2 in 0 mu_r 1 dB 0.01 factor -4 "
       "material 0\nflag 1 phase -1 b_min 0\n"},
   };
   for (const PLAY_CARD &c : cases) {
      SCOPED_TRACE(c.card);
      // The fixed part supplies the count card and a MAT card with ANISOTROPY 5, so the play card
      // is card 3. That is where the expected count of 3 and the refusals at card No.3 come from.
      const CardRun run =
          run_block_reader(std::string("1 0 0\n1 0 0 0 1 0 5 0 0 0\n") + c.card + "\n", show);
      EXPECT_EQ(run.child.status, 0) << run.child.err << run.check;
      EXPECT_EQ(run.child.out, std::string(c.made) + "cards = 3\n");
      EXPECT_NE(run.check.find(title), std::string::npos);
   }
   // Each string breaks one rule: MU_z below 1, DB_CAL of 0, PLAY_ID of 0, a negative COORD_ID.
   // The accepted row "0 1 0.01 2 -4" shows that MU_z may be exactly 1.
   for (const char *refused : {"0 0.5 0.001 1", "0 1000 0 1", "0 1000 0.001 0", "-1 1000 0.001 1"}) {
      SCOPED_TRACE(refused);
      const CardRun run =
          run_block_reader(std::string("1 0 0\n1 0 0 0 1 0 5 0 0 0\n") + refused + "\n", read_in(non_linear));
      EXPECT_EQ(run.child.status, 1);
      // Looks in the error output of the child, whereas the RefusedCards tables look at the end of
      // the check text. The message goes to both.
      EXPECT_NE(run.child.err.find("Error in card No.3 in file input"), std::string::npos) << run.child.err;
   }
}

// The two materials with id 5 have material 7 between them, so a comparison of neighbours alone
// would not find them. Their MU differs, 1 and 2, and the repetition is still refused.
TEST(MaterialCards, RepeatedIdsStopAfterAllCards) {
   const CardRun run =
       run_block_reader("3 0 0\n5 0 0 0 1 0 0 0 0 0\n7 0 0 0 1 0 0 0 0 0\n5 0 0 0 2 0 0 0 0 0\n",
                        read_in(transient));
   const std::string message =
       std::string("***** mat_property 5 is overlapped in input file!\n") + exception_line();
   EXPECT_EQ(run.child.status, 1);
   // The error output holds this message and nothing else. There is no "Error in card" line,
   // because the repetition belongs to the whole table and not to one card.
   EXPECT_EQ(run.child.err, message);
   ASSERT_GE(run.check.size(), message.size());
   EXPECT_EQ(run.check.substr(run.check.size() - message.size()), message);
   // The message stands directly after the echo of the third card, which proves that the block was
   // read to its end before the ids were compared.
   EXPECT_NE(run.check.find("5 0 0 0 2 0 0 0 0 0\n***** mat_property 5"), std::string::npos);
}

// SIGMA -1 asks for a factor card, and that card names coordinate system 4, which the bare
// material block does not define. Id 0 needs no definition; the other tensor cases use it without
// one.
TEST(MaterialCards, UnknownCoordinateSystemOfATensor) {
   const CardRun run =
       run_block_reader("1 0 0\n1 0 0 -1 1 0 0 0 0 0\n4 1 1 1\n", read_in(transient));
   const std::string message =
       std::string("**** Coordinate ID 4 is not found. *******\n") + exception_line();
   EXPECT_EQ(run.child.status, 1);
   // The message names the coordinate id and not a card number, so unlike the refusals above it
   // has no "Error in card" part.
   EXPECT_EQ(run.child.err, message);
   EXPECT_EQ(run.check.substr(run.check.size() - message.size()), message);
}

// The electric card (MAT_ID, EPS, SIGMA, SIGMA_DEPEND, IOP) and the thermal
// card (MAT_ID, THERMAL_CONDUCTIVITY, DENSITY, SPECIFIC_HEAT) of the
// scalar-potential runs: eps in F/m always, sigma only in current
// conduction, the thermal conductivity in the eps slot.
TEST(MaterialCards, ElectricAndThermalCards) {
   // print_materials shows eps relative to vacuum, so a stored value of 1.0 F/m prints as 1 /
   // 8.854e-12 = 1.129e11, and a thermal conductivity of 50 in that slot as 5.647e12. A table id
   // puts 1.0 into the slot it drives: eps with flags2 08 in an electrostatic run, sigma with
   // flags2 04 in current conduction. The card's own EPS of 3 is then not kept.
   const CARD_CASE made[] = {
      {"EPS 0 is vacuum, not listed", electrostatic, "1 0 0\n1 0 0 0 0\n",
       "mat 1 flags 00 flags2 00 sigma none eps 1 no magnetic property\n", 2},
      {"an electrostatic material never conducts", electrostatic, "1 0 0\n2 4 5e7 0 0\n",
       "mat 2 flags 08 flags2 00 sigma none eps 4 no magnetic property\n", 2},
      {"a conductor in current conduction", conduction, "1 0 0\n3 1 5e7 0 0\n",
       "mat 3 flags 08 flags2 00 sigma 50000000 eps 1 no magnetic property\n", 2},
      {"SIGMA 0 in current conduction: no sigma", conduction, "1 0 0\n3 1 0 0 0\n",
       "mat 3 flags 00 flags2 00 sigma none eps 1 no magnetic property\n", 2},
      {"a permittivity table holds 1.0 until used", electrostatic, "1 0 0\n4 3 0 5 0\n",
       "mat 4 flags 08 flags2 08 sigma none eps 1.129409067e+11 no magnetic property sigma curve 5\n",
       2},
      {"a conductivity table without SIGMA still gets its slot", conduction, "1 0 0\n4 1 0 5 0\n",
       "mat 4 flags 00 flags2 04 sigma 1 eps 1 no magnetic property sigma curve 5\n", 2},
      {"SIGMA_DEPEND 3 takes any IOP", electrostatic, "1 0 0\n4 2 0 3 7\n",
       "mat 4 flags 08 flags2 08 sigma none eps 1.129409067e+11 no magnetic property sigma curve 3\n",
       2},
      {"high frequency adds vacuum permeability", electrostatic_hf, "1 0 0\n1 2 0 0 0\n",
       "mat 1 flags 08 flags2 00 sigma none eps 2 linear mu_r 1\n", 2},
      {"thermal conductivity in the eps slot", thermal, "1 0 0\n6 50 7800 460\n",
       "mat 6 flags 00 flags2 00 sigma none eps 5.647045334e+12 no magnetic property\n", 2},
      {"a thermal conductivity of 0 conducts nothing", thermal, "1 0 0\n6 0 0 -1\n",
       "mat 6 flags 00 flags2 00 sigma none eps 0 no magnetic property\n", 2},
   };
   for (const CARD_CASE &c : made) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, read_in(c.run));
      EXPECT_EQ(run.child.status, 0) << run.check;
      // The expected count is 2 in every row: neither the electric nor the thermal card asks for a
      // sub-card.
      EXPECT_EQ(run.child.out, c.made + "cards = " + std::to_string(c.cards) + "\n");
   }
   // The IOP rows depend on other input. IOP 2 is refused here with SIGMA_DEPEND 0, while the
   // table above accepts IOP 7 with SIGMA_DEPEND 3. The refused density of -1 also has a
   // counterpart above, where a specific heat of -1 is accepted beside a conductivity of 0.
   const CARD_CASE refused[] = {
      {"a negative EPS", electrostatic, "1 0 0\n1 -1 0 0 0\n", "", 2},
      {"a negative SIGMA", conduction, "1 0 0\n1 1 -5 0 0\n", "", 2},
      {"IOP 2 without SIGMA_DEPEND 3", electrostatic, "1 0 0\n1 1 0 0 2\n", "", 2},
      {"IOP 1 in current conduction, which has no frequency", conduction,
       "1 0 0\n1 1 1e-3 0 1\n", "", 2},
      {"MAT_ID 0", conduction, "1 0 0\n0 1 1 0 0\n", "", 2},
      {"a negative thermal conductivity", thermal, "1 0 0\n1 -50 0 0\n", "", 2},
      {"a negative density", thermal, "1 0 0\n1 50 -1 0\n", "", 2},
      {"a conductivity that is no number", thermal, "1 0 0\n1 nan 0 0\n", "", 2},
   };
   for (const CARD_CASE &c : refused) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, read_in(c.run));
      EXPECT_EQ(run.child.status, 1) << run.child.out;
      // The same ending as for the MAT cards, so the short cards report a refusal by card number
      // in the same way.
      const std::string tail = "Error in card No." + std::to_string(c.cards) +
                               " in file input\n Job stops.\n" + exception_line();
      ASSERT_GE(run.check.size(), tail.size()) << run.check;
      EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail) << run.check;
   }
}

// ---- surface materials ------------------------------------------------------------

static std::string surface_material_text(const _SMAT_PROPERTY &s) {
   // A local buffer is enough because the return statements copy it into a std::string. snprintf
   // cuts off longer text instead of writing past the end.
   char text[300];
   // The record's type selects the member of prop to read, and it is not the TYPE column of the
   // card. Card TYPE 2 makes a gap, which is record type 3, and card TYPE 3 a thin conductor,
   // record type 4. Record type 2 comes from card TYPE 1 with a model number in a NON_LINEAR 2
   // run.
   switch (s.type) {
      case 1:
         // The records store the absolute permeability, so it is divided by mu0 here and the
         // expected texts can show the number written on the card.
         snprintf(text, sizeof text, "impedance sigma %.10g mu_r %.10g", s.prop.limear_impedance->sigma,
                  s.prop.limear_impedance->mu / mu0);
         return text;
      case 2: {
         const NonlinearImpedanceProperty *r = s.prop.nonlinear_impedance;
         snprintf(text, sizeof text,
                  "non-linear impedance sigma %.10g mu_r %.10g model %d curve %d %.10g %.10g %.10g",
                  r->sigma, r->mu / mu0, r->IMP_TYPE, r->b_h_curve.id, r->AGARWAL, r->K, r->HK);
         return text;
      }
      case 3:
         snprintf(text, sizeof text, "gap mu_r %.10g thick %.10g", s.prop.gap_prop->mu / mu0,
                  s.prop.gap_prop->thickness);
         return text;
      case 4:
         // The conductivity of a sheet may be a scalar or a tensor, so linear_text formats it. The
         // string it returns is a temporary that lives until the end of this statement, long
         // enough for snprintf to read it through c_str().
         snprintf(text, sizeof text, "thin conductor mu_r %.10g thick %.10g sigma %s",
                  s.prop.thin_conductor->mu / mu0, s.prop.thin_conductor->thickness,
                  linear_text(s.prop.thin_conductor->sigma, 1.0).c_str());
         return text;
      // None of the expected texts contains these words, so a record with an unexpected type fails
      // its case.
      default: return "no record";
   }
}

// The run kind, then the input's release (0: no release tag read).
static std::function<void()> read_surface_in(void (*set_run)(), const char *release) {
   // The release has to be known before the cards are read, since it decides whether the surface
   // cards have a TYPE column. Capturing the release pointer by value is enough here because the
   // tables pass string literals or null.
   return [=] {
      set_run();
      // Null skips the call altogether, so the reader runs as for an input without a release tag,
      // and it then expects the old layout.
      if (release != nullptr) get_release(release);
      // Starts at 1 so that a reader that clears it can be told from one that leaves it alone.
      // Both outcomes are expected in the table below.
      Phi_gauge = 1;
      read_mat_properties();
      for (int i = 0; i < no_smat_properties; i++)
         printf("smat %d %s\n", smat_properties[i].id,
                surface_material_text(smat_properties[i]).c_str());
      // These globals tell which kinds of surface the run contains. They are printed after the
      // records because the reader sets them while it goes through the cards.
      printf("impedance %d gap %d thin %d Phi_gauge %d\n", impedance_boundary_condition,
             use_gap_element, use_thin_conductor, Phi_gauge);
   };
}

// With NON_LINEAR 2 the last column of an impedance card is a model number, and a number above 0
// asks for a curve card. This AC 1 run also loses the SIGMA_DEPEND column that a linear AC 1 run
// has, so its cards have five columns instead of six.
static void ac1_non_linear_2() { calculation.AC = 1, calculation.NON_LINEAR = 2; }
static void transient_non_linear_2() { calculation.TRANSIENT = 1, calculation.NON_LINEAR = 2; }

namespace {
// Like CARD_CASE with two differences: the release is part of the case, since the layout depends
// on it, and the input holds the surface cards alone.
struct SMAT_CASE {
   const char *name;
   void (*run)();
   const char *release;
   std::string smat_cards;   // after one vacuum MAT card
   std::string made;         // the records and the globals; or nothing for a card error
   int         cards;        // read through: the cards read; card error: the refused card
};
// The third number of the count card is the number of surface materials. With one count card and
// one MAT card in front, the first surface card is card 3.
const std::string one_vacuum = "1 0 1\n1 0 0 0 1 0 0 0 0 0\n";
const std::string two_vacuum = "1 0 2\n1 0 0 0 1 0 0 0 0 0\n";
}  // namespace

// Covers the layouts together with the side effects on the globals. A gap clears Phi_gauge in
// transient and AC runs of the newer layout, but not in a magnetostatic run and not in the old
// layout.
TEST(SurfaceMaterialCards, WhatEachCardMakes) {
   // In the old layout the sign of the id selects the kind: -7 is stored as gap 7, and the
   // impedance flag is set along with the gap flag. Release r6.2 reads this layout; r6.3 and r10.0
   // read the one with TYPE. A sheet with SIGMA -2 and factors 1 0.5 0 gets the tensor 2 1 0 from
   // a fourth card. The same fifth column is a thickness for a gap or a sheet and a model number
   // for an impedance.
   const SMAT_CASE cases[] = {
      {"old layout: an impedance", transient, "r6.2", "5 5.8e7 1.0 0\n",
       "smat 5 impedance sigma 58000000 mu_r 1\nimpedance 1 gap 0 thin 0 Phi_gauge 1\n", 3},
      {"old layout: a negative id is a gap, Phi_gauge untouched", transient, "r6.2",
       "-7 0 1.0 0.001\n",
       "smat 7 gap mu_r 1 thick 0.001\nimpedance 1 gap 1 thin 0 Phi_gauge 1\n", 3},
      {"no release tag reads the old layout", magnetostatic, nullptr, "-3 0 2 0\n",
       "smat 3 gap mu_r 2 thick 0\nimpedance 1 gap 1 thin 0 Phi_gauge 1\n", 3},
      {"AC 1 with the SIGMA_DEPEND column", ac1, "r10.0", "1 1 5.8e7 1.0 0 0\n",
       "smat 1 impedance sigma 58000000 mu_r 1\nimpedance 1 gap 0 thin 0 Phi_gauge 1\n", 3},
      {"a thin conductor in a transient run", transient, "r10.0", "2 3 5.8e7 1.0 0.0001\n",
       "smat 2 thin conductor mu_r 1 thick 0.0001 sigma 58000000\n"
       "impedance 0 gap 0 thin 1 Phi_gauge 1\n",
       3},
      {"a thin conductor with a tensor conductivity", transient, "r10.0",
       "2 3 -2 1.0 0.001\n0 1 0.5 0\n",
       "smat 2 thin conductor mu_r 1 thick 0.001 sigma tensor(0) 2 1 0\n"
       "impedance 0 gap 0 thin 1 Phi_gauge 1\n",
       4},
      {"NON_LINEAR 2, IMP_TYPE 3 reads the curve card", ac1_non_linear_2, "r10.0",
       "4 1 1e6 1.0 3\n12 0.75 0.5 100\n",
       "smat 4 non-linear impedance sigma 1000000 mu_r 1 model 3 curve 12 0.75 0.5 100\n"
       "impedance 1 gap 0 thin 0 Phi_gauge 1\n",
       4},
      {"IMP_TYPE 1 accepts HK 0", transient_non_linear_2, "r10.0", "4 1 1e6 1.0 1\n12 0.75 0 0\n",
       "smat 4 non-linear impedance sigma 1000000 mu_r 1 model 1 curve 12 0.75 0 0\n"
       "impedance 1 gap 0 thin 0 Phi_gauge 1\n",
       4},
      {"NON_LINEAR 2 with P 0: linear, no curve card", ac1_non_linear_2, "r10.0",
       "4 1 1e6 1.0 0\n",
       "smat 4 impedance sigma 1000000 mu_r 1\nimpedance 1 gap 0 thin 0 Phi_gauge 1\n", 3},
      {"NON_LINEAR 0 ignores the model number", transient, "r10.0", "4 1 1e6 1.0 2\n",
       "smat 4 impedance sigma 1000000 mu_r 1\nimpedance 1 gap 0 thin 0 Phi_gauge 1\n", 3},
      {"a gap in a transient run clears Phi_gauge", transient, "r10.0", "21 2 0 1 0.001\n",
       "smat 21 gap mu_r 1 thick 0.001\nimpedance 0 gap 1 thin 0 Phi_gauge 0\n", 3},
      {"a gap in an AC run reads the SIGMA_DEPEND column", ac1, "r10.0", "21 2 0 4 0 0\n",
       "smat 21 gap mu_r 4 thick 0\nimpedance 0 gap 1 thin 0 Phi_gauge 0\n", 3},
      {"a gap in a magnetostatic run keeps Phi_gauge", magnetostatic, "r6.3", "21 2 0 1 0.001\n",
       "smat 21 gap mu_r 1 thick 0.001\nimpedance 0 gap 1 thin 0 Phi_gauge 1\n", 3},
   };
   for (const SMAT_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run =
          run_block_reader(one_vacuum + c.smat_cards, read_surface_in(c.run, c.release));
      EXPECT_EQ(run.child.status, 0) << run.child.err << run.check;
      // The count tells whether the extra card was read: 4 with a factor or curve card, 3 without
      // one.
      EXPECT_EQ(run.child.out, c.made + "cards = " + std::to_string(c.cards) + "\n");
   }
}

TEST(SurfaceMaterialCards, EchoOfEachLayout) {
   // The same surface, id 5 with SIGMA 1 and MU 1, written in four, six and five columns. Release
   // and run kind together choose the layout.
   const struct {
      void (*run)();
      const char *release;
      std::string card;
      std::string header;
   } layouts[] = {
      {transient, "r6.2", "5 1 1 0\n", "* SMAT_ID  * SIGMA *   MU  * THICK *\n"},
      {ac1, "r10.0", "5 1 1 1 0 0\n", "* SMAT_ID*TYPE*  SIGMA  *  MU   *  THICK * SIGMA_DEPEND *\n"},
      {ac1_non_linear_2, "r10.0", "5 1 1 1 0\n",
       "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n"},
   };
   for (const auto &l : layouts) {
      const CardRun run = run_block_reader(one_vacuum + l.card, read_surface_in(l.run, l.release));
      EXPECT_EQ(run.child.status, 0) << run.check;
      // Title and card are searched for as one piece, so the card has to follow its own title
      // directly.
      EXPECT_NE(run.check.find(l.header + l.card), std::string::npos) << run.check;
   }
   // The curve card has a title of its own and appears only after a surface card with a model
   // number, so it needs a separate run.
   const CardRun run = run_block_reader(one_vacuum + "4 1 1e6 1.0 3\n12 0.75 0.5 100\n",
                                        read_surface_in(ac1_non_linear_2, "r10.0"));
   EXPECT_NE(run.check.find("*B_H_CURVE * AGARWAL *   K  *    HK  *\n12 0.75 0.5 100\n"),
             std::string::npos)
       << run.check;
}

TEST(SurfaceMaterialCards, RefusedCards) {
   // A bad surface card is refused at card 3 and a bad curve card at card 4. A missing curve card
   // is reported at card 3, the last card there is. HK 0 is refused for model 4 but accepted for
   // model 1 in the table above. A thickness of 0 is refused for a thin conductor, while a gap may
   // have it.
   const SMAT_CASE cases[] = {
      {"old layout, SMAT_ID 0", transient, "r6.2", "0 1 1 0\n", "", 3},
      {"old layout, MU 0.5", transient, "r6.2", "5 1 0.5 0\n", "", 3},
      {"old layout, a negative SIGMA", transient, "r6.2", "5 -1 1 0\n", "", 3},
      {"SMAT_ID 0", transient, "r10.0", "0 2 0 1 0.001\n", "", 3},
      {"a gap of MU 0.5", transient, "r10.0", "1 2 0 0.5 0.001\n", "", 3},
      {"a gap of negative thickness", transient, "r10.0", "1 2 0 1 -0.001\n", "", 3},
      {"an impedance of SIGMA 0", transient, "r10.0", "1 1 0 1 0\n", "", 3},
      {"an impedance model 5", transient, "r10.0", "1 1 1e6 1 5\n", "", 3},
      {"an impedance model -1", transient, "r10.0", "1 1 1e6 1 -1\n", "", 3},
      {"a model number in the SIGMA_DEPEND layout", ac1, "r10.0", "1 1 5.8e7 1 2.0 0\n", "", 3},
      {"SIGMA_DEPEND -1", ac1, "r10.0", "1 1 5.8e7 1 0 -1\n", "", 3},
      {"a thin conductor of MU 2", transient, "r10.0", "2 3 5.8e7 2.0 0.0001\n", "", 3},
      {"a thin conductor of thickness 0", transient, "r10.0", "2 3 5.8e7 1.0 0\n", "", 3},
      {"a thin conductor of SIGMA 0", transient, "r10.0", "2 3 0 1.0 0.001\n", "", 3},
      {"TYPE 4", transient, "r10.0", "2 4 5.8e7 1.0 0.001\n", "", 3},
      {"a value that is no number", transient, "r10.0", "2 2 0 nan 0.001\n", "", 3},
      {"the curve card with AGARWAL 0", ac1_non_linear_2, "r10.0", "4 1 1e6 1 3\n12 0 0.5 100\n",
       "", 4},
      {"the curve card with curve 0", ac1_non_linear_2, "r10.0", "4 1 1e6 1 2\n0 1 0.5 100\n", "",
       4},
      // The models 3 and 4 divide by HK.
      {"model 4 with HK 0", ac1_non_linear_2, "r10.0", "4 1 1e6 1 4\n12 1 0.5 0\n", "", 4},
      // A truncated fraction would name model 0, whose admittance is 0/0.
      {"model 0.5", ac1_non_linear_2, "r10.0", "4 1 1e6 1 0.5\n", "", 3},
      {"model 2.5", ac1_non_linear_2, "r10.0", "4 1 1e6 1 2.5\n", "", 3},
      {"the input ends before the second card", transient, "r10.0", "", "", 1},
      {"the curve card is missing", ac1_non_linear_2, "r10.0", "4 1 1e6 1 3\n", "", 3},
   };
   for (const SMAT_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      // The row with cards 1 gets a different start: the count card announces two surface
      // materials and only one follows. The shortage is reported at the count card, so the value 1
      // also serves to pick this input.
      const std::string head = c.cards == 1 ? two_vacuum + "1 2 0 1 0\n" : one_vacuum;
      const CardRun     run = run_block_reader(head + c.smat_cards, read_surface_in(c.run, c.release));
      EXPECT_EQ(run.child.status, 1) << run.child.out;
      const std::string tail = "Error in card No." + std::to_string(c.cards) +
                               " in file input\n Job stops.\n" + exception_line();
      ASSERT_GE(run.check.size(), tail.size()) << run.check;
      EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail) << run.check;
   }
}

// The third outcome for a model number: NON_LINEAR 0 ignores it, NON_LINEAR 2 reads the curve
// card, and NON_LINEAR 1, set here, refuses the surface card.
TEST(SurfaceMaterialCards, AModelNumberOutsideNonLinearImpedanceRuns) {
   // Its surfaces would be left without a record to read.
   const CardRun run =
       run_block_reader(one_vacuum + "4 1 1e6 1.0 2\n", read_surface_in(non_linear, "r10.0"));
   EXPECT_EQ(run.child.status, 1);
   // The complete error output is compared, which fixes the order: first the reason, then the
   // card.
   EXPECT_EQ(run.child.err, "***** IMP_TYPE needs NON_LINEAR 2\nError in card No.3 in file input\n "
                            "Job stops.\n" + std::string(exception_line()));
}

// Surface material 5 shares its id with material 5 and this is not reported, so ids have to be
// unique only within their own table. The two gaps with id 6 are what stops the run.
TEST(SurfaceMaterialCards, RepeatedIdStopsAfterAllCards) {
   const CardRun run = run_block_reader("1 0 3\n5 0 0 0 1 0 0 0 0 0\n5 2 0 1 0\n6 2 0 1 0\n6 2 0 2 0\n",
                                        read_surface_in(transient, "r10.0"));
   const std::string message =
       std::string("***** smat_property 6 is overlapped in input file!\n") + exception_line();
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, message);
   // The last surface card is echoed directly before the message, so the comparison of ids comes
   // after the reading here as well.
   EXPECT_NE(run.check.find("6 2 0 2 0\n***** smat_property 6"), std::string::npos) << run.check;
}

// SIGMA -1 on a thin conductor card asks for the same kind of factor card as on a MAT card, and an
// undefined coordinate system ends in the same message.
TEST(SurfaceMaterialCards, UnknownCoordinateSystemOfASheetTensor) {
   const CardRun run = run_block_reader(one_vacuum + "2 3 -1 1.0 0.001\n4 1 1 1\n",
                                        read_surface_in(transient, "r10.0"));
   const std::string message =
       std::string("**** Coordinate ID 4 is not found. *******\n") + exception_line();
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, message);
}

// The count has to be refused at card 1, before a table of two thousand million records is sized
// from it. The cards that follow are valid, so the count alone causes the stop.
TEST(SurfaceMaterialCards, AnAbsurdCountStopsAtTheCountCard) {
   const CardRun run = run_block_reader("1 0 2000000000\n1 0 0 0 1 0 0 0 0 0\n5 2 0 1 0\n",
                                        read_surface_in(transient, "r10.0"));
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, "Error in card No.1 in file input\n Job stops.\n" +
                                std::string(exception_line()));
}

// The coefficient card follows the MAT card; the time-domain switches store
// the coefficients scaled by the density (Ke by density / 2 pi^2).
TEST(MaterialCards, IronLossCoefficientsAndTheirScaling) {
   // print_switch goes into print_out.IRON_LOSS, which decides whether the coefficients are stored
   // as read or scaled.
   struct LOSS_CASE {
      const char *name;
      int         print_switch;
      std::string input;
      const char *made;
   };
   // With the switch at -2, Kh becomes 0.02 * 7650 = 153 and Ke becomes 5e-5 * 7650 / (2 pi^2) =
   // 0.0193777. An isotropic card repeats its two coefficients on the three axes. The orthotropic
   // values 1 2 3 4 5 are Ke and Kh of x, Ke and Kh of y, then Kh of z, so Ke of z stays 0. A
   // fifth number on the isotropic card changes none of the printed values.
   const LOSS_CASE cases[] = {
      {"isotropic, peak value", 1, "1 0 0\n1 0 0 0 1 0 0 1 0 0\n0 7650 5e-5 2e-2\n",
       "Ke 5e-05 5e-05 5e-05 Kh 0.02 0.02 0.02 density 7650 global 1\n"},
      {"isotropic with a fifth integer", 1, "1 0 0\n1 0 0 0 1 0 0 1 0 0\n0 7650 5e-5 2e-2 3\n",
       "Ke 5e-05 5e-05 5e-05 Kh 0.02 0.02 0.02 density 7650 global 1\n"},
      {"isotropic, time domain", -2, "1 0 0\n1 0 0 0 1 0 0 1 0 0\n0 7650 5e-5 2e-2\n",
       "Ke 0.0193777 0.0193777 0.0193777 Kh 153 153 153 density 7650 global 1\n"},
      {"orthotropic leaves Ke(z) at 0", 1,
       "1 0 0\n1 0 0 0 1 0 0 2 0 0\n0 7650 1 2 3 4 5\n",
       "Ke 1 3 0 Kh 2 4 5 density 7650 global 1\n"},
   };
   for (const LOSS_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      const int print_switch = c.print_switch;
      const CardRun run = run_block_reader(c.input, [&] {
         transient();
         // Has to be set before the read, because the scaling is done while the coefficients are
         // stored and not when they are used.
         print_out.IRON_LOSS = print_switch;
         read_mat_properties();
         const LOSS_PROPERTY *l = mat_properties[0].magnetic_property->loss_property;
         // The last number is 1 when the loss property refers to coordinate system 0, the id on
         // these cards. %g prints six significant digits, which is why the expected Ke is
         // 0.0193777.
         printf("Ke %g %g %g Kh %g %g %g density %g global %d\n", l->Ke[0], l->Ke[1], l->Ke[2],
                l->Kh[0], l->Kh[1], l->Kh[2], l->density, l->coordinate->COORD_ID == 0);
      });
      ASSERT_EQ(run.child.status, 0) << run.check;
      EXPECT_EQ(run.child.out, std::string(c.made) + "cards = 3\n");
   }
}
