// main/matrix_making.cpp
// The matrix-making phase: numbers the unknowns, orders them, builds the
// system profile, assembles the stored matrices once from the element
// files and leaves in work files all the solve phase needs: the numbering
// ("potentials"), the profile and matrices ("system_matrices"), the load
// vectors ("load_vector") and the theta-method files. Circuits and
// networks add their unknowns and coupling terms here. The
// scalar-potential runs number their nodes, assemble their one matrix
// straight into "system_t_matrix" and build their own load vectors.
#include <cstdint>
#include <cstdio>

#include "boundary/nonconformal.h"
#include "main/phases.h"
#include "material/material.h"
#include "matrix/element_matrix_files.h"
#include "matrix/far_boundary.h"
#include "matrix/matrix_profile.h"
#include "matrix/ordering.h"
#include "matrix/scalar_assembly.h"
#include "matrix/stored_matrix_kernels.h"
#include "matrix/thin_conductor_matrix.h"
#include "matrix/up_wind_matrix.h"
#include "mesh/potentials_file.h"
#include "mesh/regular_mesh.h"
#include "mesh/up_wind_terms.h"
#include "mesh/unknown_numbering.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "settings/time_periodic_correction.h"
#include "solver/solve_state.h"
#include "source/circuit.h"
#include "source/conductor_sources.h"
#include "source/network.h"
#include "source/source_load_vectors.h"
#include "source/source_matrix.h"
#include "source/wave_guide_port.h"
#include "material/temperature.h"
#include "system/scalar_load_vectors.h"
#include "system/system_profile.h"
#include "system/theta_matrices.h"
#include "system/time_periodic_correction.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/write_behind.h"

static bool regularization() { return cg_iteration->regularization != 0; }
static bool ordering_asked() {
   return cg_iteration->renumbering_mode != 0 && calculation.rotor_motion == 0 &&
          apply_nonconformal_mesh != 2;
}
static bool has_coil_source() {
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (field_sources.data[i].source_type == COIL_SOURCE) return true;
   return false;
}
static bool stores_c_matrix() { return calculation.TRANSIENT != 0 || calculation.AC != 0; }

// Orders the unknowns on their full pattern, as the run's profile setter
// makes it, and renumbers every map.
static void order_unknowns(void (*set_profile)(_MATRIX_PROFILE *)) {
   _MATRIX_PROFILE *profile = create_matrix_profile(no_unknowns);
   profile->storage_kind = PROFILE_FULL_SYMMETRIC;
   set_profile(profile);
   // The pattern's build leaves its work free in pieces the ordering's
   // larger workspace does not fit: their pages go back first, or the
   // ordering's peak holds both.
   give_back_free_memory();
   int *index = int_allocate((unsigned long)no_unknowns + 1, "renumbering_index");
   int *work = int_allocate(4ul * (unsigned long)no_unknowns + 4, "work for renumber_variables");
   if (no_unknowns != 0) renumber_variables(profile, index, work);
   FREE(&index, "renumbering_index");
   FREE(&work, "work for renumber_variables");
   free_matrix_profile(&profile);
   give_back_free_memory();   // the ordering's workspace, before the next patterns
}

static void print_system_size(int no_rows, int no_entries) {
   FILE *listing = listing_stream();
   if (listing == nullptr) return;
   fprintf(listing, "                      *****************  System matrix    ***************** \n\n");
   fprintf(listing, "                         Number of unknowns                      = %9d\n", no_rows);
   fprintf(listing, "                         Number of non_zero elements             = %9d\n",
           no_entries);
   fprintf(listing, "*************************************************************************************************\n\n\n");
   fflush(listing);
}

// One stored block: scaled by region_multi, then nnz doubles.
static void write_matrix_block(double *values, const _MATRIX_PROFILE *profile) {
   if (region_multi != 1.0)
      for (int k = 0; k < profile->no_entries; k++) values[k] *= region_multi;
   blocked_write(values, sizeof(double), (unsigned long)profile->no_entries,
                 ffile_system_matrices);
}

static bool steady_current() { return calculation.STEADY_CURRENT != 0; }

// A conductor moving steadily through a regular mesh: H below and above the
// diagonal, each half with its own up-wind conductivity terms.
static void write_up_wind_matrices(double *h, const _MATRIX_PROFILE *profile) {
   double *upper = double_allocate((unsigned long)profile->no_entries, "c_matrix_upper");
   for (int k = 0; k < profile->no_entries; k++) upper[k] = h[k];
   assemble_c_matrix_with_up_wind(h, upper, profile);
   write_matrix_block(h, profile);
   write_matrix_block(upper, profile);
   FREE(&upper, "c_matrix_upper");
}

// A permittivity run without member codes streams the H and E files in one
// pass, each element's slots found once for both; E waits for its place
// after C in "system_matrices".
static bool joins_h_and_e() {
   return Direct_Current == 0 && stores_c_matrix() && permittivity_run() && Phi_option == 0;
}

// H, and its E when joined (else null).
static double *write_magnetic_matrices(const _MATRIX_PROFILE *profile) {
   if (Direct_Current != 0) return nullptr;
   double *e = nullptr, *h = nullptr;
   if (joins_h_and_e()) {
      e = double_allocate((unsigned long)profile->no_entries, "e_matrix");
      h = assemble_h_and_e_matrices(profile, &field_sources, e);
   } else {
      h = assemble_h_matrix(profile, &field_sources, ffile_element_h_matrices);
   }
   if (far_boundary_condition == 2) h = assemble_boundary_h_matrix(profile, h);
   if (steady_current()) write_up_wind_matrices(h, profile);
   else write_matrix_block(h, profile);
   if (t_matrix_is_stored_h()) write_t_matrix(h, (unsigned long)profile->no_entries);
   FREE(&h, "h_matrix");
   if (calculation.AC == 2) {
      double *hi = assemble_h_matrix(profile, &field_sources, ffile_element_hi_matrices);
      write_matrix_block(hi, profile);
      FREE(&hi, "h_matrix");
   }
   return e;
}

// C, and E (assembled here over the same array unless `e` holds it), with
// their member codes in "ce_matrix_members" under PHI_OPTION.
static void write_conductivity_matrices(const _MATRIX_PROFILE *profile, double *e) {
   int *members = nullptr;
   _FFILE *members_file = nullptr;
   if (Phi_option != 0) {
      members = int_allocate((unsigned long)profile->no_entries, "c_matrix_members");
      members_file = ce_matrix_members_file();
      ffile_open(members_file, "w");
   }
   double *c = assemble_c_matrix(profile, members);
   if (no_thin_conductor_elements > 0) assemble_thin_conductor_matrix(c, profile, false);
   write_matrix_block(c, profile);
   if (members_file != nullptr)
      blocked_write(members, sizeof(int), (unsigned long)profile->no_entries, members_file);
   if (e != nullptr) {
      write_matrix_block(e, profile);
   } else if (permittivity_run()) {
      assemble_e_matrix(profile, c, members);
      write_matrix_block(c, profile);
      if (members_file != nullptr)
         blocked_write(members, sizeof(int), (unsigned long)profile->no_entries, members_file);
   }
   FREE(&c, "c_matrix");
   FREE(&members, "c_matrix_members");
   if (members_file != nullptr) ffile_close(members_file);
}

// ---- the scalar-potential runs ------------------------------------------------

static bool heat_run() { return calculation.heat_conduction != 0; }

static int define_scalar_unknowns() {
   if (heat_run()) return define_unknowns_thermal_static(&field_sources);
   if (calculation.static_type == 2) return define_unknowns_electro_static2(&field_sources);
   return define_unknowns_electro_static(&field_sources);
}

static void set_scalar_profile(_MATRIX_PROFILE *profile) {
   if (heat_run()) set_global_matrix_profile_thermal_static(profile);
   else set_global_matrix_profile_electro_static(profile);
}


// The one matrix of the run, scaled by region_multi, is the solve's
// left-hand side at every step.
static void write_scalar_matrix(const _MATRIX_PROFILE *profile) {
   double *values = heat_run() ? assemble_h_matrix_thermal_static(profile, &field_sources)
                               : assemble_h_matrix_electro_static(profile, &field_sources);
   if (region_multi != 1.0)
      for (int k = 0; k < profile->no_entries; k++) values[k] *= region_multi;
   ffile_open(ffile_t_matrix, "w");
   blocked_write(values, sizeof(double), (unsigned long)profile->no_entries, ffile_t_matrix);
   ffile_close(ffile_t_matrix);
   FREE(&values, "h_matrix");
}

static void make_scalar_system_matrices() {
   no_unknowns = define_scalar_unknowns();
   if (ordering_asked()) order_unknowns(set_scalar_profile);
   total_no_unknowns = no_unknowns;
   if (print_out.MESH != 0) print_potentials();
   _MATRIX_PROFILE *profile = create_matrix_profile(no_unknowns);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_scalar_profile(profile);
   compress_potentials();
   print_system_size(no_unknowns, profile->no_entries);
   ffile_open(ffile_system_matrices, "w");
   write_matrix_profile(ffile_system_matrices, profile);
   ffile_close(ffile_system_matrices);
   // With temperatures every step assembles its own matrix and loads.
   if (!potential_run_with_temperatures()) {
      write_scalar_matrix(profile);
      if (heat_run()) load_vectors_thermal_static(no_unknowns);
      else load_vectors_electric_charge_volume_static(no_unknowns);
      output_load_vector(no_unknowns);
   }
   free_matrix_profile(&profile);
}

void make_system_matrices() {
   if (job_task.MAKE_SYSTEM_MATRICES == 0) return;
   if (scalar_potential_run()) return make_scalar_system_matrices();
   set_mat_properties_of_current_and_magnet();
   if (calculation.TEMP_DEPEND != 0) set_temperature_data(no_v_elements, v_elements);
   if (steady_current()) {
      create_regular_mesh();
      set_contacting_pararell_edge_in_regular_mesh(regular_meshes);
   }
   define_unknowns();
   refuse_coil_sources_of_the_interface(time_periodic_correction);
   no_unknowns = set_nonconformal_surface_unknowns(no_unknowns);
   if (steady_current()) set_up_wind_potential_of_regular_meshes();
   if (ordering_asked()) order_unknowns(set_global_matrix_profile);
   set_s_def_coil();
   set_PHICOIL();
   set_DC_current();
   if (regularization()) define_current_regularization_potential(&field_sources);
   if (circuit.on == 1) no_unknowns = define_unknowns_to_power_supplies(no_unknowns);
   else if (network != nullptr) no_unknowns = define_unknowns_to_network(no_unknowns);
   total_no_unknowns = no_unknowns;   // no sliding-face unknowns in this build
   if (has_coil_source() && Potential_in_reduced_region == 0)
      make_external_field_source_matrices(no_unknowns);
   if (print_out.MESH != 0) print_potentials();
   _MATRIX_PROFILE *profile = create_matrix_profile(no_unknowns);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_global_matrix_profile(profile);
   if (!regularization()) compress_potentials();
   give_back_free_memory();   // the pattern's work, before the assembly's arrays
   print_system_size(no_unknowns, profile->no_entries);
   ffile_open(ffile_system_matrices, "w");
   write_behind(ffile_system_matrices);
   write_matrix_profile(ffile_system_matrices, profile);
   warn_of_empty_ports(&field_sources, input_s_elements, no_input_s_elements);
   load_verctors_and_couplings_of_field_sources(profile->no_rows);
   if (circuit.on == 1 && calculation.high_frequency != 0)
      set_field_impedance(&field_sources, omega_control->omega);
   if (circuit.on == 1) power_supply_matrix();
   double *e = write_magnetic_matrices(profile);
   if (stores_c_matrix()) write_conductivity_matrices(profile, e);
   FREE(&e, "e_matrix");
   ffile_close(ffile_system_matrices);
   output_load_vector(profile->no_rows);
   free_matrix_profile(&profile);
   make_r_t_matrices();
   if (regularization()) compress_potentials();
}
