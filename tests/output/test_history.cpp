// The history file: finding the HISTORY line, the columns after it, their
// binding by key to the caller's values and to the material table, and the
// heading and rows of "history".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "material/material.h"
#include "output/history.h"
#include "support/test_support.h"
#include "utility/files.h"

// Writes a small control input into a scratch directory, lets set_history_file build the column
// list from it, binds variables to the columns with set_hist_term and compares the text that
// output_history writes. The calls depend on that order: start before parsing, binding before the
// first row. They share globals, namely the run directory, the file handles, the history list and
// the material table, which TearDown resets for the next test.
class History : public ::testing::Test {
 protected:
   // The control input text; the check file is open as in a run.
   void start(const std::string &input) {
      run_directory = dir.path().c_str();
      open_files();
      write_whole_file(dir.file("input"), input);
   }
   std::vector<std::string> column_names() const {
      std::vector<std::string> names;
      for (const _HIST_TERM *t = history->term; t != nullptr; t = t->next) names.push_back(t->name);
      return names;
   }
   // Closes the file first so that buffered rows reach the disk; call it after the last
   // output_history. TearDown closes the same handle again.
   std::string history_file() {
      ffile_close(ffile_history);
      return read_whole_file(dir.file("history"));
   }
   void TearDown() override {
      free_history();
      // The tests point this at an array on their own stack, which is gone once the test body
      // returns.
      mat_properties = nullptr;
      no_mat_properties = 0;
      ffile_close(ffile_control_input);
      ffile_close(ffile_history);
      ffile_close(ffile_check);
      run_directory = "";
   }
   ScratchDirectory dir;
};

TEST_F(History, TimeTotalForceAndMaterialHeat) {
   start("r1\n* comment\nHISTORY\nTIME FORCXT Q1\nEND\nMORE 1 2\n");
   _MAT_PROPERTY materials[1] = {};
   materials[0].id = 1;
   mat_properties = materials;
   no_mat_properties = 1;
   ASSERT_EQ(set_history_file(), 1);
   double time = 0.5, force[3] = {10.0, -20.0, 30.0}, heat[1] = {1.25e3};
   set_hist_term(&time, "TIME");
   set_hist_term(force, "FORCT");
   set_hist_term(heat, "Q");
   output_history();
   // No second binding: the columns hold the addresses of the caller's variables, so the next row
   // shows 1.0 and -1.5e-7. Bound variables must outlive the last output_history.
   time = 1.0;
   force[0] = -1.5e-7;
   output_history();
   EXPECT_EQ(history_file(),
             "TIME         FORCXT       Q1           \n"
             "sec          N            W            \n"
             " 5.00000e-01  1.00000e+01  1.25000e+03 \n"
             " 1.00000e+00 -1.50000e-07  1.25000e+03 \n");
}

TEST_F(History, TheHistoryLineBeginsWithItsSevenLetters) {
   static const struct {
      const char *input;
      int found;
      std::vector<std::string> columns;
   } cases[] = {
      {"history\nTime  Q1\n\n forcyt end TIMER\n", 1, {"Time", "Q1", "forcyt"}},
      {"HISTORY and the rest of the line\nA\tB\nC\n", 1, {"A", "B", "C"}},
      {"HISTORY\n", 1, {}},
      {" HISTORY\nTIME\nEND\n", 0, {}},
      {"HISTOR\nTIME\nEND\n", 0, {}},
      {"", 0, {}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.input);
      start(c.input);
      ASSERT_EQ(set_history_file(), c.found);
      EXPECT_EQ(file_exists(dir.file("history")), c.found == 1);
      if (c.found) {
         EXPECT_EQ(column_names(), c.columns);
         EXPECT_EQ(history->no_terms, (int)c.columns.size());
      } else {
         EXPECT_EQ(history, nullptr);
      }
      // Called by hand so that start can open the files afresh for the next case; it must bear
      // running once more when gtest calls it after the loop. The history file goes too, or a
      // later case without a HISTORY line would find it.
      TearDown();
      std::remove(dir.file("history").c_str());
   }
}

TEST_F(History, KeysBindColumnsToTheirPlaces) {
   start("HISTORY\n"
         "TIME TIMER forcxt FORCYT FORCZT FORCT FORCX2 forcz1 FORCW1 FORCY9 "
         "QT QTOTAL Q1 q2 Q9 OTHER\nEND\n");
   _MAT_PROPERTY materials[2] = {};
   materials[0].id = 2;   // material 1 is the second record
   materials[1].id = 1;
   mat_properties = materials;
   no_mat_properties = 2;
   ASSERT_EQ(set_history_file(), 1);
   double time = 1.5, total_force[3] = {10, 20, 30}, total_heat = 7;
   // Three components per material, in table order rather than by id: FORCX2 is record 0,
   // component 0, hence 100; forcz1 is record 1, component 2, hence element 3 * 1 + 2, which is
   // 600.
   double material_force[6] = {100, 200, 300, 400, 500, 600}, material_heat[2] = {70, 80};
   set_hist_term(&time, "time");
   set_hist_term(total_force, "ForcT");
   set_hist_term(material_force, "FORC");
   set_hist_term(&total_heat, "QT");
   set_hist_term(material_heat, "q");

   // An empty unit marks a column that no key binds, such as TIMER or FORCY9; it keeps a null
   // value and scale 0 and still prints as 0.
   static const struct {
      const char *unit;
      double value;
   } expected[] = {
      {"sec", 1.5}, {"", 0},   {"N", 10},  {"N", 20}, {"N", 30}, {"", 0},  {"N", 100}, {"N", 600},
      {"", 0},      {"", 0},   {"W", 7},   {"", 0},   {"W", 80}, {"W", 70}, {"", 0},  {"", 0},
   };
   std::string units, row;
   int k = 0;
   for (const _HIST_TERM *t = history->term; t != nullptr; t = t->next, k++) {
      SCOPED_TRACE(t->name);
      ASSERT_LT(k, 16);
      EXPECT_STREQ(t->unit, expected[k].unit);
      EXPECT_EQ(t->value == nullptr, expected[k].unit[0] == '\0');
      EXPECT_EQ(t->scale, expected[k].unit[0] == '\0' ? 0.0 : 1.0);
      char cell[32];
      snprintf(cell, sizeof cell, "%-13s", expected[k].unit);
      units += cell;
      snprintf(cell, sizeof cell, "%12.5e ", expected[k].value);
      row += cell;
   }
   EXPECT_EQ(k, 16);
   output_history();
   const std::string text = history_file();
   const size_t second_line = text.find('\n') + 1;
   EXPECT_EQ(text.substr(second_line), units + "\n" + row + "\n");
}

TEST_F(History, WithoutAHistoryLineNothingHappens) {
   start("TIME\n");
   EXPECT_EQ(set_history_file(), 0);
   double time = 1.0;
   set_hist_term(&time, "TIME");
   output_history();
   free_history();
   EXPECT_FALSE(file_exists(dir.file("history")));
}

TEST_F(History, FreeLeavesNoHistory) {
   start("HISTORY\nTIME\n");
   ASSERT_EQ(set_history_file(), 1);
   free_history();
   EXPECT_EQ(history, nullptr);
   output_history();
   // The file exists but is empty: set_history_file only opens it, and the heading waits for the
   // first output_history.
   EXPECT_EQ(history_file(), "");
}
