// material/material_cards.cpp
// The material block: the count card, one MAT card per volume material with
// the sub-cards its values ask for, then the surface materials, the check
// that every id occurs once and the thin-element region. The MAT card's
// values choose the magnetic model; a value the chosen model cannot use
// (a zero permeability where it is inverted, a temperature curve without a
// scalar conductivity to carry it) is refused on the card itself.
#include <cmath>

#include "material/linear_property.h"
#include "material/loss_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/thin_element_region.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"

namespace {
struct MAT_CARD {
   int    id, potential, curve;
   double sigma, mu, packing;   // S/m, relative, iron fraction
   int    anisotropy, iron_loss, sigma_depend_id;
   double eps;                  // relative
};

enum MAGNETIC_MODEL {
   REAL_LINEAR,
   COMPLEX_LINEAR,
   ISOTROPIC_NONLINEAR,
   LAYERED_IRON,
   ANISOTROPIC_NONLINEAR,
   COUPLED_2D_ANISOTROPY,
   T_DEPEND_NONLINEAR,
   JILES_ATHERTON,
   PLAY_MODEL,
};
}  // namespace

// Only NON_LINEAR 1 makes volume materials non-linear; a complex
// permeability needs an AC run that allows one and a linear material.
static MAGNETIC_MODEL magnetic_model_of(const MAT_CARD &c) {
   if (calculation.NON_LINEAR == 1) {
      const double packing = c.packing == 0.0 ? 1.0 : c.packing;
      switch (c.anisotropy) {
         case 0:
            if (c.curve == 0) return REAL_LINEAR;
            return packing == 1.0 ? ISOTROPIC_NONLINEAR : LAYERED_IRON;
         case 1: return ANISOTROPIC_NONLINEAR;
         case 2: return c.curve != 0 ? T_DEPEND_NONLINEAR : REAL_LINEAR;
         case 3: return COUPLED_2D_ANISOTROPY;
         case 4: return JILES_ATHERTON;
         default: return PLAY_MODEL;
      }
   }
   if (calculation.AC == 2 && calculation.NON_LINEAR == 0 &&
       (c.anisotropy == 1 || c.anisotropy == 2))
      return COMPLEX_LINEAR;
   return REAL_LINEAR;
}

static bool mat_card_is_valid(const MAT_CARD &c) {
   const bool as_read = c.id >= 1 && c.potential >= 0 && (c.curve >= 1 || c.mu != 0.0) &&
                        c.anisotropy >= 0 && c.anisotropy <= 5 && c.iron_loss >= 0 &&
                        c.iron_loss <= 2 && c.sigma_depend_id >= 0 && std::isfinite(c.sigma) &&
                        std::isfinite(c.mu) && std::isfinite(c.packing) && std::isfinite(c.eps);
   if (!as_read) return false;
   // The temperature curve's value replaces a scalar conductivity.
   if (c.sigma_depend_id > 0 && c.sigma <= 0.0) return false;
   // A linear material's reluctivity is 1 / MU.
   return magnetic_model_of(c) != REAL_LINEAR || c.mu != 0.0;
}

static MAT_CARD read_mat_card() {
   MAT_CARD c = {};
   ZDLIO::readInputFile(ffile_control_input,
                        "* MAT_ID  *  POTENTIAL * B_H_CURVE_ID * SIGMA * MU  * PACKING *  "
                        "ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n",
                        "%d %d %d %lf %lf %lf %d %d %d %lf", [&] { return mat_card_is_valid(c); },
                        &c.id, &c.potential, &c.curve, &c.sigma, &c.mu, &c.packing, &c.anisotropy,
                        &c.iron_loss, &c.sigma_depend_id, &c.eps);
   return c;
}

// An axis without a curve is linear with its MU, which must not be 0.
static bool is_axis(int curve_id, double mu) {
   return curve_id >= 0 && std::isfinite(mu) && mu >= 0.0 && (curve_id != 0 || mu > 0.0);
}

static void read_anisotropic_nonlinear(AnisotropicNonlinear *a) {
   int    coord_id = 0, x = 0, y = 0, z = 0;
   double mu_x = 0.0, mu_y = 0.0, mu_z = 0.0;
   ZDLIO::readInputFile(
       ffile_control_input,
       "* COORD_ID  * B_H_x(r) * B_H_y(t) * B_H_z * MU_x(r)  * MU_y(t) * MU_z *\n",
       "%d %d %d %d %lf %lf %lf",
       [&] { return coord_id >= 0 && is_axis(x, mu_x) && is_axis(y, mu_y) && is_axis(z, mu_z); },
       &coord_id, &x, &y, &z, &mu_x, &mu_y, &mu_z);
   a->coordinate = coordinate_pointer(coord_id);
   a->B_H_x_id = x;
   a->B_H_y_id = y;
   a->B_H_z_id = z;
   a->MU_x = mu_x * mu0;
   a->MU_y = mu_y * mu0;
   a->MU_z = mu_z * mu0;
}

static void read_coupled_2d_anisotropy(Coupled2DAnisotropy *a) {
   int    coord_id = 0, xy = 0, z = 0;
   double mu_z = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* COORD_ID * B_H_xy * B_H_z * MU_z *\n",
                        "%d %d %d %lf",
                        [&] {
                           return coord_id >= 0 && xy >= 1 && std::isfinite(mu_z) &&
                                  mu_z >= 0.0 && (z != 0 || mu_z > 0.0);
                        },
                        &coord_id, &xy, &z, &mu_z);
   a->coordinate = coordinate_pointer(coord_id);
   a->B_H_xy = xy;
   a->B_H_z_id = z;
   a->MU_z = mu_z * mu0;
}

static _MagneticProperty *make_magnetic_property(const MAT_CARD &c) {
   _MagneticProperty *p;
   switch (magnetic_model_of(c)) {
      case REAL_LINEAR:
         p = create_Magnetic_Property(MAGNETIC_LINEAR);
         read_anisotropy(static_cast<_LinearProperty *>(p->parameter), c.mu * mu0, PERMEABILITY);
         return p;
      case COMPLEX_LINEAR:
         p = create_Magnetic_Property(MAGNETIC_LINEAR);
         read_complex_value(static_cast<_LinearProperty *>(p->parameter), c.anisotropy);
         return p;
      case ISOTROPIC_NONLINEAR:
         p = create_Magnetic_Property(MAGNETIC_ISOTROPIC_NONLINEAR);
         static_cast<IsotropicNonlinear *>(p->parameter)->curve_id = c.curve;
         return p;
      case T_DEPEND_NONLINEAR:
         p = create_Magnetic_Property(MAGNETIC_T_DEPEND_NONLINEAR);
         static_cast<TemparatureDependentNonlinear *>(p->parameter)->curve_id = c.curve;
         return p;
      case ANISOTROPIC_NONLINEAR:
         p = create_Magnetic_Property(MAGNETIC_ANISOTROPIC_NONLINEAR);
         read_anisotropic_nonlinear(static_cast<AnisotropicNonlinear *>(p->parameter));
         return p;
      case COUPLED_2D_ANISOTROPY:
         p = create_Magnetic_Property(MAGNETIC_COUPLED_2D_ANISOTROPY);
         read_coupled_2d_anisotropy(static_cast<Coupled2DAnisotropy *>(p->parameter));
         return p;
      case LAYERED_IRON: stop_not_built("the lamination card of laminated iron");
      case JILES_ATHERTON: stop_not_built("the Jiles-Atherton cards");
      case PLAY_MODEL: stop_not_built("the play-model card");
   }
   return nullptr;
}

static _LinearProperty *new_linear_property(const char *label) {
   return static_cast<_LinearProperty *>(CALLOC(1, sizeof(_LinearProperty), label));
}

static void set_flags(_MAT_PROPERTY *m, const MAT_CARD &c) {
   unsigned flags = m->flags;
   if (c.sigma != 0.0) flags |= MAT_CONDUCTOR | MAT_CURRENT_REGION;
   else flags &= ~(MAT_CONDUCTOR | MAT_CURRENT_REGION);
   unsigned flags2 = m->flags2 & ~MAT_TEMPERATURE_MODE;
   if (c.sigma_depend_id > 0) {
      flags2 |= 1u << 2;   // the conductivity follows the temperature
      m->t_depend_sigma = static_cast<TemperatureDependentSigma *>(
          CALLOC(1, sizeof(TemperatureDependentSigma), "TemperatureDependentSigma"));
      m->t_depend_sigma->id = c.sigma_depend_id;
      m->sigma->value.real = 1.0;   // the temperature code writes the curve's value here
   }
   // Static fields carry no eddy currents: only a steady current flows.
   if (calculation.STATIC != 0 && calculation.STEADY_CURRENT == 0) flags &= ~MAT_CURRENT_REGION;
   const bool magnetic =
       c.mu != 1.0 || c.anisotropy != 0 || (calculation.NON_LINEAR == 1 && c.curve != 0);
   if (magnetic) flags |= MAT_MAGNETIC;
   else flags &= ~MAT_MAGNETIC;
   if (flags & (MAT_CONDUCTOR | MAT_MAGNETIC)) flags |= MAT_FORCE_LISTED;
   else flags &= ~MAT_FORCE_LISTED;
   m->flags = (unsigned char)flags;
   m->flags2 = (unsigned char)flags2;
}

static bool has_displacement_currents() {
   return calculation.displacement_current != 0 || calculation.high_frequency != 0;
}

static void read_mat_property(_MAT_PROPERTY *m) {
   const MAT_CARD c = read_mat_card();
   m->id = c.id;
   m->flags2 = (unsigned char)((m->flags2 & ~MAT_POTENTIAL_REGION) | (c.potential % 4));
   if (has_displacement_currents()) {
      m->eps = nullptr;
      const double e = c.eps * eps0;
      if (e != 0.0) {
         m->eps = new_linear_property("mat_property->eps");
         read_anisotropy(m->eps, e);
      }
   }
   if (c.sigma != 0.0) {
      m->sigma = new_linear_property("mat_property->sigma");
      read_anisotropy(m->sigma, c.sigma);
   }
   m->magnetic_property = make_magnetic_property(c);
   if (c.iron_loss != 0) read_iron_loss_parm(m->magnetic_property, c.iron_loss);
   set_flags(m, c);
}

void read_mat_properties() {
   int no_mats = 0, extend_total = 0, no_smats = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_MAT_IDS *  EXTEND_TOTAL *  NO_SMAT_IDS \n",
                        "%d %d %d",
                        [&] {
                           return no_mats >= 0 && isswitch(extend_total) && no_smats >= 0 &&
                                  ZDLIO::count_cards_ahead(ffile_control_input, no_mats) ==
                                      no_mats;
                        },
                        &no_mats, &extend_total, &no_smats);
   no_mat_properties = no_mats;
   extend_total_potential_region_switch = extend_total;
   no_smat_properties = no_smats;
   mat_properties =
       static_cast<_MAT_PROPERTY *>(CALLOC(no_mats, sizeof(_MAT_PROPERTY), "mat_properties"));
   for (int i = 0; i < no_mats; i++) {
      if (calculation.static_type != 0) stop_not_built("the electric material cards");
      if (calculation.heat_conduction != 0) stop_not_built("the thermal material cards");
      read_mat_property(&mat_properties[i]);
   }
   if (no_smats > 0) stop_not_built("the surface material cards");
   check_mat_property_ids();
   if (thin_element_calculation != 0.0) read_thin_element_region();
}
