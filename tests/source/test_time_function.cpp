// Values, derivatives and integrals of time variations built by hand:
// against hand-worked numbers for tables, PSIM samples and simple wave
// forms, and against the formula and a numerical quadrature of our own for
// a wave form with every term. Long ordered tables bisect and the rest
// search linearly; a long table with a step is checked both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/parser.h"
#include "motion/dynamic_motion.h"
#include "source/time_function.h"
#include "support/test_support.h"

// A table record over arrays the test owns.
struct Table {
   std::vector<double> time, value;
   // The pointers run from record to data and from data to the storage of the two vectors, so the
   // record is usable only while this object lives and the vectors keep their size.
   _TIME_TABLE         data{};
   _TIME_EVOLUTION     record{};
   Table(std::vector<double> t, std::vector<double> v, double window = 0.0, double cycle = 0.0)
       : time(std::move(t)), value(std::move(v)) {
      data = {(int)time.size(), time.data(), value.data(), window, cycle, 0};
      // Sets the ordered flag from the times, so it has to run after the arrays are attached.
      // Tests that want a particular search overwrite the flag through with_search.
      set_time_table_order(&data);
      record = {1, OPTION_TIME_TABLE, 0.0, 0.0, 0.0, &data};
   }
   // A copied record would still point at the data of the object it came from. Declaring this also
   // leaves the struct without a move constructor, which is why step_table hands out a unique_ptr.
   Table(const Table &) = delete;
   // Forces bisection (1) or linear search (0) whatever the constructor chose. The setting stays
   // until the next call, and because record points at data, pointers returned earlier see the
   // change too.
   _TIME_EVOLUTION *with_search(int ordered) {
      data.ordered = ordered;
      return &record;
   }
};

// The record points at the object's own copy of the wave form, so scaling a Wave changes data and
// leaves the constant it was built from as it was.
struct Wave {
   _WAVE_FORM      data;
   _TIME_EVOLUTION record;
   explicit Wave(const _WAVE_FORM &w) : data(w), record{1, OPTION_WAVE_FORM, 0, 0, 0, &data} {}
};

// A ramp to 1, a step to 3, flat to 2.
static std::unique_ptr<Table> step_table(double cycle = 0.0) {
   // The time 1 stands twice, with values 1 and 3, and that pair is the step. Called with a cycle
   // of 2, the period is exactly the length of the table.
   return std::make_unique<Table>(std::vector<double>{0, 1, 1, 2}, std::vector<double>{0, 1, 3, 3},
                                  1e-10, cycle);
}

// ---- null records and kinds without evaluation ------------------------------------------------

TEST(TimeFunction, NullAndUnknownKindsGiveZero) {
   // The coefficients are not zero on purpose: if one of these kinds were evaluated as a wave
   // form, the value at 0.7 would be 5 + 0.7 = 5.7 and not 0.
   _WAVE_FORM w = {{5, 1, 0, 0, 0, 0, 0}, 0, 0, 0};
   // A sinusoid record gives zero as well, even with amplitude and omega set to 1: these functions
   // do not evaluate that kind.
   _TIME_EVOLUTION kind2 = {1, OPTION_SINUSOID, 1.0, 1.0, 0.0, &w};
   _TIME_EVOLUTION kind7 = {1, 7, 1.0, 1.0, 0.0, &w};
   _TIME_EVOLUTION no_data = {1, OPTION_WAVE_FORM, 1.0, 1.0, 0.0, nullptr};
   const _TIME_EVOLUTION *const records[] = {nullptr, &kind2, &kind7, &no_data};
   for (const _TIME_EVOLUTION *te : records) {
      for (int side : {-1, 0, 1}) EXPECT_EQ(time_function(0.7, te, side), 0.0);
      EXPECT_EQ(derivative_of_time_function(0.7, te), 0.0);
      EXPECT_EQ(integral_of_time_function(0.0, 2.0, te), 0.0);
      // The voltage and source field integrals take the end time first and the start time second,
      // the reverse of integral_of_time_function.
      EXPECT_EQ(voltage_integral_time_function(2.0, 0.0, te), 0.0);
      EXPECT_EQ(time_integral_function_of_source_field(2.0, 0.0, te), 0.0);
   }
}

// ---- values and derivatives ------------------------------------------------------------------

struct ValueCase {
   const char *what;
   double      t;
   // Picks the limit at a step: -1 and 0 give the value before it, +1 the value after it. Away
   // from a step the three agree.
   int         side;
   double      value;
};

// Checks a list of points on one record. The tolerance is absolute, which suits the values of
// order 1 to 60 used here, and the trace names the case that failed.
static void expect_values(_TIME_EVOLUTION *te, std::initializer_list<ValueCase> cases) {
   for (const ValueCase &c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_NEAR(time_function(c.t, te, c.side), c.value, 1e-12);
   }
}

TEST(TimeFunction, SimpleWaveForms) {
   // The seven coefficients are followed by TEXP and TCYCLE, both zero here. The terms that divide
   // by them have to be left out: at t = 0 the quotient 0/0 is NaN and would spoil the sum even
   // under a zero coefficient.
   Wave constant({{5, 0, 0, 0, 0, 0, 0}, 0, 0, 0});
   Wave ramp({{0, 2, 0, 0, 0, 0, 0}, 0, 0, 0});
   Wave sinusoid({{0, 0, 0, 0, 1, 0, 0}, 0, 0.02, 0});
   for (double t : {-3.0, 0.0, 0.4, 1e6}) {
      EXPECT_EQ(time_function(t, &constant.record, 0), 5.0);
      EXPECT_EQ(derivative_of_time_function(t, &constant.record), 0.0);
      EXPECT_EQ(time_function(t, &ramp.record, 0), 2.0 * t);
      EXPECT_EQ(derivative_of_time_function(t, &ramp.record), 2.0);
   }
   // With a period of 0.02 the angular frequency is 100 pi, so t = 0.005 is an angle of pi/2 and t
   // = 0.01 an angle of pi.
   expect_values(&sinusoid.record, {{"cos 0", 0.0, 0, 1.0},
                                    {"quarter period", 0.005, 0, 0.0},
                                    {"half period", 0.01, 0, -1.0}});
   // The slope is -w sin(w t), and at the quarter period the sine is 1, which leaves -w = -100 pi.
   EXPECT_NEAR(derivative_of_time_function(0.005, &sinusoid.record), -100 * M_PI, 1e-9);
}

TEST(TimeFunction, TableSidesStepsAndEnds) {
   const auto t = step_table();
   for (int ordered : {1, 0}) {
      SCOPED_TRACE(ordered ? "bisection" : "linear search");
      _TIME_EVOLUTION *te = t->with_search(ordered);
      // Outside its times a table without a period continues the line of its end interval: the
      // ramp of slope 1 gives -1 at t = -1, and the flat part still gives 3 at t = 3.
      expect_values(te, {{"before the step", 1.0, -1, 1.0},
                         {"at the step", 1.0, 0, 1.0},
                         {"after the step", 1.0, 1, 3.0},
                         {"ramp, side -1", 0.5, -1, 0.5},
                         {"ramp, side 0", 0.5, 0, 0.5},
                         {"ramp, side +1", 0.5, 1, 0.5},
                         {"first time", 0.0, 0, 0.0},
                         {"last time", 2.0, 0, 3.0},
                         {"last interval extended", 3.0, 0, 3.0},
                         {"first interval extended", -1.0, 0, -1.0}});
      // The derivative has no side argument, so at t = 1 it must settle on one interval. It takes
      // the ramp, (1 - 0)/(1 - 0) = 1, and neither the step nor the flat part.
      EXPECT_DOUBLE_EQ(derivative_of_time_function(1.0, te), 1.0);   // the interval ending there
      EXPECT_DOUBLE_EQ(derivative_of_time_function(1.5, te), 0.0);
      EXPECT_DOUBLE_EQ(derivative_of_time_function(-4.0, te), 1.0);
      EXPECT_DOUBLE_EQ(derivative_of_time_function(9.0, te), 0.0);
   }
}

TEST(TimeFunction, PeriodicTableRepeatsFromTimeZero) {
   const auto t = step_table(2.0);
   for (int ordered : {1, 0}) {
      SCOPED_TRACE(ordered ? "bisection" : "linear search");
      _TIME_EVOLUTION *te = t->with_search(ordered);
      // Times are folded into the period 2: 2.5 becomes 0.5, and -0.5 becomes 1.5 on the flat
      // part. Coming from above, a multiple of the period lands on the end, so 4.0 reads the table
      // at 2 and gives 3; coming from below, -4.0 lands on 0 and gives 0. The time 3.0 folds onto
      // the step at 1, where side still decides.
      expect_values(te, {{"one period on", 2.5, 0, 0.5},
                         {"before time zero", -0.5, 0, 3.0},
                         {"the period itself is not wrapped", 2.0, 0, 3.0},
                         {"two periods stay at the end", 4.0, 0, 3.0},
                         {"minus two periods wrap to 0", -4.0, 0, 0.0},
                         {"far on", 2e6 + 0.25, 0, 0.25},
                         {"step one period on, before", 3.0, -1, 1.0},
                         {"step one period on, after", 3.0, 1, 3.0}});
      // The derivative folds its time in the same way: 2.5 falls on the ramp at 0.5, and -0.5 on
      // the flat part at 1.5.
      EXPECT_DOUBLE_EQ(derivative_of_time_function(2.5, te), 1.0);
      EXPECT_DOUBLE_EQ(derivative_of_time_function(-0.5, te), 0.0);
      // Times no loop could wrap still end.
      EXPECT_TRUE(std::isfinite(time_function(1e300, te, 0)));
      // An infinite time has no place within a period, so the result is NaN and not some value of
      // the table.
      EXPECT_TRUE(std::isnan(time_function(INFINITY, te, 0)));
   }
}

TEST(TimeFunction, StepsAtTheEndsOfATable) {
   // Here the step is the end interval itself. It has no length and so no slope to extend, and the
   // value beyond it is held constant: 5 before the first table, 4 after the last one. The third
   // table has no other interval at all.
   Table first({0, 0, 1}, {5, 7, 9}, 1e-10);
   Table last({0, 1, 1}, {0, 1, 4}, 1e-10);
   Table only_step({1, 1}, {2, 6}, 1.0);
   for (int ordered : {1, 0}) {
      SCOPED_TRACE(ordered ? "bisection" : "linear search");
      expect_values(first.with_search(ordered), {{"before the first time", -1.0, 0, 5.0},
                                                 {"at the first time", 0.0, 0, 5.0},
                                                 {"at the first time, before", 0.0, -1, 5.0},
                                                 {"at the first time, after", 0.0, 1, 7.0},
                                                 {"inside", 0.5, 0, 8.0}});
      EXPECT_EQ(derivative_of_time_function(-1.0, first.with_search(ordered)), 0.0);
      expect_values(last.with_search(ordered), {{"beyond the last time", 2.0, 0, 4.0},
                                                {"at the last time", 1.0, 0, 1.0},
                                                {"at the last time, after", 1.0, 1, 4.0}});
      // Beyond a step at the end the value is held, so the slope is zero, although the interval
      // before the step rises with slope 1.
      EXPECT_EQ(derivative_of_time_function(2.0, last.with_search(ordered)), 0.0);
      expect_values(only_step.with_search(ordered), {{"before", 0.0, 0, 2.0},
                                                     {"at", 1.0, 0, 2.0},
                                                     {"just after", 1.0, 1, 6.0},
                                                     {"after", 2.0, 0, 6.0}});
   }
}

// 0..39 with a step of 10 at 20: f = t below the step, t + 10 above it.
TEST(TimeFunction, LongTableBisectsToTheSameInterval) {
   // The table gets 41 points for the 40 times, because 20 is entered twice. The number of points
   // matters, since short tables are not bisected by default.
   std::vector<double> time, value;
   for (int k = 0; k <= 39; k++) {
      time.push_back(k);
      value.push_back(k);
      if (k == 20) {
         time.push_back(k);
         value.push_back(k + 10);
      }
   }
   // Index 20 holds the value before the step and index 21 the one after it, which already has its
   // 10. The shift therefore starts at index 22, the point for t = 21.
   for (size_t k = 22; k < value.size(); k++) value[k] += 10;
   Table long_table(time, value, 1e-10);
   // Checked before with_search overwrites the flag, as this is what shows that the constructor's
   // call chose bisection for a long ordered table.
   ASSERT_EQ(long_table.data.ordered, 1);
   for (int ordered : {1, 0}) {
      SCOPED_TRACE(ordered ? "bisection" : "linear search");
      _TIME_EVOLUTION *te = long_table.with_search(ordered);
      expect_values(te, {{"ramp", 7.5, 0, 7.5},
                         {"breakpoint", 13.0, 0, 13.0},
                         {"before the step", 20.0, -1, 20.0},
                         {"at the step", 20.0, 0, 20.0},
                         {"after the step", 20.0, 1, 30.0},
                         {"above the step", 25.5, 0, 35.5},
                         {"last time", 39.0, 0, 49.0},
                         {"beyond", 50.0, 0, 60.0},
                         {"before", -3.0, 0, -3.0}});
      EXPECT_EQ(derivative_of_time_function(20.0, te), 1.0);
      EXPECT_EQ(derivative_of_time_function(20.5, te), 1.0);
      // The step splits the span into unit pieces with mean values 19.5, 30.5 and 31.5, in all
      // 81.5. The step itself has no width and adds nothing.
      EXPECT_NEAR(integral_of_time_function(19.0, 22.0, te), 19.5 + 30.5 + 31.5, 1e-12);
      // NaN compares false with each breakpoint, so both searches must still end, and the NaN must
      // come through to the result.
      EXPECT_TRUE(std::isnan(time_function(NAN, te, 0)));
   }
   // Every breakpoint and midpoint, every side: the two searches agree.
   for (double t = -1.0; t <= 41.0; t += 0.5)
      for (int side : {-1, 0, 1}) {
         // The value is stored before the second call because both searches share one record and
         // one flag. The comparison is exact: the same interval means the same arithmetic, down to
         // the last bit.
         const double bisected = time_function(t, long_table.with_search(1), side);
         EXPECT_EQ(bisected, time_function(t, long_table.with_search(0), side)) << t << " " << side;
      }
}

TEST(TimeFunction, TablesMadeFromFilesMayBeShortOrUnordered) {
   // One point makes a constant, here 7 with slope 0 and an integral of 7 * 2 = 14 over two units
   // of time. A table without points counts as zero.
   Table one({4}, {7});
   Table none({}, {});
   EXPECT_EQ(time_function(-1.0, &one.record, 0), 7.0);
   EXPECT_EQ(derivative_of_time_function(0.0, &one.record), 0.0);
   EXPECT_EQ(integral_of_time_function(0.0, 2.0, &one.record), 14.0);
   EXPECT_EQ(time_function(1.0, &none.record, 1), 0.0);
   EXPECT_EQ(integral_of_time_function(0.0, 2.0, &none.record), 0.0);
   // Out of order: the first time at or after t closes the interval.
   Table unordered({0, 2, 1, 3}, {0, 4, 10, 0});
   EXPECT_EQ(unordered.data.ordered, 0);
   // The search for 1.5 stops at the time 2, the second entry, so the line runs from (0, 0) to (2,
   // 4) and gives 3. For 2.5 it stops at the last entry, and the line from (1, 10) to (3, 0) gives
   // 2.5.
   EXPECT_DOUBLE_EQ(time_function(1.5, &unordered.record, 0), 3.0);     // on [0, 2]
   EXPECT_DOUBLE_EQ(time_function(2.5, &unordered.record, 0), 2.5);     // on [1, 3]
}

TEST(TimeFunction, PSIMSamplesAndDrivenMotion) {
   // Two samples, value 1 at time 0 and value 3 at time 1, joined by a straight line that is also
   // extended: 2 at t = 0.5 and 1 + 2 * 2 = 5 at t = 2.
   _PSIM samples = {1, 0, 0.0, 1.0, 1.0, 3.0};
   _TIME_EVOLUTION psim = {1, OPTION_PSIM, 0, 0, 0, &samples};
   EXPECT_DOUBLE_EQ(time_function(0.5, &psim, 0), 2.0);
   EXPECT_DOUBLE_EQ(time_function(2.0, &psim, 1), 5.0);
   // Derivative and integral are not formed for this kind and come out as zero, although the line
   // through the samples has slope 2.
   EXPECT_EQ(derivative_of_time_function(0.5, &psim), 0.0);
   EXPECT_EQ(integral_of_time_function(0.0, 1.0, &psim), 0.0);
   _PSIM unfilled = {1, 0, 0.0, 0.0, 0.0, 0.0};
   // Equal sample times leave no interval to divide by, and the first value, 4, is returned.
   _PSIM one_time = {1, 0, 2.0, 2.0, 4.0, 9.0};
   _TIME_EVOLUTION empty = {1, OPTION_PSIM, 0, 0, 0, &unfilled};
   _TIME_EVOLUTION same = {1, OPTION_PSIM, 0, 0, 0, &one_time};
   EXPECT_EQ(time_function(0.5, &empty, 0), 0.0);
   EXPECT_EQ(time_function(0.5, &same, 0), 4.0);

   // For this kind the value is the position held in the motion record, whatever time is asked
   // for; the derivative is zero.
   _DYNAMIC_MOTION motion = {};
   motion.position = 0.125;
   _TIME_EVOLUTION driven = {1, OPTION_DRIVEN_MOTION, 0, 0, 0, &motion};
   for (double t : {0.0, 3.0}) EXPECT_EQ(time_function(t, &driven, 1), 0.125);
   EXPECT_EQ(derivative_of_time_function(1.0, &driven), 0.0);
}

TEST(TimeFunction, FormulaGivesValueAndExactDerivative) {
   std::string text = "f(t) = cos(2*PI*50.*t);;\n";
   // The parser reads from a stream, so the text is opened as one in memory. It must outlive the
   // stream, but not the formula: the evaluations below come after fclose.
   FILE *stream = fmemopen(&text[0], text.size(), "r");
   int no_lines = 0;
   // Kept for the whole test run, as a run keeps its formulas.
   static _TIME_EVOLUTION formula = {1, OPTION_FUNCTION, 0, 0, 0, nullptr};
   formula.form = parse_equation(stream, "t", nullptr, nullptr, nullptr, &no_lines);
   fclose(stream);
   const double omega = 100 * M_PI;
   for (double t : {0.0, 0.0013, 0.0071, 0.5}) {
      for (int side : {-1, 0, 1}) EXPECT_NEAR(time_function(t, &formula, side), cos(omega * t), 1e-15);
      // A difference quotient could not reach 1e-12 at slopes of up to about 314, so this bound
      // needs the derivative of the formula itself.
      EXPECT_NEAR(derivative_of_time_function(t, &formula), -omega * sin(omega * t), 1e-12);
   }
}

// ---- integrals -----------------------------------------------------------------------------

TEST(TimeFunction, TableIntegralsByHand) {
   const auto t = step_table();
   const auto periodic = step_table(2.0);
   for (int ordered : {1, 0}) {
      SCOPED_TRACE(ordered ? "bisection" : "linear search");
      _TIME_EVOLUTION *te = t->with_search(ordered);
      // The source field integral weights the value with the time since the start. The voltage
      // integral weights it with 1 - r * r, where r runs from 0 at the start to 1 at the end, and
      // divides by the span; over no time it tends to 2/3 of the value, here 2/3 * 0.5. The
      // periodic table from 2 to 3 gives 3, by extending the flat part; folding the times would
      // give 0.5.
      const struct {
         const char *what;
         double      got, expected;
      } cases[] = {
         {"0..2: ramp 0.5, step nothing, flat 3", integral_of_time_function(0, 2, te), 3.5},
         {"reversed limits", integral_of_time_function(2, 0, te), -3.5},
         {"inside", integral_of_time_function(0.5, 1.5, te), 0.375 + 1.5},
         {"below the first time", integral_of_time_function(-1, 0, te), -0.5},
         {"beyond the last time", integral_of_time_function(2, 3, te), 3.0},
         {"from the step on", integral_of_time_function(1, 2, te), 3.0},
         {"empty", integral_of_time_function(1.5, 1.5, te), 0.0},
         // 1/3 on the ramp, 3 (4 - 1)/2 on the flat
         {"source field 0..2", time_integral_function_of_source_field(2, 0, te), 1.0 / 3 + 4.5},
         // (1/2) (7/16 + 5/4)
         {"voltage 0..2", voltage_integral_time_function(2, 0, te), 27.0 / 32},
         {"voltage over no time", voltage_integral_time_function(0.5, 0.5, te), 1.0 / 3},
         {"no period in integrals", integral_of_time_function(2, 3, periodic->with_search(ordered)),
          3.0},
      };
      for (const auto &c : cases) EXPECT_NEAR(c.got, c.expected, 1e-14) << c.what;
   }
}

TEST(TimeFunction, PolynomialIntegralsByHand) {
   const double C0 = 1.75, C1 = -0.6, ta = 0.3, tb = 1.1;
   Wave constant({{C0, 0, 0, 0, 0, 0, 0}, 0, 0, 0});
   Wave ramp({{0, C1, 0, 0, 0, 0, 0}, 0, 0, 0});
   // The mean of 1 - r * r over the span is 2/3, so for a constant the result does not depend on
   // the limits, not even when they coincide.
   EXPECT_NEAR(voltage_integral_time_function(tb, ta, &constant.record), 2.0 / 3 * C0, 1e-15);
   EXPECT_NEAR(voltage_integral_time_function(ta, ta, &constant.record), 2.0 / 3 * C0, 1e-15);
   EXPECT_NEAR(time_integral_function_of_source_field(tb, ta, &constant.record),
               C0 * (tb - ta) * (tb - ta) / 2, 1e-15);
   // Putting t = ta + r (tb - ta) into the weighted mean gives 2/3 ta + (tb - ta)/4 = (5 ta + 3
   // tb)/12. With 0.3 and 1.1 that is 0.4, and times C1 it is -0.24.
   EXPECT_NEAR(voltage_integral_time_function(tb, ta, &ramp.record), C1 * (5 * ta + 3 * tb) / 12,
               1e-15);
   EXPECT_NEAR(integral_of_time_function(ta, tb, &ramp.record), C1 * (tb * tb - ta * ta) / 2,
               1e-15);
}

// Every term of the wave form, by the formula written out here.
static const _WAVE_FORM all_terms = {{0.4, -1.3, 2.1, 0.7, -1.9, 1.1, 0.6}, 0.35, 0.2, 0.0};

// A second statement of the wave form, kept apart from the code under test so that an error there
// cannot cancel out. The order of the coefficients is constant, linear, exponential, sine, cosine,
// damped sine, damped cosine.
static double all_terms_at(double t) {
   const double *C = all_terms.C, w = 2 * M_PI / all_terms.TCYCLE, e = exp(-t / all_terms.TEXP);
   return C[0] + C[1] * t + C[2] * e + C[3] * sin(w * t) + C[4] * cos(w * t) +
          C[5] * e * sin(w * t) + C[6] * e * cos(w * t);
}

// Composite Gauss-Legendre, five points on each of n panels.
static double quadrature(const std::function<double(double)> &f, double a, double b, int n = 2000) {
   // Nodes and weights belong to the interval from -1 to 1, where the weights add up to 2; this is
   // why the sum is multiplied by half the panel width.
   static const double x[] = {0.0, 0.5384693101056831, -0.5384693101056831, 0.9061798459386640,
                              -0.9061798459386640};
   static const double w[] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                              0.2369268850561891, 0.2369268850561891};
   // Negative when b lies below a, which gives reversed limits the opposite sign without a special
   // case.
   const double h = (b - a) / n;
   double sum = 0.0;
   for (int panel = 0; panel < n; panel++) {
      const double middle = a + (panel + 0.5) * h;
      for (int k = 0; k < 5; k++) sum += w[k] * f(middle + 0.5 * h * x[k]);
   }
   return 0.5 * h * sum;
}

TEST(TimeFunction, SevenTermWaveFormAgainstItsFormula) {
   Wave wave(all_terms);
   for (double t : {-0.3, 0.0, 0.0173, 0.5, 2.0}) {
      EXPECT_NEAR(time_function(t, &wave.record, 1), all_terms_at(t), 1e-13) << t;
      const double h = 1e-5;
      // This central difference has an error of its own of order h * h, hence a much wider
      // tolerance than for the values.
      const double slope = (all_terms_at(t + h) - all_terms_at(t - h)) / (2 * h);
      EXPECT_NEAR(derivative_of_time_function(t, &wave.record), slope, 1e-6 * (1 + fabs(slope)))
          << t;
   }
   // The spans include a start before time zero, a very short one, one with reversed limits and
   // one of 18 periods (3.6 / 0.2).
   const struct {
      double ta, tb;
   } spans[] = {{0.0, 1.0}, {-0.2, 0.05}, {0.3, 0.3 + 1e-3}, {1.0, 0.4}, {0.1, 3.7}};
   for (const auto &s : spans) {
      SCOPED_TRACE(std::to_string(s.ta) + ".." + std::to_string(s.tb));
      const double span = s.tb - s.ta;
      const double plain = quadrature(all_terms_at, s.ta, s.tb);
      const double field = quadrature([&](double t) { return all_terms_at(t) * (t - s.ta); },
                                      s.ta, s.tb);
      // The division uses the signed span. With reversed limits both the quadrature and the span
      // change sign, so the weighted mean keeps its own.
      const double voltage =
          quadrature([&](double t) {
             const double r = (t - s.ta) / span;
             return all_terms_at(t) * (1 - r * r);
          }, s.ta, s.tb) / span;
      const double scale = 1e-12 * (1 + fabs(span));
      EXPECT_NEAR(integral_of_time_function(s.ta, s.tb, &wave.record), plain, scale);
      EXPECT_NEAR(time_integral_function_of_source_field(s.tb, s.ta, &wave.record), field, scale);
      EXPECT_NEAR(voltage_integral_time_function(s.tb, s.ta, &wave.record), voltage, scale);
   }
   // Over no time the voltage integral keeps its limit.
   EXPECT_NEAR(voltage_integral_time_function(0.3, 0.3, &wave.record), 2.0 / 3 * all_terms_at(0.3),
               1e-13);
}

TEST(TimeFunction, ScalingTouchesValuesNotTimes) {
   Wave wave(all_terms);
   // The value of a wave form comes from its coefficients alone. Scaling multiplies the amplitude
   // as well, but the values below grow by -3 and not by 9 or -6.
   wave.record.amplitude = 2.0;
   scale_time_evolution(&wave.record, -3.0);
   EXPECT_EQ(wave.record.amplitude, -6.0);
   for (int k = 0; k < 7; k++) EXPECT_EQ(wave.data.C[k], -3.0 * all_terms.C[k]);
   EXPECT_EQ(wave.data.TEXP, all_terms.TEXP);
   EXPECT_EQ(wave.data.TCYCLE, all_terms.TCYCLE);
   for (double t : {0.0, 0.77})
      EXPECT_NEAR(time_function(t, &wave.record, 0), -3.0 * all_terms_at(t), 1e-13);

   const auto t = step_table();
   scale_time_evolution(&t->record, 0.5);
   // The table holds pointers into the vectors, so scaling shows up directly in the test's own
   // value array, while the times stay.
   EXPECT_EQ(t->value, (std::vector<double>{0, 0.5, 1.5, 1.5}));
   EXPECT_EQ(t->time, (std::vector<double>{0, 1, 1, 2}));

   _PSIM samples = {1, 0, 0.0, 1.0, 1.0, 3.0};
   _TIME_EVOLUTION psim = {1, OPTION_PSIM, 4.0, 0, 0, &samples};
   scale_time_evolution(&psim, 2.0);
   // For PSIM only the amplitude in the record is scaled; the samples keep their values.
   EXPECT_EQ(psim.amplitude, 8.0);
   EXPECT_EQ(samples.value2, 3.0);
   scale_time_evolution(nullptr, 2.0);   // nothing to scale
}
