// input/post_cards.cpp
// Where the mesh comes from and how the post files are written: the
// mesh-input card, the post-file card in its two layouts, the output
// materials, the FFT cards and the number of output steps or phases.
#include <climits>
#include <cmath>

#include "input/control_cards.h"
#include "output/output.h"
#include "output/output_control.h"
#include "output/transient_output_fft_control.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"

using ZDLIO::readInputFile;

static bool mesh_input_card_is_valid() {
   const bool code_known = (i1 >= 0 && i1 <= 7) || i1 == 12 || i1 == 13 || i1 == 14 || i1 == 16;
   const bool meshes_ok = i3 == 0 || (calculation.rotor_motion && i3 >= 2) || isswitch(i4);
   // A mesh carries its index in three bits: a run holds at most eight meshes.
   const bool within_mesh_index = !calculation.rotor_motion || i3 <= 8;
   return code_known && i2 >= 0 && i2 <= 2 && meshes_ok && within_mesh_index;
}

void read_mesh_input_card(_FFILE *input) {
   readInputFile(input, "* INPUT_MESH_FILE *  UNIT  * NO_MESH *  MESHLESS *\n", "%d %d %d %d",
                 mesh_input_card_is_valid, &i1, &i2, &i3, &i4);
   pre_mesh_file = i1;
   unit_of_pre_mesh = i2;
   number_of_meshes = calculation.rotor_motion ? (i3 < 2 ? 2 : i3) : 1;
   without_mesh = i4;
}

static void read_one_field_post_card(_FFILE *input) {
   readInputFile(input, "* POST_DATA_FILE *\n", "%d",
                 [] { return i1 == 0 || i1 == 1 || i1 == 2 || i1 == 4; }, &i1);
   post_data_file = i1;
   post_file_out.ELEM_OUT = 1;
   post_file_out.NODE_OUT = 1;
   post_file_out.NUMBER_OUTPUT_MATS = 0;
   post_file_out.mat_nos = nullptr;
}

// Formats 9, 10, 12, 13 and 14 have no writers anywhere, and harmonic
// results come from time stepping, never from an AC run.
static bool ten_field_post_card_is_valid() {
   const bool format_known = (i1 >= 0 && i1 <= 15 && i1 != 7 && i1 != 9 && i1 != 10 &&
                              i1 != 12 && i1 != 13 && i1 != 14) ||
                             i1 == 100;
   // NUMBER_OUTPUT_MATS keeps its sign apart from its magnitude, which the
   // most negative int does not have; its list must be there before it is
   // given room.
   const long long no_mats = i4 < 0 ? -(long long)i4 : i4;
   return format_known && isswitch(i2) && isswitch(i3) && i5 >= -1 && i5 <= 1 && i6 >= 0 &&
          i6 <= 2 && isswitch(i7) && i8 >= 0 && isswitch(i9) && i10 >= -1 && i10 <= 1 &&
          !(i10 != 0 && calculation.AC != 0) && i4 != INT_MIN &&
          ZDLIO::cards_ahead_hold(ffile_control_input, ZDLIO::cards_of_list(no_mats, 10));
}

static void read_file_output_mats(_FFILE *input, int count) {
   post_file_out.NUMBER_OUTPUT_MATS = count;
   post_file_out.mat_nos = nullptr;
   if (count == 0) return;
   const int n = count < 0 ? -count : count;
   const char *label = count > 0 ? "post_file_out.mat_nos" : "post_file_out.remove_mat_nos";
   int *numbers = static_cast<int *>(CALLOC(n, sizeof(int), label));
   post_file_out.mat_nos = numbers;
   ZDLIO::readNInputsFile(
       input, "* MAT_ID_NOS *\n", "%d",
       [&] {
          for (int k = 0; k < n; k++)
             if (numbers[k] < 1) return false;
          return true;
       },
       n, numbers, 10);
}

// The harmonic post-processing samples every STEP_INTERVAL steps: it needs
// at least three samples a period.
static void read_fft_cards(_FFILE *input) {
   if (multi_output_steps.no_ranges == 0 || multi_output_steps.steps[0].interval <= 2) {
      if (FILE *check = check_stream()) fputs(" Too few STEP_INTERVAL to convert FFT!\n", check);
      EXIT(1);
   }
   fft_control = static_cast<FFT_CONTROL *>(CALLOC(1, sizeof(FFT_CONTROL), "FFT_CONTROL"));
   readInputFile(input, "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n", "%lf %d",
                 [&] {
                    // The phase card and the order list must be there before
                    // the orders are given room.
                    const long long cards = (post_file_out.AVERAGE == 0 ? 1LL : 0LL) +
                                            ZDLIO::cards_of_list(i1, 10);
                    return std::isfinite(r1) && r1 > 0.0 && i1 >= 0 &&
                           ZDLIO::cards_ahead_hold(input, cards);
                 },
                 &r1, &i1);
   fft_control->FREQUENCY = r1;
   fft_control->NO_OUTPUT_FREQUENCY_ORDER = i1;
   if (post_file_out.AVERAGE == 0) {
      readInputFile(input, "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n", "%lf %lf %lf",
                    [] { return output_phases_valid(r1, r2, r3); }, &r1, &r2, &r3);
      AC_output_steps = {r1, r3, r2};
   }
   const int no_orders = fft_control->NO_OUTPUT_FREQUENCY_ORDER;
   if (no_orders == 0) return;
   double *orders = real_allocate(no_orders, "no of output frequency in fft_control");
   fft_control->ORDERS = orders;
   int *whole = int_allocate(no_orders, "harmonic orders as read");
   ZDLIO::readNInputsFile(
       input, "* ORDERS *\n", "%d",
       [&] {
          for (int k = 0; k < no_orders; k++)
             if (whole[k] == 0) return false;
          return true;
       },
       no_orders, whole, 10);
   for (int k = 0; k < no_orders; k++) orders[k] = whole[k];
   FREE(&whole, "harmonic orders as read");
}

static void read_ten_field_post_card(_FFILE *input) {
   readInputFile(input,
                 "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * "
                 "SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n",
                 "%d %d %d %d %d %d %d %d %d %d", ten_field_post_card_is_valid, &i1, &i2, &i3, &i4,
                 &i5, &i6, &i7, &i8, &i9, &i10);
   _POST_FILE_OUT &p = post_file_out;
   post_data_file = i1;
   p.ELEM_OUT = i2;
   p.NODE_OUT = i3;
   const int number_output_mats = i4;
   p.AVERAGE = i5;
   p.WIDE = i6;
   p.SUF_OPTION = i7;
   p.POST_COORDINATE_ID = i8;
   p.COIL_OPTION = i9;
   p.POST_FFT = i10;
   read_file_output_mats(input, number_output_mats);
   if (p.POST_FFT != 0) read_fft_cards(input);
}

void read_post_file_cards(_FFILE *input) {
   if (frelease < 6.0) read_one_field_post_card(input);
   else read_ten_field_post_card(input);
   if (frelease < 1.85 && pre_mesh_file == 1) pre_mesh_file = 3;   // old inputs meant NASTRAN
}

// The steps the harmonic pass outputs: each treated order at every phase
// (order 0 at one), or one spectrum step per order with AVERAGE set.
static int harmonic_output_steps() {
   const int orders = multi_output_steps.steps[0].interval / 2;
   if (post_file_out.AVERAGE != 0) return orders;
   const int phases = total_output_phases(AC_output_steps.INITIAL_PHASE, AC_output_steps.LAST_PHASE,
                                          AC_output_steps.PHASE_INTERVAL);
   int steps = 0;
   for (int k = 0; k < orders; k++)
      if (harmonic_order_selected(k)) steps += k == 0 ? 1 : phases;
   return steps;
}

void set_number_of_output_steps() {
   if (calculation.AC != 0) {
      time_controls.no_output_steps =
          post_file_out.AVERAGE != 0
              ? 1
              : total_output_phases(AC_output_steps.INITIAL_PHASE, AC_output_steps.LAST_PHASE,
                                    AC_output_steps.PHASE_INTERVAL);
      return;
   }
   time_controls.no_output_steps = post_file_out.POST_FFT != 0 && multi_output_steps.no_ranges != 0
                                       ? harmonic_output_steps()
                                       : total_output_steps(0, time_controls.total_steps);
}
