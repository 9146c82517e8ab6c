// The helpers of the text-card readers: switch fields, the start and end
// lines of a file in the check file, the comment-skipping line reader, the
// end-of-file test and the card-error stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/card_input.h"
#include "utility/ZDLIO.h"
#include "utility/input_check.h"

TEST(InputCheck, OnlyZeroAndOneAreSwitchValues) {
   static const struct {
      int v, is_switch;
   } cases[] = {{-1, 0}, {0, 1}, {1, 1}, {2, 0}};
   for (const auto &c : cases) EXPECT_EQ(isswitch(c.v), c.is_switch) << c.v;
}

TEST(InputCheck, StartAndEndLinesFrameTheCardsOfAFile) {
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, "1\n* c\n2\n");
   f->card_count = 9;
   text_file_read_start(f);
   EXPECT_EQ(f->card_count, 0);
   int a;
   ZDLIO::readInputFile(f, "", "%d", &a);
   ZDLIO::readInputFile(f, "", "%d", &a);
   text_file_read_end(f);
   // The end line is on disk before the file is closed.
   EXPECT_EQ(read_whole_file(dir.file("check")),
             "* File input start. *\n1\n2\n\n* File input end *  3 cards are read.\n\n\n");
   close_card_input(dir);
}

TEST(InputCheck, FgetsPassesOverCommentLines) {
   ScratchDirectory dir;
   const std::string long_comment = "*" + std::string(100, 'c') + "\n";
   write_whole_file(dir.file("cards"), "*a\n* b\n" + long_comment + "1 2 3\n*\n");
   FILE *stream = fopen(dir.file("cards").c_str(), "r");
   char line[16];
   EXPECT_EQ(FGETS(line, sizeof line, stream), line);
   EXPECT_STREQ(line, "1 2 3\n");
   EXPECT_EQ(FGETS(line, sizeof line, stream), nullptr);
   fclose(stream);
}

TEST(InputCheck, EndOfFileIsSeenOnceReadingPassesIt) {
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, "1\n");
   EXPECT_EQ(text_file_eof(f), 0);
   char line[8];
   EXPECT_NE(fgets(line, sizeof line, f->stream), nullptr);
   EXPECT_EQ(fgets(line, sizeof line, f->stream), nullptr);
   EXPECT_EQ(text_file_eof(f), 1);
   close_card_input(dir);
}

TEST(InputCheck, CardErrorNamesCardAndFileInTheCheckFileOnly) {
   const CardRun run = run_cards_in_child("", [](_FFILE *f) {
      f->card_count = 4;
      card_error(f);
   });
   expect_card_error(run, "", 4);
}
