// The field reader of foreign mesh files: empty fields between commas,
// records running over lines, the current-line-only probe, lines far longer
// than any fixed buffer, and a file that ends while fields are still asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/free_format.h"

namespace {

// The reader functions take no file argument; they work on the file last given to freeFormatInit.
// Hence only one TextFile should be in use at a time, and tests put each in its own block. The
// rewind is also needed to switch the stream from writing to reading.
struct TextFile {
   FILE *f;
   explicit TextFile(const std::string &text) : f(tmpfile()) {
      fputs(text.c_str(), f);
      rewind(f);
      freeFormatInit(f);
   }
   ~TextFile() { fclose(f); }
};

}  // namespace

TEST(FreeFormat, EmptyFieldsOnlyBetweenAdjacentCommas) {
   {
      TextFile in("1,,3\n");
      EXPECT_EQ(freeFormatReadInt(), 1);
      EXPECT_EQ(freeFormatReadInt(), 0);
      EXPECT_EQ(freeFormatReadInt(), 3);
   }
   {
      TextFile in("1, ,3\n,7\n");
      EXPECT_EQ(freeFormatReadInt(), 1);
      // Commas with a blank between them act as one separator, so no 0 is returned here, unlike
      // for "1,,3".
      EXPECT_EQ(freeFormatReadInt(), 3);
      EXPECT_EQ(freeFormatReadInt(), 7);   // a comma opening a line is no field
   }
}

TEST(FreeFormat, RecordsRunOverLinesAndNumbersConvert) {
   TextFile in("  12  x\r\n\n-3.5D2 , 1.0E-3\n7abc\n");
   EXPECT_EQ(freeFormatReadInt(), 12);
   EXPECT_STREQ(freeFormatReadString(), "x");
   // The Fortran exponent D is read like E: -3.5D2 is -350.
   EXPECT_DOUBLE_EQ(freeFormatReadDouble(), -350.0);
   EXPECT_DOUBLE_EQ(freeFormatReadDouble(), 1.0e-3);
   EXPECT_EQ(freeFormatReadInt(), 7);
   // The empty second line is counted as well.
   EXPECT_EQ(freeFormatLineNo(), 4);
   EXPECT_FALSE(freeFormatAtEnd());
}

TEST(FreeFormat, CheckEndLooksAtTheCurrentLineOnly) {
   TextFile in("CHEXA,9,3,1,2\n+E9,27\n");
   ASSERT_NE(freeFormatReadLine(), nullptr);
   EXPECT_STREQ(freeFormatReadString(), "CHEXA");
   for (int expected : {9, 3, 1, 2}) EXPECT_EQ(freeFormatReadInt(), expected);
   EXPECT_STREQ(freeFormatReadString_CheckEnd(), "");
   EXPECT_EQ(freeFormatLineNo(), 1);
   // Reset goes back to the start of the current line, not of the file.
   freeFormatReset();
   EXPECT_STREQ(freeFormatReadString_CheckEnd(), "CHEXA");
   EXPECT_STREQ(freeFormatReadString_CheckEnd(), "9");
}

TEST(FreeFormat, LongLinesStayWhole) {
   std::string line = "CHEXA";
   for (int i = 1; i <= 30; i++) line += "," + std::to_string(100000 + i);
   // Five letters and 30 fields of seven characters give 215.
   ASSERT_GT(line.size(), 150u);
   TextFile in(line + "\nENDDATA\n");
   EXPECT_STREQ(freeFormatReadString(), "CHEXA");
   for (int i = 1; i <= 30; i++) EXPECT_EQ(freeFormatReadInt(), 100000 + i);
   EXPECT_STREQ(freeFormatReadString(), "ENDDATA");

   char card[CONVERTER_CARD_SIZE];
   set_card_text(card, line);
   // The card buffer takes the first 99 characters; the rest is cut.
   EXPECT_EQ(std::string(card), line.substr(0, 99));
}

TEST(FreeFormat, FieldsAfterTheEndAreEmptyAndNeverHang) {
   TextFile in("5\n\n");
   // The end is noticed only by asking for a field that is not there, which gives 0.
   EXPECT_EQ(freeFormatReadInt(), 5);
   EXPECT_EQ(freeFormatReadInt(), 0);
   EXPECT_TRUE(freeFormatAtEnd());
   EXPECT_DOUBLE_EQ(freeFormatReadDouble(), 0.0);
   EXPECT_EQ(freeFormatReadLine(), nullptr);
}
