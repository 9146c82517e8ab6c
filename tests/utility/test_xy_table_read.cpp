// Reading x-y tables from a text file: one row per counted list, the heading
// and every data line in the check file, comment lines skipped, and the card
// error on a row of the wrong length.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "support/test_support.h"
#include "utility/ZDLIO.h"
#include "utility/files.h"
#include "utility/xy_table.h"

// Runs body on a file "table" holding text, with the check file open and the
// card reader echoing into it.
static ChildResult read_from(const ScratchDirectory &dir, const std::string &text,
                             const std::function<void(_FFILE *)> &body) {
   write_whole_file(dir.file("table"), text);
   return run_in_child([&] {
      run_directory = dir.path().c_str();
      open_files();
      ZDLIO::setCheckFile(ffile_check->stream);
      _FFILE *f = ffile_create("table", TEXT_FILE);
      ffile_open(f, "r");
      body(f);
      ffile_close(ffile_check);
   });
}

TEST(ReadTable, OneRowPerLineUnderTheHeading) {
   ScratchDirectory dir;
   const ChildResult child =
       read_from(dir, "0 1 2\n  * a comment\n3 4.5 -6\n", [](_FFILE *f) {
          _XY_TABLE *t = read_table(f, 12, 2, "* X * Y1 * Y2 *\n", 3);
          if (t->table_id != 12 || t->no_rows != 2 || t->no_columns != 3) _exit(3);
          if (t->x[0] != 0 || t->x[1] != 3) _exit(4);
          if (t->y[0][0] != 1 || t->y[0][1] != 4.5) _exit(5);
          if (t->y[1][0] != 2 || t->y[1][1] != -6) _exit(6);
          delete_xy_table(&t);
       });
   EXPECT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(read_whole_file(dir.file("check")), "* X * Y1 * Y2 *\n0 1 2\n3 4.5 -6\n");
}

TEST(ReadTable, LongRowsRunTenValuesALine) {
   ScratchDirectory dir;
   const ChildResult child = read_from(
       dir, "0 1 2 3 4 5 6 7 8 9\n10 11\n", [](_FFILE *f) {
          _XY_TABLE *t = read_table(f, 1, 1, "", 12);
          if (t->x[0] != 0 || t->y[10][0] != 11 || t->y[8][0] != 9) _exit(3);
          delete_xy_table(&t);
       });
   EXPECT_EQ(child.status, 0) << child.err;
}

TEST(ReadTable, RowOfTheWrongLengthStopsWithItsCard) {
   static const struct {
      const char *text;
      int card;
   } cases[] = {
      {"0 1 2\n3 4\n5 6 7\n", 2},     // two values where three belong
      {"0 1 2 3\n", 1},               // one too many
      {"* only a comment\n", 1},      // the file ends first
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      ScratchDirectory dir;
      const ChildResult child =
          read_from(dir, c.text, [](_FFILE *f) { read_table(f, 1, 2, "", 3); });
      EXPECT_EQ(child.status, 1);
      const std::string check = read_whole_file(dir.file("check"));
      const std::string error =
          "Error in card No." + std::to_string(c.card) + " in file table\n Job stops.\n";
      EXPECT_NE(check.find(error), std::string::npos) << check;
   }
}
