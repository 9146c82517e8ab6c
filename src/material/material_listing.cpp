// material/material_listing.cpp
// The table of volume materials in the listing "output": number, potential
// region, conductivity and relative permeability (or the curve a non-linear
// material follows). A tensor conductivity or a linear tensor permeability
// takes two more lines for the y and z components. A complex permeability
// shows its real part.
#include <cstdio>

#include "material/bh_curve.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/t_depend_bh_curve.h"
#include "utility/exit.h"
#include "utility/files.h"

static const char *const empty_conductivity = "                           ";   // 27 spaces

// The title box is 97 characters wide.
static void print_title(FILE *out) {
   static const char *const rule =
       "*************************************************************************************************\n";
   static const char *const side =
       "*                                                                                               *\n";
   fputs(rule, out);
   fputs(side, out);
   fprintf(out,
           "*                     Material properties           no_mat_propertie = %5d                    *\n",
           no_mat_properties);
   fputs(side, out);
   fputs(rule, out);
   fputs("\n", out);
   fputs("                           Potential            Electric                Relative \n", out);
   fputs("             No.           Region No            conductivity            permeability \n", out);
}

// The relative permeability of each axis of a linear material; false when
// the material has none to show (not linear). tensor tells whether the y
// and z values differ from x's column.
static bool relative_permeabilities(const _MagneticProperty *p, double mu_r[3], bool *tensor) {
   if (p == nullptr || p->type != MAGNETIC_LINEAR) return false;
   const _LinearProperty *mu = static_cast<const _LinearProperty *>(p->parameter);
   *tensor = mu->anisotropy == 1;
   if (mu->kind == 1 && mu->anisotropy == 0) {
      mu_r[0] = mu_r[1] = mu_r[2] = mu->value.real / mu0;
   } else if (mu->kind == 1) {
      mu_r[0] = mu->value.tensor->fx / mu0;
      mu_r[1] = mu->value.tensor->fy / mu0;
      mu_r[2] = mu->value.tensor->fz / mu0;
   } else if (mu->anisotropy == 0) {
      mu_r[0] = mu_r[1] = mu_r[2] = mu->value.complex_value->re / mu0;
   } else {
      mu_r[0] = mu->value.complex_tensor->mu_x[0] / mu0;
      mu_r[1] = mu->value.complex_tensor->mu_y[0] / mu0;
      mu_r[2] = mu->value.complex_tensor->mu_z[0] / mu0;
   }
   return true;
}

static void print_permeability_column(FILE *out, const _MagneticProperty *p) {
   double mu_r[3];
   bool   tensor;
   if (relative_permeabilities(p, mu_r, &tensor)) {
      fprintf(out, "            %12.5e\n", mu_r[0]);
      return;
   }
   if (p == nullptr) {
      fputs("\n", out);
      return;
   }
   switch (p->type) {
      case MAGNETIC_ISOTROPIC_NONLINEAR:
         fprintf(out, "            Iso B_H %4d\n",
                 static_cast<const IsotropicNonlinear *>(p->parameter)->curve->id);
         return;
      case MAGNETIC_LAYERED_IRON:
         fprintf(out, "           Pack B_H %4d\n",
                 static_cast<const _PackedLayers *>(p->parameter)->curve->id);
         return;
      case MAGNETIC_T_DEPEND_NONLINEAR:
         fprintf(out, "       T depend B_H %4d\n",
                 static_cast<const TemparatureDependentNonlinear *>(p->parameter)->curve->id);
         return;
      default: fputs("\n", out); return;
   }
}

static void print_material(FILE *out, const _MAT_PROPERTY *m) {
   fprintf(out, "            %3d:", m->id);
   fprintf(out, "              %2d", m->flags2 & MAT_POTENTIAL_REGION);
   const _LinearProperty *sigma = m->sigma;
   const bool             sigma_tensor = sigma != nullptr && sigma->anisotropy == 1;
   if (sigma == nullptr) fputs(empty_conductivity, out);
   else fprintf(out, "               %12.5e", sigma_tensor ? sigma->value.tensor->fx : sigma->value.real);
   print_permeability_column(out, m->magnetic_property);

   double mu_r[3];
   bool   mu_tensor = false;
   if (!relative_permeabilities(m->magnetic_property, mu_r, &mu_tensor)) mu_tensor = false;
   if (!sigma_tensor && !mu_tensor) return;
   for (int axis = 1; axis <= 2; axis++) {
      fputs("                               ", out);   // 31 spaces
      if (sigma_tensor)
         fprintf(out, "               %12.5e",
                 axis == 1 ? sigma->value.tensor->fy : sigma->value.tensor->fz);
      else fputs(empty_conductivity, out);
      if (mu_tensor) fprintf(out, "            %12.5e\n", mu_r[axis]);
      else fputs("\n", out);
   }
}

void print_mat_properties() {
   FILE *out = ffile_print_out->stream;
   print_title(out);
   for (int i = 0; i < no_mat_properties; i++) print_material(out, &mat_properties[i]);
   fputs("\n\n", out);
}
