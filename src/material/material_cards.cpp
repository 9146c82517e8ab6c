// material/material_cards.cpp
// The material block: the count card, one MAT card per volume material with
// the sub-cards its values ask for, then the surface materials (impedance
// boundaries, gaps, thin conducting sheets), the check that every id occurs
// once and the thin-element region. The MAT card's
// values choose the magnetic model; a value the chosen model cannot use
// (a zero permeability where it is inverted, a temperature curve without a
// scalar conductivity to carry it) is refused on the card itself.
#include <climits>
#include <cmath>

#include "material/jiles_atherton.h"
#include "material/play_model.h"
#include "material/layered_iron.h"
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
#include "utility/release.h"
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
                        std::isfinite(c.mu) && std::isfinite(c.packing) && std::isfinite(c.eps) &&
                        c.packing >= 0.0 && c.packing <= 1.0;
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
      case LAYERED_IRON:
         p = create_Magnetic_Property(MAGNETIC_LAYERED_IRON);
         static_cast<_PackedLayers *>(p->parameter)->curve_id = c.curve;
         read_layered_iron_anisotropy(static_cast<_PackedLayers *>(p->parameter), c.packing);
         return p;
      case JILES_ATHERTON:
         p = create_Magnetic_Property(MAGNETIC_JILES_ATHERTON);
         read_J_A_Model(static_cast<J_A_2D_parameter *>(p->parameter));
         J_A_flag = 1;
         return p;
      case PLAY_MODEL:
         p = create_Magnetic_Property(MAGNETIC_PLAY_MODEL);
         readPlayModel(static_cast<PlayModel2DParameter *>(p->parameter));
         PlayModelFlag = 1;
         return p;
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

// ---- the electric and thermal cards of the scalar-potential runs ------------

namespace {
struct ELECTRIC_CARD {
   int    id;
   double eps, sigma;   // relative; S/m (or with IOP 1 the imaginary relative permittivity)
   int    sigma_depend_id, iop;
};
}  // namespace

// IOP 1 asks for the AC frequency, which a current-conduction run has not.
static bool electric_card_is_valid(const ELECTRIC_CARD &c) {
   const bool iop_accepted = c.sigma_depend_id == 3 || isswitch(c.iop);
   return c.id > 0 && c.eps >= 0.0 && c.sigma >= 0.0 && std::isfinite(c.eps) &&
          std::isfinite(c.sigma) && c.sigma_depend_id >= 0 && iop_accepted &&
          !(calculation.static_type == 2 && c.iop == 1);
}

static _LinearProperty *scalar_property(double value, const char *label) {
   _LinearProperty *p = new_linear_property(label);
   read_anisotropy(p, value);
   return p;
}

// The permittivity (mode 2) or the conductivity (mode 1) follows a table:
// the element computations write its value into the property before use.
static void set_temperature_mode(_MAT_PROPERTY *m, int sigma_depend_id) {
   m->flags2 &= (unsigned char)~MAT_TEMPERATURE_MODE;
   if (sigma_depend_id <= 0) return;
   const unsigned mode = calculation.static_type == 1 ? 2u : 1u;
   m->flags2 |= (unsigned char)(mode << 2);
   m->t_depend_sigma = static_cast<TemperatureDependentSigma *>(
       CALLOC(1, sizeof(TemperatureDependentSigma), "TemperatureDependentSigma"));
   m->t_depend_sigma->id = sigma_depend_id;
   // A conductor given by its table alone still needs the slot the table fills.
   if (mode == 1 && m->sigma == nullptr) m->sigma = scalar_property(1.0, "mat_property->sigma");
   (mode == 1 ? m->sigma : m->eps)->value.real = 1.0;
}

void read_electric_proprty(_MAT_PROPERTY *m) {
   ELECTRIC_CARD c = {};
   ZDLIO::readInputFile(ffile_control_input,
                        "* MAT_ID *  EPS  * SIGMA(EPS_IMAGINARY) *  SIGMA_DEPEND  *  IOP *\n",
                        "%d %lf %lf %d %d", [&] { return electric_card_is_valid(c); }, &c.id,
                        &c.eps, &c.sigma, &c.sigma_depend_id, &c.iop);
   if (c.eps == 0.0) c.eps = 1.0;
   m->id = c.id;
   m->eps = scalar_property(c.eps * eps0, "mat_property->eps");
   m->sigma = nullptr;
   if (calculation.static_type == 2 && c.sigma != 0.0)
      m->sigma = scalar_property(c.sigma, "mat_property->sigma");
   unsigned flags = m->flags & ~(MAT_FORCE_LISTED | MAT_CONDUCTOR | MAT_CURRENT_REGION);
   if (c.eps != 1.0 || c.sigma != 0.0) flags |= MAT_FORCE_LISTED;   // not vacuum
   if (calculation.high_frequency != 0) {
      m->magnetic_property = create_Magnetic_Property(MAGNETIC_LINEAR);
      read_anisotropy(static_cast<_LinearProperty *>(m->magnetic_property->parameter), mu0,
                      PERMEABILITY);
      if (m->sigma != nullptr) flags |= MAT_CONDUCTOR | MAT_CURRENT_REGION;
   }
   m->flags = (unsigned char)flags;
   set_temperature_mode(m, c.sigma_depend_id);
}

// The thermal conductivity goes into the permittivity slot.
void read_thermal_proprty(_MAT_PROPERTY *m) {
   int    id = 0;
   double conductivity = 0.0, density = 0.0, specific_heat = 0.0;
   ZDLIO::readInputFile(
       ffile_control_input, "* MAT_ID *  THERMAL_CONDUCTIVITY  * DENSITY * SPECIFIC_HEAT *\n",
       "%d %lf %lf %lf",
       [&] {
          return id > 0 && conductivity >= 0.0 && std::isfinite(conductivity) && density >= 0.0;
       },
       &id, &conductivity, &density, &specific_heat);
   m->id = id;
   m->eps = scalar_property(conductivity, "mat_property->eps");
}

static void read_material_card(_MAT_PROPERTY *m) {
   if (calculation.heat_conduction != 0) read_thermal_proprty(m);
   else if (calculation.static_type != 0) read_electric_proprty(m);
   else read_mat_property(m);
}

// ---- surface materials -----------------------------------------------------------

namespace {
struct SMAT_CARD {
   int    id, type;
   double sigma, mu, p;   // S/m, relative, THICK (m) or IMP_TYPE
   int    sigma_depend;
};

// Inputs before this release give gaps as negative ids of impedance cards.
constexpr double TYPED_SMAT_RELEASE = 6.3;
enum SMAT_CARD_TYPE { IMPEDANCE_CARD = 1, GAP_CARD = 2, THIN_CONDUCTOR_CARD = 3 };
enum SMAT_KIND { LINEAR_IMPEDANCE = 1, NONLINEAR_IMPEDANCE = 2, GAP = 3, THIN_CONDUCTOR = 4 };
}  // namespace

// AC runs without non-linear impedances carry a SIGMA_DEPEND column.
static bool has_sigma_depend_column() {
   return calculation.AC >= 1 && calculation.AC <= 4 && calculation.NON_LINEAR == 0;
}

static bool is_whole_impedance_model(double p) {
   return p == 0.0 || (p >= 1.0 && p <= 4.0 && p == std::floor(p));
}

static bool typed_card_is_valid(const SMAT_CARD &c, bool sigma_depend_column) {
   if (c.id < 1 || !std::isfinite(c.sigma) || !std::isfinite(c.mu) || !std::isfinite(c.p))
      return false;
   if (sigma_depend_column && c.sigma_depend < 0) return false;
   switch (c.type) {
      case IMPEDANCE_CARD:
         if (c.sigma <= 0.0 || c.mu < 1.0) return false;
         if (sigma_depend_column) return c.p == 0.0;
         // A truncated fraction would name no impedance model at all.
         if (calculation.NON_LINEAR == 2) return is_whole_impedance_model(c.p);
         return c.p >= 0.0 && c.p <= 4.0;
      case GAP_CARD: return c.mu >= 1.0 && c.p >= 0.0;
      case THIN_CONDUCTOR_CARD: return c.sigma != 0.0 && c.mu == 1.0 && c.p > 0.0;
      default: return false;
   }
}

static SMAT_CARD read_old_smat_card() {
   SMAT_CARD c = {};
   ZDLIO::readInputFile(ffile_control_input, "* SMAT_ID  * SIGMA *   MU  * THICK *\n",
                        "%d %lf %lf %lf",
                        [&] {
                           return c.id != 0 && c.sigma >= 0.0 && c.mu >= 1.0 &&
                                  std::isfinite(c.sigma) && std::isfinite(c.mu) &&
                                  std::isfinite(c.p);
                        },
                        &c.id, &c.sigma, &c.mu, &c.p);
   return c;
}

static SMAT_CARD read_typed_smat_card() {
   SMAT_CARD c = {};
   if (has_sigma_depend_column()) {
      ZDLIO::readInputFile(ffile_control_input,
                           "* SMAT_ID*TYPE*  SIGMA  *  MU   *  THICK * SIGMA_DEPEND *\n",
                           "%d %d %lf %lf %lf %d", [&] { return typed_card_is_valid(c, true); },
                           &c.id, &c.type, &c.sigma, &c.mu, &c.p, &c.sigma_depend);
   } else {
      ZDLIO::readInputFile(ffile_control_input,
                           "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n",
                           "%d %d %lf %lf %lf", [&] { return typed_card_is_valid(c, false); },
                           &c.id, &c.type, &c.sigma, &c.mu, &c.p);
   }
   return c;
}

template <typename RECORD>
static RECORD *new_kind_record(const char *label) {
   return static_cast<RECORD *>(CALLOC(1, sizeof(RECORD), label));
}

static LinearImpedanceProperty *new_linear_impedance(const SMAT_CARD &c) {
   auto *r = new_kind_record<LinearImpedanceProperty>("smat_propertie->prop.limear_impedance");
   r->sigma = c.sigma;
   r->mu = c.mu * mu0;
   return r;
}

static GapProperty *new_gap(const SMAT_CARD &c) {
   auto *r = new_kind_record<GapProperty>("mat_propertie->prop.gap_prop");
   r->mu = c.mu * mu0;
   r->thickness = c.p;
   return r;
}

// The impedance models 3 and 4 divide by HK.
static void read_impedance_curve_card(NonlinearImpedanceProperty *r) {
   int    curve = 0;
   double agarwal = 0.0, k = 0.0, hk = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "*B_H_CURVE * AGARWAL *   K  *    HK  *\n",
                        "%d %lf %lf %lf",
                        [&] {
                           return curve >= 1 && agarwal > 0.0 && k >= 0.0 && std::isfinite(agarwal) &&
                                  std::isfinite(k) && std::isfinite(hk) &&
                                  (r->IMP_TYPE < 3 || hk > 0.0);
                        },
                        &curve, &agarwal, &k, &hk);
   r->b_h_curve.id = curve;
   r->AGARWAL = agarwal;
   r->K = k;
   r->HK = hk;
}

static NonlinearImpedanceProperty *new_nonlinear_impedance(const SMAT_CARD &c) {
   auto *r = new_kind_record<NonlinearImpedanceProperty>("smat_property->prop.nonlinear_impedance");
   r->sigma = c.sigma;
   r->mu = c.mu * mu0;
   r->IMP_TYPE = (int)c.p;
   read_impedance_curve_card(r);
   return r;
}

static ThinConductorProperty *new_thin_conductor(const SMAT_CARD &c) {
   auto *r = new_kind_record<ThinConductorProperty>("smat_property->prop.thin_conductor");
   r->mu = c.mu * mu0;
   r->thickness = c.p;
   r->sigma = new_linear_property("smat_property->sigma");
   read_anisotropy(r->sigma, c.sigma);
   return r;
}

// A negative id of the old layout is a gap.
static void make_old_layout_record(_SMAT_PROPERTY *s, const SMAT_CARD &c) {
   impedance_boundary_condition = 1;
   if (c.id > 0) {
      s->id = c.id;
      s->type = LINEAR_IMPEDANCE;
      s->prop.limear_impedance = new_linear_impedance(c);
      return;
   }
   use_gap_element = 1;
   s->id = -c.id;
   s->type = GAP;
   s->prop.gap_prop = new_gap(c);
}

// An impedance card with a model number makes a record only in a run with
// non-linear impedances; elsewhere its surfaces would have no record to read.
static void make_impedance_record(_SMAT_PROPERTY *s, const SMAT_CARD &c) {
   impedance_boundary_condition = 1;
   if (c.p == 0.0 || calculation.NON_LINEAR == 0) {
      s->type = LINEAR_IMPEDANCE;
      s->prop.limear_impedance = new_linear_impedance(c);
   } else if (calculation.NON_LINEAR == 2) {
      s->type = NONLINEAR_IMPEDANCE;
      s->prop.nonlinear_impedance = new_nonlinear_impedance(c);
   } else {
      error_message("***** IMP_TYPE needs NON_LINEAR 2\n");
      ZDLIO::readInputFileError(ffile_control_input);
   }
}

// A gap in a time-dependent run keeps the electric scalar potential: the
// gap is what insulates the parts on its two sides. Where the potential
// card leaves the potential out, only the gap's own nodes get one; that
// cannot stand beside a tree gauge, which then takes the unknowns of the
// conductors' tree edges as if every conductor node had a potential (the
// solve fails and a cut ring carries current). With a tree, the gap
// therefore gives every conductor node its potential.
static void keep_electric_potential_for_gap() {
   if (calculation.STATIC != 0) return;
   Phi_gauge = 0;
   if (gauge_of_tree_edges != -1) Phi_gauge0 = 0;
}

static void make_typed_record(_SMAT_PROPERTY *s, const SMAT_CARD &c) {
   s->id = c.id;
   switch (c.type) {
      case IMPEDANCE_CARD: make_impedance_record(s, c); return;
      case GAP_CARD:
         use_gap_element = 1;
         s->type = GAP;
         s->prop.gap_prop = new_gap(c);
         keep_electric_potential_for_gap();
         return;
      default:
         s->type = THIN_CONDUCTOR;
         s->prop.thin_conductor = new_thin_conductor(c);
         use_thin_conductor = 1;
         return;
   }
}

static void read_smat_properties() {
   smat_properties = static_cast<_SMAT_PROPERTY *>(
       CALLOC(no_smat_properties, sizeof(_SMAT_PROPERTY), "smat_properties"));
   for (int i = 0; i < no_smat_properties; i++) {
      if (get_release(nullptr) < TYPED_SMAT_RELEASE)
         make_old_layout_record(&smat_properties[i], read_old_smat_card());
      else
         make_typed_record(&smat_properties[i], read_typed_smat_card());
   }
}

void read_mat_properties() {
   int no_mats = 0, extend_total = 0, no_smats = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_MAT_IDS *  EXTEND_TOTAL *  NO_SMAT_IDS \n",
                        "%d %d %d",
                        [&] {
                           return no_mats >= 0 && isswitch(extend_total) && no_smats >= 0 &&
                                  no_mats <= INT_MAX - no_smats &&
                                  ZDLIO::count_cards_ahead(ffile_control_input,
                                                           no_mats + no_smats) ==
                                      no_mats + no_smats;
                        },
                        &no_mats, &extend_total, &no_smats);
   no_mat_properties = no_mats;
   extend_total_potential_region_switch = extend_total;
   no_smat_properties = no_smats;
   mat_properties =
       static_cast<_MAT_PROPERTY *>(CALLOC(no_mats, sizeof(_MAT_PROPERTY), "mat_properties"));
   for (int i = 0; i < no_mats; i++) read_material_card(&mat_properties[i]);
   read_smat_properties();
   check_mat_property_ids();
   if (thin_element_calculation != 0.0) read_thin_element_region();
}
