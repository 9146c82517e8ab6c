// source/magnet_load.cpp
// The element load of a MAGNET source: per edge j the integral of
// (nu curl N_j) . M over the element, which moves the magnetization to the
// right-hand side of curl nu curl A = curl nu M. The load uses the
// permeability the material's law divides by: the linear permeability, or
// the magnet's own across its direction for a non-linear magnet.
#include <vector>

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

// nu M in the global frame at the point P (read only for a cylindrical
// frame or permeability): nu is symmetric, so (nu c_j) . M = c_j . (nu M)
// and one product serves every edge.
void nu_M_at(const _LinearProperty *mu, const _COORDINATE *frame, const double M[3],
             const double P[3], double nu_M[3]) {
   double M_global[3];
   global_vector(frame, M, M_global, P);
   inv_tensor_vector(mu, M_global, P, nu_M);
}

// The kind's local gradients and its edge curls on the reference element
// (inverse Jacobian I) at the points of a rule: the same for all its
// elements. With them det J curl N_j = J curl_ref N_j costs the Jacobian
// alone, not its inverse and the global curls.
struct _REFERENCE_POINTS {
   const GAUSSN       *rule = nullptr;
   std::vector<double> dN;      // point, node, local axis
   std::vector<double> curls;   // point, edge, local axis
};

void fill_reference_points(const _V_ELEMENT_TYPE *type, const GAUSSN *rule, _REFERENCE_POINTS *t) {
   const double I[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   t->dN.assign((size_t)rule->no_points * type->no_nodes * 3, 0.0);
   t->curls.assign((size_t)rule->no_points * type->no_edges * 3, 0.0);
   for (int g = 0; g < rule->no_points; g++) {
      const double u = rule->p[0][g], v = rule->p[1][g], w = rule->p[2][g];
      type->local_gradients_fn(u, v, w, (double(*)[3])&t->dN[(size_t)g * type->no_nodes * 3]);
      type->rotations_fn(u, v, w, I, (double(*)[3])&t->curls[(size_t)g * type->no_edges * 3]);
   }
   t->rule = rule;
}

// Made at the first element of each kind; the load pass runs on one
// thread, the lock keeps a second one from building a table half read.
const _REFERENCE_POINTS *reference_points(const _V_ELEMENT_TYPE *type, const GAUSSN *rule) {
   static _REFERENCE_POINTS tables[MAX_ELEMENT_TYPES];
   _REFERENCE_POINTS       *t = &tables[type->id];
#pragma omp critical(magnet_reference_points)
   if (t->rule != rule) fill_reference_points(type, rule, t);
   return t;
}

// f_j = sum of w_g curl_ref_j . (J_g^T nu M) for a nu M the same at every point.
void load_of_uniform(const _V_ELEMENT *element, const double nu_M[3], double *f) {
   const _V_ELEMENT_TYPE   *type = element->type;
   const GAUSSN            *rule = *type->gauss;
   const _REFERENCE_POINTS *t = reference_points(type, rule);
   for (int g = 0; g < rule->no_points; g++) {
      const double *dN = &t->dN[(size_t)g * type->no_nodes * 3];
      double        q[3] = {0.0, 0.0, 0.0};   // J^T nu M, J[c][a] = d x_c / d xi_a
      for (int i = 0; i < type->no_nodes; i++) {
         const _NODE *n = element->nodes[i];
         const double x_dot = n->x * nu_M[0] + n->y * nu_M[1] + n->z * nu_M[2];
         for (int a = 0; a < 3; a++) q[a] += x_dot * dN[3 * i + a];
      }
      const double *curls = &t->curls[(size_t)g * type->no_edges * 3];
      for (int j = 0; j < type->no_edges; j++) {
         const double *c = curls + 3 * j;
         f[j] += (c[0] * q[0] + c[1] * q[1] + c[2] * q[2]) * rule->w[g];
      }
   }
}

// The general form: nu M anew at each point's position.
void load_of_varying(const _V_ELEMENT *element, const _LinearProperty *mu, const _COORDINATE *frame,
                     const double M[3], double *f) {
   const _V_ELEMENT_TYPE   *type = element->type;
   const GAUSSN            *rule = *type->gauss;
   V_ELEMENT_SHAPE_FUNCTION s;
   for (int g = 0; g < rule->no_points; g++) {
      const double u = rule->p[0][g], v = rule->p[1][g], w = rule->p[2][g];
      const double weight = Jacobian_and_rotations_struct(element, u, v, w, &s) * rule->w[g];
      double       P[3], nu_M[3];
      global_position_in_v_element_struct(element, u, v, w, P, &s);
      nu_M_at(mu, frame, M, P, nu_M);
      for (int j = 0; j < type->no_edges; j++) {
         const double *c = s.rotations[j];
         f[j] += (c[0] * nu_M[0] + c[1] * nu_M[1] + c[2] * nu_M[2]) * weight;
      }
   }
}

}   // namespace

void element_load_by_magnetization_type(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain,
                                        _V_ELEMENT *element, double *f, double *) {
   _LinearProperty        magnet_mu;
   const _LinearProperty *mu = permeability_of(domain->material, &magnet_mu);
   double                 M[3];
   const _COORDINATE     *frame = nullptr;
   get_magnetization(element, domain->region, M, &frame);
   for (int j = 0; j < element->type->no_edges; j++) f[j] = 0.0;
   if (mu->cylindrical == 1 || is_cylindrical(frame)) {
      load_of_varying(element, mu, frame, M, f);
      return;
   }
   const double origin[3] = {0.0, 0.0, 0.0};
   double       nu_M[3];
   nu_M_at(mu, frame, M, origin, nu_M);
   load_of_uniform(element, nu_M, f);
}
