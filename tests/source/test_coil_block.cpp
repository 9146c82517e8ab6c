// The COIL block read on its own and through the SOURCE block: division
// cards and the rules of the "-" keywords, the option cards and the
// settings that outlive one source, the checks of every element card, the
// bricks' corner lines, the record of the COIL card, and where a block ends
// too early or too late.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "io/block_reader_run.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/field_sources.h"
#include "source/source_block.h"

namespace {

// Reads one COIL block of no_elements slots from the start of the input and
// prints its dump lines under the name "c".
std::function<void()> coil_block_of(int no_elements) {
   return [no_elements] {
      _EXTERNAL_FIELD external = {};
      external.no_elements = no_elements;
      read_coil_data(&external);
      dump_coil_source(stdout, "c", &external);
      printf("meshed_coil_present = %d\n", field_sources.meshed_coil_present);
      printf("LINE_APP_LIMIT = %.17g\nintegral_method = %d\n", LINE_APP_LIMIT, integral_method);
   };
}

// The dump line that begins with the name, without the name; "" when none.
std::string dumped(const std::string &out, const std::string &name) {
   const std::string key = name + " = ";
   const size_t at = out.rfind(key.c_str(), std::string::npos);
   if (at == std::string::npos || (at != 0 && out[at - 1] != '\n')) return "";
   const size_t end = out.find('\n', at);
   return out.substr(at + key.size(), end - at - key.size());
}

// The run ended with the card error naming that line.
void expect_card_error_at(const CardRun &run, int card_no) {
   EXPECT_EQ(run.child.status, 1) << run.check;
   const std::string tail =
       "Error in card No." + std::to_string(card_no) + " in file input\n Job stops.\n";
   const size_t at = run.check.rfind(tail);
   EXPECT_NE(at, std::string::npos) << run.check;
   if (at != std::string::npos) {
      EXPECT_EQ(run.check.substr(at), tail + exception_line());
   }
}

const char *const gce_cards = "0 0 0 0 0 1\n0.01 0 0 0 0.02 0\n";
const char *const arc_section = "0 0 0 0.3 0.02 0.04\n";

TEST(CoilBlock, DivisionCardsAndTheirDefaults) {
   static const struct {
      const char *card;
      const char *divisions;
   } cases[] = {
      {"0 0 0 0", "1 5 0 5"}, {"2 3 4 0", "2 3 4 3"}, {"2 3 0 7", "2 3 0 5"},
      {"4 2 2 2", "4 2 2 2"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.card);
      const CardRun run = run_block_reader(
          std::string("GCE- 5.0\n") + gce_cards + c.card + "\nEND\n", coil_block_of(1));
      ASSERT_EQ(run.child.status, 0) << run.check;
      EXPECT_EQ(dumped(run.child.out, "c.slot 0"),
                std::string("4 GCE coord 0 div ") + c.divisions +
                    " : 5 0 0 0 0 0 1 0.01 0 0 0 0.02 0 | 0 0 0");
   }
}

// The rules that follow the division card of each "-" keyword.
TEST(CoilBlock, VariantKeywordRules) {
   static const struct {
      const char *name;
      std::string lines;
      const char *divisions;
   } cases[] = {
      {"LOOP- 0", "LOOP- 1 0.5 0 0 0\n0 0 0 0\n", "12 5 0 5"},
      {"LOOP- 1", "loop- 1 0.5 0 0 0\n1 2 2 2\n", "12 2 2 2"},
      {"LOOP- 8", "LOOP- 1 0.5 0 0 0\n8 2 2 2\n", "8 2 2 2"},
      {"GCE- 0", std::string("GCE- 1\n") + gce_cards + "0 1 1 1\n", "1 1 1 1"},
      {"MESH- 0", "MESH- 5.0 3\n0 1 1 1\n", "1 1 1 1"},
      {"BRICK- 0", "BRICK- 1\n0 0 0 1 0 0 1 1 0 0 1 0\n0 0 1 1 0 1 1 1 1 0 1 1\n0 1 1 1\n",
       "1 1 1 1"},
      {"ARC- 0 to 90", std::string("ARC- 1\n") + arc_section + "0 0 0 90\n1 1 1 1\n", "3 1 1 1"},
      {"ARC- 0 to 100", std::string("ARC- 1\n") + arc_section + "0 0 0 100\n0 1 1 1\n",
       "4 1 1 1"},
      {"ARC- full circle", std::string("ARC- 1\n") + arc_section + "0 0 0 360\n1 1 1 1\n",
       "12 1 1 1"},
      {"ARC- -45 to 45", std::string("ARC- 1\n") + arc_section + "0 0 -45 45\n1 1 1 1\n",
       "3 1 1 1"},
      {"ARC- -45 to 45, NDIV 5", std::string("ARC- 1\n") + arc_section + "0 0 -45 45\n5 1 1 1\n",
       "5 1 1 1"},
      {"ARC- below 0.03 degrees", std::string("ARC- 1\n") + arc_section + "0 0 10 10.02\n1 1 1 1\n",
       "0 1 1 1"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.lines + "END\n", coil_block_of(1));
      ASSERT_EQ(run.child.status, 0) << run.check;
      const std::string slot = dumped(run.child.out, "c.slot 0");
      const size_t at = slot.find(" div ");
      ASSERT_NE(at, std::string::npos) << slot;
      EXPECT_EQ(slot.substr(at + 5, std::string(c.divisions).size()), c.divisions) << slot;
   }
}

TEST(CoilBlock, ElementValuesAsStored) {
   const std::string input = std::string("unif 0 0 1\n") + "LINE 2\n0 0 0 0 0 2\n" + "ARC 1\n" +
                             arc_section + "0 0 -90 90\n" + "FARC 1\n0 0 0 0.2\n0 0 0 180\n" +
                             "LOOP 1 0.5 0 0 0\n" + "END\n";
   const CardRun run = run_block_reader(input, coil_block_of(5));
   ASSERT_EQ(run.child.status, 0) << run.check;
   EXPECT_EQ(dumped(run.child.out, "c.slot 0"), "0 UINF coord 0 div 0 0 0 0 : 0 0 1 0");
   EXPECT_EQ(dumped(run.child.out, "c.slot 1"), "2 LINE coord 0 div 0 0 0 0 : 2 0 0 0 0 0 1 0");
   // -90 and 90 degrees by the product with the degree, as the run uses them
   char arc[200];
   snprintf(arc, sizeof arc, "5 ARC coord 0 div 0 0 0 0 : 1 0 0 0 0.29999999999999999 0.02 "
                             "0.040000000000000001 0 0 %.17g %.17g",
            -90 * 0.017453292519943295, 90 * 0.017453292519943295);
   EXPECT_EQ(dumped(run.child.out, "c.slot 2"), arc);
   EXPECT_NEAR(-90 * 0.017453292519943295, -M_PI / 2, 1e-15);
   // a loop of zero section is accepted
   EXPECT_EQ(dumped(run.child.out, "c.slot 4"), "3 LOOP coord 0 div 0 0 0 0 : 1 0.5 0 0 0");
}

// A bar whose section is thin but not below the floor keeps it.
TEST(CoilBlock, ThinBarSectionPasses) {
   const CardRun run =
       run_block_reader("GCE 1\n0 0 0 0 0 1\n1e-9 0 0.01 0 0.02 0\nEND\n", coil_block_of(1));
   ASSERT_EQ(run.child.status, 0) << run.check;
   const std::string slot = dumped(run.child.out, "c.slot 0");
   EXPECT_EQ(slot.substr(slot.find('|')), "| 1 1.0000000000000001e-09 0.02") << slot;
}

// An INTEG setting reaches the RECT elements of its own source read after
// it; LINE_APPROX 0 leaves the limit; the last INTEGRAL_METHOD holds.
TEST(CoilBlock, OptionCardsAndWhatTheyReach) {
   const std::string rect = "RECT 4.0 0\n0 0 0 0.5 0.4 0.1 0.05 0.06\n";
   const std::string input = "SOURCE\nCOIL 1 0 2 0 0 0 0\nINTEGRAL_METHOD 1\n" + rect +
                             "INTEG 0 0 0 0\nLINE_APPROX 0\n" + rect + "END\n" +
                             "COIL 2 0 1 0 0 0 0\nINTEGRAL_METHOD 0\n" + rect + "END\nEND\n";
   const CardRun run = run_block_reader(input, [] {
      read_source_data();
      dump_field_sources(stdout);
   });
   ASSERT_EQ(run.child.status, 0) << run.check;
   const std::string &out = run.child.out;
   EXPECT_EQ(dumped(out, "source 0.integ"), "1 0 0 0");
   EXPECT_EQ(dumped(out, "source 0.slot 0").substr(0, 26), "10 RECT coord 0 div 0 0 0 ");
   EXPECT_EQ(dumped(out, "source 0.slot 1").substr(0, 26), "10 RECT coord 0 div 1 0 0 ");
   EXPECT_EQ(dumped(out, "source 1.integ"), "");
   EXPECT_EQ(dumped(out, "source 1.slot 0").substr(0, 26), "10 RECT coord 0 div 0 0 0 ");
   EXPECT_EQ(dumped(out, "integral_method"), "0");
   EXPECT_EQ(dumped(out, "LINE_APP_LIMIT"), "1000");
   EXPECT_EQ(dumped(out, "no_COIL"), "3");
}

TEST(CoilBlock, NotesOfDeltaAndConductivityRunOn) {
   const CardRun run =
       run_block_reader("DELTA 0.5\nCONDUCTIVITY 0\nDIPO 1\nEND\n", coil_block_of(1));
   ASSERT_EQ(run.child.status, 0) << run.check;
   EXPECT_EQ(run.check,
             "*DELTA   * DELTA(m) *\nDELTA 0.5\n   INTEG_DELTA is set to 1.0 in the version.\n!"
             "*CONDUCTIVITY * (S/m)  **\nCONDUCTIVITY 0\n"
             "   No use CONDUCTIVITY in the version.\n!*DIPO   *  DBZDX(T/m) *\nDIPO 1\n"
             "*END of COIL *\nEND\n");
   EXPECT_EQ(dumped(run.child.out, "c.coil"), "elements 1 into_meshed_coil 0 conductivity 0");
}

TEST(CoilBlock, BricksAndMeshedCoils) {
   const CardRun brick = run_block_reader(
       "BRICK 2.5\n* start face\n0 0 0 1 0 0 1 1 0 0 1 0\n0 0 1 1 0 1 1 1 1 0 1 1\nEND\n",
       coil_block_of(1));
   ASSERT_EQ(brick.child.status, 0) << brick.check;
   EXPECT_EQ(dumped(brick.child.out, "c.coil"), "elements 1 into_meshed_coil 1 conductivity 0");
   EXPECT_EQ(dumped(brick.child.out, "c.slot 0"),
             "12 BRICK coord 0 div 0 0 0 0 : 2.5 0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1");
   EXPECT_EQ(brick.child.out.find("cards = 5\n") != std::string::npos, true) << brick.child.out;

   const CardRun mesh = run_block_reader("MESH 5.0 3\nEND\n", coil_block_of(1));
   ASSERT_EQ(mesh.child.status, 0) << mesh.check;
   EXPECT_EQ(dumped(mesh.child.out, "c.slot 0"), "9 MESHED coord 0 div 0 0 0 0 : 5 3");
   EXPECT_EQ(dumped(mesh.child.out, "meshed_coil_present"), "1");
}

// The SOURCE END reads the coil mesh for MESH cards (without "COIL_geom"
// the run stops), turns a BRICK into a meshed coil, and leaves an element
// of another kind in a source marked INTO_MESHED_COIL as it is.
TEST(CoilBlock, SourceEndMakesMeshedCoils) {
   const std::string coil_header = "SOURCE\nCOIL 1 0 1 0 0 0 0\n";
   const CardRun mesh = run_block_reader(coil_header + "MESH 5.0 3\nEND\nEND\n", read_source_data);
   EXPECT_EQ(mesh.child.status, 1);
   EXPECT_EQ(mesh.child.err, "****  file COIL_geom cannot be opened **** \n" +
                                 std::string(exception_line()));
   const auto dump = [] {
      read_source_data();
      dump_field_sources(stdout);
   };
   const CardRun brick = run_block_reader(
       coil_header + "BRICK 2.5\n0 0 0 1 0 0 1 1 0 0 1 0\n0 0 1 1 0 1 1 1 1 0 1 1\nEND\nEND\n", dump);
   EXPECT_EQ(brick.child.status, 0) << brick.child.err;
   EXPECT_EQ(dumped(brick.child.out, "source 0.slot 0"), "9 MESHED coord 0 div 0 0 0 0 : 2.5 0");
   const CardRun marked = run_block_reader("SOURCE\nCOIL 1 0 1 0 0 0 1\nDIPO 1\nEND\nEND\n", dump);
   EXPECT_EQ(marked.child.status, 0) << marked.child.err;
   EXPECT_EQ(dumped(marked.child.out, "source 0.slot 0").substr(0, 7), "1 DIPO ");
}

// Faults of the element cards, of the option cards and of the frame, with
// the line the card error names.
TEST(CoilBlock, CardErrors) {
   static const struct {
      const char *name;
      std::string input;
      int no_elements;
      int card_no;
   } cases[] = {
      {"an unknown keyword", "COILX 1\nEND\n", 1, 1},
      {"a variant of a kind without one", "UNIF- 0 0 1\nEND\n", 1, 1},
      {"a blank line where an element is due", "DIPO 1\n\nEND\n", 2, 2},
      {"fewer element lines than declared", "DIPO 1\nEND\n", 2, 2},
      {"one more element line", "DIPO 1\nDIPO 2\nEND\n", 1, 2},
      {"an option card after the last element", "DIPO 1\nDELTA 0.5\nEND\n", 1, 2},
      {"UNIF A_FORM 3", "UNIF 0 0 1 3\nEND\n", 1, 1},
      {"UNIF A_FORM -1", "UNIF 0 0 1 -1\nEND\n", 1, 1},
      {"LINE six zeros", "LINE 1\n0 0 0 0 0 0\nEND\n", 1, 2},
      {"LOOP RADIUS 0", "LOOP 1 0 0 0 0\nEND\n", 1, 1},
      {"ARC AXIAL_W 0", "ARC 1\n0 0 0 0.3 0 0.04\n0 0 0 90\nEND\n", 1, 2},
      {"ARC PHI1 = PHI2", std::string("ARC 1\n") + arc_section + "0 0 30 30\nEND\n", 1, 3},
      {"FARC PHI1 = PHI2", "FARC 1\n0 0 0 0.2\n0 0 30 30\nEND\n", 1, 3},
      {"FARC RADIUS 0", "FARC 1\n0 0 0 0\n0 0 0 30\nEND\n", 1, 2},
      {"GCE start = end", "GCE 1\n1 2 3 1 2 3\n0.01 0 0 0 0.02 0\nEND\n", 1, 2},
      {"FGCE start = end", "FGCE 1\n1 2 3 1 2 3\nEND\n", 1, 2},
      {"GCE zero W1", "GCE 1\n0 0 0 0 0 1\n0 0 0 0 0.02 0\nEND\n", 1, 3},
      {"GCE zero W2", "GCE 1\n0 0 0 0 0 1\n0.01 0 0 0 0 0\nEND\n", 1, 3},
      // a W1 along the axis, or a W2 in the plane of axis and W1, leaves the
      // bar without a section
      {"GCE W1 along the axis", "GCE 1\n0 0 0 0 0 1\n0 0 0.01 0 0.02 0\nEND\n", 1, 3},
      {"GCE W2 without a share across", "GCE 1\n0 0 0 0 0 1\n0.01 0 0 0.02 0 0.3\nEND\n", 1, 3},
      {"GCE- W1 along the axis", "GCE- 1\n0 0 0 0 0 1\n0 0 0.01 0 0.02 0\n0 0 0 0\nEND\n", 1, 3},
      {"MESH_ID 0", "MESH 1 0\nEND\n", 1, 1},
      {"SYMMETRY 2 0 0", "SYMMETRY 2 0 0\nDIPO 1\nEND\n", 1, 1},
      {"DELTA 0", "DELTA 0\nDIPO 1\nEND\n", 1, 1},
      {"LINE_APPROX -1", "LINE_APPROX -1\nDIPO 1\nEND\n", 1, 1},
      {"CONDUCTIVITY -1", "CONDUCTIVITY -1\nDIPO 1\nEND\n", 1, 1},
      {"INTEG -1 0 0 0", "INTEG -1 0 0 0\nDIPO 1\nEND\n", 1, 1},
      {"COORDID -1", "COORDID -1\nDIPO 1\nEND\n", 1, 1},
      {"a negative division", "LOOP- 1 0.5 0 0 0\n2 -1 0 0\nEND\n", 1, 2},
      {"the end where the division card is due", "LOOP- 1 0.5 0 0 0\n", 1, 1},
      {"the end where END is due", "DIPO 1\n", 1, 1},
      // brick corners: every number there and finite, every line counted
      {"a short corner line", "BRICK 1\n0 0 0 1 0 0 1 1 0\n0 0 1 1 0 1 1 1 1 0 1 1\nEND\n", 1, 2},
      {"a blank corner line", "BRICK 1\n\n0 0 1 1 0 1 1 1 1 0 1 1\nEND\n", 1, 2},
      {"a corner that is not a number",
       "BRICK 1\n0 0 0 1 0 0 1 1 0 0 1 nan\n0 0 1 1 0 1 1 1 1 0 1 1\nEND\n", 1, 2},
      {"comment lines before a short corner line are counted",
       "BRICK 1\n* start\n* face\n0 0 0 1 0 0 1 1 0 0 1 0\n* end face\n0 0 1\nEND\n", 1, 6},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      expect_card_error_at(run_block_reader(c.input, coil_block_of(c.no_elements)), c.card_no);
   }
}

TEST(CoilBlock, EndOfInputWhereLinesAreDue) {
   for (const char *input : {"DIPO 1\n", "BRICK 1\n0 0 0 1 0 0 1 1 0 0 1 0\n* only a comment\n"}) {
      SCOPED_TRACE(input);
      const CardRun run = run_block_reader(input, coil_block_of(2));
      EXPECT_EQ(run.child.status, 1);
      const std::string tail = std::string("input is insufficient.\n") + exception_line();
      ASSERT_GE(run.check.size(), tail.size());
      EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail);
   }
}

TEST(CoilBlock, UndefinedCoordinateSystem) {
   const CardRun run = run_block_reader("COORDID 7\nDIPO 1\nEND\n", coil_block_of(1));
   const std::string message = "**** Coordinate ID 7 is not found. *******\n";
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err.substr(0, message.size()), message);
   EXPECT_NE(run.check.find("COORDID 7\n" + message), std::string::npos) << run.check;
}

// The COIL card's record: POTENTIAL in two bits, 0 stored as 1.
TEST(CoilBlock, CoilCardRecord) {
   static const struct {
      int potential;
      int region;
   } cases[] = {{0, 1}, {3, 3}, {5, 1}, {4, 0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.potential);
      const std::string input = "SOURCE\nCOIL 7 0 1 5 1 " + std::to_string(c.potential) +
                                " 0\nDIPO 1\nEND\nEND\n";
      const CardRun run = run_block_reader(input, [] {
         read_source_data();
         dump_field_sources(stdout);
      });
      ASSERT_EQ(run.child.status, 0) << run.check;
      EXPECT_EQ(dumped(run.child.out, "source 0"),
                "series 7 index 0 kind 0 time 0 in_rotor 1 region " + std::to_string(c.region));
   }
}

TEST(CoilBlock, CoilHeaderFaults) {
   for (const char *card : {"COIL 0 0 1 0 0 0 0", "COIL 1 0 0 0 0 0 0", "COIL 1 0 1 0 2 0 0",
                            "COIL 1 0 1 0 0 -1 0"}) {
      SCOPED_TRACE(card);
      const std::string input = std::string("SOURCE\n") + card + "\nDIPO 1\nEND\nEND\n";
      expect_card_error_at(run_block_reader(input, read_source_data), 2);
   }
}

}  // namespace

namespace {

// The NETWORK card sets the region factors before its reader reads the
// block; an empty block leaves them as the card gave them.
TEST(SourceBlockNetwork, RegionFactorsBeforeTheReader) {
   static const struct {
      const char *card;
      const char *factors;
   } cases[] = {{"NETWORK 0 0", "1 1"}, {"NETWORK 2 4", "0.5 0.25"}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.card);
      const CardRun run =
          run_block_reader(std::string("SOURCE\n") + c.card + "\nEND\nEND\n", [] {
             read_source_data();
             printf("%g %g\n", region_multi, region_parallel);
          });
      EXPECT_EQ(run.child.status, 0) << run.child.err;
      EXPECT_EQ(run.child.out, std::string(c.factors) + "\ncards = 4\n");
   }
}

}  // namespace
