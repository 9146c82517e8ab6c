// output/AC_output_control.cpp
// The AC pass: one stored record of phasors, read once, then either a sweep
// of phase angles printed and posted as steps, or the one-cycle averages.
#include "output/AC_output_control.h"

#include <cmath>

#include "boundary/sliding_unknowns.h"
#include "material/material.h"
#include "matrix/element_scatter.h"
#include "mesh/field_values.h"
#include "mesh/joule_loss.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "output/output.h"
#include "output/print_Q_average_in_elements.h"
#include "output/result_calculation.h"
#include "output/result_services.h"
#include "output/time_differentiation.h"
#include "output/transient_output_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// Turns the stored complex solution of an AC run into printed and posted results.
// AC_output_control reads the phasors, puts the rotor in place and prepares the output files, and
// then takes one of two ways. The sweep rebuilds the solution and its time derivatives in the
// shared arrays for each phase angle and hands them to the output routines as if they were time
// steps. The averages work on the phasors directly and never fill those arrays. Both ways set
// time_controls themselves, and the shared file pointers may refer to one combined file, which
// matters when they are closed.
const double DEGREE = 0.017453292519943295;
const double TWO_PI = 6.283185307179586;

enum { MERIX_FORMAT = 6, HYPERVIEW_FORMAT = 8, SURFACE_HEAT_KIND = 111, HEAT_KIND = 109 };

// One instance lives in AC_output_control, which also frees both arrays. Unknown i has its real
// part at X[2i] and its imaginary part at X[2i + 1], so X is twice as long as the solution.
struct AC_STATE {
   double        *X;           // re, im per unknown
   unsigned char *phi_index;   // null unless PHI_OPTION without STEADY_CURRENT
   double         omega;
};

bool dielectric_or_high_frequency() {
   return calculation.displacement_current != 0 || calculation.high_frequency != 0;
}
bool iron_loss_wanted() { return print_out.IRON_LOSS != 0 || post_file_out.IRON_LOSS != 0; }
bool heat_wanted() { return print_out.HEAT != 0 || post_file_out.HEAT != 0; }
bool combined_post_file() {
   return post_data_file == MERIX_FORMAT || post_data_file == HYPERVIEW_FORMAT;
}

// The one record of phasors; a run whose solve stored none ends here.
void read_phasors(AC_STATE *s) {
   open_stored_solutions();
   const int n = total_no_unknowns;
   solution = real_allocate((unsigned long)n, "solution in AC_output_control");
   t_dot_of_solution = real_allocate((unsigned long)n, "t_dot_of_solution in AC_output_control");
   t_dot2_of_solution = real_allocate((unsigned long)n, "t_dot_of_solution in AC_output_control");
   // The phasors need two doubles per unknown, while the three arrays above hold the real values
   // at one instant.
   s->X = real_allocate(2ul * (unsigned long)n, "c_solution in AC_output_control");
   if (no_source_variables > 0)
      A_source = real_allocate((unsigned long)no_source_variables, "A_source in result_calculation");
   // The step and time that come with the record are replaced later by those of the sweep or of
   // the averages.
   if (file_solutions_read_1(&time_controls.step, &time_controls.time, 2 * n, s->X,
                             ffile_solutions) == 0) {
      error_message("****  time step %d cannot be read from file_solutions ****\n", 0);
      EXIT(1);
   }
   ffile_close(ffile_solutions);
}

void sweep_phases(const AC_STATE &s) {
   const _AC_OUTPUT_STEPS &p = AC_output_steps;
   // The number of steps is fixed before the loop, so rounding in the growing theta cannot add or
   // drop a step.
   const int count = total_output_phases(p.INITIAL_PHASE, p.LAST_PHASE, p.PHASE_INTERVAL);
   double    theta = p.INITIAL_PHASE * DEGREE;
   for (int k = 0; k < count; k++) {
      time_controls.step = k + 1;
      // The phase is turned into the time at which it is reached: 90 degrees at 50 Hz is 1.5708 /
      // 314.16 = 0.005 s. omega must not be zero.
      time_controls.time = theta / s.omega;
      // This fills the shared arrays for the present angle and has to come first, because the
      // currents and voltages below are set from them.
      instantaneous_solution(theta, s.omega, total_no_unknowns, s.X, s.phi_index, solution,
                             t_dot_of_solution, t_dot2_of_solution);
      set_current_and_voltage(time_controls.time, no_unknowns, solution, t_dot_of_solution);
      totaling_A_source(A_source, no_source_variables);
      print_output_file(time_controls.step, time_controls.time);
      post_calculation(time_controls.step, time_controls.time);
      theta += p.PHASE_INTERVAL * DEGREE;
   }
}

// The heat file of the averages: the plain text of HEAT 2, else a post
// file with its header; a combined format writes the step into its file.
// The surface-heat record gives way to the combined file's, as the output
// preparation lets the other quantity records do.
void post_average_heat(double *q_element) {
   if (combined_post_file()) {
      // The surface-heat file is freed only while it is a separate one; once it is the combined
      // file, freeing it would take away the file about to be written.
      if (ffile_post_s_heat != ffile_MERIX_post) ffile_free(&ffile_post_s_heat);
      // From here on three pointers name the same file, which AC_output_control checks for before
      // closing.
      ffile_post_heat = ffile_post_s_heat = ffile_MERIX_post;
   }
   if (post_file_out.HEAT == 2) {
      // In a combined format the stream is that of ffile_MERIX_post, and opening it again with "w"
      // would discard what it holds.
      if (!combined_post_file()) ffile_open(ffile_post_heat, "w");
   } else {
      ffile_post_heat = result_services.post_file_open(ffile_post_heat, HEAT_KIND);
      if (post_data_file == MERIX_FORMAT)
         result_services.MERIX_write_step_header(ffile_MERIX_post->stream, time_controls.step,
                                                 time_controls.time);
      if (post_data_file == HYPERVIEW_FORMAT)
         result_services.HYPERVIEW_write_post_file_header(ffile_MERIX_post->stream);
   }
   result_services.output_heat_file(ffile_post_heat->stream, time_controls.step,
                                    time_controls.time, q_element);
}

void average_joule_loss(const AC_STATE &s) {
   // Both arrays have two parts: volume materials or elements first, then surface materials or
   // thin-conductor elements. With 5 volume materials the first surface material is at index 5.
   double *q_material = real_allocate((unsigned long)(no_mat_properties + no_smat_properties),
                                      "Q_in_mat_regions");
   double *q_element = real_allocate(
       (unsigned long)(no_v_elements + no_thin_conductor_elements), "Q_in_v_elements");
   double total = Q_average_in_AC(s.omega, s.X, q_material, q_element);
   // The thin conductors write behind the volume part and add to the total, so this has to precede
   // the printing and the heat file, which take the complete arrays.
   if (no_thin_conductor_elements != 0)
      total += result_services.Q_average_in_AC_of_thin_conductor(
          s.omega, s.X, q_material + no_mat_properties, q_element + no_v_elements);
   print_Q_total_av_in_regions(total, q_material);
   result_services.print_source_Q_average_in_AC(q_element, s.X);
   if (post_file_out.HEAT != 0) post_average_heat(q_element);
   FREE(&q_material, "Q_in_mat_regions");
   FREE(&q_element, "Q_in_v_elements");
}

void average_impedance_loss(const AC_STATE &s) {
   const unsigned long n = (unsigned long)no_input_s_elements;
   double *q_smat = real_allocate((unsigned long)no_smat_properties, "Q_in_smat_regions");
   double *q_element = real_allocate(n, "Q_in_inpedance_elements");
   double *q_density = real_allocate(n, "Q_density_in_inpedance_elements");
   const double total =
       result_services.Q_in_impedance_elements(s.omega, s.X, q_smat, q_element, q_density);
   print_Q_total_av_in_imp_regions(total, q_smat);
   if (post_file_out.HEAT != 0) {
      // In a combined format post_average_heat has already pointed ffile_post_s_heat to the
      // combined file, since the Joule loss is handled before the impedance surfaces.
      ffile_post_s_heat = result_services.post_file_open(ffile_post_s_heat, SURFACE_HEAT_KIND);
      result_services.output_surface_heat_file(ffile_post_s_heat->stream, time_controls.step,
                                               time_controls.time, q_element, q_density);
      // The pointer takes what the close returns, so that later tests do not work with the old
      // value.
      ffile_post_s_heat = result_services.post_file_close(ffile_post_s_heat);
   }
   FREE(&q_smat, "Q_in_smat_regions");
   FREE(&q_element, "Q_in_inpedance_elements");
   FREE(&q_density, "Q_density_in_inpedance_elements");
}

// Without a heat or iron-loss switch nothing is averaged, not even the
// energy.
void print_cycle_averages(const AC_STATE &s) {
   if (!heat_wanted() && !iron_loss_wanted()) return;
   time_controls.step = 1;
   // The averages are labelled as step 1 at the end of one full period, 0.02 s at 50 Hz.
   time_controls.time = TWO_PI / s.omega;
   // The Joule loss goes first because its heat output chooses the file that the surface heat then
   // uses.
   average_joule_loss(s);
   if (no_impedance_elements != 0) average_impedance_loss(s);
   if (iron_loss_wanted())
      result_services.iron_loss_calculation_in_AC(1, s.omega / TWO_PI, s.X);
   if (post_data_file == MERIX_FORMAT) result_services.MERIX_write_step_end(ffile_MERIX_post->stream);
   if (print_out.MAGNETIC_ENERGY != 0) {
      result_services.print_magnetic_energy_in_AC(s.omega, s.X);
      if (dielectric_or_high_frequency()) result_services.print_electric_energy_in_AC(s.omega, s.X);
   }
}

}  // namespace

void instantaneous_solution(double theta, double omega, int n, const double *X,
                            const unsigned char *phi_index, double *x, double *x_dot,
                            double *x_dot2) {
   // x is the real part of (a + ib) e^(i theta), and the derivatives follow from multiplying by i
   // omega once and twice. For a = 3 and b = 4, theta = 0 gives x = 3, x_dot = -4 omega and x_dot2
   // = -3 omega2; a quarter period later x = -4 and x_dot = -3 omega.
   const double c = std::cos(theta), s = std::sin(theta), omega2 = omega * omega;
   for (int i = 0; i < n; i++) {
      const double a = X[2 * i], b = X[2 * i + 1];
      x[i] = a * c - b * s;
      x_dot[i] = -omega * (a * s + b * c);
      x_dot2[i] = -omega2 * x[i];
   }
   // Without an index all unknowns keep the plain derivatives computed above.
   if (phi_index == nullptr) return;
   for (int i = 0; i < n; i++) {
      if (phi_index[i] != 0) continue;
      // For unknowns with index 0 the stored value takes the place of the first derivative and its
      // rate that of the second; x itself stays. The second derivative must be set first, since
      // x_dot is overwritten next. In the example at theta = 0, x_dot becomes 3 and x_dot2 becomes
      // -4 omega.
      x_dot2[i] = x_dot[i];
      x_dot[i] = x[i];
   }
}

// The rotor stands where the solve bound it, at time 0.
static void bind_rotor_at_rest() {
   if (calculation.rotor_motion == 0) return;
   // The motions are evaluated first so that the sliding faces are bound with the rotor at its
   // position for time 0.
   moved_position(0.0);
   // The binding has to arrive at the same number of unknowns as the stored record was read with;
   // otherwise the phasors would be assigned to the wrong unknowns.
   if (set_variables_to_sliding_faces(no_unknowns, &sliding_faces) != total_no_unknowns)
      stop_damaged_file("solutions", "its unknowns differ from the sliding faces");
   set_potentials_to_edges_on_sliding_faces(&sliding_faces, true, false, false);
   set_potentials_to_edges_on_sliding_faces(&sliding_faces, false, false, false);
}

void AC_output_control() {
   // The empty initialiser leaves phi_index null, which instantaneous_solution takes as no
   // exchange of derivatives.
   AC_STATE s = {};
   s.omega = omega_control->omega;
   read_phasors(&s);
   bind_rotor_at_rest();
   if (Phi_option != 0 && calculation.STEADY_CURRENT == 0)
      s.phi_index = set_phi_index(total_no_unknowns, no_nodes, nodes);
   if (dielectric_or_high_frequency())
      result_services.integral_quantities_in_high_frequency(s.omega, s.X);
   output_prepare();
   // The files prepared here are cleared after either way under the same condition, so the two
   // tests must stay alike.
   if (iron_loss_wanted()) result_services.prepare_iron_loss_files_fft(1);
   if (post_file_out.AVERAGE == 0) sweep_phases(s);
   else print_cycle_averages(s);
   if (iron_loss_wanted()) result_services.clear_iron_loss_fft();
   // The comparison has to be made before output_close, because the pointers may no longer be
   // comparable once the combined file is closed.
   const bool s_heat_combined = ffile_post_s_heat != nullptr && ffile_post_s_heat == ffile_MERIX_post;
   output_close();
   if (s_heat_combined) ffile_post_s_heat = nullptr;   // its record went with the combined file
   FREE(&solution, "solution in AC_output_control");
   FREE(&s.X, "c_solution in AC_output_control");
   FREE(&s.phi_index, "phi_index");
}
