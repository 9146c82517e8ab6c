// The streaming kernels against hand-worked slots: a four-slot C block
// (1, 2, 4, 8) and E block (16, 32, 64, 128) with member codes C (0, 1, 2, 7)
// and E (1, 2, 0, 3), so every code and every factor shows in its own slot.
// Every case runs with pieces of 1, 3, 4 and 100 entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "matrix/stored_matrix_kernels.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

enum KERNEL { PLAIN, DIELECTRIC_CONDUCTIVITY, DIELECTRIC_MATRIX, ASYMMETRIC };

// One table row, initialised by position, so the order of the fields matters. phi_option and
// dielectric become global settings in run(); second_block is an argument that only the plain and
// the conductivity kernels take.
struct KERNEL_CASE {
   const char         *name;
   KERNEL              kernel;
   int                 phi_option, dielectric, second_block;
   double              a, d;          // p and s for the dielectric matrix kernel
   int                 n;
   int                 start_at_e;    // the file is placed at the E block first
   // An empty second also makes run() pass a null second target, except to the asymmetric kernel,
   // which gets a real one in every case.
   std::vector<double> target, second;   // expected; second empty: none given
   int                 doubles_read;
};

// These values and the results worked from them are exact in binary, so the tests compare for
// equality without a tolerance.
const std::vector<double> c_block = {1, 2, 4, 8}, e_block = {16, 32, 64, 128};
const std::vector<int>    c_codes = {0, 1, 2, 7}, e_codes = {1, 2, 0, 3};
const std::vector<double> target0 = {10, 20, 30, 40}, second0 = {1, 1, 1, 1};

// The first row, slot by slot: 0.5 x 10 + 2 x 1 = 7, 10 + 4 = 14, 15 + 8 = 23, 20 + 16 = 36. The
// last number tells how far the kernel read: 4 for one block, 8 for both, even where the second
// adds nothing. The cut-file test picks row 4 by its index, so a row put in before it changes that
// test.
const KERNEL_CASE kernel_cases[] = {
    {"a x target + d x v", PLAIN, 0, 0, 0, 0.5, 2, 4, 0, {7, 14, 23, 36}, {}, 4},
    {"a = 0 replaces", PLAIN, 0, 0, 0, 0.0, 3, 4, 0, {3, 6, 12, 24}, {}, 4},
    {"d = 0 scales", PLAIN, 0, 0, 0, 2.0, 0, 4, 0, {20, 40, 60, 80}, {}, 4},
    {"n = 0 reads nothing", PLAIN, 1, 1, 1, 0.5, 2, 0, 0, {10, 20, 30, 40}, {}, 0},
    {"codes 1 and 2: 1 and 1/d", PLAIN, 1, 0, 1, 1.0, 4, 4, 0, {14, 22, 31, 72}, {}, 4},
    {"permittivity pass by codes", PLAIN, 1, 1, 1, 1.0, 4, 4, 0, {30, 150, 31, 72}, {}, 8},
    {"no codes: permittivity pass adds nothing", PLAIN, 0, 1, 1, 0.5, 2, 4, 0, {7, 14, 23, 36},
     {}, 8},
    {"conductivity g = a + 1 without second block", DIELECTRIC_CONDUCTIVITY, 1, 1, 0, 0.5, 4, 4,
     0, {9, 13, 16.5, 52}, {4.5, 3.5, 2, 32.5}, 4},
    {"conductivity g = a with second block", DIELECTRIC_CONDUCTIVITY, 1, 1, 1, 0.5, 4, 4, 0,
     {17, 139, 15.5, 52}, {12.5, 129.5, 1, 32.5}, 8},
    {"conductivity without second target", DIELECTRIC_CONDUCTIVITY, 0, 0, 0, 0.5, 2, 4, 0,
     {7, 14, 23, 36}, {}, 4},
    {"permittivity p and s by codes", DIELECTRIC_MATRIX, 1, 1, 0, 3, 5, 4, 1, {58, 180, 30, 40},
     {49, 161, 1, 1}, 4},
    {"permittivity outside dielectric runs reads nothing", DIELECTRIC_MATRIX, 1, 0, 0, 3, 5, 4, 1,
     {10, 20, 30, 40}, {}, 0},
    {"permittivity without codes", DIELECTRIC_MATRIX, 0, 1, 0, 3, 5, 4, 1, {10, 20, 30, 40}, {},
     4},
    {"asymmetric pair, codes ignored", ASYMMETRIC, 1, 0, 0, 0.5, 2, 4, 0, {7, 14, 23, 36},
     {2.5, 4.5, 8.5, 16.5}, 4},
    {"asymmetric pair replaced", ASYMMETRIC, 0, 0, 0, 0.0, 1, 4, 0, {1, 2, 4, 8}, {1, 2, 4, 8},
     4},
};

// Raw bytes of a, then of b, with no header between them; an empty b leaves a alone.
template <typename T>
std::string bytes_of(const std::vector<T> &a, const std::vector<T> &b) {
   std::string s;
   for (const std::vector<T> *v : {&a, &b})
      for (const T &x : *v) s.append(reinterpret_cast<const char *>(&x), sizeof x);
   return s;
}

class StoredMatrixKernels : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      write_files();
      file = ffile_create("blocks", BINARY_FILE);
   }
   void TearDown() override {
      ffile_free(&file);
      calculation = CALCULATION{};
      // run() leaves this and the calculation settings as its last case had them.
      Phi_option = 0;
      run_directory = "";
   }

   void write_files() {
      write_whole_file(dir.file("blocks"), bytes_of(c_block, e_block));
      write_whole_file(dir.file("ce_matrix_members"), bytes_of(c_codes, e_codes));
   }

   // Runs the case's kernel on fresh targets; returns the doubles read.
   long run(const KERNEL_CASE &c, int chunk, std::vector<double> *target,
            std::vector<double> *second) {
      Phi_option = c.phi_option;
      calculation.displacement_current = c.dielectric;
      *target = target0;
      *second = second0;
      double *t2 = c.second.empty() ? nullptr : second->data();
      // The buffer holds exactly one piece. Pieces of 3 leave a last one of 1, and 100 is more
      // than the whole block of 4.
      std::vector<double> buffer((size_t)chunk, -1.0);
      ffile_open(file, "rb");
      // Skips the 4 x 8 = 32 bytes of C. Only the block file is moved; the kernel finds the E
      // codes itself.
      if (c.start_at_e) fseek(file->stream, (long)(sizeof(double) * c_block.size()), SEEK_SET);
      const long start = ftell(file->stream);
      switch (c.kernel) {
      // With codes, a C entry takes factor 1 for code 1, 1/d for code 2 and d otherwise: for d =
      // 4, 20 + 2 = 22 and 30 + 4 / 4 = 31. An E entry takes 1 for code 1, d for code 2 and
      // nothing otherwise: 14 + 16 = 30 and 22 + 4 x 32 = 150.
      case PLAIN:
         load_and_add_data_from_file(file, c.n, chunk, target->data(), c.a, buffer.data(), c.d,
                                     c.second_block);
         break;
      // A factor g enters the coded terms. With a = 0.5 and no second block g is 1.5: code 1 gives
      // 10 + 1.5 x 2 = 13, code 2 gives 15 + 1.5 x 4 / 4 = 16.5. With the second block g is 0.5
      // and E follows: 9 + 0.5 x 16 = 17, 11 + 4 x 32 = 139. The second target takes the same
      // additions.
      case DIELECTRIC_CONDUCTIVITY:
         load_and_add_data_from_file_for_dielectric_conductivity(
             file, c.n, chunk, target->data(), t2, c.a, buffer.data(), c.d, c.second_block);
         break;
      // c.a and c.d are p and s here, and the target is not scaled: code 1 gives 10 + 3 x 16 = 58,
      // code 2 gives 20 + 5 x 32 = 180, and the slots with codes 0 and 3 stay as they are.
      case DIELECTRIC_MATRIX:
         load_and_add_data_from_file_for_dielectric_matrix(file, c.n, chunk, target->data(), t2,
                                                           c.a, buffer.data(), c.d);
         break;
      // Both targets get the same block and each is scaled by a, so the second starts with 0.5 x 1
      // + 2 x 1 = 2.5.
      case ASYMMETRIC:
         load_and_add_data_from_file_for_asymmetric_matrix(file, c.n, chunk, target->data(),
                                                           second->data(), c.a, buffer.data(),
                                                           c.d);
         break;
      }
      const long read = (ftell(file->stream) - start) / (long)sizeof(double);
      ffile_close(file);
      return read;
   }

   ScratchDirectory dir;
   _FFILE          *file = nullptr;
};

TEST_F(StoredMatrixKernels, EverySlotByItsCodeInAnyPieceSize) {
   for (const KERNEL_CASE &c : kernel_cases)
      for (int chunk : {1, 3, 4, 100}) {
         SCOPED_TRACE(std::string(c.name) + ", piece " + std::to_string(chunk));
         std::vector<double> target, second;
         // This call comes first because it also fills target and second for the checks below.
         EXPECT_EQ(run(c, chunk, &target, &second), c.doubles_read);
         EXPECT_EQ(target, c.target);
         EXPECT_EQ(second, c.second.empty() ? second0 : c.second);
         // Each kernel leaves the member file closed for the next one.
         EXPECT_EQ(ce_matrix_members_file()->state, FFILE_CLOSED);
      }
}

TEST_F(StoredMatrixKernels, UntouchedSlotsKeepTheirBits) {
   // A permittivity pass over ordinary slots must not turn a NaN-free target
   // into NaN even where the stored value is not finite.
   write_whole_file(dir.file("blocks"), bytes_of(std::vector<double>{1, 2, 4, 8},
                                                 std::vector<double>{16, 32, NAN, INFINITY}));
   // The values that are not finite sit under codes 0 and 3, so they have to be skipped: a factor
   // of 0 would still give NaN.
   const KERNEL_CASE c = {"", DIELECTRIC_MATRIX, 1, 1, 0, 3, 5, 4, 1, {}, {}, 4};
   std::vector<double> target, second;
   run(c, 2, &target, &second);
   EXPECT_EQ(target, (std::vector<double>{58, 180, 30, 40}));
}

TEST_F(StoredMatrixKernels, CutBlockOrCodesAreTheDamagedFileStop) {
   // 3 doubles and 2 codes, where the case run below needs 4 of each.
   const struct {
      const char *file;
      std::string bytes;
      const char *item;
   } cuts[] = {
       {"blocks", bytes_of(std::vector<double>{1, 2, 4}, std::vector<double>{}),
        "stored matrix block cut short"},
       {"ce_matrix_members", bytes_of(std::vector<int>{0, 1}, std::vector<int>{}),
        "member codes cut short"},
   };
   for (const auto &cut : cuts) {
      SCOPED_TRACE(cut.file);
      write_whole_file(dir.file(cut.file), cut.bytes);
      const ChildResult r = run_in_child([&] {
         std::vector<double> target, second;
         // Row 4 uses the codes, so this one case reaches both files.
         run(kernel_cases[4], 2, &target, &second);
      });
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(std::string("file ") + cut.file), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(cut.item), std::string::npos) << r.err;
      // Puts both files back, so the next round has a single fault.
      write_files();
   }
}

}   // namespace
