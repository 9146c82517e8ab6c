// The card reader on small input files: conversions and what the check file
// shows, the stops of faulty cards with their card numbers, keyword-led and
// single-word cards, counted lists in both forms, and the stops that guard
// against misuse by the calling code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io/card_input.h"
#include "utility/ZDLIO.h"

using ZDLIO::no_check;
using ZDLIO::readInputFile;
using ZDLIO::readNInputsFile;

// ---- single cards ------------------------------------------------------------

static std::string show(double v) {
   // Numbers of any arithmetic type arrive here as double, and %g prints them without trailing
   // zeros, so 2500.0 shows as 2500 and infinity as inf.
   char text[64];
   snprintf(text, sizeof text, "%g", v);
   return text;
}

// Shared by the cases of the table below, so the test can put it in front of the expected echo. It
// ends in a line feed because the echoed line has to start on its own line.
static const char header[] = "* A * B * C *\n";

// One row of the conversion table. The lambdas capture nothing, so they convert to the plain
// function pointer and the table can be static.
struct ConvertedCard {
   const char *name;
   const char *input;
   std::string (*read)(_FFILE *);   // reads one card and shows what it stored
   const char *stored;
   // Comment lines count too: the first row reads one comment and one card and expects 2, although
   // its echo holds the card alone.
   int         card_count;
   const char *echo;                // what follows the header in the check file
};

// Destinations start from values such as -1 or "old" that differ from the expected result, so one
// that is left unwritten shows up in the stored text.
static const ConvertedCard converted_cards[] = {
   {"comment is counted, not echoed", "  * titles\n1 2\n",
    [](_FFILE *f) {
       int a = -1, b = -1;
       readInputFile(f, header, "%d %d", &a, &b);
       return show(a) + " " + show(b);
    },
    "1 2", 2, "1 2\n"},
   {"trailing text after an int", "12abc 1.5\n",
    [](_FFILE *f) {
       // Fields are split at white space first: 12abc gives 12 and its tail is dropped, not passed
       // on to b. By the same rule 1.5 read with %d stops at the point and gives 1.
       int a = -1, b = -1;
       readInputFile(f, header, "%d %d", &a, &b);
       return show(a) + " " + show(b);
    },
    "12 1", 1, "12abc 1.5\n"},
   {"missing fields read as 0 and empty", "7\r\n",
    [](_FFILE *f) {
       // The line holds one field for three destinations. The other two must be overwritten with 0
       // and an empty text, and the carriage return must count as white space, not as a text
       // field, while the echo keeps it.
       int a = -1;
       double x = -1.0;
       char s[8] = "old";
       readInputFile(f, header, "%d %lf %s", &a, &x, s);
       return show(a) + " " + show(x) + " '" + s + "'";
    },
    "7 0 ''", 1, "7\r\n"},
   {"hexadecimal and infinity", "0x1p3 inf\n",
    [](_FFILE *f) {
       // 0x1p3 is hexadecimal 1 times 2 to the power 3, that is 8. A written inf is accepted,
       // unlike 1e400 in the faulty cards, which overflows.
       double x = 0.0, y = 0.0;
       readInputFile(f, header, "%lf %lf", &x, &y);
       return show(x) + " " + show(y);
    },
    "8 inf", 1, "0x1p3 inf\n"},
   {"blank line into a text runs the check", "   \t \n",
    [](_FFILE *f) {
       char s[8] = "old";
       bool checked = false;
       // The lambda returns the value it assigns, so it records that it ran and lets the card
       // pass. A blank line is accepted for a text, whereas the same line stops a number.
       readInputFile(f, header, "%s", [&] { return checked = true; }, s);
       return std::string("'") + s + "' " + (checked ? "checked" : "unchecked");
    },
    "'' checked", 1, "   \t \n"},
   {"percent signs are echoed as they are", "100% %s%n%d\n",
    [](_FFILE *f) {
       // The second word holds conversion letters, and %n would store through a pointer if the
       // line were ever used as a printf format. The echo has to treat the line as data.
       char a[16], b[16], c[16] = "old";
       readInputFile(f, header, "%s %s %s", a, b, c);
       return std::string(a) + "|" + b + "|" + c;
    },
    "100%|%s%n%d|", 1, "100% %s%n%d\n"},
   {"fields beyond the destinations are ignored", "4 5 6\n",
    [](_FFILE *f) {
       int a = -1;
       // More conversions than destinations is allowed and the surplus is ignored; the reverse
       // stops the job, as the misuse test shows.
       readInputFile(f, header, "%d %d %d", &a);
       return show(a);
    },
    "4", 1, "4 5 6\n"},
   {"width, long and float conversions", " 3\t4.25  0.5 \n",
    [](_FFILE *f) {
       int a = -1;
       double x = -1.0;
       float y = -1.0f;
       // The width and precision in %5.2lf have no effect on the stored value, 4.25. The values
       // 4.25 and 0.5 are exact in binary, so the float shows the same digits as a double would.
       readInputFile(f, header, "%ld %5.2lf %f", &a, &x, &y);
       return show(a) + " " + show(x) + " " + show(y);
    },
    "3 4.25 0.5", 1, " 3\t4.25  0.5 \n"},
   {"shared temporaries and a text reached by address", "-5 2.5e3 coil\n",
    [](_FFILE *f) {
       // The text is given here as &STR, where other cases pass the text itself; both forms must
       // reach the same characters.
       readInputFile(f, header, "%d %lf %s", &i1, &r12, &STR);
       return show(i1) + " " + show(r12) + " " + STR;
    },
    "-5 2500 coil", 1, "-5 2.5e3 coil\n"},
   {"a double into an int is cut toward zero", "-2.7 3\n",
    [](_FFILE *f) {
       int a = 0;
       double x = 0.0;
       // The conversion decides how the field is parsed and the destination's type how it is
       // stored: -2.7 is parsed whole as a double, then cut to -2.
       readInputFile(f, header, "%lf %d", &a, &x);
       return show(a) + " " + show(x);
    },
    "-2 3", 1, "-2.7 3\n"},
   {"a check over the stored values", "2 3\n",
    [](_FFILE *f) {
       int a = 0, b = 0;
       // The check captures a and b by reference. Both start at 0, where a < b is false, so the
       // card passes only if the check runs after 2 and 3 are stored.
       readInputFile(f, header, "%d %d", [&] { return a < b; }, &a, &b);
       return show(a) + " " + show(b);
    },
    "2 3", 1, "2 3\n"},
};

TEST(CardReader, ConvertsACardAndEchoesHeaderAndLine) {
   for (const auto &c : converted_cards) {
      SCOPED_TRACE(c.name);
      // A new directory for each row keeps the check file of one case out of the next.
      ScratchDirectory dir;
      _FFILE *f = open_card_input(dir, c.input);
      EXPECT_EQ(c.read(f), c.stored);
      EXPECT_EQ(f->card_count, c.card_count);
      EXPECT_EQ(close_card_input(dir), std::string(header) + c.echo);
   }
}

// Covers the call with and without a check argument, which stands between the format and the
// destinations. The second call overwrites a, so the value 2 shows that it moved on to the next
// line.
TEST(CardReader, ReadIsTrueAndTheEmptyHeaderWritesNothing) {
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, "1\n2\n");
   int a = 0;
   EXPECT_TRUE(readInputFile(f, "", "%d", &a));
   EXPECT_TRUE(readInputFile(f, "", "%d", no_check, &a));
   EXPECT_EQ(a, 2);
   EXPECT_EQ(close_card_input(dir), "1\n2\n");
}

// A line is taken in pieces of at most 2000 characters, and each piece counts as a card: 2500
// letters give 2000 and then 500. The line feed belongs to the second piece, so the first echo
// ends without one.
TEST(CardReader, LineLongerThan2000CharactersIsTwoCards) {
   const std::string word(2500, 'w');
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, word + "\n");
   readInputFile(f, "", "%s", STR);
   EXPECT_EQ(strlen(STR), 2000u);
   readInputFile(f, "", "%s", STR);
   EXPECT_EQ(strlen(STR), 500u);
   EXPECT_EQ(f->card_count, 2);
   EXPECT_EQ(close_card_input(dir), word + "\n");   // the two echoes rejoin the line
}

// One row of the table of stops. The reader is expected to end the process, so these functions run
// in a child and what they store is not looked at.
struct FaultyCard {
   const char *name;
   const char *input;
   void (*read)(_FFILE *);
   const char *check_before;   // what the check file shows before the message
   // Counts comment lines as well, and stays at the last line read when the file ends: 0 for an
   // empty file, 2 after two comments.
   int         card_no;
};

static void read_int(_FFILE *f) {
   int a = 0;
   readInputFile(f, "* N *\n", "%d", &a);
}
static void read_double(_FFILE *f) {
   double x = 0.0;
   readInputFile(f, "* X *\n", "%lf", &x);
}

// The limits are tested one step outside: 2147483648 and -2147483649 lie just beyond the 32-bit
// range. The check text holds the header and the faulty line because both are echoed before the
// conversion fails.
static const FaultyCard faulty_cards[] = {
   {"blank line into a number", "   \n", read_int, "* N *\n   \n", 1},
   {"letters into an int", "abc\n", read_int, "* N *\nabc\n", 1},
   {"int above 32 bits", "2147483648\n", read_int, "* N *\n2147483648\n", 1},
   {"int below 32 bits", "-2147483649\n", read_int, "* N *\n-2147483649\n", 1},
   {"sign without digits", "+\n", read_int, "* N *\n+\n", 1},
   {"double underflow", "1e-400\n", read_double, "* X *\n1e-400\n", 1},
   {"double overflow", "1e400\n", read_double, "* X *\n1e400\n", 1},
   {"double into an int beyond its range", "3e9\n",
    [](_FFILE *f) {
       int a = 0;
       // 3e9 is a valid double but larger than 2147483647, so it is the store into the int that
       // must refuse it; cutting toward zero applies to values within the range.
       readInputFile(f, "* N *\n", "%lf", &a);
    },
    "* N *\n3e9\n", 1},
   {"second field fails", "1 x\n",
    [](_FFILE *f) {
       int a = 0;
       double x = 0.0;
       readInputFile(f, "* N * X *\n", "%d %lf", &a, &x);
    },
    "* N * X *\n1 x\n", 1},
   {"word longer than its text", "abcdefghijklmnopqrstuvwxyz0123456789ABCD\n",
    [](_FFILE *f) {
       // The array holds 31 characters and the terminator; the word has 26 + 10 + 4 = 40.
       char name[32];
       readInputFile(f, "* NAME *\n", "%s", name);
    },
    "* NAME *\nabcdefghijklmnopqrstuvwxyz0123456789ABCD\n", 1},
   {"word longer than a text from CALLOC", "abcdefgh\n",
    [](_FFILE *f) {
       std::vector<char> name(8);
       // A bare pointer carries no size, so text_destination passes it along. The eight letters
       // would need nine bytes with the terminator, one more than there are.
       readInputFile(f, "* NAME *\n", "%s", ZDLIO::text_destination(name.data(), name.size()));
    },
    "* NAME *\nabcdefgh\n", 1},
   {"check fails", "5\n",
    [](_FFILE *f) {
       int a = 0;
       // The conversion succeeds here; the stop comes from the check, since 5 < 3 is false.
       readInputFile(f, "* N *\n", "%d", [&] { return a < 3; }, &a);
    },
    "* N *\n5\n", 1},
   {"fifth line faulty after three comments", "* c\n1\n* c\n  * c\nabc\n",
    [](_FFILE *f) {
       read_int(f);
       read_int(f);
    },
    "* N *\n1\n* N *\nabc\n", 5},
   {"end of file", "", read_int, "* N *\n", 0},
   {"end of file after comments", "* c\n*\n", read_int, "* N *\n", 2},
};

TEST(CardReader, FaultyCardStopsWithItsNumber) {
   for (const auto &c : faulty_cards) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_cards_in_child(c.input, c.read);
      expect_card_error(run, c.check_before, c.card_no);
   }
}

// The format is reduced to one letter per conversion: i for %d and %ld, d for %lf, f for %f, s for
// %s. Width and precision are dropped.
TEST(CardReader, FormatLetters) {
   static const struct {
      const char *format;
      const char *letters;
   } cases[] = {
      {"%d %d %lf %d", "iidi"}, {"%s %d %lf", "sid"}, {"%ld", "i"},
      {"%5.2lf", "d"},          {"%f %lf", "fd"},     {"", ""},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.format);
      // Set to a value other than 0 so that the comparison below shows _setfmt resetting it.
      ZDLIO::i_ = 3;
      ZDLIO::_setfmt(c.format);
      EXPECT_STREQ(ZDLIO::fmt_, c.letters);
      EXPECT_EQ(ZDLIO::i_, 0);
   }
}

// These stops come from a wrong call, not from a wrong card, and have their own message. The line
// is read and echoed before the mismatch is reported, hence card No.1 and the echo in front of the
// message.
TEST(CardReader, MisuseByTheCallerStopsWithoutReadingOutOfRange) {
   static const struct {
      const char *name;
      void (*read)(_FFILE *);
      const char *what;
   } cases[] = {
      {"format shorter than the destinations",
       [](_FFILE *f) {
          int a = 0, b = 0;
          readInputFile(f, "", "%d", &a, &b);
       },
       "the format has fewer conversions than the card has destinations"},
      {"text conversion into a number",
       [](_FFILE *f) {
          int a = 0;
          readInputFile(f, "", "%s", &a);
       },
       "a %s conversion has a number for destination"},
      {"number conversion into a text",
       [](_FFILE *f) {
          char s[8];
          readInputFile(f, "", "%d", s);
       },
       "a numeric conversion has a text for destination"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_cards_in_child("1 2\n", c.read);
      const std::string message = std::string("*** card reader: ") + c.what +
                                  " (card No.1 in file input). Job stops.\n" + exception_line();
      EXPECT_EQ(run.child.status, 1);
      EXPECT_EQ(run.child.err, message);
      // The same text goes to the error stream and to the check file, where it follows the echo.
      EXPECT_EQ(run.check, "1 2\n" + message);
   }
}

// ---- keyword-led and single-word cards ------------------------------------------

TEST(CardReader, KeywordLedCardIsConvertedFromItsFirstField) {
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, "* c\n  COIL  3 2.5\n");
   char keyword[16];
   // Takes the next card, copies its first word to keyword and leaves the complete line in BUF for
   // a later conversion, once the caller knows from the keyword which format applies.
   EXPECT_TRUE(ZDLIO::readInputFileLine(f, keyword));
   EXPECT_STREQ(keyword, "COIL");
   EXPECT_STREQ(ZDLIO::BUF, "  COIL  3 2.5\n");
   EXPECT_EQ(f->card_count, 2);

   fputs("* KEY * N * X *\n", ZDLIO::checkfout_);
   fputs(ZDLIO::BUF, ZDLIO::checkfout_);
   // The call below has no format argument, so the format must be set first. BUF must also still
   // hold the keyword line, so no other card may be read in between.
   ZDLIO::_setfmt("%s %d %lf");
   char name[16];
   int n = 0;
   double x = 0.0;
   // Conversion starts again at the first field, so the keyword needs a destination of its own. If
   // it started after COIL, the 3 would land in name and the check n == 3 would fail.
   EXPECT_TRUE(ZDLIO::_readInputFile(f, "", "", [&] { return n == 3; }, name, &n, &x));
   EXPECT_STREQ(name, "COIL");
   EXPECT_EQ(x, 2.5);
   // Reading the keyword line echoed nothing: the check file holds what the caller wrote.
   EXPECT_EQ(close_card_input(dir), "* KEY * N * X *\n  COIL  3 2.5\n");
}

// What is echoed is the stored word and a line feed, not the line as read: the leading blanks, the
// trailing blank and the carriage return are gone.
TEST(CardReader, SingleStringWritesHeaderWordAndLineFeed) {
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, "* c\n  word \r\n");
   char value[8];
   EXPECT_TRUE(ZDLIO::readInputFileSingleString(f, "* NAME *\n", value));
   EXPECT_STREQ(value, "word");
   EXPECT_EQ(close_card_input(dir), "* NAME *\nword\n");
}

// The expected check text before the message is empty: neither the header nor the line is written
// when the word is refused.
TEST(CardReader, KeywordAndSingleStringStops) {
   static const struct {
      const char *name;
      const char *input;
      void (*read)(_FFILE *);
      int card_no;
   } cases[] = {
      {"two words", "one two\n",
       [](_FFILE *f) {
          char value[8];
          ZDLIO::readInputFileSingleString(f, "* NAME *\n", value);
       },
       1},
      {"single word too long", "* c\nlongword\n",
       [](_FFILE *f) {
          // Eight letters do not fit in eight bytes because of the terminator. The comment line
          // before the card makes this card number 2.
          char value[8];
          ZDLIO::readInputFileSingleString(f, "* NAME *\n", value);
       },
       2},
      {"keyword too long", "KEYWORDS 1\n",
       [](_FFILE *f) {
          char keyword[8];
          ZDLIO::readInputFileLine(f, keyword);
       },
       1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      expect_card_error(run_cards_in_child(c.input, c.read), "", c.card_no);
   }
}

// End of file has a different outcome here than in readInputFile, which reports a card error:
// these two calls print that the job is finished, report insufficient input and still exit with
// status 1.
TEST(CardReader, EndOfFileWhileWaitingForACardIsInsufficientInput) {
   for (const char *input : {"", "* only a comment\n"}) {
      SCOPED_TRACE(input);
      // The unary plus turns each lambda into a function pointer; without it the two elements
      // would have different types and the braced list could not be deduced.
      for (const auto read : {+[](_FFILE *f) {
                                 char keyword[8];
                                 ZDLIO::readInputFileLine(f, keyword);
                              },
                              +[](_FFILE *f) {
                                 char value[8];
                                 ZDLIO::readInputFileSingleString(f, "* NAME *\n", value);
                              }}) {
         const CardRun run = run_cards_in_child(input, read);
         EXPECT_EQ(run.child.status, 1);
         EXPECT_EQ(run.child.out, "job is finished\n");
         EXPECT_EQ(run.child.err, exception_line());
         EXPECT_EQ(run.check, std::string("input is insufficient.\n") + exception_line());
      }
   }
}

// ---- counted lists -------------------------------------------------------------

static const char twelve_on_two_lines[] = "1 2 3 4 5 6 7 8 9 10\n11 12\n";

// A list of 12 with ten per line may be split as 10 + 2 or stand on one line. Comments between the
// lines are counted but not echoed, so 2 lines of values and 2 comments give a card count of 4.
TEST(CountedList, TwelveValuesTenPerLinePass) {
   static const struct {
      const char *name;
      const char *input;
      int         card_count;
      const char *echo;
   } cases[] = {
      {"10 + 2", twelve_on_two_lines, 2, twelve_on_two_lines},
      {"12 on one line", "1 2 3 4 5 6 7 8 9 10 11 12\n", 1, "1 2 3 4 5 6 7 8 9 10 11 12\n"},
      {"comments between the lines", "* a\n1 2 3 4 5 6 7 8 9 10\n * b\n11 12\n", 4,
       twelve_on_two_lines},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDirectory dir;
      _FFILE *f = open_card_input(dir, c.input);
      int ids[12] = {};
      double xs[12] = {};
      EXPECT_TRUE(readNInputsFile(f, "* IDS *\n", "%d", no_check, 12, ids, 10));
      EXPECT_EQ(f->card_count, c.card_count);
      // Opening the file again puts the reading back at the start for the second pass. The check
      // file carries on, which is why the echo is expected twice and the header, given to the
      // first call alone, once.
      ffile_open(f, "r");
      EXPECT_TRUE(readNInputsFile(f, "", "%lf", no_check, 12, xs, 10));
      for (int k = 0; k < 12; k++) {
         EXPECT_EQ(ids[k], k + 1);
         EXPECT_EQ(xs[k], k + 1.0);
      }
      EXPECT_EQ(close_card_input(dir), std::string("* IDS *\n") + c.echo + c.echo);
   }
}

// As with single cards, the format sets the parsing and the array's type the storing. 2147483647
// is exact in a double; 2.9 and -2.9 are cut to 2 and -2.
TEST(CountedList, ValuesAreStoredInTheArraysType) {
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, "7 -2 2147483647\n2.9 -2.9 1e3\n");
   double from_ints[3];
   int from_doubles[3];
   readNInputsFile(f, "", "%d", no_check, 3, from_ints, 10);
   readNInputsFile(f, "", "%lf", no_check, 3, from_doubles, 10);
   EXPECT_EQ(from_ints[0], 7.0);
   EXPECT_EQ(from_ints[1], -2.0);
   EXPECT_EQ(from_ints[2], 2147483647.0);
   EXPECT_EQ(from_doubles[0], 2);
   EXPECT_EQ(from_doubles[1], -2);
   EXPECT_EQ(from_doubles[2], 1000);
   close_card_input(dir);
}

TEST(CountedList, CheckSeesTheWholeListAndNothingIsReadForNoValues) {
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, "1 2 3\n");
   int values[3] = {};
   int sum_seen = 0;
   // A count of 0 succeeds without touching the file, and the header is not written either: it
   // appears once in the check file although both calls pass it.
   EXPECT_TRUE(readNInputsFile(f, "* H *\n", "%d", no_check, 0, values, 10));
   EXPECT_EQ(f->card_count, 0);
   // The check runs once the list is complete. Run after the first value it would see 1 + 0 + 0 =
   // 1, fail, and stop the job.
   readNInputsFile(
       f, "* H *\n", "%d", [&] { return (sum_seen = values[0] + values[1] + values[2]) == 6; }, 3,
       values, 10);
   EXPECT_EQ(sum_seen, 6);
   EXPECT_EQ(close_card_input(dir), "* H *\n1 2 3\n");
}

// In the 9 + 3 row the first line is already refused, so the second is neither read nor echoed. In
// the 10 + 3 row the last line must hold exactly the 2 values left. The formats %5d and %f are
// refused here after both lines are read, although single cards accept a width and %f.
TEST(CountedList, FaultyListsStop) {
   static const struct {
      const char *name;
      const char *input;
      const char *format;
      int         card_no;
      const char *echo;
   } cases[] = {
      {"9 + 3", "1 2 3 4 5 6 7 8 9\n10 11 12\n", "%d", 1, "1 2 3 4 5 6 7 8 9\n"},
      {"10 + 3", "1 2 3 4 5 6 7 8 9 10\n11 12 13\n", "%d", 2,
       "1 2 3 4 5 6 7 8 9 10\n11 12 13\n"},
      {"end of file", "1 2 3 4 5 6 7 8 9 10\n", "%d", 1, "1 2 3 4 5 6 7 8 9 10\n"},
      {"a width in the format", twelve_on_two_lines, "%5d", 2, twelve_on_two_lines},
      {"a float format", twelve_on_two_lines, "%f", 2, twelve_on_two_lines},
      {"a value that does not convert", "1 2 3 4 5 6 7 8 9 10\n11 x\n", "%d", 2,
       "1 2 3 4 5 6 7 8 9 10\n11 x\n"},
      {"a value beyond the int range", "1 2 3 4 5 6 7 8 9 10\n11 2147483648\n", "%d", 2,
       "1 2 3 4 5 6 7 8 9 10\n11 2147483648\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const char *format = c.format;
      const CardRun run = run_cards_in_child(c.input, [&](_FFILE *f) {
         int values[12];
         readNInputsFile(f, "* IDS *\n", format, no_check, 12, values, 10);
      });
      expect_card_error(run, std::string("* IDS *\n") + c.echo, c.card_no);
   }
}

// The values convert without fault; the stop comes from the second one, as -2 is not above 0.
TEST(CountedList, FailedCheckStops) {
   const CardRun run = run_cards_in_child("1 -2 3\n", [](_FFILE *f) {
      double values[3];
      readNInputsFile(
          f, "", "%lf", [&] { return values[1] > 0.0; }, 3, values, 10);
   });
   expect_card_error(run, "1 -2 3\n", 1);
}

// The last two arguments are the values per line and the values on the first line: 4 first, then
// the remaining 8 on a line that could take 10.
TEST(CountedList, ElementFormHandsOutOneValuePerCall) {
   ScratchDirectory dir;
   _FFILE *f = open_card_input(dir, "1 2 3 4\n5 6 7 8 9 10 11 12\n");
   std::vector<double> seen;
   double value = 0.0;
   for (int k = 0; k < 12; k++) {
      // The comma expression stores the value and then yields true. The check thus runs on every
      // call, after value has been set for that k.
      readNInputsFile(
          f, "* X *\n", "%lf", [&] { return seen.push_back(value), true; }, 12, k, value, 10, 4);
      // The count is 2 from the first call on: the whole list is read at k = 0, and later calls
      // hand out values without reading.
      EXPECT_EQ(f->card_count, 2);
   }
   ASSERT_EQ(seen.size(), 12u);
   for (int k = 0; k < 12; k++) EXPECT_EQ(seen[k], k + 1.0);
   EXPECT_EQ(close_card_input(dir), "* X *\n1 2 3 4\n5 6 7 8 9 10 11 12\n");
}

TEST(CountedList, ElementFormStops) {
   // The first line must hold first_line values, the later ones per_line.
   const CardRun wrong_first_line = run_cards_in_child("1 2 3 4 5\n6 7 8\n", [](_FFILE *f) {
      int value;
      for (int k = 0; k < 8; k++)
         readNInputsFile(f, "", "%d", no_check, 8, k, value, 3, 4);
   });
   expect_card_error(wrong_first_line, "1 2 3 4 5\n", 1);

   const CardRun failed_check = run_cards_in_child("1 2\n3 -4\n", [](_FFILE *f) {
      int value;
      for (int k = 0; k < 4; k++)
         readNInputsFile(f, "", "%d", [&] { return value > 0; }, 4, k, value, 2, 0);
   });
   expect_card_error(failed_check, "1 2\n3 -4\n", 2);

   // A value asked beyond the list, or after another card, is the caller's fault.
   for (const auto ask : {+[](_FFILE *f) {
                             int value;
                             // The list has 2 values, so the call with k = 2 asks for a third.
                             for (int k = 0; k < 3; k++)
                                readNInputsFile(f, "", "%d", no_check, 2, k, value, 10, 0);
                          },
                          +[](_FFILE *f) {
                             int value;
                             readNInputsFile(f, "", "%d", no_check, 2, 0, value, 10, 0);
                             // Reading another card in between ends the list: the value for k = 1
                             // is refused, although it was on the line already read.
                             readInputFile(f, "", "%d", &value);
                             readNInputsFile(f, "", "%d", no_check, 2, 1, value, 10, 0);
                          }}) {
      const CardRun run = run_cards_in_child("1 2\n3 4\n", ask);
      EXPECT_EQ(run.child.status, 1);
      // Searched for rather than compared in full, because the echoed cards come before the
      // message and differ between the two calls.
      EXPECT_NE(run.check.find("*** card reader: a counted list is asked for more values than it "
                               "was read with"),
                std::string::npos)
          << run.check;
   }
}
