// The AC system matrix from a hand-written "system_matrices": a 2 x 2
// profile of three slots with H (1, 2, 4), Hi (8, 16, 32), C (3, 5, 7) and
// E (11, 13, 17), member codes C (0, 1, 2) and E (1, 2, 0), omega = 2, so
// every block, code and power of omega shows in its own slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/profile_fixture.h"
#include "matrix/sparse_matrix.h"
#include "model/circuit.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "source/rotor_slip.h"
#include "support/test_support.h"
#include "system/ac_system_matrix.h"
#include "utility/checked_read.h"
#include "utility/files.h"

namespace {

const std::vector<double> H = {1, 2, 4}, Hi = {8, 16, 32}, C = {3, 5, 7}, E = {11, 13, 17};
const std::vector<int>    c_codes = {0, 1, 2}, e_codes = {1, 2, 0};
const double              omega = 2.0;

enum KIND { AC1, AC2, HIGH_FREQUENCY, DIELECTRIC };

struct AC_CASE {
   const char         *name;
   KIND                kind;
   int                 phi_option, asymmetric;
   std::vector<double> lower, upper;   // (re, im) per slot; upper empty: symmetric
};

const AC_CASE ac_cases[] = {
    {"AC 1: re = H, im = omega C", AC1, 0, 0, {1, 6, 2, 10, 4, 14}, {}},
    {"AC 2: Hi before omega C", AC2, 0, 0, {1, 14, 2, 26, 4, 46}, {}},
    {"C codes: 1 adds to re, 2 takes v / omega from im", AC1, 1, 0, {1, 6, 7, 0, 4, -3.5}, {}},
    {"asymmetric: both arrays alike", AC1, 1, 1, {1, 6, 7, 0, 4, -3.5}, {1, 6, 7, 0, 4, -3.5}},
    {"high frequency without codes: re -= omega^2 E", HIGH_FREQUENCY, 0, 0,
     {1 - 44, 6, 2 - 52, 10, 4 - 68, 14}, {}},
    {"high frequency with codes", HIGH_FREQUENCY, 1, 1, {12, 6, 20, 0, 4 - 68, -3.5},
     {12, 6, 7, 26, 4 - 68, -3.5}},
    {"dielectric without codes: as high frequency", DIELECTRIC, 0, 1,
     {1 - 44, 6, 2 - 52, 10, 4 - 68, 14}, {1 - 44, 6, 2 - 52, 10, 4 - 68, 14}},
    {"dielectric symmetric: code 2 to im", DIELECTRIC, 1, 0, {12, 6, 7, 26, 4, -3.5}, {}},
    {"dielectric asymmetric: code 2 split", DIELECTRIC, 1, 1, {12, 6, 20, 0, 4, -3.5},
     {12, 6, 7, 26, 4, -3.5}},
};

template <typename T>
void append(std::string &bytes, const std::vector<T> &v) {
   for (const T &x : v) bytes.append(reinterpret_cast<const char *>(&x), sizeof x);
}

class AcSystemMatrix : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      calculation = CALCULATION{};
   }
   void TearDown() override {
      ffile_close(ffile_system_matrices);
      calculation = CALCULATION{};
      Phi_option = 0;
      circuit = _CIRCUIT{};
      run_directory = "";
   }

   void set_kind(KIND kind) {
      calculation = CALCULATION{};
      calculation.AC = kind == AC2 ? 2 : 1;
      calculation.high_frequency = kind == HIGH_FREQUENCY;
      calculation.displacement_current = kind == DIELECTRIC;
   }

   // The file as the matrix phase leaves it for the run's kind.
   void write_files() {
      std::string bytes = profile_bytes(pattern);
      append(bytes, H);
      if (calculation.AC == 2) append(bytes, Hi);
      append(bytes, C);
      if (calculation.high_frequency || calculation.displacement_current) append(bytes, E);
      write_whole_file(dir.file("system_matrices"), bytes);
      std::string codes;
      append(codes, c_codes);
      append(codes, e_codes);
      write_whole_file(dir.file("ce_matrix_members"), codes);
   }

   // Runs the matrix with values (-1, -1) everywhere beforehand.
   void run(int asymmetric) {
      write_files();
      lower.assign(6, -1.0);
      upper.assign(6, -1.0);
      m = _SPARSE_MATRIX{};
      m.asymmetric = asymmetric;
      m.matrix_lower = lower.data();
      m.matrix_upper = asymmetric ? upper.data() : nullptr;
      m.scaled = m.preconditioned = 1;
      ffile_open(ffile_system_matrices, "rb");
      _MATRIX_PROFILE *read = read_matrix_profile(ffile_system_matrices, nullptr);
      free_matrix_profile(&read);
      _MATRIX_PROFILE profile = pattern.profile();
      system_matrix_in_AC(ffile_system_matrices, omega, &m, &profile);
   }

   ScratchDirectory    dir;
   ProfileMatrix       pattern = profile_from_dense({{1, 1}, {1, 1}});
   std::vector<double> lower, upper;
   _SPARSE_MATRIX      m = {};
};

TEST_F(AcSystemMatrix, EverySlotByBlockCodeAndStorage) {
   for (const AC_CASE &c : ac_cases) {
      SCOPED_TRACE(c.name);
      set_kind(c.kind);
      Phi_option = c.phi_option;
      run(c.asymmetric);
      EXPECT_EQ(lower, c.lower);
      if (c.asymmetric) EXPECT_EQ(upper, c.upper);
      else EXPECT_EQ(upper, std::vector<double>(6, -1.0));
      // Every stored block was read, no more; fresh values, no factor.
      EXPECT_EQ(bytes_left_in_file(ffile_system_matrices), 0ul);
      EXPECT_EQ(m.scaled, 0);
      EXPECT_EQ(m.preconditioned, 0);
      ffile_close(ffile_system_matrices);
   }
}

// The linear part is kept for a non-linear iteration only.
TEST_F(AcSystemMatrix, NonLinearRunsKeepTheLinearPartInTheTMatrixFile) {
   set_kind(AC1);
   run(0);
   EXPECT_FALSE(file_exists(dir.file("system_t_matrix")));
   ffile_close(ffile_system_matrices);
   for (int asymmetric : {0, 1}) {
      SCOPED_TRACE(asymmetric);
      set_kind(AC2);
      calculation.NON_LINEAR = 1;
      run(asymmetric);
      std::string expected;
      append(expected, lower);
      if (asymmetric) append(expected, upper);
      EXPECT_EQ(read_whole_file(dir.file("system_t_matrix")), expected);
      ffile_close(ffile_system_matrices);
   }
}

// A circuit in a run with a rotor mesh takes the slip of the first rotor
// motion; one without rotor-side supplies adds nothing at any slip, a zero
// one included.
TEST_F(AcSystemMatrix, CircuitOnAMovingMeshTakesTheRotorSlip) {
   _MOTION  motion = {};
   _MOTION *rotors[1] = {&motion};
   _MOTION **saved_rotors = rotor_motions;
   rotor_motions = rotors;
   for (double slip : {0.0, 0.3}) {
      SCOPED_TRACE(slip);
      motion.slip = slip;
      set_kind(AC1);
      calculation.rotor_motion = 1;
      circuit.on = 1;
      run(0);
      EXPECT_EQ(lower, (std::vector<double>{1, 6, 2, 10, 4, 14}));
      EXPECT_EQ(slip_of_rotor_side(), slip);
      ffile_close(ffile_system_matrices);
   }
   rotor_motions = saved_rotors;
}

}   // namespace
