// source/network_switch.cpp
// The SWITCH card with its timing card and interval lines, and the
// resistance of a switch at a time. The edge width shifts a time that lies
// exactly on a switching instant to the side the caller asks for; it is a
// tiny fraction of the shortest on or off interval, so it never carries a
// time across a whole interval.
#include "source/network_switch.h"

#include <cmath>

#include "model/network.h"
#include "source/network.h"
#include "source/time_function.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

const char *const switch_title = "*SWITCH  * ID * NODE1 * NODE2 * ON_RES * OFF_RES *\n";
const char *const timing_title = "* NO_DATA * CYCLE * PHASE_OP *  TIME_ID *\n";
const char *const interval_title = "* ON_TIME   *   OFF_TIME  *\n";

void write_to_check(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

_NETWORK_ELEMENT *read_switch_card(_FFILE *input, NetworkSwitch *s) {
   write_to_check(switch_title);
   write_to_check(ZDLIO::BUF);
   ZDLIO::_setfmt("%s %d %d %d %lf %lf");
   ZDLIO::_readInputFile(
       input, switch_title, "%s %d %d %d %lf %lf",
       [] { return i1 >= 1 && i2 >= 1 && i3 >= 1 && i2 != i3 && r1 >= 0.0 && r1 <= r2; }, STR,
       &i1, &i2, &i3, &r1, &r2);
   _NETWORK_ELEMENT *e =
       static_cast<_NETWORK_ELEMENT *>(CALLOC(1, sizeof(_NETWORK_ELEMENT), "elem"));
   e->ID = i1;
   e->kind = NETWORK_SWITCH;
   e->initial_voltage = NO_INITIAL_VOLTAGE;
   e->loop_index = -1;
   set_nodes_to_element(e, i2, i3);
   s->onResistance = r1;
   s->offResistance = r2;
   e->data = s;
   return e;
}

// NO_DATA is held against the lines left before it sizes anything.
void read_timing_card(_FFILE *input, SwitchTiming *timing) {
   ZDLIO::readInputFile(
       input, timing_title, "%d %lf %d %d",
       [&] {
          return i1 >= 1 && r1 >= 0.0 && (i2 == 0 || (i2 == 1 && r1 > 0.0)) && i3 >= 0 &&
                 ZDLIO::count_cards_ahead(input, i1) == i1;
       },
       &i1, &r1, &i2, &i3);
   timing->nIntervals = i1;
   timing->cycle = r1;
   timing->phaseOp = i2;
   timing->useTimeEvolution = i3 != 0 ? 1 : 0;
   timing->time_id = i3;
}

// The values are checked as entered. An interval that ends beyond the
// period would make a negative edge width and turn the sides around.
void read_intervals(_FFILE *input, SwitchTiming *timing) {
   const int n = timing->nIntervals;
   timing->onTimes = double_allocate((unsigned long)n, "s->onTimes");
   timing->offTimes = double_allocate((unsigned long)n, "s->offTimes");
   const double period = timing->phaseOp != 0 ? 360.0 : timing->cycle;
   for (int i = 0; i < n; i++) {
      const double previous_off = i > 0 ? timing->offTimes[i - 1] : 0.0;
      ZDLIO::readInputFile(
          input, i == 0 ? interval_title : "", "%lf %lf",
          [&] {
             return r1 < r2 && (i == 0 || r1 > previous_off) &&
                    (timing->cycle == 0.0 || r2 <= period);
          },
          &r1, &r2);
      timing->onTimes[i] = r1;
      timing->offTimes[i] = r2;
   }
   if (timing->phaseOp == 0) return;
   const double seconds_per_degree = timing->cycle / 360.0;
   for (int i = 0; i < n; i++) {
      timing->onTimes[i] *= seconds_per_degree;
      timing->offTimes[i] *= seconds_per_degree;
   }
}

// 1e-10 of the shortest on or off stretch of the pattern; only positive
// stretches count.
double edge_width_of(const SwitchTiming *timing) {
   double     d = 1e10;
   const auto take = [&](double difference) {
      if (difference > 0.0 && difference < d) d = difference;
   };
   const int n = timing->nIntervals;
   for (int i = 0; i < n; i++) take(timing->offTimes[i] - timing->onTimes[i]);
   for (int i = 0; i + 1 < n; i++) take(timing->onTimes[i + 1] - timing->offTimes[i]);
   if (timing->cycle != 0.0) {
      take(timing->onTimes[0]);
      take(timing->cycle - timing->offTimes[n - 1]);
   }
   return d * 1e-10;
}

// Into [0, cycle]: a negative x folds up into [0, cycle), a positive one
// beyond the period down into (0, cycle], so a whole number of periods
// stays at cycle. fmod is exact, and ends for any size of x.
double folded(double x, double cycle) {
   if (x < 0.0) {
      const double r = std::fmod(x, cycle);
      return r < 0.0 ? r + cycle : 0.0;
   }
   if (x <= cycle) return x;
   const double r = std::fmod(x, cycle);
   return r == 0.0 ? cycle : r;
}

}   // namespace

_NETWORK_ELEMENT *readSwitch(_FFILE *input) {
   NetworkSwitch *s =
       static_cast<NetworkSwitch *>(CALLOC(1, sizeof(NetworkSwitch), "NetworkSwitch"));
   _NETWORK_ELEMENT *e = read_switch_card(input, s);
   SwitchTiming     *timing =
       static_cast<SwitchTiming *>(CALLOC(1, sizeof(SwitchTiming), "SwitchTiming"));
   read_timing_card(input, timing);
   read_intervals(input, timing);
   timing->edgeWidth = edge_width_of(timing);
   s->timing = timing;
   return e;
}

double getSwitchResistance(const NetworkSwitch *s, double t, int mode) {
   const SwitchTiming *timing = s->timing;
   double              x = t;
   if (timing->useTimeEvolution != 0)
      x = time_function(t, timing->timeEvolution, 1);
   else if (mode == 1)
      x += timing->edgeWidth / 2.0;
   else if (mode == -1)
      x -= timing->edgeWidth / 2.0;
   if (timing->cycle != 0.0) x = folded(x, timing->cycle);
   for (int i = 0; i < timing->nIntervals; i++)
      if (timing->onTimes[i] <= x && x <= timing->offTimes[i]) return s->onResistance;
   return s->offResistance;
}

void bind_switch_time_evolution(NetworkSwitch *s) {
   s->timing->timeEvolution = time_evolution_pointer(s->timing->time_id);
}
