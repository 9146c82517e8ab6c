// output/iron_loss.cpp
// Iron loss over a cycle, per harmonic order and in AC, its table and its
// post step.
//
// The peak-value card: an exponent given as 0 means the classical square
// law, so 0 stands for 2.0; a harmonic run has no card and uses the square
// law throughout, at the frequency of its FFT settings.
//
// The time-domain hysteresis term counts loops among the reversal points of
// each local component: the largest swing is the main loop, and a
// reversal pair nested inside two others is a minor loop; each loop adds
// Kh (range / 2)^2 per cycle.
#include "output/iron_loss.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "element/element_types.h"
#include "io/MERIX_post.h"
#include "io/PLOVE_post.h"
#include "io/file_type.h"
#include "json/libZDLOJson.h"
#include "material/layered_iron.h"
#include "material/linear_property.h"
#include "material/loss_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "mesh/flux_density.h"
#include "mesh/mesh_geometry.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "output/output.h"
#include "output/output_control.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

IRON_LOSS_CALC iron_loss_calc = {0.0, 0.0, 0.0, 0.0};

static double square_law_unless_given(double exponent) { return exponent == 0.0 ? 2.0 : exponent; }

// An infinite frequency or exponent passes the comparisons but would turn
// every loss into inf or NaN, so only finite values are taken.
static bool is_finite_and_at_least(double value, double lowest) {
   return std::isfinite(value) && value >= lowest;
}

void read_iron_loss_Bmax_parm() {
   // The FFT settings exist exactly when the post-file card asked for
   // harmonic post-processing.
   if (fft_control != nullptr) {
      iron_loss_calc = {fft_control->FREQUENCY, 2.0, 2.0, 2.0};
      return;
   }
   double frequency = 0.0, alpha = 0.0, beta = 0.0, gamma = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* FREQUENCY * ALPHA * BETA * GAMMA *\n",
                        "%lf %lf %lf %lf",
                        [&] {
                           return std::isfinite(frequency) && frequency > 0.0 &&
                                  is_finite_and_at_least(alpha, 0.0) &&
                                  is_finite_and_at_least(beta, 0.0) &&
                                  is_finite_and_at_least(gamma, 0.0);
                        },
                        &frequency, &alpha, &beta, &gamma);
   iron_loss_calc = {frequency, square_law_unless_given(alpha), square_law_unless_given(beta),
                     square_law_unless_given(gamma)};
}

// ---- shared results --------------------------------------------------------

double *different_B_for_eddy = nullptr;
double *Bmax_for_hysteresis = nullptr;
double *loss_in_regions = nullptr;

namespace {

enum { NASTRAN_FORMAT = 3, PLOVE_FORMAT = 4, MERIX_FORMAT = 6, HYPERVIEW_FORMAT = 8 };
enum { IRON_LOSS_CODE = 19, IRON_LOSS_TAG_CODE = 190, IRON_LOSS_KIND = 107, HARMONIC_KIND = 0 };
enum { PEAK_VALUE = 1, TIME_DOMAIN = 2, TIME_DOMAIN_THIRD = -2 };
const int    VALUES_PER_ELEMENT = 4;
const double TWO_PI = 6.283185307179586;

const char *const star_line =
    "********************************************************************************************\n";

LOSS_PROPERTY *loss_of(const _V_ELEMENT *e) {
   if (e->material == nullptr) return nullptr;
   const _MagneticProperty *p = e->material->magnetic_property;
   return p != nullptr ? p->loss_property : nullptr;
}

int material_index(const _V_ELEMENT *e) { return (int)(e->material - mat_properties); }

bool time_domain() {
   return print_out.IRON_LOSS == TIME_DOMAIN || print_out.IRON_LOSS == TIME_DOMAIN_THIRD;
}
bool post_wanted() { return post_data_file != 0 && post_file_out.IRON_LOSS != 0; }
bool combined_format() {
   return post_data_file == MERIX_FORMAT || post_data_file == HYPERVIEW_FORMAT;
}

void zero(double *v, int n) {
   for (int i = 0; i < n; i++) v[i] = 0.0;
}

void allocate_results() {
   different_B_for_eddy = real_allocate((unsigned long)no_v_elements, "different_B_for_eddy");
   Bmax_for_hysteresis = real_allocate((unsigned long)no_v_elements, "Bmax_for_hysteresis");
   loss_in_regions = real_allocate(2ul * (unsigned long)no_mat_properties, "loss_in_regions");
   zero(different_B_for_eddy, no_v_elements);
   zero(Bmax_for_hysteresis, no_v_elements);
   zero(loss_in_regions, 2 * no_mat_properties);
}

void reset_results() {
   zero(different_B_for_eddy, no_v_elements);
   zero(Bmax_for_hysteresis, no_v_elements);
   zero(loss_in_regions, 2 * no_mat_properties);
}

void free_results() {
   FREE(&different_B_for_eddy, "different_B_for_eddy");
   FREE(&Bmax_for_hysteresis, "Bmax_for_hysteresis");
   FREE(&loss_in_regions, "loss_in_regions");
}

// Adds an element's two terms to the element and material results.
void record_element_loss(int i, double eddy, double hysteresis) {
   const int k = material_index(&v_elements[i]);
   different_B_for_eddy[i] = eddy;
   Bmax_for_hysteresis[i] = hysteresis;
   loss_in_regions[k] += eddy;
   loss_in_regions[no_mat_properties + k] += hysteresis;
}

void open_separate_post_file(postfile_type kind) {
   if (ffile_post_iron_loss == nullptr) ffile_post_iron_loss = ffile_create("iron_loss", TEXT_FILE);
   ffile_open(ffile_post_iron_loss, "w");
   output_file_type.write_file_header(ffile_post_iron_loss->stream, kind);
}

void close_separate_post_file() {
   if (ffile_post_iron_loss != nullptr && ffile_post_iron_loss->stream != nullptr) {
      if (post_data_file == NASTRAN_FORMAT || post_data_file == PLOVE_FORMAT)
         output_file_type.file_terminator(ffile_post_iron_loss);
      ffile_free(&ffile_post_iron_loss);
   }
}

// ---- flux density in material axes -----------------------------------------

bool is_layered(const _V_ELEMENT *e) {
   return e->material->magnetic_property->type == MAGNETIC_LAYERED_IRON;
}

double packing_factor(const _V_ELEMENT *e) {
   if (!is_layered(e)) return 1.0;
   return static_cast<const _PackedLayers *>(e->material->magnetic_property->parameter)
       ->packing_factor;
}

// The lamination frame at the element: z along the lamination direction.
void lamination_frame(const _V_ELEMENT *e, _COORDINATE *frame) {
   const auto *layers =
       static_cast<const _PackedLayers *>(e->material->magnetic_property->parameter);
   *frame = *layers->coordinate;
   local_coordinate_of_a_direction(layers->coordinate, layers->direction, frame, e->center);
}

// A global vector in the loss axes of the element's material.
void to_loss_axes(const _V_ELEMENT *e, const double global[3], double local[3]) {
   if (is_layered(e)) {
      _COORDINATE frame;
      lamination_frame(e, &frame);
      local_vector(&frame, global, local, e->center);
      return;
   }
   local_vector(loss_of(e)->coordinate, global, local, e->center);
}

void B_in_loss_axes(const _V_ELEMENT *e, double B[3]) {
   const double *c = e->type->center;
   double global[3];
   B_in_a_v_element(e, c[0], c[1], c[2], global);
   to_loss_axes(e, global, B);
   if (!is_layered(e)) return;
   // The sheet's own flux density: the in-plane part scaled by the ratio of
   // the stack's in-plane reluctivity to the iron's.
   const auto *layers =
       static_cast<const _PackedLayers *>(e->material->magnetic_property->parameter);
   double nu, dnu, nu_normal, nu_plane;
   nu_and_dnu_dB2_layered_iron(layers, std::hypot(B[0], B[1]), B[2], &nu, &dnu, &nu_normal,
                               &nu_plane);
   B[0] *= nu_plane / nu;
   B[1] *= nu_plane / nu;
}

// ---- reversal points: pooled during the cycle, local at its end ------------
// Each (element, component) keeps the reversal values of the cycle in
// chunks of one cache line taken from one pool that a cycle's reset keeps:
// no allocation per reversal point once the pool has grown. The chunks of
// an element's three components are taken together, so the end of a cycle,
// which walks the elements in order, reads the pool nearly front to back.

class REVERSAL_POOL {
 public:
   void resize(int lists) {
      ends_.assign((size_t)lists, ENDS{-1, -1});
      drop_chunks();
   }
   // List empty; its chunks stay taken until drop_chunks.
   void forget(int list) { ends_[(size_t)list] = ENDS{-1, -1}; }
   // Every chunk back, once every list is forgotten; the capacity stays.
   void drop_chunks() { chunks_.clear(); }
   void append(int list, double value) {
      ENDS &ends = ends_[(size_t)list];
      int  &last = ends.last;
      if (last < 0 || chunks_[(size_t)last].count == CHUNK_VALUES) {
         const int c = new_chunk();
         if (last < 0) ends.first = c;
         else chunks_[(size_t)last].next = c;
         last = c;
      }
      CHUNK &chunk = chunks_[(size_t)last];
      chunk.value[chunk.count++] = value;
   }
   // The list's values, oldest first, into values (its capacity reused).
   void copy(int list, std::vector<double> &values) const {
      values.clear();
      for (int c = ends_[(size_t)list].first; c >= 0; c = chunks_[(size_t)c].next) {
         const CHUNK &chunk = chunks_[(size_t)c];
         for (int k = 0; k < chunk.count; k++) values.push_back(chunk.value[k]);
      }
   }

 private:
   static const int CHUNK_VALUES = 7;   // with count and link, one 64-byte line
   struct ENDS {
      int first, last;   // chunks, -1 while the list is empty
   };
   struct alignas(64) CHUNK {
      double value[CHUNK_VALUES];
      int    count;
      int    next;
   };

   int new_chunk() {
      chunks_.push_back(CHUNK{{}, 0, -1});
      return (int)chunks_.size() - 1;
   }

   std::vector<CHUNK> chunks_;
   std::vector<ENDS>  ends_;
};

// A list of values, newest first by position: newest() is the last slot and
// next() steps towards the oldest. Loop counting at the end of a cycle runs
// on two of these per component, filled from the pool, so it walks
// contiguous memory; they keep their capacity from element to element.
class LOOP_LIST {
 public:
   std::vector<double> &values() { return values_; }
   int     newest() const { return (int)values_.size() - 1; }
   int     oldest() const { return values_.empty() ? -1 : 0; }
   int     next(int c) const { return c < 0 ? -1 : c - 1; }
   double &value(int c) { return values_[(size_t)c]; }
   bool    empty() const { return values_.empty(); }
   void    push(double value) { values_.push_back(value); }
   // The newest value equal to this one leaves the list. It is mostly one
   // of the newest few, so the values after it move by hand: a library
   // call would cost more than the move.
   void remove_value(double value) {
      const size_t n = values_.size();
      for (size_t c = n; c-- > 0;)
         if (values_[c] == value) {
            for (size_t k = c; k + 1 < n; k++) values_[k] = values_[k + 1];
            values_.pop_back();
            return;
         }
   }

 private:
   std::vector<double> values_;
};

// ---- the cycle state -------------------------------------------------------

struct CYCLE_STATE {
   std::vector<double> Bmaxes[3], Bmines[3];
   std::vector<double> B_in_elements, preB_in_elements;   // index i + j n
   // The reversal values of element i, component j in list 3 i + j, and
   // the value of the cycle's first step, which opens the loop ranges.
   REVERSAL_POOL       reversals;
   std::vector<double> first_values;   // index 3 i + j
   std::vector<int>    no_minmaxes, minmax;   // index 3 i + j
   std::vector<int>    status[3];
   LOOP_LIST           E, H;   // loop counting's scratch, one component at a time
};

int list_of(int i, int j) { return 3 * i + j; }
CYCLE_STATE *cycle = nullptr;

void reset_cycle() {
   const size_t n = (size_t)no_v_elements;
   for (int j = 0; j < 3; j++) {
      cycle->Bmaxes[j].assign(n, 0.0);
      cycle->Bmines[j].assign(n, 0.0);
      cycle->status[j].assign(n, 0);
   }
   cycle->no_minmaxes.assign(3 * n, 0);
   cycle->first_values.assign(3 * n, 0.0);
   cycle->reversals.resize(3 * no_v_elements);
}

void stop_for_short_cycle() {
   error_message("**** IRON_LOSS %d needs a cycle of at least two steps. Job stops.\n",
                 print_out.IRON_LOSS);
   EXIT(1);
}

template <typename VISIT>
void for_each_loss_element(VISIT visit) {
   for (int i = 0; i < no_v_elements; i++)
      if (loss_of(&v_elements[i]) != nullptr) visit(i, &v_elements[i]);
}

// ---- peak-value method -----------------------------------------------------

double eddy_current_loss_Bmax(const double Bm[3], const LOSS_PROPERTY *loss) {
   const IRON_LOSS_CALC &c = iron_loss_calc;
   return loss->density * std::pow(c.FREQUENCY, c.ALPHA) *
          (loss->Ke[0] * std::pow(Bm[0], c.BETA) + loss->Ke[1] * std::pow(Bm[1], c.BETA));
}

double hysteresis_loss_Bmax(const double Bm[3], const LOSS_PROPERTY *loss) {
   const IRON_LOSS_CALC &c = iron_loss_calc;
   double sum = 0.0;
   for (int j = 0; j < 3; j++) sum += loss->Kh[j] * std::pow(Bm[j], c.GAMMA);
   return loss->density * c.FREQUENCY * sum;
}

void peak_value_terms(int i, const _V_ELEMENT *e, FILE *check, double *eddy,
                      double *hysteresis) {
   double Bm[3];
   for (int j = 0; j < 3; j++)
      Bm[j] = (cycle->Bmaxes[j][(size_t)i] - cycle->Bmines[j][(size_t)i]) * 0.5;
   if (check) fprintf(check, " %d  %.5e  %.5e  %.5e\n", e->number, Bm[0], Bm[1], Bm[2]);
   *eddy = eddy_current_loss_Bmax(Bm, loss_of(e));
   *hysteresis = hysteresis_loss_Bmax(Bm, loss_of(e));
}

// ---- time-domain method: loop counting -------------------------------------

struct LOOP_COUNT {
   LOOP_LIST &E, &H;
   int        i, j, number;
   int        c;
   FILE      *check;
};

// The value of the cycle's last step.
double last_value(const LOOP_COUNT &q) {
   return cycle->B_in_elements[(size_t)q.i + (size_t)q.j * (size_t)no_v_elements];
}

void print_counts(const LOOP_COUNT &q) {
   if (!q.check) return;
   fprintf(q.check, "elemNo.=%d, no_minmax[%d]=%d, minmax[%d]=%d\n", q.number, q.j, q.c, q.j,
           cycle->minmax[(size_t)list_of(q.i, q.j)]);
   fflush(q.check);
}

// The start value moves to the last value of the cycle when that lies
// further out on the same side of zero.
double start_value_moved_to_last(LOOP_COUNT &q, int S0) {
   double X = q.H.value(S0);
   if (X == 0.0) return X;
   const double last = last_value(q);
   if ((X > 0.0 && last > X) || (X < 0.0 && last < X)) {
      X = last;
      q.H.value(S0) = X;
   }
   return X;
}

void main_loop(LOOP_COUNT &q, int S0, double &U, double &L) {
   if (q.c <= 1) return;
   if (q.c % 2 == 1) {
      const double X = start_value_moved_to_last(q, S0);
      if (X > U) {
         q.H.value(S0) = X - L;
         U = 0.0;
         q.c -= 1;
      } else if (X < L) {
         q.H.value(S0) = U - X;
         L = 0.0;
         q.c -= 1;
      } else {
         q.H.push(U - L);
         q.c -= 2;
      }
      return;
   }
   q.H.push(U - L);
   q.c -= 2;
}

void closed_inner_loops(LOOP_COUNT &q, double U, double L) {
   for (;;) {
      const int a = q.E.newest(), b = q.E.next(a), d = q.E.next(b);
      if (a < 0 || b < 0 || d < 0) return;
      if (q.E.value(a) == 0.0 || q.E.value(b) == 0.0 || q.E.value(d) == 0.0) return;
      const double vb = q.E.value(b), vd = q.E.value(d);
      if ((U != 0.0 && vb == U) || (L != 0.0 && vb == L)) {
         q.E.remove_value(vb);
         continue;
      }
      q.H.push(vb - vd);
      q.E.remove_value(vd);
      q.E.remove_value(vb);
      q.c -= 2;
   }
}

// Equal reversal values may have let the inner loops take more cells than
// they counted: the pairing stops when the list runs out.
void pairs_left(LOOP_COUNT &q) {
   if (q.c <= 2) return;
   const int pairs = q.c / 2;
   if (q.check) {
      fprintf(q.check, "*(no_minmaxes[%d]+%d)/2=%d\n", q.j, q.i, pairs);
      fflush(q.check);
   }
   for (int n = 0; n < pairs; n++) {
      const int p = q.c % 2 == 1 ? q.E.next(q.E.newest()) : q.E.newest();
      const int after = q.E.next(p);
      if (p < 0 || after < 0) return;
      const double vp = q.E.value(p), va = q.E.value(after);
      q.H.push(vp - va);
      q.E.remove_value(va);
      q.E.remove_value(vp);
      q.c -= 2;
   }
}

void warn_odd(const LOOP_COUNT &q) {
   if (!q.check) return;
   fprintf(q.check, "warning: no. %d of Bmax, Bmin is odd number!\n", q.c);
}

void the_rest(LOOP_COUNT &q, int S0) {
   const int a = q.E.newest(), b = q.E.next(a);
   if (q.c == 1 && a >= 0) {
      const double X = start_value_moved_to_last(q, S0);
      const double va = q.E.value(a);
      q.H.value(S0) = X - va;
      q.E.remove_value(va);
      q.c = 0;
      cycle->minmax[(size_t)list_of(q.i, q.j)] += 1;
   } else if (q.c == 2 && b >= 0) {
      const double va = q.E.value(a), vb = q.E.value(b);
      q.H.value(S0) = va - vb;
      q.E.remove_value(vb);
      q.E.remove_value(va);
   } else if (q.c == 0) {
      q.H.remove_value(q.H.value(S0));
   } else {
      warn_odd(q);
   }
}

double hysteresis_of_component(int i, int j, const _V_ELEMENT *e, FILE *check) {
   const int list = list_of(i, j);
   LOOP_COUNT q{cycle->E, cycle->H, i, j, e->number, cycle->no_minmaxes[(size_t)list], check};
   if (check) fputs("Bminmax_list\n", check);
   print_counts(q);
   cycle->reversals.copy(list, q.E.values());
   if (q.E.empty()) return 0.0;
   q.H.values().assign(1, cycle->first_values[(size_t)list]);
   double U = -HUGE_VAL, L = HUGE_VAL;
   for (int c = q.E.newest(); c >= 0; c = q.E.next(c)) {
      U = std::max(U, q.E.value(c));
      L = std::min(L, q.E.value(c));
   }
   const int S0 = q.H.oldest();
   main_loop(q, S0, U, L);
   closed_inner_loops(q, U, L);
   pairs_left(q);
   the_rest(q, S0);
   cycle->no_minmaxes[(size_t)list] = q.c;
   print_counts(q);
   const double Kh = loss_of(e)->Kh[j];
   double sum = 0.0;
   int number = 0;
   for (int c = q.H.newest(); c >= 0; c = q.H.next(c), number++) {
      const double half = q.H.value(c) * 0.5;
      sum += Kh * half * half;
      if (check) {
         fprintf(check, "%d: %d %d  %.5e\n", number, e->number, j, half);
         fflush(check);
      }
   }
   return sum;
}

void time_domain_terms(int i, const _V_ELEMENT *e, double T, int N, FILE *check, double *eddy,
                       double *hysteresis) {
   *eddy = different_B_for_eddy[i] / (N - 1);
   double sum = 0.0;
   for (int j = 0; j < 3; j++) sum += hysteresis_of_component(i, j, e, check);
   *hysteresis = sum / T;
}

// The element's cycle state back to a fresh cycle, while its lines are
// still in cache; the pool drops its chunks once all elements are done.
// Only the peak-value method reads the extremes, so only it resets them;
// the first step of a cycle sets the direction state itself.
void reset_element_cycle(int i, int method) {
   for (int j = 0; j < 3; j++) {
      if (method == PEAK_VALUE) cycle->Bmaxes[j][(size_t)i] = cycle->Bmines[j][(size_t)i] = 0.0;
      cycle->no_minmaxes[(size_t)list_of(i, j)] = 0;
      cycle->reversals.forget(list_of(i, j));
   }
}

// Both terms of every loss element in W, the material sums, and the cycle
// state reset on the way.
void cycle_losses(double T, int N) {
   FILE *check = check_stream();
   const int method = print_out.IRON_LOSS;
   if (time_domain() && (N < 2 || !(T > 0.0))) stop_for_short_cycle();
   if (check && method == PEAK_VALUE) fputs("*** Elem No. absBmax\n", check);
   if (check && time_domain()) fputs("*** Elem No. No. No. of MinMax Bmax Bmin\n", check);
   zero(loss_in_regions, 2 * no_mat_properties);
   for_each_loss_element([&](int i, const _V_ELEMENT *e) {
      double eddy = 0.0, hysteresis = 0.0;
      if (method == PEAK_VALUE) peak_value_terms(i, e, check, &eddy, &hysteresis);
      else if (time_domain()) time_domain_terms(i, e, T, N, check, &eddy, &hysteresis);
      const double scale = e->volume * packing_factor(e);
      record_element_loss(i, eddy * scale, hysteresis * scale);
      reset_element_cycle(i, method);
   });
   cycle->reversals.drop_chunks();
}

// ---- post step -------------------------------------------------------------

int type_code(const _V_ELEMENT *e) {
   return e->type->no_nodes + (post_data_file == PLOVE_FORMAT ? 300 : 0);
}

// The first and third values per kilogram under post switch 1, per cubic
// metre otherwise.
void element_values(int i, const _V_ELEMENT *e, double values[VALUES_PER_ELEMENT]) {
   const double per = e->volume * (post_file_out.IRON_LOSS == 1 ? loss_of(e)->density : 1.0);
   values[0] = different_B_for_eddy[i] / per;
   values[1] = different_B_for_eddy[i];
   values[2] = Bmax_for_hysteresis[i] / per;
   values[3] = Bmax_for_hysteresis[i];
}

// ---- the AC table ----------------------------------------------------------

double *sum_loss_in_regions = nullptr;

const _LinearProperty *complex_permeability(const _MAT_PROPERTY *m) {
   const _MagneticProperty *p = m->magnetic_property;
   if (p == nullptr || p->type != MAGNETIC_LINEAR) return nullptr;
   const auto *linear = static_cast<const _LinearProperty *>(p->parameter);
   return linear != nullptr && linear->kind == 2 ? linear : nullptr;
}

void print_iron_loss_in_AC() {
   FILE *out = ffile_print_out->stream;
   fputs("\n\n", out);
   fputs(star_line, out);
   fputs("***      Total iron loss  in regions  ( 1 cycle average )             **********************\n", out);
   fputs(star_line, out);
   fputs("        MAT No.       Q (W)\n", out);
   double total = 0.0;
   for (int k = 0; k < no_mat_properties; k++) {
      if (complex_permeability(&mat_properties[k]) == nullptr) continue;
      fprintf(out, "         %4d      %11.4e\n", mat_properties[k].id, sum_loss_in_regions[k]);
      std::vector<double> v = {sum_loss_in_regions[k]};
      _addZDLOJson_TagTag2IDVec("IRON_LOSS", "LOSS", mat_properties[k].id, v);
      total += sum_loss_in_regions[k];
   }
   fprintf(out, "        Total      %11.4e\n\n", total);
   std::vector<double> v = {total};
   _addZDLOJson_TagTag2IDVec("IRON_LOSS", "LOSS", 0, v);
}

// Re(B)·Im(ν)·Re(B) + Im(B)·Im(ν)·Im(B): twice the time-average loss
// density over ω, for a diagonal Im(ν) in any frame. A lossless constant
// (zero imaginary part) gives 0.
double AC_loss_density_over_half_omega(const _V_ELEMENT *e, const _LinearProperty *mu,
                                       const double B6[6]) {
   double position[3] = {0.0, 0.0, 0.0};
   if (mu->cylindrical == 1) point_in_v_element(e, e->type->center[0], e->type->center[1],
                                                e->type->center[2], position);
   const double re[3] = {B6[0], B6[2], B6[4]}, im[3] = {B6[1], B6[3], B6[5]};
   double nu_re[3] = {0.0, 0.0, 0.0}, nu_im[3] = {0.0, 0.0, 0.0};
   inv_tensor_vector_imaginary_part(mu, re, position, nu_re);
   inv_tensor_vector_imaginary_part(mu, im, position, nu_im);
   double g = 0.0;
   for (int c = 0; c < 3; c++) g += re[c] * nu_re[c] + im[c] * nu_im[c];
   return g;
}

void write_post_step_if_wanted(int step, double frequency) {
   if (!post_wanted()) return;
   output_iron_loss_file(ffile_post_iron_loss->stream, step, frequency);
}

}  // namespace

// ---- over a cycle ----------------------------------------------------------

bool isIronLossCalInSTATIC() {
   return calculation.STATIC != 0 &&
          (print_out.IRON_LOSS != 0 || (post_file_out.IRON_LOSS != 0 && post_data_file != 0));
}

void prepare_iron_loss_files() {
   if (time_domain() && multi_output_steps.no_ranges > 0 &&
       multi_output_steps.steps[0].interval < 2)
      stop_for_short_cycle();
   if (post_wanted() && !combined_format()) open_separate_post_file(IRON_LOSS_KIND);
   cycle = new CYCLE_STATE;
   const size_t n = (size_t)no_v_elements;
   cycle->minmax.assign(3 * n, 0);
   reset_cycle();
   cycle->B_in_elements.assign(3 * n, 0.0);
   if (post_file_out.AVERAGE < 0) cycle->preB_in_elements.assign(3 * n, 0.0);
   allocate_results();
}

void storeB_for_iron_loss() {
   const size_t n = (size_t)no_v_elements;
   for_each_loss_element([&](int i, const _V_ELEMENT *e) {
      double B[3];
      B_in_loss_axes(e, B);
      for (int j = 0; j < 3; j++) cycle->B_in_elements[(size_t)i + j * n] = B[j];
   });
}

void iron_loss_calculation_a_step(double dt, int k, int second_half) {
   const size_t n = (size_t)no_v_elements;
   std::vector<double> &P_all = cycle->B_in_elements, &pre = cycle->preB_in_elements;
   for_each_loss_element([&](int i, const _V_ELEMENT *e) {
      double B[3], P[3];
      B_in_loss_axes(e, B);
      for (int j = 0; j < 3; j++) P[j] = P_all[(size_t)i + j * n];
      if (second_half != 0 && !pre.empty()) {
         for (int j = 0; j < 3; j++) {
            const double replayed = B[j];
            B[j] = P[j] + pre[(size_t)i + j * n] - replayed;
            pre[(size_t)i + j * n] = replayed;
         }
      }
      for (int j = 0; j < 3; j++) {
         cycle->Bmaxes[j][(size_t)i] = std::max(cycle->Bmaxes[j][(size_t)i], B[j]);
         cycle->Bmines[j][(size_t)i] = std::min(cycle->Bmines[j][(size_t)i], B[j]);
      }
      const LOSS_PROPERTY *loss = loss_of(e);
      const auto rate2 = [&](int j) { return (B[j] - P[j]) * (B[j] - P[j]) / (dt * dt); };
      different_B_for_eddy[i] += print_out.IRON_LOSS == TIME_DOMAIN_THIRD
                                     ? loss->Ke[0] * rate2(2)
                                     : loss->Ke[0] * rate2(0) + loss->Ke[1] * rate2(1);
      if (k == 1) {
         for (int j = 0; j < 3; j++) {
            cycle->first_values[(size_t)list_of(i, j)] = B[j];
            cycle->status[j][(size_t)i] = 0;
         }
         if (!pre.empty())
            for (int j = 0; j < 3; j++) pre[(size_t)i + j * n] = B[j];
      } else {
         for (int j = 0; j < 3; j++) {
            if (P[j] == B[j]) continue;
            const int direction = P[j] < B[j] ? 0 : 1;
            int &status = cycle->status[j][(size_t)i];
            if (status != direction && k != 2) {
               cycle->reversals.append(list_of(i, j), P[j]);
               cycle->no_minmaxes[(size_t)list_of(i, j)] += 1;
               cycle->minmax[(size_t)list_of(i, j)] += 1;
            }
            status = direction;
         }
      }
      for (int j = 0; j < 3; j++) P_all[(size_t)i + j * n] = B[j];
   });
}

void output_iron_loss(double T, int N) {
   cycle_losses(T, N);
   if (print_out.IRON_LOSS != 0) print_iron_loss();
   if (post_wanted()) {
      FILE *file = combined_format() ? ffile_post_heat->stream : ffile_post_iron_loss->stream;
      const int step = time_controls.step;
      const double time = time_controls.time;
      if (post_data_file == MERIX_FORMAT) MERIX_write_step_header(file, step, time);
      output_iron_loss_file(file, step, time);
      if (post_data_file == MERIX_FORMAT) MERIX_write_step_end(file);
   }
   reset_results();
}

void clear_iron_loss() {
   if (post_file_out.IRON_LOSS != 0) close_separate_post_file();
   delete cycle;
   cycle = nullptr;
   free_results();
}

// ---- per harmonic order and in AC ------------------------------------------

void prepare_iron_loss_files_fft(int) {
   if (post_wanted()) open_separate_post_file(HARMONIC_KIND);
   allocate_results();
   sum_loss_in_regions = real_allocate(2ul * (unsigned long)no_mat_properties, "loss_in_regions");
   zero(sum_loss_in_regions, 2 * no_mat_properties);
}

void iron_loss_calculation_fft(int k, double frequency, const double *amplitudes) {
   const double omega = TWO_PI * frequency, f = iron_loss_calc.FREQUENCY;
   for_each_loss_element([&](int i, const _V_ELEMENT *e) {
      const double *c = e->type->center;
      double B6[6];
      complex_B_in_a_v_element(e, omega, amplitudes, c[0], c[1], c[2], B6);
      const double g_re[3] = {B6[0], B6[2], B6[4]}, g_im[3] = {B6[1], B6[3], B6[5]};
      double re[3], im[3];
      to_loss_axes(e, g_re, re);
      to_loss_axes(e, g_im, im);
      const double packing = packing_factor(e);
      for (int j = 0; j < 2; j++) {
         re[j] /= packing;
         im[j] /= packing;
      }
      double B2[3];
      for (int j = 0; j < 3; j++) B2[j] = re[j] * re[j] + im[j] * im[j];
      const LOSS_PROPERTY *loss = loss_of(e);
      double eddy = loss->density * k * k * f * f * (loss->Ke[0] * B2[0] + loss->Ke[1] * B2[1]);
      double hysteresis =
          k * loss->density * f * (loss->Kh[0] * B2[0] + loss->Kh[1] * B2[1] + loss->Kh[2] * B2[2]);
      eddy *= packing;
      hysteresis *= packing;
      if (print_out.IRON_LOSS == PEAK_VALUE) {
         eddy *= e->volume;
         hysteresis *= e->volume;
      }
      record_element_loss(i, eddy, hysteresis);
   });
   if (print_out.IRON_LOSS != 0) print_iron_loss();
   write_post_step_if_wanted(k, frequency);
   reset_results();
}

void iron_loss_calculation_in_AC(int step, double frequency, const double *solution_X) {
   const double omega = TWO_PI * frequency;
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      const _LinearProperty *mu = complex_permeability(e->material);
      if (mu == nullptr) continue;
      const double *c = e->type->center;
      double B6[6];
      complex_B_in_a_v_element(e, omega, solution_X, c[0], c[1], c[2], B6);
      const double loss = AC_loss_density_over_half_omega(e, mu, B6) * (omega / 2.0) * e->volume;
      different_B_for_eddy[i] = loss;
      loss_in_regions[material_index(e)] += loss;
   }
   if (print_out.IRON_LOSS != 0) {
      for (int k = 0; k < no_mat_properties; k++)
         if (complex_permeability(&mat_properties[k]) != nullptr)
            sum_loss_in_regions[k] += loss_in_regions[k];
      print_iron_loss_in_AC();
   }
   write_post_step_if_wanted(step, frequency);
   reset_results();
}

void clear_iron_loss_fft() {
   if (post_file_out.IRON_LOSS != 0) close_separate_post_file();
   free_results();
   FREE(&sum_loss_in_regions, "loss_in_regions");
}

// ---- the table and the post step -------------------------------------------

void print_iron_loss() {
   FILE *out = ffile_print_out->stream;
   const bool wide = post_file_out.WIDE != 0;
   const char *row = wide ? "         %4d      %16.8e      %16.8e\n"
                          : "         %4d      %11.4e      %11.4e\n";
   fputs("\n\n", out);
   fputs(star_line, out);
   fputs("***      Total iron loss  in regions                                  **********************\n", out);
   fputs(star_line, out);
   fputs("        MAT No.       Q_current (W)       Q_hysteresis (W)\n", out);
   double eddy = 0.0, hysteresis = 0.0;
   for (int k = 0; k < no_mat_properties; k++) {
      const _MAT_PROPERTY &m = mat_properties[k];
      if (m.magnetic_property == nullptr || m.magnetic_property->loss_property == nullptr) continue;
      const double qe = loss_in_regions[k], qh = loss_in_regions[no_mat_properties + k];
      fprintf(out, row, m.id, qe, qh);
      std::vector<double> v = {qe, qh};
      _addZDLOJson_TagTag2IDVec("IRON_LOSS", "LOSS", m.id, v);
      eddy += qe;
      hysteresis += qh;
   }
   fprintf(out,
           wide ? "        Total      %16.8e      %16.8e\n\n"
                : "        Total      %11.4e      %11.4e\n\n",
           eddy, hysteresis);
   std::vector<double> v = {eddy, hysteresis};
   _addZDLOJson_TagTag2IDVec("IRON_LOSS", "LOSS", 0, v);
}

void open_iron_loss_post_file() { open_separate_post_file(IRON_LOSS_KIND); }
void close_iron_loss_post_file() { close_separate_post_file(); }

void output_iron_loss_file(FILE *file, int step, double time) {
   const _FILE_TYPE &t = output_file_type;
   const _POST_FILE_OUT &p = post_file_out;
   t.set_stored_area(no_v_elements, VALUES_PER_ELEMENT, 0, 0, p.ELEM_OUT, p.NODE_OUT);
   t.write_step(file, step, IRON_LOSS_CODE, time);
   t.write_eval_header(file, step, IRON_LOSS_CODE, time,
                       "IRON_LOSS - Q-J, Q-H, DENS(Q-J), DENS(Q-H)", VALUES_PER_ELEMENT);
   for_each_loss_element([&](int i, const _V_ELEMENT *e) {
      if (!is_output_v_element(e)) return;
      double values[VALUES_PER_ELEMENT];
      element_values(i, e, values);
      t.write_eval_data(file, e->number, VALUES_PER_ELEMENT, values, type_code(e));
   });
   t.write_terminator2(file);
   if (post_data_file == PLOVE_FORMAT) PLOVE_iron_loss(file, time);
   else t.post_data_output(file, step, "IRON_LOSS", IRON_LOSS_TAG_CODE, 0, time);
   fflush(file);
}

void PLOVE_iron_loss(FILE *file, double time) {
   PLOVE_write_step_end(file, time,
                        {{IRON_LOSS_CODE, PLOVE_ELEMENT_SCALAR, 0},
                         {108, PLOVE_ELEMENT_SCALAR, 1},
                         {109, PLOVE_ELEMENT_SCALAR, 2},
                         {110, PLOVE_ELEMENT_SCALAR, 3}},
                        {{20, PLOVE_NODE_SCALAR, 0},
                         {111, PLOVE_NODE_SCALAR, 1},
                         {112, PLOVE_NODE_SCALAR, 2},
                         {113, PLOVE_NODE_SCALAR, 3}});
}
