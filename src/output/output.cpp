// output/output.cpp
// The output-step cards and the queries on the output-step ranges. The step
// tests work by arithmetic on each range rather than by walking its steps,
// so counting the output steps of a long run stays linear in its length.
#include "output/output.h"

#include <climits>
#include <cmath>

#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

_MULTI_OUTPUT_STEPS multi_output_steps = {0, nullptr, 0, 0};

static const char first_card_header[] =
    "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * "
    "ALL_STEP_OUTPUT * CONT *\n";
static const char continuation_card_header[] = "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL *\n";

static bool is_ordered_range(const _OUTPUT_STEP_RANGE &range) {
   return range.initial <= range.last && range.interval > 0;
}

static int stored_time_diff(int time_diff) { return time_diff == 1 || time_diff == 2 ? time_diff : 3; }

void read_output_steps() {
   _OUTPUT_STEP_RANGE first = {0, 0, 0};
   int time_diff = 0, restart_file_option = 0, all_step_output = 0, cont = 0;
   const int total_steps = time_controls.total_steps;
   ZDLIO::readInputFile(ffile_control_input, first_card_header, "%d %d %d %d %d %d %d",
                        [&] {
                           return first.initial >= 1 && first.initial <= total_steps &&
                                  is_ordered_range(first) &&
                                  (restart_file_option == 0 || restart_file_option == 1) &&
                                  all_step_output >= 0 && cont >= 0 &&
                                  ZDLIO::cards_ahead_hold(ffile_control_input, (long long)cont - 1);
                        },
                        &first.initial, &first.last, &first.interval, &time_diff,
                        &restart_file_option, &all_step_output, &cont);

   // A re-read replaces the ranges; the block is otherwise kept for the run.
   FREE(&multi_output_steps.steps, "multi_output_steps.steps");
   multi_output_steps.no_ranges = cont == 0 ? 1 : cont;
   multi_output_steps.steps = static_cast<_OUTPUT_STEP_RANGE *>(
       CALLOC(multi_output_steps.no_ranges, sizeof(_OUTPUT_STEP_RANGE), "multi_output_steps.steps"));
   multi_output_steps.steps[0] = first;
   multi_output_steps.restart_file_option = restart_file_option;
   multi_output_steps.all_step_output = all_step_output;
   time_controls.TIME_DIFF = stored_time_diff(time_diff);

   for (int i = 1; i < multi_output_steps.no_ranges; i++) {
      _OUTPUT_STEP_RANGE &range = multi_output_steps.steps[i];
      const int previous_last = multi_output_steps.steps[i - 1].last;
      ZDLIO::readInputFile(ffile_control_input, continuation_card_header, "%d %d %d",
                           [&] { return range.initial >= previous_last && is_ordered_range(range); },
                           &range.initial, &range.last, &range.interval);
   }
}

// What one range says of a step, in the order the ranges are tried: the step
// is one of its output steps, it lies before the range's next candidate (so,
// the ranges being ascending, before every later one), or the range ends
// below it and the next range decides.
enum RANGE_VERDICT { OUTPUT_STEP, NOT_OUTPUT_STEP, TRY_NEXT_RANGE };

static RANGE_VERDICT judge_step(const _OUTPUT_STEP_RANGE &range, int step) {
   if (step == range.initial) return OUTPUT_STEP;
   if (step < range.initial) return NOT_OUTPUT_STEP;
   if (range.interval <= 0) return TRY_NEXT_RANGE;   // only the initial step is a candidate
   // The first candidate at or after the step; long long, since it may pass INT_MAX.
   const long long offset = (long long)step - range.initial;
   const long long candidate =
       range.initial + (offset + range.interval - 1) / range.interval * range.interval;
   if (candidate > range.last) return TRY_NEXT_RANGE;
   return candidate == step ? OUTPUT_STEP : NOT_OUTPUT_STEP;
}

int is_output_step(int step) {
   for (int i = 0; i < multi_output_steps.no_ranges; i++) {
      const RANGE_VERDICT verdict = judge_step(multi_output_steps.steps[i], step);
      if (verdict != TRY_NEXT_RANGE) return verdict == OUTPUT_STEP ? 1 : 0;
   }
   return 0;
}

int total_output_steps(int first, int last) {
   int count = 0;
   for (long long step = first; step <= last; step++) count += is_output_step((int)step);
   return count;
}

static bool reaches_last_phase(double phase, double last) {
   if (phase <= last) return true;
   if (last != 0.0) return std::fabs(phase / last - 1.0) < 1.0e-6;
   return std::fabs(phase) < 1.0e-20;
}

int total_output_phases(double first, double last, double interval) {
   // Far more phases than an int counts: answer at once instead of adding
   // the interval billions of times.
   if ((last - first) / interval >= (double)INT_MAX) return INT_MAX;
   int count = 0;
   double phase = first;
   while (reaches_last_phase(phase, last)) {
      if (count == INT_MAX) return count;
      count++;
      const double next = phase + interval;
      if (!(next > phase)) return INT_MAX;   // the phases no longer advance: no end
      phase = next;
   }
   return count;
}

int get_output_last_step() {
   if (multi_output_steps.no_ranges <= 0) return 0;
   const _OUTPUT_STEP_RANGE &range = multi_output_steps.steps[multi_output_steps.no_ranges - 1];
   if (range.interval <= 0) return range.initial;
   return range.initial + (range.last - range.initial) / range.interval * range.interval;
}
