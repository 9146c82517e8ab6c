// The state of a stored step: time derivatives checked against series whose
// derivative is known in closed form, the scalar-potential entries that
// carry the potential instead, the COIL source-potential totals with their
// first-cycle record and replay through "cyclic_source", and which of the
// circuit and the network the source state goes through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/circuit.h"
#include "model/network.h"
#include "output/time_differentiation.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/field_sources.h"
#include "source/time_function.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"

namespace {

const double SENTINEL = -777.0;

// A window of stored vectors: slot k holds f(i, times[k]) at entry i.
struct Window {
   std::vector<double>              times;
   std::vector<std::vector<double>> values;
   std::vector<double *>            slots;
   template <typename F>
   Window(std::vector<double> t, int n, F f) : times(std::move(t)) {
      for (double time : times) {
         std::vector<double> v(n);
         for (int i = 0; i < n; i++) v[i] = f(i, time);
         values.push_back(v);
      }
      for (auto &v : values) slots.push_back(v.data());
   }
};

const int N = 5;

// x_i(t) = a_i + b_i t: every difference is b_i whatever the steps.
double linear(int i, double t) { return 0.3 * i - 1.0 + (2.0 - 0.7 * i) * t; }
double linear_rate(int i) { return 2.0 - 0.7 * i; }

// x_i(t) = a_i + b_i t + c_i t^2: with uniform steps the mean of the two
// differences is the derivative at the middle time, b_i + 2 c_i t1.
double quadratic(int i, double t) { return 1.0 + i + (0.5 - i) * t + (1.5 + 0.25 * i) * t * t; }
double quadratic_rate(int i, double t) { return (0.5 - i) + 2.0 * (1.5 + 0.25 * i) * t; }

TEST(TimeDifferentiation, DifferencesAreExactWhereTheSeriesAllowsIt) {
   const Window lin({0.5, 0.75, 1.5}, N, linear);   // uneven steps
   for (int kind : {1, 2, 3}) {
      SCOPED_TRACE(kind);
      std::vector<double> d(N, SENTINEL);
      time_differentiation(kind, N, lin.times.data(), lin.slots.data(), d.data(), nullptr);
      for (int i = 0; i < N; i++) EXPECT_NEAR(d[i], linear_rate(i), 1e-12) << i;
   }
   const double h = 0.125, t1 = 2.0;
   const Window quad({t1 - h, t1, t1 + h}, N, quadratic);
   std::vector<double> d(N, SENTINEL);
   time_differentiation(3, N, quad.times.data(), quad.slots.data(), d.data(), nullptr);
   for (int i = 0; i < N; i++) EXPECT_NEAR(d[i], quadratic_rate(i, t1), 1e-11) << i;
   // The backward difference of a quadratic is the rate half a step back.
   time_differentiation(2, N, quad.times.data(), quad.slots.data(), d.data(), nullptr);
   for (int i = 0; i < N; i++) EXPECT_NEAR(d[i], quadratic_rate(i, t1 - 0.5 * h), 1e-11) << i;
}

TEST(TimeDifferentiation, ScalarPotentialEntriesCarryThePotential) {
   const Window w({0.0, 0.1, 0.3}, N, quadratic);
   const unsigned char phi[N] = {1, 0, 1, 1, 0};
   for (int kind : {1, 2, 3}) {
      SCOPED_TRACE(kind);
      std::vector<double> plain(N), with_phi(N);
      time_differentiation(kind, N, w.times.data(), w.slots.data(), plain.data(), nullptr);
      time_differentiation(kind, N, w.times.data(), w.slots.data(), with_phi.data(), phi);
      for (int i = 0; i < N; i++) {
         const double x1 = w.values[1][i], x2 = w.values[2][i];
         const double potential = kind == 3 ? 0.5 * (x2 + x1) : x1;
         EXPECT_EQ(with_phi[i], phi[i] == 0 ? potential : plain[i]) << i;
         EXPECT_NE(plain[i], potential) << i;   // without the index nothing is overwritten
      }
   }
}

TEST(TimeDifferentiation, OtherKindsWriteNothing) {
   const Window w({0.0, 1.0, 2.0}, N, linear);
   const unsigned char phi[N] = {0, 0, 0, 0, 0};
   for (int kind : {0, 4, -1}) {
      std::vector<double> d(N, SENTINEL);
      time_differentiation(kind, N, w.times.data(), w.slots.data(), d.data(), phi);
      EXPECT_EQ(d, std::vector<double>(N, SENTINEL)) << kind;
   }
}

TEST(TimeDifferentiation, MovingCoilRowsTakeTheForwardDifferenceOfTheirSlots) {
   const Window w({0.0, 0.2, 0.7, 0.9}, N, quadratic);
   for (int row : {0, 1, 2}) {
      std::vector<double> d(N + 1, SENTINEL);
      time_differentiation_for_COIL_MOTION(row, N, w.times.data(), w.slots.data(), d.data());
      const double t0 = w.times[row], t1 = w.times[row + 1];
      // The secant of a quadratic is its rate at the middle of the interval.
      for (int i = 0; i < N; i++)
         EXPECT_NEAR(d[i], quadratic_rate(i, 0.5 * (t0 + t1)), 1e-11) << row << " " << i;
      EXPECT_EQ(d[N], SENTINEL);
   }
}

// ---- source potentials and source state --------------------------------------------

class SourceState : public ::testing::Test {
 protected:
   ScratchDirectory dir;
   _EXTERNAL_FIELD  coils[3] = {};
   double           coil_A[3][N] = {{1, 2, 3, 4, 5}, {-0.5, 0.25, 0, 8, -2}, {9, 9, 9, 9, 9}};
   // f(t) = 2 + 3 t
   _WAVE_FORM      ramp = {{2.0, 3.0, 0, 0, 0, 0, 0}, 0.0, 0.0, 0.0};
   _TIME_EVOLUTION ramp_variation = {5, OPTION_WAVE_FORM, 0.0, 0.0, 0.0, &ramp};

   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      clear_field_sources();
      for (int k = 0; k < 3; k++) coils[k].A_source = coil_A[k];
   }
   void TearDown() override {
      if (ffile_cyclic_source->stream != nullptr) ffile_close(ffile_cyclic_source);
      run_directory = "";
      free(field_sources.data);
      clear_field_sources();
      time_controls.CYCLE = 0;
      circuit.on = 0;
      network = nullptr;
   }
   _FIELD_SOURCE *add(int type, double amplitude, _EXTERNAL_FIELD *field = nullptr) {
      _FIELD_SOURCE *s = allocate_field_source();
      s->source_type = type;
      s->amplitude = amplitude;
      s->field = field;
      return s;
   }
   // Two COIL sources around sources of other kinds, which add nothing.
   void two_coils(double a0, double a1) {
      add(ELMCUR_SOURCE, 100.0);
      add(COIL_SOURCE, a0, &coils[0]);
      add(MAGNET_SOURCE, 50.0, &coils[2]);
      add(COIL_SOURCE, a1, &coils[1]);
   }
   void set_amplitudes(double a0, double a1) {
      field_sources.data[1].amplitude = a0;
      field_sources.data[3].amplitude = a1;
   }
   std::vector<double> weighted(double a0, double a1) {
      std::vector<double> sum(N);
      for (int i = 0; i < N; i++) sum[i] = a0 * coil_A[0][i] + a1 * coil_A[1][i];
      return sum;
   }
};

TEST_F(SourceState, TotalOfTheCoilSourcePotentials) {
   std::vector<double> A(N, SENTINEL);
   add(ELMCUR_SOURCE, 3.0);
   add(MAGNET_SOURCE, 2.0, &coils[2]);
   totaling_A_source(A.data(), N);
   EXPECT_EQ(A, std::vector<double>(N, 0.0));
   two_coils(1.5, -4.0);
   totaling_A_source(A.data(), N);
   EXPECT_EQ(A, weighted(1.5, -4.0));
}

// Within the first cycle the totals are formed and recorded; after it they
// are the records, in order, whatever the amplitudes say then.
TEST_F(SourceState, FirstCycleIsRecordedAndReplayed) {
   time_controls.CYCLE = 3;
   two_coils(0.0, 0.0);
   ffile_open(ffile_cyclic_source, "w+b");
   const double amplitudes[3][2] = {{1.0, 0.0}, {0.5, 2.0}, {-1.0, 0.25}};
   std::vector<double> A(N);
   for (int step = 1; step <= 3; step++) {
      set_amplitudes(amplitudes[step - 1][0], amplitudes[step - 1][1]);
      totaling_A_source_sources_read_write(A.data(), N, step, 1);
      EXPECT_EQ(A, weighted(amplitudes[step - 1][0], amplitudes[step - 1][1])) << step;
   }
   blocked_rewind(ffile_cyclic_source);
   set_amplitudes(7.0, 7.0);
   for (int step = 4; step <= 6; step++) {
      totaling_A_source_sources_read_write(A.data(), N, step, 1);
      EXPECT_EQ(A, weighted(amplitudes[step - 4][0], amplitudes[step - 4][1])) << step;
   }
}

TEST_F(SourceState, WithoutStoreTheFileIsNotTouched) {
   time_controls.CYCLE = 2;
   two_coils(2.0, 3.0);
   ffile_open(ffile_cyclic_source, "w+b");
   std::vector<double> A(N, SENTINEL);
   totaling_A_source_sources_read_write(A.data(), N, 5, 0);
   EXPECT_EQ(A, std::vector<double>(N, SENTINEL));
   totaling_A_source_sources_read_write(A.data(), N, 2, 0);
   EXPECT_EQ(A, weighted(2.0, 3.0));
   fflush(ffile_cyclic_source->stream);
   EXPECT_EQ(read_whole_file(dir.file("cyclic_source")), "");
}

TEST_F(SourceState, ReplayPastTheRecordsStopsOnTheDamagedFile) {
   time_controls.CYCLE = 1;
   two_coils(1.0, 1.0);
   const ChildResult r = run_in_child([&] {
      ffile_open(ffile_cyclic_source, "w+b");
      std::vector<double> A(N);
      totaling_A_source_sources_read_write(A.data(), N, 1, 1);
      totaling_A_source_sources_read_write(A.data(), N, 2, 1);   // nothing left to read
   });
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("file cyclic_source is damaged"), std::string::npos) << r.err;
}

// Which block the source state goes through: the circuit wins over the
// network, and neither leaves only the amplitudes; an empty circuit or
// network returns with the sources' own amplitudes.
TEST_F(SourceState, CircuitBeforeNetwork) {
   static _NETWORK some_network = {};
   static const struct {
      const char *name;
      int         circuit_on;
      bool        with_network;
   } cases[] = {
      {"neither", 0, false},
      {"circuit only", 1, false},
      {"network only", 0, true},
      {"both", 1, true},
   };
   add(COIL_SOURCE, 0.0, &coils[0])->time_evolution = &ramp_variation;
   double x[N] = {}, x_dot[N] = {};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      circuit.on = c.circuit_on;
      network = c.with_network ? &some_network : nullptr;
      for (int form = 0; form < 2; form++) {
         field_sources.data[0].amplitude = 0.0;
         const ChildResult r = run_in_child([&] {
            if (form == 0)
               set_current_and_voltage(0.5, N, x, x_dot);
            else
               set_amplitude(0.5, x);
            // the amplitudes are set before any circuit or network call
            if (field_sources.data[0].amplitude != 3.5) _exit(3);
         });
         EXPECT_EQ(r.status, 0) << form << r.err;
      }
   }
}

TEST_F(SourceState, MovingCoilVoltagesOfACircuitOrNetworkRunWithoutStopping) {
   static _NETWORK some_network = {};
   double x[N] = {}, x_dot[N] = {};
   static const struct {
      int  circuit_on;
      bool with_network;
   } cases[] = {{0, false}, {1, false}, {1, true}, {0, true}};
   for (const auto &c : cases) {
      circuit.on = c.circuit_on;
      network = c.with_network ? &some_network : nullptr;
      const ChildResult r =
          run_in_child([&] { set_current_and_voltage_of_COIL_MOTION(0.5, N, x, x_dot); });
      EXPECT_EQ(r.status, 0) << c.circuit_on << c.with_network << r.err;
      EXPECT_EQ(r.err.find("Job stops"), std::string::npos) << r.err;
   }
}

}   // namespace
