// output/step_results.cpp
// The printed block and the post files of one output step, from the field
// state the pass has set: solution, its time derivative, the source
// potentials and amplitudes, the current step and time.
#include <cstdio>

#include "json/libZDLOJson.h"
#include "material/magnet_non_linear.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/joule_loss.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "output/B_integration.h"
#include "output/current_surface.h"
#include "output/flux_loop.h"
#include "output/history.h"
#include "output/output_control.h"
#include "output/print_Q_average_in_elements.h"
#include "output/result_calculation.h"
#include "output/result_services.h"
#include "settings/run_settings.h"
#include "source/coil_integrals.h"
#include "source/field_sources.h"
#include "utility/files.h"

namespace {

enum { MERIX_FORMAT = 6 };

const char *const asterisks_104 =
    "********************************************************************************************"
    "************\n";

// POST_FFT is 0 outside the harmonic passes. The value -1 counts as harmonic too, so
// forces_only_harmonic_pass() implies harmonic_pass().
bool harmonic_pass() { return post_file_out.POST_FFT != 0; }
bool forces_only_harmonic_pass() { return post_file_out.POST_FFT == -1; }
bool current_conduction_run() { return calculation.static_type == 2; }
// True for heat conduction with STATIC set. Such a run prints no source or network table and
// writes its heat file from the solution instead of from the element heat array.
bool static_heat_run() { return calculation.STATIC != 0 && calculation.heat_conduction != 0; }
bool dielectric_or_high_frequency() {
   return calculation.displacement_current != 0 || calculation.high_frequency != 0;
}
bool has_network() { return network != nullptr; }

// Every quantity that evaluates the magnetic materials again starts from
// the first element's stored history.
void rewind_memories() {
   // The three material models are flagged independently, so one run may rewind several of them.
   // Call this before each evaluation: otherwise a quantity would start from the history the
   // previous one left behind.
   if (J_A_flag != 0) result_services.reset_J_A_memory();
   if (PlayModelFlag != 0) result_services.resetPlayModelmemoryPost();
   if (MagnetNonlinearFlag != 0) reset_Magnet_nonlinear_memory();
}

// Only the first quantity of a replayed step may renew the irreversible
// demagnetization memory.
void close_magnet_step() {
   // Nothing in this file turns the renewal on again. With heat and energies both asked, the heat
   // is evaluated first and closes the renewal, so print_energies already runs with it off.
   if (MagnetNonlinearFlag != 0) set_Magnet_nonlinear_renewal(0);
}

// Called after a quantity has gone through the elements. The flag is only raised here, never
// lowered, so it stays set for the later quantities of the step.
void note_play_model_advanced() {
   if (PlayModelFlag != 0) PlayModelPostFlag = 1;
}

void print_sources_and_motion(double time) {
   // static_type is tested first and covers current conduction (2) as well as the other
   // scalar-potential runs. A static heat run falls through both branches and prints nothing here.
   if (calculation.static_type != 0) {
      result_services.print_electro_static_result(time, solution);
   } else if (!static_heat_run()) {
      // The network result replaces the plain source table, while the source heat below is printed
      // in either case.
      if (has_network())
         result_services.output_network_result(ffile_print_out->stream, time, solution,
                                               t_dot_of_solution);
      else print_source_data();
      result_services.print_source_Q_data();
   }
   if (calculation.motion != 0) {
      result_services.moved_position(time);
      if (calculation.deformed_motion != 0) result_services.set_deformed_node_position();
   }
}

// Fills Binteg with the J-A and play model memories rewound and their BINTEG flags raised. The
// flags must be lowered again before returning, or the heat, forces and energies that follow would
// be evaluated with them still set.
void integrate_B(int step, double time) {
   if (J_A_flag != 0) {
      result_services.reset_J_A_memory();
      result_services.set_JA_BINTEG_flag(1);
   }
   if (PlayModelFlag != 0) {
      result_services.resetPlayModelmemoryPost();
      result_services.setPlayModelmemory_BINTEG_flag(1);
   }
   result_services.B_by_v_element_integration(Binteg);
   // Binteg is computed whether or not there is a file for it; only the writing depends on an open
   // file in the writing state.
   if (ffile_post_b_integ != nullptr && ffile_post_b_integ->state == FFILE_WRITING)
      result_services.output_B_integration_on_mesh(ffile_post_b_integ->stream, step, time,
                                                   Binteg);
   if (J_A_flag != 0) result_services.set_JA_BINTEG_flag(0);
   if (PlayModelFlag != 0) result_services.setPlayModelmemory_BINTEG_flag(0);
}

// The thin-conductor losses go into the SMAT part of the region array.
void compute_and_print_heat() {
   // Sets Q_total and the element and region heats of the step. post_currents_and_heat later hands
   // Q_average_in_v_elements to the heat file, so this has to run before post_calculation.
   rewind_memories();
   if (current_conduction_run()) {
      Q_total = result_services.Q_average_in_elements_electro_static(Q_average_in_v_elements,
                                                                     Q_in_mat_regions);
   } else {
      Q_total = Q_average_in_elements(Q_average_in_v_elements, Q_in_mat_regions, 0.0);
      // Volume materials take the first no_mat_properties entries and sheet materials follow. With
      // 5 volume materials, the first sheet material lands in entry 5, so the array needs room for
      // both counts. The sheet losses are added to the total, not put in its place.
      Q_total += result_services.Q_in_thin_conductor_elements(
          Q_average_in_thin_conductor_elements, Q_in_mat_regions + no_mat_properties);
   }
   print_Q_average_in_elements(Q_total, Q_in_mat_regions);
   close_magnet_step();
}

// A post file counts only when post_data_file is non-zero, because post_calculation returns at
// once otherwise. Asking for the post file alone still computes the heat, and prints it too.
bool heat_asked() {
   return print_out.HEAT != 0 || (post_file_out.HEAT != 0 && post_data_file != 0);
}
bool J_B_force_asked() {
   return print_out.FORCE_J_B != 0 || (post_file_out.FORCE_J_B != 0 && post_data_file != 0);
}
bool nodal_force_asked() {
   return print_out.FORCE_NODAL != 0 || (post_file_out.FORCE_NODAL != 0 && post_data_file != 0);
}

// Fills the force arrays that post_forces writes out later in the step. With POST_FFT at -1 the
// arrays are left as they stand, yet the memories are still rewound and the magnet step is still
// closed.
void compute_forces() {
   if (J_B_force_asked()) {
      rewind_memories();
      if (!forces_only_harmonic_pass())
         result_services.force_J_B(J_B_forces_in_v_elements,
                                   J_B__forces_in_thin_conductor_elements, nodal_forces_J_B);
      close_magnet_step();
   }
   if (nodal_force_asked()) {
      rewind_memories();
      if (!forces_only_harmonic_pass())
         result_services.force_to_nodes(nodal_forces, forces_in_v_elements,
                                        nodal_forces_in_thin_conductor_elements);
      close_magnet_step();
   }
}

void print_energies() {
   rewind_memories();
   result_services.print_magnetic_energy();
   note_play_model_advanced();
   close_magnet_step();
   if (dielectric_or_high_frequency()) result_services.print_electric_energy();
}

// --- post files

void post_magnetic_quantities(int step, double time) {
   // Each flag set here requires its post file to be open already, since the stream is taken
   // without a null test. Each magnetic file rewinds the memories for itself, as the one before it
   // has moved them on.
   const _POST_FILE_OUT &p = post_file_out;
   if (p.MAGNETIC != 0) {
      rewind_memories();
      result_services.output_magnetic_file(ffile_post_magnetic->stream, step, time);
      note_play_model_advanced();
      close_magnet_step();
   }
   // A run that is neither scalar-potential nor dielectric or high-frequency writes no electric
   // field, even when p.E is set.
   if (p.E != 0 && !harmonic_pass()) {
      if (calculation.static_type != 0)
         result_services.output_electric_file_electro_static(ffile_post_electric->stream, step,
                                                             time);
      else if (dielectric_or_high_frequency())
         result_services.output_electric_file(ffile_post_electric->stream, step, time);
   }
   if (p.MAGNETIZATION != 0) {
      rewind_memories();
      result_services.output_magnetization_file(ffile_post_magnetization->stream, step, time);
      note_play_model_advanced();
      close_magnet_step();
   }
}

void post_currents_and_heat(int step, double time) {
   const _POST_FILE_OUT &p = post_file_out;
   if (p.CURRENT != 0) {
      result_services.output_current_file(ffile_post_current->stream, step, time);
      if (no_impedance_elements != 0) {
         // Without an omega control the surface currents are written with omega 0.
         const double omega = omega_control != nullptr ? omega_control->omega : 0.0;
         result_services.output_surface_current_file(ffile_post_s_current->stream, step, time,
                                                     omega);
      }
   }
   if (p.HEAT != 0) {
      // This works on the same array the listing's heat was computed into. Q_total was summed
      // before it, so whatever changes here reaches the heat file but not the printed total.
      if (!current_conduction_run()) result_services.cal_source_Q_in_elements(Q_average_in_v_elements);
      if (static_heat_run())
         result_services.output_heat_file_thermal_static(ffile_post_heat->stream, step, time);
      else
         result_services.output_heat_file(ffile_post_heat->stream, step, time,
                                          Q_average_in_v_elements);
   }
}

void post_forces(int step, double time) {
   const _POST_FILE_OUT &p = post_file_out;
   if (p.FORCE_J_B != 0) {
      rewind_memories();
      if (!forces_only_harmonic_pass())
         result_services.output_force_J_B(ffile_post_forceJB->stream, step, time,
                                          J_B_forces_in_v_elements,
                                          J_B__forces_in_thin_conductor_elements, nodal_forces_J_B);
      note_play_model_advanced();
      close_magnet_step();
   }
   if (p.COIL_FORCE != 0) {
      // The field function is handed over before calculate_COIL_forces runs. Unlike the other
      // forces, coil forces are computed here and not in compute_forces.
      set_solution_field_of_COIL_forces(B_integration_by_v_elements_at_a_point);
      result_services.calculate_COIL_forces(coil_force);
      result_services.output_MESHED_COIL_force(coil_force, ffile_post_coil_force->stream, step,
                                               time);
   }
   if (p.FORCE_NODAL != 0) {
      // The Jiles-Atherton memory is not rewound for the nodal forces.
      if (PlayModelFlag != 0) result_services.resetPlayModelmemoryPost();
      // These two resets are rewind_memories without its J-A part, so that function cannot stand
      // in for them here.
      if (MagnetNonlinearFlag != 0) reset_Magnet_nonlinear_memory();
      if (!forces_only_harmonic_pass())
         result_services.output_force_nodal(ffile_post_force->stream, step, time, nodal_forces,
                                            forces_in_v_elements,
                                            nodal_forces_in_thin_conductor_elements);
      note_play_model_advanced();
      close_magnet_step();
   }
}

}  // namespace

// The field widths 5 and 18 keep the middle line as long as the asterisk rows. A step number above
// 99999 would push the closing asterisk to the right.
void print_time_header(int step, double time) {
   FILE *out = ffile_print_out->stream;
   fputs(asterisks_104, out);
   fprintf(out,
           "*                            Step No. %5d    Time %18.10e sec                    "
           "         *\n",
           step, time);
   fputs(asterisks_104, out);
   fputs("\n", out);
}

// Writes the listing block of one step and computes the arrays the post files use. The order
// matters: heat and forces are set before output_history runs, and the first magnetic quantity
// evaluated decides the magnet renewal.
void print_output_file(int step, double time) {
   print_time_header(step, time);
   _addZDLOJson_TagTag2("STEP", "TIME", time);
   if (!harmonic_pass()) print_sources_and_motion(time);
   if (print_out.A != 0) print_A_on_edges();
   if (print_out.V != 0 && calculation.STATIC == 0) print_V_at_nodes();
   if (flux_loops.output != 0) result_services.magnetic_fluxes(time);
   if (current_surfaces.output != 0) result_services.current_fluxes();
   if (print_out.B_INTEG != 0) integrate_B(step, time);
   if (heat_asked()) compute_and_print_heat();
   compute_forces();
   output_history();
   if (print_out.MAGNETIC_ENERGY != 0) print_energies();
   // Flushing after each step keeps the finished blocks in the file if the run stops later.
   fflush(ffile_print_out->stream);
}

// Writes the post files of one step after print_output_file has filled the heat and force arrays
// for it. In the MERIX format everything written in between belongs to the step, so no return may
// be added between the header and the end call.
void post_calculation(int step, double time) {
   if (post_data_file == 0) return;
   if (post_data_file == MERIX_FORMAT)
      result_services.MERIX_write_step_header(ffile_MERIX_post->stream, step, time);
   // The displacement file is opened in motion runs only: without motion
   // there is nothing to displace and no file to write into.
   if (post_file_out.DISP != 0 && calculation.motion != 0 && !harmonic_pass())
      result_services.output_displacement_file(ffile_post_disp->stream, step, time);
   post_magnetic_quantities(step, time);
   post_currents_and_heat(step, time);
   post_forces(step, time);
   if (post_data_file == MERIX_FORMAT) result_services.MERIX_write_step_end(ffile_MERIX_post->stream);
}
