// material/t_depend_bh_curve.cpp
// The curve sets of law 5: their reader, their binding and the blend.
// Every value the blend and the lookups rely on is checked when it is read:
// curve temperatures, Bm temperatures and the curves' H and B columns must
// rise, or a bracket or a segment would be the wrong one.
#include "material/t_depend_bh_curve.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/temperature.h"
#include "model/mesh.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

_Temperature_Dependent_B_H_curves *T_dependent_B_H_curves = nullptr;

namespace {

const char *const POINTS_TITLE = "*   H_AT/M     *      B_T    *\n";

void write_check_line(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

double *numbers(int n, const char *label) {
   return static_cast<double *>(CALLOC((unsigned long)n, sizeof(double), label));
}

bool rising(const double *v, int n, double first_above) {
   double before = first_above;
   for (int k = 0; k < n; k++) {
      if (!std::isfinite(v[k]) || !(v[k] > before)) return false;
      before = v[k];
   }
   return true;
}

// The lines a set needs at least, held against the lines left before any
// count sizes an array.
bool lines_ahead_for_set(int no_data, int no_curves, int type) {
   long long needed = ZDLIO::cards_of_list(no_curves, 10) + 3;
   needed += type == 0 ? (long long)no_data : 3LL * no_curves;
   return ZDLIO::cards_ahead_hold(ffile_control_input, needed);
}

// One curve of its own points (TYPE 1): through the origin, both columns
// rising, as every lookup assumes.
void read_own_curve(B_H_CURVE *curve) {
   _FFILE *input = ffile_control_input;
   int     id = 0, no_data = 0;
   ZDLIO::readInputFile(
       input, "* BH_CURVE_ID * NO_DATA * \n", "%d %d",
       [&] {
          return id > 0 && no_data >= 2 && ZDLIO::count_cards_ahead(input, no_data) == no_data;
       },
       &id, &no_data);
   curve->id = id;
   curve->no_data = no_data;
   curve->B = numbers(no_data, "(curves->curves+i)->B");
   curve->energy = numbers(no_data, "(curves->curves+i)->energy");
   curve->H = numbers(no_data, "(curves->curves+i)->B");
   write_check_line(POINTS_TITLE);
   for (int i = 0; i < no_data; i++) {
      double h = 0.0, b = 0.0;
      ZDLIO::readInputFile(input, "", "%lf %lf",
                           [&] {
                              if (i == 0) return h == 0.0 && b == 0.0;
                              return std::isfinite(h) && std::isfinite(b) &&
                                     h > curve->H[i - 1] && b > curve->B[i - 1];
                           },
                           &h, &b);
      curve->H[i] = h;
      curve->B[i] = b;
   }
}

// The common grid (TYPE 0): row j holds H, then B of every curve; the first
// row is all 0, every later value above the one of the row before.
void read_common_grid(_Temperature_Dependent_B_H_curves *set) {
   const int n = set->no_curves + 1;
   write_check_line(POINTS_TITLE);
   for (int j = 0; j < set->no_data; j++)
      for (int k = 0; k < n; k++) {
         double *column = k == 0 ? set->H : set->curves[k - 1].B;
         double  value = 0.0;
         ZDLIO::readNInputsFile(ffile_control_input, "", "%lf",
                                [&] {
                                   if (j == 0) return value == 0.0;
                                   return std::isfinite(value) && value > column[j - 1];
                                },
                                n, k, value, 10, 11);
         column[j] = value;
      }
}

bool all_positive(const double *v, int n) {
   for (int k = 0; k < n; k++)
      if (!std::isfinite(v[k]) || !(v[k] > 0.0)) return false;
   return true;
}

// Two counted lists of no_data values, ten a line.
bool lines_ahead_for_Bm(int no_data) {
   const long long needed = 2 * (((long long)no_data + 9) / 10);
   return needed <= INT_MAX &&
          ZDLIO::count_cards_ahead(ffile_control_input, (int)needed) == (int)needed;
}

// The Bm table; its temperatures must rise, or Bm(T) would take a wrong
// bracket.
void read_Bm_table(_Temperature_Dependent_B_H_curves *set) {
   _FFILE   *input = ffile_control_input;
   _Bm_vs_T *table = static_cast<_Bm_vs_T *>(
       CALLOC(1, sizeof(_Bm_vs_T), "T_dependent_B_H_curves->Bm_vs_T"));
   set->Bm_vs_T = table;
   int    no_data = 0;
   double Hm = 0.0;
   ZDLIO::readInputFile(
       input, "* NO_BM_DATA *  HM    *\n", "%d %lf",
       [&] { return no_data > 2 && std::isfinite(Hm) && Hm > 0.0 && lines_ahead_for_Bm(no_data); },
       &no_data, &Hm);
   table->no_data = no_data;
   table->Hm = Hm;
   table->T = numbers(no_data, "Bm_vs_T->T");
   table->Bm = numbers(no_data, "Bm_vs_T->Bm");
   ZDLIO::readNInputsFile(
       input, "*   TEMPERATURE     *\n", "%lf",
       [&] { return std::isfinite(table->T[0]) && rising(table->T + 1, no_data - 1, table->T[0]); },
       no_data, table->T, 10);
   ZDLIO::readNInputsFile(input, "*  BM     *\n", "%lf",
                          [&] { return all_positive(table->Bm, no_data); }, no_data, table->Bm, 10);
}

void read_one_set(_Temperature_Dependent_B_H_curves *set) {
   _FFILE *input = ffile_control_input;
   int     id = 0, no_data = 0, no_curves = 0, type = 0;
   ZDLIO::readInputFile(input, "* BH_CURVE_ID * NO_DATA * NO_CURVES * TYPE * \n", "%d %d %d %d",
                        [&] {
                           return id > 0 && no_data >= 2 && no_curves >= 2 &&
                                  (type == 0 || type == 1) &&
                                  lines_ahead_for_set(no_data, no_curves, type);
                        },
                        &id, &no_data, &no_curves, &type);
   set->id = id;
   set->no_data = no_data;
   set->no_curves = no_curves;
   set->type = type;
   set->H = numbers(no_data, "curves->H");
   set->T = numbers(no_curves, "curves->T");
   set->curves = static_cast<B_H_CURVE *>(
       CALLOC((unsigned long)no_curves, sizeof(B_H_CURVE), "curves->curves"));
   ZDLIO::readNInputsFile(input, "* TEMPERATURE *\n", "%lf",
                          [&] { return rising(set->T, no_curves, 0.0); }, no_curves, set->T, 10);
   if (type == 1) {
      for (int k = 0; k < no_curves; k++) read_own_curve(&set->curves[k]);
   } else {
      for (int k = 0; k < no_curves; k++) {
         B_H_CURVE *c = &set->curves[k];
         c->id = 0;
         c->no_data = no_data;
         c->H = set->H;
         c->B = numbers(no_data, "(curves->curves+i)->B");
         c->energy = numbers(no_data, "(curves->curves+i)->energy");
      }
      read_common_grid(set);
   }
   read_Bm_table(set);
   set->max_points = 0;
   for (int k = 0; k < no_curves; k++) {
      make_b_h_curve(&set->curves[k]);
      if (set->curves[k].no_data > set->max_points) set->max_points = set->curves[k].no_data;
   }
}

int no_sets_read = 0;

// ---- the work curves --------------------------------------------------------

// Bumped whenever the sets are read or freed: a thread's work curves of an
// older generation are dropped.
std::atomic<unsigned> generation{1};

struct WORK_CURVE {
   std::vector<double> H, B, energy;
   B_H_CURVE           curve{};
   bool                built = false;
   double              last_temperature = 0.0;
   // The temperature of the last call that did not find the curve built: a
   // second call in a row at it builds the curve, any other answers from
   // the one segment it needs.
   bool                candidate_set = false;
   double              candidate = 0.0;
   // Bm at the two ends of every bracket, made once: a blend then needs
   // only Bm at its own temperature.
   std::vector<double> Bm_at_ends;
};

struct THREAD_WORK {
   unsigned                generation = 0;
   std::vector<WORK_CURVE> sets;
};

thread_local THREAD_WORK thread_work;

// The last set this thread asked for: plain thread-local values, which
// need no guard of their construction on every call.
thread_local const _Temperature_Dependent_B_H_curves *last_set = nullptr;
thread_local unsigned                                 last_generation = 0;
thread_local WORK_CURVE                              *last_work = nullptr;

double Bm_at(const _Bm_vs_T *table, double t);

WORK_CURVE &work_curve_of(const _Temperature_Dependent_B_H_curves *set) {
   const unsigned now = generation.load(std::memory_order_acquire);
   if (set == last_set && now == last_generation) return *last_work;
   if (thread_work.generation != now) {
      thread_work.sets.clear();
      thread_work.sets.resize((size_t)no_T_dependent_B_H_curves);
      thread_work.generation = now;
   }
   WORK_CURVE &w = thread_work.sets[(size_t)(set - T_dependent_B_H_curves)];
   if (w.B.empty()) {
      // Room for the largest curve of the set: a TYPE 1 curve may have more
      // points than the set card's count.
      const size_t room = (size_t)set->max_points;
      w.H.assign(room, 0.0);
      w.B.assign(room, 0.0);
      w.energy.assign(room, 0.0);
      w.curve.H = w.H.data();
      w.curve.B = w.B.data();
      w.curve.energy = w.energy.data();
      for (int c = 0; c < set->no_curves; c++) w.Bm_at_ends.push_back(Bm_at(set->Bm_vs_T, set->T[c]));
   }
   last_set = set, last_generation = now, last_work = &w;
   return w;
}

// Column y of a curve at h on its H column, the end segments continued.
double at_H(const B_H_CURVE *c, const double *y, double h) {
   const int k = get_pointer_in_B_H_curve(c->no_data, c->H, h);
   return y[k - 1] + (y[k] - y[k - 1]) * (h - c->H[k - 1]) / (c->H[k] - c->H[k - 1]);
}

double Bm_at(const _Bm_vs_T *table, double t) {
   const int k = get_pointer_in_B_H_curve(table->no_data, table->T, t);
   return table->Bm[k - 1] + (table->Bm[k] - table->Bm[k - 1]) * (t - table->T[k - 1]) /
                                 (table->T[k] - table->T[k - 1]);
}

// The two measured curves that bracket a temperature and the weight of
// the upper one.
struct BRACKET {
   const _Temperature_Dependent_B_H_curves *set;
   const B_H_CURVE                         *lo, *hi;
   double                                   weight;
};

BRACKET bracket_of(const _Temperature_Dependent_B_H_curves *set, double t) {
   // A temperature equal to a curve's lies in the bracket starting there.
   const int    c = get_pointer_in_B_H_curve(set->no_curves, set->T, t);
   const std::vector<double> &ends = work_curve_of(set).Bm_at_ends;
   const double Bm_lo = ends[(size_t)c - 1], Bm_hi = ends[(size_t)c];
   const double weight = Bm_lo == Bm_hi ? 0.0 : (Bm_at(set->Bm_vs_T, t) - Bm_lo) / (Bm_hi - Bm_lo);
   return {set, &set->curves[c - 1], &set->curves[c], weight};
}

double mix(double lo, double hi, double weight) {
   return weight == 0.0 ? lo : (1.0 - weight) * lo + weight * hi;
}

// Point i of the blended curve: on the lower curve's H points.
double blended_B(const BRACKET &b, int i) {
   const double hi = b.set->type == 0 ? b.hi->B[i] : at_H(b.hi, b.hi->B, b.lo->H[i]);
   return mix(b.lo->B[i], hi, b.weight);
}

double blended_energy(const BRACKET &b, int i) {
   const double hi = b.set->type == 0 ? b.hi->energy[i] : at_H(b.hi, b.hi->energy, b.lo->H[i]);
   return mix(b.lo->energy[i], hi, b.weight);
}

void blend(const _Temperature_Dependent_B_H_curves *set, double t, WORK_CURVE *w) {
   const BRACKET b = bracket_of(set, t);
   const int     n = b.lo->no_data;
   w->curve.id = b.lo->id;
   w->curve.no_data = n;
   for (int i = 0; i < n; i++) {
      w->H[(size_t)i] = b.lo->H[i];
      w->B[(size_t)i] = blended_B(b, i);
      w->energy[(size_t)i] = blended_energy(b, i);
   }
}

// The segment of the blended curve that holds magnitude, as a curve of its
// two points: the search of the lookups, run on blended points made only
// where it looks, so that the lookup gives what it gives on the whole
// blended curve.
struct SEGMENT_CURVE {
   double    H[2], B[2], energy[2];
   B_H_CURVE curve;
};

void blended_segment(const _Temperature_Dependent_B_H_curves *set, double t, double magnitude,
                     SEGMENT_CURVE *out) {
   const BRACKET b = bracket_of(set, t);
   const int     n = b.lo->no_data;
   int           base = 0;
   for (int length = n; length > 1;) {
      const int half = length / 2;
      base = blended_B(b, base + half) <= magnitude ? base + half : base;
      length -= half;
   }
   const int k = base + 1 < n ? base + 1 : n - 1;
   for (int j = 0; j < 2; j++) {
      out->H[j] = b.lo->H[k - 1 + j];
      out->B[j] = blended_B(b, k - 1 + j);
      out->energy[j] = blended_energy(b, k - 1 + j);
   }
   out->curve = B_H_CURVE{b.lo->id, 2, out->H, out->B, out->energy};
}

double magnitude_of(const double *B) { return std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]); }

// The whole work curve when this thread meets the temperature a second time
// in a row (a part at one temperature), else the segment that B needs.
const B_H_CURVE *curve_for(const _Temperature_Dependent_B_H_curves *set, double t,
                           const double *B, SEGMENT_CURVE *segment) {
   WORK_CURVE &w = work_curve_of(set);
   if (w.built && w.last_temperature == t) return &w.curve;
   if (w.candidate_set && w.candidate == t) {
      blend(set, t, &w);
      w.built = true;
      w.last_temperature = t;
      return &w.curve;
   }
   w.candidate_set = true;
   w.candidate = t;
   blended_segment(set, t, magnitude_of(B), segment);
   return &segment->curve;
}

const _Temperature_Dependent_B_H_curves *set_of(const _V_ELEMENT *element) {
   return static_cast<const TemparatureDependentNonlinear *>(
              element->material->magnetic_property->parameter)
       ->curve;
}

}  // namespace

void read_Temparature_Dependent_B_H_curve(int count) {
   if (count <= 0) return;
   T_dependent_B_H_curves = static_cast<_Temperature_Dependent_B_H_curves *>(CALLOC(
       (unsigned long)count, sizeof(_Temperature_Dependent_B_H_curves), "T_dependent_B_H_curves"));
   no_sets_read = count;
   for (int k = 0; k < count; k++) read_one_set(&T_dependent_B_H_curves[k]);
   generation.fetch_add(1, std::memory_order_acq_rel);
}

void free_Temparature_Dependent_B_H_curves() {
   for (int s = 0; s < no_sets_read; s++) {
      _Temperature_Dependent_B_H_curves *set = &T_dependent_B_H_curves[s];
      for (int k = 0; set->curves != nullptr && k < set->no_curves; k++) {
         B_H_CURVE *c = &set->curves[k];
         if (set->type == 1) FREE(&c->H, "(curves->curves+i)->B");
         FREE(&c->B, "(curves->curves+i)->B");
         FREE(&c->energy, "(curves->curves+i)->energy");
      }
      FREE(&set->curves, "curves->curves");
      FREE(&set->H, "curves->H");
      FREE(&set->T, "curves->T");
      if (set->Bm_vs_T != nullptr) {
         FREE(&set->Bm_vs_T->T, "Bm_vs_T->T");
         FREE(&set->Bm_vs_T->Bm, "Bm_vs_T->Bm");
         FREE(&set->Bm_vs_T, "T_dependent_B_H_curves->Bm_vs_T");
      }
   }
   FREE(&T_dependent_B_H_curves, "T_dependent_B_H_curves");
   no_sets_read = 0;
   generation.fetch_add(1, std::memory_order_acq_rel);
   thread_work = THREAD_WORK{};
   last_set = nullptr, last_work = nullptr;
}

void set_t_depend_b_h_curve_pointer(_MagneticProperty *property) {
   TemparatureDependentNonlinear *cell =
       static_cast<TemparatureDependentNonlinear *>(property->parameter);
   const int id = cell->curve_id;
   for (int k = 0; k < no_T_dependent_B_H_curves && k < no_sets_read; k++)
      if (T_dependent_B_H_curves[k].id == id) {
         cell->curve = &T_dependent_B_H_curves[k];
         return;
      }
   if (FILE *check = check_stream())
      fprintf(check, "***** Temparature_Dependent_B_H_curve No. %d is not found.\n", id);
   EXIT(1);
}

const B_H_CURVE *get_B_H_curve_at_a_temp(double temperature,
                                         const _Temperature_Dependent_B_H_curves *set) {
   WORK_CURVE &w = work_curve_of(set);
   if (!w.built || w.last_temperature != temperature) {
      blend(set, temperature, &w);
      w.built = true;
      w.last_temperature = temperature;
   }
   return &w.curve;
}

void H_and_dHdB_TemparatureDependentNonlinear(const double *B, const _V_ELEMENT *element, double,
                                              double, double, double *H, double (*dHdB)[3]) {
   SEGMENT_CURVE segment;
   H_and_dHdB(curve_for(set_of(element), get_temperature_in_v_element(element), B, &segment), B, H,
              dHdB);
}

void H_and_energy_TemparatureDependentNonlinear(const double *B, const _V_ELEMENT *element,
                                                double, double, double, double *H,
                                                double *coenergy, double *) {
   SEGMENT_CURVE segment;
   H_and_energy(curve_for(set_of(element), get_temperature_in_v_element(element), B, &segment), B,
                H, coenergy);
}
