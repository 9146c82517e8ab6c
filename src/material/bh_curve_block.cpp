// material/bh_curve_block.cpp
// The B-H curve block and the binding of the materials to their curves. It
// is the one block a control input may simply leave out, so the reader
// first looks ahead for a card: when only comment lines (or nothing) remain,
// they are counted as read and the block is empty. A linear run reads the
// count card and no table. A non-linear run binds its materials whether the
// block is there or not, so a material that names a missing curve stops the
// run naming the id instead of being evaluated without one.
//
// Whatever path the block took, the materials are then checked once more:
// each non-linear material must offer the operation the run's non-linear
// method calls, and its law must be one this build evaluates.
#include <cstdio>

#include "material/bh_curve.h"
#include "material/bh_curve2D.h"
#include "material/magnet_non_linear.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/t_depend_bh_curve.h"
#include "material/t_depend_magnet.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"

int no_T_dependent_B_H_curves = 0;
int no_b_h_curves2D = 0;
int no_b_h_magnet_curves = 0;
int no_T_depend_b_h_magnet_curves = 0;

static bool is_comment(const char *line) {
   while (*line == ' ' || *line == '\t' || *line == '\v' || *line == '\f' || *line == '\r')
      line++;
   return *line == '*';
}

// True when a card (a line that is no comment) lies ahead; the stream is then
// left where it was, for the card reader to read the comments and the card
// itself. False at the end of the file, with the comment lines on the way
// read and counted. The lines are taken in the card reader's pieces, so a
// long line splits the same way here as there.
static bool card_ahead(_FFILE *input) {
   FILE *stream = input->stream;
   if (stream == nullptr) stop_read_error(input);
   const long start = ftell(stream);
   if (start < 0) stop_read_error(input);
   char piece[ZDLIO::LINE_LENGTH + 1];
   int  no_comments = 0;
   while (fgets(piece, sizeof piece, stream) != nullptr) {
      if (!is_comment(piece)) {
         if (fseek(stream, start, SEEK_SET) != 0) stop_read_error(input);
         return true;
      }
      no_comments++;
   }
   if (ferror(stream)) stop_read_error(input);
   input->card_count += no_comments;
   return false;
}

namespace {
struct CURVE_COUNTS {
   int curves, t_depend_curves, curves2D, magnet_curves, t_depend_magnet_curves;
};
}  // namespace

// A non-linear run reads a table for every curve counted, each of several
// cards: a count beyond the cards left sizes nothing. The temperature-
// dependent sets are read only in TEMP_DEPEND runs.
static bool curve_cards_present(const CURVE_COUNTS &n) {
   if (calculation.NON_LINEAR == 0) return true;
   long long tables = (long long)n.curves + n.curves2D + n.magnet_curves;
   if (calculation.TEMP_DEPEND != 0) tables += (long long)n.t_depend_curves + n.t_depend_magnet_curves;
   return ZDLIO::cards_ahead_hold(ffile_control_input, tables);
}

static CURVE_COUNTS read_count_card() {
   CURVE_COUNTS n = {};
   ZDLIO::readInputFile(ffile_control_input,
                        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
                        "NO_T_DEPEND_B_H_MAGNET_CURVES *\n",
                        "%d %d %d %d %d",
                        [&] {
                           return n.curves >= 0 && n.t_depend_curves >= 0 && n.curves2D >= 0 &&
                                  n.magnet_curves >= 0 && n.t_depend_magnet_curves >= 0 &&
                                  curve_cards_present(n);
                        },
                        &n.curves, &n.t_depend_curves, &n.curves2D, &n.magnet_curves,
                        &n.t_depend_magnet_curves);
   return n;
}

// The temperature-dependent sets exist only in TEMP_DEPEND runs; elsewhere
// their counts are read and ignored.
static void read_curve_tables(const CURVE_COUNTS &n, bool temperature_dependent) {
   if (n.curves > 0) {
      b_h_curves = static_cast<B_H_CURVE *>(CALLOC(n.curves, sizeof(B_H_CURVE), "b_h_curves"));
      for (int i = 0; i < n.curves; i++) read_B_H_table(&b_h_curves[i]);
   }
   if (temperature_dependent) read_Temparature_Dependent_B_H_curve(n.t_depend_curves);
   read_B_H_curve2D(n.curves2D);
   read_B_H_magnet_curves(n.magnet_curves);
   if (temperature_dependent)
      read_Temparature_Dependent_MagnetNonlinear_B_H_curve(n.t_depend_magnet_curves);
}

static void read_block() {
   _FFILE *input = ffile_control_input;
   if (text_file_eof(input) || !card_ahead(input)) {
      if (calculation.NON_LINEAR != 0) set_b_h_curve_to_mat_property();
      return;
   }
   const CURVE_COUNTS n = read_count_card();
   const bool temperature_dependent = calculation.TEMP_DEPEND != 0;
   no_b_h_curves = n.curves;
   no_b_h_curves2D = n.curves2D;
   no_b_h_magnet_curves = n.magnet_curves;
   if (temperature_dependent) {
      no_T_dependent_B_H_curves = n.t_depend_curves;
      no_T_depend_b_h_magnet_curves = n.t_depend_magnet_curves;
   }
   if (calculation.NON_LINEAR == 0) return;
   read_curve_tables(n, temperature_dependent);
   set_b_h_curve_to_mat_property();
}

// ---- binding -----------------------------------------------------------------------

static B_H_CURVE *curve_or_none(int id) { return id == 0 ? nullptr : get_b_h_curve_pointer(id); }

static void bind_material(_MagneticProperty *p) {
   switch (p->type) {
      case MAGNETIC_ISOTROPIC_NONLINEAR: {
         IsotropicNonlinear *r = static_cast<IsotropicNonlinear *>(p->parameter);
         r->curve = get_b_h_curve_pointer(r->curve_id);
         return;
      }
      case MAGNETIC_LAYERED_IRON: {
         _PackedLayers *r = static_cast<_PackedLayers *>(p->parameter);
         r->curve = get_b_h_curve_pointer(r->curve_id);
         return;
      }
      case MAGNETIC_ANISOTROPIC_NONLINEAR: {
         AnisotropicNonlinear *r = static_cast<AnisotropicNonlinear *>(p->parameter);
         r->B_H_x = curve_or_none(r->B_H_x_id);
         r->B_H_y = curve_or_none(r->B_H_y_id);
         r->B_H_z = curve_or_none(r->B_H_z_id);
         return;
      }
      case MAGNETIC_COUPLED_2D_ANISOTROPY: {
         Coupled2DAnisotropy *r = static_cast<Coupled2DAnisotropy *>(p->parameter);
         r->curve2D = get_b_h_curve2D_pointer(r->B_H_xy);
         r->B_H_z = curve_or_none(r->B_H_z_id);
         // The forces of sheet iron come from the nodal method.
         nodal_force_option = 1;
         return;
      }
      case MAGNETIC_T_DEPEND_NONLINEAR: set_t_depend_b_h_curve_pointer(p); return;
      case MAGNETIC_MAGNET_NONLINEAR: {
         MagnetNonlinear *r = static_cast<MagnetNonlinear *>(p->parameter);
         r->curve = get_b_h_curve_magnet_pointer(r->curve_id);
         return;
      }
      case MAGNETIC_T_DEPEND_MAGNET_NONLINEAR: set_t_depend_magnet_b_h_curve_pointer(p); return;
      default: return;   // linear, hysteresis and user-defined laws name no curve
   }
}

// A non-linear impedance needs a curve whose first point above the origin
// gives a skin depth, and a model the admittance knows.
static void refuse_impedance(const _SMAT_PROPERTY *s, const char *fault) {
   error_message("*** surface material %d: %s. Job stops.\n", s->id, fault);
   EXIT(1);
}

static void bind_nonlinear_impedance(const _SMAT_PROPERTY *s) {
   NonlinearImpedanceProperty *r = s->prop.nonlinear_impedance;
   if (r->IMP_TYPE < 1 || r->IMP_TYPE > 4) refuse_impedance(s, "IMP_TYPE is not 1 to 4");
   r->b_h_curve.curve = get_b_h_curve_pointer(r->b_h_curve.id);
   const B_H_CURVE *c = r->b_h_curve.curve;
   if (c->no_data < 2 || !(c->H[1] > 0.0) || !(c->B[1] > 0.0))
      refuse_impedance(s, "the B-H curve's point 1 has B or H equal to 0");
}

void set_b_h_curve_to_mat_property() {
   for (int i = 0; i < no_mat_properties; i++)
      if (mat_properties[i].magnetic_property != nullptr)
         bind_material(mat_properties[i].magnetic_property);
   for (int i = 0; i < no_smat_properties; i++)
      if (smat_properties[i].type == 2) bind_nonlinear_impedance(&smat_properties[i]);
}

// ---- what every evaluation will need --------------------------------------------------

static bool offers_operation(const _MagneticProperty *p, int method) {
   return method == 1 ? p->H_and_nu != nullptr : p->H_and_dHdB != nullptr;
}

static void check_material_laws() {
   const int method = non_linear_iteration != nullptr ? non_linear_iteration->NON_LINEAR_METHOD : 0;
   if (calculation.NON_LINEAR != 0)
      for (int i = 0; i < no_mat_properties; i++) {
         const _MagneticProperty *p = mat_properties[i].magnetic_property;
         if (p == nullptr || p->type < 1 || p->type > 9 || offers_operation(p, method)) continue;
         error_message("**** MAT_ID %d: its law cannot be used with NON_LINEAR_METHOD %d. Job "
                       "stops. ****\n",
                       mat_properties[i].id, method);
         EXIT(1);
      }
}

void read_B_H_curves() {
   read_block();
   check_material_laws();
}
