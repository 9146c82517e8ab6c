// PSIM records turned into time tables from "PSIMout": which records change,
// what the tables hold, and the stops for a file that is missing, has a
// header that cannot be used or a row that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "source/time_block_fixture.h"

using namespace time_block;

// PSIM_ID 1, 2, 1 again and 3, then a sinusoid.
static const std::string PSIM_block = count_card("5 0") + psim("11", "1 0") + psim("12", "2 1") +
                                      psim("13", "1 0") + psim("14", "3 0") +
                                      sinusoid("15", "1 0.02 0");

// Reads PSIM_block, writes psim_out as "PSIMout" and converts.
static Result convert(const char *psim_out) {
   // The copy needs a real string, so a null `psim_out` is not allowed here; the test with a
   // missing file calls read_block() itself.
   const std::string text = psim_out;
   return read_block(PSIM_block, {}, [&](const ScratchDirectory &dir) {
      write_whole_file(dir.file("PSIMout"), text);
      set_PSIM_table();
      // Printed as "name = value" so that the result can be looked up by name like the dumped
      // fields. Time id 12 is the record of PSIM_ID 2, so this shows that the new table is used
      // for evaluation and not merely stored.
      printf("value at 1.5 = %.17g\n", time_function(1.5, time_evolution_pointer(12), 0));
   });
}

// Looks up one dumped field as text: index 1 and "value" give the key "time_evolution[1].value".
// Indices count from 0 in the order of the cards in PSIM_block.
static std::string field(const Result &r, int index, const char *name) {
   return r["time_evolution[" + std::to_string(index) + "]." + name];
}

TEST(PSIMTable, ColumnsBecomeTables) {
   // The same numbers with different line breaks: 2 input columns, 1 dropped column and 3 rows,
   // each row being the time, the two inputs and the dropped 7. Line ends carry no meaning, so a
   // row may be split or share a line with the header.
   const char *const layouts[] = {
      "2 1 3\n0 1 10 7\n1 2 20 7\n2 3 30 7\n",
      "2 1\n3 0 1 10\n7 1 2 20 7 2\n3\n30 7\n",
      "  2 1 3 0 1 10 7 1 2 20 7 2 3 30 7",
   };
   for (const char *layout : layouts) {
      SCOPED_TRACE(layout);
      const Result r = convert(layout);
      ASSERT_EQ(r.child.status, 0) << r.child.err;
      const struct {
         // PSIM_ID picks the input column counted from 1. Index 2 repeats PSIM_ID 1 and index 3
         // asks for column 3 of 2, so both keep option 4 and have no table to compare.
         int         index;
         const char *option, *values;
      } records[] = {{0, "1", "1 2 3"}, {1, "1", "10 20 30"}, {2, "4", ""}, {3, "4", ""}};
      for (const auto &c : records) {
         SCOPED_TRACE(c.index);
         EXPECT_EQ(field(r, c.index, "option"), c.option);
         if (*c.values == '\0') continue;
         EXPECT_EQ(field(r, c.index, "time"), "0 1 2");
         EXPECT_EQ(field(r, c.index, "value"), c.values);
         EXPECT_EQ(field(r, c.index, "no_time_points"), "3");
         EXPECT_EQ(field(r, c.index, "breakpoint_window"), "0");
         EXPECT_EQ(field(r, c.index, "CYCLE"), "0");
      }
      EXPECT_EQ(field(r, 2, "PSIM_ID"), "1");   // the second record of PSIM_ID 1 stays
      EXPECT_EQ(field(r, 4, "option"), "0");
      // Halfway between 20 at time 1 and 30 at time 2, so the table is interpolated linearly.
      EXPECT_EQ(r["value at 1.5"], "25");
      // The counts say what the run exchanged; they are not changed.
      EXPECT_EQ(r["time_evolutions.no_PSIM_inputs"], "4");
   }
}

TEST(PSIMTable, NoInputColumnsConvertNothing) {
   // With no input columns even a file of zero rows is accepted, and the dropped column of the
   // first file reaches no record.
   const char *const files[] = {"0 1 2\n0 7\n1 7\n", "0 0 0\n"};
   for (const char *file : files) {
      SCOPED_TRACE(file);
      const Result r = convert(file);
      ASSERT_EQ(r.child.status, 0) << r.child.err;
      for (int index = 0; index < 4; index++) EXPECT_EQ(field(r, index, "option"), "4");
   }
}

TEST(PSIMTable, FilesThatCannotBeUsedStop) {
   const std::string header = "**** PSIMout: header cannot be used ****\n";
   // A converted column needs at least two rows, and a shorter count is reported against the
   // header before any row. Rows are numbered from 1, and a bad value in a dropped column stops
   // the run too.
   const struct {
      const char *what;
      const char *file;   // null: no file
      std::string message;
   } cases[] = {
      {"no file", nullptr, "****  file PSIMout cannot be opened **** \n"},
      {"empty", "", header},
      {"header ends early", "2 1", header},
      {"header not a number", "2 x 3\n", header},
      {"header with a fraction", "2 1.5 3\n", header},
      {"header negative", "2 -1 3\n", header},
      {"one row for a converted column", "2 1 1\n0 1 10 7\n", header},
      {"no rows for a converted column", "3 0 0\n", header},
      {"last row ends early", "2 1 3\n0 1 10 7\n1 2 20 7\n2 3 30\n",
       "**** PSIMout: row 3 cannot be read ****\n"},
      {"not a number", "2 1 3\n0 1 10 7\n1 2 x 7\n2 3 30 7\n",
       "**** PSIMout: row 2 cannot be read ****\n"},
      {"nan", "2 1 3\nnan 1 10 7\n1 2 20 7\n2 3 30 7\n",
       "**** PSIMout: row 1 cannot be read ****\n"},
      {"dropped column not a number", "2 1 3\n0 1 10 7\n1 2 20 7\n2 3 30 seven\n",
       "**** PSIMout: row 3 cannot be read ****\n"},
      {"rows missing", "2 1 3\n0 1 10 7\n", "**** PSIMout: row 2 cannot be read ****\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const std::string file = c.file ? c.file : "";
      // Keeps a missing file apart from an empty one, since both leave `file` empty but expect
      // different messages.
      const bool exists = c.file != nullptr;
      const Result r = read_block(PSIM_block, {}, [&](const ScratchDirectory &dir) {
         if (exists) write_whole_file(dir.file("PSIMout"), file);
         set_PSIM_table();
         puts("not reached");
      });
      EXPECT_EQ(r.child.status, 1);
      // The exact match also proves that set_PSIM_table() did not return, as "not reached" would
      // appear here.
      EXPECT_EQ(r.child.out, "job is finished\n");
      EXPECT_EQ(r.child.err, c.message + stop_line());
      // The message goes to the check output as well, after the echoed cards.
      EXPECT_EQ(r.check, PSIM_block + c.message + stop_line());
   }
}

// A file with fewer than two rows is no fault while no column is converted.
TEST(PSIMTable, ShortFileWithoutConvertedColumns) {
   const Result r = convert("2 0 1\n0 1 2\n");
   EXPECT_EQ(r.child.status, 1);   // PSIM_ID 1 and 2 are converted: the header stops
   // PSIM_ID 5 lies beyond the file's two columns, so nothing is converted and the single row that
   // stopped the run above is accepted.
   const Result beyond = read_block(count_card("1 0") + psim("1", "5 0"), {},
                                    [](const ScratchDirectory &dir) {
                                       write_whole_file(dir.file("PSIMout"), "2 0 1\n0 1 2\n");
                                       set_PSIM_table();
                                    });
   ASSERT_EQ(beyond.child.status, 0) << beyond.child.err;
   EXPECT_EQ(beyond["time_evolution[0].option"], "4");
}
