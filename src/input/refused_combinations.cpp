// input/refused_combinations.cpp
// Inputs that each run alone but have no sound meaning together. Each rule
// is held as soon as the cards that decide it are read, so the run stops
// before any work file is written, naming both inputs as the user wrote
// them.
#include <cstdio>

#include "input/control_cards.h"
#include "material/material.h"
#include "mesh/regular_mesh.h"
#include "model/field_sources.h"
#include "motion/motion.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "settings/time_periodic_correction.h"
#include "utility/exit.h"

namespace {

// "CARD value" as the user wrote it.
struct NAMED_VALUE {
   char text[96];
   NAMED_VALUE(const char *card, int value) { snprintf(text, sizeof text, "%s %d", card, value); }
};

void stop_named(const NAMED_VALUE &first, const NAMED_VALUE &second) {
   stop_combination(first.text, second.text);
}

// An AC run solves one stored matrix and load at one position: moving coils
// have their load vectors formed by the time stepping, and the stored
// matrices leave the stretching elements of deforming regions out for the
// time stepping to add at their present shapes.
void refuse_motion_in_AC() {
   if (calculation.AC == 0) return;
   if (calculation.coil_motion == 0 && calculation.deformed_motion == 0) return;
   stop_named({"MOTION", analysis_card.MOTION}, {"AC", analysis_card.AC});
}

// A static direct-current or steady-current step has no conductivity
// matrix to renew at the step's temperatures: the conductivities would stay
// those of the starting temperatures.
void refuse_temperature_dependent_conductivity_in_static_steps() {
   if (calculation.AC != 0 || calculation.TEMP_DEPEND == 0 || scalar_potential_run()) return;
   if (Direct_Current != 0) stop_named({"TEMP_DEPEND", 1}, {"POTENTIAL", 4});
   if (calculation.STEADY_CURRENT != 0 && calculation.TRANSIENT == 0)
      stop_named({"TEMP_DEPEND", 1}, {"STEADY_CURRENT", 1});
}

// The correction equation has no term for the displacement-current matrix
// of a dielectric run (a direct-current run steps statically and takes no
// correction).
void refuse_time_periodic_correction_of_dielectric_runs() {
   const _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (c == nullptr || calculation.displacement_current == 0 || calculation.TRANSIENT == 0 ||
       Direct_Current != 0)
      return;
   stop_named({"N_CORRECT", c->N_CORRECT_sign * c->N_CORRECT},
              {"TRANSIENT", analysis_card.TRANSIENT});
}

void refuse_moving_materials_of_reduced_regions(const int *ids, int count, const char *list) {
   for (int j = 0; j < count; j++) {
      const _MAT_PROPERTY *m = get_mat_property_ptr(ids[j]);
      const int region = m->flags2 & MAT_POTENTIAL_REGION;
      if (region == 0) continue;
      char material[96];
      snprintf(material, sizeof material, "MAT_ID %d POTENTIAL %d", ids[j], region);
      stop_combination(material, NAMED_VALUE(list, ids[j]).text);
   }
}

// A scalar pass (electrostatic, current or heat conduction) has one unknown
// a node and no term that ties a rotor mesh's nodes to the stator's across
// a sliding face: the meshes' potentials would stand apart.
void refuse_rotor_meshes_in_scalar_runs() {
   if (!scalar_potential_run() || calculation.rotor_motion == 0) return;
   stop_named({"STATIC", analysis_card.STATIC}, {"MOTION", analysis_card.MOTION});
}

// The forces of regions come from the element forces of a field: the
// harmonic pass of the nodal forces (POST_FFT -1) has none at its phases
// (the run crashed there), and the field's harmonic pass sums states that
// are no step's, each mesh's in the frame it was sampled in, so that no
// rotor angle turns a rotor mesh's terms right.
void refuse_force_regions_in_harmonic_passes() {
   if (print_out.FORCE_NODAL != 2 || post_file_out.POST_FFT == 0) return;
   if (calculation.TRANSIENT == 0) return;
   if (post_file_out.POST_FFT == -1)
      stop_named({"FORCE_NODAL", print_out.FORCE_NODAL}, {"POST_FFT", post_file_out.POST_FFT});
   if (calculation.rotor_motion == 0) return;
   char regions[96];
   snprintf(regions, sizeof regions, "FORCE_NODAL 2 with POST_FFT %d", post_file_out.POST_FFT);
   stop_combination(regions, NAMED_VALUE("MOTION", analysis_card.MOTION).text);
}

}  // namespace

void refuse_combinations_of_leading_cards() {
   refuse_motion_in_AC();
   refuse_rotor_meshes_in_scalar_runs();
   refuse_force_regions_in_harmonic_passes();
   refuse_temperature_dependent_conductivity_in_static_steps();
   refuse_time_periodic_correction_of_dielectric_runs();
}

// The reduced potential has no term for elements that move or stretch:
// rigid and deforming materials lie in the total-potential region.
void refuse_moving_reduced_potential_regions() {
   if (deformed_mesh == nullptr) return;
   for (int k = 0; k < no_motions; k++) {
      const _DEFORMED_MESH *d = deformed_mesh[k];
      if (d == nullptr) continue;
      refuse_moving_materials_of_reduced_regions(d->rigid_properties, d->no_rigid_properties,
                                                 "RIGID_MAT_IDS");
      refuse_moving_materials_of_reduced_regions(d->deform_properties, d->no_deform_properties,
                                                 "DEFORM_MAT_IDS");
   }
}

namespace {

// The steps of a temperature-dependent potential run renew the matrix and
// the electrodes' own terms; volume charges have no load there.
void refuse_volume_charges_in_temperature_runs() {
   if (!potential_run_with_temperatures()) return;
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].source_type == EPOTVOL_SOURCE)
         stop_named({"EPOTVOL", field_sources.data[k].series_no}, {"TEMP_DEPEND", 1});
}

// Without node unknowns (POTENTIAL 0 or 1) the conductor's potential of a
// steady run lives in the gradient part of A, and the steady rows see a
// gradient of a function that is constant along the lines of motion only
// through the up-wind difference, which vanishes for it: nothing fixes it.
// The solve stalls, and under a tree gauge it ends unconverged on a wrong
// current. A line closes on itself with factor +1 unless the condition is
// anti-periodic and the mesh is not a whole turn; both are known from the
// cards, so the run stops before the mesh is read.
bool closes_on_itself(const _REGULAR_MESH *mesh) {
   const bool anti = cyclics.count > 0 && cyclics.cyclic[0].symmetricity != 0;
   return mesh->no_layers > 0 && (mesh->full_circle || !anti);
}

void refuse_ungauged_steady_conductors() {
   if (regular_meshes == nullptr || calculation.STEADY_CURRENT == 0 ||
       calculation.TRANSIENT != 0 || scalar_potential_run() || Phi_gauge != 1)
      return;
   for (int i = 0; i < regular_meshes->no_meshes; i++) {
      if (!closes_on_itself(&regular_meshes->meshes[i])) continue;
      char where[200];
      snprintf(where, sizeof where,
               "STEADY_CURRENT 1 on regular mesh %d, whose conductor's potential along a closed "
               "line of motion is fixed by nothing (POTENTIAL 2 with PHI_OPTION 1 solves it)",
               i + 1);
      stop_combination(Potential_in_reduced_region != 0 ? "POTENTIAL 1" : "POTENTIAL 0", where);
   }
}

}  // namespace

void refuse_combinations_of_the_model() {
   refuse_volume_charges_in_temperature_runs();
   refuse_ungauged_steady_conductors();
}
