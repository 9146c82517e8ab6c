// The lower profile: the slot lookup and its stop, the profile file form
// byte for byte, and the damaged-file stop on cut and corrupted profiles.
#include <gtest/gtest.h>

#include <cstring>

#include "matrix/matrix_profile.h"
#include "matrix/profile_fixture.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

// [[4 . .], [1 5 .], [0 2 6]]: row 3 stores column 2 only.
static ProfileMatrix three_by_three() {
   // Stored as offsets {0, 1, 3, 5} and columns {1, 1, 2, 2, 3}: columns count from 1 and the
   // diagonal comes last in its row.
   return profile_from_rows({{{0, 4.0}}, {{0, 1.0}, {1, 5.0}}, {{1, 2.0}, {2, 6.0}}});
}

TEST(MatrixProfile, LocationFindsEitherOrderAndStopsOutsideThePattern) {
   ProfileMatrix a = three_by_three();
   // Nothing is stored above the diagonal, so (2, 3) is found as (3, 2), the first entry of row 3,
   // in slot 3.
   static const struct { int i, j, slot; } found[] = {
       {1, 1, 0}, {2, 1, 1}, {1, 2, 1}, {2, 2, 2}, {3, 2, 3}, {2, 3, 3}, {3, 3, 4}};
   for (const auto &c : found)
      EXPECT_EQ(location_in_symmetric_matrix(c.i, c.j, a.row_head_pointers.data(), a.index.data()),
                c.slot)
          << c.i << "," << c.j;
   // The pair (1, 3) belongs to row 3, which lacks column 1. The lookup then ends the process,
   // hence the child.
   const ChildResult child = run_in_child([&] {
      location_in_symmetric_matrix(1, 3, a.row_head_pointers.data(), a.index.data());
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Location error in matrix i=1, j=3\n"), std::string::npos);
}

// Gives the profile tests a binary file named pattern in a scratch directory. The handle is left
// closed, so a test can replace the bytes through write_whole_file and then open it to read.
class ProfileFile : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      file = ffile_create("pattern", BINARY_FILE);
   }
   void TearDown() override {
      ffile_free(&file);
      run_directory = "";
   }
   // Without a record the reader makes a new one, which the caller frees; given one, it fills that
   // and refuses a pattern too large for it.
   _MATRIX_PROFILE *read_back(_MATRIX_PROFILE *into = nullptr) {
      ffile_open(file, "rb");
      _MATRIX_PROFILE *p = read_matrix_profile(file, into);
      ffile_close(file);
      return p;
   }
   ScratchDirectory dir;
   _FFILE *file = nullptr;
};

TEST_F(ProfileFile, WrittenBytesAreTheLayoutAndReadBackWithRowCounts) {
   ProfileMatrix a = three_by_three();
   _MATRIX_PROFILE view = a.profile();
   ffile_open(file, "wb");
   write_matrix_profile(file, &view);
   ffile_close(file);
   ASSERT_EQ(read_whole_file(dir.file("pattern")), profile_bytes(a));

   _MATRIX_PROFILE *p = read_back();
   // Fills no_elements_in_rows, checked below. The diagonal is left out, so rows of 1, 2 and 2
   // entries give 0, 1 and 1.
   set_numbers_elements_in_rows_without_diagonal(p);
   EXPECT_EQ(p->no_rows, 3);
   EXPECT_EQ(p->no_entries, 5);
   // There is one offset more than there are rows; the last equals the entry count, 5.
   EXPECT_EQ(std::vector<int>(p->row_head_pointers, p->row_head_pointers + 4), a.row_head_pointers);
   EXPECT_EQ(std::vector<int>(p->index, p->index + 5), a.index);
   EXPECT_EQ(std::vector<int>(p->no_elements_in_rows, p->no_elements_in_rows + 3),
             (std::vector<int>{0, 1, 1}));
   // Takes the address of the pointer so that it can also set it to null.
   free_matrix_profile(&p);
   EXPECT_EQ(p, nullptr);
}

// Each fault is written over the good bytes of three_by_three(): the int at
// a word position replaced, or the file cut to a length.
static const struct {
   const char *fault;
   // Words 0 and 1 are the row and entry counts, 2 to 5 the offsets and 6 to 10 the columns. Word
   // 8 is thus the diagonal of row 2, and word 7 the column before it.
   int         word;      // int32 position to overwrite, -1 none
   int32_t     value;
   // The whole file is 11 words, 44 bytes: 6 ends inside the second count, 30 inside the second
   // column.
   long        length;    // bytes kept, -1 all
   // Looked for as a part of the error output, so the short "(profile" accepts whichever profile
   // check catches the offset 6 first.
   const char *message;
} damaged_profiles[] = {
    {"cut inside the counts", -1, 0, 6, "(profile counts cut short)"},
    {"cut inside the columns", -1, 0, 30, "(profile cut short)"},
    {"negative rows", 0, -3, -1, "(profile counts negative)"},
    {"huge entry count", 1, 0x7fffffff, -1, "(profile cut short)"},
    {"offsets not from 0", 2, 1, -1, "(profile does not start at 0)"},
    {"offsets falling", 3, 0, -1, "(profile row offsets do not rise)"},
    {"offsets past the entries", 5, 6, -1, "(profile"},
    {"column beyond the row", 8, 3, -1, "(profile row without its diagonal last)"},
    {"column 0", 7, 0, -1, "(profile columns out of order)"},
};

TEST_F(ProfileFile, DamagedProfilesStopNamingTheFile) {
   // The good bytes come from the fixture and not from write_matrix_profile, so these cases test
   // the reader alone.
   const std::string good = profile_bytes(three_by_three());
   for (const auto &c : damaged_profiles) {
      SCOPED_TRACE(c.fault);
      std::string bytes = good;
      if (c.word >= 0) memcpy(&bytes[4 * c.word], &c.value, 4);
      if (c.length >= 0) bytes.resize(c.length);
      write_whole_file(dir.file("pattern"), bytes);
      const ChildResult child = run_in_child([&] { read_back(); });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("****  file pattern is damaged "), std::string::npos) << child.err;
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
   }
}

TEST_F(ProfileFile, APatternLargerThanTheRecordItFillsIsRefused) {
   write_whole_file(dir.file("pattern"), profile_bytes(three_by_three()));
   // Two rows holding just their diagonals give room for 2 entries, while the file brings 3 rows
   // and 5 entries.
   ProfileMatrix small = profile_from_rows({{{0, 1.0}}, {{1, 1.0}}});
   _MATRIX_PROFILE view = small.profile();
   const ChildResult child = run_in_child([&] { read_back(&view); });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("(profile larger than the system it is read into)"), std::string::npos);
}

// A general 2 x 4 pattern: row 1 holds columns 2 and 4, row 2 columns 1, 3, 4.
TEST(MatrixProfile, GeneralLocationSearchesTheRowForTheColumnOnly) {
   // Row i owns the slots from row_head_pointers[i - 1] up to, but not including,
   // row_head_pointers[i]: row 2 has slots 2 to 4, and its column 3 is in slot 3.
   const std::vector<int> row_head_pointers = {0, 2, 5}, index = {2, 4, 1, 3, 4};
   static const struct { int i, j, slot; } found[] = {{1, 2, 0}, {1, 4, 1}, {2, 1, 2}, {2, 3, 3}, {2, 4, 4}};
   for (const auto &c : found)
      EXPECT_EQ(location_in_general_matrix(c.i, c.j, row_head_pointers.data(), index.data()), c.slot)
          << c.i << "," << c.j;
   // (2, 1) is stored, (1, 2) too, but (1, 1) and (1, 3) are not: no mirroring.
   static const struct { int i, j; } missing[] = {{1, 1}, {1, 3}, {2, 2}, {0, 2}, {2, 0}};
   // Column 2 of row 2 falls between the stored 1 and 3. Row 0 and column 0 lie below the range,
   // which starts at 1, and must stop with the same message.
   for (const auto &c : missing) {
      const ChildResult child = run_in_child([&] {
         location_in_general_matrix(c.i, c.j, row_head_pointers.data(), index.data());
      });
      EXPECT_EQ(child.status, 1);
      // The words "source matrix" tell this stop from that of the symmetric lookup.
      const std::string message = "*** Location error in source matrix i=" + std::to_string(c.i) +
                                  ", j=" + std::to_string(c.j) + "\n";
      EXPECT_NE(child.err.find(message), std::string::npos) << child.err;
   }
}

TEST_F(ProfileFile, SkipLandsJustPastTheRecordAndStopsOnACutOne) {
   const std::string record = profile_bytes(three_by_three());
   std::string bytes = record;
   // A marker right behind the record: reading it back shows that the skip moved neither too far
   // nor too little.
   append_ints(bytes, {424242});
   write_whole_file(dir.file("pattern"), bytes);
   ffile_open(file, "rb");
   // The skip returns the number of entries, which a caller could use to pass over arrays of that
   // length.
   EXPECT_EQ(skip_system_matrix_profile(file), 5);
   int32_t marker = 0;
   blocked_read(&marker, sizeof marker, 1, file);
   ffile_close(file);
   EXPECT_EQ(marker, 424242);

   // One cut falls inside the counts, the other takes just the last of the 44 bytes. Seeking past
   // the end of a file is no error in itself, so the skip has to notice the missing byte some
   // other way.
   for (const long length : {4L, (long)record.size() - 1}) {
      SCOPED_TRACE(length);
      write_whole_file(dir.file("pattern"), record.substr(0, length));
      const ChildResult child = run_in_child([&] {
         ffile_open(file, "rb");
         skip_system_matrix_profile(file);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("****  file pattern is damaged "), std::string::npos) << child.err;
   }
}
