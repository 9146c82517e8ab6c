// output/magnetization_post.cpp
// The per-element values of the "magnetization" post file, chosen by its
// MAGNETIZATION setting: B - mu0 H, H, the energy terms or the diagonal of
// dH/dB, from the present solution through the material's own law. With
// MAT_POINTS on, the law is evaluated at every Gauss point and the values
// are averaged, by volume for the field and energy values and plainly for
// the derivative; otherwise once at the element centre.
#include <cmath>

#include "element/element.h"
#include "element/element_geometry.h"
#include "material/linear_property.h"
#include "material/magnet_non_linear.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "material/t_depend_magnet.h"
#include "mesh/flux_density.h"
#include "model/mesh.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "utility/coordinate.h"
#include "utility/exit.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double NO_REMANENCE = 1e-9;   // T

double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The law at one point of the element: B from the solution, H and the two
// energy outputs of the material.
struct _LAW_POINT {
   const _V_ELEMENT *element;
   double            local[3];
   double            B[3], H[3], w1, w2;
};

_LAW_POINT law_at(const _V_ELEMENT *e, double u, double v, double w) {
   _LAW_POINT p = {e, {u, v, w}, {0, 0, 0}, {0, 0, 0}, 0.0, 0.0};
   B_in_a_v_element(e, u, v, w, p.B);
   e->material->magnetic_property->H_and_energy(p.B, e, u, v, w, p.H, &p.w1, &p.w2);
   return p;
}

void magnetization_value(const _LAW_POINT &p, double out[3]) {
   for (int c = 0; c < 3; c++) out[c] = p.B[c] - MU0 * p.H[c];
}

void field_value(const _LAW_POINT &p, double out[3]) {
   for (int c = 0; c < 3; c++) out[c] = p.H[c];
}

// Co-energy, energy and B.H/2; the play model gives its second energy
// output in the first place.
void energy_values(const _LAW_POINT &p, double out[3]) {
   const double BH = dot(p.B, p.H);
   out[0] = p.element->material->magnetic_property->type == MAGNETIC_PLAY_MODEL ? p.w2 : BH - p.w1;
   out[1] = p.w1;
   out[2] = 0.5 * BH;
}

void reluctivity_diagonal(const _LAW_POINT &p, double out[3]) {
   const _MagneticProperty *law = p.element->material->magnetic_property;
   out[0] = out[1] = out[2] = 0.0;
   if (law->type == MAGNETIC_LINEAR) return;
   double H[3], dHdB[3][3];
   law->H_and_dHdB(p.B, p.element, p.local[0], p.local[1], p.local[2], H, dHdB);
   for (int c = 0; c < 3; c++) out[c] = dHdB[c][c];
}

// The remanence a magnet's point is measured against, global components,
// and the part of it lost for good: a magnet's own magnetization turned at
// the point, with the loss of the memory record the law has just used; for
// a linear magnetized material B - mu H with its scalar permeability (mu0
// where the permeability is no scalar), which loses nothing.
void remanence_at(const _LAW_POINT &p, double V[3], double *loss) {
   const _MagneticProperty *law = p.element->material->magnetic_property;
   *loss = 0.0;
   if (law->type == MAGNETIC_MAGNET_NONLINEAR || law->type == MAGNETIC_T_DEPEND_MAGNET_NONLINEAR) {
      const _MAGNETIZED_REGION *region =
          law->type == MAGNETIC_MAGNET_NONLINEAR
              ? static_cast<const MagnetNonlinear *>(law->parameter)->region
              : static_cast<const _TemperatureDepend_MagnetNonlinear *>(law->parameter)->region;
      const int type =
          law->type == MAGNETIC_MAGNET_NONLINEAR
              ? static_cast<const MagnetNonlinear *>(law->parameter)->TYPE
              : static_cast<const _TemperatureDepend_MagnetNonlinear *>(law->parameter)->TYPE;
      double             M[3], position[3];
      const _COORDINATE *frame = nullptr;
      get_magnetization(p.element, region, M, &frame);
      // A magnet whose curves follow its temperature: the remanence there.
      if (law->type == MAGNETIC_T_DEPEND_MAGNET_NONLINEAR) get_magnetization_at_a_temp(p.element, region, M);
      V_ELEMENT_SHAPE_FUNCTION s;
      global_position_in_v_element_struct(p.element, p.local[0], p.local[1], p.local[2], position, &s);
      global_vector(frame, M, V, position);
      const _MAGNET_MEMORY *record = type == 1 ? get_Magnet_nonlinear_memory0() : nullptr;
      if (record != nullptr) *loss = record->dBr;
      return;
   }
   const _LinearProperty *linear =
       law->type == MAGNETIC_LINEAR ? static_cast<const _LinearProperty *>(law->parameter) : nullptr;
   const double mu = linear != nullptr && linear->kind == 1 && linear->anisotropy == 0
                         ? linear->value.real
                         : MU0;
   for (int c = 0; c < 3; c++) V[c] = p.B[c] - mu * p.H[c];
}

// Demagnetization ratio, permeance coefficient and remanence-loss ratio.
void demagnetization_values(const _LAW_POINT &p, double out[3]) {
   double V[3], loss = 0.0;
   remanence_at(p, V, &loss);
   const double V2 = dot(V, V), BV = dot(p.B, V), HV = dot(p.H, V);
   // No remanence (a region magnetized by 0, whose B - mu H is rounding
   // alone), or no field along it: no ratio to give, and 0 keeps the
   // element out of the file.
   if (V2 <= NO_REMANENCE * NO_REMANENCE) {
      out[0] = out[1] = out[2] = 0.0;
      return;
   }
   out[0] = (V2 - BV) / V2;
   out[1] = HV == 0.0 ? 0.0 : -BV / (HV * MU0);
   out[2] = loss / std::sqrt(V2);
}

struct _MAGNETIZATION_KIND {
   int  setting;
   void (*value)(const _LAW_POINT &, double out[3]);
   bool by_volume;   // Gauss-point values weighted by volume, else a plain mean
};

const _MAGNETIZATION_KIND magnetization_kinds[] = {
   {1, magnetization_value, true},
   {-1, field_value, true},
   {2, demagnetization_values, false},
   {3, energy_values, true},
   {4, reluctivity_diagonal, false},
};

const _MAGNETIZATION_KIND *kind_of(int setting) {
   for (const _MAGNETIZATION_KIND &k : magnetization_kinds)
      if (k.setting == setting) return &k;
   return nullptr;
}

void average_over_gauss_points(const _V_ELEMENT *e, const _MAGNETIZATION_KIND &kind, double out[3]) {
   const GAUSSN *rule = *e->type->gauss;
   double        total_weight = 0.0;
   for (int g = 0; g < rule->no_points; g++) {
      const double u = rule->p[0][g], v = rule->p[1][g], w = rule->p[2][g];
      V_ELEMENT_SHAPE_FUNCTION s;
      const double weight = kind.by_volume ? v_jacobian_struct(e, u, v, w, &s) * rule->w[g] : 1.0;
      double       value[3];
      kind.value(law_at(e, u, v, w), value);
      for (int c = 0; c < 3; c++) out[c] += value[c] * weight;
      total_weight += weight;
   }
   const double scale = kind.by_volume ? e->volume : total_weight;
   for (int c = 0; c < 3; c++) out[c] /= scale;
}

void magnetization_by_setting(const _V_ELEMENT *e, double out[3]) {
   const int setting = post_file_out.MAGNETIZATION;
   out[0] = out[1] = out[2] = 0.0;
   const _MAGNETIZATION_KIND *kind = kind_of(setting);
   if (kind == nullptr) return;
   if (setting == 2 && e->material->source_type != 2) return;
   if (use_mat_property_at_gauss_points != 0) {
      average_over_gauss_points(e, *kind, out);
      return;
   }
   const double *c = e->type->center;
   kind->value(law_at(e, c[0], c[1], c[2]), out);
}

}   // namespace

void (*element_magnetization)(const _V_ELEMENT *, double M[3]) = magnetization_by_setting;

void demagnetization_indicators(const _V_ELEMENT *element, double out[3]) {
   out[0] = out[1] = out[2] = 0.0;
   const _MAGNETIZATION_KIND *kind = kind_of(2);
   if (use_mat_property_at_gauss_points != 0) {
      average_over_gauss_points(element, *kind, out);
      return;
   }
   const double *c = element->type->center;
   kind->value(law_at(element, c[0], c[1], c[2]), out);
}
