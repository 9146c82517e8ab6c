// output/test_slab_harmonic_run.cpp
// The harmonic and period-average passes on a periodic steady state, through
// the real program, against the AC solution of the same slab and against the
// thin-slab closed form. The slab of slab_run_support.h sits in the field
// B0 sin(wt) of the Helmholtz pair at 50 Hz (w mu0 sigma d^2 = 0.04, so the
// eddy currents follow dB/dt): its one-cycle loss is the torsion loss at
// the mean square rate, sigma (w B0)^2 beta w d^3 L / 8.
//
// The transient job runs N + 2 steps of T / N with backward Euler from rest;
// the start-up decays within a step (mu0 sigma d^2 / pi^2 = 13 us against
// steps of 625 us), and steps 3 to N + 2 are the sampled period.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "io/hdf5_read_back.h"
#include "main/phases.h"
#include "mesh/flux_density.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/slab_run_support.h"
#include "settings/run_settings.h"
#include "support/run_directory_support.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

namespace {

using namespace slab;
typedef std::complex<double> C;

const double FREQUENCY = 50.0, PERIOD = 1.0 / FREQUENCY, OMEGA = 2.0 * M_PI * FREQUENCY;
const double CURRENT = 1000.0;   // A, amplitude in each loop
const int    N = 32, FIRST = 3;  // samples; the first sampled step

double B0() { return field_per_ampere() * CURRENT; }

// sin(wt): the cosine of the time function shifted by -90 degrees.
std::string sinusoid(double phase_deg = -90) {
   std::ostringstream s;
   s.precision(17);
   s << "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n"
     << CURRENT << " " << PERIOD << " " << phase_deg << "\n";
   return s.str();
}

SLAB_RUN transient_job(double phase_deg = -90) {
   SLAB_RUN r;
   r.time_variation = sinusoid(phase_deg);
   r.no_steps = N + FIRST - 1;
   r.delta_time = PERIOD / N;
   r.first_output = FIRST, r.last_output = N + FIRST - 1, r.output_interval = N;
   r.time_diff = 2;   // the mean of two steps and their difference
   return r;
}

// The same slab as an AC job with its one-cycle loss.
SLAB_RUN ac_job(double phase_deg = -90) {
   SLAB_RUN r;
   r.time_variation = sinusoid(phase_deg);
   r.ac_frequency = FREQUENCY;
   r.post_card = "0 1 1 0 1 1 0 0 0 0";
   return r;
}

// In a child on a run directory: the complex B at the centre of every
// element of the total region ("B <number> <x> <y> <z> <Bx re> <Bx im> ...
// <Bz im>"),
// from the AC record of "solutions" (harmonic_order < 0) or from the given
// order of "solutions_fft".
void print_complex_B(const std::string &directory, int harmonic_order) {
   read_model_and_numbering(directory);
   ffile_open(ffile_solutions, "r");
   const int n = pass_over_solutions_table(ffile_solutions).total_no_unknowns;
   std::vector<double> X(2 * (size_t)n);
   if (harmonic_order < 0) {
      int moving = 0, count = 0;
      read_moving_source_words(ffile_solutions, &moving, &count);
      int    step = 0;
      double time = 0.0;
      blocked_read(&step, sizeof step, 1, ffile_solutions);
      blocked_read(&time, sizeof time, 1, ffile_solutions);
      blocked_read(X.data(), sizeof(double), X.size(), ffile_solutions);
   } else {
      _FFILE *spectra = ffile_create("solutions_fft", BINARY_FILE);
      ffile_open(spectra, "r");
      std::vector<double> spectrum(N);
      for (int u = 0; u < n; u++) {
         if (blocked_read(spectrum.data(), sizeof(double), N, spectra) <= 0) exit(3);
         X[2 * u] = spectrum[2 * harmonic_order];
         X[2 * u + 1] = spectrum[2 * harmonic_order + 1];
      }
   }
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (e->rgn != 0) continue;
      double B6[6];
      complex_B_at_element_center_in_total_region(e, OMEGA, X.data(), B6);
      printf("B %d %.17g %.17g %.17g", e->number, e->center[0], e->center[1], e->center[2]);
      for (double b : B6) printf(" %.17g", b);
      printf("\n");
   }
   fflush(stdout);
}

struct ELEMENT_FIELD {
   int            number;
   std::vector<C> B;
};
typedef std::map<std::vector<double>, ELEMENT_FIELD> FIELD;   // by the centre

FIELD complex_B(const std::string &directory, int harmonic_order) {
   const ChildResult child = run_in_child([&] { print_complex_B(directory, harmonic_order); });
   EXPECT_EQ(child.status, 0) << child.err;
   FIELD field;
   std::istringstream lines(child.out);
   for (std::string tag; lines >> tag;) {
      if (tag != "B") continue;
      std::vector<double> centre(3);
      double              b[6];
      int                 number = 0;
      lines >> number >> centre[0] >> centre[1] >> centre[2] >> b[0] >> b[1] >> b[2] >> b[3] >> b[4] >>
          b[5];
      field[centre] = {number, {C(b[0], b[1]), C(b[2], b[3]), C(b[4], b[5])}};
   }
   return field;
}

// The material-1 rows of every table under `title`, in listing order: the
// first number after the MAT id.
std::vector<double> energy_rows(const std::string &listing, const std::string &title) {
   std::vector<double> rows;
   for (size_t at = listing.find(title); at != std::string::npos; at = listing.find(title, at + 1)) {
      const size_t row = listing.find('\n', listing.find('\n', at) + 1) + 1;
      int          id = 0;
      double       energy = NAN;
      if (sscanf(listing.c_str() + row, "%d %lf", &id, &energy) == 2 && id == 1) rows.push_back(energy);
   }
   return rows;
}

int occurrences(const std::string &text, const std::string &part) {
   int n = 0;
   for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
   return n;
}

}  // namespace

TEST(SlabHarmonicRun, PeriodAverageAndHarmonicsMeetTheAcSolution) {
   ScratchDirectory transient_dir, ac_dir;
   // The period average of the heat, from the job that solves.
   SLAB_RUN job = transient_job();
   job.post_card = "0 1 1 0 1 1 0 0 0 0";
   const RUN_RESULT average = run_in(transient_dir, job);
   ASSERT_EQ(average.failure, "");
   // The spectra of the stored period, with the one-cycle heat per order.
   job.solve = 0;
   job.post_card = "0 1 1 0 1 1 0 0 0 1";
   job.fft_cards = "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n50 0\n";
   const RUN_RESULT spectrum = run_in(transient_dir, job);
   ASSERT_EQ(spectrum.failure, "");
   const RUN_RESULT ac = run_in(ac_dir, ac_job());
   ASSERT_EQ(ac.failure, "");

   // One period, steps 3 to N + 2, of length T.
   char banner[160];
   snprintf(banner, sizeof banner,
            "*             Average from  Step No. %5d to  Step No. %d. Period  %18.10e sec      *\n",
            FIRST, FIRST + N - 1, PERIOD);
   EXPECT_EQ(occurrences(average.listing, "Average from  Step No."), 1) << average.listing;
   EXPECT_EQ(occurrences(average.listing, banner), 1) << banner;

   const double closed_form = SIGMA * std::pow(OMEGA * B0(), 2) * beta() * W * D * D * D * L / 8.0;
   const double averaged = joule_total(average.listing);
   const size_t order_1 = spectrum.listing.find("*                            Order No.     1");
   ASSERT_NE(order_1, std::string::npos) << spectrum.listing;
   const double harmonic = joule_total(spectrum.listing, order_1);
   const double one_cycle = joule_total(ac.listing);
   printf("[ slab 50 Hz ] loss: closed form %.6e W, period average %+.3f%%, order 1 %+.3f%%, "
          "AC %+.3f%%\n",
          closed_form, 100 * (averaged / closed_form - 1), 100 * (harmonic / closed_form - 1),
          100 * (one_cycle / closed_form - 1));
   EXPECT_NEAR(averaged / one_cycle, 1.0, 0.02);
   EXPECT_NEAR(harmonic / one_cycle, 1.0, 0.02);
   EXPECT_NEAR(averaged / closed_form, 1.0, 0.05);
   EXPECT_NEAR(one_cycle / closed_form, 1.0, 0.05);

   // The order-1 harmonic of B is the AC phasor, both with phase 0 at t = 0.
   const FIELD phasor = complex_B(ac_dir.path(), -1);
   const FIELD order1 = complex_B(transient_dir.path(), 1);
   ASSERT_FALSE(phasor.empty());
   ASSERT_EQ(order1.size(), phasor.size());
   double largest = 0.0, difference = 0.0;
   for (const auto &element : phasor) {
      const auto found = order1.find(element.first);
      ASSERT_NE(found, order1.end());
      for (int c = 0; c < 3; c++) {
         largest = std::max(largest, std::abs(element.second.B[c]));
         difference =
             std::max(difference, std::abs(found->second.B[c] - element.second.B[c]));
      }
   }
   printf("[ slab 50 Hz ] order-1 B against the AC phasor: %.3f%% of max|B|, max|B| / B0 %.4f\n",
          100 * difference / largest, largest / B0());
   EXPECT_NEAR(largest / B0(), 1.0, 0.05);
   EXPECT_LT(difference, 0.01 * largest);

   // Orders 1 and 3 at phases 0 and 90 degrees into the HDF5 result file:
   // four steps, numbered from 1 in each order, no text file per order, and
   // at phase 0 of order 1 the real part of the harmonic.
   job.post_card = "100 1 1 0 0 1 0 0 0 1";
   job.fft_cards = "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n50 2\n"
                   "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n* ORDERS *\n1 3\n";
   job.post_switches = "0 0 1 0 0 0 0 0 0 0 0 0";
   job.print_heat = "0 0 0 0";
   const RUN_RESULT sweep = run_in(transient_dir, job);
   ASSERT_EQ(sweep.failure, "");
   for (const char *name : {"magnetic1", "magnetic3", "magnetic"})
      EXPECT_FALSE(file_exists(transient_dir.file(name))) << name;
   const Hdf5File h5(transient_dir.file("input.h5"));
   ASSERT_TRUE(h5.is_open());
   EXPECT_EQ(h5.ints("vector/magnetic/step/id"), (std::vector<int>{1, 2, 1, 2}));
   const std::vector<double> times = h5.doubles("vector/magnetic/step/value");
   const double quarter = 0.25 / FREQUENCY;
   ASSERT_EQ(times.size(), 4u);
   const double expected_times[] = {0.0, quarter, 0.0, quarter / 3};
   for (int k = 0; k < 4; k++) EXPECT_NEAR(times[k], expected_times[k], 1e-12) << k;
   const std::vector<hsize_t> dims = h5.dims("vector/magnetic/id");
   ASSERT_EQ(dims.size(), 2u);
   const std::vector<int>    ids = h5.ints("vector/magnetic/id");
   const std::vector<double> stored[3] = {h5.doubles("vector/magnetic/x"),
                                          h5.doubles("vector/magnetic/y"),
                                          h5.doubles("vector/magnetic/z")};
   std::map<int, size_t> column;   // row 0: order 1 at phase 0
   for (size_t k = 0; k < dims[1]; k++) column.emplace(ids[k], k);
   double worst = 0.0;
   for (const auto &element : order1) {
      const auto at = column.find(element.second.number);
      ASSERT_NE(at, column.end()) << element.second.number;
      for (int c = 0; c < 3; c++)
         worst = std::max(worst, std::fabs(stored[c][at->second] - element.second.B[c].real()));
   }
   EXPECT_LT(worst, 1e-9 * largest);
}

// A cosine drive: the sampled period starts at step 3 (t_1 = 3T/32, 33.75
// degrees into the period), yet the order-1 harmonic of B read from the
// harmonic pass, and swept at 0 and 90 degrees into the listing, has the
// amplitude and the phase of the AC run's phasor, element by element.
TEST(SlabHarmonicRun, TheHarmonicOfACosineDriveHasTheAcAmplitudeAndPhase) {
   ScratchDirectory transient_dir, ac_dir;
   SLAB_RUN job = transient_job(0.0);
   job.post_card = "0 1 1 0 0 1 0 0 0 1";
   job.fft_cards = "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n50 1\n"
                   "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n* ORDERS *\n1\n";
   job.print_heat = "0 0 0 0";
   ASSERT_EQ(run_in(transient_dir, job).failure, "");
   ASSERT_EQ(run_in(ac_dir, ac_job(0.0)).failure, "");
   const FIELD phasor = complex_B(ac_dir.path(), -1);
   const FIELD order1 = complex_B(transient_dir.path(), 1);
   ASSERT_FALSE(phasor.empty());
   ASSERT_EQ(order1.size(), phasor.size());
   double largest = 0.0;
   for (const auto &element : phasor)
      for (const C &b : element.second.B) largest = std::max(largest, std::abs(b));
   double worst_ratio = 0.0, worst_degrees = 0.0;
   int    compared = 0;
   for (const auto &element : phasor) {
      const auto found = order1.find(element.first);
      ASSERT_NE(found, order1.end());
      for (int c = 0; c < 3; c++) {
         const C ac = element.second.B[c], harmonic = found->second.B[c];
         if (std::abs(ac) < 0.5 * largest) continue;
         compared++;
         worst_ratio = std::max(worst_ratio, std::fabs(std::abs(harmonic) / std::abs(ac) - 1.0));
         worst_degrees = std::max(worst_degrees, std::fabs(std::arg(harmonic / ac)) * 180.0 / M_PI);
      }
   }
   printf("[ slab 50 Hz, cosine ] order-1 B against the AC phasor over %d components: amplitude "
          "%.4f%%, phase %.4f degrees\n",
          compared, 100 * worst_ratio, worst_degrees);
   EXPECT_GT(compared, 0);
   EXPECT_NEAR(largest / B0(), 1.0, 0.05);
   EXPECT_LT(worst_ratio, 0.005);
   EXPECT_LT(worst_degrees, 0.5);
}

// The J x B force harmonics of POST_FFT -1, through the real program, on the
// slab split at y = 0 (two cells across d). While the eddy currents follow
// dB/dt they are those of the torsion problem of the w x d section,
// J = sigma dB/dt (d psi/dy, -d psi/dx) with lap psi = 1 and psi = 0 on the
// rim, and the force on the half y > 0 is
//   F_y = sigma L B dB/dt int psi(x, 0) dx = -sigma L S B dB/dt,
//   S = sum_{n odd} c_n (w - (2d / n pi) tanh(n pi w / 2d)),
//   c_n = 4 d^2 (-1)^((n-1)/2) / (n pi)^3,
// the half pressed towards the mid-plane while |B| grows. With B = B0 sin wt
// it is -(A) sin 2wt, A = sigma L S w B0^2 / 2: no mean, no order 1, and
// order 2 of modulus A; the half y < 0 takes the opposite force.
namespace {

double torsion_S() {
   double S = 0.0;
   for (int n = 1; n < 400; n += 2)
      S += 4 * D * D * ((n / 2) % 2 == 0 ? 1 : -1) / std::pow(n * M_PI, 3) *
           (W - 2 * D / (n * M_PI) * std::tanh(n * M_PI * W / (2 * D)));
   return S;
}

// The EVAL blocks of a native post file, in file order: element number to
// its values.
std::vector<std::map<int, std::vector<double>>> eval_blocks(const std::string &text) {
   std::vector<std::map<int, std::vector<double>>> blocks;
   std::istringstream lines(text);
   bool in_block = false;
   for (std::string line; std::getline(lines, line);) {
      if (line.rfind("EVAL", 0) == 0) {
         blocks.emplace_back();
         in_block = true;
         continue;
      }
      if (!in_block) continue;
      std::istringstream s(line);
      int number = 0;
      s >> number;
      if (number == -1) {
         in_block = false;
         continue;
      }
      std::vector<double> values;
      for (double v; s >> v;) values.push_back(v);
      blocks.back()[number] = values;
   }
   return blocks;
}

// The y of the centre of every listed element of "elem".
std::map<int, double> element_heights(const std::string &text) {
   std::map<int, double> y;
   std::istringstream lines(text);
   std::string line;
   std::getline(lines, line);
   while (std::getline(lines, line)) {
      std::istringstream s(line);
      int number;
      double volume, cx, cy, cz;
      if (s >> number >> volume >> cx >> cy >> cz) y[number] = cy;
   }
   return y;
}

// An element's complex harmonic per component from its forces at phases 0
// and 90 degrees: Re(c) and Re(c e^(i pi/2)) = -Im(c).
std::vector<C> harmonic_of(const std::vector<double> &at_0, const std::vector<double> &at_90) {
   return {C(at_0[0], -at_90[0]), C(at_0[1], -at_90[1]), C(at_0[2], -at_90[2])};
}

}  // namespace

TEST(SlabHarmonicRun, ForceHarmonicsOfTheHalvesMeetTheTorsionClosedForm) {
   ScratchDirectory dir;
   SLAB_RUN job = transient_job();
   job.cells_across = 2;
   job.cells_along_w = 10;
   job.iccg_conv = "1.e-8";
   // Native post files with wide values, elements only; J x B and the
   // element listing; every order at phases 0 and 90 degrees.
   job.post_card = "2 1 0 0 0 1 0 0 0 -1";
   job.fft_cards = "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n50 0\n"
                   "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n";
   job.post_switches = "0 0 0 1 0 0 1 0 0 0 0 0";
   job.print_heat = "0 0 0 0";
   const RUN_RESULT sweep = run_in(dir, job);
   ASSERT_EQ(sweep.failure, "");
   const std::map<int, double> y = element_heights(read_whole_file(dir.file("elem")));
   // The harmonics of the forces on the two halves, orders 0 to 2.
   std::map<int, std::vector<C>> element_order2;
   C halves[3][2];
   for (int k = 0; k < 3; k++) {
      const auto blocks = eval_blocks(read_whole_file(dir.file("force_J_B" + std::to_string(k))));
      ASSERT_EQ(blocks.size(), k == 0 ? 1u : 2u) << k;
      ASSERT_FALSE(blocks[0].empty());
      for (const auto &[number, at_0] : blocks[0]) {
         ASSERT_EQ(at_0.size(), 4u);
         const auto at = y.find(number);
         ASSERT_NE(at, y.end()) << number;
         std::vector<C> c = k == 0 ? std::vector<C>{at_0[0], at_0[1], at_0[2]}
                                   : harmonic_of(at_0, blocks[1].at(number));
         halves[k][at->second > 0 ? 0 : 1] += c[1];
         if (k == 2) element_order2[number] = c;
      }
   }
   const double A = SIGMA * L * torsion_S() * OMEGA * B0() * B0() / 2;
   // -A sin 2wt = Re(i A exp(2iwt)): phase 0 at t = 0.
   const C expected = C(0, A);
   printf("[ slab 50 Hz ] force on the half y > 0: closed form order 2 %.6e N; order 2 %+.3f%% "
          "(|error| %.3f%% of A), order 0 %.3f%% of A, order 1 %.3f%% of A\n",
          A, 100 * (std::abs(halves[2][0]) / A - 1), 100 * std::abs(halves[2][0] - expected) / A,
          100 * std::abs(halves[0][0]) / A, 100 * std::abs(halves[1][0]) / A);
   EXPECT_LT(std::abs(halves[2][0] - expected), 0.05 * A);
   EXPECT_LT(std::abs(halves[2][1] + expected), 0.05 * A);
   EXPECT_LT(std::abs(halves[0][0]), 0.05 * A);
   EXPECT_LT(std::abs(halves[1][0]), 0.01 * A);

   // The spectra of the same solutions: one step per order, the order's
   // frequency as its time, and for every element the modulus of its force
   // harmonic, |c| = sqrt(|c_x|^2 + |c_y|^2 + |c_z|^2).
   job.solve = 0;
   job.post_card = "2 1 0 0 1 1 0 0 0 -1";
   job.fft_cards = "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n50 0\n";
   const RUN_RESULT spectrum = run_in(dir, job);
   ASSERT_EQ(spectrum.failure, "");
   const std::string spectra = read_whole_file(dir.file("force_J_B"));
   const auto blocks = eval_blocks(spectra);
   ASSERT_EQ(blocks.size(), (size_t)N / 2);
   char step[80];
   snprintf(step, sizeof step, "%5d%5d%17.9e\n", 2, 1, 2 / PERIOD);
   EXPECT_NE(spectra.find(step), std::string::npos) << step;
   double worst = 0.0;
   for (const auto &[number, c] : element_order2) {
      const auto at = blocks[2].find(number);
      ASSERT_NE(at, blocks[2].end()) << number;
      ASSERT_EQ(at->second.size(), 1u);
      const double modulus = std::sqrt(std::norm(c[0]) + std::norm(c[1]) + std::norm(c[2]));
      worst = std::max(worst, std::fabs(at->second[0] - modulus) / modulus);
   }
   EXPECT_LT(worst, 1e-6);
}

namespace {

// The slab's magnetic energy in the AC job: the sweep of phases 0, 30, ...,
// 150 degrees covers one period of the energy (half the field's), so the
// mean of the six printed energies is the one-cycle average exactly, which
// a post-processing job on the same phasors prints. The slab lies in the
// total region, in the field B0 sin(theta): W(theta) = B0^2 V sin^2(theta) /
// (2 mu0), the eddy currents' reaction being of second order in w mu0 sigma
// d^2 = 0.04.
TEST(SlabHarmonicRun, AcAverageEnergyIsTheMeanOverThePhaseSweep) {
   ScratchDirectory dir;
   SLAB_RUN         job = ac_job();
   job.ac_phases = "0 150 30";
   job.post_card = "0 1 1 0 0 1 0 0 0 0";   // the sweep, WIDE
   job.print_forces = "0 0 1 0";
   const RUN_RESULT sweep = run_in(dir, job);
   ASSERT_EQ(sweep.failure, "") << sweep.listing.substr(0, 2000);
   job.solve = 0;
   job.post_card = "0 1 1 0 1 1 0 0 0 0";   // the one-cycle averages
   const RUN_RESULT average = run_in(dir, job);
   ASSERT_EQ(average.failure, "") << average.listing.substr(0, 2000);

   const std::vector<double> phases =
       energy_rows(sweep.listing, "*** Total magnetic energy in regions  ***");
   const std::vector<double> averaged =
       energy_rows(average.listing, "*** Average magnetic energy in regions  ***");
   ASSERT_EQ(phases.size(), 6u) << sweep.listing;
   ASSERT_EQ(averaged.size(), 1u) << average.listing;
   double mean = 0.0;
   for (double energy : phases) mean += energy / 6.0;
   const double peak = B0() * B0() * W * D * L / (2.0 * MU0);
   double worst = 0.0;
   for (int k = 0; k < 6; k++) {
      const double s = std::sin(k * M_PI / 6.0);
      worst = std::max(worst, std::fabs(phases[(size_t)k] - peak * s * s) / peak);
   }
   printf("[ slab 50 Hz ] energy: average %.6e J, mean of the sweep %+.2e, closed form %+.3f%%, "
          "worst phase %.3f%% of the peak\n",
          averaged[0], mean / averaged[0] - 1, 100 * (averaged[0] / (peak / 2) - 1), 100 * worst);
   // The average is printed to five digits.
   EXPECT_NEAR(mean / averaged[0], 1.0, 1e-4);
   EXPECT_NEAR(averaged[0] / (peak / 2), 1.0, 0.03);
   EXPECT_LT(worst, 0.03);
}

// The phase sweep of the harmonic pass prints the energy tables of every
// order when the MAGNETIC_ENERGY switch is on; their arrays are made by the
// pass itself, as by every pass that prints steps.
TEST(SlabHarmonicRun, PhaseSweepPrintsTheEnergyOfEveryOrder) {
   ScratchDirectory dir;
   SLAB_RUN         job = transient_job();
   job.post_card = "0 1 1 0 1 1 0 0 0 0";
   ASSERT_EQ(run_in(dir, job).failure, "");
   job.solve = 0;
   job.post_card = "0 1 1 0 0 1 0 0 0 1";
   job.fft_cards = "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n50 0\n"
                   "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 0 1\n";
   job.print_forces = "0 0 1 0";
   const RUN_RESULT sweep = run_in(dir, job);
   ASSERT_EQ(sweep.failure, "") << sweep.listing.substr(0, 2000);
   const std::vector<double> energies =
       energy_rows(sweep.listing, "*** Total magnetic energy in regions  ***");
   ASSERT_FALSE(energies.empty()) << sweep.listing;
   for (double energy : energies) EXPECT_TRUE(std::isfinite(energy) && energy >= 0.0) << energy;
}

}  // namespace
