// main/phases.cpp
// The phases of a job. A step with nothing to do for the run (no network,
// no gap elements, switch off) is passed over; inputs that cannot be
// combined were refused with the control input, before any phase ran.
#include "main/phases.h"

#include "boundary/nonconformal.h"
#include "io/file_type.h"
#include "io/foreign_post.h"
#include "main/ac_calculation.h"
#include "main/compaction.h"
#include "main/transient.h"
#include "material/material.h"
#include "matrix/element_matrix_files.h"
#include "mesh/deformed_nodes.h"
#include "mesh/gap_processing.h"
#include "mesh/layers.h"
#include "mesh/mesh_dump.h"
#include "mesh/mesh_input.h"
#include "mesh/meshed_model.h"
#include "mesh/nonconformal_edges.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/regular_mesh.h"
#include "mesh/sliding_faces.h"
#include "mesh/surface.h"
#include "mesh/topology.h"
#include "mesh/unknown_numbering.h"
#include "mesh/up_wind_terms.h"
#include "motion/motion.h"
#include "output/AC_output_control.h"
#include "output/mesh_listing.h"
#include "output/nodal_force.h"
#include "output/post_file.h"
#include "output/result_services.h"
#include "output/transient_output_control.h"
#include "output/transient_output_fft_control.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "settings/time_periodic_correction.h"
#include "solver/block_iccg.h"
#include "solver/system_equation.h"
#include "source/field_sources.h"
#include "source/meshed_coil.h"
#include "source/network.h"
#include "source/source_load_vectors.h"
#include "material/t_depend_sigma.h"
#include "material/temperature.h"
#include "material/temperature_file.h"
#include "system/time_periodic_correction.h"
#include "utility/bit_calclation.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

void print_phase_completion(const char *phase_name, double utime, double stime) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   fprintf(check, "*******  %s is completed ********\n", phase_name);
   fprintf(check, "          utime  %10.1f  stime  %10.1f\n", utime, stime);
   fflush(check);
}

void initiallize_global_quantities() {
   // The field-source table starts empty: the SOURCE block fills it.
   clear_field_sources();
   INT_BIT_SIZE = int_bit_size();
}

static bool post_format_chosen() { return post_data_file != 0; }

// Whether a surface material of the kind was read: impedance (linear or
// not), gap or thin conductor.
enum { SMAT_LINEAR_IMPEDANCE = 1, SMAT_NONLINEAR_IMPEDANCE = 2, SMAT_GAP = 3,
       SMAT_THIN_CONDUCTOR = 4 };
static bool has_surface_material(int first_type, int last_type) {
   for (int k = 0; k < no_smat_properties; k++)
      if (smat_properties[k].type >= first_type && smat_properties[k].type <= last_type)
         return true;
   return false;
}
static bool has_surface_regions() {
   return has_surface_material(SMAT_LINEAR_IMPEDANCE, SMAT_THIN_CONDUCTOR);
}
static bool has_gap_elements() { return has_surface_material(SMAT_GAP, SMAT_GAP); }

// What the model holds that later steps act on.
static bool has_network() { return network != nullptr; }
static bool has_meshed_coils() { return field_sources.meshed_coil_present != 0; }
static bool has_coil_sources() { return no_COIL != 0; }
// A first deforming region with a control volume has its "deform_mesh"
// generated; a supplied one is read at the time stepping.
static bool has_deformation_generating_nodes() {
   return calculation.deformed_motion != 0 && deformed_mesh != nullptr && no_motions > 0 &&
          deformed_mesh[0]->CONTROL_VOLUME_ID != 0;
}

static void check_file_line(const char *line) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   fputs(line, check);
   fflush(check);
}

// The geometry post file of the output materials, through the run's table.
static void write_geometry_post_file() {
   set_file_output_mats();
   output_geom_file(global_model, output_file_type);
}

// "mesh_data" is written while the element matrices are computed, its
// writer beside the computing threads, unless something after them still
// changes what it holds (the sliding and non-conformal faces mark edges),
// the model has several meshes, or the pass is a scalar one.
static bool mesh_file_goes_beside_element_matrices() {
   return global_model->next == nullptr && !calculation.rotor_motion &&
          apply_nonconformal_mesh != 2 && !scalar_potential_run();
}

// ---- the refusals the numbering decides ----------------------------------------

// Two refusals rest on which entities carry unknowns: a COIL of the
// polyphase source form whose source potential meets free interface edges,
// and the node unknowns of a steady closed line of motion. The numbering
// runs on the model read back from "mesh_data"; where that file holds the
// model in hand (see above), a trial numbering of it makes the same
// decision before the first work file. The parallel edges through the
// base nodes that two regular meshes share are marked (and lose their
// unknowns) only once the model is stored, so a steady run with several
// regular meshes leaves the interface to the numbering; with one (or with
// fixed coordinates) nothing is marked. The closed lines ask for nodes only.
static bool edges_between_regular_meshes_may_be_marked() {
   return calculation.STEADY_CURRENT != 0 && regular_meshes != nullptr &&
          regular_meshes->no_meshes > 1 && static_coordinate_in_steady_current == 0;
}

static void refuse_what_the_trial_numbers() {
   if (!edges_between_regular_meshes_may_be_marked())
      refuse_coil_sources_of_the_interface_in_hand(time_periodic_correction);
   refuse_singular_node_lines();
}

static bool numbering_may_refuse() {
   const bool coils = source_form_takes_coils(time_periodic_correction) &&
                      !edges_between_regular_meshes_may_be_marked();
   return job_task.MAKE_SYSTEM_MATRICES != 0 && (coils || steady_node_lines_may_be_singular());
}

static void refuse_what_the_numbering_decides() {
   // Gap copies, made next, lie outside the node array of the model in hand.
   if (!numbering_may_refuse() || !mesh_file_goes_beside_element_matrices() ||
       has_gap_elements())
      return;
   const bool lines = steady_node_lines_may_be_singular();
   if (lines) place_regular_mesh_nodes();
   try_numbering(refuse_what_the_trial_numbers);
   if (lines) free_regular_mesh_grids();
}

// Builds the meshes, their topology, the element-matrix files and the model
// file "mesh_data". Binding and element matrices act on volume elements
// only, so a mesh without any (a meshless run) passes them.
static void build_and_store_the_model() {
   create_mesh_pools();
   input_mesh_data(global_model);
   require_volume_elements(global_model);
   set_mat_properties_to_elements(global_model);
   if (has_surface_regions())
      for (_MESHED_MODEL *m = global_model; m != nullptr; m = m->next) set_s_region(m);
   define_mesh(global_model);
   // Before the element matrices: only the boundary post file is written.
   refuse_charge_electrodes_inside_the_mesh();
   refuse_what_the_numbering_decides();
   refuse_harmonic_forces_across_a_moving_face(global_model);
   if (has_deformation_generating_nodes()) generate_deformed_nodes();
   // The element matrices take the conductivities at the starting temperatures.
   if (calculation.TEMP_DEPEND) set_TemperatureDependentSigma(global_model);
   // The sides of the gaps are known before their matrices, which vanish
   // next to a non-magnetic side; the copies sit where their nodes are, so
   // the volume matrices do not change.
   if (has_gap_elements()) {
      refuse_gaps_of_rotor_meshes(global_model);
      gap_processing(global_model);
      refuse_gaps_without_sides(global_model);
   }
   const bool mesh_file_beside = mesh_file_goes_beside_element_matrices();
   if (mesh_file_beside) begin_mesh_file(global_model);
   if (!calculate_element_matrices(global_model, mesh_file_beside)) {
      drop_mesh_file();
      // The faulty model goes to the geometry post file so that it can be
      // looked at; the run ends either way.
      if (post_file_out.MESH && post_format_chosen()) write_geometry_post_file();
      EXIT(1);
   }
   if (calculation.rotor_motion)
      for (_MESHED_MODEL *m = global_model; m != nullptr; m = m->next)
         set_edges_to_sliding_face(m, &sliding_faces);
   if (apply_nonconformal_mesh == 2) {
      for (_MESHED_MODEL *m = global_model; m != nullptr; m = m->next)
         set_edges_to_sliding_face(m, &nonconformal_faces);
      write_nonconformal_surfaces();
   }
   if (apply_nonconformal_mesh != 0) ffile_free(&ffile_nonconformal_edges);
   if (mesh_file_beside) finish_mesh_file(global_model);
   else output_mesh_file(global_model);
   free_mesh_pools();
}

void pre_processing() {
   set_time_to_source();
   set_user_defined_magnetic_property_to_mat_properties();
   global_model = set_meshed_model();
   if (job_task.PRE_PROCESSING == 1) build_and_store_the_model();
   if (job_task.PRE_PROCESSING == 0 && job_task.POST_PROCESSING == 1 &&
       geometry_2D.GEOMETRY == 4) {
      read_layers();   // the post output needs the layer count
      free_layers();
   }
   input_mesh_file(global_model);
   print_mesh_data(global_model);
   if (FILE *check = check_stream()) fflush(check);
   if (has_network()) construct_network();
   if (post_file_out.ELEM && post_format_chosen()) {
      set_file_output_mats();
      output_v_element_file(global_model);
      check_file_line("finish elem_file\n");
   }
   if (has_meshed_coils() && post_format_chosen()) output_meshed_COILs_current();
   if (post_file_out.MESH && post_format_chosen()) {
      write_geometry_post_file();
      check_file_line("finish output_geom_file\n");
   }
   if (job_task.PRE_PROCESSING == 1 && post_format_chosen() && post_file_out.MESH &&
       has_coil_sources()) {
      output_T_R_interface(global_model);
      check_file_line("finish T_R_interface_file\n");
   }
}

// The numbering of a job whose matrices an earlier job made.
static void read_numbering_back() {
   check_numbering_cards(ffile_potentials);
   ffile_open(ffile_potentials, "r");
   input_potentials(ffile_potentials);
   ffile_close(ffile_potentials);
}

// The stored numbering holds the maps, not which unknowns of the
// non-conformal surfaces no edge uses: those keep a unit diagonal in the
// matrix. The numbering is done once more, as the job that made the
// matrices did it (without reordering, which these surfaces switch off), for
// the surfaces' flags alone; the stored maps then replace its maps.
static void read_numbering_back_with_surface_flags() {
   if (apply_nonconformal_mesh != 2) return read_numbering_back();
   define_unknowns();
   const int numbered = set_nonconformal_surface_unknowns(no_unknowns);
   free_potentials();
   read_numbering_back();
   if (numbered > no_unknowns)
      stop_damaged_item(ffile_potentials, "header", "fewer unknowns than the non-conformal surfaces");
}

// A job that takes an earlier job's numbering holds the refusal of the
// polyphase source form on that numbering before the solve writes its
// first file, as the job that numbers holds it before the matrix files.
void solve_equation() {
   if (job_task.SOLVE_EQUATION == 0) return;
   if (job_task.MAKE_SYSTEM_MATRICES == 0) read_numbering_back_with_surface_flags();
   set_mat_properties_of_current_and_magnet();
   if (job_task.MAKE_SYSTEM_MATRICES == 0)
      refuse_coil_sources_of_the_interface(time_periodic_correction);
   cg_iteration->total_iterations = 0;
   non_linear_iteration->total_iterations = 0;
   if (calculation.STATIC != 0 || calculation.TRANSIENT != 0) transient_calculation();
   else AC_calculation();
   forget_separated_copies();
   print_no_iterations();
}

// One pass per job: the harmonic pass, the replay of stored steps, or the
// AC phase sweep.
static void run_output_pass() {
   if (calculation.AC != 0) return AC_output_control();
   if (post_file_out.POST_FFT != 0) transient_output_fft_control();
   else transient_output_control();
}

// POST_DATA_FILE 11 wrote its geometry with the I-DEAS operations; the
// results go out as pro-STAR blocks of element values only, since a node
// block would put an I-DEAS dataset header before pro-STAR's END.
enum { PROSTAR_RESULTS = 11 };
static void start_PROSTAR_results() {
   set_PROSTAR_type(&output_file_type);
   post_file_out.NODE_OUT = 0;
}

// Post-processing replays the temperatures of the solve: from the
// "temperature" file when they rose with the loss, else from the input.
static void start_temperature_replay() {
   if (IsCalculateAdiabaticTemperatureRise()) {
      read_temperature_file_for_post_processing();
      return;
   }
   if (job_task.SOLVE_EQUATION != 0) reset_temperature_data(no_v_elements, v_elements);
   else set_temperature_data(no_v_elements, v_elements);
   set_t_depend_sigma_curves();
   // An AC field has one state: the one of the starting temperatures.
   if (calculation.AC != 0) set_temperature_at_a_time(time_controls.INITIAL_TIME);
}

void post_processing() {
   if (job_task.POST_PROCESSING == 0) return;
   if (job_task.SOLVE_EQUATION == 0) {
      if (job_task.MAKE_SYSTEM_MATRICES == 0) read_numbering_back();
      set_mat_properties_of_current_and_magnet();
   }
   input_load_vector();
   data_expand();
   set_file_output_mats();
   if (calculation.TEMP_DEPEND != 0) start_temperature_replay();
   if (post_data_file == PROSTAR_RESULTS) start_PROSTAR_results();
   result_services.set_DC_current_sigma();
   run_output_pass();
   result_services.free_nodal_force_regions(1);
}
