// io/card_input.h
// What the card-reader tests share: a control input "input" written into a
// scratch run directory, the check file open and the reader echoing to it,
// and the exact form of a stop.
#ifndef ZENDREL_TESTS_IO_CARD_INPUT_H
#define ZENDREL_TESTS_IO_CARD_INPUT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_support.h"
#include "utility/ZDLIO.h"
#include "utility/files.h"

// Opens text as the control input "input" of dir, with "check" open for
// writing and set as the reader's check stream.
inline _FFILE *open_card_input(const ScratchDirectory &dir, const std::string &text) {
   run_directory = dir.path().c_str();
   open_files();
   write_whole_file(dir.file("input"), text);
   ffile_open(ffile_control_input, "r");
   ZDLIO::setCheckFile(check_stream());
   return ffile_control_input;
}

// Closes what open_card_input opened and gives the check file's text.
inline std::string close_card_input(const ScratchDirectory &dir) {
   ffile_close(ffile_control_input);
   ffile_close(ffile_check);
   ZDLIO::setCheckFile(nullptr);
   run_directory = "";
   return read_whole_file(dir.file("check"));
}

struct CardRun {
   ChildResult child;
   std::string check;
};

// Runs body on the control input text in a child, where a stop may end it.
inline CardRun run_cards_in_child(const std::string &text,
                                  const std::function<void(_FFILE *)> &body) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] { body(open_card_input(dir, text)); });
   return {child, read_whole_file(dir.file("check"))};
}

inline const char *exception_line() { return "exception error occured!! no.= 1\n"; }

// The card error: the check file holds what came before, the message with
// the card number and "input", and the exception line; standard error only
// the exception line.
inline void expect_card_error(const CardRun &run, const std::string &check_before, int card_no) {
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.out, "job is finished\n");
   const std::string message =
       "Error in card No." + std::to_string(card_no) + " in file input\n Job stops.\n";
   EXPECT_EQ(run.child.err, message + exception_line());
   EXPECT_EQ(run.check, check_before + message + exception_line());
}

#endif
