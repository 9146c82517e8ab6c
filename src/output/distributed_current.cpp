// output/distributed_current.cpp
// The current density of the solution at a point, for the current fluxes
// and the Biot-Savart integration. The conductor sources would add their
// own densities; until they are built, reaching their regions stops.
#include "output/distributed_current.h"

#include "io/read_control_input.h"
#include "material/material.h"
#include "mesh/electric_field.h"
#include "mesh/mesh.h"
#include "mesh/volume_domain.h"
#include "source/field_sources.h"
#include "utility/exit.h"

namespace {

// Scans the field sources in order and ends at the first conductor source whose domains hold the
// material; sources of other types are passed over, and an empty list gives false.
bool conductor_source_covers(const _MAT_PROPERTY *material) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &s = field_sources.data[k];
      const auto *domains = static_cast<const _VOLUME_DOMAINS *>(s.field);
      if (s.source_type == ELMCUR_SOURCE || s.source_type == SDEFCOIL_SOURCE ||
          s.source_type == PHICOIL_SOURCE) {
         if (in_domains(domains, material) != nullptr) return true;
      } else if (s.source_type == DCCURR_SOURCE) {
         if (in_domains_DC_current(domains, material) != nullptr) return true;
      }
   }
   return false;
}

// A null sigma rules the material out first. With sigma set, STATIC 1 and STEADY_CURRENT 0 give
// false, while STATIC 0 gives true whatever STEADY_CURRENT is.
bool solution_carries_current(const _MAT_PROPERTY *material) {
   return material->sigma != nullptr &&
          (calculation.STATIC == 0 || calculation.STEADY_CURRENT != 0);
}

}  // namespace

int current_density_of_distributed_type(const _V_ELEMENT *element, double u, double v, double w,
                                        double, double J[3], double *Q) {
   // Cleared before any return, so a caller can sum J and Q without testing the returned kind.
   J[0] = J[1] = J[2] = 0.0;
   *Q = 0.0;
   const _MAT_PROPERTY *material = element->material;
   // Tested ahead of the solution's current, so a conducting material inside a source region stops
   // instead of returning only part of its density.
   if (conductor_source_covers(material)) stop_not_built("the current density of conductor sources");
   if (solution_carries_current(material)) {
      J_and_Q_in_a_v_element(element, u, v, w, J, Q);
      return SOLUTION_CURRENT;
   }
   if (calculation.STATIC != 0 && calculation.static_type == 2)
      stop_not_built("the current density of current-conduction runs");
   return NO_CURRENT;
}

// Applies the same two tests as the density function, but only answers and does not stop the run.
bool in_current_flow_region(const _V_ELEMENT *element) {
   return solution_carries_current(element->material) || conductor_source_covers(element->material);
}
