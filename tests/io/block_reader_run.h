// io/block_reader_run.h
// What the tests of the block readers of the control input share: a reader
// run in a child on a small control input, the settings it leaves printed
// to standard output, and the two ways a block ends -- read through, the
// card error.
#ifndef ZENDREL_TESTS_IO_BLOCK_READER_RUN_H
#define ZENDREL_TESTS_IO_BLOCK_READER_RUN_H

#include <cstdio>
#include <functional>
#include <string>

#include "io/card_input.h"
#include "utility/files.h"

// Runs body (which sets the switches of its case and calls the reader) on
// the control input text; when the body returns, "cards = N" with the card
// count of the control input goes to standard output, after whatever the
// body printed itself.
inline CardRun run_block_reader(const std::string &text, const std::function<void()> &body) {
   return run_cards_in_child(text, [&](_FFILE *input) {
      body();
      printf("cards = %d\n", input->card_count);
   });
}

// The reader returned: its echo is the whole check file, and what it left
// (printed by the body, then the card count) is the whole standard output.
inline void expect_read_through(const CardRun &run, const std::string &check,
                                const std::string &left, int cards) {
   EXPECT_EQ(run.child.status, 0) << run.child.err << run.check;
   EXPECT_EQ(run.child.err, "");
   EXPECT_EQ(run.check, check);
   EXPECT_EQ(run.child.out, left + "cards = " + std::to_string(cards) + "\n");
}

// One case of a block reader, for tables of cases: the control input, the
// body that sets the case's switches, calls the reader and prints what it
// left, and the expected end. For READ_THROUGH `what` is what the body
// prints and `cards` the card count; for CARD_ERROR `cards` is the number of the refused card. `check` is
// the whole check file of a read-through, else what precedes the stop.
enum BLOCK_END { READ_THROUGH, CARD_ERROR };

struct BlockCase {
   const char           *name;
   std::string           input;
   std::function<void()> body;
   BLOCK_END             end;
   std::string           check;
   std::string           what;
   int                   cards;
};

inline void expect_block_case(const BlockCase &c) {
   SCOPED_TRACE(c.name);
   const CardRun run = run_block_reader(c.input, c.body);
   switch (c.end) {
      case READ_THROUGH: expect_read_through(run, c.check, c.what, c.cards); break;
      case CARD_ERROR: expect_card_error(run, c.check, c.cards); break;
   }
}

#endif
