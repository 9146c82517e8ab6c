// material/t_depend_magnet.cpp
#include "material/t_depend_magnet.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "material/bh_curve.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/temperature.h"
#include "model/mesh.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

// Turns demagnetization curves measured at several temperatures into the magnetization of an
// element. Reading stores the sets and reduces each curve to its remanence and coercivity; a
// magnet's record is then bound to its set by id and given a unit direction. Evaluation
// interpolates the remanence at the element's temperature and scales the direction with it, so
// binding and direction must be in place first. The records point into one global array of sets,
// which must outlive their use.
_Temperature_Dependent_MagnetNonlinear_B_H_curves *T_dependent_MagnetNonlinear_B_H_curves = nullptr;

namespace {

int no_sets_read = 0;

double *numbers(int n, const char *label) {
   return static_cast<double *>(CALLOC((unsigned long)n, sizeof(double), label));
}

// The comparison starts at 0, so the first value must already be positive. Equal neighbours fail
// too, since they would give interpolate a zero divisor: 300, 400, 400 is refused at the third
// value.
bool rising_from_zero(const double *v, int n) {
   double before = 0.0;
   for (int k = 0; k < n; k++) {
      if (!std::isfinite(v[k]) || !(v[k] > before)) return false;
      before = v[k];
   }
   return true;
}

// Column y at x over the rising column xs, the end segments continued.
double interpolate(int n, const double *xs, const double *ys, double x) {
   // k is the upper end of the chosen segment, so k - 1 and k must both be valid rows. With xs
   // 300, 400 and ys 1.2, 1.1, x = 350 gives 1.15 and x = 450 runs on to 1.05.
   const int k = get_pointer_in_B_H_curve(n, xs, x);
   return ys[k - 1] + (ys[k] - ys[k - 1]) * (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
}

// Br and Hc of every curve, as read: the completion may add points below
// the knee.
void fill_Br_Hc(_Temperature_Dependent_MagnetNonlinear_B_H_curves *set) {
   _BrHc_vs_T *table = static_cast<_BrHc_vs_T *>(
       CALLOC(1, sizeof(_BrHc_vs_T), "T_dependent_B_H_curves->BrHc_vs_T"));
   set->BrHc_vs_T = table;
   table->no_data = set->no_curves;
   table->T = numbers(set->no_curves, "BrHc_vs_T->T");
   table->Br = numbers(set->no_curves, "BrHc_vs_T->Br");
   table->Hc = numbers(set->no_curves, "BrHc_vs_T->Hc");
   for (int k = 0; k < set->no_curves; k++) {
      const B_H_CURVE_MAGNET *c = &set->curves[k];
      table->T[k] = set->T[k];
      table->Br[k] = c->B[c->n - 1];   // the completion holds the last point at H = 0
      // The columns swap roles: B is the abscissa and H is read off where B = 0. Points with B
      // -0.1, H -900000 and B 0.1, H -700000 give -800000, so the sign of H is kept.
      table->Hc[k] = interpolate(c->n, c->B, c->H, 0.0);
   }
}

void read_one_set(_Temperature_Dependent_MagnetNonlinear_B_H_curves *set) {
   _FFILE *input = ffile_control_input;
   int     id = 0, no_data = 0, no_curves = 0, type = 0;
   ZDLIO::readInputFile(input, "* BH_CURVE_ID * NO_DATA * NO_CURVES * TYPE * \n", "%d %d %d %d",
                        [&] {
                           // Fewest lines the rest of the set can take: the temperatures at ten a
                           // line plus three lines per curve, so 4 curves need 1 + 12 = 13. The
                           // test comes before the count sizes an array, and 3LL keeps a huge
                           // count from overflowing int.
                           const long long lines =
                               ZDLIO::cards_of_list(no_curves, 10) + 3LL * no_curves;
                           return id > 0 && no_data >= 2 && no_curves >= 2 && type == 1 &&
                                  ZDLIO::cards_ahead_hold(input, lines);
                        },
                        &id, &no_data, &no_curves, &type);
   set->id = id;
   set->no_data = no_data;
   set->no_curves = no_curves;
   set->type = type;
   set->T = numbers(no_curves, "curves->T");
   set->curves = static_cast<B_H_CURVE_MAGNET *>(
       CALLOC((unsigned long)no_curves, sizeof(B_H_CURVE_MAGNET), "curves->curves"));
   ZDLIO::readNInputsFile(input, "* TEMPERATURE *\n", "%lf",
                          [&] { return rising_from_zero(set->T, no_curves); }, no_curves, set->T,
                          10);
   // The tables follow in the order of the temperatures, which ties curve k to T[k]. The remanence
   // table is filled afterwards because it takes points from the finished curves.
   for (int k = 0; k < no_curves; k++) read_B_H_magnet_table(&set->curves[k]);
   fill_Br_Hc(set);
}

// The parameter pointer is untyped, so the cast holds only for an element whose material uses this
// magnet law; the caller must see to that.
const _TemperatureDepend_MagnetNonlinear *record_of(const _V_ELEMENT *element) {
   return static_cast<const _TemperatureDepend_MagnetNonlinear *>(
       element->material->magnetic_property->parameter);
}

}  // namespace

int read_Temparature_Dependent_Magnet_nonlinear_Parameters(_TemperatureDepend_MagnetNonlinear *record) {
   int    mat_id = 0;
   double mu = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* MAT_ID * TYPE * BH_MAGNET_CURVE_ID * MU *\n",
                        "%d %d %d %lf",
                        [&] {
                           // TYPE above 1 has no law and MU <= 0 no reluctivity across
                           // the direction.
                           return mat_id > 0 && record->TYPE >= 0 && record->TYPE <= 1 &&
                                  record->curve_id >= 0 && std::isfinite(mu) && mu > 0.0;
                        },
                        &mat_id, &record->TYPE, &record->curve_id, &mu);
   // The card gives a relative permeability and the record holds the absolute one: 1.05 becomes
   // about 1.32e-6 H/m.
   record->MU = mu * mu0;
   return mat_id;
}

void read_Temparature_Dependent_MagnetNonlinear_B_H_curve(int count) {
   if (count <= 0) return;
   T_dependent_MagnetNonlinear_B_H_curves =
       static_cast<_Temperature_Dependent_MagnetNonlinear_B_H_curves *>(
           CALLOC((unsigned long)count, sizeof(_Temperature_Dependent_MagnetNonlinear_B_H_curves),
                  "T_dependent_MagnetNonlinear_B_H_curves"));
   no_sets_read = count;
   for (int k = 0; k < count; k++) read_one_set(&T_dependent_MagnetNonlinear_B_H_curves[k]);
}

void free_Temparature_Dependent_MagnetNonlinear_B_H_curves() {
   for (int s = 0; s < no_sets_read; s++) {
      _Temperature_Dependent_MagnetNonlinear_B_H_curves *set = &T_dependent_MagnetNonlinear_B_H_curves[s];
      for (int k = 0; set->curves != nullptr && k < set->no_curves; k++) {
         FREE(&set->curves[k].H, "b_h_curve->H");
         FREE(&set->curves[k].B, "b_h_curve->B");
         FREE(&set->curves[k].energy, "b_h_curve->energy");
      }
      FREE(&set->curves, "curves->curves");
      FREE(&set->T, "curves->T");
      if (set->BrHc_vs_T != nullptr) {
         FREE(&set->BrHc_vs_T->T, "BrHc_vs_T->T");
         FREE(&set->BrHc_vs_T->Br, "BrHc_vs_T->Br");
         FREE(&set->BrHc_vs_T->Hc, "BrHc_vs_T->Hc");
         FREE(&set->BrHc_vs_T, "T_dependent_B_H_curves->BrHc_vs_T");
      }
   }
   FREE(&T_dependent_MagnetNonlinear_B_H_curves, "T_dependent_MagnetNonlinear_B_H_curves");
   // With the count back at 0, a second release skips the loop instead of walking an array that is
   // gone.
   no_sets_read = 0;
}

void set_t_depend_magnet_b_h_curve_pointer(_MagneticProperty *property) {
   _TemperatureDepend_MagnetNonlinear *record =
       static_cast<_TemperatureDepend_MagnetNonlinear *>(property->parameter);
   const int id = record->curve_id;
   // The first count is kept elsewhere; the second holds the index inside the array allocated
   // here.
   for (int k = 0; k < no_T_depend_b_h_magnet_curves && k < no_sets_read; k++)
      if (T_dependent_MagnetNonlinear_B_H_curves[k].id == id) {
         record->curve = &T_dependent_MagnetNonlinear_B_H_curves[k];
         return;
      }
   if (FILE *check = check_stream())
      fprintf(check, "***** Temparature_Dependent_Magnet_B_H_curve No. %d is not found.\n", id);
   EXIT(1);
}

void set_t_depend_magnetization_direction(_TemperatureDepend_MagnetNonlinear *record,
                                          _MAGNETIZED_REGION *region) {
   const double *M = region->data.magnetization;
   // The division needs a vector that is not zero. (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
   const double  length = std::sqrt(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]);
   for (int c = 0; c < 3; c++) record->direction[c] = M[c] / length;
}

double Br_at_a_temp(const _Temperature_Dependent_MagnetNonlinear_B_H_curves *set, double t) {
   const _BrHc_vs_T *table = set->BrHc_vs_T;
   return interpolate(table->no_data, table->T, table->Br, t);
}

void get_magnetization_at_a_temp(const _V_ELEMENT *element, const _MAGNETIZED_REGION *,
                                 double *M) {
   const _TemperatureDepend_MagnetNonlinear *record = record_of(element);
   // Takes the current temperature, not that of the previous step. The region is not needed
   // because the record already holds the direction, and M comes out in tesla, as Br does.
   const double Br = Br_at_a_temp(record->curve, get_temperature_in_v_element(element));
   for (int c = 0; c < 3; c++) M[c] = Br * record->direction[c];
}
