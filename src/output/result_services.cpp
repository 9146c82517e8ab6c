// output/result_services.cpp
// The service table of the post-processing passes: every slot holds its
// subsystem's routine.
#include "output/result_services.h"

#include "io/MERIX_post.h"
#include "io/foreign_post.h"
#include "material/jiles_atherton.h"
#include "material/material.h"
#include "matrix/impedance_matrix.h"
#include "model/field_sources.h"
#include "mesh/deformed_mesh.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "output/B_integration.h"
#include "output/current_surface.h"
#include "output/energy.h"
#include "output/flux_loop.h"
#include "output/force_J_B.h"
#include "material/play_model_material.h"
#include "output/heat_averaging.h"
#include "output/heat_post.h"
#include "output/high_frequency_integrals.h"
#include "output/iron_loss.h"
#include "output/motion_force.h"
#include "output/nodal_force.h"
#include "output/nodal_force_region.h"
#include "output/post_file.h"
#include "output/scalar_results.h"
#include "output/thin_conductor.h"
#include "settings/run_settings.h"
#include "source/coil_integrals.h"
#include "source/conductor_sources.h"
#include "source/network.h"
#include "source/source_current_density.h"

// Fills one global table of function pointers during static initialisation, before main runs, so
// the post-processing passes reach their routines through its slots. Most slots take a subsystem's
// function directly. Four go through small adapters, because the slot's signature has no room for
// the mesh arrays, the owned thin conductor set or the chosen file format; the adapters read those
// from globals when called, not when the table is built. Initialisers in other source files have
// no guaranteed order against this one and may find the slots still null.
_RESULT_SERVICES result_services = built_result_services();

namespace {


// The slot takes no arguments, so the element and node arrays are read from the globals at each
// call; a mesh replaced after the table was built is still the one used.
void deformed_node_positions() {
   set_deformed_node_position(no_v_elements, v_elements, no_nodes, nodes);
}

// Replaces the global set, which these adapters own; pointers into the previous set are dead after
// the call.
void make_thin_conductor_set(_MESHED_MODEL *model) {
   // Must come before the assignment, which overwrites the only pointer held here to the old set.
   free_thin_conductor_set(thin_conductor_set);
   thin_conductor_set = set_thin_conductor_set(model);
   // Runs only when STATIC is 0, and after the assignment, since it works on the new set.
   if (calculation.STATIC == 0) keep_thin_conductor_geometry(thin_conductor_set);
}

void drop_thin_conductor_set() {
   free_thin_conductor_set(thin_conductor_set);
   // Without the null, the next make_thin_conductor_set would pass the released pointer to the
   // free routine a second time.
   thin_conductor_set = nullptr;
}

// The first record of a post file, in the run's format.
void write_post_header(FILE *stream, postfile_type kind) {
   // The writer is looked up in output_file_type on each call. Storing its pointer in the table
   // instead would freeze whatever format was set during static initialisation.
   output_file_type.write_file_header(stream, kind);
}

}  // namespace

_RESULT_SERVICES built_result_services() {
   // Has no initialiser, so a slot added to the struct holds an indeterminate pointer until it is
   // assigned below.
   _RESULT_SERVICES s;
   s.set_edges_to_flux_loops = set_edges_to_flux_loops;
   s.set_v_elements_to_current_surfaces = set_v_elements_to_current_surfaces;
   s.magnetic_fluxes = magnetic_fluxes;
   s.current_fluxes = current_fluxes;
   s.read_nodes_for_B_integration = read_nodes_for_B_integration;
   s.B_by_v_element_integration = B_by_v_element_integration;
   s.output_B_integration_on_mesh = output_B_integration_on_mesh;
   s.free_flux_surfaces = free_flux_surfaces;

   s.Q_in_thin_conductor_elements = Q_in_thin_conductor_elements;
   // Takes the adapter, since the subsystem function of the slot's name returns the new set and
   // leaves storing it to the caller.
   s.set_thin_conductor_set = make_thin_conductor_set;
   s.free_thin_conductor_set = drop_thin_conductor_set;
   s.force_J_B = force_J_B;
   s.force_to_nodes = force_to_nodes;
   s.force_J_B2 = force_J_B2;
   s.force_to_nodes2 = force_to_nodes2;
   s.force_to_nodes_fft = force_to_nodes_fft;
   s.print_magnetic_energy = print_magnetic_energy;
   s.print_electric_energy = print_electric_energy;
   s.prepare_PlayModel_iron_loss_files = prepare_PlayModel_iron_loss_files;
   s.magnetic_energy_output_close = magnetic_energy_output_close;
   s.electric_energy_output_prepare = electric_energy_output_prepare;
   s.electric_energy_output_close = electric_energy_output_close;
   s.count_COIL_integral_elements = count_COIL_integral_elements;
   s.calculate_COIL_forces = calculate_COIL_forces;
   s.output_MESHED_COIL_force = output_MESHED_COIL_force;
   s.free_nodal_force_regions = free_nodal_force_regions;

   s.print_source_Q_data = print_source_Q_data;
   s.cal_source_Q_in_elements = cal_source_Q_in_elements;
   s.prepare_print_source_Q_average = prepare_print_source_Q_average;
   s.print_source_Q_average = print_source_Q_average;
   s.set_DC_current_sigma = set_DC_current_sigma;

   s.post_file_open = post_file_open;
   s.post_file_close = post_file_close;
   s.write_post_header = write_post_header;
   s.HYPERVIEW_write_post_file_header = HYPERVIEW_write_post_file_header;
   s.MERIX_write_step_header = MERIX_write_step_header;
   s.MERIX_write_step_end = MERIX_write_step_end;
   s.output_displacement_file = output_displacement_file;
   s.output_magnetic_file = output_magnetic_file;
   s.output_electric_file = output_electric_file;
   s.output_magnetization_file = output_magnetization_file;
   s.output_current_file = output_current_file;
   s.output_surface_current_file = output_surface_current_file;
   s.output_heat_file = output_heat_file;
   s.output_force_J_B = output_force_J_B;
   s.output_force_nodal = output_force_nodal;
   s.output_magnetic_power_spectrum = output_magnetic_power_spectrum;
   s.output_current_power_spectrum = output_current_power_spectrum;
   s.output_force_J_B_fft = output_force_J_B_fft;
   s.output_force_nodal_fft = output_force_nodal_fft;
   s.output_force_J_B_power_spectrum = output_force_J_B_power_spectrum;
   s.output_force_nodal_power_spectrum = output_force_nodal_power_spectrum;

   s.print_electro_static_result = print_electro_static_result;
   // Clears both arrays, then adds J·E times det J and the Gauss weight to the element, its
   // material and the returned total. The arrays need no_v_elements and no_mat_properties entries;
   // elements without a property stay at zero.
   s.Q_average_in_elements_electro_static = Q_average_in_elements_electro_static;
   // Shares its step writer with the heat slot below, but writes five values per element where
   // heat writes four, leaving out the density.
   s.output_electric_file_electro_static = output_electric_file_electro_static;
   s.output_heat_file_thermal_static = output_heat_file_thermal_static;

   s.output_network_result = output_network_result;
   s.moved_position = moved_position;
   s.set_deformed_node_position = deformed_node_positions;
   s.read_motion_table = read_motion_table;

   s.reset_J_A_memory = reset_J_A_memory;
   s.set_JA_BINTEG_flag = set_JA_BINTEG_flag;
   s.resetPlayModelmemoryPost = resetPlayModelmemoryPost;
   s.setPlayModelmemory_BINTEG_flag = setPlayModelmemory_BINTEG_flag;

   s.integral_quantities_in_high_frequency = integral_quantities_in_high_frequency;
   s.Q_average_in_AC_of_thin_conductor = Q_average_in_AC_of_thin_conductor;
   s.print_source_Q_average_in_AC = print_source_Q_average_in_AC;
   s.Q_in_impedance_elements = Q_in_impedance_elements;
   s.output_surface_heat_file = output_surface_heat_file;
   s.prepare_iron_loss_files_fft = prepare_iron_loss_files_fft;
   s.iron_loss_calculation_in_AC = iron_loss_calculation_in_AC;
   s.clear_iron_loss_fft = clear_iron_loss_fft;
   s.print_magnetic_energy_in_AC = print_magnetic_energy_in_AC;
   s.print_electric_energy_in_AC = print_electric_energy_in_AC;

   s.heat_averaging = heat_averaging;
   return s;
}
