// source/distributed_current_density.cpp
// The current density of a point: a conductor source covering the element
// wins over the element's own eddy current, so the sources are looked at
// first. Their current densities are not built yet; an element they cover
// stops the run rather than report the eddy current in their place.
#include "source/distributed_current_density.h"

#include "io/read_control_input.h"
#include "material/material.h"
#include "mesh/electric_field.h"
#include "mesh/mesh.h"
#include "mesh/volume_domain.h"
#include "source/field_sources.h"
#include "utility/exit.h"

namespace {

bool covered_by_conductor_source(const _MAT_PROPERTY *material) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
      if (domains == nullptr) continue;
      switch (source.source_type) {
         case ELMCUR_SOURCE:
         case SDEFCOIL_SOURCE:
         case PHICOIL_SOURCE:
            if (in_domains(domains, material) != nullptr) return true;
            break;
         case DCCURR_SOURCE:
            if (in_domains_DC_current(domains, material) != nullptr) return true;
            break;
         default: break;
      }
   }
   return false;
}

}  // namespace

int current_density_of_distributed_type(const _V_ELEMENT *element, double u, double v, double w,
                                        double, double J[3], double *Q) {
   J[0] = J[1] = J[2] = 0.0;
   *Q = 0.0;
   const _MAT_PROPERTY *material = element->material;
   if (covered_by_conductor_source(material))
      stop_not_built("the current density of conductor sources");
   if (material->sigma != nullptr &&
       (calculation.STATIC == 0 || calculation.STEADY_CURRENT != 0)) {
      J_and_Q_in_a_v_element(element, u, v, w, J, Q);
      return CURRENT_OF_SOLUTION;
   }
   if (calculation.static_type == 2) stop_not_built("the current density of current-conduction runs");
   return NO_CURRENT;
}
