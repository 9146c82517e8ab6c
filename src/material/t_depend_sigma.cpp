// material/t_depend_sigma.cpp
// The conductivity-versus-temperature block. Every value is checked when it
// is read: a density, conductivity or heat capacity that is not positive
// would make the rise divide by zero or the conductance matrix singular,
// and falling temperatures would bracket the wrong interval.
#include "material/t_depend_sigma.h"

#include <cmath>
#include <cstdio>

#include "material/linear_property.h"
#include "material/material.h"
#include "material/temperature.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/xy_table.h"

// Evaluates conductivity or permittivity from tables over temperature and computes the temperature
// rise that losses cause in an element. The tables are read first, then bound by id to the
// materials that carry a temperature mode; after that a lookup goes from element to material to
// table. The binding is done once and remembered in curves_bound, which the release of the tables
// clears. The evaluators bind on demand, while sigma_curve_of gives null until the binding is
// done.
int                                 no_T_dependent_sigma_curves = 0;
_Temperature_Dependent_Sigma_curve *T_dependent_sigma = nullptr;

namespace {

// One TYPE 1 table is enough to set this for the whole run; only the release clears it.
int  IsAdiabaticTemperatureRise = 0;
bool curves_bound = false;

// The card number of row k of the table just read, one row per line.
[[noreturn]] void row_error(_FFILE *file, unsigned rows, unsigned k) {
   // All rows have been read by now, so the count stands at the last one and is stepped back to
   // the faulty row. With 5 rows and k = 1 it goes back 3 lines.
   file->card_count -= (int)(rows - 1 - k);
   ZDLIO::readInputFileError(file);
}

void check_rows(_FFILE *file, const _XY_TABLE *t) {
   for (unsigned k = 0; k < t->no_rows; k++) {
      bool ok = std::isfinite(t->x[k]) && (k == 0 || t->x[k] > t->x[k - 1]);
      // no_columns includes the temperature, so a table of three columns has y[0] and y[1]. Adding
      // 1 to c avoids the unsigned wrap that no_columns - 1 would have at 0.
      for (unsigned c = 0; c + 1 < t->no_columns; c++)
         ok = ok && std::isfinite(t->y[c][k]) && t->y[c][k] > 0.0;
      if (!ok) row_error(file, t->no_rows, k);
   }
}

void read_one_table(_FFILE *file, _Temperature_Dependent_Sigma_curve *curve) {
   int id = 0, no_data = 0, type = 0;
   ZDLIO::readInputFile(file, "* CURVE_ID * NO_DATA * TYPE *\n", "%d %d %d",
                        [&] { return id > 0 && no_data >= 2 && (type == 0 || type == 1); }, &id,
                        &no_data, &type);
   curve->density = 0.0;
   if (type == 1) {
      ZDLIO::readInputFile(file, "* DENSITY[kg/m3] *\n", "%lf",
                           [&] { return std::isfinite(curve->density) && curve->density > 0.0; },
                           &curve->density);
      IsAdiabaticTemperatureRise = 1;
   }
   // One row a line: a count beyond the lines left is a card error before
   // it sizes the table.
   if (ZDLIO::count_cards_ahead(file, no_data) < no_data) ZDLIO::readInputFileError(file);
   curve->position_hint = 1;
   curve->table = read_table(file, (unsigned)id, no_data, "* TEMPERATURE * SIGMA *\n",
                             type == 1 ? 3u : 2u);
   check_rows(file, curve->table);
}

// Shifts the masked bits down to a small number: a masked 4 is mode 1 and a masked 8 is mode 2.
unsigned mode_of(const _MAT_PROPERTY *m) { return (m->flags2 & MAT_TEMPERATURE_MODE) >> 2; }

// Columns count from 1 with the temperature first: 2 is sigma or eps, 3 the heat capacity. The
// curve is not const because the lookup takes the address of its position hint.
double column_at(_Temperature_Dependent_Sigma_curve *curve, double t, int column) {
   double slope = 0.0;
   return linear_interpolate_table(curve->table, &curve->position_hint, t, &slope, column);
}

}  // namespace

void read_Temperature_Dependent_Sigma() {
   int no_curves = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_SIGMA_DEPENDENT_CURVES *\n", "%d",
                        [&] { return no_curves >= 0; }, &no_curves);
   if (no_curves == 0) return;
   // Every table takes at least three lines.
   if (!ZDLIO::cards_ahead_hold(ffile_control_input, 3LL * no_curves))
      ZDLIO::readInputFileError(ffile_control_input);
   no_T_dependent_sigma_curves = no_curves;
   T_dependent_sigma = static_cast<_Temperature_Dependent_Sigma_curve *>(
       CALLOC((unsigned long)no_curves, sizeof(_Temperature_Dependent_Sigma_curve),
              "sigma_vs_temperature_tables"));
   for (int k = 0; k < no_curves; k++) read_one_table(ffile_control_input, &T_dependent_sigma[k]);
}

void free_Temperature_Dependent_Sigma() {
   for (int k = 0; k < no_T_dependent_sigma_curves; k++) delete_xy_table(&T_dependent_sigma[k].table);
   FREE(&T_dependent_sigma, "sigma_vs_temperature_tables");
   no_T_dependent_sigma_curves = 0;
   IsAdiabaticTemperatureRise = 0;
   // Forces a new binding before the next evaluation, since the materials still point into the
   // array just freed.
   curves_bound = false;
}

void set_t_depend_sigma_curve_pointer(TemperatureDependentSigma *cell) {
   const int id = cell->id;
   for (int k = 0; k < no_T_dependent_sigma_curves; k++)
      if ((int)T_dependent_sigma[k].table->table_id == id) {
         cell->curve = &T_dependent_sigma[k];
         return;
      }
   FILE *check = check_stream();
   if (check != nullptr) fprintf(check, "***** Temparature_Dependent_sigma_curve No. %d is not found.\n", id);
   EXIT(1);
}

void set_t_depend_sigma_curves() {
   if (curves_bound) return;
   for (int k = 0; k < no_mat_properties; k++)
      if (mode_of(&mat_properties[k]) != 0)
         set_t_depend_sigma_curve_pointer(mat_properties[k].t_depend_sigma);
   curves_bound = true;
}

void set_TemperatureDependentSigma(_MESHED_MODEL *model) {
   initialize_temperature_data(model);
   initialize_temperature(model);
   // Both entries of the slots hold the first row at this point. With several time points this
   // call moves that row to the previous entry and puts the value at INITIAL_TIME into the current
   // one.
   set_temperature_at_a_time(time_controls.INITIAL_TIME);
   set_t_depend_sigma_curves();
}

_Temperature_Dependent_Sigma_curve *sigma_curve_of(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *m = element->material;
   if (m == nullptr || mode_of(m) == 0 || !curves_bound) return nullptr;
   return m->t_depend_sigma->curve;
}

void get_t_depend_sigma_at_a_temp(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *m = element->material;
   if (m == nullptr || mode_of(m) == 0) return;
   set_t_depend_sigma_curves();
   _LinearProperty *property = mode_of(m) == 2 ? m->eps : m->sigma;
   property->value.real =
       column_at(m->t_depend_sigma->curve, get_temperature_in_v_element(element), 2);
}

void get_t_depend_sigma_at_a_temp_at_a_pre_time(const _V_ELEMENT *element,
                                                _LinearProperty &property) {
   const _MAT_PROPERTY *m = element->material;
   if (m == nullptr || mode_of(m) == 0) return;
   set_t_depend_sigma_curves();
   // Writes to the property the caller passes, in mode 1 and mode 2 alike, so the caller decides
   // whether the shared material record changes.
   property.value.real = column_at(m->t_depend_sigma->curve,
                                   get_temperature_in_v_element_at_a_pre_time(element), 2);
}

int IsCalculateAdiabaticTemperatureRise() { return IsAdiabaticTemperatureRise; }

void calculateAdiabaticTemperatureRise_in_a_v_element(const _V_ELEMENT *element, double q,
                                                      double dt) {
   _Temperature_Dependent_Sigma_curve *curve = sigma_curve_of(element);
   if (curve == nullptr) return;
   const double t = get_temperature_in_v_element(element);
   // Column 3 and a density above 0 exist only in a TYPE 1 table, so the element's material must
   // be bound to one.
   const double c = column_at(curve, t, 3);
   // Heat per volume over heat capacity per volume: 8e6 W/m^3 for 0.1 s at 8000 kg/m^3 and 400
   // J/(kg K) gives 800000 / 3200000 = 0.25 K.
   const double rise = q * dt / (curve->density * c);
   // In a linear run the old value is saved before it is overwritten; in a nonlinear run the
   // previous entry is left alone here. A repeated call adds its rise on top of the last one.
   if (calculation.NON_LINEAR == 0) element->temperature[1] = t;
   element->temperature[0] = t + rise;
}
