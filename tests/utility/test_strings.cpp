// String helpers: case-blind comparison, digit test, word scanners, the
// tolerant number reader and the line-end cutter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "utility/strings.h"

// Drives the string helpers with short literals and compares both the returned value and the text
// written to the caller's buffer. The word scanners and my_itoa keep state between calls, so their
// tests depend on the order of the calls; the other helpers are checked one independent case at a
// time.
TEST(Strings, CaseBlindComparison) {
   static const struct {
      const char *a, *b;
      int n, equal, equal_n;
   } cases[] = {
      {"End", "END", 3, 1, 1},  {"END", "ENDS", 3, 0, 1}, {"", "", 1, 1, 1},
      {"FORCX1", "forc", 4, 0, 1}, {"FORCX1", "forc", 5, 0, 0}, {"ab", "ab", 10, 1, 1},
      {"abc", "xyz", 0, 0, 1},  {"abc", "xyz", -3, 0, 1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.a) + "/" + c.b);
      EXPECT_EQ(equal_string(c.a, c.b), c.equal);
      // Only the first n characters count: FORCX1 and forc agree for 4, but at 5 the X meets the
      // end of forc. A count past both ends stops there, and zero or less compares nothing and
      // gives 1.
      EXPECT_EQ(equal_n_string(c.a, c.b, c.n), c.equal_n);
   }
}

TEST(Strings, IsIntegerTakesDigitsOnly) {
   static const struct {
      const char *text;
      long value;
   } cases[] = {{"123", 123}, {"-5", 0}, {"12a", 0}, {"1.0", 0}, {"", 0}, {" 7", 0},
                {"007", 7},   {"99999999999999999999999", 0}};
   // A sign, point, letter or blank gives 0, and so does a number too large for a long. Leading
   // zeros are still decimal.
   for (const auto &c : cases) EXPECT_EQ(isinteger(c.text), c.value) << c.text;
}

TEST(Strings, TolerantNumbers) {
   static const struct {
      const char *text;
      double value;
   } cases[] = {
      {"1.5D3", 1500},  {"1.5-3", 0.0015}, {"3.5+2", 350},    {"-2.0", -2.0},
      {"1.0E-3", 0.001}, {"1 234.5", 1234.5}, {"2.5d-02", 0.025}, {" -4.5e+1", -45},
      {"abc", 0},       {"", 0},           {"7", 7},
   };
   // D works as an exponent letter, and a sign after digits starts an exponent by itself: 1.5-3 is
   // 0.0015. Blanks between digits are skipped, and text without a number gives 0.
   for (const auto &c : cases) EXPECT_DOUBLE_EQ(my_atof(c.text), c.value) << c.text;
}

TEST(Strings, LongNumberTextIsReadWhole) {
   // The first 55 characters hold only zeros and the point, so a reader that cut the text there
   // would return 0.
   const std::string sixty = "0." + std::string(53, '0') + "12345";
   ASSERT_EQ(sixty.size(), 60u);
   EXPECT_DOUBLE_EQ(my_atof(sixty.c_str()), 1.2345e-54);
}

TEST(Strings, WordScanRemembersItsPlace) {
   const char line[] = "  A  BC\n D";
   char word[8];
   // A 1 starts at the beginning of the line, a 0 goes on after the last word.
   EXPECT_EQ(get_next_string(nullptr, 1, line, word, sizeof word), 1);
   EXPECT_STREQ(word, "A");
   EXPECT_EQ(get_next_string(nullptr, 0, line, word, sizeof word), 1);
   EXPECT_STREQ(word, "BC");
   // This scanner stops at the line end, so D is not reached.
   EXPECT_EQ(get_next_string(nullptr, 0, line, word, sizeof word), 0);

   // The second scanner treats line ends as blanks and keeps its own place.
   EXPECT_EQ(get_next_string2(1, line, word, sizeof word), 1);
   EXPECT_EQ(get_next_string2(0, line, word, sizeof word), 1);
   EXPECT_EQ(get_next_string2(0, line, word, sizeof word), 1);
   EXPECT_STREQ(word, "D");
   EXPECT_EQ(get_next_string2(0, line, word, sizeof word), 0);
}

TEST(Strings, LongWordIsCutToItsBuffer) {
   char word[5];
   // Five bytes take four letters and the terminator. The rest of the long word is dropped, not
   // returned as the next word.
   EXPECT_EQ(get_next_string2(1, "abcdefgh next", word, sizeof word), 1);
   EXPECT_STREQ(word, "abcd");
   EXPECT_EQ(get_next_string2(0, "", word, sizeof word), 1);   // the place is kept
   EXPECT_STREQ(word, "next");
}

TEST(Strings, ChompCutsTheLineEnd) {
   // The result does not tell whether the output is empty: a leading line feed gives 0, a leading
   // carriage return gives 1, both with empty text.
   static const struct {
      const char *from, *to;
      int result;
   } cases[] = {{"user1\r\n", "user1", 1}, {"user1\n", "user1", 1}, {"plain", "plain", 1},
                {"", "", 0},               {"\nrest", "", 0},       {"\rrest", "", 1}};
   for (const auto &c : cases) {
      char to[32];
      EXPECT_EQ(chomp(c.from, to), c.result) << c.from;
      EXPECT_STREQ(to, c.to);
   }
}

TEST(Strings, ItoaSharesOneBuffer) {
   const char *first = my_itoa(-42);
   EXPECT_STREQ(first, "-42");
   // The same address comes back and the earlier text is overwritten, so a caller must use or copy
   // a result before the next call.
   EXPECT_EQ(my_itoa(2147483647), first);
   EXPECT_STREQ(first, "2147483647");
}
