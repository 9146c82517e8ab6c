// The matrix file form (byte layout, round trip, damaged files) and the
// debug dumps, the Matrix Market one read back by a reader of this test.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <sstream>

#include "matrix/matrix_files.h"
#include "matrix/profile_fixture.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/files.h"

// Checks that a matrix record keeps its content through a binary file, that damaged files stop the
// program with a message naming file and fault, and that the text dumps hold the expected entries.
// The fixture points the global run directory at a scratch directory; records built over its
// arrays go through written() to bytes and through read_back() to a new record. Reads that must
// stop run in a child process, since the stop ends the process. A record from read_back() is
// released with free_read(), while one from two_by_two() only borrows the fixture's arrays.
class MatrixFile : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      file = ffile_create("kept_matrix", BINARY_FILE);
      calculation = CALCULATION{};
   }
   void TearDown() override {
      ffile_free(&file);
      // Reset before the fixture, and dir with it, is destroyed, so the global does not go on
      // naming this test's directory.
      run_directory = "";
   }
   // A 2 x 2 record over the fixture's arrays with every value distinct.
   _SPARSE_MATRIX two_by_two(bool asymmetric, bool scaled, bool factorised) {
      _SPARSE_MATRIX m = {};
      m.no_unknowns = 2;
      // The allocated count may not be below the stored one, or the reader refuses the record as
      // damaged.
      m.no_nonzeros = m.allocated_nonzeros = 3;
      m.asymmetric = asymmetric;
      m.scaling = m.scaled = scaled;
      m.factorize = 1;
      m.preconditioned = factorised;
      m.status_flag = 1;
      m.renumbered = 1;
      m.coefficient = -1.0;
      m.profile = &view;
      m.matrix_lower = lower;
      // Pointers and flags must agree: the file holds no pointers, so the flags have to tell the
      // reader which arrays follow.
      m.matrix_upper = asymmetric ? upper : nullptr;
      m.D = scaled ? D : nullptr;
      m.L = factorised ? L : nullptr;
      m.Diag = factorised ? Diag : nullptr;
      m.U = factorised && asymmetric ? U : nullptr;
      return m;
   }
   std::string written(const _SPARSE_MATRIX &m) {
      ffile_open(file, "wb");
      write_sparse_matrix(file, &m);
      ffile_close(file);
      return read_whole_file(dir.file("kept_matrix"));
   }
   _SPARSE_MATRIX *read_back() {
      ffile_open(file, "rb");
      _SPARSE_MATRIX *m = read_sparse_matrix(file, nullptr);
      ffile_close(file);
      return m;
   }
   static void free_read(_SPARSE_MATRIX *m) {
      free_matrix_profile(&m->profile);
      for (double **a : {&m->matrix_lower, &m->matrix_upper, &m->D, &m->L, &m->Diag, &m->U})
         FREE(a, "matrix values");
      // The record goes last, as the array pointers freed above lie inside it.
      FREE(&m, "SPARSE_MATRIX");
   }
   ScratchDirectory dir;
   _FFILE *file = nullptr;
   ProfileMatrix a = profile_from_rows({{{0, 1.0}}, {{0, 2.0}, {1, 3.0}}});
   // Built from a, so it must stay declared after it: members are initialised in declaration
   // order.
   _MATRIX_PROFILE view = a.profile();
   // The values are distinct and exact in binary, so the tests can compare for equality and two
   // swapped arrays would show.
   double lower[3] = {1.5, 2.5, 3.5}, upper[3] = {4.5, 5.5, 6.5}, D[2] = {7.5, 8.5};
   double L[3] = {9.5, 10.5, 11.5}, Diag[2] = {12.5, 13.5}, U[3] = {14.5, 15.5, 16.5};
};

TEST_F(MatrixFile, SymmetricUnscaledUnfactorisedEndsAfterTheLowerValues) {
   const std::string bytes = written(two_by_two(false, false, false));
   // 12 header ints (48 bytes) and the coefficient (8) make 56, the profile's 8 ints add 32 and
   // the three lower values 24: 112.
   ASSERT_EQ(bytes.size(), 112u);
   std::string expected;
   append_ints(expected, {2, 3, 3, 0, 0, 0, 1, 0, 1, 0, 1, 0});
   append_doubles(expected, {-1.0});
   expected += profile_bytes(a);
   append_doubles(expected, {1.5, 2.5, 3.5});
   EXPECT_EQ(bytes, expected);
}

TEST_F(MatrixFile, AsymmetricScaledFactorisedHoldsSixArraysInOrderAndReadsBackExactly) {
   const std::string bytes = written(two_by_two(true, true, true));
   ASSERT_EQ(bytes.size(), 216u);
   std::string values;
   append_doubles(values, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5,
                           14.5, 15.5, 16.5});
   // The values start at 56 + 32 = 88, and 16 doubles bring the file to 216 bytes. Their order is
   // lower, upper, D, L, Diag, U.
   EXPECT_EQ(bytes.substr(88), values);

   _SPARSE_MATRIX *m = read_back();
   EXPECT_EQ(m->no_unknowns, 2);
   EXPECT_EQ(m->no_nonzeros, 3);
   EXPECT_EQ(m->asymmetric, 1);
   EXPECT_EQ(m->scaled, 1);
   EXPECT_EQ(m->preconditioned, 1);
   EXPECT_EQ(m->coefficient, -1.0);
   // Written again, the record gives the same bytes: every flag came back.
   EXPECT_EQ(written(*m), bytes);
   free_read(m);
}

static const struct {
   const char *fault;
   // Word 0 holds the unknowns, 1 the stored and 2 the allocated entries, 3 the asymmetric flag
   // and 9 the ordering mode; the coefficient follows word 11.
   int         word;     // int32 position overwritten, -1 none
   int32_t     value;
   // 20 bytes end inside the 56-byte header, 100 inside the second lower value, which spans bytes
   // 96 to 103.
   long        length;   // bytes kept, -1 all
   const char *message;
} damaged_matrices[] = {
    {"cut inside the header", -1, 0, 20, "(matrix header cut short)"},
    {"cut inside the values", -1, 0, 100, "(matrix values cut short)"},
    {"negative unknowns", 0, -2, -1, "(matrix counts negative)"},
    {"asymmetric flag 2", 3, 2, -1, "(matrix flags out of range)"},
    {"ordering mode 7", 9, 7, -1, "(matrix flags out of range)"},
    {"flipped entry count", 1, 1 << 20, -1, "(matrix counts fewer allocated than stored)"},
    {"profile of other rows", 0, 3, -1, "(profile does not match the matrix counts)"},
};

TEST_F(MatrixFile, DamagedFilesStopNamingTheFileAndTheFault) {
   const std::string good = written(two_by_two(false, false, false));
   for (const auto &c : damaged_matrices) {
      SCOPED_TRACE(c.fault);
      std::string bytes = good;
      if (c.word >= 0) memcpy(&bytes[4 * c.word], &c.value, 4);
      if (c.length >= 0) bytes.resize(c.length);
      write_whole_file(dir.file("kept_matrix"), bytes);
      const ChildResult child = run_in_child([&] { read_back(); });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("****  file kept_matrix is damaged ("), std::string::npos) << child.err;
      EXPECT_NE(child.err.find(c.message), std::string::npos) << child.err;
   }
}

// Reads a coordinate Matrix Market file into a dense matrix.
static std::vector<std::vector<double>> read_market(const std::string &text, std::string *banner,
                                                    long *announced) {
   std::istringstream in(text);
   std::getline(in, *banner);
   int rows = 0, columns = 0;
   in >> rows >> columns >> *announced;
   std::vector<std::vector<double>> dense(rows, std::vector<double>(columns, 0.0));
   // Entries for one place add up, so a diagonal entry dumped twice comes out doubled instead of
   // going unnoticed.
   int i = 0, j = 0;
   double v = 0.0;
   while (in >> i >> j >> v) dense[i - 1][j - 1] += v;
   return dense;
}

TEST_F(MatrixFile, MatrixMarketDumpAnnouncesTheMirroredCountAndReadsBackTheMatrix) {
   ProfileMatrix b = profile_from_dense({{4, -1, 0}, {-1, 4, -2}, {0, -2, 5}});
   // The lower triangle has 6 places, and the 0 in row 3, column 1 is not stored.
   ASSERT_EQ(b.no_entries(), 5);
   _MATRIX_PROFILE p = b.profile();
   _SPARSE_MATRIX m = {};
   m.profile = &p;
   m.no_nonzeros = 5;
   m.matrix_lower = b.values.data();
   write_matrix_Matrix_Market_format(3, &m);
   std::string banner;
   long announced = 0;
   const auto dense = read_market(read_whole_file(dir.file("matrix_mm.mtx")), &banner, &announced);
   EXPECT_EQ(banner, "%%MatrixMarket matrix coordinate real general");
   // The 3 diagonal entries count once and the 2 below the diagonal twice, for their mirror
   // images: 3 + 2 * 2 = 7.
   EXPECT_EQ(announced, 7);
   EXPECT_EQ(dense, (std::vector<std::vector<double>>{{4, -1, 0}, {-1, 4, -2}, {0, -2, 5}}));
   EXPECT_NE(read_whole_file(dir.file("matrix_mm.mtx")).find("3  3  7\n"), std::string::npos);
}

TEST_F(MatrixFile, DumpsWriteAnewThenAppendAndTheProfileDumpCountsFromZero) {
   ProfileMatrix b = profile_from_dense({{2, 1}, {1, 3}});
   _MATRIX_PROFILE p = b.profile();
   _SPARSE_MATRIX m = {};
   m.profile = &p;
   m.no_nonzeros = 3;
   m.matrix_lower = b.values.data();
   const double rhs[2] = {0.5, -1.0};
   // The files outlive the child for the checks below, while any state the dumps keep in memory
   // ends with it.
   const ChildResult child = run_in_child([&] {
      write_matrix_data(2, &m);
      write_matrix_data(2, &m);
      write_RHS_debug(2, rhs);
      write_RHS_Matrix_Market_format(2, rhs);
      _FFILE *out = ffile_create("profile_dump", TEXT_FILE);
      ffile_open(out, "w");
      write_matrix_profile_debug(out, 2, &p);
      ffile_close(out);
   });
   ASSERT_EQ(child.status, 0);
   // The heading counts the 3 stored entries, yet 4 lines follow: entry (2, 1) is written again as
   // (1, 2) straight after itself.
   const std::string once = "Matrix: dimension=2, no_nonzeros = 3\n"
                            "1  1    2.000000000000000e+00\n"
                            "2  1    1.000000000000000e+00\n"
                            "1  2    1.000000000000000e+00\n"
                            "2  2    3.000000000000000e+00\n\n";
   EXPECT_EQ(read_whole_file(dir.file("matrix.dat")), once + once);
   EXPECT_EQ(read_whole_file(dir.file("RHS.dat")),
             "2\n 1     5.000000000000000e-01\n 2    -1.000000000000000e+00\n\n");
   // 49 characters cover the 45 of the banner, its newline, the count line and one space, so the
   // layout of the entries is left open.
   EXPECT_EQ(read_whole_file(dir.file("RHS_mm.mtx")).substr(0, 49),
             "%%MatrixMarket vector coordinate real general\n2\n ");
   EXPECT_EQ(read_whole_file(dir.file("profile_dump")),
             "Matrix: dimension=2, no_nonzeros = 3\n     row-0   0\n     row-1   0  1\n");
}
