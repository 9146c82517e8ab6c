// The MAGNET block through the real program on fixture P: what the check
// file echoes for each INPUT_TYPE, and every faulty card or binding ending
// in the system's own message with exit status 1. A card error after a
// formula block names the card by its line, the formula lines counted.
#include <gtest/gtest.h>

#include <string>

#include "source/magnet_run_support.h"

namespace {

// What one run of the program leaves behind, for runs that finish as well as those that stop. The
// input text is kept beside the output because the number of a faulty card can only be counted
// from the exact text the program read.
struct STOPPED_RUN {
   std::string said;    // the program's status and standard streams
   std::string check;
   std::string input;
};

// Writes the cards as "input", runs the program in that directory and copies the results into
// strings. The check file is read after run_program has returned, so it holds what was echoed up
// to the stop.
STOPPED_RUN run_to_its_stop(const MAGNET_RUN_CARDS &cards) {
   ScratchDirectory dir;
   STOPPED_RUN      run;
   run.input = magnet_run_input(cards);
   write_whole_file(dir.file("input"), run.input);
   run.said = run_program(dir.path());
   run.check = read_whole_file(dir.file("check"));
   return run;
}

// The card number of the first line of the input that reads `line`: the
// reader counts every line, comments too.
int card_number_of(const std::string &input, const std::string &line) {
   // The newline put before both strings lets the first line match too, and makes the hit a whole
   // line: "1 1" does not match inside "1 1 2 1.0 0 0". It also makes `at` the index in `input` of
   // the line's first character. The first match wins, so a bad card must not occur earlier as a
   // full line.
   const size_t at = ("\n" + input).find("\n" + line + "\n");
   // A missing line is recorded as a failure but the function goes on; the bound on input.size()
   // then keeps the loop below inside the string.
   EXPECT_NE(at, std::string::npos) << line;
   int number = 1;
   // Adds one for each newline before the line: for "A\nB\n" and the line "B", `at` is 2, one
   // newline precedes it, and the card number is 2.
   for (size_t k = 0; k < at && k < input.size(); k++) number += input[k] == '\n';
   return number;
}

// ---- the echo

const std::string REGION_TITLE = "* MAT_ID   *  COORD_ID   *   MX(MR)    *    MY(MT)   *     MZ    *\n";
// Spaced differently from REGION_TITLE. The echo is compared character by character, so one cannot
// stand in for the other.
const std::string HARMONIC_TITLE = "* MAT_ID  *  COORD_ID   *   MX(MR)   *   MY(MT)   *   MZ   *\n";

// A whole run: the check file of a stopped run need not hold every echo.
STOPPED_RUN echo_of(const std::string &magnet) {
   MAGNET_RUN_CARDS cards;
   cards.magnet = magnet;
   // Material 3 is there for the per-material case, which gives it a region. The count on the next
   // line has to grow with the card.
   cards.extra_materials = "3 0 0 0 1 0 0 0 0 0\n";
   cards.no_materials = 3;
   const STOPPED_RUN run = run_to_its_stop(cards);
   // An empty report is how run_program tells of success.
   EXPECT_EQ(run.said, "");
   return run;
}

// Rows for elements first to last, both included. The same text serves as input and as expected
// echo, so its number format must be the one the program writes back.
std::string per_element_rows(int first, int last) {
   std::string s;
   for (int k = first; k <= last; k++) s += std::to_string(k) + " 0 0 1.2\n";
   return s;
}

TEST(MagnetBlock, CheckFileEchoesTheTitlesOfEachInputType) {
   const std::string rows = per_element_rows(1, 729);   // every element of the mesh
   const struct {
      const char *name;
      std::string magnet, echo;
   } cases[] = {
       {"per material: the title once, before the first region",
        "MAGNET 1 1 3 0\n* c *\n1 0 0 0 1.2\n* c *\n2 0 0 0 0\n3 0 0 0 0\n",
        "MAGNET 1 1 3 0\n" + REGION_TITLE + "1 0 0 0 1.2\n2 0 0 0 0\n3 0 0 0 0\n*END of SOURCE"},
       {"per element: the material card, the row title once", "MAGNET 1 1 729 1\n* c *\n1 0\n" + rows,
        "MAGNET 1 1 729 1\n*  MAT_ID   *  COORD_ID   *\n1 0\n"
        "*  ELEM_ID    *   MX(MR)    *    MY(MT)   *     MZ    *\n" +
            rows + "*END of SOURCE"},
       {"harmonics: the row title once, the region title before every region",
        "MAGNET 1 1 2 2\n3 4 0\n1 1\n3 0.2\n5 0.1\n1 0 1.2 0 0\n2 0 0 0 1\n",
        "MAGNET 1 1 2 2\n* NO_ORDERS   *   NO_POLES  *   ANGLE(deg)   *\n3 4 0\n"
        "* ORDER_NO * AMPLITUDE *\n1 1\n3 0.2\n5 0.1\n" +
            HARMONIC_TITLE + "1 0 1.2 0 0\n" + HARMONIC_TITLE + "2 0 0 0 1\n*END of SOURCE"},
       {"formulas: the region title before every region",
        "MAGNET 1 1 2 3\nMX(x,y,z) = x;;\nMY(x,y,z) = y;;\nMZ(x,y,z) = 1.2;;\n1 0\n2 0\n",
        "MZ(x,y,z) = 1.2;;\n* MAT_ID  *  COORD_ID  *\n1 0\n* MAT_ID  *  COORD_ID  *\n2 0\n*END of SOURCE"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const STOPPED_RUN run = echo_of(c.magnet);
      // Used only to shorten the failure message to 600 characters from the SOURCE heading.
      // Without that heading the whole check file is printed, as substr would throw on npos.
      const size_t      from = run.check.find("\nSOURCE\n");
      // Each expected echo is one unbroken stretch, so a title too many or too few breaks the
      // match. The closing "*END of SOURCE" shows that nothing follows the last region, and the
      // input's own "* c *" comments must not reappear.
      EXPECT_NE(run.check.find(c.echo), std::string::npos)
          << (from == std::string::npos ? run.check : run.check.substr(from, 600));
   }
}

TEST(MagnetBlock, FormulaTitlesStandBeforeTheirFormulas) {
   const STOPPED_RUN run =
       echo_of("MAGNET 1 1 1 3\nMX(x,y,z) = x;;\nMY(x,y,z) = y;;\nMZ(x,y,z) = 1.2;;\n1 0\n");
   // Title and start of formula are searched as one string, so a hit proves that they are
   // adjacent.
   const size_t mx = run.check.find("* FUNCTION MX(x,y,z) * x(m) or x(m) *\nMX(x,y,z)");
   const size_t my = run.check.find("* FUNCTION MY(x,y,z) * y(m) or y(rad) *\nMY(x,y,z)");
   const size_t mz = run.check.find("* FUNCTION MZ(x,y,z) *  z(m) *\nMZ(x,y,z)");
   ASSERT_NE(mx, std::string::npos);
   EXPECT_LT(mx, my);
   EXPECT_LT(my, mz);
   // npos is the largest size_t, so a missing MZ title would pass the comparison above; this line
   // catches it. A missing MY title already fails there, since nothing is greater than npos.
   EXPECT_NE(mz, std::string::npos);
}

// ---- bad input

TEST(MagnetBlock, BadInputStopsWithItsMessage) {
   // Where NO_DATA disagrees with the rows, the card named is the one at which reading fails: with
   // 2 announced and 1 given it is END, with 2 element rows announced and 3 given it is the third.
   // The formula case splits MY over two lines, so a count by formula instead of by line would
   // name the wrong card.
   static const struct {
      const char *name;
      std::string magnet, extra_sources;
      const char *bad_card;   // the card error names its line; null: `message`
      std::string message;
      // The defaults from here on let a row end after its message; the last row spells out 0 only
      // to reach the two strings behind it.
      int         magnetization_post = 0;
      std::string extra_materials{}, curves{};   // material 3 and a B-H curve block
   } cases[] = {
       {"an undefined MAT_ID", "MAGNET 1 1 1 0\n7 0 0 0 1.2\n", "", nullptr,
        "***** mat_property 7 is not found. \n"},
       {"INPUT_TYPE 6", "MAGNET 1 1 1 6\n1 0 0 0 1.2\n", "", "MAGNET 1 1 1 6", ""},
       {"INPUT_TYPE -1", "MAGNET 1 1 1 -1\n1 0 0 0 1.2\n", "", "MAGNET 1 1 1 -1", ""},
       {"NO_DATA 0", "MAGNET 1 1 0 0\n1 0 0 0 1.2\n", "", "MAGNET 1 1 0 0", ""},
       {"a NO_DATA no input can hold", "MAGNET 1 1 2000000000 1\n1 0\n1 0 0 1.2\n", "",
        "MAGNET 1 1 2000000000 1", ""},
       {"a NO_ORDERS no input can hold", "MAGNET 1 1 1 2\n2000000000 4 0\n1 1\n1 0 1.2 0 0\n", "",
        "2000000000 4 0", ""},
       {"ORDER_NO 0", "MAGNET 1 1 1 2\n1 4 0\n0 1\n1 0 1.2 0 0\n", "", "0 1", ""},
       {"NO_POLES 0", "MAGNET 1 1 1 2\n1 0 0\n1 1\n1 0 1.2 0 0\n", "", "1 0 0", ""},
       {"COORD_ID -1", "MAGNET 1 1 1 0\n1 -1 0 0 1.2\n", "", "1 -1 0 0 1.2", ""},
       {"an ELEM_ID 0", "MAGNET 1 1 2 1\n1 0\n1 0 0 1.2\n0 0 0 1.2\n", "", "0 0 0 1.2", ""},
       {"NO_DATA above the regions given", "MAGNET 1 1 2 0\n1 0 0 0 1.2\n", "", "END", ""},
       {"NO_DATA below the regions given", "MAGNET 1 1 1 0\n1 0 0 0 1.2\n2 0 0 0 0.5\n", "",
        "2 0 0 0 0.5", ""},
       {"NO_DATA below the element rows given", "MAGNET 1 1 2 1\n1 0\n" + per_element_rows(1, 3),
        "", "3 0 0 1.2", ""},
       {"a card after a formula block", "MAGNET 1 1 1 3\nMX(x,y,z) = 0;;\nMY(x,y,z) =\n0;;\nMZ(x,y,z) = 1.2;;\n1 0\n",
        "NOT_A_KIND 1\n", "NOT_A_KIND 1", ""},
       {"an unknown COORD_ID", "MAGNET 1 1 1 0\n1 9 0 0 1.2\n", "", nullptr,
        "**** Coordinate ID 9 is not found. *******\n"},
       {"a formula the parser cannot read", "MAGNET 1 1 1 3\nMX(x,y,z) = 1.2*(;;\n", "", nullptr,
        "*** Parser"},
       {"a non-linear magnet in a linear run", "MAGNET 1 1 1 4\n1 0 1 1.05 0\n0 0 0 1\n", "", nullptr,
        " Need to NON_LINEAR=1 for MAGNET INPUT_TYPE=4!\n"},
       {"a temperature-dependent magnet in a linear run", "MAGNET 1 1 1 5\n1 0 1 1.05\n0 0 0 1\n", "",
        nullptr, " Need to NON_LINEAR=1 and TEMP_DEPEND=1 for MAGNET INPUT_TYPE=5!\n"},
       {"a magnet element without its row", "MAGNET 1 1 100 1\n1 0\n" + per_element_rows(1, 100), "",
        nullptr, "of MAT_ID 1 has no magnetization row. Job stops.\n"},
       {"a magnet that is also a current region", "MAGNET 1 1 1 0\n1 0 0 0 1.2\n",
        "ELMCUR 2 1 0 0\n1 1 2 1.0 0 0\n", nullptr,
        "**** MAT_ID 1 is both a current region and a MAGNET region. Job stops.\n"},
       {"a magnet of non-linear iron", "MAGNET 1 1 1 0\n3 0 0 0 1.2\n", "", nullptr,
        "**** MAT_ID 3 of MAGNET series 1 is not a linear material. Job stops.\n", 0,
        "3 0 7 0 1 0 0 0 0 0\n", "1 0 0 0 0\n7 3\n0 0\n100 1\n1000 1.5\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      MAGNET_RUN_CARDS cards;
      cards.magnet = c.magnet;
      cards.extra_sources = c.extra_sources;
      cards.magnetization_post = c.magnetization_post;
      cards.curves = c.curves;
      // The comma puts both assignments under the if, so the material count changes only together
      // with the added card.
      if (!c.extra_materials.empty()) cards.extra_materials = c.extra_materials, cards.no_materials = 3;
      const STOPPED_RUN run = run_to_its_stop(cards);
      // Exit status 1 appears as 256 because the wait status holds the exit code in its second
      // byte. The prefix is 11 characters long; a run that wrongly succeeds gives an empty string,
      // which fails the comparison without throwing.
      EXPECT_EQ(run.said.substr(0, 11), "status 256:") << run.said;
      // The card number is looked up only for rows with a bad card; the others compare their
      // literal message.
      const std::string expected =
          c.bad_card != nullptr ? "Error in card No." + std::to_string(card_number_of(run.input, c.bad_card)) +
                                      " in file input\n Job stops.\n"
                                : c.message;
      // The message may be on the standard streams or in the check file, so both are searched
      // together. A part of it is enough, as with "*** Parser".
      const std::string said = run.said + run.check;
      EXPECT_NE(said.find(expected), std::string::npos) << expected << "\n---\n" << said.substr(said.find("\nSOURCE\n"));
   }
}

}   // namespace
