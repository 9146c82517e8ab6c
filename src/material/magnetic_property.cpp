// material/magnetic_property.cpp
// The magnetic property factory with the slot table of every kind, the
// operations of the linear and the isotropic non-linear laws, the fixed-point
// residual and the user-defined hook. The other kinds' laws live with their
// models; until a model is built its slots stop the run when called, so a
// material never evaluates a law that is not there.
#include "material/magnetic_property.h"

#include "material/magnet_non_linear.h"

#include <cstddef>

#include "element/element_geometry.h"
#include "material/anisotropic_iron.h"
#include "material/bh_curve.h"
#include "material/bh_curve2D.h"
#include "material/jiles_atherton.h"
#include "material/layered_iron.h"
#include "material/linear_property.h"
#include "material/magnet_non_linear.h"
#include "material/magnetization.h"
#include "material/play_model_material.h"
#include "material/point_position.h"
#include "material/t_depend_bh_curve.h"
#include "material/material.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/volume_domain.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"

// The pointer comes back untyped, so the caller must be an operation of the material's own kind:
// the cast it makes is right only because the factory paired that operation with that record. The
// element's material must already have its magnetic property.
static inline const void *parameter_of(const _V_ELEMENT *element) {
   return element->material->magnetic_property->parameter;
}

// ---- type 0: linear ------------------------------------------------------------


// B - sum of amplitude x M over the magnet regions of the element's material.
static void subtract_magnetization(const _V_ELEMENT *element, POINT_POSITION *point, double *B) {
   // Contributions add up: a material listed under several magnet sources, or in several domains
   // of one source, loses the sum of them all from B. Domains are matched by the material's
   // address, not by its id.
   const _MAT_PROPERTY *material = element->material;
   for (int s = 0; s < field_sources.no_field_sources; s++) {
      const _FIELD_SOURCE *source = &field_sources.data[s];
      // This test must come before the cast below, because the field is read as a volume domain
      // list only for a magnet source.
      if (source->source_type != MAGNET_SOURCE) continue;
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source->field);
      for (int d = 0; d < domains->count; d++) {
         if (domains->domains[d].material != material) continue;
         double             M[3], M_global[3];
         const _COORDINATE *frame = nullptr;
         get_magnetization(element, domains->domains[d].region, M, &frame);
         // M is a local copy, so scaling it leaves the region's stored magnetization untouched for
         // other threads and later calls.
         for (int c = 0; c < 3; c++) M[c] *= source->amplitude;
         // In a cylindrical frame the radial and tangential directions turn with the angle, so the
         // turn to global components needs the point's position. Other frames get null and the
         // position is not asked for.
         const bool cylindrical = frame != nullptr && frame->TYPE == COORDINATE_CYLINDRICAL;
         global_vector(frame, M, M_global, cylindrical ? point->get() : nullptr);
         for (int c = 0; c < 3; c++) B[c] -= M_global[c];
      }
   }
}

// Solves B = mu H + M for H. With B = 0.8 T along a magnet of M = 1.2 T and amplitude 1, B_free is
// -0.4 T, so H points against the magnetization, as in a magnet working below its remanence.
static void H_and_energy_MagneticLinear(const double *B, const _V_ELEMENT *element, double x,
                                        double y, double z, double *H, double *coenergy,
                                        double * /*energy*/) {
   const _LinearProperty *mu = static_cast<const _LinearProperty *>(parameter_of(element));
   POINT_POSITION         point = point_of(element, x, y, z);
   // B is the caller's input and must stay as it is, so the magnetization is taken off a copy.
   double                 B_free[3] = {B[0], B[1], B[2]};
   // Other materials skip the walk over all field sources, which would otherwise run at each
   // evaluation.
   if (element->material->source_type == 2) subtract_magnetization(element, &point, B_free);
   inv_tensor_vector(mu, B_free, mu->cylindrical == 1 ? point.get() : nullptr, H);
   *coenergy = 0.5 * (B[0] * H[0] + B[1] * H[1] + B[2] * H[2]);
}

// ---- type 1: isotropic non-linear -------------------------------------------------

static inline const B_H_CURVE *curve_of(const _V_ELEMENT *element) {
   // The curve shares its storage with the card's curve id, so this may be called only after the
   // curve block has bound the material. Before that the bytes hold an integer, not an address.
   return static_cast<const IsotropicNonlinear *>(parameter_of(element))->curve;
}

// The local coordinates go unused: one curve serves all directions and the law has no frame to
// turn with position.
static void H_and_dHdB_IsotropicNonlinear(const double *B, const _V_ELEMENT *element, double,
                                          double, double, double *H, double (*dHdB)[3]) {
   H_and_dHdB(curve_of(element), B, H, dHdB);
}

// Gives one reluctivity per axis instead of the 3x3 derivative, for the fixed-point iteration that
// multiplies nu by B.
static void H_and_nu_IsotropicNonlinear(const double *B, const _V_ELEMENT *element, double,
                                        double, double, double *H, double *nu) {
   H_and_nu(curve_of(element), B, H, nu);
}

static void H_and_energy_IsotropicNonlinear(const double *B, const _V_ELEMENT *element, double,
                                            double, double, double *H, double *coenergy,
                                            double *) {
   H_and_energy(curve_of(element), B, H, coenergy);
}

// ---- the kind table ------------------------------------------------------------

namespace {
// One row of the factory's table: the size and label for allocating the parameter record, and the
// operations copied into the property. A null operation means the kind does not offer it.
struct _MAGNETIC_KIND {
   size_t       parameter_size;
   const char  *label;
   H_AND_DHDB   H_and_dHdB;
   H_AND_NU     H_and_nu;       // with H_and_dHdB: method 1 keeps this one, others that one
   H_AND_ENERGY H_and_energy;
};
}  // namespace

// The type number is the index, so the rows must stay in the order of the MagneticType values: a
// row out of place would pair a law with another kind's record. The linear row offers only
// H_and_energy.
static const _MAGNETIC_KIND magnetic_kinds[] = {
   {sizeof(_LinearProperty), "LinearProperty", nullptr, nullptr, H_and_energy_MagneticLinear},
   {sizeof(IsotropicNonlinear), "IsotropicNonlinear", H_and_dHdB_IsotropicNonlinear,
    H_and_nu_IsotropicNonlinear, H_and_energy_IsotropicNonlinear},
   {sizeof(_PackedLayers), "PackedLayers", H_and_dHdB_layered_iron, nullptr,
    H_and_energy_layered_iron},
   {sizeof(AnisotropicNonlinear), "AnisotropicNonlinear", H_and_dHdB_anisotropic_nonlinear,
    nullptr, H_and_energy_anisotropic_nonlinear},
   {sizeof(Coupled2DAnisotropy), "Coupled2DAnisotropy", H_and_dHdB_coupled2DAnisotropy,
    H_and_nu_coupled2D, H_and_energy_coupled2DAnisotropy},
   {sizeof(TemparatureDependentNonlinear), "TemparatureDependentNonlinear",
    H_and_dHdB_TemparatureDependentNonlinear, nullptr, H_and_energy_TemparatureDependentNonlinear},
   {sizeof(J_A_2D_parameter), "J_A_2D_parameter", J_A_H_and_dHdB, nullptr, J_A_H_and_energy},
   {sizeof(PlayModel2DParameter), "PlayModel2DParameter", playModelH_and_dHdB, nullptr,
    playModelH_and_energy},
   {sizeof(MagnetNonlinear), "MagnetNonlinear", Magnet_nonlinear_H_and_dHdB, nullptr,
    Magnet_nonlinear_H_and_energy},
   // The magnet law blends the curves that bracket the element's temperature.
   {sizeof(_TemperatureDepend_MagnetNonlinear), "TemperatureaDepend_MagnetNonlinear",
    Magnet_nonlinear_H_and_dHdB, nullptr, Magnet_nonlinear_H_and_energy},
};

// Counted from the table, so a new row widens the accepted range by itself. With rows 0 to 9 the
// count is 10, and type 10 is refused.
static const int no_magnetic_kinds = sizeof magnetic_kinds / sizeof magnetic_kinds[0];

_MagneticProperty *create_Magnetic_Property(MagneticType type) {
   if (type < 0 || type >= no_magnetic_kinds) {
      error_message("MagneticProperty type %d is not allowed\n", type);
      EXIT(1);
   }
   // Safe as an index only after the range check above, which also catches negative types.
   const _MAGNETIC_KIND &kind = magnetic_kinds[type];
   _MagneticProperty    *property =
       static_cast<_MagneticProperty *>(CALLOC(1, sizeof(_MagneticProperty), "MagneticProperty"));
   property->type = type;
   // The record starts zeroed, so its pointers are null and its numbers 0 until the card reader
   // fills it. The loss coefficients of the property start null in the same way.
   property->parameter = CALLOC(1, kind.parameter_size, kind.label);
   property->H_and_dHdB = kind.H_and_dHdB;
   property->H_and_nu = kind.H_and_nu;
   property->H_and_energy = kind.H_and_energy;
   // The fixed point with a reluctivity calls H_and_nu; every other method
   // calls H_and_dHdB. A kind offers one of the two, fixed here.
   if (kind.H_and_nu != nullptr) {
      // Only kinds with both operations get here, types 1 and 4. Type 2 under method 1, for
      // instance, has no H_and_nu and so keeps its H_and_dHdB.
      if (non_linear_method() == 1) property->H_and_dHdB = nullptr;
      else property->H_and_nu = nullptr;
   }
   return property;
}

// What a linear value owns beyond its record.
static void free_linear_value(_LinearProperty *linear) {
   // The value is a union, so kind and anisotropy must be read to know which member holds an owned
   // pointer. A value of kind 1 without anisotropy matches no branch, as it has nothing to
   // release.
   if (linear->kind == 1 && linear->anisotropy != 0) FREE(&linear->value.tensor, "LinearAnisotropy");
   else if (linear->kind == 2 && linear->anisotropy == 0) FREE(&linear->value.complex_value, "Complex");
   else if (linear->kind == 2) FREE(&linear->value.complex_tensor, "ComplexLinearAnisotropy");
}

// Null is accepted and gives null. The caller's own pointer is not cleared, since the property is
// passed by value, so it must be replaced after the call.
LOSS_PROPERTY *free_Magnetic_Property(_MagneticProperty *property) {
   if (property == nullptr) return nullptr;
   // Taken out first, because the property that holds it is released below. The caller becomes
   // responsible for it.
   LOSS_PROPERTY *loss = property->loss_property;
   // What the linear value owns must go before its record, which holds the only pointers to it
   // here. For other kinds just the record is released, not the curves it points to.
   if (property->type == MAGNETIC_LINEAR && property->parameter != nullptr)
      free_linear_value(static_cast<_LinearProperty *>(property->parameter));
   FREE(&property->parameter, "parameter");
   FREE(&property, "MagneticProperty");
   return loss;
}

// G is what remains of H beyond the linear part, so H = nu B + G holds on each axis. With H = 1000
// A/m, nu = 800 m/H and B = 1.5 T, G is -200 A/m; it is zero where nu B already equals H.
void calculate_G_of_fixed_point(MagneticType /*type*/, const double *B, const double *H,
                                const double *nu, double *G) {
   for (int c = 0; c < 3; c++) G[c] = H[c] - nu[c] * B[c];
}

// ---- the user-defined hook ------------------------------------------------------

static _ELEMENT_QUANTITIES *user_defined_quantities = nullptr;

// The material must already have a magnetic property. Only its parameter pointer changes here; the
// type and the three operations stay as they were.
_USER_DEFINED_MAGNETIC_PROPERTY *set_user_defined_magnetic_property(_MAT_PROPERTY *material) {
   _USER_DEFINED_MAGNETIC_PROPERTY *hook = static_cast<_USER_DEFINED_MAGNETIC_PROPERTY *>(
       CALLOC(1, sizeof(_USER_DEFINED_MAGNETIC_PROPERTY), "USER_DEFINED_MAGNETIC_PROPERTY"));
   // The hook starts with the built-in function, so the pointer is callable before a user's own
   // law is put in its place.
   hook->get_H_and_dHdB = get_H_and_dHdB;
   material->magnetic_property->parameter = hook;
   return hook;
}

// H and dHdB keep whatever the caller had in them, so they need values before the call.
void get_H_and_dHdB(_USER_DEFINED_MAGNETIC_PROPERTY *, _ELEMENT_QUANTITIES *, double *, double *,
                    double (*)[3]) {}

void allocate_user_defined_element_quantities() {}

void free_user_defined_element_quantities() {
   FREE(&user_defined_quantities, "user_defined_quantities");
}
