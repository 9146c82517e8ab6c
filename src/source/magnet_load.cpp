// source/magnet_load.cpp
// The element load of a MAGNET source: per edge j the integral of
// (nu curl N_j) . M over the element, which moves the magnetization to the
// right-hand side of curl nu curl A = curl nu M. The load uses the
// permeability the material's law divides by: the linear permeability, or
// the magnet's own across its direction for a non-linear magnet.
#include "element/element.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "model/mesh.h"
#include "model/volume_domain.h"
#include "source/source_load_vectors.h"
#include "utility/coordinate.h"

namespace {

bool is_magnet_law(MagneticType type) {
   return type == MAGNETIC_MAGNET_NONLINEAR || type == MAGNETIC_T_DEPEND_MAGNET_NONLINEAR;
}

// The magnet records keep their permeability in the same place.
double magnet_permeability(const _MagneticProperty *property) {
   if (property->type == MAGNETIC_MAGNET_NONLINEAR)
      return static_cast<const MagnetNonlinear *>(property->parameter)->MU;
   return static_cast<const _TemperatureDepend_MagnetNonlinear *>(property->parameter)->MU;
}

const _LinearProperty *permeability_of(const _MAT_PROPERTY *material, _LinearProperty *scratch) {
   const _MagneticProperty *property = material->magnetic_property;
   if (!is_magnet_law(property->type))
      return static_cast<const _LinearProperty *>(property->parameter);
   *scratch = _LinearProperty{};
   scratch->kind = 1;
   scratch->value.real = magnet_permeability(property);
   return scratch;
}

bool is_cylindrical(const _COORDINATE *frame) {
   return frame != nullptr && frame->TYPE == COORDINATE_CYLINDRICAL;
}

}   // namespace

void element_load_by_magnetization_type(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain,
                                        _V_ELEMENT *element, double *f, double *) {
   _LinearProperty        magnet_mu;
   const _LinearProperty *mu = permeability_of(domain->material, &magnet_mu);
   double                 M[3];
   const _COORDINATE     *frame = nullptr;
   get_magnetization(element, domain->region, M, &frame);
   const bool position_needed = mu->cylindrical == 1 || is_cylindrical(frame);
   const _V_ELEMENT_TYPE *type = element->type;
   const GAUSSN          *rule = *type->gauss;
   for (int j = 0; j < type->no_edges; j++) f[j] = 0.0;
   V_ELEMENT_SHAPE_FUNCTION s;
   for (int g = 0; g < rule->no_points; g++) {
      const double u = rule->p[0][g], v = rule->p[1][g], w = rule->p[2][g];
      const double weight = Jacobian_and_rotations_struct(element, u, v, w, &s) * rule->w[g];
      double       P[3] = {0.0, 0.0, 0.0}, M_global[3];
      if (position_needed) global_position_in_v_element_struct(element, u, v, w, P, &s);
      global_vector(frame, M, M_global, P);
      for (int j = 0; j < type->no_edges; j++) {
         double nu_curl[3];
         inv_tensor_vector(mu, s.rotations[j], P, nu_curl);
         f[j] += (M_global[0] * nu_curl[0] + M_global[1] * nu_curl[1] + M_global[2] * nu_curl[2]) *
                 weight;
      }
   }
}
