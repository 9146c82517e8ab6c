// The CIRCUIT block inside the SOURCE block: the groups by IN_IND, IN_RES
// and IN_CON, the two supply layouts by input release, the region factors,
// the series lookup, a replaced definition, the count warning, and the
// faulty cards and series that stop the run.
#include <gtest/gtest.h>

#include <string>

#include "io/block_reader_run.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "source/source_block.h"
#include "utility/release.h"

namespace {

// Checks how circuit cards are read, by feeding card text to the source reader and comparing text
// that comes back. source_block builds the cards, and run_block_reader runs a body on them that
// sets the release, reads the block and prints the result. Tests look for parsed values in
// child.out, for echoed cards, titles and warnings in check, and for status 1 with a message when
// a card or series is refused. The bodies work on global state: circuit, field_sources,
// region_multi, region_parallel and calculation. The release must be set before reading, because
// the supply card layout depends on it.
const char *const header_title =
    "* NO_SERIES * NO_POWER_SUPPLIES *  REGION_FACTOR *  IN_IND *  IN_RES * IN_CON * "
    "REGION_PARALLEL *\n";
const char *const count_warning =
    "*** warning *** No. of field sources != no. of coils in circuit.****\n";

// Surface-current sources with series numbers 1..n: one card each.
std::string sufcur_sources(int n) {
   std::string text;
   // k is both the series number and the order of the card, so source k sits at table index k - 1.
   // The expected source_positions rest on this.
   for (int k = 1; k <= n; k++) text += "SUFCUR " + std::to_string(k) + " 0 4 0 0\n";
   return text;
}

// The END added here closes SOURCE only. circuit_lines must bring the END that closes CIRCUIT, or
// the block would run out of cards.
std::string source_block(const std::string &sources, const std::string &circuit_lines) {
   return "SOURCE\n" + sources + "CIRCUIT\n" + circuit_lines + "END\n";
}

void read_with_release(const char *tag) {
   // A null tag leaves the release as it stands. Otherwise it has to be set before the read, since
   // the release decides whether supply cards carry IN_ROTOR.
   if (tag != nullptr) get_release(tag);
   read_source_data();
   dump_circuit(stdout);
   // Seventeen significant digits identify a double exactly, so a factor that is off by rounding
   // would not match the expected text.
   printf("region_multi = %.17g\nregion_parallel = %.17g\n", region_multi, region_parallel);
}
void read_r79() { read_with_release("r7.9"); }
void read_r78() { read_with_release("r7.8"); }

bool contains(const std::string &text, const std::string &part) {
   return text.find(part) != std::string::npos;
}

// Reads through and returns what the run printed and echoed.
CardRun read_through(const std::string &input, void (*body)() = read_r79) {
   const CardRun run = run_block_reader(input, body);
   EXPECT_EQ(run.child.status, 0) << run.child.err << run.check;
   return run;
}

// card_no counts from 1 at the SOURCE card. The message must be the very end of the echo, which
// shows that no card after the faulty one was echoed.
void expect_card_error_at(const CardRun &run, int card_no) {
   EXPECT_EQ(run.child.status, 1);
   const std::string message = "Error in card No." + std::to_string(card_no) +
                               " in file input\n Job stops.\n" + exception_line();
   // This must stop the function on failure: with a shorter echo the unsigned subtraction below
   // would wrap and substr would throw.
   ASSERT_GE(run.check.size(), message.size()) << run.check;
   EXPECT_EQ(run.check.substr(run.check.size() - message.size()), message) << run.check;
}

// The error stream must hold this message and nothing else, while the echo only has to contain it,
// as the cards read so far come before it.
void expect_stop_message(const CardRun &run, const std::string &message) {
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, message + exception_line());
   EXPECT_TRUE(contains(run.check, message + exception_line())) << run.check;
}

}  // namespace

TEST(CircuitBlock, LowerTriangleDiagonalAndConnectionMatrix) {
   // The header asks for 3 series and 2 supplies. IN_IND 0 brings the triangle, IN_RES 1 one
   // resistance per series, and IN_CON 0 a connection matrix with a row per series and a column
   // per supply.
   const std::string input =
       source_block(sufcur_sources(3),
                    "3 2 2.0 0 1 0 4\n"
                    "3 1 2\n"
                    "* lower triangle *\n1.5\n2.5 3.5\n4.5 5.5 6.5\n"
                    "0.1 0.2 0.3\n"
                    "1 0\n0.5 -1\n0 2\n"
                    "7 1 3 0.25\n8 0 0 -2\n"
                    "END\n");
   const CardRun run = read_through(input);
   const std::string &out = run.child.out;
   EXPECT_TRUE(contains(out, "circuit.coil_ids = 3 1 2\n"));
   // Positions are zero-based indices into the source table: IDs 3 1 2 among sources 1, 2, 3 give
   // 2 0 1.
   EXPECT_TRUE(contains(out, "circuit.source_positions = 2 0 1\n"));
   // Only the lower triangle is read; the upper mirrors it.
   EXPECT_TRUE(contains(out, "circuit.external_inductance[0] = 1.5 2.5 4.5\n"));
   EXPECT_TRUE(contains(out, "circuit.external_inductance[1] = 2.5 3.5 5.5\n"));
   EXPECT_TRUE(contains(out, "circuit.external_inductance[2] = 4.5 5.5 6.5\n"));
   // The resistance list fills the diagonal of a full matrix, so the second value, 0.2, lands in
   // row 1, column 1 with zeros around it.
   EXPECT_TRUE(contains(out, "circuit.external_resistance[1] = 0 0.20000000000000001 0\n"));
   EXPECT_TRUE(contains(out, "circuit.connection_matrix.given = 1\n"));
   EXPECT_TRUE(contains(out, "circuit.connection_matrix.matrix[1] = 0.5 -1\n"));
   EXPECT_TRUE(contains(out, "circuit.power_supply[0] = id 7 type 1 time 3 current 0.25 in_rotor 0\n"));
   EXPECT_TRUE(contains(out, "circuit.power_supply[1] = id 8 type 0 time 0 current -2 in_rotor 0\n"));
   // Both factors are kept as reciprocals: REGION_FACTOR 2.0 gives 1/2 and REGION_PARALLEL 4 gives
   // 1/4.
   EXPECT_TRUE(contains(out, "region_multi = 0.5\nregion_parallel = 0.25\n"));
   // Titles of every group, and no count warning: three sources, three series.
   EXPECT_TRUE(contains(run.check, "*CIRCUIT *\nCIRCUIT\n" + std::string(header_title) +
                                       "3 2 2.0 0 1 0 4\n* SERIES_IDS *\n3 1 2\n"
                                       "* SERIES_EXTERNAL_INDUCTANCE *\n"))
       << run.check;
   EXPECT_TRUE(contains(run.check, "* SERIES_EXTERNAL_RESISTANCE *\n0.1 0.2 0.3\n"
                                   "*  CONNECTION_MATRIX *\n1 0\n"));
   EXPECT_TRUE(contains(run.check, "* PS_ID    *    TYPE  * TIME_ID *   INITIAL_CURRENT *\n"
                                   "7 1 3 0.25\n8 0 0 -2\n* END of CIRCUIT\nEND\n"));
   EXPECT_FALSE(contains(run.check, count_warning));
}

// The groups that read nothing still write their titles; the supply cards
// carry IN_ROTOR before release 7.9.
TEST(CircuitBlock, EmptyGroupsAndSupplyLayouts) {
   // IN_IND 2, IN_RES 2 and IN_CON 1 read no cards, so the supply card follows the ID line
   // directly. The zero REGION_FACTOR and REGION_PARALLEL must both come out as 1, not as a
   // division by zero.
   const std::string lines = "1 1 0 2 2 1 0\n1\n";
   const CardRun r79 = read_through(source_block(sufcur_sources(5), lines + "1 1 0 0\nEND\n"));
   EXPECT_TRUE(contains(r79.check, "* SERIES_EXTERNAL_INDUCTANCE *\n* SERIES_EXTERNAL_RESISTANCE *"
                                   "\n*  CONNECTION_MATRIX *\n* PS_ID    *    TYPE  * TIME_ID *  "
                                   " INITIAL_CURRENT *\n1 1 0 0\n"))
       << r79.check;
   EXPECT_TRUE(contains(r79.child.out, "circuit.connection_matrix.given = 0\n"));
   EXPECT_TRUE(contains(r79.child.out, "region_multi = 1\nregion_parallel = 1\n"));
   EXPECT_TRUE(contains(r79.check, count_warning));   // five sources, one series

   // The fifth supply value is IN_ROTOR. One source for one series also shows that the warning
   // depends on the counts differing.
   const CardRun r78 =
       read_through(source_block(sufcur_sources(1), lines + "1 1 0 0 1\nEND\n"), read_r78);
   EXPECT_TRUE(contains(r78.check, "INITIAL_CURRENT * IN_ROTOR *\n1 1 0 0 1\n"));
   EXPECT_TRUE(contains(r78.child.out, "id 1 type 1 time 0 current 0 in_rotor 1\n"));
   EXPECT_FALSE(contains(r78.check, count_warning));
}

// Row 11 of twelve is ten values and one; eleven on one line are refused.
TEST(CircuitBlock, ListLinesHoldAtMostTenValues) {
   std::string triangle;
   for (int k = 1; k <= 12; k++) {
      for (int m = 1; m <= k; m++) {
         // Each value encodes its place as row * 100 + column, so 1103 is row 11, column 3. A
         // misplaced entry is then visible in the dump.
         triangle += std::to_string(k * 100 + m);
         // A line ends after the tenth value or at the end of the row. In row 10 both hold at once
         // and still give a single line break.
         triangle += (m == k || m % 10 == 0) ? "\n" : " ";
      }
   }
   const std::string ids = "1 2 3 4 5 6 7 8 9 10\n11 12\n";
   const std::string head = "12 1 0 0 2 0 0\n" + ids;
   std::string tail;   // one connection value per series, then the supply
   for (int k = 0; k < 12; k++) tail += "1\n";
   tail += "1 1 0 0\nEND\n";
   const CardRun good = read_through(source_block(sufcur_sources(12), head + triangle + tail));
   // Index 10 is row 11. Its first eleven values were read directly, and the last, 1211, is
   // mirrored from row 12, column 11.
   EXPECT_TRUE(contains(good.child.out, "circuit.external_inductance[10] = 1101 1102 1103 1104 "
                                        "1105 1106 1107 1108 1109 1110 1111 1211\n"))
       << good.child.out;

   std::string one_line = triangle;
   one_line.replace(one_line.find("1110\n1111"), 10, "1110 1111");
   const CardRun bad = run_block_reader(source_block(sufcur_sources(12), head + one_line + tail),
                                        read_r79);
   // SOURCE, 12 sources, CIRCUIT, header, 2 id lines, rows 1..10 (rows 10
   // on one line), the refused line.
   expect_card_error_at(bad, 1 + 12 + 1 + 1 + 2 + 10 + 1);
}

TEST(CircuitBlock, EndFirstLeavesNoCircuitButWarns) {
   // The first END closes CIRCUIT before any header, and the second closes SOURCE.
   const CardRun run = read_through("SOURCE\nSUFCUR 1 0 4 0 0\nCIRCUIT\nEND\nEND\n");
   // Nothing from dump_circuit appears, since no circuit was defined, and both region factors stay
   // at 1.
   EXPECT_EQ(run.child.out, "region_multi = 1\nregion_parallel = 1\ncards = 5\n");
   // One source against zero series still counts as a mismatch.
   EXPECT_TRUE(contains(run.check, "*CIRCUIT *\nCIRCUIT\n* END of CIRCUIT\nEND\n" +
                                       std::string(count_warning)));
}

// A second header card before END reads a whole new circuit.
TEST(CircuitBlock, SecondDefinitionReplacesTheFirst) {
   // The two definitions differ in size and in IN_RES, so leftovers of the first would show. The
   // second has IDs 2 1, resistances 3 and 4, and supplies 5 and 6.
   const CardRun run = read_through(source_block(
       sufcur_sources(2), "1 1 0 2 2 1 0\n1\n1 1 0 0\n2 2 0 2 1 1 2\n2 1\n3 4\n5 0 0 0\n6 1 0 0\nEND\n"));
   const std::string &out = run.child.out;
   EXPECT_TRUE(contains(out, "circuit.no_series = 2\n"));
   EXPECT_TRUE(contains(out, "circuit.coil_ids = 2 1\n"));
   EXPECT_TRUE(contains(out, "circuit.external_resistance[1] = 0 4\n"));
   EXPECT_TRUE(contains(out, "circuit.power_supply[1] = id 6 type 1"));
   EXPECT_TRUE(contains(out, "region_parallel = 0.5\n"));
}

TEST(CircuitBlock, FaultyCards) {
   // Valid cards follow each faulty one, so the run cannot stop merely because the input ended.
   const std::string ok_tail = "1\n1 1 0 0\nEND\n";
   const struct {
      const char *name;
      std::string lines;
      // SOURCE, SUFCUR and CIRCUIT are cards 1 to 3, so a header fault is card 4, an ID fault card
      // 5, and a fault in the first supply or list card after the IDs card 6.
      int         card;   // counted from SOURCE
   } cases[] = {
      {"NO_SERIES 0", "0 1 0 2 2 1 0\n", 4},
      {"IN_IND 3", "1 1 0 3 2 1 0\n", 4},
      {"IN_CON 2", "1 1 0 2 2 2 0\n", 4},
      {"REGION_PARALLEL -1", "1 1 0 2 2 1 -1\n", 4},
      {"IN_CON 1 with more series than supplies", "2 1 0 2 2 1 0\n", 4},
      {"a header field that does not convert", "1 1 x 2 2 1 0\n", 4},
      {"SERIES_IDS 0", "1 1 0 2 2 1 0\n0\n", 5},
      {"TYPE 2", "1 1 0 2 2 1 0\n1\n1 2 0 0\n", 6},
      {"a supply field that does not convert", "1 1 0 2 2 1 0\n1\n1 1 0 abc\n", 6},
      {"a list value that does not convert", "1 1 0 1 2 1 0\n1\nabc\n", 6},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run =
          run_block_reader("SOURCE\nSUFCUR 1 0 4 0 0\nCIRCUIT\n" + c.lines + ok_tail, read_r79);
      expect_card_error_at(run, c.card);
   }
}

TEST(CircuitBlock, SeriesWithoutADrivableSource) {
   // The series refers to source 2. The two ENDs close CIRCUIT and then SOURCE.
   const std::string tail = "1 1 0 2 2 1 0\n2\n1 1 0 0\nEND\nEND\n";
   expect_stop_message(run_block_reader("SOURCE\nSUFCUR 1 0 4 0 0\nCIRCUIT\n" + tail, read_r79),
                       "****  Field source is not found for Field_source ID 2.****\n");
   // A source whose card follows the CIRCUIT keyword is not there yet.
   expect_stop_message(run_block_reader("SOURCE\nCIRCUIT\n" + tail.substr(0, tail.size() - 4) +
                                            "SUFCUR 2 0 4 0 0\nEND\n",
                                        read_r79),
                       "****  Field source is not found for Field_source ID 2.****\n");
   // Here source 2 does exist, but its kind cannot be driven, so the message differs from that of
   // a failed lookup.
   expect_stop_message(
       run_block_reader("SOURCE\nMPOTSUF 2 5 0\nCIRCUIT\n" + tail, [] {
          // Set before the read, so that the block is read as part of a static run.
          calculation.STATIC = 1;
          read_r79();
       }),
       "****  Field source ID 2 cannot be driven by a circuit.****\n");
}

TEST(CircuitBlock, InputEndsInsideTheBlock) {
   const CardRun run = run_block_reader("SOURCE\nSUFCUR 1 0 4 0 0\nCIRCUIT\n", read_r79);
   EXPECT_EQ(run.child.status, 1);
   EXPECT_TRUE(contains(run.check, "input is insufficient.\n")) << run.check;
}

// Sources appended after the circuit move the table; the series follow.
TEST(CircuitBlock, SeriesFollowTheirSourcesWhenTheTableGrows) {
   // The table grows from 1 to 41 sources after the circuit is read. The appended cards number
   // from 1 again, so ID 1 occurs twice and the series must stay with the first.
   const CardRun run = run_block_reader(
       "SOURCE\nSUFCUR 1 0 4 0 0\nCIRCUIT\n1 1 0 2 2 1 0\n1\n1 1 0 0\nEND\n" + sufcur_sources(40) +
           "END\n",
       [] {
          get_release("r7.9");
          read_source_data();
          // The address is compared after all reading is done, so a pointer kept from before the
          // table moved would print 0. The second number checks that the in_circuit mark moved
          // along with the source.
          printf("linked %d %d\n", circuit.field_sources[0] == &field_sources.data[0],
                 field_sources.data[0].in_circuit);
       });
   EXPECT_EQ(run.child.status, 0) << run.check;
   EXPECT_TRUE(contains(run.child.out, "linked 1 1\n"));
}
