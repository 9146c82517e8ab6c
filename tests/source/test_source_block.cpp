// The frame of the SOURCE block: the one-word cards before SOURCE, the END
// card, the keyword card of each kind read and checked, the restrictions by
// analysis kind, unknown keywords, and the parser release at the end of the
// control input.
#include <gtest/gtest.h>

#include <string>

#include "formula/expression_parser.h"
#include "io/block_reader_run.h"
#include "settings/run_settings.h"
#include "source/source_block.h"

static const std::string source_echo = "* SOURCE *\n";
// Written ahead of the END card that closes the block. An END met before SOURCE gets source_echo
// instead, like any other one-word card there.
static const std::string end_header = "*END of SOURCE *\n";

// Sets no flag, so the block is read with calculation as the runner leaves it.
static void in_transient_run() { read_source_data(); }
static void in_magnetostatic_run() {
   calculation.STATIC = 1;
   read_source_data();
}
// STATIC alone refuses SUFCUR; STEADY_CURRENT on top of it lets the card through.
static void in_steady_current_run() {
   calculation.STATIC = 1;
   calculation.STEADY_CURRENT = 1;
   read_source_data();
}
static void in_electrostatic_run() {
   calculation.STATIC = 1;
   calculation.static_type = 1;
   read_source_data();
}
// static_type 2 instead of 1: EPOTSUF is accepted here as well, although the refusal text speaks
// of electro_static calculation only.
static void in_conduction_run() {
   calculation.STATIC = 1;
   calculation.static_type = 2;
   read_source_data();
}
static void in_thermal_run() {
   calculation.STATIC = 1;
   calculation.heat_conduction = 1;
   read_source_data();
}

TEST(SourceBlock, WithoutSourcesReadsThrough) {
   // The last number counts the cards used, starred lines included. In the first case it is 4
   // although the deck has five lines, because reading must stop at END and leave NEXT alone. In
   // the last case the first END comes before SOURCE and so ends nothing; it is echoed without its
   // blanks, and the later END closes the block even with extra fields.
   const BlockCase cases[] = {
      {"SOURCE and END", "* SOURCE *\nSOURCE\n* END *\nEND\nNEXT\n", in_transient_run,
       READ_THROUGH, source_echo + "SOURCE\n" + end_header + "END\n", "", 4},
      {"keywords in any case", "source\nEnd\n", in_transient_run, READ_THROUGH,
       source_echo + "source\n" + end_header + "End\n", "", 2},
      {"one-word cards before SOURCE are echoed and passed over",
       "* c *\n  END  \nstray\nSource\nEND extra fields\n", in_transient_run, READ_THROUGH,
       source_echo + "END\n" + source_echo + "stray\n" + source_echo + "Source\n" + end_header +
           "END extra fields\n",
       "", 5},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

TEST(SourceBlock, FramingFaults) {
   // Before SOURCE the number of fields decides: SOURCE BLOCK is refused without any echo although
   // its first word is the keyword. Inside the block an empty line is a card and fails as card 2,
   // whereas a starred line is passed over.
   const BlockCase cases[] = {
      {"two fields before SOURCE", "SOURCE BLOCK\n", in_transient_run, CARD_ERROR, "", "", 1},
      {"an unknown keyword", "SOURCE\nCOILS 1 0 1 0 0 0 0\n", in_transient_run, CARD_ERROR,
       source_echo + "SOURCE\n", "", 2},
      {"an empty card inside the block", "SOURCE\n\nEND\n", in_transient_run, CARD_ERROR,
       source_echo + "SOURCE\n", "", 2},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

TEST(SourceBlock, NoSourceCardBeforeTheEnd) {
   // END is passed over here since no SOURCE has come yet, so the reader runs out of input. That
   // ends with its own message and not with the error of a numbered card, and the text is
   // therefore compared directly.
   const CardRun run = run_block_reader("* c *\nEND\n", in_transient_run);
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.check, source_echo + "END\ninput is insufficient.\n" + exception_line());
}

// A keyword card that fails its check, per kind, is the card error of that
// card (the good card beside it shows the layout the check expects).
TEST(SourceBlock, KeywordCardsAreChecked) {
   // The bad card is the one that is read; the good one labels the trace. A bad card differs from
   // its neighbour in a single respect where possible, such as MATCHING 2 instead of 1 on WGMODE,
   // or fields left out as in coil 1 0 0.
   static const struct {
      const char *header;
      const char *good, *bad;
   } kinds[] = {
      {"*COIL   * SERIES_NO  *  TIME_ID * NO_ELEMENTS * MOTIN_ID * IN_ROTOR * POTENTIAL * "
       "INTO_MESHED_COIL *\n",
       "COIL 1 0 1 0 1 0 -7", "coil 1 0 0"},
      // a count of elements or parts beyond the cards left
      {"*COIL   * SERIES_NO  *  TIME_ID * NO_ELEMENTS * MOTIN_ID * IN_ROTOR * POTENTIAL * "
       "INTO_MESHED_COIL *\n",
       "COIL 1 0 1 0 1 0 -7", "COIL 1 0 2000000000 0 1 0"},
      {"*PHICOIL  *SERIES_NO * NO_PARTS * IN_ROTOR *\n", "PHICOIL 2 1", "PHICOIL 2 2000000000 0"},
      {"*WGMODE  *SERIES_NO * SURFACE_MAT_ID * COORD_ID * TYPE * MATCHING *\n", "WGMODE 1 1 0 2 1",
       "WGMODE 1 1 0 2 2"},
      {"*ELMCUR  *SERIES_NO *NO_MAT_IDS *OPTION * IN_ROTOR *\n", "ElmCur 3 2 1 0",
       "ELMCUR 3 2 2 0"},
      {"*SDEFCOIL  *SERIES_NO *NO_PARTS * IN_ROTOR *\n", "SDEFCOIL 1 1 1", "SDEFCOIL 1 0 0"},
      {"*PHICOIL  *SERIES_NO * NO_PARTS * IN_ROTOR *\n", "PHICOIL 2 3", "PHICOIL 0 3 0"},
      {"*DCCURR  * SERIES_NO * NO_PARTS * IN_ROTOR *\n", "DCCURR 1 2 0", "DCCURR 1 2 2"},
      {"* MAGNET *  SERIES_NO * TIME_ID *  NO_DATA * INPUT_TYPE *\n", "MAGNET 1 0 1 5",
       "MAGNET 1 0 1 6"},
      {"*SUFCUR  *  SERIES_NO * TIME_ID * SURFACE_MAT_ID * CURRENT * IN_ROTOR *\n",
       "SUFCUR 1 0 4 0 1 9", "SUFCUR 1 0 0 2.5"},
      {"*MPOTSUF  *  SERIES_NO  * SURFACE_MAT_ID * TIME_ID *\n", "MPOTSUF 1 2 0",
       "MPOTSUF 1 2 -1"},
      {"*NETWORK * REGION_FACTOR * REGION_PARALLEL *\n", "NETWORK 0 0", "NETWORK -1 1"},
      {"*ITER * FILE_NAME *\n", "ITER plasma_positions_file23", "ITER plasma_positions_file_24"},
   };
   for (const auto &k : kinds) {
      SCOPED_TRACE(k.good);
      // The header of the kind and the card itself are both written before the check fails, so
      // they belong to the expected text. The error names card 3: SOURCE is 1 and the starred line
      // counts as 2.
      const std::string before = source_echo + "SOURCE\n" + k.header;
      expect_block_case({"bad card", std::string("SOURCE\n* c *\n") + k.bad + "\nEND\n",
                        in_transient_run, CARD_ERROR, before + k.bad + "\n", "", 3});
   }
}

// A refused kind leaves its message where the header and the echo of the card would stand, so the
// analysis kind has to be tested before either is written. It also comes before the check of the
// fields: TEMPSUF 1 is far too short, yet the expected text is the message about the analysis.
TEST(SourceBlock, KindsTheAnalysisRefuses) {
   static const std::string sufcur_message =
       "**** SUFCUR cannot be used in static calculation.****\n";
   static const std::string mpotsuf_message =
       "**** MPOTSUF can be used only in magnetic calculation.****\n";
   // Shared by two kinds: a refused EPOTVOL card also gives this text, with EPOTSUF in it.
   static const std::string epotsuf_message =
       "**** EPOTSUF can be used only in electro_static calculation.****\n";
   const std::string before = source_echo + "SOURCE\n";
   // The accepted cases run on to END to show the full text, including the second header that
   // EPOTVOL, TEMPSUF and HEATVOL write before their data card. That data card makes their count
   // 4, against 3 for SUFCUR and EPOTSUF.
   const BlockCase cases[] = {
      {"SUFCUR in a magnetostatic run", "SOURCE\nSUFCUR 1 0 4 0 1\n", in_magnetostatic_run,
       CARD_ERROR, before + sufcur_message, "", 2},
      {"SUFCUR with STEADY_CURRENT", "SOURCE\nSUFCUR 1 0 4 0 1\nEND\n", in_steady_current_run,
       READ_THROUGH, before + "*SUFCUR  *  SERIES_NO * TIME_ID * SURFACE_MAT_ID * CURRENT * "
                           "IN_ROTOR *\nSUFCUR 1 0 4 0 1\n" + end_header + "END\n",
       "", 3},
      {"MPOTSUF in a thermal run", "SOURCE\nMPOTSUF 1 2 0\n", in_thermal_run, CARD_ERROR,
       before + mpotsuf_message, "", 2},
      {"MPOTSUF in an electrostatic run", "SOURCE\nMPOTSUF 1 2 0\n", in_electrostatic_run,
       CARD_ERROR, before + mpotsuf_message, "", 2},
      {"EPOTSUF in a magnetic run", "SOURCE\nEPOTSUF 1 2 3\n", in_transient_run, CARD_ERROR,
       before + epotsuf_message, "", 2},
      {"EPOTSUF in a conduction run", "SOURCE\nEPOTSUF 1 2 1 0 0\nEND\n", in_conduction_run,
       READ_THROUGH,
       before + "*EPOTSUF  *  SERIES_NO  * SURFACE_MAT_ID * POT_OR_CHARGE * TIME_ID * UNIT_TYPE * "
                "\nEPOTSUF 1 2 1 0 0\n" + end_header + "END\n",
       "", 3},
      {"EPOTVOL in a magnetic run", "SOURCE\nEPOTVOL 1\n", in_transient_run, CARD_ERROR,
       before + epotsuf_message, "", 2},
      {"EPOTVOL in an electrostatic run", "SOURCE\nEPOTVOL 1 1 0 1\n5 2.5\nEND\n",
       in_electrostatic_run, READ_THROUGH,
       before + "* EPOTVOL  * SERIES_NO *  NUM_ELEMENTS * TIME_ID * UNIT_TYPE *\nEPOTVOL 1 1 0 1\n"
                "*  ELEM_ID    *   CHARGE(C/m3)    *\n5 2.5\n" + end_header + "END\n",
       "", 4},
      {"TEMPSUF outside a thermal run", "SOURCE\nTEMPSUF 1\n", in_conduction_run, CARD_ERROR,
       before + "**** TEMPSUF can be used only in thermal_static calculation.****\n", "", 2},
      {"HEATVOL outside a thermal run", "SOURCE\nheatvol 1\n", in_transient_run, CARD_ERROR,
       before + "**** HEATVOL can be used only in thermal_static calculation.****\n", "", 2},
      {"TEMPSUF in a thermal run", "SOURCE\nTEMPSUF 1 3 1 0\n10 20\nEND\n", in_thermal_run,
       READ_THROUGH,
       before + "* TEMPSUF  *  SERIES_NO  * SURFACE_MAT_ID * TYPE * TIME_ID *\nTEMPSUF 1 3 1 0\n"
                "* TRANSFER_COEFF * OUT_TEMPERATURE *\n10 20\n" + end_header + "END\n",
       "", 4},
      {"HEATVOL in a thermal run", "SOURCE\nHEATVOL 1 1 1 0\n4 7\nEND\n", in_thermal_run,
       READ_THROUGH,
       before + "* HEATVOL  * SERIES_NO *  NUM_ELEMENTS * TYPE * TIME_ID *\nHEATVOL 1 1 1 0\n"
                "*  ELEM_ID    *   HEAT(W)    *\n4 7\n" + end_header + "END\n",
       "", 4},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

TEST(ExpressionParser, ReleaseWithoutEquationDoesNothing) {
   // The release function takes the place of the block reader and gets an empty input: it must
   // return normally, write nothing and use no card.
   expect_read_through(run_block_reader("", clear_parser_before_evaluation), "", "", 0);
}
