// utility/test_fft4g.cpp
// The power-of-two transforms with caller-owned tables against their
// defining sums in long double, their inverse recipes, and the pinned
// values of the small cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "utility/fft4g.h"

namespace {

// Checks the in-place transforms against their defining sums for each power of two from 2 to 4096,
// then undoes them to recover the input. A test sets up one pair of work tables and passes it to
// call after call, so tables left by one length or transform kind are met by the next. The
// reference sums are lambdas from an output index to its expected value, which lets one checker
// serve the different output layouts. The transforms are unscaled, so the tests apply the inverse
// factors themselves.
std::vector<double> random_values(int n, unsigned seed) {
   std::mt19937_64                        generator(seed);
   std::uniform_real_distribution<double> value(-1.0, 1.0);
   std::vector<double>                    x((size_t)n);
   for (double &v : x) v = value(generator);
   return x;
}

double sum_abs(const std::vector<double> &x) {
   double s = 0.0;
   for (double v : x) s += std::fabs(v);
   return s;
}

// The tables of the largest case, shared by every length.
struct TABLES {
   // Both sizes follow from the largest length, 4096: 64 is its square root and 5 * 4096 / 4 is
   // five quarters of it. A longer case in lengths() needs larger tables here. The zero fill
   // matters as the starting state, from which the first call sets the tables up.
   std::vector<int>    ip = std::vector<int>(2 + 64, 0);
   std::vector<double> w = std::vector<double>(5 * 4096 / 4 + 8, 0.0);
};

const long double PI = acosl(-1.0L);

// The outputs checked against the sums: all for short lengths, a spread
// sample for long ones (the sums are quadratic).
std::vector<int> checked_outputs(int count) {
   std::vector<int> k;
   // For the long power-of-two counts used here the step is odd, as in 8192 / 64 + 1 = 129.
   // Sampled indices therefore alternate between even and odd, and reach both real and imaginary
   // parts.
   const int step = count > 512 ? count / 64 + 1 : 1;
   for (int i = 0; i < count; i += step) k.push_back(i);
   // The stride can miss the end: for 8192 it stops at 8127, so 8191 is added. The count must be
   // at least 1, or back() would read an empty vector.
   if (k.back() != count - 1) k.push_back(count - 1);
   return k;
}

typedef std::function<long double(int)> TRUTH;

// The argument first shifts the checked range, for outputs that do not begin at element 0. The
// truth function receives the shifted index, the same one used to read the array.
void expect_outputs(const std::vector<double> &out, int count, const TRUTH &truth, double tol,
                    const char *what, int n, int first = 0) {
   for (int k : checked_outputs(count)) {
      const int index = first + k;
      EXPECT_NEAR(out[index], (double)truth(index), tol) << what << " n=" << n << " index " << index;
   }
}

std::vector<int> lengths() {
   std::vector<int> n;
   for (int k = 2; k <= 4096; k *= 2) n.push_back(k);
   return n;
}

TEST(Cdft, BothSignsMatchTheSumsAndInvertEachOther) {
   TABLES t;
   for (int N : lengths()) {
      const std::vector<double> x = random_values(2 * N, 11u + N);
      for (int isgn : {1, -1}) {
         std::vector<double> a = x;
         cdft(2 * N, isgn, a.data(), t.ip.data(), t.w.data());
         const TRUTH truth = [&](int index) {
            // Even indices hold real parts and odd ones imaginary parts, so indices 6 and 7 both
            // belong to frequency 3.
            const int k = index / 2;
            long double re = 0, im = 0;
            for (int j = 0; j < N; j++) {
               const long double angle = (isgn >= 0 ? 2 : -2) * PI * (((long long)j * k) % N) / N;
               re += x[2 * j] * cosl(angle) - x[2 * j + 1] * sinl(angle);
               im += x[2 * j] * sinl(angle) + x[2 * j + 1] * cosl(angle);
            }
            return index % 2 == 0 ? re : im;
         };
         expect_outputs(a, 2 * N, truth, 1e-12 * sum_abs(x), "cdft", N);
         // The opposite sign undoes the transform up to a factor N, because neither direction
         // scales. The comparison and its tolerance are both divided by N.
         cdft(2 * N, -isgn, a.data(), t.ip.data(), t.w.data());
         for (int i = 0; i < 2 * N; i++) ASSERT_NEAR(a[i] / N, x[i], 1e-12 * sum_abs(x) / N) << N;
      }
   }
}

TEST(Cdft, PinnedSmallCases) {
   TABLES t;
   std::vector<double> impulse = {1, 0, 0, 0, 0, 0, 0, 0};
   cdft(8, -1, impulse.data(), t.ip.data(), t.w.data());
   EXPECT_EQ(impulse, (std::vector<double>{1, 0, 1, 0, 1, 0, 1, 0}));
   for (int isgn : {-1, 1}) {
      std::vector<double> wave = {1, 0, 0, 1, -1, 0, 0, -1};   // exp(2 pi i j / 4)
      cdft(8, isgn, wave.data(), t.ip.data(), t.w.data());
      // The wave turns forward once in four samples. The negative exponent cancels it at k = 1;
      // the positive one needs k = 3, where the two add up to whole turns. All four terms then add
      // to 4.
      const int peak = isgn < 0 ? 1 : 3;
      for (int k = 0; k < 4; k++) {
         EXPECT_NEAR(wave[2 * k], k == peak ? 4.0 : 0.0, 1e-15) << isgn << " " << k;
         EXPECT_NEAR(wave[2 * k + 1], 0.0, 1e-15);
      }
   }
   std::vector<double> one = {2.5, -1.5};
   cdft(2, 1, one.data(), t.ip.data(), t.w.data());
   // A single complex value is its own transform.
   EXPECT_EQ(one, (std::vector<double>{2.5, -1.5}));
   for (int isgn : {-1, 1}) {
      std::vector<double> two = {1, 2, 3, 5};
      cdft(4, isgn, two.data(), t.ip.data(), t.w.data());
      // The outputs are the sum and the difference of 1 + 2i and 3 + 5i. The sign plays no part at
      // this length, since half a turn either way is -1.
      EXPECT_EQ(two, (std::vector<double>{4, 7, -2, -3}));
   }
}

TEST(Cdft, FreshTablesAndKeptTablesAgree) {
   TABLES kept;
   const std::vector<double> x = random_values(512, 5u);
   std::vector<double> first = x, second = x, fresh = x;
   cdft(512, 1, first.data(), kept.ip.data(), kept.w.data());
   // The first call started from zeroed tables and this one uses what it left. The results must
   // agree to the last bit, so exact equality is asked for and no tolerance.
   cdft(512, 1, second.data(), kept.ip.data(), kept.w.data());
   TABLES other;
   cdft(512, 1, fresh.data(), other.ip.data(), other.w.data());
   EXPECT_EQ(first, second);
   EXPECT_EQ(first, fresh);
}

TEST(Rdft, ForwardAndBackwardMatchTheSums) {
   TABLES t;
   for (int n : lengths()) {
      const std::vector<double> x = random_values(n, 21u + n);
      std::vector<double> a = x;
      rdft(n, 1, a.data(), t.ip.data(), t.w.data());
      const TRUTH forward = [&](int index) {
         // Element 1 holds the cosine sum of frequency n / 2, in the place where the sine sum of
         // frequency 0, which is zero, would stand. For n = 8, element 1 is frequency 4, and
         // elements 6 and 7 are the cosine and sine sums of frequency 3.
         const int k = index == 1 ? n / 2 : index / 2;
         const bool real_part = index % 2 == 0 || index == 1;
         long double s = 0;
         for (int j = 0; j < n; j++) {
            const long double angle = 2 * PI * (((long long)j * k) % n) / n;
            s += x[j] * (real_part ? cosl(angle) : sinl(angle));
         }
         return s;
      };
      expect_outputs(a, n, forward, 1e-12 * sum_abs(x), "rdft", n);
      const std::vector<double> spectrum = a;
      rdft(n, -1, a.data(), t.ip.data(), t.w.data());
      const TRUTH backward = [&](int k) {
         // Frequencies 0 and n / 2 come from the first two elements and count half, the rest in
         // full. For n = 2 the spectrum is x0 + x1 and x0 - x1, and half their sum is x0 again.
         long double s = (spectrum[0] + spectrum[1] * cosl(PI * k)) / 2;
         for (int j = 1; j < n / 2; j++) {
            const long double angle = 2 * PI * (((long long)j * k) % n) / n;
            s += spectrum[2 * j] * cosl(angle) + spectrum[2 * j + 1] * sinl(angle);
         }
         return s;
      };
      expect_outputs(a, n, backward, 1e-12 * sum_abs(spectrum), "rdft back", n);
      // With the end terms already halved inside the transform, the factor 2 / n is all that is
      // left to apply.
      for (int i = 0; i < n; i++) ASSERT_NEAR(a[i] * 2 / n, x[i], 1e-12 * sum_abs(x)) << n;
   }
}

TEST(Rdft, ConstantGivesOnlyTheMean) {
   TABLES t;
   for (int n : {2, 8, 64}) {
      std::vector<double> a(n, 1.25);
      rdft(n, 1, a.data(), t.ip.data(), t.w.data());
      // Element 0 is the plain sum, 10 for n = 8, as the forward direction does not divide.
      EXPECT_NEAR(a[0], n * 1.25, 1e-13);
      for (int i = 1; i < n; i++) EXPECT_NEAR(a[i], 0.0, 1e-13) << n << " " << i;
   }
}

TEST(CosineAndSine, BothDirectionsMatchTheSumsAndTheInverseRecipes) {
   TABLES t;
   for (int n : lengths()) {
      const std::vector<double> x = random_values(n, 31u + n);
      const double tol = 1e-12 * sum_abs(x);
      // ddct, negative: C_k = sum a_j cos(pi (j + 1/2) k / n).
      std::vector<double> a = x;
      ddct(n, -1, a.data(), t.ip.data(), t.w.data());
      expect_outputs(a, n, [&](int k) {
         long double s = 0;
         // The half is cleared by writing (j + 1/2) k / n as (2j + 1) k / (2n). A full turn is
         // then 4n in the numerator, so the remainder can be taken in integers before the cosine.
         for (int j = 0; j < n; j++) s += x[j] * cosl(PI * ((2 * j + 1) * (long long)k % (4 * n)) / (2 * n));
         return s;
      }, tol, "ddct-", n);
      // The inverse is the other sign with the first coefficient at half weight. Without the
      // halving, each recovered value would be off by the same amount, half of that coefficient
      // times 2 / n.
      a[0] *= 0.5;
      ddct(n, 1, a.data(), t.ip.data(), t.w.data());
      for (int i = 0; i < n; i++) ASSERT_NEAR(a[i] * 2 / n, x[i], tol) << "ddct inverse " << n;
      // ddct, positive: C_k = sum a_j cos(pi j (k + 1/2) / n).
      a = x;
      ddct(n, 1, a.data(), t.ip.data(), t.w.data());
      expect_outputs(a, n, [&](int k) {
         long double s = 0;
         for (int j = 0; j < n; j++) s += x[j] * cosl(PI * ((long long)j * (2 * k + 1) % (4 * n)) / (2 * n));
         return s;
      }, tol, "ddct+", n);
      // ddst, negative: a[k] = S_k for 0 < k < n, a[0] = S_n.
      a = x;
      ddst(n, -1, a.data(), t.ip.data(), t.w.data());
      expect_outputs(a, n, [&](int index) {
         // S_0 would be zero for any input, so element 0 carries S_n instead.
         const int k = index == 0 ? n : index;
         long double s = 0;
         for (int j = 0; j < n; j++) s += x[j] * sinl(PI * ((2 * j + 1) * (long long)k % (4 * n)) / (2 * n));
         return s;
      }, tol, "ddst-", n);
      // Here the halved element is S_n, the last term of the series, and not a constant term.
      a[0] *= 0.5;
      ddst(n, 1, a.data(), t.ip.data(), t.w.data());
      for (int i = 0; i < n; i++) ASSERT_NEAR(a[i] * 2 / n, x[i], tol) << "ddst inverse " << n;
      // ddst, positive, from A_j = a[j] (0 < j < n), A_n = a[0].
      a = x;
      ddst(n, 1, a.data(), t.ip.data(), t.w.data());
      expect_outputs(a, n, [&](int k) {
         long double s = 0;
         // The sum runs from 1 to n, and its last term is read from element 0, matching where the
         // negative direction leaves it.
         for (int j = 1; j <= n; j++)
            s += x[j == n ? 0 : j] * sinl(PI * ((long long)j * (2 * k + 1) % (4 * n)) / (2 * n));
         return s;
      }, tol, "ddst+", n);
   }
}

TEST(CosineAndSine, SymmetricSequencesMatchTheSumsAndInvertTwice) {
   TABLES t;
   for (int n : lengths()) {
      std::vector<double> scratch(n / 2 + 1);
      // The cosine transform spans both ends, 0 to n, and so takes n + 1 values.
      const std::vector<double> x = random_values(n + 1, 41u + n);
      const double tol = 1e-12 * sum_abs(x);
      std::vector<double> a = x;
      dfct(n, a.data(), scratch.data(), t.ip.data(), t.w.data());
      expect_outputs(a, n + 1, [&](int k) {
         long double s = 0;
         for (int j = 0; j <= n; j++) s += x[j] * cosl(PI * ((long long)j * k % (2 * n)) / n);
         return s;
      }, tol, "dfct", n);
      a = x;
      for (int pass = 0; pass < 2; pass++) {
         // The end values need half weight before each pass, including the second, where they are
         // coefficients. With that, the transform is its own inverse up to 2 / n.
         a[0] *= 0.5, a[n] *= 0.5;
         dfct(n, a.data(), scratch.data(), t.ip.data(), t.w.data());
      }
      for (int i = 0; i <= n; i++) ASSERT_NEAR(a[i] * 2 / n, x[i], tol) << "dfct twice " << n << " " << i;
      std::vector<double> s = x;
      // The sine transform works on elements 1 to n - 1, so the value at n is dropped. Element 0
      // still holds a random number, which makes the zero expected there afterwards a real check.
      s.resize(n);
      dfst(n, s.data(), scratch.data(), t.ip.data(), t.w.data());
      EXPECT_EQ(s[0], 0.0);
      // The range is shifted by one to skip element 0; for n = 2 that leaves one output to check.
      expect_outputs(s, n - 1, [&](int k) {
         long double sum = 0;
         for (int j = 1; j < n; j++) sum += x[j] * sinl(PI * ((long long)j * k % (2 * n)) / n);
         return sum;
      }, tol, "dfst", n, 1);
      dfst(n, s.data(), scratch.data(), t.ip.data(), t.w.data());
      // No halving is needed between the passes, as the sine series has no end terms. The loop
      // starts at 1 because the first pass overwrote element 0.
      for (int i = 1; i < n; i++) ASSERT_NEAR(s[i] * 2 / n, x[i], tol) << "dfst twice " << n;
   }
}

}  // namespace
