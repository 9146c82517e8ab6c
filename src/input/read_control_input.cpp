// input/read_control_input.cpp
// The control input has no keywords at its top level: its content is fixed
// by position. The leading cards come in a fixed order, several only under
// conditions that earlier cards set or in layouts chosen by the input's
// release; then the blocks of the model follow, each read by the subsystem
// that owns it. Every fault stops the run inside the reader that meets it.
#include "input/read_control_input.h"
#include "settings/run_settings.h"

#include "boundary/boundary_cond.h"
#include "boundary/impedance_boundary.h"
#include "boundary/nonconformal.h"
#include "formula/expression_parser.h"
#include "input/control_cards.h"
#include "io/file_type.h"
#include "material/bh_curve.h"
#include "material/material.h"
#include "material/play_model.h"
#include "material/t_depend_sigma.h"
#include "mesh/block_mesh.h"
#include "mesh/regular_mesh.h"
#include "motion/motion.h"
#include "output/B_integration.h"
#include "output/nodal_force_region.h"
#include "source/source_amplitudes.h"
#include "source/source_block.h"
#include "source/time_function.h"
#include "utility/ZDLIO.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"

static void read_leading_cards(_FFILE *input) {
   read_release_card(input);
   read_job_cards(input);
   read_analysis_card(input);
   read_formulation_cards(input);
   read_solver_cards(input);
   read_integration_card(input);
   read_restart_and_time_cards(input);
   read_mesh_input_card(input);
   read_post_file_cards(input);
   set_number_of_output_steps();
   set_file_type();
   read_output_switch_and_print_cards(input);
   read_geometry_card(input);
   refuse_combinations_of_leading_cards();
}

// Old inputs have no COORDINATE block: their post files use the global system.
static void read_coordinate_systems() {
   if (frelease > 2.15) read_coordinate();
   post_file_out.POST_COORDINATE =
       frelease > 2.15 ? coordinate_pointer(post_file_out.POST_COORDINATE_ID) : &GLOBAL_COORD;
}

static bool regular_meshes_are_read() {
   return calculation.STEADY_CURRENT != 0 ||
          (initial_solution_type == 2 && initial_solution_multi != 0);
}

// The saturating impedances' tables need the curves bound and the run's
// omega; outside AC runs the impedance surfaces only earn a warning.
static void prepare_impedance_surfaces() {
   if (impedance_boundary_condition == 0) return;
   if (calculation.AC != 0 && omega_control != nullptr) set_impedance_properties(omega_control->omega);
   else warn_of_impedance_outside_AC();
}

// The rigid and deforming marks of the materials the deformation cards
// name; a material named twice keeps its last mark.
static void mark_deforming_materials() {
   if (deformed_mesh == nullptr) return;
   for (int i = 0; i < no_mat_properties; i++) mat_properties[i].flags &= (unsigned char)~MAT_DEFORMATION;
   for (int k = 0; k < no_motions; k++) {
      const _DEFORMED_MESH *d = deformed_mesh[k];
      const struct {
         int        count;
         const int *ids;
         unsigned   mark;
      } lists[] = {{d->no_rigid_properties, d->rigid_properties, 1u},
                   {d->no_deform_properties, d->deform_properties, 2u}};
      for (const auto &list : lists)
         for (int j = 0; j < list.count; j++) {
            _MAT_PROPERTY *m = get_mat_property_ptr(list.ids[j]);
            m->flags = (unsigned char)((m->flags & ~MAT_DEFORMATION) | (list.mark << 6));
         }
   }
}

static void read_model_blocks(_FFILE *input) {
   read_boundary_conditions();
   // The rotational image symmetry of inputs of release 8.2 on follows the
   // first cyclic condition, once the conditions are read.
   set_symmetry_from_cyclic_conditions();
   if (apply_nonconformal_mesh == 2) read_nonconformal_surface_conditions();
   if (regular_meshes_are_read()) read_regular_mesh();
   if (pre_mesh_file == 0 && without_mesh == 0) read_block_data();
   read_mat_properties();
   read_source_data();
   refuse_combinations_of_the_model();
   read_time_variation(input);
   if (calculation.motion) {
      set_motion_time_functions(&time_functions_of_motions);
      read_motions();
      mark_deforming_materials();
      refuse_moving_reduced_potential_regions();
   }
   read_B_H_curves();
   if (calculation.TEMP_DEPEND) read_Temperature_Dependent_Sigma();
   prepare_impedance_surfaces();
}

// What needs the materials read: the models they name and the references
// that replace material numbers.
static void bind_after_reading() {
   if (PlayModelFlag) readShapeFile();
   set_mat_pointers_to_nodal_force_region();
   if (calculation.STEADY_CURRENT == 1) set_regular_mesh_in_mat_properties();
   clear_parser_before_evaluation();
}

void read_control_input() {
   initialize_calculation_members(&calculation);
   _FFILE *input = ffile_control_input;
   ffile_open(input, "r");
   text_file_read_start(input);
   ZDLIO::setCheckFile(check_stream());

   read_leading_cards(input);
   read_coordinate_systems();
   read_model_blocks(input);

   text_file_read_end(input);
   ffile_close(input);
   bind_after_reading();
   check_moving_coils_of_circuits();
}
