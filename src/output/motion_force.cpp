// output/motion_force.cpp
// The force region of a system is made from its material ids when the
// time stepping starts, for the mesh arrays the steps walk; the step ends
// free it, so that post-processing on the whole mesh never sees it.
#include "output/motion_force.h"

#include "material/material.h"
#include "mesh/field_values.h"
#include "motion/dynamic_motion.h"
#include "motion/motion.h"
#include "output/force_J_B.h"
#include "output/nodal_force_region.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"

static void make_region(_DYNAMIC_MOTION *d) {
   _NODAL_FORCE_REGION *region = static_cast<_NODAL_FORCE_REGION *>(
       CALLOC(1, sizeof(_NODAL_FORCE_REGION), "dynamic->region"));
   region->no_mats = d->no_mat_ids;
   region->mats = static_cast<_REGION_MAT *>(
       CALLOC((unsigned long)d->no_mat_ids, sizeof(_REGION_MAT), "dynamic->region->mats"));
   for (int k = 0; k < d->no_mat_ids; k++)
      region->mats[k].material = get_mat_property_ptr(d->mat_ids[k]);
   set_nodal_force_integration_region(region);
   d->region = region;
}

void set_motion_force_regions() {
   free_motion_force_regions();
   for (int k = 0; k < no_dynamic_motions; k++)
      if (dynamic_motions[k]->motion_type == FORCE_ON_REGION) make_region(dynamic_motions[k]);
}

void free_motion_force_regions() {
   for (int k = 0; k < no_dynamic_motions; k++) {
      _DYNAMIC_MOTION *d = dynamic_motions[k];
      if (d->region == nullptr) continue;
      free_a_nodal_force_region(d->region, 1);
      FREE(&d->region, "dynamic->region");
   }
}

// (T - o x F) . k: the torque about the axis through o along k.
static double torque_about_axis(const double F[3], const double T[3], const _COORDINATE *axis) {
   const _COORDINATE *c = axis != nullptr ? axis : &GLOBAL_COORD;
   const double o[3] = {c->X0, c->Y0, c->Z0};
   const double oxF[3] = {o[1] * F[2] - o[2] * F[1], o[2] * F[0] - o[0] * F[2],
                          o[0] * F[1] - o[1] * F[0]};
   double t = 0.0;
   for (int i = 0; i < 3; i++) t += (T[i] - oxF[i]) * c->EZ[i];
   return t;
}

void magnetic_force_in_motion_region(_DYNAMIC_MOTION *d, double *sol) {
   solution = sol;
   double F[3] = {0.0, 0.0, 0.0}, T[3] = {0.0, 0.0, 0.0};
   if (d->motion_type == FORCE_ON_REGION) {
      if (d->region == nullptr) make_region(d);
      calculate_force_in_a_region(d->region, F, T);
   } else if (d->force_type == NODAL_FORCE) {
      calculate_force_in_rotor(F, T);
   } else {
      calculate_force_J_B_in_rotor(F, T);
   }
   double value = 0.0;
   switch (d->direction) {
   case MOTION_X: value = F[0]; break;
   case MOTION_Y: value = F[1]; break;
   case MOTION_Z: value = F[2]; break;
   case MOTION_ROTATION: value = torque_about_axis(F, T, d->axis); break;
   default: value = 0.0;
   }
   d->force = value * d->region_factor;
}
