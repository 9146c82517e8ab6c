// The iron-loss files and cards through the real program, on cycles of a
// few steps: where each post format puts the steps, the table's rows under
// each switch, and the refused cards and cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "output/iron_loss_run_support.h"
#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

using namespace iron;

// Runs the whole program on small iron-loss inputs and checks the files it leaves. Each test edits
// an IRON_RUN, either the defaults or this eight-step form, and hands it to run, which writes the
// control input, starts the program and collects its failure text and output files. Accepted input
// must give an empty failure before tables or post data are examined; refused input must give a
// failure status and a message in the check file. The scratch directory stays with the caller, who
// can read further files from it.
IRON_RUN short_cycle() {
   IRON_RUN r;
   r.N = 8;
   return r;
}

struct OUTCOME {
   std::string failure, listing, check, post;
};

OUTCOME run(const ScratchDirectory &dir, const IRON_RUN &r) {
   write_whole_file(dir.file("input"), control_input(r));
   OUTCOME o;
   o.failure = run_program(dir.path());
   o.listing = read_whole_file(dir.file("output"));
   o.check = read_whole_file(dir.file("check"));
   // Read even when the run wrote no such file, so a test for its absence asks file_exists instead
   // of looking at post.
   o.post = read_whole_file(dir.file("iron_loss"));
   return o;
}

int count_of(const std::string &text, const std::string &what) {
   int n = 0;
   for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
   return n;
}

// ---- post formats -----------------------------------------------------------

TEST(IronLossFiles, MerixFramesTheCycleInTheSharedFile) {
   ScratchDirectory dir;
   IRON_RUN r = short_cycle();
   r.post_format = 6;
   r.post_switch = 2;
   const OUTCOME o = run(dir, r);
   ASSERT_EQ(o.failure, "");
   EXPECT_FALSE(file_exists(dir.file("iron_loss")));
   const std::string shared = read_whole_file(dir.file("post.mrx"));
   // Step N + 1 = 9, at nine step lengths of 1 / (F N) each: with F = 50 Hz the time is 9 / 400 =
   // 0.0225 s.
   char header[80];
   snprintf(header, sizeof header, "%8d%13.5e%8d       2%13.5e\n", r.N + 1, (r.N + 1) / (F * r.N), 0, 0.0);
   // The heat pass frames its (empty) period first, then the iron loss
   // frames its own step.
   EXPECT_EQ(count_of(shared, header), 2) << shared.substr(0, 500);
   EXPECT_EQ(count_of(shared, "!\n"), 2);
   // The first loss heading must lie after the last header and before the last end mark, so the
   // loss sits in the second frame and none of it in that of the heat pass.
   const size_t loss = shared.find("EL-DEN");
   ASSERT_NE(loss, std::string::npos);
   EXPECT_GT(loss, shared.rfind(header));
   EXPECT_GT(shared.rfind("!\n"), loss);
}

TEST(IronLossFiles, HyperViewPutsTheCycleInTheSharedFileWithoutAFrame) {
   ScratchDirectory dir;
   IRON_RUN r = short_cycle();
   r.post_format = 8;
   r.post_switch = 2;
   const OUTCOME o = run(dir, r);
   ASSERT_EQ(o.failure, "");
   EXPECT_FALSE(file_exists(dir.file("iron_loss")));
   const std::string shared = read_whole_file(dir.file("post.hwascii"));
   EXPECT_NE(shared.find("$RESULT_TYPE = Q_J-elem(s), Q_H-elem(s)"), std::string::npos)
       << shared.substr(0, 500);
}

TEST(IronLossFiles, PloveEndsTheStepWithTheElementAndNodeBlocks) {
   ScratchDirectory dir;
   IRON_RUN r = short_cycle();
   r.post_format = 4;
   r.post_switch = 2;
   r.node_out = 1;
   const OUTCOME o = run(dir, r);
   ASSERT_EQ(o.failure, "");
   // The newline before each code ties it to the start of a line, so equal digits inside a data
   // row do not count.
   for (const char *block : {"94      19 ", "94     108 ", "94     109 ", "94     110 ",
                             "92      20 ", "92     111 ", "92     112 ", "92     113 "})
      EXPECT_EQ(count_of(o.post, std::string("\n") + block), 1) << block << "\n" << o.post.substr(0, 800);
}

// The harmonic and AC forms write the separate file in every format.
TEST(IronLossFiles, HarmonicAndACFormsKeepTheirOwnFileUnderMerix) {
   {
      ScratchDirectory dir;
      IRON_RUN r = short_cycle();
      r.post_fft = 1;
      r.post_format = 6;
      r.post_switch = 2;
      const OUTCOME o = run(dir, r);
      ASSERT_EQ(o.failure, "");
      EXPECT_NE(o.post.find("EL-DEN"), std::string::npos);
   }
   {
      // A directory of its own, or the iron_loss file of the harmonic run could satisfy the check
      // below.
      ScratchDirectory dir;
      IRON_RUN r;
      r.kind = AC;
      r.block_mu = "1 0 1";
      r.block_mu_card = "* MU_Re *  MU_Im *\n1.2 0.05\n";
      r.post_format = 6;
      r.post_switch = 2;
      const OUTCOME o = run(dir, r);
      ASSERT_EQ(o.failure, "");
      EXPECT_NE(o.post.find("EL-DEN"), std::string::npos);
   }
}

// ---- switches -------------------------------------------------------------------

TEST(IronLossFiles, PostSwitchAloneWritesZerosAndNoTable) {
   ScratchDirectory dir;
   IRON_RUN r = short_cycle();
   r.print_switch = 0;
   r.post_format = 2;
   r.post_switch = 2;
   const OUTCOME o = run(dir, r);
   ASSERT_EQ(o.failure, "");
   EXPECT_TRUE(loss_tables(o.listing).empty());
   const auto steps = native_post_steps(o.post);
   ASSERT_EQ(steps.size(), 1u);
   ASSERT_EQ(steps[0].values.size(), 512u);
   for (const auto &v : steps[0].values)
      for (size_t k = 1; k < v.size(); k++) EXPECT_EQ(v[k], 0.0);
}

TEST(IronLossFiles, PlayModelSwitchWithoutPlayModelPrintsZeros) {
   ScratchDirectory dir;
   IRON_RUN r = short_cycle();
   r.print_switch = 3;
   const OUTCOME o = run(dir, r);
   ASSERT_EQ(o.failure, "");
   const auto tables = loss_tables(o.listing);
   ASSERT_EQ(tables.size(), 1u);
   ASSERT_EQ(tables[0].size(), 2u);
   EXPECT_EQ(tables[0][1].id, 0);
   EXPECT_EQ(tables[0][1].values, std::vector<double>({0.0, 0.0}));
}

TEST(IronLossFiles, TotalRowStandsWithoutAnyLossMaterial) {
   ScratchDirectory dir;
   IRON_RUN r = short_cycle();
   r.loss_kind = 0;
   const OUTCOME o = run(dir, r);
   ASSERT_EQ(o.failure, "");
   const auto tables = loss_tables(o.listing);
   ASSERT_EQ(tables.size(), 1u);
   ASSERT_EQ(tables[0].size(), 1u);
   EXPECT_EQ(tables[0][0].id, 0);
}

// Reversal values repeat on a waveform of three levels; the loop count
// must neither run past its list nor lose the run.
TEST(IronLossFiles, QuantisedWaveformEndsWithFiniteLosses) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.N = 32;
   r.print_switch = 2;
   // Adding 0.5 before floor rounds to the nearest of -1, 0 and 1. At 45 degrees 0.9 * 1.13 + 0.5
   // gives 1, at 90 degrees 0.9 * 0.4 + 0.5 = 0.86 gives 0, and at 135 degrees it is 1 again, so
   // the same peak is reached twice in a half cycle.
   r.wave = "floor(0.9*(sin(2*PI*50*t)+0.6*sin(6*PI*50*t))+0.5)";
   const OUTCOME o = run(dir, r);
   ASSERT_EQ(o.failure, "");
   const auto tables = loss_tables(o.listing);
   ASSERT_EQ(tables.size(), 1u);
   for (double v : tables[0][0].values) EXPECT_TRUE(std::isfinite(v) && v > 0.0);
}

// ---- refused input ------------------------------------------------------------

struct BAD_CASE {
   const char *name;
   void (*edit)(IRON_RUN &);
   const char *message;
};

// Only the start of the message, so the cases do not pin the number of the refused card.
const char *const CARD_ERROR = "Error in card No.";

const BAD_CASE bad_cases[] = {
    {"no coefficient card", [](IRON_RUN &r) { r.loss_card = ""; }, CARD_ERROR},
    {"zero density", [](IRON_RUN &r) { r.loss_card = "0 0 5e-5 2e-2"; }, CARD_ERROR},
    {"negative Ke", [](IRON_RUN &r) { r.loss_card = "0 7650 -5e-5 2e-2"; }, CARD_ERROR},
    {"zero Kh", [](IRON_RUN &r) { r.loss_card = "0 7650 5e-5 0"; }, CARD_ERROR},
    {"zero Kh(Z)",
     [](IRON_RUN &r) {
        // Loss kind 2 takes seven numbers: coordinate, density, Ke and Kh along x, Ke and Kh along
        // y, and Kh along z. Only the last one is bad here.
        r.loss_kind = 2;
        r.loss_card = "0 7650 5e-5 2e-2 5e-5 2e-2 0";
     },
     CARD_ERROR},
    {"zero frequency", [](IRON_RUN &r) { r.bmax_card = "0 2 2 2"; }, CARD_ERROR},
    {"negative exponent", [](IRON_RUN &r) { r.bmax_card = "50 2 -1 2"; }, CARD_ERROR},
    {"unknown coordinate", [](IRON_RUN &r) { r.loss_card = "5 7650 5e-5 2e-2"; },
     "**** Coordinate ID 5 is not found. *******\n"},
    {"one-step cycle",
     [](IRON_RUN &r) {
        // The method of switch 2 works on the rate of change between steps, which a single step
        // does not have.
        r.print_switch = 2;
        r.N = 1;
     },
     "**** IRON_LOSS 2 needs a cycle of at least two steps. Job stops.\n"},
};

TEST(IronLossFiles, RefusedInputStopsWithItsMessage) {
   for (const BAD_CASE &c : bad_cases) {
      SCOPED_TRACE(c.name);
      ScratchDirectory dir;
      IRON_RUN r = short_cycle();
      c.edit(r);
      const OUTCOME o = run(dir, r);
      // Searching backwards from position 0 tests for a prefix. 256 is the wait status of exit
      // code 1, which sits in the high byte, so death by a signal would not match.
      EXPECT_EQ(o.failure.rfind("status 256", 0), 0u) << o.failure;
      // On failure the last 600 characters are shown; the size test keeps the unsigned subtraction
      // from wrapping on a shorter text.
      EXPECT_NE(o.check.find(c.message), std::string::npos) << o.check.substr(o.check.size() > 600 ? o.check.size() - 600 : 0);
   }
}

}  // namespace
