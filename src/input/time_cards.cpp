// input/time_cards.cpp
// The restart card, then either the frequency and output-phase cards of an
// AC run or the time-step plan of a static or transient run (a static run is
// a time stepping too), with the cards of the time-periodic correction and
// the output steps.
#include <climits>
#include <cmath>

#include "input/control_cards.h"
#include "output/output.h"
#include "settings/run_settings.h"
#include "settings/time_periodic_correction.h"
#include "system/time_periodic_correction.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

using ZDLIO::readInputFile;

static void read_restart_card(_FFILE *input) {
   readInputFile(input, "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI * \n", "%d %d %lf %d",
                 [] { return i1 >= -1 && i2 >= 0 && i2 <= 3 && std::isfinite(r1) && i3 >= 0; },
                 &i1, &i2, &r1, &i3);
   const int initial_step = i1, data_type = i2;
   initial_solution_multi = i3;
   initial_solution_phase = r1 * M_PI / 180.0;
   if (data_type == 3) {
      initial_solution_type = initial_step == -1 ? 0 : 3;
      initial_solution_no = initial_step;
   } else if (data_type == 1 || calculation.AC != 0) {
      // a stored AC solution: its phase is applied when it is read
      initial_solution_type = 1;
      initial_solution_no = initial_step == -1 ? -1 : 0;
   } else {
      initial_solution_type = data_type;
      initial_solution_no = initial_step;
   }
}

static void read_frequency_card(_FFILE *input) {
   omega_control =
       static_cast<OMEGA_CONTROL *>(CALLOC(1, sizeof(OMEGA_CONTROL), "OMEGA_CONTROL"));
   if (frelease < 7.9) {
      // The number is kept nowhere: the first sinusoid of the input gives the
      // frequency.
      readInputFile(input, "* FREQUENCY *\n", "%d", &i1);
      return;
   }
   readInputFile(input, "* FREQUENCY *\n", "%lf %lf %lf %d",
                 [] {
                    return std::isfinite(r1) && std::isfinite(r2) && std::isfinite(r3) &&
                           r1 > 0.0 && (r2 == 0.0 || r2 >= r1) && r3 >= 0.0 && i1 >= 0;
                 },
                 &r1, &r2, &r3, &i1);
   omega_control->FREQUENCY = r1;
   omega_control->omega = 2.0 * M_PI * r1;
   omega_control->frequency = r1;
   omega_control->second_value = r2;
   omega_control->third_value = r3;
   omega_control->fourth_value = i1;
}

// A sweep of more output phases than this is a slip of the interval, not a
// plan: it would write for ever.
static const double MAX_OUTPUT_PHASES = 1e6;

bool output_phases_valid(double initial, double last, double interval) {
   return std::isfinite(initial) && std::isfinite(last) && std::isfinite(interval) &&
          last >= initial && interval > 0.0 && (last - initial) / interval <= MAX_OUTPUT_PHASES;
}

static void read_ac_cards(_FFILE *input) {
   time_controls.NO_DATA = 1;
   time_controls.time_control =
       static_cast<TIME_CONTROL *>(CALLOC(1, sizeof(TIME_CONTROL), "TIME_CONTROL"));
   read_frequency_card(input);
   readInputFile(input, "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n", "%lf %lf %lf",
                 [] { return output_phases_valid(r1, r2, r3); }, &r1, &r2, &r3);
   AC_output_steps = {r1, r3, r2};
}

// In long long: the magnitude of the most negative int does not fit an int.
// N_BACK must stay inside the window: a correction set back by the whole
// window (or more) would land before the window's start, and the run would
// repeat that window for ever.
static long long magnitude(int value) { return value < 0 ? -(long long)value : value; }

// The time plan must stay where a double can step through it: every time
// finite and every step large enough to move the time it is added to. A
// step lost in the rounding of the time would repeat one instant for ever,
// and an absurd time turns every motion and time function into nonsense.
namespace {
struct TIME_PLAN {
   double    start;
   double    end;     // s, after the segments read so far
   long long steps;
};
TIME_PLAN plan = {0.0, 0.0, 0};

const double STEP_RESOLUTION = 1e-12;   // smallest step relative to the times it moves
const double LONGEST_TIME = 1e10;       // s, three centuries: beyond it a time is a slip

bool segment_fits(const TIME_PLAN &before, int no_steps, double delta_time) {
   if (!std::isfinite(delta_time) || !(delta_time > 0.0) || no_steps < 1) return false;
   const long long steps = before.steps + no_steps;
   const double    end = before.end + (double)no_steps * delta_time;
   if (steps >= INT_MAX || !std::isfinite(end)) return false;
   const double largest = std::fmax(std::fabs(before.start), std::fabs(end));
   return largest <= LONGEST_TIME && delta_time > STEP_RESOLUTION * largest;
}

void add_segment(int no_steps, double delta_time) {
   plan.steps += no_steps;
   plan.end += (double)no_steps * delta_time;
}
}  // namespace

static int sign_of(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

static void create_time_periodic_correction(int n_correct, int n_back, int tp_eec_option) {
   time_periodic_correction = static_cast<_TIME_PERIODIC_CORRECTION *>(
       CALLOC(1, sizeof(_TIME_PERIODIC_CORRECTION), "time_periodic_correction"));
   time_periodic_correction->N_CORRECT = n_correct < 0 ? -n_correct : n_correct;
   time_periodic_correction->N_CORRECT_sign = sign_of(n_correct);
   time_periodic_correction->N_BACK = n_back;
   time_periodic_correction->TP_EEC_OPTION = tp_eec_option;
}

static void read_further_time_control(_FFILE *input, TIME_CONTROL *segment) {
   readInputFile(input, "* NO_STEPS *  DELTA_TIME(s) * \n", "%d %lf",
                 [] { return segment_fits(plan, i1, r1); }, &i1, &r1);
   add_segment(i1, r1);
   *segment = {i1, r1};
   time_controls.total_steps += i1;
}

static void read_time_cards(_FFILE *input) {
   readInputFile(input,
                 "* NO_STEPS * INITIAL_TIME(s) *  DELTA_TIME(s) * NO_DATA * CYCLE * N_CORRECT * "
                 "N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n",
                 "%d %lf %lf %d %d %d %d %d %d %d",
                 [&] {
                    // N_CORRECT and TP_STEP keep their magnitude and sign apart:
                    // the most negative int has no magnitude in an int. The
                    // further segments must be there before they are given room.
                    return std::isfinite(r1) && segment_fits({r1, r1, 0}, i1, r2) && i2 >= 0 &&
                           (i3 == 0 || (i3 > 0 && i2 <= 1)) && i5 >= 0 &&
                           (i6 <= 1 || i6 == 3) && i8 >= 0 && (i4 == 0 || i5 < magnitude(i4)) &&
                           i4 != INT_MIN && i7 != INT_MIN &&
                           ZDLIO::cards_ahead_hold(input, (long long)i2 - 1);
                 },
                 &i1, &r1, &r2, &i2, &i3, &i4, &i5, &i6, &i7, &i8);
   plan = {r1, r1, 0};
   add_segment(i1, r2);
   TIME_CONTROLS &t = time_controls;
   t.NO_DATA = i2 == 0 ? 1 : i2;
   t.time_control =
       static_cast<TIME_CONTROL *>(CALLOC(t.NO_DATA, sizeof(TIME_CONTROL), "TIME_CONTROL"));
   t.time_control[0] = {i1, r2};
   t.INITIAL_TIME = r1;
   t.total_steps = i1;
   t.CYCLE = i3;
   if (i4 != 0) {
      create_time_periodic_correction(i4, i5, i6);
      check_time_periodic_correction_combination();
   }
   t.TP_STEP = i7 < 0 ? -i7 : i7;
   t.TP_STEP_sign = sign_of(i7);
   t.CYCLE_OPTION = i8 == 0 ? 1 : i8;
   for (int k = 1; k < t.NO_DATA; k++) read_further_time_control(input, &t.time_control[k]);
   if (time_periodic_correction != nullptr && (time_periodic_correction->TP_EEC_OPTION < 0 ||
                                               time_periodic_correction->TP_EEC_OPTION == 3))
      read_polynominal_TP_EEC();
   read_output_steps();
}

void read_restart_and_time_cards(_FFILE *input) {
   read_restart_card(input);
   if (calculation.AC != 0) read_ac_cards(input);
   else read_time_cards(input);
}
