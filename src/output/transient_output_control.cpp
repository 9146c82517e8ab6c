// output/transient_output_control.cpp
// The replay of "solutions" for a static or transient run. A window of the
// newest stored steps moves over the file: each record is read once into
// the buffer of the oldest slot, and the buffers rotate, so no solution
// vector is ever copied. The step at the window's centre gets its time,
// solution and time derivative, and is printed and posted when it is an
// output step. With moving coils each slot also carries the step's source
// potential and the coils' load vectors, and every step is printed with the
// coils (and a moving mesh) at their positions of the step's time.
#include "output/transient_output_control.h"

#include <cstdio>

#include "boundary/sliding_unknowns.h"
#include "material/jiles_atherton.h"
#include "material/magnet_non_linear.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "matrix/element_scatter.h"
#include "mesh/deformed_mesh.h"
#include "mesh/field_values.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "mesh/solutions_file.h"
#include "motion/motion.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "output/demagnetization.h"
#include "output/output.h"
#include "output/play_model_replay.h"
#include "output/result_calculation.h"
#include "output/result_services.h"
#include "output/step_window.h"
#include "output/time_differentiation.h"
#include "material/t_depend_sigma.h"
#include "material/temperature.h"
#include "settings/run_settings.h"
#include "settings/time_periodic_correction.h"
#include "solver/solve_state.h"
#include "source/coil_integrals.h"
#include "source/direct_current_coupling.h"
#include "source/source_amplitudes.h"
#include "source/source_load_vectors.h"
#include "system/load_vectors.h"
#include "system/scalar_load_vectors.h"
#include "system/time_periodic_correction.h"
#include "utility/ProcessManagement.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// The step of the window is slot n / 2. Kept after the pass: the field
// state it leaves points into the buffers.
STEP_WINDOW window;

int window_length() {
   if (calculation.TRANSIENT == 0) return 1;
   return time_controls.TIME_DIFF == 3 ? 3 : 2;
}

int centre_slot() { return window.n / 2; }

// A static run keeps no record of the step it started from in "solutions",
// while every other step is replayed from its own field: the step it
// started from is taken here from the same initial solution, its knees
// rebuilt and its sites renewed, as its replay in the uninterrupted run
// left them.
void rebuild_magnets_at_initial_step() {
   if (calculation.STATIC == 0 || memories.no_records == 0) return;
   double *x = real_allocate((unsigned long)(total_no_unknowns > 0 ? total_no_unknowns : 1),
                             "initial_solution");
   read_initial_solution(total_no_unknowns, x);
   // Magnets whose curves follow their temperatures find their knees on
   // the curves of the stored step's temperatures.
   if (calculation.TEMP_DEPEND != 0) set_temperature_at_a_time(time_controls.INITIAL_TIME);
   renew_magnet_memory_at(x);
   FREE(&x, "initial_solution");
}

// The replay renews the irreversible magnets step by step from the stored
// fields, starting from the remanence losses of the step the run started
// from.
void start_magnet_replay() {
   if (MagnetNonlinearFlag == 0) return;
   initialize_Magnet_nonlinear_memory(no_v_elements, v_elements);
   if (initial_solution_no != -1) {
      open_demagnetization_file(false);
      read_dBr_for_restart(ffile_demagnetization_solutions, no_v_elements, v_elements);
      close_demagnetization_file();
      rebuild_magnets_at_initial_step();
   }
   set_Magnet_nonlinear_renewal(1);
}

void renew_magnets_at_step() {
   if (MagnetNonlinearFlag == 0) return;
   reset_Magnet_nonlinear_memory();
   set_Magnet_nonlinear_renewal(1);
}

void end_magnet_replay() {
   if (MagnetNonlinearFlag == 0) return;
   set_Magnet_nonlinear_renewal(0);
   free_Magnet_nonlinear_memory();
}

bool moving_coils() { return calculation.coil_motion != 0; }

// ---- the stored corrections of the time-periodic correction ------------------------------

// The corrected field of a window end belongs to the step every window
// length: N, or N - N_BACK when the run went back after each correction.
int correction_window_length() {
   const _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   return c->N_BACK != 0 ? c->N_CORRECT - c->N_BACK : c->N_CORRECT;
}

// The full form writes a correction only when an output step lies near its
// window end in the multiple-output mode; the other forms write every one.
bool correction_written(int step) {
   if (time_periodic_correction->TP_EEC_OPTION != 0 ||
       multi_output_steps.restart_file_option != 1)
      return true;
   const int h = time_controls.TIME_DIFF / 2;
   for (int k = step - h; k <= step + h; k++)
      if (is_output_step(k)) return true;
   return false;
}

// Record k of the file belongs to the k-th written window end, whatever
// steps were stored in between.
void add_stored_correction(int step, double *x) {
   if (time_periodic_correction == nullptr || step <= 0) return;
   const int length = correction_window_length();
   if (length <= 0 || step % length != 0 || !correction_written(step)) return;
   int record = 0;
   for (int end = length; end < step; end += length)
      if (correction_written(end)) record++;
   add_time_periodic_correction_record(record, total_no_unknowns, x);
}

bool read_step_into_slot(int k) {
   if (!read_into_slot(&window, k)) return false;
   add_stored_correction(window.steps[k], window.x[k]);
   return true;
}

// A replay walks the hysteresis from the demagnetized state again.
void start_J_A_replay() {
   if (J_A_flag == 0) return;
   set_J_A_memory(no_v_elements, v_elements);
   set_J_A_memory_B_INTEG(no_v_elements, v_elements);
}

void allocate_state() {
   allocate_step_window(&window, window_length(), "work in transient_output_control");
   if (moving_coils()) {
      open_coil_inductances_file(0);
      if (calculation.TRANSIENT != 0) {
         t_dot_of_solution_COIL_MOTION = real_allocate((unsigned long)total_no_unknowns,
                                                       "t_dot_of_solution COIL_MOTION");
         post_t_dot_of_solution_COIL_MOTION = real_allocate(
             (unsigned long)total_no_unknowns, "post_t_dot_of_solution COIL_MOTION");
      }
   } else if (no_source_variables > 0)
      A_source = real_allocate((unsigned long)no_source_variables,
                               "A_source in transient_output_control");
   if (calculation.TRANSIENT != 0)
      t_dot_of_solution = real_allocate((unsigned long)total_no_unknowns,
                                        "t_dot_of_solution in transient_output_control");
   if (given_potentials == nullptr)
      given_potentials =
          (double *)CALLOC((unsigned long)no_given_potentials, sizeof(double), "given_potentials");
}

bool step_selected(int step) {
   if (IsOnlyDoPostprocessing()) return is_output_step(step) != 0;
   return multi_output_steps.restart_file_option != 1 || is_output_step(step) != 0;
}

// The midpoint of the two stored steps goes into slot 0, whose stored
// values are not needed again: slot 0 is the next to be overwritten.
void form_midpoint() {
   double *x0 = window.x[0];
   const double *x1 = window.x[1];
   for (int i = 0; i < total_no_unknowns; i++) x0[i] = 0.5 * (x0[i] + x1[i]);
}

// The stored source potential of the step and the coils' load vectors of
// its slot; the midpoint of two steps takes the mean of both.
void set_moving_coils_of_step() {
   const int n = window.n;
   int slot = calculation.TRANSIENT == 0 ? 0 : 1;
   if (calculation.TRANSIENT != 0 && time_controls.TIME_DIFF == 2) {
      slot = 0;
      for (int i = 0; window.source[0] != nullptr && i < no_source_variables; i++)
         window.source[0][i] = 0.5 * (window.source[0][i] + window.source[1][i]);
   }
   A_source = window.source[slot];
   const int mode = calculation.TRANSIENT == 0 ? 1 : time_controls.TIME_DIFF == 1 ? 1 : n;
   if (calculation.TRANSIENT != 0) {
      time_differentiation_for_COIL_MOTION(0, no_unknowns, window.times, window.x,
                                           t_dot_of_solution_COIL_MOTION);
      if (n == 3)
         time_differentiation_for_COIL_MOTION(1, no_unknowns, window.times, window.x,
                                              post_t_dot_of_solution_COIL_MOTION);
   }
   // The induced voltage takes the slots' own vectors, before a midpoint
   // turns slot 0 into the mean of two.
   calculate_induced_voltage_by_COIL_MOTION(mode, n, window.times, window.x);
   // The newest of two steps is shown with its own vectors (slot 1), as
   // its flux linkage needs; mode 1 would leave the step before's active.
   set_load_vector_of_COIL_MOTION(calculation.TRANSIENT != 0 && mode == 1 ? 3 : mode, slot);
   set_inductances_of_moving_coils(
       window.inductance, window.times,
       calculation.TRANSIENT != 0 && time_controls.TIME_DIFF == 2 ? -1 : slot);
}

// The rate of a moving edge pairs each stored vector of the window with
// the combinations of its own step, which the reads keep beside the
// current ones: two steps (the step and the one before) with each read's
// combinations current, three (the centre between its neighbours) with
// each read's the newest, so that the centre's are current. The midpoint
// of two steps has no stored combinations of its own: there the moving
// sides are bound at its position and their rate is that of their map.
bool sliding_window() {
   return calculation.rotor_motion != 0 && calculation.TRANSIENT != 0 &&
          time_controls.TIME_DIFF != 2;
}

_SOLUTIONS_FOR_SLIDE slide_window;

void start_sliding_window() {
   if (!sliding_window()) return;
   set_sliding_block_history(window.n == 3);
   slide_window = {window.n, window.times, window.x};
   t_dot_solutions_for_slide = &slide_window;
}

void end_sliding_window() {
   if (!sliding_window()) return;
   set_sliding_block_history(false);
   t_dot_solutions_for_slide = nullptr;
}

// The moving sides at the step's position: the same combinations the solve
// used, whichever stored step the window read last.
void bind_rotor_of_step() {
   if (calculation.rotor_motion != 0 && !sliding_window())
      set_potentials_to_edges_on_sliding_faces(&sliding_faces, false, false, false);
}

// The centre of three steps: moving coils of a circuit or network take the mean of
// their flux changes over the intervals before and after it, the second
// with the rates of the newest interval; the centre's are put back after.
void voltages_over_both_intervals() {
   if (!moving_coils() || calculation.TRANSIENT == 0 || window.n != 3) return;
   set_inductances_of_moving_coils(window.inductance + 1, window.times + 1, 0);
   set_current_and_voltage_of_COIL_MOTION(window.times[2], no_unknowns, window.x[2],
                                          post_t_dot_of_solution_COIL_MOTION);
   set_inductances_of_moving_coils(window.inductance, window.times, 1);
}

void set_state_of_step(const unsigned char *phi_index) {
   if (calculation.TRANSIENT != 0)
      time_differentiation(window.n, total_no_unknowns, window.times, window.x,
                           t_dot_of_solution, phi_index);
   if (moving_coils()) set_moving_coils_of_step();
   if (calculation.TRANSIENT == 0) {
      time_controls.time = window.times[0];
      solution = window.x[0];
   } else if (time_controls.TIME_DIFF == 2) {
      time_controls.time = 0.5 * (window.times[0] + window.times[1]);
      form_midpoint();
      solution = window.x[0];
   } else {
      time_controls.time = window.times[1];
      solution = window.x[1];
      pre_solution = window.x[0];
   }
   if (calculation.motion != 0) moved_position(time_controls.time);
   bind_rotor_of_step();
   // Moving coils: the rates over the interval before the step, which the
   // induced voltages and inductance rates span too.
   const bool moving_rates = moving_coils() && calculation.TRANSIENT != 0;
   set_current_and_voltage(time_controls.time, no_unknowns, solution,
                           moving_rates ? t_dot_of_solution_COIL_MOTION : t_dot_of_solution);
   voltages_over_both_intervals();
   if (!moving_coils()) totaling_A_source(A_source, no_source_variables);
   if (Direct_Current != 0) set_time_derivative_of_field_sources(time_controls.time, no_edges);
}

// The step is replayed with the temperatures it was solved with: the
// recorded ones at its own time when they rose with the loss.
void set_temperatures_of_step() {
   if (calculation.TEMP_DEPEND == 0) return;
   const bool recorded = IsCalculateAdiabaticTemperatureRise() != 0 && window.n > 1;
   set_temperature_at_a_time(recorded ? window.times[1] : time_controls.time);
   // The electrodes' loads and couplings as the step's own assembly made them.
   input_load_vector_electrostatic_temp_depend(time_controls.step);
}

void output_step() {
   const int step = time_controls.step;
   if (multi_output_steps.all_step_output != 0 || is_output_step(step) != 0)
      print_output_file(step, time_controls.time);
   if (is_output_step(step) != 0) post_calculation(step, time_controls.time);
}

void replay_stored_steps(int last_output_step, const unsigned char *phi_index) {
   const int newest = window.n - 1;
   for (;;) {
      if (!read_step_into_slot(newest)) return;
      time_controls.step = window.steps[centre_slot()];
      if (time_controls.step > last_output_step) return;
      if (step_selected(time_controls.step)) {
         set_state_of_step(phi_index);
         set_temperatures_of_step();
         renew_magnets_at_step();
         output_step();
         if (calculation.TEMP_DEPEND != 0) set_temperature_at_a_pre_time();
      } else if (PlayModelFlag != 0) {
         set_state_of_step(phi_index);   // the history walks every stored step
      }
      advance_play_model_history();
      shift_window(&window);
   }
}

}  // namespace

// A stored table of another length belongs to another model.
void prepare_sliding_faces() {
   if (calculation.rotor_motion == 0) return;
   if (set_variables_to_sliding_faces(no_unknowns, &sliding_faces) != total_no_unknowns)
      stop_damaged_file("solutions", "its unknowns differ from the sliding faces");
   set_potentials_to_edges_on_sliding_faces(&sliding_faces, true, false, false);
}

void open_stored_solutions() {
   ffile_open(ffile_solutions, "r");
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(ffile_solutions);
   no_unknowns = header.no_unknowns;
   total_no_unknowns = header.total_no_unknowns;
   // The source potentials stored before each step are as long as the
   // stored table says, whatever this job has numbered.
   if (calculation.coil_motion != 0) no_source_variables = header.no_source_variables;
   blocked_fseek(ffile_solutions, 8, SEEK_CUR);   // the two moving-source words
}

// Every replayed step puts the deforming regions' nodes where its motion
// positions put them.
static void start_deformed_replay() {
   if (calculation.deformed_motion == 0) return;
   set_deform_motion_to_nodes(no_v_elements, v_elements, no_nodes, nodes);
   read_deformed_nodes(no_v_elements, v_elements, no_nodes, nodes);
}

void transient_output_control() {
   const int last_output_step = get_output_last_step();
   if (post_file_out.AVERAGE != 0) {
      result_services.heat_averaging();
      ffile::close(post_data_file);
      return;
   }
   if (calculation.dynamic_motion != 0) result_services.read_motion_table();
   start_deformed_replay();
   open_stored_solutions();
   prepare_sliding_faces();
   allocate_state();
   start_J_A_replay();
   start_play_model_replay();
   unsigned char *phi_index =
       Phi_option != 0 ? set_phi_index(total_no_unknowns, no_nodes, nodes) : nullptr;
   output_prepare();
   start_magnet_replay();
   if (potential_run_with_temperatures()) open_load_vector_for_electrostatic_temp_depend(0);
   start_sliding_window();
   fill_window_but_newest(&window);
   for (int k = 0; k < window.n - 1; k++) add_stored_correction(window.steps[k], window.x[k]);
   replay_stored_steps(last_output_step, phi_index);
   end_sliding_window();
   end_magnet_replay();
   if (potential_run_with_temperatures()) close_load_vector_for_electrostatic_temp_depend();
   if (time_controls.step < last_output_step)
      fprintf(ffile_print_out->stream,
              "\n****  time step %d cannot be read from file_solutions ****\n",
              time_controls.step + window.n / 2);
   output_close();
   close_time_periodic_correction_reader();
   if (J_A_flag != 0) free_J_A_memory();
   end_play_model_replay();
   FREE(&phi_index, "phi_index");
   ffile_close(ffile_solutions);
   if (moving_coils()) close_coil_inductances_file();
   free_deformed_mesh();
}
