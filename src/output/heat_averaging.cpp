// output/heat_averaging.cpp
// The period averages of Joule heat. A window of the newest stored steps
// moves over "solutions" as in the step-by-step replay; the step at its
// centre is weighted by the time it stands for, and every STEP_INTERVAL
// counted steps the weighted sums become one period's averages.
#include "output/heat_averaging.h"

#include <cstdio>

#include "boundary/sliding_unknowns.h"
#include "json/libZDLOJson.h"
#include "material/jiles_atherton.h"
#include "material/magnet_non_linear.h"
#include "material/material.h"
#include "material/play_model_material.h"
#include "material/temperature.h"
#include "mesh/field_values.h"
#include "mesh/joule_loss.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "output/demagnetization.h"
#include "output/iron_loss.h"
#include "output/energy.h"
#include "output/output.h"
#include "output/play_model_replay.h"
#include "output/print_Q_average_in_elements.h"
#include "output/result_services.h"
#include "output/step_window.h"
#include "output/time_differentiation.h"
#include "output/transient_output_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

enum { MERIX_FORMAT = 6, HYPERVIEW_FORMAT = 8, HEAT_KIND = 109, MAGNETIZATION_KIND = 110 };

const char *const asterisks_97 =
    "*************************************************************************************************\n";

// The evaluated step is slot n / 2. Kept after the pass: the field state
// it leaves points into the buffers.
STEP_WINDOW window;

// The heat of one step and the period sums, volume elements then thin
// conductors, volume materials then surface materials.
struct HEAT_ARRAYS {
   int     n_elements, n_regions;
   double *elements, *regions;
   double *elements_average, *regions_average;
};

// The running period: T its length, E the time integral of the total heat,
// S the sum of the weights of the heat steps, b the counted steps.
struct PERIOD {
   double T = 0.0, E = 0.0, S = 0.0;
   int    b = 0;
   int    e = 0;                   // 1 once the half-period restart happened
   int    step_offset = 0;
   double time_offset = 0.0;
   double dt = 0.0;                // weight of the last counted step
   double previous_time = 0.0;     // of the last counted record, static iron loss
   int    accumulation_limit = 0;  // counted steps whose heat is summed
};

bool transient() { return calculation.TRANSIENT != 0; }
// The demagnetization values go to the magnetization post file: none
// without a post format.
bool demagnetization_results() { return post_file_out.MAGNETIZATION == 2 && post_data_file != 0; }
// A static run whose stored steps make cycles of iron loss.
bool static_iron_loss() { return !transient() && isIronLossCalInSTATIC(); }
bool periods_end() { return transient() || static_iron_loss(); }
// The switches under which each step's flux density is kept for the next.
bool keeps_B() {
   const int s = print_out.IRON_LOSS;
   return s == 1 || s == 2 || s == -2;
}
bool combined_post_file() {
   return post_data_file == MERIX_FORMAT || post_data_file == HYPERVIEW_FORMAT;
}
const _OUTPUT_STEP_RANGE &first_range() { return multi_output_steps.steps[0]; }

// The rotor's moving edges at the evaluated step's position, bound as the
// solve bound them.
void bind_rotor_of_step() {
   if (calculation.rotor_motion != 0)
      set_potentials_to_edges_on_sliding_faces(&sliding_faces, false, false, false);
}

// The play-model materials measure their loss from their own energy
// (print switch IRON_LOSS 3) instead of the loss coefficients.
bool play_model_loss() { return PlayModelFlag != 0 && print_out.IRON_LOSS == 3; }

void prepare_loss_model() {
   if (play_model_loss()) result_services.prepare_PlayModel_iron_loss_files();
   else prepare_iron_loss_files();
}

// The pre-read steps lead the play-model states to the first evaluated one.
void walk_play_model_through_window() {
   if (!play_model_loss()) return;
   for (int k = 0; k < window.n - 1; k++) {
      solution = window.x[k];
      result_services.resetPlayModelmemoryPost();
      storeEnergy_for_loss();
   }
}

void loss_of_step(const PERIOD &p) {
   if (play_model_loss()) {
      total_magnetic_energy_in_a_cycle(p.b);
      PlayModelPostFlag = 1;
   } else {
      iron_loss_calculation_a_step(p.dt, p.b, p.e);
   }
}

void output_loss(const PERIOD &p) {
   if (play_model_loss()) output_PlayModel_iron_loss_file(time_controls.step, time_controls.time, p.T);
   else output_iron_loss(p.T, p.b);
}

// Every replayed step, counted or not, moves the play-model history on.
void end_play_model_step() {
   if (!play_model_loss()) return;
   if (PlayModelPostFlag == 0) storeEnergy_for_loss();
   PlayModelPostFlag = 0;
}

void close_loss_model() {
   if (play_model_loss()) result_services.magnetic_energy_output_close();
   else clear_iron_loss();
}

void pass_solutions_header() {
   total_no_unknowns = file_solutions_skip(ffile_solutions, &no_unknowns);
   blocked_fseek(ffile_solutions, 8, SEEK_CUR);   // the two moving-source words
}

int window_length() {
   if (!transient()) return 1;
   return time_controls.TIME_DIFF == 1 ? 2 : time_controls.TIME_DIFF;
}

void allocate_window() {
   allocate_step_window(&window, window_length(), "work in heat_averaging");
   if (transient())
      t_dot_of_solution = real_allocate((unsigned long)total_no_unknowns,
                                        "t_dot_of_solution in transient_output_control");
   // Every job with source variables gets the array, coil motion or not:
   // the stored source values of moving coils are read into it.
   if (no_source_variables != 0)
      A_source = real_allocate((unsigned long)no_source_variables,
                               "A_source in transient_output_control");
}

// The heat post file: the combined file of the MERIX and HyperView
// formats, or the heat file of the others.
// The heat record gives way to the shared file's, freed first so that the
// record the run started with is not lost.
static void open_shared_file_as_heat() {
   ffile_free(&ffile_post_heat);
   ffile_post_heat =
       ffile_create(post_data_file == MERIX_FORMAT ? "post.mrx" : "post.hwascii", TEXT_FILE);
   ffile_open(ffile_post_heat, "w");
}

void open_heat_post_file() {
   if (combined_post_file()) open_shared_file_as_heat();
   if (post_data_file != 0 && post_file_out.HEAT != 0 && !combined_post_file()) {
      if (post_file_out.HEAT == 2) ffile_open(ffile_post_heat, "w");
      else ffile_post_heat = result_services.post_file_open(ffile_post_heat, HEAT_KIND);
   }
   if (post_data_file == HYPERVIEW_FORMAT && post_file_out.HEAT != 2)
      result_services.HYPERVIEW_write_post_file_header(ffile_post_heat->stream);
}

// A static run has no heat file; its iron-loss steps still go into the
// shared file of the combined formats.
void open_static_shared_post_file() {
   if (!combined_post_file()) return;
   open_shared_file_as_heat();
   if (post_data_file == HYPERVIEW_FORMAT)
      result_services.HYPERVIEW_write_post_file_header(ffile_post_heat->stream);
}

// The demagnetization results go into the format's single file when it
// has one: a transient job's heat file, or in a static job the shared file
// opened here unless its iron loss opened it. The run's own record gives
// way to it, as the heat record does.
void open_demagnetization_post_file() {
   if (!combined_post_file()) {
      ffile_post_magnetization =
          result_services.post_file_open(ffile_post_magnetization, MAGNETIZATION_KIND);
      return;
   }
   if (!transient() && !static_iron_loss()) open_static_shared_post_file();
   ffile_free(&ffile_post_magnetization);
   ffile_post_magnetization = ffile_post_heat;
}

void close_heat_post_file() {
   if (combined_post_file()) {
      ffile_free(&ffile_post_heat);
   } else if (post_data_file != 0 && post_file_out.HEAT == 2) {
      ffile_close(ffile_post_heat);
   } else if (post_data_file != 0 && post_file_out.HEAT != 0) {
      ffile_post_heat = result_services.post_file_close(ffile_post_heat);
   }
}

HEAT_ARRAYS allocate_heat_arrays() {
   HEAT_ARRAYS h;
   h.n_elements = no_v_elements + no_thin_conductor_elements;
   h.n_regions = no_mat_properties + no_smat_properties;
   h.elements = real_allocate((unsigned long)h.n_elements, "Q_in_v_elements");
   h.regions = real_allocate((unsigned long)h.n_regions, "Q_in_mat_regions");
   h.elements_average = real_allocate((unsigned long)h.n_elements, "Q_in_v_elements_average");
   h.regions_average = real_allocate((unsigned long)h.n_regions, "Q_in_mat_regions_average");
   for (int i = 0; i < h.n_elements; i++) h.elements_average[i] = 0.0;
   for (int i = 0; i < h.n_regions; i++) h.regions_average[i] = 0.0;
   return h;
}

void free_heat_arrays(HEAT_ARRAYS &h) {
   FREE(&h.elements, "Q_in_v_elements");
   FREE(&h.regions, "Q_in_mat_regions");
   FREE(&h.elements_average, "Q_in_v_elements_average");
   FREE(&h.regions_average, "Q_in_mat_regions_average");
}

// The solution of the evaluated step and the time it stands for.
double set_evaluated_solution() {
   const double *t = window.times;
   switch (window.n) {
      case 1: solution = window.x[0]; return t[0];
      case 2:
         if (time_controls.TIME_DIFF == 2) {
            double *x0 = window.x[0];
            const double *x1 = window.x[1];
            for (int i = 0; i < total_no_unknowns; i++) x0[i] = 0.5 * (x0[i] + x1[i]);
            solution = x0;
         } else {
            solution = window.x[1];
         }
         return t[1] - t[0];
      default: solution = window.x[1]; return 0.5 * (t[2] - t[0]);
   }
}

void accumulate_heat(HEAT_ARRAYS &h, PERIOD &p) {
   double Q = Q_average_in_elements(h.elements, h.regions, p.dt);
   p.E += Q * p.dt;
   if (no_thin_conductor_elements != 0) {
      const double thin = result_services.Q_in_thin_conductor_elements(
          h.elements + no_v_elements, h.regions + no_mat_properties);
      p.E += thin * p.dt;
   }
   set_amplitude(time_controls.time, solution);
   result_services.cal_source_Q_in_elements(h.elements);
   for (int i = 0; i < h.n_elements; i++) h.elements_average[i] += p.dt * h.elements[i];
   for (int i = 0; i < h.n_regions; i++) h.regions_average[i] += p.dt * h.regions[i];
   p.S += p.dt;
}

// A static step stands for the time since the previous counted one; the
// first step of a cycle has none, so the second counts twice.
void weigh_static_iron_loss_step(PERIOD &p) {
   const double t = p.dt;
   if (p.b != 0) p.dt = t - p.previous_time;
   p.previous_time = t;
   if (p.b == 1) p.T += 2.0 * p.dt;
   else if (p.b > 1) p.T += p.dt;
}

void count_step(int m, HEAT_ARRAYS &h, PERIOD &p) {
   time_controls.step = m + p.step_offset;
   if (transient())
      time_differentiation(window.n, total_no_unknowns, window.times, window.x,
                           t_dot_of_solution, nullptr);
   p.dt = set_evaluated_solution();
   // The step is evaluated with the temperatures it was solved with: the
   // conductivities of its Joule heat, and the curves on which a magnet
   // that follows its temperatures finds its knees. Without this the heat
   // took the temperatures the solve ended on, or none in a later job.
   if (calculation.TEMP_DEPEND != 0) set_temperature_at_a_time(time_controls.time);
   // The magnets answer with the memory the solve had after this step.
   if (MagnetNonlinearFlag != 0) restore_magnet_memory_of_step(m);
   if (calculation.motion != 0) moved_position(time_controls.time);
   bind_rotor_of_step();
   if (static_iron_loss()) weigh_static_iron_loss_step(p);
   else p.T += p.dt;
   time_controls.time += p.time_offset;
   p.b += 1;
   if (transient() && p.b <= p.accumulation_limit) accumulate_heat(h, p);
   loss_of_step(p);
   if (demagnetization_results()) {
      set_amplitude(time_controls.time, solution);
      calculate_demagnetization_a_step();
   }
}

void write_heat_post_step(const HEAT_ARRAYS &h) {
   if (post_data_file == 0) return;
   FILE *stream = ffile_post_heat->stream;
   const int step = time_controls.step;
   const double time = time_controls.time;
   const int heat = post_file_out.HEAT;
   if (combined_post_file() && heat == 2) {
      result_services.output_heat_file(stream, step, time, h.elements_average);
   } else if (post_data_file == MERIX_FORMAT) {
      result_services.MERIX_write_step_header(stream, step, time);
      if (heat != 0) result_services.output_heat_file(stream, step, time, h.elements_average);
      result_services.MERIX_write_step_end(stream);
   } else if (heat != 0) {
      result_services.output_heat_file(stream, step, time, h.elements_average);
   }
}

void print_period_banner(const PERIOD &p) {
   FILE *out = ffile_print_out->stream;
   fputs(asterisks_97, out);
   fprintf(out,
           "*             Average from  Step No. %5d to  Step No. %d. Period  %18.10e sec      *\n",
           time_controls.step - first_range().interval + 1, time_controls.step, p.T);
   fputs(asterisks_97, out);
   fputs("\n", out);
   _addZDLOJson_TagTag2("STEP", "PERIOD", p.T);
}

void end_period(HEAT_ARRAYS &h, PERIOD &p) {
   if (transient()) {
      const double factor = (p.e == 1 ? 2.0 : 1.0) / p.T;
      p.E *= factor;
      for (int i = 0; i < h.n_elements; i++) h.elements_average[i] *= factor;
      for (int i = 0; i < h.n_regions; i++) h.regions_average[i] *= factor;
      p.S = p.S / (p.b * p.T) * (p.e == 1 ? 2.0 : 1.0);
      print_period_banner(p);
      if (print_out.Q_AVERAGE != 0 || print_out.HEAT != 0) {
         print_Q_average_in_elements(p.E, h.regions_average);
         result_services.print_source_Q_average(p.S);
      }
      write_heat_post_step(h);
      for (int i = 0; i < h.n_elements; i++) h.elements_average[i] = 0.0;
      for (int i = 0; i < h.n_regions; i++) h.regions_average[i] = 0.0;
      p.E = p.S = 0.0;
   } else {
      print_period_banner(p);
   }
   output_loss(p);
   if (demagnetization_results()) output_demagnetization_file(time_controls.step, time_controls.time);
   p.T = 0.0;
   p.b = 0;
   if (FILE *check = check_stream()) {
      fprintf(check, "finish output average. interval step=%d\n", p.b);
      fflush(check);
   }
}

// The second half of an anti-periodic period is the first half again, its
// steps and times shifted to follow on.
bool half_period_restart_due(const PERIOD &p) {
   return p.b == first_range().interval / 2 + 1 && p.e == 0 && post_file_out.AVERAGE < 0;
}

void restart_for_second_half(PERIOD &p) {
   post_file_out.AVERAGE = -2;
   pass_solutions_header();
   for (int k = 0; k < window.n; k++)
      if (!read_into_slot(&window, k)) {
         error_message("****  time step %d cannot be read from file_solutions ****\n", k);
         EXIT(1);
      }
   p.e = 1;
   p.step_offset = time_controls.step - first_range().initial;
   p.time_offset = time_controls.time - first_range().initial * p.dt;
}

void finish_pass(const PERIOD &p) {
   if (FILE *check = check_stream()) {
      fprintf(check, "last stepNo.= %d\n", p.b);
      fflush(check);
   }
   if (time_controls.step < first_range().last)
      fprintf(ffile_print_out->stream,
              "\n****  time step %d cannot be read from file_solutions ****\n",
              time_controls.step + window.n / 2);
}

}  // namespace

void heat_averaging() {
   if (J_A_flag != 0) set_J_A_memory(no_v_elements, v_elements);
   start_play_model_replay();
   if (MagnetNonlinearFlag != 0) initialize_Magnet_nonlinear_memory(no_v_elements, v_elements);
   ffile_open(ffile_solutions, "r");
   pass_solutions_header();
   prepare_sliding_faces();
   allocate_window();
   HEAT_ARRAYS heat{};
   if (transient()) {
      open_heat_post_file();
      heat = allocate_heat_arrays();
   } else if (static_iron_loss()) {
      open_static_shared_post_file();
   }
   prepare_loss_model();
   result_services.prepare_print_source_Q_average();
   if (demagnetization_results()) open_demagnetization_post_file();

   PERIOD p;
   const int interval = first_range().interval;
   p.accumulation_limit = post_file_out.AVERAGE == -1 ? interval / 2 : interval;
   fill_window_but_newest(&window);
   walk_play_model_through_window();
   const int newest = window.n - 1, centre = window.n / 2;
   if (keeps_B() && window.n > 1) {
      solution = window.x[window.n - 2];
      storeB_for_iron_loss();
   }
   for (;;) {
      if (!read_into_slot(&window, newest) && !half_period_restart_due(p)) break;
      if (PlayModelFlag != 0) result_services.resetPlayModelmemoryPost();
      if (half_period_restart_due(p)) restart_for_second_half(p);
      const int m = window.steps[centre];
      time_controls.time = window.times[centre];
      if (m > first_range().last) {
         time_controls.step = m;
         break;
      }
      if (m < first_range().initial + p.e) {
         time_controls.step = m;
         if (keeps_B() || play_model_loss()) set_evaluated_solution();
      } else {
         count_step(m, heat, p);
         if (p.b == interval && (periods_end() || demagnetization_results())) end_period(heat, p);
      }
      if (keeps_B() && p.e == 0) storeB_for_iron_loss();
      end_play_model_step();
      shift_window(&window);
   }
   finish_pass(p);
   close_loss_model();
   end_play_model_replay();
   if (transient()) {
      close_heat_post_file();
      free_heat_arrays(heat);
   } else if ((static_iron_loss() || demagnetization_results()) && combined_post_file()) {
      ffile_free(&ffile_post_heat);
   }
   ffile_close(ffile_solutions);
   free_J_A_memory();
   if (demagnetization_results()) {
      clear_demagnetization();
      ffile_post_magnetization = result_services.post_file_close(ffile_post_magnetization);
   }
   if (ffile_demagnetization_solutions != nullptr) close_demagnetization_file();
   free_Magnet_nonlinear_memory();
}
