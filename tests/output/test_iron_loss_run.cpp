// Iron loss of a uniform field through the real program.
//
// The block of iron_loss_run_support.h sees exactly the applied field
// B = B0 a(t) in every element, so each form has a closed form over the
// block volume V with density rho and the coefficients Ke, Kh of its card:
// the peak-value (Steinmetz) law, the time-domain mean of (dB/dt)^2 with
// the sampling factor of N steps, the hysteresis loops of a waveform with
// a third harmonic, the square laws of each harmonic order, and the AC
// loss of a complex permeability from the flux density read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "output/iron_loss_run_support.h"
#include "output/timed_run_support.h"

namespace {

using namespace iron;

const double OMEGA = 2.0 * M_PI * F, MU0 = 1.2566370614359173e-6;

struct RUN_RESULT {
   bool        finished = false;
   std::string listing, json, post, check;
};

RUN_RESULT run(const ScratchDirectory &dir, const IRON_RUN &r) {
   write_whole_file(dir.file("input"), control_input(r));
   RUN_RESULT result;
   double seconds = 0.0;
   result.finished = timed_run(dir, &seconds);
   result.listing = read_whole_file(dir.file("output"));
   result.json = read_whole_file(dir.file("output.json"));
   result.post = read_whole_file(dir.file("iron_loss"));
   result.check = read_whole_file(dir.file("check"));
   return result;
}

// The one row of material 1 and the Total row of the last table.
void expect_table(const std::string &listing, double eddy, double hysteresis, double tolerance) {
   const auto tables = loss_tables(listing);
   ASSERT_FALSE(tables.empty()) << listing.substr(0, 2000);
   const auto &rows = tables.back();
   ASSERT_EQ(rows.size(), 2u);
   EXPECT_EQ(rows[0].id, 1);
   EXPECT_EQ(rows[1].id, 0);
   ASSERT_EQ(rows[0].values.size(), 2u);
   EXPECT_NEAR(rows[0].values[0], eddy, tolerance * std::fabs(eddy) + 1e-300);
   EXPECT_NEAR(rows[0].values[1], hysteresis, tolerance * std::fabs(hysteresis) + 1e-300);
   EXPECT_EQ(rows[1].values, rows[0].values);
}

double sampling_factor(int N) {
   const double s = N * std::sin(M_PI / N) / M_PI;
   return N / (N - 1.0) * s * s;
}

TEST(IronLossRun, PeakValueFollowsTheSteinmetzLawAndPostsPerMass) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.post_format = 2;
   r.post_switch = 1;
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   const double Bm = 1.2;
   const double eddy = VOLUME * RHO * F * F * KE * Bm * Bm, hyst = VOLUME * RHO * F * KH * Bm * Bm;
   expect_table(out.listing, eddy, hyst, 1e-6);
   EXPECT_NE(out.json.find("\"IRON_LOSS\":{\"LOSS\":{\"1\":"), std::string::npos) << out.json;
   EXPECT_NE(out.json.find("\"TOTAL\":[[ 7.05024000000e-01, 5.64019200000e+00]]"), std::string::npos) << out.json;

   // One step per cycle, code 19, a line per block element only, values
   // in the order density, total, density, total.
   const auto steps = native_post_steps(out.post);
   ASSERT_EQ(steps.size(), 1u);
   EXPECT_EQ(steps[0].code, 19);
   EXPECT_EQ(steps[0].step, r.N + 1);
   ASSERT_EQ(steps[0].values.size(), 512u);
   const double element_volume = VOLUME / 512;
   for (const auto &v : steps[0].values) {
      ASSERT_EQ(v.size(), 5u);
      EXPECT_NEAR(v[1], eddy / (VOLUME * RHO), 1e-7 * v[1]);
      EXPECT_NEAR(v[2], eddy / 512, 1e-7 * v[2]);
      EXPECT_NEAR(v[3], hyst / (VOLUME * RHO), 1e-7 * v[3]);
      EXPECT_NEAR(v[4], hyst / 512, 1e-7 * v[4]);
      EXPECT_NEAR(v[2] / element_volume / RHO, v[1], 1e-7 * v[1]);
   }
}

TEST(IronLossRun, PeakValueTakesTheGivenExponentsAndPostsPerVolume) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.bmax_card = "50 1.5 1.8 1.6";
   r.post_format = 2;
   r.post_switch = 2;
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   const double Bm = 1.2;
   const double eddy = VOLUME * RHO * std::pow(F, 1.5) * KE * std::pow(Bm, 1.8);
   const double hyst = VOLUME * RHO * F * KH * std::pow(Bm, 1.6);
   expect_table(out.listing, eddy, hyst, 1e-6);
   const auto steps = native_post_steps(out.post);
   ASSERT_EQ(steps.size(), 1u);
   ASSERT_FALSE(steps[0].values.empty());
   EXPECT_NEAR(steps[0].values[0][1], eddy / VOLUME, 1e-7 * eddy / VOLUME);
}

TEST(IronLossRun, TimeDomainMethodCountsTheSampledRateAndTheMainLoop) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.print_switch = 2;
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   const double Bm = 1.2, plain = VOLUME * RHO * KE * F * F * Bm * Bm;
   const double eddy = plain * sampling_factor(r.N), hyst = VOLUME * RHO * KH * F * Bm * Bm;
   expect_table(out.listing, eddy, hyst, 1e-6);
   EXPECT_NEAR(eddy, plain, 0.02 * plain);
}

TEST(IronLossRun, ThirdComponentCarriesTheEddyTermUnderMinusTwo) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.print_switch = -2;
   r.B0[0] = 0.0;
   r.B0[2] = 1.2;
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   const double Bm = 1.2;
   expect_table(out.listing, VOLUME * RHO * KE * F * F * Bm * Bm * sampling_factor(r.N),
                VOLUME * RHO * KH * F * Bm * Bm, 1e-6);
}

// a = sin wt + 0.3 sin 3wt has its extremes where cos^2 wt = 1.7 / 3.6 and
// a minor loop down to 0.7 at wt = 90 degrees, and its mirror below zero.
TEST(IronLossRun, MinorLoopsOfAThirdHarmonicAddToTheMainLoop) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.print_switch = 2;
   r.N = 256;
   r.wave = "sin(2*PI*50*t) + 0.3*sin(6*PI*50*t)";
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   const double s = std::sqrt(1.0 - 1.7 / 3.6), peak = 1.2 * (1.9 * s - 1.2 * s * s * s);
   const double minor = peak - 1.2 * 0.7;
   const double hyst = VOLUME * RHO * KH * F * (peak * peak + 2.0 * (minor / 2) * (minor / 2));
   const auto tables = loss_tables(out.listing);
   ASSERT_FALSE(tables.empty());
   EXPECT_NEAR(tables.back()[0].values[1], hyst, 0.005 * hyst);
}

// The harmonic amplitude of each order is its peak value.
TEST(IronLossRun, HarmonicOrdersFollowTheSquareLaws) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.post_fft = 1;
   r.wave = "sin(2*PI*50*t) + 0.3*sin(6*PI*50*t)";
   r.post_format = 2;
   r.post_switch = 2;
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   const auto tables = loss_tables(out.listing);
   ASSERT_EQ(tables.size(), (size_t)(r.N / 2));   // orders 0 .. N/2 - 1
   const double b1 = 1.2, b3 = 0.36;
   const auto row = [&](int order) { return tables[(size_t)order][0].values; };
   EXPECT_NEAR(row(1)[0], VOLUME * RHO * F * F * KE * b1 * b1, 1e-6 * row(1)[0]);
   EXPECT_NEAR(row(1)[1], VOLUME * RHO * F * KH * b1 * b1, 1e-6 * row(1)[1]);
   EXPECT_NEAR(row(3)[0], VOLUME * RHO * 9 * F * F * KE * b3 * b3, 1e-6 * row(3)[0]);
   EXPECT_NEAR(row(3)[1], VOLUME * RHO * 3 * F * KH * b3 * b3, 1e-6 * row(3)[1]);
   EXPECT_LT(row(2)[0] + row(2)[1], 1e-12);
   // The post file: a step per order, its time field the order's frequency.
   const auto steps = native_post_steps(out.post);
   ASSERT_EQ(steps.size(), tables.size());
   EXPECT_EQ(steps[3].step, 3);
   EXPECT_DOUBLE_EQ(steps[3].time, 150.0);
}

// The mean of the flux density (order 0) has its own table and post step,
// both 0 as the square laws give for order 0: a DC offset changes no
// order's loss, and a steady field loses nothing at any order.
TEST(IronLossRun, TheMeanFieldHasAnOrderOfItsOwnAndLosesNothing) {
   struct CASE {
      const char *wave;
      double      b1;   // T, the amplitude of order 1
   } cases[] = {{"0.5 + sin(2*PI*50*t)", 1.2}, {"0.5", 0.0}};
   for (const CASE &c : cases) {
      SCOPED_TRACE(c.wave);
      ScratchDirectory dir;
      IRON_RUN r;
      r.N = 16;
      r.post_fft = 1;
      r.wave = c.wave;
      r.post_format = 2;
      r.post_switch = 2;
      const RUN_RESULT out = run(dir, r);
      ASSERT_TRUE(out.finished);
      const auto tables = loss_tables(out.listing);
      ASSERT_EQ(tables.size(), (size_t)(r.N / 2));   // orders 0 .. N/2 - 1
      const auto steps = native_post_steps(out.post);
      ASSERT_EQ(steps.size(), tables.size());
      EXPECT_EQ(steps[0].step, 0);
      EXPECT_EQ(steps[0].time, 0.0);
      for (const auto &element : steps[0].values)
         for (size_t k = 1; k < element.size(); k++) EXPECT_EQ(element[k], 0.0);
      ASSERT_EQ(tables[0][0].values.size(), 2u);
      EXPECT_EQ(tables[0][0].values[0], 0.0);   // eddy-current term of the mean
      EXPECT_EQ(tables[0][0].values[1], 0.0);   // hysteresis term of the mean
      const double eddy = VOLUME * RHO * F * F * KE * c.b1 * c.b1;
      const double hysteresis = VOLUME * RHO * F * KH * c.b1 * c.b1;
      EXPECT_NEAR(tables[1][0].values[0], eddy, 1e-6 * eddy + 1e-12);
      EXPECT_NEAR(tables[1][0].values[1], hysteresis, 1e-6 * hysteresis + 1e-12);
      for (size_t k = 2; k < tables.size(); k++)
         EXPECT_LT(tables[k][0].values[0] + tables[k][0].values[1], 1e-12) << "order " << k;
   }
}

// Local x is global x turned 30 degrees about z: the amplitudes along the
// local axes are Bm cos 30 and Bm sin 30.
TEST(IronLossRun, OrthotropicCoefficientsApplyAlongTheirAxes) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.coordinates = "COORDINATE 1\n1 1 0 0 0\n0.86602540378443865 0.5 0\n0 0 1\n";
   r.loss_kind = 2;
   const double Ke_x = 5e-5, Kh_x = 2e-2, Ke_y = 2e-5, Kh_y = 3e-2, Kh_z = 1e-2;
   r.loss_card = "1 7650 5e-5 2e-2 2e-5 3e-2 1e-2";
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   const double c = std::cos(M_PI / 6) * 1.2, s = std::sin(M_PI / 6) * 1.2;
   expect_table(out.listing, VOLUME * RHO * F * F * (Ke_x * c * c + Ke_y * s * s),
                VOLUME * RHO * F * (Kh_x * c * c + Kh_y * s * s + Kh_z * 0.0), 1e-6);
}

TEST(IronLossRun, StaticStepsMakeTheSameCycle) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.kind = STATIC;
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   expect_table(out.listing, VOLUME * RHO * F * F * KE * 1.44, VOLUME * RHO * F * KH * 1.44, 1e-6);
}

// The time-average loss of a complex reluctivity nu = 1 / (a - j b) is
// (omega / 2) Im(nu) |B|^2 per volume; the block's elements are cubes of
// 1 cm. The air has coefficients and a real permeability: no loss.
TEST(IronLossRun, ACLossOfAComplexPermeabilityFromTheFluxDensity) {
   ScratchDirectory dir;
   IRON_RUN r;
   r.kind = AC;
   r.block_mu = "1 0 1";
   r.block_mu_card = "* MU_Re *  MU_Im *\n1.2 0.05\n";
   r.post_format = 2;
   r.post_switch = 2;
   r.air_loss_kind = 1;
   r.air_loss_card = "0 7650 5e-5 2e-2";
   const RUN_RESULT out = run(dir, r);
   ASSERT_TRUE(out.finished);
   std::string failure;
   const std::vector<ELEMENT_B> field = total_region_B(dir.path(), &failure, 0, 2);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(field.size(), 512u);
   const double a = 1.2 * MU0, b = 0.05 * MU0, D = a * a + b * b, v = 1e-6;
   std::vector<double> expected;
   double total = 0.0, written_form = 0.0;
   for (const ELEMENT_B &e : field) {
      double re2 = 0.0, im2 = 0.0;
      for (int c = 0; c < 3; c++) {
         re2 += e.B[c] * e.B[c];
         im2 += e.B_imaginary[c] * e.B_imaginary[c];
      }
      expected.push_back(OMEGA / 2 * (b / D) * (re2 + im2) * v);
      total += expected.back();
      written_form += OMEGA / 2 * ((a / D) * (a / D) * re2 + (b / D) * (b / D) * im2) / (b / D) * v;
   }
   const auto tables = loss_tables(out.listing);
   ASSERT_EQ(tables.size(), 1u);
   ASSERT_EQ(tables[0].size(), 2u);   // the block and the Total, not the air
   EXPECT_EQ(tables[0][0].id, 1);
   EXPECT_NEAR(tables[0][1].values[0], total, 1e-4 * total);   // the table's short form
   EXPECT_GT(std::fabs(written_form - total), 0.5 * total);
   const auto steps = native_post_steps(out.post);
   ASSERT_EQ(steps.size(), 1u);
   EXPECT_DOUBLE_EQ(steps[0].time, 50.0);
   std::vector<double> posted;
   double air = 0.0;
   for (const auto &line : steps[0].values) {
      if (line[2] != 0.0) posted.push_back(line[2]);
      else air += std::fabs(line[1]) + std::fabs(line[3]) + std::fabs(line[4]);
   }
   EXPECT_EQ(air, 0.0);
   ASSERT_EQ(posted.size(), expected.size());
   std::sort(posted.begin(), posted.end());
   std::sort(expected.begin(), expected.end());
   for (size_t k = 0; k < posted.size(); k++) EXPECT_NEAR(posted[k], expected[k], 1e-7 * expected[k]);
}

}  // namespace
