// The output steps: the output-step cards with their echo and their stops,
// the step tests and counts over hand-listed ranges, and the count of AC
// output phases with its rounding tolerance.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "io/card_input.h"
#include "output/output.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"

// Checks how output steps are read from cards, tested and counted, and how AC phases are counted.
// The card tests set time_controls.total_steps, feed text to read_output_steps and compare the
// echo, the card count and the global multi_output_steps record with tables. The step tests bypass
// the cards: RangesInUse points that same record at hand-listed ranges, which is_output_step,
// total_output_steps and get_output_last_step then consult. Because the record and time_controls
// are global, tests put them back or clear them before they end. The phase tests need neither, as
// total_output_phases gets its range through its arguments.
static const std::string first_header =
    "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * "
    "ALL_STEP_OUTPUT * CONT *\n";
// Expected once before each continuation card, so an echo with two continuations holds this text
// twice.
static const std::string continuation_header = "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL *\n";

// Copies the global record into nested vectors of {initial, last, interval}, so that one EXPECT_EQ
// compares the number of ranges, their order and their values.
static std::vector<std::vector<int>> stored_ranges() {
   std::vector<std::vector<int>> ranges;
   for (int i = 0; i < multi_output_steps.no_ranges; i++) {
      const _OUTPUT_STEP_RANGE &r = multi_output_steps.steps[i];
      ranges.push_back({r.initial, r.last, r.interval});
   }
   return ranges;
}

// The ranges the cards allocated, released so that a test leaves no block behind.
static void release_read_ranges() {
   FREE(&multi_output_steps.steps, "multi_output_steps.steps");
   // The count must go to zero along with the block, or a later loop over no_ranges would index
   // released memory.
   multi_output_steps.no_ranges = 0;
}

// ---- the cards -----------------------------------------------------------------

TEST(OutputSteps, CardsGiveRangesAndSettings) {
   // card_count includes comment lines: the CONT 3 case reads three cards and two comments, hence
   // 5. In the CONT 0 and CONT 1 cases it stays 1, which shows that the line "5 6 7" was left
   // unread. A TIME_DIFF that is omitted or outside 1 to 3 is expected to come out as 3.
   static const struct {
      const char *name;
      int         total_steps;
      std::string input;
      std::vector<std::vector<int>> ranges;
      int         time_diff, restart_file_option, all_step_output;
      int         card_count;
      std::string check;
   } cases[] = {
      {"three numbers only", 100, "1 100 10\n", {{1, 100, 10}}, 3, 0, 0, 1,
       first_header + "1 100 10\n"},
      {"TIME_DIFF 1 kept", 10, "2 8 3 1 1 5\n", {{2, 8, 3}}, 1, 1, 5, 1,
       first_header + "2 8 3 1 1 5\n"},
      {"TIME_DIFF 2 kept", 10, "1 10 1 2\n", {{1, 10, 1}}, 2, 0, 0, 1,
       first_header + "1 10 1 2\n"},
      {"TIME_DIFF 0 becomes 3", 10, "1 10 1 0\n", {{1, 10, 1}}, 3, 0, 0, 1,
       first_header + "1 10 1 0\n"},
      {"TIME_DIFF -1 becomes 3", 10, "1 10 1 -1\n", {{1, 10, 1}}, 3, 0, 0, 1,
       first_header + "1 10 1 -1\n"},
      {"TIME_DIFF 7 becomes 3", 10, "1 10 1 7\n", {{1, 10, 1}}, 3, 0, 0, 1,
       first_header + "1 10 1 7\n"},
      {"CONT 0 reads no continuation", 10, "1 10 1 1 0 0 0\n5 6 7\n", {{1, 10, 1}}, 1, 0, 0, 1,
       first_header + "1 10 1 1 0 0 0\n"},
      {"CONT 1 reads no continuation", 10, "1 10 1 1 0 0 1\n5 6 7\n", {{1, 10, 1}}, 1, 0, 0, 1,
       first_header + "1 10 1 1 0 0 1\n"},
      {"CONT 2 with a continuation card", 200, "1 100 10 3 0 0 2\n100 200 25\n",
       {{1, 100, 10}, {100, 200, 25}}, 3, 0, 0, 2,
       first_header + "1 100 10 3 0 0 2\n" + continuation_header + "100 200 25\n"},
      {"CONT 3, comments counted and not echoed", 50,
       "* titles\n1 5 1 2 1 0 3\n* more\n  6 9 3\n20 20 1\n", {{1, 5, 1}, {6, 9, 3}, {20, 20, 1}},
       2, 1, 0, 5,
       first_header + "1 5 1 2 1 0 3\n" + continuation_header + "  6 9 3\n" +
           continuation_header + "20 20 1\n"},
      {"INITIAL_STEP on the last step, LAST_STEP beyond it", 7, "7 9 5\n", {{7, 9, 5}}, 3, 0, 0, 1,
       first_header + "7 9 5\n"},
      {"LAST_STEP equal to INITIAL_STEP on both cards", 9, "3 3 1 1 0 0 2\n3 3 4\n",
       {{3, 3, 1}, {3, 3, 4}}, 1, 0, 0, 2,
       first_header + "3 3 1 1 0 0 2\n" + continuation_header + "3 3 4\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDirectory dir;
      // Has to be set before the read, because INITIAL_STEP is checked against it.
      time_controls.total_steps = c.total_steps;
      // A value no case expects, so a 3 left over from the previous case cannot pass for one that
      // read_output_steps stored.
      time_controls.TIME_DIFF = -99;
      _FFILE *input = open_card_input(dir, c.input);
      read_output_steps();
      EXPECT_EQ(input->card_count, c.card_count);
      EXPECT_EQ(stored_ranges(), c.ranges);
      EXPECT_EQ(time_controls.TIME_DIFF, c.time_diff);
      EXPECT_EQ(multi_output_steps.restart_file_option, c.restart_file_option);
      EXPECT_EQ(multi_output_steps.all_step_output, c.all_step_output);
      // Closing the input also hands back the echoed text, so this comes after the read and after
      // the last use of input.
      EXPECT_EQ(close_card_input(dir), c.check);
   }
   release_read_ranges();
   time_controls.total_steps = 0;
}

TEST(OutputSteps, RefusedValueStopsWithTheCardError) {
   // check_before is the echo up to the stop, and it includes the refused card itself. card_no
   // counts comments too: in the case with "* c" the bad card is the third card but the fourth
   // line, hence 4. When too many continuations are asked for, the stop comes at card 1, before a
   // continuation header is echoed.
   static const struct {
      const char *name;
      int         total_steps;
      std::string input;
      std::string check_before;
      int         card_no;
   } cases[] = {
      {"INITIAL_STEP 0", 10, "0 10 1\n", first_header + "0 10 1\n", 1},
      {"INITIAL_STEP above total_steps", 10, "11 20 1\n", first_header + "11 20 1\n", 1},
      {"LAST_STEP below INITIAL_STEP", 10, "5 4 1\n", first_header + "5 4 1\n", 1},
      {"STEP_INTERVAL 0", 10, "1 10 0\n", first_header + "1 10 0\n", 1},
      {"RESTART_FILE_OPTION 2", 10, "1 10 1 3 2\n", first_header + "1 10 1 3 2\n", 1},
      {"RESTART_FILE_OPTION -1", 10, "1 10 1 3 -1\n", first_header + "1 10 1 3 -1\n", 1},
      {"ALL_STEP_OUTPUT -1", 10, "1 10 1 3 0 -1\n", first_header + "1 10 1 3 0 -1\n", 1},
      {"CONT -1", 10, "1 10 1 3 0 0 -1\n", first_header + "1 10 1 3 0 0 -1\n", 1},
      {"no card at all", 10, "* only a comment\n", first_header, 1},
      {"continuation starting one step early", 200, "1 100 10 3 0 0 2\n99 200 25\n",
       first_header + "1 100 10 3 0 0 2\n" + continuation_header + "99 200 25\n", 2},
      {"continuation LAST_STEP below its INITIAL_STEP", 200, "1 100 10 3 0 0 2\n150 140 5\n",
       first_header + "1 100 10 3 0 0 2\n" + continuation_header + "150 140 5\n", 2},
      {"continuation STEP_INTERVAL 0", 200, "1 100 10 3 0 0 2\n100 200 0\n",
       first_header + "1 100 10 3 0 0 2\n" + continuation_header + "100 200 0\n", 2},
      {"second continuation checked against the first", 200,
       "1 10 1 3 0 0 3\n20 30 5\n* c\n25 40 5\n",
       first_header + "1 10 1 3 0 0 3\n" + continuation_header + "20 30 5\n" +
           continuation_header + "25 40 5\n",
       4},
      // The ranges are held against the cards left before they are given room.
      {"more continuations than the file holds", 200, "1 10 1 3 0 0 3\n20 30 5\n",
       first_header + "1 10 1 3 0 0 3\n", 1},
      {"a continuation count at the int limit", 200, "1 10 1 3 0 0 2147483647\n20 30 5\n",
       first_header + "1 10 1 3 0 0 2147483647\n", 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const int total_steps = c.total_steps;
      const CardRun run = run_cards_in_child(c.input, [total_steps](_FFILE *) {
         // The limit is set inside the callback, just ahead of the read that depends on it; with
         // 10 here, an INITIAL_STEP of 11 is refused.
         time_controls.total_steps = total_steps;
         read_output_steps();
      });
      expect_card_error(run, c.check_before, c.card_no);
   }
}

// ---- step tests and counts -------------------------------------------------------

// Sets the ranges for the scope of one case and puts the record back as it was.
class RangesInUse {
 public:
   // before_ is initialised from the global record before the body overwrites it. The record then
   // points into the storage of ranges_, so it is valid only while this object lives.
   explicit RangesInUse(std::vector<_OUTPUT_STEP_RANGE> ranges)
       : ranges_(std::move(ranges)), before_(multi_output_steps) {
      multi_output_steps.no_ranges = (int)ranges_.size();
      multi_output_steps.steps = ranges_.empty() ? nullptr : ranges_.data();
   }
   // Restores the whole record, pointer included, before ranges_ is destroyed. Nothing is freed
   // here, since the vector owns the steps.
   ~RangesInUse() { multi_output_steps = before_; }

 private:
   std::vector<_OUTPUT_STEP_RANGE> ranges_;
   _MULTI_OUTPUT_STEPS             before_;
};

// Both ends are inclusive, and last is listed only if it falls on the grid. The interval must be
// positive for the loop to advance.
static std::set<int> steps_from(int first, int last, int interval) {
   std::set<int> steps;
   for (int s = first; s <= last; s += interval) steps.insert(s);
   return steps;
}

TEST(OutputSteps, StepTestsAndCountsFollowTheRanges) {
   // A range contributes initial, initial + interval and so on, up to last. {1, 100, 10} ends at
   // 91, so step 100 comes from the second range alone. {40, 47, 20} gives just 40, because 60 is
   // past its end.
   static const struct {
      const char *name;
      std::vector<_OUTPUT_STEP_RANGE> ranges;
      std::set<int> output_steps;   // listed by hand, within 0 .. 260
      int           last_step;
   } cases[] = {
      {"two ranges sharing step 100", {{1, 100, 10}, {100, 200, 25}},
       {1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 100, 125, 150, 175, 200}, 200},
      {"range ending off its grid", {{5, 23, 4}}, {5, 9, 13, 17, 21}, 21},
      {"range of one step", {{7, 7, 3}}, {7}, 7},
      {"every step", {{1, 6, 1}}, {1, 2, 3, 4, 5, 6}, 6},
      {"gap between ranges, last off the grid", {{2, 9, 3}, {40, 47, 20}, {47, 250, 100}},
       {2, 5, 8, 40, 47, 147, 247}, 247},
      {"no ranges", {}, {}, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      RangesInUse in_use(c.ranges);
      // The scan starts below zero and runs past 250, the largest last in the table, so steps
      // outside the ranges are tested as well.
      for (int s = -2; s <= 260; s++)
         EXPECT_EQ(is_output_step(s), c.output_steps.count(s) ? 1 : 0) << "step " << s;
      EXPECT_EQ(total_output_steps(0, 260), (int)c.output_steps.size());
      // The expected value is the last step really put out, not the end of the range: {5, 23, 4}
      // gives 21. With no ranges it is 0.
      EXPECT_EQ(get_output_last_step(), c.last_step);
   }
}

TEST(OutputSteps, CountBetweenTwoSteps) {
   RangesInUse in_use({{1, 100, 10}, {100, 200, 25}});
   // Ten steps from 1 to 91 plus five from 100 to 200.
   EXPECT_EQ(total_output_steps(0, 200), 15);
   EXPECT_EQ(total_output_steps(100, 100), 1);
   // Both limits are inclusive; 91 and 125 fall just outside, which leaves step 100.
   EXPECT_EQ(total_output_steps(92, 124), 1);
   EXPECT_EQ(total_output_steps(201, 1000), 0);
   // A reversed interval counts as empty.
   EXPECT_EQ(total_output_steps(10, 9), 0);
}

TEST(OutputSteps, StepsUpToTheLargestInt) {
   {
      // The steps are INT_MAX - 10, INT_MAX - 5 and INT_MAX. One more addition of the interval
      // would overflow int, so the count has to end without taking it.
      RangesInUse on_grid({{INT_MAX - 10, INT_MAX, 5}});
      EXPECT_EQ(total_output_steps(INT_MAX - 2, INT_MAX), 1);
      EXPECT_EQ(is_output_step(INT_MAX - 1), 0);
      EXPECT_EQ(get_output_last_step(), INT_MAX);
   }
   {
      // The grid stops at INT_MAX - 2, and the following step would lie beyond the int range.
      RangesInUse off_grid({{INT_MAX - 10, INT_MAX, 4}});
      EXPECT_EQ(total_output_steps(INT_MAX - 3, INT_MAX), 1);   // INT_MAX - 2 only
      EXPECT_EQ(is_output_step(INT_MAX), 0);
      EXPECT_EQ(get_output_last_step(), INT_MAX - 2);
   }
}

// Two transient segments of 100 and 50 steps, every tenth step put out.
TEST(OutputSteps, CountOfATransientRunReadFromItsCard) {
   ScratchDirectory dir;
   // Set ahead of the read, since the card is checked against the total.
   time_controls.total_steps = 100 + 50;
   open_card_input(dir, "10 150 10\n");
   read_output_steps();
   close_card_input(dir);
   // Steps 10, 20 and so on to 150 make 15. The ranges outlive the closed input and are released
   // at the end of the test.
   EXPECT_EQ(total_output_steps(0, time_controls.total_steps), 15);
   std::set<int> output_steps;
   for (int s = 0; s <= 150; s++)
      if (is_output_step(s)) output_steps.insert(s);
   EXPECT_EQ(output_steps, steps_from(10, 150, 10));
   release_read_ranges();
   time_controls.total_steps = 0;
}

// ---- AC output phases --------------------------------------------------------------

TEST(OutputSteps, PhasesCountedByRepeatedAddition) {
   // Both ends count, so 0 to 360 by 30 gives 12 intervals and 13 phases. A first phase beyond the
   // last gives 0. The 1e12 case has more phases than an int can hold, and an interval of 0 never
   // advances, so both are expected to return INT_MAX.
   static const struct {
      double first, last, interval;
      int    count;
   } cases[] = {
      {0.0, 360.0, 30.0, 13},
      {0.0, 0.3, 0.1, 4},       // 0.1 + 0.1 + 0.1 passes 0.3 and still counts
      {0.0, 1.0, 0.1, 11},
      {-90.0, 0.0, 30.0, 4},
      {0.0, 0.0, 10.0, 1},
      {0.0, 180.0, 45.0, 5},
      {0.0, 1.0, 0.3, 4},       // 0.9 counts, 1.2 is beyond the tolerance
      {10.0, 5.0, 1.0, 0},
      {0.0, 1.0e12, 1.0, INT_MAX},   // saturates, at once
      {0.0, 10.0, 0.0, INT_MAX},     // never passes the last phase
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.first << " " << c.last << " " << c.interval);
      EXPECT_EQ(total_output_phases(c.first, c.last, c.interval), c.count);
   }
}

// Each call starts slightly beyond the last phase, so the result is 1 if the first phase is
// accepted and 0 if it is not.
TEST(OutputSteps, LastPhaseToleranceIsRelative) {
   // 1e-7 relative beyond the last phase still counts, 1e-5 does not.
   EXPECT_EQ(total_output_phases(100.0 * (1.0 + 1.0e-7), 100.0, 50.0), 1);
   EXPECT_EQ(total_output_phases(100.0 * (1.0 + 1.0e-5), 100.0, 50.0), 0);
   // With a last phase of 0 a purely relative tolerance would vanish. These two calls pin a tiny
   // absolute allowance that admits 1e-21 but not 1e-19.
   EXPECT_EQ(total_output_phases(1.0e-21, 0.0, 1.0), 1);
   EXPECT_EQ(total_output_phases(1.0e-19, 0.0, 1.0), 0);
}
