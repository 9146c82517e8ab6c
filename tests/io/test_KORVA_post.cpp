// The KORVA writer table byte for byte: the cards and lines of every WIDE
// setting, the record line breaks, the volume form of POST_DATA_FILE 15,
// the value lines, the common element-record writer, the fixed-width mesh
// helpers, and the stop of a format that has no writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "io/KORVA_post.h"
#include "io/file_type.h"
#include "mesh/mesh_test_support.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/processor_load.h"

namespace {

// What the writer printed into a scratch stream.
std::string printed(const std::function<void(FILE *)> &write) {
   // The scratch stream is an unnamed temporary file that the C library deletes on closing, so a
   // test leaves nothing behind in its directory.
   FILE *f = tmpfile();
   write(f);
   // A stream open for update needs a flush or a repositioning between the last write and the
   // first read. The rewind below then starts the reading at byte 0.
   fflush(f);
   std::string text;
   rewind(f);
   // The int keeps EOF apart from the 256 byte values that fgetc can return; in a char, a 0xFF
   // byte could end the text early.
   for (int c; (c = fgetc(f)) != EOF;) text += (char)c;
   fclose(f);
   return text;
}

// The fixture drives the writers through globals: a test picks format and width with table(),
// calls the function pointers it needs through printed(), and compares whole strings, so one blank
// too many fails.
class KorvaWriter : public ::testing::Test {
 protected:
   void SetUp() override { prepare_element_kinds(); }
   // Format and width are shared by the whole test program, so they are reset here; otherwise a
   // test would hand its WIDE on to the next one.
   void TearDown() override {
      post_file_out = _POST_FILE_OUT{};
      post_data_file = 0;
   }
   // The table of the format with the given WIDE (one table: the run's).
   const _FILE_TYPE &table(int format, int wide) {
      // Both globals are set before set_file_type runs, so that the table is filled for them. The
      // returned reference names the one global table, so a later call also changes what an
      // earlier reference prints.
      post_data_file = format;
      post_file_out.WIDE = wide;
      set_file_type();
      return output_file_type;
   }
};

TEST_F(KorvaWriter, CardsAndNodeLinesByWidth) {
   struct CASE {
      int         wide;
      const char *grid, *node, *conc, *step, *eval, *stre, *disp;
   } cases[] = {
       {0, "GRID    (I8,3E13.5)\n", "      12  1.00000e-01 -2.50000e+00  3.00000e-06\n",
        "CONC    (8I8)\n", "STEP    (2I5,E11.0)\n    7    1  2.500e-03\n", "EVAL   3(I8,6E13.0)\n",
        "STRE   4(I8,6E13.0)\n", "DISP    (I8,3E13.0)\n"},
       {1, "GRID    (I8,3E16.8)\n", "      12  1.00000000e-01 -2.50000000e+00  3.00000000e-06\n",
        "CONC    (8I8)\n", "STEP    (2I5,E17.0)\n    7    1  2.500000000e-03\n",
        "EVAL   3(I8,6E16.0)\n", "STRE   4(I8,6E16.0)\n", "DISP    (I8,3E16.0)\n"},
       // The STEP card of WIDE 2 is the WIDE 1 card.
       {2, "GRID    (I12,3E16.8)\n",
        "          12  1.00000000e-01 -2.50000000e+00  3.00000000e-06\n", "CONC    (8I12)\n",
        "STEP    (2I5,E17.0)\n    7    1  2.500000000e-03\n", "EVAL   3(I12,6E16.0)\n",
        "STRE   4(I12,6E16.0)\n", "DISP    (I12,3E16.0)\n"},
   };
   // The writers are exercised in full for one width before table() refills the shared table for
   // the next, because two widths can't be held side by side.
   for (const CASE &c : cases) {
      SCOPED_TRACE("WIDE " + std::to_string(c.wide));
      const _FILE_TYPE &t = table(2, c.wide);
      // The negative value shows that the sign takes one of the padding blanks: each number fills
      // 13 columns under WIDE 0 and 16 under WIDE 1 and 2, with or without a minus.
      double xyz[3] = {0.1, -2.5, 3e-6};
      EXPECT_EQ(printed([&](FILE *f) { t.write_node_header(f); }), c.grid);
      EXPECT_EQ(printed([&](FILE *f) { t.write_node(f, 12, xyz); }), c.node);
      // Displacement lines have the layout of node lines, hence the same expected string.
      EXPECT_EQ(printed([&](FILE *f) { t.write_disp_data(f, 12, xyz); }), c.node);
      EXPECT_EQ(printed([&](FILE *f) { t.write_v_element_header(f); }), c.conc);
      // The 3 passed here doesn't reach the card, whose second integer is 1 at each width.
      EXPECT_EQ(printed([&](FILE *f) { t.write_step(f, 7, 3, 2.5e-3); }), c.step);
      // The count in the card comes from the arguments: 3 gives "EVAL   3". The text "ELEMENT" and
      // the time 0.0 leave no trace in it.
      EXPECT_EQ(printed([&](FILE *f) { t.write_eval_header(f, 7, 3, 0.0, "ELEMENT", 4); }), c.eval);
      EXPECT_EQ(printed([&](FILE *f) { t.write_nval_header(f, 7, 4, 0.0, "NODE", 4); }), c.stre);
      EXPECT_EQ(printed([&](FILE *f) { t.write_disp_header(f, 7, 10, 0.0, "DISP", 3); }), c.disp);
      // The terminator keeps eight columns even under WIDE 2, where the node numbers take twelve.
      EXPECT_EQ(printed([&](FILE *f) { t.write_terminator(f); }), "      -1\n");
      EXPECT_EQ(printed([&](FILE *f) { t.write_terminator2(f); }), "      -1\n");
   }
}

TEST_F(KorvaWriter, ElementRecordsBreakAfterTheFifthAndThirteenthNode) {
   const _FILE_TYPE &t = table(2, 0);
   int nodes[20];
   // Numbers starting at 101 can't be mistaken for positions in the array, so a writer that
   // printed positions would fail.
   for (int k = 0; k < 20; k++) nodes[k] = 101 + k;
   // A 20-node brick: 3 + 5 numbers, then 8, then 7, in KORVA order.
   const std::string brick = printed([&](FILE *f) { t.write_v_element(f, 5, HEXA_N20E12, nodes, 2, 1.0); });
   std::string expected = "       5     320       2";
   // KORVA_nodes holds positions counted from 1, so 1 is subtracted before indexing. The breaks
   // follow p = 4, 12 and 19: eight fields on the first line (three leading numbers and five
   // nodes), eight on the second, seven on the third.
   for (int p = 0; p < 20; p++) {
      char field[16];
      snprintf(field, sizeof field, "%8d", nodes[HEXA_N20E12->KORVA_nodes[p] - 1]);
      expected += field;
      if (p == 4 || p == 12 || p == 19) expected += "\n";
   }
   EXPECT_EQ(brick, expected);
   // The break after the last node is also the end of the record, so a 20-node brick has three
   // line ends and not four.
   int count = 0;
   for (char c : brick) count += c == '\n';
   EXPECT_EQ(count, 3);
   // A pyramid ends its only line after its fifth node, with no empty line.
   EXPECT_EQ(printed([&](FILE *f) { t.write_v_element(f, 6, PYRAMID_N5E8, nodes, 3, 1.0); }),
             "       6     305       3     102     103     104     105     101\n");
   // Eight nodes split as five and three, by the same break after the fifth node.
   EXPECT_EQ(printed([&](FILE *f) { t.write_v_element(f, 7, HEXA_N8E12, nodes, 1, 1.0); }),
             "       7     308       1     101     102     103     104     105\n"
             "     106     107     108\n");
   EXPECT_EQ(printed([&](FILE *f) { t.write_s_element(f, 8, QUAD_N4E4, nodes, 9); }),
             "       8     204       9     101     102     103     104\n");
   // The property follows the nodes in this call but is printed before them, as in the other
   // records. Of the twenty nodes in the array the first two are read.
   EXPECT_EQ(printed([&](FILE *f) { t.write_l_element(f, 9, nodes, 4); }),
             "       9     102       4     101     102\n");
   // From here on t prints twelve-column fields too, since both names refer to the same table; the
   // test has to call table(2, 0) again before it uses t for eight columns.
   const _FILE_TYPE &wide = table(2, 2);
   EXPECT_EQ(printed([&](FILE *f) { wide.write_l_element(f, 123456789, nodes, 4); }),
             "   123456789         102           4         101         102\n");
   // A number past eight digits widens its field under WIDE 0.
   table(2, 0);
   // Eight is a minimum width: the nine digits are printed in full and the rest of the line moves
   // right by one column, so no digit is lost.
   EXPECT_EQ(printed([&](FILE *f) { t.write_l_element(f, 123456789, nodes, 4); }),
             "123456789     102       4     101     102\n");
}

TEST_F(KorvaWriter, VolumeFormCarriesTheVolumeOnOneLine) {
   int nodes[8] = {11, 12, 13, 14, 15, 16, 17, 18};
   const _FILE_TYPE &t = table(15, 0);
   // The 12X makes a reader of this card skip twelve columns, exactly the width of " 1.25000e-03",
   // so the volume doesn't disturb the reading of the integers.
   EXPECT_EQ(printed([&](FILE *f) { t.write_v_element_header(f); }), "CONC    (3I8,12X,20I8)\n");
   EXPECT_EQ(printed([&](FILE *f) { t.write_v_element(f, 3, HEXA_N8E12, nodes, 2, 1.25e-3); }),
             "       3     308       2 1.25000e-03      11      12      13      14      15      16"
             "      17      18\n");
   // Surface records keep the plain form.
   EXPECT_EQ(printed([&](FILE *f) { t.write_s_element(f, 8, TRIANGLE_N3E3, nodes, 9); }),
             "       8     203       9      11      12      13\n");
   const _FILE_TYPE &w = table(15, 2);
   EXPECT_EQ(printed([&](FILE *f) { w.write_v_element_header(f); }), "CONC    (3I12,12X,20I12)\n");
   // WIDE 2 widens the integers to twelve columns, while the volume stays at twelve columns with
   // five decimals, matching the 12X that the card keeps.
   EXPECT_EQ(printed([&](FILE *f) { w.write_v_element(f, 3, TETRA_N4E6, nodes, 2, 5e-7); }),
             "           3         304           2 5.00000e-07          11          12          13"
             "          14\n");
}

TEST_F(KorvaWriter, ValueLines) {
   // The NAN is checked through the length of the line alone, because its printed text may carry a
   // sign on some platforms; either form is padded to the field width.
   double values[6] = {1.0, -2.0, 0.5, 1e-20, NAN, 3.0};
   const _FILE_TYPE &t = table(2, 0);
   const std::string line = printed([&](FILE *f) { t.write_eval_data(f, 17, 6, values, 8); });
   EXPECT_EQ(line.size(), 87u);   // 86 characters and the line end
   // The first 34 characters are the number in 8 columns and two values of 13 each.
   EXPECT_EQ(line.substr(0, 34), "      17  1.00000e+00 -2.00000e+00");
   EXPECT_EQ(printed([&](FILE *f) { t.write_nval_data(f, 4, 2, values); }),
             "       4  1.00000e+00 -2.00000e+00\n");
   // Under WIDE 2 the number takes 12 columns and each value 16.
   const _FILE_TYPE &w = table(2, 2);
   EXPECT_EQ(printed([&](FILE *f) { w.write_eval_data(f, 17, 2, values, 8); }),
             "          17  1.00000000e+00 -2.00000000e+00\n");
}

// Gathered value records formatted in parts on the team read as the same
// lines as the records written one by one, for element and node records,
// and for a format whose records are not written alone (MERIX collects).
TEST_F(KorvaWriter, GatheredRecordsWrittenInPartsReadAsWrittenOneByOne) {
   // Load following is turned off before the thread counts are chosen, and both globals are put
   // back at the end because later tests share them.
   follow_processor_load = false;
   for (const int threads : {1, 4}) {
      numthreads = threads;
      for (const int wide : {0, 2})
         for (const bool nodes : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, WIDE " + std::to_string(wide) +
                         (nodes ? ", nodes" : ", elements"));
            const _FILE_TYPE &t = table(2, wide);
            ASSERT_EQ(t.value_records_alone, 1);
            _VALUE_RECORDS records;
            records.nodes = nodes;
            std::vector<std::vector<double>> rows;
            // The first value runs through powers of ten from -20 to 19, the second is negative,
            // the third zero, and each seventh record, starting with k = 0, carries a NAN. With
            // 5000 records a part written out of order would show in the comparison.
            for (int k = 0; k < 5000; k++) {
               rows.push_back({std::sin(k) * std::pow(10.0, k % 40 - 20), -1.0 / (k + 1), 0.0,
                               k % 7 == 0 ? NAN : k * 1e5});
               value_records_add(&records, k + 1, 4, rows.back().data(), 8);
            }
            // The reference text comes from the direct writers with the same numbers k + 1 and the
            // rows kept above, so it doesn't depend on the thread count.
            const std::string one_by_one = printed([&](FILE *f) {
               for (int k = 0; k < 5000; k++)
                  if (nodes) t.write_nval_data(f, k + 1, 4, rows[(size_t)k].data());
                  else t.write_eval_data(f, k + 1, 4, rows[(size_t)k].data(), 8);
            });
            EXPECT_EQ(printed([&](FILE *f) { value_records_write(f, &records); }), one_by_one);
            // Writing empties the numbers but leaves the nodes flag alone, so the same container
            // can collect the next batch of its kind.
            EXPECT_TRUE(records.numbers.empty());
            EXPECT_EQ(records.nodes, nodes);
         }
   }
   EXPECT_EQ(table(6, 0).value_records_alone, 0);
   numthreads = 1;
   follow_processor_load = true;
}

TEST_F(KorvaWriter, CommonElementRecords) {
   // The -0.0 compares equal to zero, so this record counts as all zero and nothing is printed for
   // it.
   double zeros[4] = {0.0, 0.0, 0.0, -0.0};
   double values[4] = {2.0e-3, 0.0, 0.0, -1.5};
   // NAN compares unequal to zero, so a record with a NAN among zeros must appear: a failed result
   // may not vanish from the file.
   double nan_only[2] = {0.0, NAN};
   for (int wide : {0, 1, 2}) {
      const _FILE_TYPE &t = table(2, wide);
      EXPECT_EQ(printed([&](FILE *f) { t.write_elem_data(f, 3, 4, 4, zeros, 0); }), "");
      EXPECT_NE(printed([&](FILE *f) { t.write_elem_data(f, 3, 4, 2, nan_only, 0); }), "");
   }
   const _FILE_TYPE &t = table(2, 0);
   // One nonzero value is enough for the whole record, zeros included. The second number has nine
   // columns, one more than the first.
   EXPECT_EQ(printed([&](FILE *f) { t.write_elem_data(f, 3, 4, 4, values, 0); }),
             "       3        4  2.00000e-03  0.00000e+00  0.00000e+00 -1.50000e+00\n");
   // The last argument set to 1 puts a comma after each number, the final one too. The count of 2
   // leaves the last two values out.
   EXPECT_EQ(printed([&](FILE *f) { t.write_elem_data(f, 3, 4, 2, values, 1); }),
             "       3,        4,  2.00000e-03,  0.00000e+00,\n");
   const _FILE_TYPE &w = table(2, 2);
   EXPECT_EQ(printed([&](FILE *f) { w.write_elem_data(f, 3, 4, 2, values, 1); }),
             "           3,            4,  2.00000000e-03,  0.00000000e+00,\n");
}

TEST_F(KorvaWriter, MeshHelpersKeepTwelveColumns) {
   // WIDE 0 would give eight columns through the table; the helpers are called directly and print
   // twelve regardless.
   post_file_out.WIDE = 0;
   const double xyz[3] = {1.0, 0.0, -0.25};
   const int    nodes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
   EXPECT_EQ(printed([](FILE *f) { KORVA_write_GRID_header(f); }), "GRID    (I12,3E16.8)\n");
   EXPECT_EQ(printed([&](FILE *f) { KORVA_write_GRID(f, 5, xyz); }),
             "           5  1.00000000e+00  0.00000000e+00 -2.50000000e-01\n");
   EXPECT_EQ(printed([](FILE *f) { KORVA_write_CONC_header(f); }), "CONC    (8I12)\n");
   // The kind goes in as the bare number 308 and no node count is passed, yet eight nodes come
   // out, broken after the fifth as in the table's records.
   EXPECT_EQ(printed([&](FILE *f) { KORVA_write_CONC(f, 9, 308, nodes, 2); }),
             "           9         308           2           1           2           3"
             "           4           5\n           6           7           8\n");
}

// A slot a format leaves unfilled stops as an internal error naming the
// format's writer instead of calling nothing: PLOVE has no file footer.
TEST_F(KorvaWriter, SlotAFormatLeavesStopsByName) {
   // The stop ends the process, so it runs in a child; the format set there doesn't reach this
   // process's globals.
   const ChildResult child = run_in_child([] {
      post_data_file = 4;
      set_file_type();
      output_file_type.write_file_footer(stdout);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** internal error: the PLOVE post writer is called for a slot its format leaves empty"), std::string::npos)
       << child.err;
}

}  // namespace
