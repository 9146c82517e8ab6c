// output/test_transient_output_fft_control.cpp
// The harmonic pass. The transform step on hand-worked series, the block
// rule, and whole passes over a synthetic "solutions" whose 12 unknowns
// are known sums of harmonics of the time t = step dt: x_u(t) = sum_k a_uk
// cos(2 pi k t / T + phi_uk) over one period T of N stored steps; the
// sampled period starts at step N + 1, yet every harmonic is found with
// its phase at t = 0. Each pass runs in a child process with recorders in
// the writer slots.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "io/file_type.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/B_integration.h"
#include "output/nodal_force.h"
#include "output/output.h"
#include "output/output_control.h"
#include "output/pass_test_support.h"
#include "output/result_services.h"
#include "output/transient_output_fft_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/fft.h"
#include "utility/files.h"

namespace {

const int    U = PASS_UNKNOWNS;
const double DT = 1e-3;
const int    HARMONICS = 4;

double a_of(int u, int k) { return 1.0 + 0.1 * u + 0.5 * k; }
double phi_of(int u, int k) { return 0.3 * u - 0.7 * k + 0.2; }

// The harmonic of order k of unknown u as the pass should find it.
std::complex<double> harmonic(int u, int k) {
   if (k >= HARMONICS) return 0.0;
   if (k == 0) return a_of(u, 0) * cos(phi_of(u, 0));
   return std::polar(a_of(u, k), phi_of(u, k));
}

double sample(int u, int j, int N) {   // j = 1 .. N: t = (j - 1) dt
   double x = 0.0;
   for (int k = 0; k < HARMONICS; k++) x += a_of(u, k) * cos(2 * M_PI * k * (j - 1) / N + phi_of(u, k));
   return x;
}

void install_recorders() {
   result_services.output_magnetic_file = [](FILE *, int step, double time) {
      say("reset_time " + std::to_string(reset_time));
      std::ostringstream s;
      s.precision(17);
      s << "magnetic " << step << " " << time;
      for (int u = 0; u < U; u++) s << " " << solution[u];
      say(s.str());
   };
   result_services.output_magnetic_power_spectrum = [](FILE *, int order, const double *, double f) {
      std::ostringstream s;
      s.precision(17);
      s << "spectrum " << order << " " << f;
      say(s.str());
   };
   record_post_file_opening();
   output_file_type.write_file_header = [](FILE *, postfile_type kind) {
      say("header " + std::to_string(kind));
   };
}

void say_first_slots(const char *name, int order, const double *F, int items) {
   std::ostringstream s;
   s.precision(17);
   s << name << " " << order;
   for (int k = 0; k < items; k++) s << " " << F[3 * k];
   say(s.str());
}

// Forces of the solution and its rate that the spectra can be told from:
// element 0 (x_0, x_1, dx_2/dt), element 1 (x_3, 0, 0); node n (x_n, 0, 0),
// with the nodes 0 and 1 as the element shares of the nodal forces.
void install_force_spectrum_recorders() {
   post_file_out.FORCE_J_B = post_file_out.FORCE_NODAL = 1;
   no_v_elements = 2;
   result_services.force_J_B = [](double *elements, double *, double *) {
      const double F[6] = {solution[0], solution[1], t_dot_of_solution[2], solution[3], 0.0, 0.0};
      for (int k = 0; k < 6; k++) elements[k] = F[k];
   };
   result_services.force_to_nodes = [](double *nodal, double *elements, double *) {
      for (int n = 0; n < no_nodes; n++) nodal[3 * n] = solution[n], nodal[3 * n + 1] = nodal[3 * n + 2] = 0.0;
      for (int k = 0; k < 6; k++) elements[k] = nodal[k];
   };
   result_services.output_force_J_B_power_spectrum = [](FILE *, int order, double, double *elements, double *,
                                                        double *) { say_first_slots("J_B_spectrum", order, elements, 2); };
   result_services.output_force_nodal_power_spectrum = [](FILE *, int order, double, double *nodal,
                                                          double *elements, double *) {
      say_first_slots("nodal_spectrum", order, nodal, no_nodes);
      say_first_slots("shares_spectrum", order, elements, 2);
   };
}

std::vector<double> doubles_of(const std::string &bytes) {
   std::vector<double> v(bytes.size() / sizeof(double));
   if (!bytes.empty()) memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
   return v;
}

struct HARMONIC_CASE {
   int                 N = 36;
   int                 stored = 72;            // steps 1 .. stored, the period is the second
   int                 average = 0;
   int                 post_fft = 1;
   int                 post_format = 1;
   int                 post_magnetic = 1;
   std::vector<int>    orders;                 // the ORDERS list
   double              first_phase = 0, last_phase = 90, phase_step = 45;
   unsigned long       block_limit = 67108864ul;
   int                 post_forces = 0;        // J x B and nodal forces posted, two elements
   int                 B_integ_mesh = 0;       // B integration printed at the points of a mesh
};

struct HARMONIC_RESULT {
   int                 status = -1;
   std::string         said, err, listing, check;
   std::vector<double> spectra;   // "solutions_fft"
   bool                has_spectra = false, has_source_spectra = false;
   std::vector<std::string> files;
};

HARMONIC_RESULT run_harmonic_pass(const HARMONIC_CASE &c) {
   ScratchDirectory dir;
   write_control_input(dir, "* no HISTORY line *\n");
   const ChildResult child = run_in_child([&] {
      open_run_files(dir, c.post_format);
      number_hexahedron_edges();
      store_solutions(1, c.stored, DT, [&](int u, int step) { return sample(u, step % c.N + 1, c.N); });
      static _OUTPUT_STEP_RANGE range;
      range = {c.N + 1, 2 * c.N, c.N};
      multi_output_steps = {1, &range, 0, 0};
      time_controls.TIME_DIFF = 3;
      job_task = _JOB_TASK{0, 0, 0, 1};
      post_data_file = c.post_format;
      post_file_out = _POST_FILE_OUT{};
      post_file_out.AVERAGE = c.average;
      post_file_out.POST_FFT = c.post_fft;
      post_file_out.MAGNETIC = c.post_magnetic;
      print_out = _PRINT_OUT{};
      static FFT_CONTROL control;
      static std::vector<double> orders;
      orders.assign(c.orders.begin(), c.orders.end());
      control = {50.0, orders.data(), (int)orders.size()};
      fft_control = &control;
      AC_output_steps = {c.first_phase, c.phase_step, c.last_phase};
      print_out.B_INTEG = c.B_integ_mesh;
      B_integration_points.mesh_input = c.B_integ_mesh;
      harmonic_block_limits[0] = c.block_limit;
      install_recorders();
      if (c.post_forces != 0) install_force_spectrum_recorders();
      transient_output_fft_control();
      ffile_close(ffile_print_out);
      ffile_close(ffile_check);
   });
   HARMONIC_RESULT r;
   r.status = child.status;
   r.said = child.out;
   r.err = child.err;
   r.listing = read_whole_file(dir.file("output"));
   r.check = read_whole_file(dir.file("check"));
   r.has_spectra = file_exists(dir.file("solutions_fft"));
   r.has_source_spectra = file_exists(dir.file("field_souces_fft"));
   if (r.has_spectra) r.spectra = doubles_of(read_whole_file(dir.file("solutions_fft")));
   for (const char *name : {"magnetic0", "magnetic1", "magnetic2", "magnetic3", "magnetic4"})
      if (file_exists(dir.file(name))) r.files.push_back(name);
   return r;
}

double max_amplitude() {
   double m = 0.0;
   for (int u = 0; u < U; u++)
      for (int k = 0; k < HARMONICS; k++) m = std::max(m, a_of(u, k));
   return m;
}

// --- the transform step and the block rule

TEST(HarmonicTransform, HandWorkedSeriesOfFourSamples) {
   initialize_fft(4);
   const double series[2][4] = {{1, 0, -1, 0}, {3, 3, 3, 3}};
   const double expected[2][4] = {{0, 0, 1, 0}, {3, 0, 0, 0}};
   for (int s = 0; s < 2; s++) {
      for (int j = 0; j < 4; j++) dValue[j] = series[s][j];
      process_fft(7, 4e-3, 4);
      for (int i = 0; i < 4; i++) EXPECT_NEAR(dTransVal[i], expected[s][i], 1e-15) << s << " " << i;
   }
   EXPECT_DOUBLE_EQ(dTransPos[0], 0.0);
   EXPECT_DOUBLE_EQ(dTransPos[1], 250.0);
   clear_fft();
   EXPECT_EQ(cztp, nullptr);
}

TEST(HarmonicTransform, BlockRuleHalvesBelowTheLimit) {
   struct { int items; unsigned long n; int flag; int size; } cases[] = {
       {1000, 64, 0, 1000},              // 64000 doubles fit
       {1 << 20, 64, 0, 1 << 20},        // exactly 2^26
       {(1 << 20) + 1, 64, 0, 524288},   // just above: halved once
       {1 << 20, 64, 1, 1 << 18},        // the force limit 2^24
       {1, 1ul << 27, 0, 2},             // nothing fits: 2 rows
       {3, 1ul << 25, 0, 2},             // 3 -> 1 still too big? 1 * 2^25 fits
   };
   for (const auto &c : cases) {
      int size = -1;
      const unsigned long doubles = callocAllocateData(c.items, c.n, &size, c.flag);
      const int expected = c.items == 3 ? 1 : c.size;
      EXPECT_EQ(size, expected) << c.items;
      EXPECT_EQ(doubles, (unsigned long)expected * c.n) << c.items;
   }
}

// In a child: a thread pool in the test process would not survive the
// forks of the other cases.
TEST(HarmonicTransform, AllThreadsGiveTheBitsOfOne) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      // The chirp-z and the power-of-two transforms, an odd last row alone.
      for (int N : {100, 64}) {
         const int rows = 65;
         initialize_fft(N);
         std::vector<double> one(N * rows), samples(N * rows);
         for (size_t i = 0; i < one.size(); i++) one[i] = sin(0.37 * i) + 0.01 * (i % 7);
         for (int u = 0; u < rows; u++)
            for (int j = 0; j < N; j++) samples[j * rows + u] = one[u * N + j];
         std::vector<double> many = one;
         omp_set_num_threads(1);
         transform_rows(one.data(), rows, N, 0.3);
         omp_set_num_threads(4);
         transform_rows(many.data(), rows, N, 0.3);
         if (memcmp(one.data(), many.data(), one.size() * sizeof(double)) != 0) exit(3);
         if (one == std::vector<double>(N * rows, 0.0)) exit(4);
         // The same series stored sample by sample, written in chunks of
         // ten series and a last of five.
         harmonic_chunk_doubles = 11ul * N;
         _FFILE *file = ffile_create("spectra", BINARY_FILE);
         ffile_open(file, "w");
         transform_columns(samples.data(), rows, N, file, 0.3);
         ffile_close(file);
         ffile_free(&file);
         const std::string written = read_whole_file(dir.file("spectra"));
         if (written.size() != one.size() * sizeof(double) ||
             memcmp(written.data(), one.data(), written.size()) != 0)
            exit(5);
         clear_fft();
      }
   });
   EXPECT_EQ(child.status, 0) << child.err;
}

// --- whole passes

void expect_spectra_hold_the_harmonics(const HARMONIC_RESULT &r, int N) {
   ASSERT_EQ(r.spectra.size(), (size_t)U * N);
   const double tol = 1e-12 * max_amplitude();
   for (int u = 0; u < U; u++) {
      for (int k = 0; k < N / 2; k++) {
         EXPECT_NEAR(r.spectra[u * N + 2 * k], harmonic(u, k).real(), tol) << N << " u" << u << " k" << k;
         EXPECT_NEAR(r.spectra[u * N + 2 * k + 1], harmonic(u, k).imag(), tol) << N << " u" << u << " k" << k;
      }
      if (N % 2 != 0) {
         EXPECT_EQ(r.spectra[u * N + N - 1], 0.0);
      }
   }
}

TEST(HarmonicPass, SpectrumModeFindsTheHarmonicsAndTheirFrequencies) {
   for (int N : {6, 36, 64}) {
      HARMONIC_CASE c;
      c.N = N;
      c.stored = 2 * N;
      c.average = 1;
      const HARMONIC_RESULT r = run_harmonic_pass(c);
      ASSERT_EQ(r.status, 0) << r.err;
      expect_spectra_hold_the_harmonics(r, N);
      EXPECT_FALSE(r.has_source_spectra);
      // One spectrum step per order: the order as the step, f_k = k / (N dt).
      std::ostringstream expected;
      expected.precision(17);
      for (int k = 0; k < N / 2; k++) expected << "spectrum " << k << " " << k / (N * DT) << "\n";
      std::string spectra;
      std::istringstream lines(r.said);
      for (std::string line; std::getline(lines, line);)
         if (line.rfind("spectrum", 0) == 0) spectra += line + "\n";
      std::istringstream got(spectra), want(expected.str());
      for (int k = 0; k < N / 2; k++) {
         std::string w1, w2;
         int o1, o2;
         double f1, f2;
         got >> w1 >> o1 >> f1;
         want >> w2 >> o2 >> f2;
         EXPECT_EQ(o1, o2);
         EXPECT_NEAR(f1, f2, 1e-9 * f2 + 1e-12) << N << " order " << k;
      }
      char header[200];
      snprintf(header, sizeof header, "Step No. %5d    Time %18.10e sec", 1, 1 / (N * DT));
      EXPECT_NE(r.listing.find(header), std::string::npos) << header;
   }
}

// The force spectra of the potentials' harmonics take the forces of the
// order's states at phase 0 and -90 degrees, (Re c, -w Im c) and (Im c,
// w Re c): a force linear in them has the vector modulus of its own
// harmonic, sqrt(|c_0|^2 + |c_1|^2 + w^2 |c_2|^2) for element 0.
TEST(HarmonicPass, ForceSpectraTakeTheStatesAQuarterPeriodApart) {
   HARMONIC_CASE c;
   c.N = 8;
   c.stored = 16;
   c.average = 1;
   c.post_forces = 1;
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   std::istringstream lines(r.said);
   int J_B = 0, nodal = 0, shares = 0;
   for (std::string line; std::getline(lines, line);) {
      std::istringstream s(line);
      std::string name;
      int k = -1;
      s >> name >> k;
      std::vector<double> x;
      for (double v; s >> v;) x.push_back(v);
      const double omega = 2 * M_PI * k / (c.N * DT);
      if (name == "J_B_spectrum") {
         J_B++;
         ASSERT_EQ(x.size(), 2u);
         const double expected = std::sqrt(std::norm(harmonic(0, k)) + std::norm(harmonic(1, k)) +
                                           omega * omega * std::norm(harmonic(2, k)));
         EXPECT_NEAR(x[0], expected, 1e-12 * (1 + omega) * max_amplitude()) << k;
         EXPECT_NEAR(x[1], std::abs(harmonic(3, k)), 1e-12 * max_amplitude()) << k;
      } else if (name == "nodal_spectrum" || name == "shares_spectrum") {
         (name == "nodal_spectrum" ? nodal : shares)++;
         for (size_t n = 0; n < x.size(); n++)
            EXPECT_NEAR(x[n], std::abs(harmonic((int)n, k)), 1e-12 * max_amplitude()) << name << k << n;
      }
   }
   EXPECT_EQ(J_B, c.N / 2);
   EXPECT_EQ(nodal, c.N / 2);
   EXPECT_EQ(shares, c.N / 2);
}

TEST(HarmonicPass, CheckFileShowsTheStagesInOrder) {
   HARMONIC_CASE c;
   c.average = 1;
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   const char *stages[] = {"nFFTPoints=36\n",
                           "step_no=36, calculate_no=128\n",
                           "FFT started\n",
                           "convert_A_time_series_to_fft, size=12, n_loops=1\n",
                           "finish convert_A_time_series_to_fft, n=36, n_loops=1, no1=12, no2=12\n",
                           "result_calculation_fft started\n",
                           "result_calculation, size=18, row_limits=18, n_loops=1\n",
                           "force transient started\n",
                           "FFT force started\n",
                           "result_calculation_force_fft started\n"};
   size_t at = 0;
   for (const char *stage : stages) {
      const size_t found = r.check.find(stage, at);
      ASSERT_NE(found, std::string::npos) << stage << r.check;
      at = found;
   }
}

TEST(HarmonicPass, PhaseSweepPrintsTheRealPartAtEachPhase) {
   HARMONIC_CASE c;
   c.N = 8;
   c.stored = 16;
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   const std::vector<RECORDED_LINE> phases = recorded_lines(r.said, "magnetic");
   // Order 0 once at time 0, then orders 1 to 3 at 0, 45 and 90 degrees.
   ASSERT_EQ(phases.size(), 1u + 3u * 3u);
   const double T = 8 * DT;
   size_t p = 0;
   for (int k = 0; k < 4; k++) {
      const int n_phases = k == 0 ? 1 : 3;
      for (int s = 0; s < n_phases; s++, p++) {
         const double theta = s * M_PI / 4;
         EXPECT_EQ(phases[p].step, s + 1);
         EXPECT_NEAR(phases[p].time, k == 0 ? 0.0 : theta / (2 * M_PI * k / T), 1e-15);
         for (int u = 0; u < U; u++)
            EXPECT_NEAR(phases[p].values[u], (harmonic(u, k) * std::polar(1.0, theta)).real(),
                        1e-12 * max_amplitude())
                << k << " " << s << " " << u;
      }
   }
   // The banner of the order precedes each phase.
   size_t at = 0;
   for (int k = 0; k < 4; k++)
      for (int s = 0; s < (k == 0 ? 1 : 3); s++) {
         char banner[200];
         snprintf(banner, sizeof banner, "*                            Order No. %5d", k);
         at = r.listing.find(banner, at);
         ASSERT_NE(at, std::string::npos) << k << " " << s;
         const size_t step = r.listing.find("Step No.", at);
         EXPECT_LT(step, r.listing.find("Order No.", at + strlen(banner)));
         at = step;
      }
   EXPECT_EQ(r.files, (std::vector<std::string>{"magnetic0", "magnetic1", "magnetic2", "magnetic3"}));
}

// The count of reset_time at each output phase, relative to the first.
std::vector<int> reset_counts(const std::string &said) {
   std::vector<int>   counts;
   std::istringstream lines(said);
   for (std::string line; std::getline(lines, line);)
      if (line.rfind("reset_time ", 0) == 0) counts.push_back(std::stoi(line.substr(11)));
   for (size_t k = counts.size(); k-- > 0;) counts[k] -= counts[0];
   return counts;
}

// At one phase every order is output at time 0 with amplitudes of its own:
// the source fields cached for the previous order must not be taken. The
// phases within an order have times of their own and keep the count.
TEST(HarmonicPass, TheFirstPhaseOfEveryOrderRenewsTheSourceFields) {
   HARMONIC_CASE c;
   c.N = 8;
   c.stored = 16;
   c.last_phase = 0;
   const HARMONIC_RESULT single = run_harmonic_pass(c);
   ASSERT_EQ(single.status, 0) << single.err;
   for (const RECORDED_LINE &p : recorded_lines(single.said, "magnetic")) EXPECT_EQ(p.time, 0.0);
   EXPECT_EQ(reset_counts(single.said), (std::vector<int>{0, 1, 2, 3}));
   c.last_phase = 90;
   const HARMONIC_RESULT sweep = run_harmonic_pass(c);
   ASSERT_EQ(sweep.status, 0) << sweep.err;
   EXPECT_EQ(reset_counts(sweep.said), (std::vector<int>{0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

// Under the HDF5 format every phase goes to the one result file through
// the writer table: the orders get no text files of their own.
TEST(HarmonicPass, TheHdf5FormatMakesNoFilesPerOrder) {
   HARMONIC_CASE c;
   c.N = 8;
   c.stored = 16;
   c.post_format = HDF5_POST_FORMAT;
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_TRUE(r.files.empty());
   EXPECT_EQ(recorded_lines(r.said, "magnetic").size(), 1u + 3u * 3u);
   int headers = 0;
   for (size_t at = r.said.find("header 101"); at != std::string::npos; at = r.said.find("header 101", at + 1))
      headers++;
   EXPECT_EQ(headers, 4);
}

TEST(HarmonicPass, OrdersListTreatsOnlyItsOrdersCountedFromZero) {
   HARMONIC_CASE c;
   c.orders = {1, 3};
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_NE(r.listing.find("Order No.     0"), std::string::npos);
   EXPECT_NE(r.listing.find("Order No.     1"), std::string::npos);
   EXPECT_EQ(r.listing.find("Order No.     2"), std::string::npos);
   EXPECT_EQ(r.files, (std::vector<std::string>{"magnetic1", "magnetic3"}));
   const std::vector<RECORDED_LINE> phases = recorded_lines(r.said, "magnetic");
   ASSERT_EQ(phases.size(), 6u);
   EXPECT_NEAR(phases[3].values[5], harmonic(5, 3).real(), 1e-12 * max_amplitude());
}

TEST(HarmonicPass, SpectraFollowTheUnknownsOverSeveralBlocks) {
   HARMONIC_CASE c;
   c.average = 1;
   c.block_limit = 5 * 36;   // three unknowns a block
   const HARMONIC_RESULT blocks = run_harmonic_pass(c);
   ASSERT_EQ(blocks.status, 0) << blocks.err;
   EXPECT_NE(blocks.check.find("convert_A_time_series_to_fft, size=3, n_loops=4\n"), std::string::npos)
       << blocks.check;
   EXPECT_NE(blocks.check.find("result_calculation, size=18, row_limits=4, n_loops=5\n"),
             std::string::npos)
       << blocks.check;
   expect_spectra_hold_the_harmonics(blocks, 36);
}

TEST(HarmonicPass, ForcesOnlyWritesNoPotentialHarmonics) {
   HARMONIC_CASE c;
   c.post_fft = -1;
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_FALSE(r.has_spectra);
   EXPECT_FALSE(r.has_source_spectra);
   EXPECT_TRUE(recorded_lines(r.said, "magnetic").empty());
}

TEST(HarmonicPass, FewerSamplesThanAPeriodStopTheRun) {
   HARMONIC_CASE c;
   c.stored = 60;   // the period is steps 37 to 72
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("****  only 24 of 36 samples of one period are in file solutions. Job stops. ****\n"),
             std::string::npos)
       << r.err;
   EXPECT_NE(r.listing.find("\n****  time step 60 cannot be read from file_solutions ****\n"),
             std::string::npos);
}

// The points are read before any transform: a missing mesh costs no
// conversion work.
TEST(HarmonicPass, AMissingBIntegrationMeshStopsBeforeAnyTransform) {
   HARMONIC_CASE c;
   c.B_integ_mesh = 1;
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("****  file B_integ_mesh cannot be opened **** \n"), std::string::npos) << r.err;
   EXPECT_FALSE(r.has_spectra);
}

TEST(HarmonicPass, MoreSamplesThanAPeriodTakeTheFirstPeriod) {
   HARMONIC_CASE c;
   c.average = 1;
   c.stored = 100;
   const HARMONIC_RESULT r = run_harmonic_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   expect_spectra_hold_the_harmonics(r, 36);
}

}  // namespace

// --- the force harmonics

namespace {

// The recorder's forces at the step's time: a known pair of harmonics per
// component of element e, and of node n (as item n), from the time alone:
// the sampled period starts at t = (N + 1) dt, the harmonics have their
// phases at t = 0.
double force_of(int e, int c, double t, int N) {
   const double w = 2 * M_PI / (N * DT);
   return 0.5 * e + c + (1.0 + e) * cos(w * t + 0.1 * c) + 0.25 * sin(2 * w * t);
}

// Its harmonic of order k.
std::complex<double> force_harmonic(int e, int c, int k) {
   if (k == 0) return 0.5 * e + c;
   if (k == 1) return std::polar(1.0 + e, 0.1 * c);
   if (k == 2) return std::complex<double>(0.0, -0.25);
   return 0.0;
}

const int ELEMENTS = 2, NODES = 8;

struct FORCE_CASE {
   int N = 16, stored = 33, transient = 1;
   int average = 1, post_format = 0, J_B = 1, nodal = 0;
   double last_phase = 90;
};

struct FORCE_RESULT {
   int                 status = -1;
   std::string         said, err, check, listing;
   std::vector<double> record, spectra;
   bool                has_record = false, has_spectra = false;
   std::vector<std::string> files;
};

// One line per writer call: its name, step, time and the first `items`
// force triples.
void say_forces(const char *name, int step, double time, const double *F, int items) {
   std::ostringstream s;
   s.precision(17);
   s << name << " " << step << " " << time;
   for (int k = 0; k < 3 * items; k++) s << " " << F[k];
   say(s.str());
}

void install_force_recorders() {
   result_services.force_J_B2 = [](double *elements, double *, double *) {
      for (int e = 0; e < ELEMENTS; e++)
         for (int c = 0; c < 3; c++) elements[3 * e + c] = force_of(e, c, time_controls.time, nFFTPoints);
      blocked_write(elements, sizeof(double), 3 * ELEMENTS, ffile_solutions_force);
   };
   result_services.force_to_nodes2 = [](double *nodal) {
      for (int n = 0; n < NODES; n++)
         for (int c = 0; c < 3; c++) nodal[3 * n + c] = force_of(n, c, time_controls.time, nFFTPoints);
      blocked_write(nodal, sizeof(double), 3 * NODES, ffile_solutions_force);
   };
   // The element share of the nodal forces: those of nodes 0 and 1.
   result_services.force_to_nodes_fft = [](double *nodal, double *elements, double *) {
      for (int k = 0; k < 3 * ELEMENTS; k++) elements[k] = nodal[k];
      say("totals");
   };
   result_services.output_force_J_B_fft = [](FILE *, int step, double time, double *elements, double *,
                                             double *) { say_forces("J_B", step, time, elements, ELEMENTS); };
   result_services.output_force_nodal_fft = [](FILE *, int step, double time, double *nodal,
                                               double *elements, double *) {
      say_forces("nodal", step, time, nodal, NODES);
      say_forces("shares", step, time, elements, ELEMENTS);
   };
   result_services.output_force_J_B_power_spectrum = [](FILE *, int order, double f, double *elements,
                                                        double *, double *) {
      say_forces("J_B_spectrum", order, f, elements, ELEMENTS);
   };
   result_services.output_force_nodal_power_spectrum = [](FILE *, int order, double f, double *nodal,
                                                          double *elements, double *) {
      say_forces("nodal_spectrum", order, f, nodal, NODES);
      say_forces("shares_spectrum", order, f, elements, ELEMENTS);
   };
   output_file_type.write_file_header = [](FILE *, postfile_type kind) {
      say("header " + std::to_string(kind));
   };
}

FORCE_RESULT run_force_pass(const FORCE_CASE &fc) {
   ScratchDirectory dir;
   write_control_input(dir, "* no HISTORY line *\n");
   const ChildResult child = run_in_child([&] {
      open_run_files(dir, fc.post_format);
      number_hexahedron_edges();
      no_v_elements = ELEMENTS;
      store_solutions(fc.transient, fc.stored, DT, [](int, int) { return 0.0; });
      static _OUTPUT_STEP_RANGE range;
      range = {fc.N + 1, 2 * fc.N, fc.N};
      multi_output_steps = {1, &range, 0, 0};
      time_controls.TIME_DIFF = 3;
      job_task = _JOB_TASK{0, 0, 0, 1};
      post_data_file = fc.post_format;
      post_file_out = _POST_FILE_OUT{};
      post_file_out.AVERAGE = fc.average;
      post_file_out.POST_FFT = -1;
      post_file_out.ELEM_OUT = 1;
      post_file_out.FORCE_J_B = fc.post_format != 0 ? fc.J_B : 0;
      post_file_out.FORCE_NODAL = fc.post_format != 0 ? fc.nodal : 0;
      print_out = _PRINT_OUT{};
      print_out.FORCE_J_B = fc.J_B;
      print_out.FORCE_NODAL = fc.nodal;
      fft_control = nullptr;
      AC_output_steps = {0.0, 45.0, fc.last_phase};
      nFFTPoints = fc.N;
      install_force_recorders();
      transient_output_fft_control();
      ffile_close(ffile_print_out);
      ffile_close(ffile_check);
   });
   FORCE_RESULT r;
   r.status = child.status;
   r.said = child.out;
   r.err = child.err;
   r.check = read_whole_file(dir.file("check"));
   r.listing = read_whole_file(dir.file("output"));
   r.has_record = file_exists(dir.file("solutions_force"));
   r.has_spectra = file_exists(dir.file("solutions_force_fft"));
   r.record = doubles_of(read_whole_file(dir.file("solutions_force")));
   r.spectra = doubles_of(read_whole_file(dir.file("solutions_force_fft")));
   for (int k = 0; k < fc.N; k++)
      for (const std::string name : {"force_J_B", "force", "magnetic"})
         if (file_exists(dir.file(name + std::to_string(k)))) r.files.push_back(name + std::to_string(k));
   return r;
}

TEST(ForceHarmonics, RecordsOnePeriodAndTransformsEachComponent) {
   FORCE_CASE fc;
   const FORCE_RESULT r = run_force_pass(fc);
   const int N = fc.N;
   ASSERT_EQ(r.status, 0) << r.err;
   // N records of the two elements' forces, then the period and the time
   // of the first sample.
   ASSERT_EQ(r.record.size(), (size_t)N * 6 + 2);
   EXPECT_NEAR(r.record[(size_t)N * 6], N * DT, 1e-15);
   EXPECT_NEAR(r.record.back(), (N + 1) * DT, 1e-15);
   EXPECT_NEAR(r.record[6 + 4], force_of(1, 1, DT * (N + 2), N), 1e-15);
   // One spectrum per element and component: order 0 the mean, order 1 the
   // cosine of amplitude 1 + e at phase 0.1 c, order 2 the sine of 0.25.
   ASSERT_EQ(r.spectra.size(), (size_t)6 * N);
   for (int e = 0; e < 2; e++)
      for (int c = 0; c < 3; c++) {
         const double *s = r.spectra.data() + (3 * e + c) * N;
         for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(s[2 * k], force_harmonic(e, c, k).real(), 1e-12) << e << c << k;
            EXPECT_NEAR(s[2 * k + 1], force_harmonic(e, c, k).imag(), 1e-12) << e << c << k;
         }
      }
   size_t at = 0;
   for (const char *title : {"J_B_of_surface\n", "J_B_elem\n", "J_B_node\n", "NF_node\n"}) {
      at = r.check.find(title, at);
      ASSERT_NE(at, std::string::npos) << title;
   }
   // NODE_OUT 0: no values between the nodal J x B title and the next.
   EXPECT_NE(r.check.find("J_B_node\nNF_node\nfinish convert_forces_time_series_to_fft"), std::string::npos)
       << r.check;
   // Printed alone, every order has its banner and its step header.
   for (int k = 0; k < N / 2; k++) {
      char header[200];
      snprintf(header, sizeof header, "Order No. %5d", k);
      EXPECT_NE(r.listing.find(header), std::string::npos) << header;
      snprintf(header, sizeof header, "Step No. %5d    Time %18.10e sec", k, k / (N * DT));
      EXPECT_NE(r.listing.find(header), std::string::npos) << header;
   }
}

// At each phase theta of order k every force is Re(c e^(i theta)) of its
// harmonic; the nodal forces are totalled before they are written.
TEST(ForceHarmonics, PhaseSweepWritesTheForcesOfEachPhaseIntoFilesOfTheOrder) {
   FORCE_CASE fc;
   fc.N = 8;
   fc.stored = 17;
   fc.average = 0;
   fc.post_format = 1;
   fc.nodal = 1;
   const FORCE_RESULT r = run_force_pass(fc);
   ASSERT_EQ(r.status, 0) << r.err;
   const std::vector<RECORDED_LINE> calls = recorded_lines(r.said);
   const double T = fc.N * DT;
   size_t p = 0;
   for (int k = 0; k < fc.N / 2; k++)
      for (int s = 0; s < (k == 0 ? 1 : 3); s++) {
         const double theta = s * M_PI / 4, time = k == 0 ? 0.0 : theta / (2 * M_PI * k / T);
         ASSERT_LT(p + 2, calls.size());
         const RECORDED_LINE &J_B = calls[p], &nodal = calls[p + 1], &shares = calls[p + 2];
         p += 3;
         ASSERT_EQ(J_B.name, "J_B");
         ASSERT_EQ(nodal.name, "nodal");
         ASSERT_EQ(shares.name, "shares");
         EXPECT_EQ(J_B.step, s + 1);
         EXPECT_NEAR(J_B.time, time, 1e-15);
         const std::complex<double> turn = std::polar(1.0, theta);
         for (int e = 0; e < NODES; e++)
            for (int c = 0; c < 3; c++) {
               const double expected = (force_harmonic(e, c, k) * turn).real();
               if (e < ELEMENTS) {
                  EXPECT_NEAR(J_B.values[3 * e + c], expected, 1e-12) << k << s << e << c;
                  EXPECT_NEAR(shares.values[3 * e + c], expected, 1e-12) << k << s << e << c;
               }
               EXPECT_NEAR(nodal.values[3 * e + c], expected, 1e-12) << k << s << e << c;
            }
      }
   EXPECT_EQ(p, calls.size());
   int totals = 0;
   for (size_t at = r.said.find("totals\n"); at != std::string::npos; at = r.said.find("totals\n", at + 1))
      totals++;
   EXPECT_EQ(totals, 1 + 3 * 3);
   // The forces' own files of each order, with their headers; no other
   // quantity's.
   EXPECT_EQ(r.files, (std::vector<std::string>{"force_J_B0", "force0", "force_J_B1", "force1", "force_J_B2",
                                                "force2", "force_J_B3", "force3"}));
   for (int k = 0; k < fc.N / 2; k++) {
      char banner[200];
      snprintf(banner, sizeof banner, "*                            Order No. %5d", k);
      EXPECT_NE(r.listing.find(banner), std::string::npos) << k;
   }
}

// The spectrum of an order: the J x B components are the moduli of their
// harmonics, with the element's vector modulus in the first slot; the
// nodal forces are the moduli of the totalled real and imaginary parts,
// combined, which for forces given at the nodes is the vector modulus of
// the harmonic.
TEST(ForceHarmonics, SpectrumModeWritesTheModuliOfEachOrder) {
   FORCE_CASE fc;
   fc.N = 8;
   fc.stored = 17;
   fc.post_format = 1;
   fc.nodal = 1;
   const FORCE_RESULT r = run_force_pass(fc);
   ASSERT_EQ(r.status, 0) << r.err;
   const std::vector<RECORDED_LINE> calls = recorded_lines(r.said);
   auto vector_modulus = [](int item, int k) {
      double sum = 0.0;
      for (int c = 0; c < 3; c++) sum += std::norm(force_harmonic(item, c, k));
      return std::sqrt(sum);
   };
   int orders = 0;
   for (const RECORDED_LINE &w : calls) {
      const int k = w.step;
      if (w.name == "J_B_spectrum") {
         orders++;
         EXPECT_NEAR(w.time, k / (fc.N * DT), 1e-9);
         for (int e = 0; e < ELEMENTS; e++) {
            EXPECT_NEAR(w.values[3 * e], vector_modulus(e, k), 1e-12) << k << " " << e;
            for (int c = 1; c < 3; c++) EXPECT_NEAR(w.values[3 * e + c], std::abs(force_harmonic(e, c, k)), 1e-12);
         }
      } else if (w.name == "nodal_spectrum") {
         for (int n = 0; n < NODES; n++) EXPECT_NEAR(w.values[3 * n], vector_modulus(n, k), 1e-12) << k << " " << n;
      } else if (w.name == "shares_spectrum") {
         for (int e = 0; e < ELEMENTS; e++) EXPECT_NEAR(w.values[3 * e], vector_modulus(e, k), 1e-12) << k << " " << e;
      }
   }
   EXPECT_EQ(orders, fc.N / 2);
   EXPECT_TRUE(r.files.empty());
}

TEST(ForceHarmonics, FewerStepsThanAPeriodStopBeforeAnySpectrum) {
   for (int transient : {1, 0}) {
      FORCE_CASE fc;
      fc.stored = 20;
      fc.transient = transient;
      const FORCE_RESULT r = run_force_pass(fc);
      EXPECT_EQ(r.status, 1);
      const std::string message = transient != 0 ? "****  only 3 of 16 samples" : "****  only 0 of 16 samples";
      EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
      EXPECT_FALSE(r.has_spectra);
   }
}

}  // namespace
