// The switch and the non-linear laws on their own: the SWITCH cards as
// read (intervals, degrees, edge width), the resistance at a time and a
// side, and V and dV/dI of the four laws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "source/network.h"
#include "source/network_nonlinear.h"
#include "source/network_switch.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/xy_table.h"

namespace {

// Reads a NETWORK block holding one switch with ID 5 and prints its record.
std::string switch_as_read(const std::string &cards) {
   // The appended END closes the block, so a case lists just its switch cards. The reader's lambda
   // prints what it read, and that text is the sole result handed back to the test.
   const CardRun run = run_block_reader(cards + "END\n", [] {
      read_network_data();
      const NetworkSwitch *s = network_switch_of(get_network_element_with_ID(5));
      const SwitchTiming  *t = s->timing;
      // 17 significant digits identify a double uniquely, so comparing the printed text compares
      // the values exactly.
      printf("%.17g %.17g %d %.17g %d %d %.17g\n", s->onResistance, s->offResistance,
             t->nIntervals, t->cycle, t->phaseOp, t->useTimeEvolution, t->edgeWidth);
      for (int i = 0; i < t->nIntervals; i++) printf("%.17g %.17g\n", t->onTimes[i], t->offTimes[i]);
   });
   EXPECT_EQ(run.child.status, 0) << run.child.err << run.check;
   return run.child.out;
}

}  // namespace

TEST(NetworkSwitchCards, IntervalsDegreesAndEdgeWidth) {
   const struct {
      // The last number of each first record line is the edge width, 1e-10 of the shortest stretch
      // between switchings. On from 0 to 10 gives 1e-9, while the gap from 4 to 4.5 gives 5e-11.
      // Degrees are turned into times of the cycle: 90 of 360 in a cycle of 20 is 5, and 180 is
      // 10.
      const char *name, *cards, *record;
   } cases[] = {
       {"one interval, no cycle", "SWITCH 5 1 2 1e-3 2e-3\n1 0 0 0\n1 2\n",
        "0.001 0.002 1 0 0 0 1e-10\n1 2\n"},
       // the start at 0 does not count; the stretch off to the period does
       {"cycle 20", "SWITCH 5 1 2 1 1\n1 20 0 0\n0 10\n", "1 1 1 20 0 0 1.0000000000000001e-09\n0 10\n"},
       {"degrees", "switch 5 1 2 0 3\n1 20 1 0\n90 180\n", "0 3 1 20 1 0 5.0000000000000003e-10\n5 10\n"},
       {"two intervals, the gap shortest", "SWITCH 5 2 1 0 1\n2 0 0 3\n0 4\n4.5 9\n",
        "0 1 2 0 0 1 5.0000000000000002e-11\n0 4\n4.5 9\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const std::string out = switch_as_read(c.cards);
      // The run's output ends with a count of cards, which is cut off here so that the record
      // alone is compared.
      EXPECT_EQ(out.substr(0, out.rfind("cards = ")), c.record);
   }
}

namespace {

// One interval with 1 ohm on and 5 ohm off. The timing points into this object's own arrays and
// the switch points to that timing, so a copy would still refer to the original; the cases
// therefore hold pointers.
struct SWITCH_FIXTURE {
   double        on[3], off[3];
   SwitchTiming  timing;
   NetworkSwitch s;
   SWITCH_FIXTURE(double on0, double off0, double cycle, double edge) : on{on0}, off{off0} {
      timing = {1, on, off, cycle, 0, 0, 0, nullptr, edge};
      s = {1.0, 5.0, &timing};
   }
};

}  // namespace

TEST(NetworkSwitchResistance, SidesFoldingAndTimeEvolution) {
   SWITCH_FIXTURE once(1.0, 2.0, 0.0, 1e-10), cycled(0.0, 10.0, 20.0, 1e-9);
   const double   ON = 1.0, OFF = 5.0;
   const struct {
      SWITCH_FIXTURE *sw;
      double          t;
      // -1 asks for the resistance just before t, 1 for the one just after, and 0 for t itself,
      // where both ends of an interval count as on. In the cycled switch t = 20 counts as the end
      // of the first period, hence off, while -20 folds to 0 and is on; -15 folds to 5.
      int             mode;
      double          expected;
   } cases[] = {
       {&once, 1.0, -1, OFF},   {&once, 1.0, 1, ON},      {&once, 1.0, 0, ON},
       {&once, 2.0, -1, ON},    {&once, 2.0, 0, ON},      {&once, 2.0, 1, OFF},
       {&once, 0.5, 0, OFF},    {&once, 3.0, 0, OFF},     {&once, 1e12, 1, OFF},
       {&cycled, 25.0, 0, ON},  {&cycled, 20.0, 0, OFF},  {&cycled, 20.0, 1, ON},
       {&cycled, 20.0, -1, OFF}, {&cycled, 40.0, 0, OFF}, {&cycled, -5.0, 0, OFF},
       {&cycled, -15.0, 0, ON}, {&cycled, -20.0, 0, ON},  {&cycled, 1e15 + 4.0, 0, ON},
       {&cycled, 10.0, 1, OFF},  {&cycled, 10.0, -1, ON},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.t) + " mode " + std::to_string(c.mode));
      EXPECT_EQ(getSwitchResistance(&c.sw->s, c.t, c.mode), c.expected);
   }
   // A time far beyond the period folds at once.
   const double far = getSwitchResistance(&cycled.s, 1e300, 0);
   // Neighbouring doubles near 1e300 lie much further apart than the period of 20, so the phase
   // means nothing and either resistance is accepted.
   EXPECT_TRUE(far == ON || far == OFF);
   // Against the value 2t of a time evolution, with no edge shift.
   _WAVE_FORM      twice = {{0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 0.0, 0.0, 0.0};
   _TIME_EVOLUTION evolution = {1, OPTION_WAVE_FORM, 0, 0, 0, &twice};
   once.timing.useTimeEvolution = 1;
   once.timing.timeEvolution = &evolution;
   EXPECT_EQ(getSwitchResistance(&once.s, 0.75, 0), ON);
   // The evolution gives exactly 1, the start of the interval. Side -1 found the switch off at
   // time 1 above; here it is on, because the value is compared unshifted.
   EXPECT_EQ(getSwitchResistance(&once.s, 0.5, -1), ON);
   EXPECT_EQ(getSwitchResistance(&once.s, 1.5, 1), OFF);
   cycled.timing.useTimeEvolution = 1;
   cycled.timing.timeEvolution = &evolution;
   EXPECT_EQ(getSwitchResistance(&cycled.s, 12.5, 0), ON);   // 25 folds to 5
}

// ---- the laws ---------------------------------------------------------------------------------

namespace {

struct VALUE_AND_SLOPE {
   double v, slope;
};

VALUE_AND_SLOPE at(_NONLINEAR_NETWORK_ELEMENT *e, double current) {
   // NAN equals nothing, so a value or slope that the law leaves unset fails the comparisons.
   VALUE_AND_SLOPE r = {NAN, NAN};
   V_and_dVdI(e, current, &r.v, &r.slope);
   return r;
}

// The caller owns the table and must delete it after the elements that use it.
_XY_TABLE *two_point_table(double x0, double y0, double x1, double y1) {
   _XY_TABLE *t = create_xy_table(1, 2, 2);
   t->x[0] = x0, t->x[1] = x1, t->y[0][0] = y0, t->y[0][1] = y1;
   return t;
}

}  // namespace

TEST(NetworkNonLinearLaws, DiodesAndTables) {
   _NONLINEAR_NETWORK_ELEMENT *d1 = create_diode1(1.0, 1000.0);
   _NONLINEAR_NETWORK_ELEMENT *d2 = create_diode2(0.05, 1e-6);
   _XY_TABLE                  *rising = two_point_table(0.0, 0.0, 1.0, 10.0);
   _NONLINEAR_NETWORK_ELEMENT *tab = create_table_input_element(rising);
   // V is the voltage rise along the current, so a diode carrying 2 A forward through 1 ohm shows
   // -2 V. At zero current D1 takes its reverse slope, and D2 has -V0 / I0 = -0.05 / 1e-6 = -5e4.
   // Outside its rows the table continues its end segments as straight lines.
   const struct {
      const char                 *name;
      _NONLINEAR_NETWORK_ELEMENT *element;
      double                      current, v, slope;
   } cases[] = {
       {"D1 forward", d1, 2.0, -2.0, -1.0},
       {"D1 reverse", d1, -0.001, 1.0, -1000.0},
       {"D1 at zero", d1, 0.0, -0.0, -1000.0},
       {"D2 at zero", d2, 0.0, 0.0, -5e4},
       {"TAB inside", tab, 0.25, 2.5, 10.0},
       {"TAB beyond the last row", tab, 2.0, 20.0, 10.0},
       {"TAB below the first row", tab, -1.0, -10.0, 10.0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const VALUE_AND_SLOPE r = at(c.element, c.current);
      EXPECT_DOUBLE_EQ(r.v, c.v);
      EXPECT_DOUBLE_EQ(r.slope, c.slope);
   }
   // The comparison above treats 0.0 and -0.0 as equal, so the sign needs its own check.
   EXPECT_TRUE(std::signbit(at(d1, 0.0).v));

   // D2: value and slope run on through the knee; below it the slope stays.
   const double v0 = 0.05, i0 = 1e-6, knee = -0.99 * i0;
   // At the knee 1 + I / I0 is 0.01, giving V = 0.05 ln(100), about 0.23 V, and a slope of -5e6
   // ohm. The next double towards 0 lies on the logarithmic side, so the pair tests the join.
   const VALUE_AND_SLOPE on_knee = at(d2, knee), above = at(d2, std::nextafter(knee, 0.0));
   EXPECT_NEAR(on_knee.v, -v0 * std::log(0.01), 1e-12 * std::fabs(on_knee.v));
   EXPECT_NEAR(above.v, on_knee.v, 1e-12 * std::fabs(on_knee.v));
   EXPECT_NEAR(above.slope, on_knee.slope, 1e-12 * std::fabs(on_knee.slope));
   // At -I0 the logarithm itself would be infinite; the straight line gives about 0.28 V there.
   for (double current : {knee, -i0, -10.0 * i0, -1.0}) {
      SCOPED_TRACE(current);
      const VALUE_AND_SLOPE r = at(d2, current);
      EXPECT_NEAR(r.slope, -v0 / (0.01 * i0), 1e-9 * v0 / (0.01 * i0));
      EXPECT_NEAR(r.v, on_knee.v + r.slope * (current - knee), 1e-9 * std::fabs(r.v));
   }

   // Two elements of one table keep their own cursors.
   _XY_TABLE *many = create_xy_table(2, 101, 2);
   for (int k = 0; k <= 100; k++) many->x[k] = k, many->y[0][k] = -2.0 * k;
   _NONLINEAR_NETWORK_ELEMENT *low = create_table_input_element(many);
   _NONLINEAR_NETWORK_ELEMENT *high = create_table_input_element(many);
   EXPECT_EQ(at(low, 3.5).v, -7.0);
   EXPECT_EQ(at(high, 97.5).v, -195.0);
   // The cursor is the upper row of the segment last used: 3.5 lies between rows 3 and 4.
   EXPECT_EQ(low->table_cursor, 4u);
   EXPECT_EQ(high->table_cursor, 98u);
   EXPECT_EQ(at(low, 4.5).v, -9.0);
   EXPECT_EQ(low->table_cursor, 5u);
   EXPECT_EQ(high->table_cursor, 98u);

   // Two elements share one table, so the tables are deleted separately, once each, after the
   // elements.
   for (_NONLINEAR_NETWORK_ELEMENT *e : {d1, d2, tab, low, high}) FREE(&e, "element");
   delete_xy_table(&rising);
   delete_xy_table(&many);
}

// The formula after an EQ card: V(I) = 2 I^2 gives (18, 12) at 3 A, with
// no change of sign, and its lines count as cards.
TEST(NetworkNonLinearLaws, FormulaValueSlopeAndLines) {
   const CardRun run = run_block_reader("* a comment\nV(I) = 2*I*I\n ;;\nEND\n", [] {
      _NONLINEAR_NETWORK_ELEMENT *e = create_equation_input_element(ffile_control_input);
      const VALUE_AND_SLOPE r = at(e, 3.0);
      printf("%.17g %.17g\n", r.v, r.slope);
   });
   EXPECT_EQ(run.child.status, 0) << run.child.err;
   // The comment line and both lines of the formula make 3 cards; END is left unread.
   EXPECT_EQ(run.child.out, "18 12\ncards = 3\n");
   // The formula is echoed as one line, with the terminator from the following card joined on.
   EXPECT_EQ(run.check, "* FUNCTION V(I)  * I(A), V(V) *\nV(I) = 2*I*I;;\n");
}
