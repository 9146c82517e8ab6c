// The JSON text builder: every cell kind, the number form against the C
// library's own printf, null for non-finite numbers, the text escapes, key
// order, and the raise on a cell it cannot write.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "json/json_builder.h"

using json_builder::json_list;
using json_builder::json_null;
using json_builder::json_object;
using json_builder::toJson;

// Hands toJson one cell of each kind and compares the exact text. Lists and objects hold their
// members as boost::any, and the number format is handed down through them to each double; ints,
// flags and null do not use it. Cells of other types, and formats without exactly one conversion,
// must raise an exception instead of giving text.
static const char *const summary_format = "%18.11e";

// The width of 18 leaves a blank where a minus sign would stand. A three-digit exponent uses up
// that blank, and -1e100 needs 19 characters and runs over the width. Negative zero keeps its
// sign.
TEST(JsonBuilder, NumbersInTheSummaryFormat) {
   static const struct {
      double      value;
      const char *text;
   } numbers[] = {
       {0.0, " 0.00000000000e+00"},       {0.001, " 1.00000000000e-03"},
       {-1.5, "-1.50000000000e+00"},      {12345.678, " 1.23456780000e+04"},
       {1e100, "1.00000000000e+100"},     {-1e100, "-1.00000000000e+100"},
       {-0.0, "-0.00000000000e+00"},      {1e-300, "1.00000000000e-300"},
   };
   for (const auto &n : numbers) {
      SCOPED_TRACE(n.text);
      EXPECT_EQ(toJson(n.value, summary_format), n.text);
   }
}

// Every finite number is exactly what printf writes with the same format,
// at the edges of the double range as well.
TEST(JsonBuilder, FiniteNumbersMatchPrintf) {
   // The value 9.999999999995 sits on a rounding edge at eleven decimals, so the expected text
   // comes from snprintf and not from a literal.
   const double values[] = {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 0.5, 2.5e-5,
                            9.999999999995, 123456789012345678.0, -7.0, 1.0 / 3.0};
   const char *formats[] = {summary_format, "%g", "%.3f", "%+e"};
   for (const char *format : formats)
      for (double value : values) {
         // The longest text is -DBL_MAX with %.3f: a sign, 309 digits, the point and three
         // decimals, 314 characters in all.
         char expected[512];
         std::snprintf(expected, sizeof expected, format, value);
         EXPECT_EQ(toJson(value, format), expected) << format << " of " << value;
      }
}

TEST(JsonBuilder, NonFiniteNumbersAreNull) {
   const double inf = std::numeric_limits<double>::infinity();
   const json_list row{1.0, std::nan(""), inf, -inf};
   // The null is written bare, without the padding that numbers get.
   EXPECT_EQ(toJson(row, summary_format), "[ 1.00000000000e+00,null,null,null]");
   EXPECT_EQ(toJson(std::nan(""), summary_format), "null");
}

TEST(JsonBuilder, ScalarsListsAndObjects) {
   // The smallest int is spelled as a subtraction because 2147483648 does not fit an int; the
   // plain literal would have a wider type, and a long cell raises.
   static const struct {
      const char *what;
      boost::any  cell;
      const char *text;
   } cells[] = {
       {"int", 12, "12"},
       {"negative int", -2147483647 - 1, "-2147483648"},
       {"true", true, "true"},
       {"false", false, "false"},
       {"null", json_null(), "null"},
       {"empty list", json_list(), "[]"},
       {"list of empty list", json_list{json_list()}, "[[]]"},
       {"ints", json_list{3, 4}, "[3,4]"},
       {"mixed", json_list{true, false, 7, -1.5}, "[true,false,7,-1.50000000000e+00]"},
       {"empty object", json_object(), "{}"},
       {"nested", json_object{{"A", json_object{{"1", json_list{2.0}}}}, {"B", json_list()}},
        "{\"A\":{\"1\":[ 2.00000000000e+00]},\"B\":[]}"},
   };
   for (const auto &c : cells) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(toJson(c.cell, summary_format), c.text);
   }
}

// Digits sort before capitals and capitals before small letters, and 10 comes before 2.
TEST(JsonBuilder, KeysInByteOrderAndUnescaped) {
   json_object object;
   object["TIME"] = 1;
   object["PERIOD"] = 2;
   object["10"] = 3;
   object["2"] = 4;
   object["1"] = 5;
   object["a\"b\\c/d"] = 6;
   EXPECT_EQ(toJson(object, summary_format),
             "{\"1\":5,\"10\":3,\"2\":4,\"PERIOD\":2,\"TIME\":1,\"a\"b\\c/d\":6}");
}

TEST(JsonBuilder, TextCellsEscapeQuoteApostropheBackslashAndSlash) {
   using namespace std::string_literals;
   // The members are std::string and the NUL case uses the s suffix, since a plain literal would
   // be cut at the NUL.
   static const struct {
      std::string text;
      std::string json;
   } texts[] = {
       {"a/b'c", R"("a\/b\'c")"},
       {R"(say "hi")", R"("say \"hi\"")"},
       {R"(c:\dir)", R"("c:\\dir")"},
       {"", R"("")"},
       {"//", R"("\/\/")"},
       // Control characters, NUL and non-ASCII bytes pass unchanged.
       {"tab\tline\nnul\0end"s, "\"tab\tline\nnul\0end\""s},
       {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
   };
   for (const auto &t : texts) {
      SCOPED_TRACE(t.json);
      EXPECT_EQ(toJson(t.text, summary_format), t.json);
   }
}

// A cell the builder cannot write stops the whole document: the exception
// leaves through every level, so no partial text is returned.
TEST(JsonBuilder, CellsOfOtherKindsRaise) {
   // The type must match exactly: a float is not widened to double, nor a long narrowed to int,
   // and text must be a std::string.
   static const struct {
      const char *what;
      boost::any  cell;
   } cells[] = {
       {"empty cell", boost::any()},
       {"float", 1.5f},
       {"long", 7L},
       {"C text", "text"},
       {"empty cell deep in a tree",
        json_object{{"A", json_list{1, 2.0}}, {"B", json_list{json_list{boost::any()}}}}},
   };
   for (const auto &c : cells) {
      SCOPED_TRACE(c.what);
      EXPECT_THROW(toJson(c.cell, summary_format), std::exception);
   }
}

TEST(JsonBuilder, NumberFormatMustHoldExactlyOneConversion) {
   EXPECT_THROW(toJson(1.0, "no conversion"), std::exception);
   EXPECT_THROW(toJson(1.0, "%e %e"), std::exception);
   // Without a double in the tree the format is never applied, so an unusable one does not raise.
   EXPECT_EQ(toJson(json_list{1, true}, "no conversion"), "[1,true]");
}
