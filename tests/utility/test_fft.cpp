// utility/test_fft.cpp
// The radix-2 FFT, the chirp-z transform and the direct transforms against
// the defining sums evaluated in long double, on pseudo-random series, with
// the pinned plans and known transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/test_support.h"
#include "utility/fft.h"
#include "utility/files.h"

namespace {

// Compares the transforms with a slow long double sum on repeatable random data, all as
// interleaved real and imaginary parts. The power-of-two transform works on a plan passed to it,
// while the chirp-z calls share the plan that the global cztp points to, so a record has to be set
// there before czt_init. In both, the forward direction divides by the length and the backward one
// does not, so one after the other returns the input. DFT and IDFT put the scale on the inverse
// instead.
std::vector<double> random_series(int n_complex, unsigned seed) {
   std::mt19937_64                        generator(seed);
   std::uniform_real_distribution<double> value(-1.0, 1.0);
   std::vector<double>                    x(2 * (size_t)n_complex);
   for (double &v : x) v = value(generator);
   return x;
}

double max_abs(const std::vector<double> &x) {
   double m = 0.0;
   for (double v : x) m = std::max(m, std::fabs(v));
   return m;
}

// sum_j x[j] exp(sign 2 pi i j k / n) for k < outputs, times scale, in long
// double with the angle reduced exactly.
std::vector<double> defining_sum(const std::vector<double> &x, int n, int outputs, int sign,
                                 long double scale) {
   const long double   pi = acosl(-1.0L);
   std::vector<double> out(2 * (size_t)outputs);
   for (int k = 0; k < outputs; k++) {
      long double re = 0.0L, im = 0.0L;
      for (int j = 0; j < n; j++) {
         // The product is taken in long long and reduced to a whole number below n before it
         // becomes an angle, so large j and k cost no precision. With n = 65536, j = 65535 and k =
         // 15, the remainder is 65521.
         const long long   r = ((long long)j * k) % n;
         const long double a = sign * 2.0L * pi * (long double)r / (long double)n;
         const long double c = cosl(a), s = sinl(a);
         re += x[2 * j] * c - x[2 * j + 1] * s;
         im += x[2 * j] * s + x[2 * j + 1] * c;
      }
      out[2 * k] = (double)(re * scale);
      out[2 * k + 1] = (double)(im * scale);
   }
   return out;
}

double max_difference(const double *a, const double *b, size_t n) {
   double m = 0.0;
   for (size_t i = 0; i < n; i++) m = std::max(m, std::fabs(a[i] - b[i]));
   return m;
}

// A zero-filled record in cztp for the test's life.
struct PLAN {
   // The constructor publishes this record's address, so two PLAN objects must not be alive at
   // once: the later one would take over cztp. The destructor ends the plan while cztp still
   // points to it, and only then clears the pointer.
   fft_struct record{};
   PLAN() { cztp = &record; }
   ~PLAN() {
      czt_end();
      cztp = nullptr;
   }
};

TEST(Fft, BothDirectionsMatchTheSumsAndReturnTheData) {
   for (int n : {4, 8, 1024, 65536}) {
      fft_struct plan{};
      ASSERT_EQ(fft_init(&plan, n), 0);
      const std::vector<double> x = random_series(n, 17u + n);
      // The leading outputs only for long lengths: the sum is quadratic.
      const int outputs = n > 1024 ? 16 : std::min(n, 128);
      std::vector<double> forward = x, backward = x;
      fft(&plan, 0, forward.data());
      fft(&plan, 1, backward.data());
      const double tol = 1e-12 * max_abs(x);
      const std::vector<double> f = defining_sum(x, n, outputs, -1, 1.0L / n);
      EXPECT_LE(max_difference(forward.data(), f.data(), f.size()), tol) << n;
      const std::vector<double> b = defining_sum(x, n, outputs, +1, 1.0L);
      EXPECT_LE(max_difference(backward.data(), b.data(), b.size()), tol) << n;
      // The 1/n was applied once on the way forward, so the backward transform restores x itself.
      // This compares the full length, including outputs that the sum above skipped.
      fft(&plan, 1, forward.data());
      EXPECT_LE(max_difference(forward.data(), x.data(), x.size()), tol) << n;
      fft_end(&plan);
      EXPECT_EQ(plan.size, 0);
      EXPECT_EQ(plan.sintbl, nullptr);
   }
}

TEST(Fft, PlansOnlyPowersOfTwoOfFourOrMore) {
   for (int n : {1, 2, 3, 6, 12}) {
      fft_struct plan{};
      EXPECT_EQ(fft_init(&plan, n), 1) << n;
      EXPECT_EQ(plan.size, 0);
      EXPECT_EQ(plan.sintbl, nullptr);
   }
   fft_struct plan{};
   ASSERT_EQ(fft_init(&plan, 4), 0);
   // The entries are the sines of 0, a quarter turn and a half turn. The bytes are compared
   // because 0.0 == -0.0 holds, so an ordinary comparison would miss the sign of the last zero.
   const double expected[3] = {0.0, 1.0, -0.0};
   EXPECT_EQ(std::memcmp(plan.sintbl, expected, sizeof expected), 0);
   // Two-bit indices read backwards: 01 becomes 10, so 1 and 2 change places while 0 and 3 stay.
   EXPECT_EQ(std::vector<int>(plan.bitrev, plan.bitrev + 4), (std::vector<int>{0, 2, 1, 3}));
   fft_end(&plan);
}

TEST(Fft, SymmetricSineEntriesAreBitIdentical) {
   fft_struct plan{};
   ASSERT_EQ(fft_init(&plan, 4096), 0);
   for (int k = 0; k < 1024; k++) {
      // Entry 2048 is a half turn, so these are sin(pi - a) = sin(a) and sin(pi + a) = -sin(a),
      // compared exactly. At k = 0 both lines read entry 2048, and they can both hold because the
      // two signed zeros compare equal.
      EXPECT_EQ(plan.sintbl[2048 - k], plan.sintbl[k]);
      EXPECT_EQ(plan.sintbl[2048 + k], -plan.sintbl[k]);
   }
   EXPECT_EQ(plan.sintbl[1024], 1.0);
   EXPECT_NEAR(plan.sintbl[341], std::sin(2 * M_PI * 341 / 4096), 1e-16);
   fft_end(&plan);
}

TEST(Czt, ForwardIsTheScaledDftAndTheBackwardReturnsTheSamples) {
   for (int m : {2, 3, 5, 6, 7, 36, 64, 100, 360, 1000, 4096}) {
      PLAN plan;
      ASSERT_EQ(czt_init(m, m), 0) << m;
      const std::vector<double> x = random_series(m, 5u + m);
      std::vector<double>       y = x;
      czt(0, y.data());
      // For 1000 and 4096 only the first 360 outputs meet the quadratic sum; the round trip below
      // covers the full length.
      const int outputs = std::min(m, 360);
      const std::vector<double> truth = defining_sum(x, m, outputs, -1, 1.0L / m);
      const double              tol = 1e-12 * max_abs(x);
      EXPECT_LE(max_difference(y.data(), truth.data(), truth.size()), tol) << m;
      czt(1, y.data());
      EXPECT_LE(max_difference(y.data(), x.data(), x.size()), tol) << m;
   }
}

TEST(Czt, FewerOutputsGiveTheLeadingFrequencies) {
   PLAN plan;
   ASSERT_EQ(czt_init(36, 5), 0);
   EXPECT_EQ(cztp->output_no, 5);
   // The linear convolution needs 36 + 5 - 1 = 40 points, and the next power of two is 64.
   EXPECT_EQ(cztp->calculate_no, 64);
   const std::vector<double> x = random_series(36, 99u);
   std::vector<double>       y = x;
   czt(0, y.data());
   const std::vector<double> truth = defining_sum(x, 36, 5, -1, 1.0L / 36);
   EXPECT_LE(max_difference(y.data(), truth.data(), truth.size()), 1e-12 * max_abs(x));
   // Five complex outputs fill doubles 0 to 9. From double 10 on, the array must still hold the
   // input samples.
   EXPECT_EQ(std::vector<double>(y.begin() + 10, y.end()),
             std::vector<double>(x.begin() + 10, x.end()));
}

TEST(Czt, KnownTransforms) {
   const int m = 7;
   PLAN      plan;
   ASSERT_EQ(czt_init(m, m), 0);
   std::vector<double> constant(2 * m);
   for (int j = 0; j < m; j++) constant[2 * j] = 2.5;
   czt(0, constant.data());
   // The forward scale makes output 0 the mean, 2.5, and not the sum, 17.5.
   EXPECT_NEAR(constant[0], 2.5, 1e-15);
   EXPECT_NEAR(constant[1], 0.0, 1e-15);
   for (int k = 1; k < m; k++) EXPECT_NEAR(std::hypot(constant[2 * k], constant[2 * k + 1]), 0, 1e-15);
   std::vector<double> wave(2 * m);
   // One positive turn over the seven samples cancels against the negative exponent at k = 1 only.
   // A wrong sign would move the peak to k = 6.
   for (int j = 0; j < m; j++) wave[2 * j] = cos(2 * M_PI * j / m), wave[2 * j + 1] = sin(2 * M_PI * j / m);
   czt(0, wave.data());
   for (int k = 0; k < m; k++) {
      EXPECT_NEAR(wave[2 * k], k == 1 ? 1.0 : 0.0, 1e-15) << k;
      EXPECT_NEAR(wave[2 * k + 1], 0.0, 1e-15) << k;
   }
}

// The planning line and the plans that the padding rule gives.
TEST(Czt, PlansAndTheirCheckLine) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      // A requested count of 0, or one above the length, gives as many outputs as samples. The
      // padded sizes fit the smallest power of two that is at least samples + outputs - 1: 6 + 6 -
      // 1 = 11 gives 16, but 9 + 9 - 1 = 17 just passes 16 and gives 32.
      struct { int m, k, outputs, padded; } cases[] = {{6, 6, 6, 16}, {9, 9, 9, 32}, {8, 0, 8, 16}, {5, 9, 5, 16}};
      for (const auto &c : cases) {
         PLAN plan;
         // A mismatch leaves the child with status 3, which the parent's status check turns into a
         // test failure.
         if (czt_init(c.m, c.k) != 0 || cztp->output_no != c.outputs || cztp->calculate_no != c.padded ||
             cztp->size != c.padded || cztp->step_no != c.m)
            exit(3);
      }
      ffile_close(ffile_check);
   });
   ASSERT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(read_whole_file(dir.file("check")),
             "step_no=6, calculate_no=16\nstep_no=9, calculate_no=32\n"
             "step_no=8, calculate_no=16\nstep_no=5, calculate_no=16\n");
}

TEST(Czt, OneSampleIsRefusedAndItsEmptyPlanChangesNothing) {
   PLAN plan;
   EXPECT_EQ(czt_init(1, 1), 1);
   EXPECT_EQ(cztp->size, 0);
   EXPECT_EQ(cztp->chirp, nullptr);
   std::vector<double> x = {1.5, -2.0, 3.0, 4.0};
   // With the plan empty, both directions must leave the data as it was, with no scaling either.
   czt(0, x.data());
   czt(1, x.data());
   EXPECT_EQ(x, (std::vector<double>{1.5, -2.0, 3.0, 4.0}));
}

TEST(Czt, EndEmptiesThePlanButKeepsTheRecord) {
   // A plain record is used because the fields are read after czt_end, and PLAN would end the plan
   // a second time. The pointer is cleared by hand at the end, since the record is a local that
   // dies with the test.
   fft_struct record{};
   cztp = &record;
   ASSERT_EQ(czt_init(10, 10), 0);
   czt_end();
   EXPECT_EQ(record.size, 0);
   EXPECT_EQ(record.step_no, 0);
   EXPECT_EQ(record.output_no, 0);
   EXPECT_EQ(record.calculate_no, 0);
   EXPECT_EQ(record.chirp, nullptr);
   EXPECT_EQ(record.chirp_fft, nullptr);
   EXPECT_EQ(record.work, nullptr);
   EXPECT_EQ(record.bitrev, nullptr);
   cztp = nullptr;
}

TEST(DirectTransforms, DftMatchesTheSumAndIdftReturnsTheRealInput) {
   for (int n : {1, 2, 5, 16, 45}) {
      std::vector<double> real(n), complex_in(2 * n);
      const std::vector<double> r = random_series(n, 3u + n);
      // DFT takes n plain reals, while the reference sum wants interleaved pairs, so the same
      // values are also stored with zero imaginary parts. Comparing the inverse with that array
      // checks that its imaginary parts vanish too.
      for (int j = 0; j < n; j++) real[j] = r[2 * j], complex_in[2 * j] = real[j];
      std::vector<double> spectrum(2 * n), back(2 * n);
      DFT(n, spectrum.data(), real.data());
      const std::vector<double> truth = defining_sum(complex_in, n, n, -1, 1.0L);
      EXPECT_LE(max_difference(spectrum.data(), truth.data(), truth.size()), 1e-12 * n) << n;
      IDFT(n, back.data(), spectrum.data());
      EXPECT_LE(max_difference(back.data(), complex_in.data(), back.size()), 1e-13) << n;
   }
}

}  // namespace
