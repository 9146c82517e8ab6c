// The time-variation block read through read_time_variation: what each
// OPTION turns into, the AC frequency rules of old and new inputs, the check
// file, and the card errors with their card numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "source/time_block_fixture.h"

using namespace time_block;

static const double pi = M_PI;

struct Expected {
   const char *name;
   double      value;
};

// One row of the table below: block is the input text, run the kind of run it is read in, and
// expected the values looked up by name in what the child process printed. An empty run, {}, takes
// the defaults of Run.
struct ReadCase {
   const char *what;
   std::string block;
   Run         run;
   std::initializer_list<Expected> expected;
};

// The expected numbers follow from the cards: omega is 2 pi / TCYCLE, so a TCYCLE of 0.02 gives
// 100 pi and one of 0.5 gives 4 pi, and a phase of 30 degrees is stored as pi / 6. With 60 Hz set
// for the release 7.9 AC run, the card's 0.02 gives way to 1/60. In the release 7.5 run the first
// record gives 1 / 0.02 = 50 Hz, while the second keeps its own 200 pi.
TEST(TimeVariationInput, BlocksTurnIntoRecords) {
   const ReadCase cases[] = {
      {"sinusoid in a transient run",
       count_card("1 0") + sinusoid("1", "1 0.02 0"),
       {},
       {{"time_evolution[0].option", 0},
        {"time_evolution[0].amplitude", 1},
        {"time_evolution[0].omega", 100 * pi},
        {"time_evolution[0].phase", 0},
        {"time_evolution[0].TCYCLE", 0.02},
        {"time_evolution[0].TEXP", 0}}},
      {"sinusoid with a phase is A cos(wt + p)",
       count_card("1 0") + sinusoid("4", "2 0.5 30"),
       {},
       {{"time_evolution[0].id", 4},
        {"time_evolution[0].phase", pi / 6},
        {"time_evolution[0].omega", 4 * pi}}},
      {"sinusoid in an AC run of release 7.9 at 60 Hz",
       count_card("1 0") + sinusoid("1", "1 0.02 0"),
       {1, "r7.9", 60.0},
       {{"time_evolution[0].omega", 120 * pi},
        {"time_evolution[0].TCYCLE", 1.0 / 60},
        {"FREQUENCY", 60},
        {"omega", 120 * pi}}},
      {"the first sinusoid of a release 7.5 AC input sets the frequency",
       count_card("2 0") + sinusoid("1", "1 0.02 0") + sinusoid("2", "1 0.01 0"),
       {1, "r7.5", 0.0},
       {{"FREQUENCY", 50},
        {"omega", 100 * pi},
        {"time_evolution[0].omega", 100 * pi},
        {"time_evolution[1].omega", 200 * pi},
        {"time_evolution[1].TCYCLE", 0.01}}},
      {"PHASE4 90 turns C4 2 into C3 -2",
       count_card("1 0") + wave("1", "0 0 0 0 2 0 0", "0 0.1 90"),
       {},
       {{"time_evolution[0].amplitude", 2},
        {"time_evolution[0].phase", pi / 2},
        {"time_evolution[0].PHASE4", pi / 2},
        {"time_evolution[0].omega", 20 * pi}}},
      {"table with a step",
       count_card("1 0") + table("3", "4 0", {"0 0", "1 1", "1 3", "2 3"}),
       {},
       {{"time_evolution[0].option", 1},
        {"time_evolution[0].no_time_points", 4},
        {"time_evolution[0].breakpoint_window", 1e-10},
        {"time_evolution[0].CYCLE", 0},
        {"time_evolution[0].ordered", 1},
        {"time_evolution[0].amplitude", 0}}},
      {"table of equal times gets a window of 1",
       count_card("1 0") + table("1", "3 2.5", {"1 0", "1 1", "1 2"}),
       {},
       {{"time_evolution[0].breakpoint_window", 1.0}, {"time_evolution[0].CYCLE", 2.5}}},
      {"table out of order is kept for the linear search",
       count_card("1 0") + table("1", "3 0", {"0 0", "2 1", "1 2"}),
       {},
       {{"time_evolution[0].ordered", 0}, {"time_evolution[0].breakpoint_window", -1e-10}}},
      {"PSIM record with an output",
       count_card("1 0") + psim("1", "2 1"),
       {},
       {{"time_evolution[0].option", 4},
        {"time_evolution[0].PSIM_ID", 2},
        {"time_evolution[0].PSIM_OUT_ID", 1},
        {"time_evolutions.no_PSIM_inputs", 1},
        {"time_evolutions.no_PSIM_outputs", 1},
        {"PSIM_coupling_simulation", 1}}},
      {"PSIM records count inputs and outputs",
       count_card("3 0") + psim("1", "1 0") + psim("2", "2 5") +
           wave("3", "1 0 0 0 0 0 0", "0 0 0"),
       {},
       {{"time_evolutions.no_data", 3},
        {"time_evolutions.no_PSIM_inputs", 2},
        {"time_evolutions.no_PSIM_outputs", 1},
        {"PSIM_coupling_simulation", 1}}},
      {"no PSIM record, no coupling",
       count_card("1 0") + wave("1", "5 0 0 0 0 0 0", "0 0 0"),
       {},
       {{"time_evolutions.no_PSIM_inputs", 0}, {"PSIM_coupling_simulation", 0}}},
   };
   for (const ReadCase &c : cases) {
      SCOPED_TRACE(c.what);
      // The extra line stands for whatever follows the block. A reader that went one line too far
      // would echo it in the check text and raise card_count, and both are compared below.
      const Result result = read_block(c.block + "NEXT BLOCK\n", c.run);
      ASSERT_EQ(result.child.status, 0) << result.child.err << result.check;
      // The block is consumed and nothing more, and every header is written once.
      EXPECT_EQ(result.check, c.block);
      // Header lines of the input count like cards, so a count card with its header already makes
      // 2.
      const long no_lines = std::count(c.block.begin(), c.block.end(), '\n');
      EXPECT_EQ(result["card_count"], std::to_string(no_lines));
      for (const Expected &e : c.expected) {
         SCOPED_TRACE(e.name);
         // The tolerance is relative above 1 and absolute below it: 100 pi may be off by about
         // 3e-10, a zero by 1e-12. That is still fine enough to tell a breakpoint_window of 1e-10
         // from 0 or from -1e-10.
         EXPECT_NEAR(result.number(e.name), e.value, 1e-12 * std::max(1.0, std::fabs(e.value)));
      }
   }
}

// Reading ends at the first piece of text that is not a number, so a garbled list comes back
// short, which the comparison of lengths in the test then notices.
static std::vector<double> numbers_of(const std::string &text) {
   std::vector<double> numbers;
   std::istringstream in(text);
   for (double x; in >> x;) numbers.push_back(x);
   return numbers;
}

// The whole lists, where one number alone would not show the fault.
TEST(TimeVariationInput, CoefficientsAndPointsAsStored) {
   // The shift follows from the angle-sum rules: C3 sin(wt + p) + C4 cos(wt + p) has the sine
   // coefficient C3 cos p - C4 sin p and the cosine coefficient C3 sin p + C4 cos p. For C3 = 1,
   // C4 = 2 and p = 30 degrees these are 0.866 - 1 = -0.134 and 0.5 + 1.732 = 2.232. A sinusoid
   // card is the case C3 = 0 with its amplitude as C4.
   const double c30 = std::sqrt(3.0) / 2, s30 = 0.5;
   const struct {
      const char *what;
      std::string block;
      const char *name;
      std::vector<double> stored;
   } cases[] = {
      {"sinusoid", count_card("1 0") + sinusoid("1", "1 0.02 0"), "time_evolution[0].C",
       {0, 0, 0, 0, 1, 0, 0}},
      {"sinusoid with phase 30", count_card("1 0") + sinusoid("1", "2 0.02 30"),
       "time_evolution[0].C", {0, 0, 0, -2 * s30, 2 * c30, 0, 0}},
      {"PHASE4 with C3 0", count_card("1 0") + wave("1", "0 0 0 0 2 0 0", "0 0.1 90"),
       "time_evolution[0].C", {0, 0, 0, -2, 0, 0, 0}},
      // C3 sin(wt + p) + C4 cos(wt + p): both terms shift; C5 and C6 do not.
      {"PHASE4 with C3 and C4", count_card("1 0") + wave("1", "1 2 3 1 2 5 6", "0.5 0.1 30"),
       "time_evolution[0].C", {1, 2, 3, c30 - 2 * s30, s30 + 2 * c30, 5, 6}},
      {"PHASE4 0 keeps the coefficients",
       count_card("1 0") + wave("1", "1 2 3 4 5 6 7", "0.5 0.1 0"), "time_evolution[0].C",
       {1, 2, 3, 4, 5, 6, 7}},
      {"table times", count_card("1 0") + table("1", "4 0", {"0 0", "1 1", "1 3", "2 3"}),
       "time_evolution[0].time", {0, 1, 1, 2}},
      {"table values", count_card("1 0") + table("1", "4 0", {"0 0", "1 1", "1 3", "2 3"}),
       "time_evolution[0].value", {0, 1, 3, 3}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const Result result = read_block(c.block);
      ASSERT_EQ(result.child.status, 0) << result.check;
      const std::vector<double> stored = numbers_of(result[c.name]);
      ASSERT_EQ(stored.size(), c.stored.size()) << result[c.name];
      // An absolute 1e-15 leaves room for rounding but not for a wrong formula: with a phase of 90
      // degrees, 2 cos(pi / 2) comes out near 1.2e-16 in double arithmetic and not as the 0 in the
      // list.
      for (size_t k = 0; k < stored.size(); k++) EXPECT_NEAR(stored[k], c.stored[k], 1e-15) << k;
   }
}

// After the shift the stored wave form is the one the input meant.
TEST(TimeVariationInput, ShiftedWaveFormKeepsItsShape) {
   const std::string block = count_card("1 0") + wave("1", "0.5 0 0 1 2 0 0", "0 0.1 30");
   // The lambda runs in the child once the block is read, because the records exist there and not
   // in the test process. It prints 17 significant digits, which carry a double through text
   // without loss.
   const Result result = read_block(block, {}, [](const ScratchDirectory &) {
      for (double t : {0.0, 0.013, 0.07, 0.25})
         printf("f(%g) = %.17g\n", t, time_function(t, time_evolution_pointer(1), 0));
   });
   ASSERT_EQ(result.child.status, 0) << result.check;
   // The expected value keeps the phase inside the sine and cosine, as the cards give it, so it
   // does not lean on the shifted coefficients. At t = 0 it is 0.5 + 0.5 + 1.732 = 2.732; t = 0.25
   // lies two and a half periods of 0.1 on.
   const double p = M_PI / 6, omega = 20 * M_PI;
   for (double t : {0.0, 0.013, 0.07, 0.25}) {
      char name[32];
      // The name must be formed with the same %g as in the child, or the lookup would miss the
      // printed line.
      snprintf(name, sizeof name, "f(%g)", t);
      EXPECT_NEAR(result.number(name), 0.5 + sin(omega * t + p) + 2 * cos(omega * t + p), 1e-14)
          << name;
   }
}

// ---- card errors ----------------------------------------------------------------------------

struct BadBlock {
   const char *what;
   std::string block;
   int         card_no;
   const char *header_of_missing_card = "";   // written before the end of the file is met
};

// Headers count too, so the numbers tell at which card a fault is noticed: 2 for the count card, 4
// for TIME_ID, 6 for the first card of the option and 8 for the TEXP, TCYCLE and PHASE4 card of a
// wave. A coefficient that needs a nonzero TEXP or TCYCLE is refused at 8, when both cards are
// known, but an infinite coefficient already at 6. Table points start at 8, so the second is card
// 9.
TEST(TimeVariationInput, BadCardsStopWithTheirNumber) {
   const std::string one = count_card("1 0");
   const BadBlock cases[] = {
      {"NO_DATA 0", count_card("0 0"), 2},
      {"NO_DATA not a number", count_card("x 0"), 2},
      {"TIME_ID 0", one + card(TIME_ID, "0 0"), 4},
      {"OPTION 5", one + card(TIME_ID, "1 5"), 4},
      {"OPTION 12", one + card(TIME_ID, "1 12"), 4},
      {"OPTION -1", one + card(TIME_ID, "1 -1"), 4},
      {"TEXP -1", one + wave("1", "1 0 0 0 0 0 0", "-1 0 0"), 8},
      {"TEXP nan", one + wave("1", "1 0 0 0 0 0 0", "nan 0 0"), 8},
      {"TCYCLE -1", one + wave("1", "1 0 0 0 0 0 0", "0 -1 0"), 8},
      {"TEXP inf", one + wave("1", "1 0 0 0 0 0 0", "inf 0 0"), 8},
      {"PHASE4 nan", one + wave("1", "1 0 0 0 0 0 0", "0 0 nan"), 8},
      {"C2 with TEXP 0", one + wave("1", "0 0 1 0 0 0 0", "0 1 0"), 8},
      {"C5 with TEXP 0", one + wave("1", "0 0 0 0 0 1 0", "0 1 0"), 8},
      {"C6 with TEXP 0", one + wave("1", "0 0 0 0 0 0 1", "0 1 0"), 8},
      {"C3 with TCYCLE 0", one + wave("1", "0 0 0 1 0 0 0", "1 0 0"), 8},
      {"C4 with TCYCLE 0", one + wave("1", "0 0 0 0 1 0 0", "1 0 0"), 8},
      {"C5 with TCYCLE 0", one + wave("1", "0 0 0 0 0 1 0", "1 0 0"), 8},
      {"C6 with TCYCLE 0", one + wave("1", "0 0 0 0 0 0 1", "1 0 0"), 8},
      {"coefficient inf", one + wave("1", "1 0 0 inf 0 0 0", "1 1 0"), 6},
      {"NO_TIME_POINTS 1", one + table("1", "1 0", {"0 0"}), 6},
      {"NO_TIME_POINTS beyond the cards left", one + table("1", "2000000000 0", {"0 0", "1 1"}),
       6},
      {"CYCLE -1", one + table("1", "2 -1", {"0 0", "1 1"}), 6},
      {"CYCLE inf", one + table("1", "2 inf", {"0 0", "1 1"}), 6},
      {"table time nan", one + table("1", "2 0", {"0 0", "nan 1"}), 9},
      {"table value missing a number", one + table("1", "2 0", {"0 0", "1 x"}), 9},
      {"sinusoid TCYCLE 0", one + sinusoid("1", "1 0 0"), 6},
      {"sinusoid TCYCLE -0.02", one + sinusoid("1", "1 -0.02 0"), 6},
      {"sinusoid amplitude nan", one + sinusoid("1", "nan 0.02 0"), 6},
      {"PSIM_ID 0", one + psim("1", "0 0"), 6},
      {"PSIM_OUT_ID -1", one + psim("1", "1 -1"), 6},
      {"block ends early", count_card("2 0") + sinusoid("1", "1 0.02 0"), 6, TIME_ID},
      {"plasma time points negative", count_card("1 -5") + sinusoid("1", "1 0.02 0"), 2},
   };
   for (const BadBlock &c : cases) {
      SCOPED_TRACE(c.what);
      const Result result = read_block(c.block);
      EXPECT_EQ(result.child.status, 1);
      EXPECT_EQ(result.child.out, "job is finished\n");
      const std::string card_error =
          "Error in card No." + std::to_string(c.card_no) + " in file input\n Job stops.\n";
      EXPECT_EQ(result.child.err, card_error + stop_line());
      // The check text holds the lines up to and including the bad card, then the error. When the
      // block ends early, the header of the next TIME_ID card is already written, yet the error
      // bears number 6, the last card that was read.
      EXPECT_EQ(result.check, first_lines(c.block, c.card_no) + c.header_of_missing_card +
                                  card_error + stop_line());
   }
}

// ---- OPTION 11: a user formula -----------------------------------------------------------------

// The formula's header is a comment line to the formula reader; its lines
// count as cards, so a later card error names the right card, however the
// formula is spread over lines and comment lines.
TEST(TimeVariationInput, FormulaLinesCountAsCards) {
   const std::string formula = card(TIME_ID, "1 11") + FUNCTION + "a = 2; f(t) = a*t;;\n";
   const Result good = read_block(count_card("1 0") + formula);
   EXPECT_EQ(good.child.status, 0);
   EXPECT_EQ(good.check, count_card("1 0") + card(TIME_ID, "1 11") + FUNCTION +
                             "a = 2;\nf(t) = a*t;;\n");
   const std::string block = count_card("2 0") + formula + card(TIME_ID, "0 0");
   const Result bad = read_block(block);
   EXPECT_EQ(bad.child.status, 1);
   EXPECT_EQ(bad.check, count_card("2 0") + card(TIME_ID, "1 11") + FUNCTION +
                            "a = 2;\nf(t) = a*t;;\n" + card(TIME_ID, "0 0") +
                            "Error in card No.8 in file input\n Job stops.\n" + stop_line());
   for (const char *lines : {"a = 2;\n* the slope *\nf(t) = a*t;;\n",
                             "a = 2;\n\n*\n* two comment lines *\nb = 1;\nf(t) = a*t + b;;\n"}) {
      SCOPED_TRACE(lines);
      const std::string spread = count_card("2 0") + card(TIME_ID, "1 11") + FUNCTION + lines +
                                 card(TIME_ID, "0 0");
      const Result faulty = read_block(spread);
      EXPECT_EQ(faulty.child.status, 1);
      // The bad card is the last line of the input, so its number equals the number of newlines:
      // 10 for the first spread and 13 for the second.
      const long card_no = std::count(spread.begin(), spread.end(), '\n');
      EXPECT_NE(faulty.check.find("Error in card No." + std::to_string(card_no) + " in file input\n"),
                std::string::npos)
          << faulty.check;
   }
}

TEST(TimeVariationInput, BadFormulaStopsOnStandardErrorOnly) {
   const std::string block = count_card("1 0") + card(TIME_ID, "1 11") + FUNCTION + "f(t) = t^2;;\n";
   const Result result = read_block(block);
   EXPECT_EQ(result.child.status, 1);
   EXPECT_EQ(result.child.err,
             "\n*** Parser error: Invalid character '^' in function definition entry:\n \t\t\t f(t) = "
             "t^2;\n     Use '**' for power-function.\n" + std::string(stop_line()));
   // The formula itself is not echoed: after its header the check text gets the stop line, while
   // the parser's message goes to standard error.
   EXPECT_EQ(result.check, count_card("1 0") + card(TIME_ID, "1 11") + FUNCTION + stop_line());
}

// Plasma currents come from the file the SOURCE block opened; with no such
// file there is nothing to read them from.
TEST(TimeVariationInput, PlasmaCurrentsWithoutAPlasmaFileStop) {
   const std::string block = count_card("1 5") + sinusoid("1", "1 0.02 0");
   const Result      result = read_block(block);
   const std::string message =
       "*** ITER plasma currents are asked for but no ITER card was read. Job stops.\n";
   EXPECT_EQ(result.child.status, 1);
   EXPECT_EQ(result.child.err, message + stop_line());
   EXPECT_EQ(result.check, first_lines(block, 2) + message + stop_line());
}
