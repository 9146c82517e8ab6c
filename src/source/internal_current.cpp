// source/internal_current.cpp
// ELMCUR sources: every element of a region carries its current from one
// local face to another. Its edge values of the current vector potential T
// come from the kind's unit-current table times the element's through
// current; J = curl T is free of divergence in every element, and what
// enters through the entry face leaves through the exit face.
#include <cmath>
#include <cstdio>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/material.h"
#include "mesh/surface_element.h"
#include "mesh/surface_geometry.h"
#include "model/mesh.h"
#include "model/volume_domain.h"
#include "settings/solver_settings.h"
#include "source/conductor_sources.h"
#include "source/field_sources.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

bool valid_region_card(int mat_id, int in_surface, int out_surface, double current,
                       double sigma, int cal_je) {
   return mat_id > 0 && in_surface >= 1 && in_surface <= 6 && out_surface >= 1 &&
          out_surface <= 6 && std::isfinite(current) && sigma >= 0.0 && std::isfinite(sigma) &&
          (cal_je == 0 || cal_je == 1);
}

// The region's series, for the message of an element that cannot carry it.
int series_of_region(const _INTERNAL_CURRENT_REGION *region) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != ELMCUR_SOURCE || source.field == nullptr) continue;
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
      for (int d = 0; d < domains->count; d++)
         if (domains->domains[d].data == region) return source.series_no;
   }
   return 0;
}

void check_element_carries(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *element) {
   const _V_ELEMENT_TYPE *type = element->type;
   const bool             has_face = region->in_surface <= type->no_faces;
   if (type->ELMCUR_T_potential != nullptr && (region->option != 1 || has_face)) return;
   error_message(" *** Error in ELMCUR( %d-th series): element %d cannot carry the current\n",
                 series_of_region(region), element->number);
   EXIT(1);
}

double entry_face_area(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *element) {
   _NODE     *face_nodes[MAX_S_NODES];
   _S_ELEMENT face = {};
   face.type = set_surface_nodes(element, region->in_surface - 1, 0, FACE_OUTWARD, face_nodes);
   face.nodes = face_nodes;
   return area_of_surface_element(&face);
}

}   // namespace

void read_internal_current(_FIELD_SOURCE *source, int no_mat_ids, int option) {
   _FFILE          *input = ffile_control_input;
   _VOLUME_DOMAINS *domains =
       static_cast<_VOLUME_DOMAINS *>(CALLOC(1, sizeof(_VOLUME_DOMAINS), "internal_current"));
   domains->count = no_mat_ids;
   domains->domains = static_cast<_VOLUME_DOMAIN *>(
       CALLOC((size_t)no_mat_ids, sizeof(_VOLUME_DOMAIN), "domainss"));
   _INTERNAL_CURRENT_REGION *regions = static_cast<_INTERNAL_CURRENT_REGION *>(
       CALLOC((size_t)no_mat_ids, sizeof(_INTERNAL_CURRENT_REGION), "regions"));
   source->field = domains;
   source->has_sigma = 0;
   if (ZDLIO::checkfout_ != nullptr)
      fputs("* MAT_ID  * IN_SURFACE  * OUT_SURFACE  *  CURRENT *    SIGMA  * CAL_Je *\n",
            ZDLIO::checkfout_);
   for (int k = 0; k < no_mat_ids; k++) {
      int    mat_id = 0, in_surface = 0, out_surface = 0, cal_je = 0;
      double current = 0.0, sigma = 0.0;
      ZDLIO::readInputFile(
          input, "", "%d %d %d %lf %lf %d",
          [&] { return valid_region_card(mat_id, in_surface, out_surface, current, sigma, cal_je); },
          &mat_id, &in_surface, &out_surface, &current, &sigma, &cal_je);
      _VOLUME_DOMAIN *domain = &domains->domains[k];
      domain->material = get_mat_property_ptr(mat_id);
      regions[k] = _INTERNAL_CURRENT_REGION{in_surface, out_surface, current, sigma, option};
      domain->data = &regions[k];
      if (sigma != 0.0) source->has_sigma = 1;
      source->joule_loss = 0.0;
      remove_conductivity_for_source(domain->material, cal_je, "ELMCUR");
   }
}

double get_through_current(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *element,
                           double scale) {
   check_element_carries(region, element);
   double s = scale * region->current;
   if (region->option == 1) s *= entry_face_area(region, element);
   return s;
}

void T_potential_of_internal_current(const _INTERNAL_CURRENT_REGION *region,
                                     const _V_ELEMENT *element, double scale, double *T) {
   const double s = get_through_current(region, element, scale);
   element->type->ELMCUR_T_potential(region->in_surface, region->out_surface, T);
   for (int k = 0; k < element->type->no_edges; k++) T[k] *= s;
}

void ELMCUR_current_density(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, double amplitude,
                            _V_ELEMENT *element, double u, double v, double w, double *T,
                            double *J, double *loss_density, int regularize) {
   const _INTERNAL_CURRENT_REGION *region =
       static_cast<const _INTERNAL_CURRENT_REGION *>(domain->data);
   Jacobian_and_rotations(element, u, v, w, rotations);
   J[0] = J[1] = J[2] = 0.0;
   for (int e = 0; e < element->type->no_edges; e++)
      for (int c = 0; c < 3; c++) J[c] += T[e] * rotations[e][c];
   if (regularize != 0 && cg_iteration->regularization != 0)
      regularization_current(source, element, u, v, w, 1.0, J);
   for (int c = 0; c < 3; c++) J[c] *= amplitude;
   *loss_density =
       region->sigma != 0.0 ? (J[0] * J[0] + J[1] * J[1] + J[2] * J[2]) / region->sigma : 0.0;
}

double ELMCUR_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *element,
                                double *T) {
   const _INTERNAL_CURRENT_REGION *region =
       static_cast<const _INTERNAL_CURRENT_REGION *>(domain->data);
   T_potential_of_internal_current(region, element, 1.0, T);
   return region->sigma;
}

void fill_conductor_source_operations() {
   ELMCUR_FUNC.current_density = ELMCUR_current_density;
   SDEFCOIL_FUNC.current_density = SDEFCOIL_current_density;
   PHICOIL_FUNC.current_density = PHICOIL_current_density;
   DCCURR_FUNC.current_density = DC_current_current_density;
}
