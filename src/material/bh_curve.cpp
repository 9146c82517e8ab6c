// material/bh_curve.cpp
// One isotropic B-H curve: its reader and its lookups. Every lookup finds
// the segment of its argument by bisection, takes H (or B) on that segment's
// straight line, and differs from the others only in what it returns and in
// whether the slope is clamped. The vector and complex forms share one kernel
// over the spacing of the real parts.
#include "material/bh_curve.h"

#include <cmath>
#include <cstdio>

#include "material/material_constants.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

B_H_CURVE *b_h_curves = nullptr;
int        no_b_h_curves = 0;

static void write_check_line(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

// No iron is less permeable than vacuum; the Newton matrix takes vacuum's
// slope on such a segment while H follows the segment, which can throw the
// iteration round a cycle. The user is told which points to mend.
static void name_the_steep_segment(int id, int point, double h_before, double h, double relative) {
   if (ZDLIO::checkfout_ == nullptr) return;
   fprintf(ZDLIO::checkfout_,
           "Warning:BH_CURVE_ID %d points %d to %d (H %g to %g A/m) are steeper than vacuum: "
           "differential relative permeability %.4g.\n",
           id, point, point + 1, h_before, h, relative);
}

void read_B_H_table(B_H_CURVE *curve) {
   _FFILE *input = ffile_control_input;
   int     id = 0, no_data = 0;
   // The points must be there before they are given room.
   ZDLIO::readInputFile(
       input, "* BH_CURVE_ID * NO_DATA *\n", "%d %d",
       [&] {
          return id >= 1 && no_data >= 2 && ZDLIO::count_cards_ahead(input, no_data) == no_data;
       },
       &id, &no_data);
   curve->id = id;
   curve->no_data = no_data;
   curve->H = static_cast<double *>(CALLOC(no_data, sizeof(double), "b_h_curve->H"));
   curve->B = static_cast<double *>(CALLOC(no_data, sizeof(double), "b_h_curve->B"));
   curve->energy = static_cast<double *>(CALLOC(no_data, sizeof(double), "b_h_curve->energy"));
   write_check_line("*   H_AT/M     *      B_T    *\n");
   double h = 0.0, b = 0.0;
   ZDLIO::readInputFile(input, "", "%lf %lf", [&] { return h == 0.0 && b == 0.0; }, &h, &b);
   for (int i = 1; i < no_data; i++) {
      const double h_before = curve->H[i - 1], b_before = curve->B[i - 1];
      // Both columns must rise strictly: the lookups bisect on either and
      // divide by the differences of neighbouring points.
      ZDLIO::readInputFile(input, "", "%lf %lf",
                           [&] {
                              return std::isfinite(h) && std::isfinite(b) && h > h_before &&
                                     b > b_before;
                           },
                           &h, &b);
      curve->H[i] = h;
      curve->B[i] = b;
      const double relative = (b - b_before) / (h - h_before) / mu0;
      if (relative < 1.0) {
         write_check_line("Warning:Differential relative permeability is less than 1.\n");
         name_the_steep_segment(id, i, h_before, h, relative);
      }
   }
   make_b_h_curve(curve);
}

void make_b_h_curve(B_H_CURVE *curve) {
   const double *H = curve->H, *B = curve->B;
   for (int i = 0; i < curve->no_data; i++)
      curve->energy[i] = B[i] == 0.0 || i == 0
                             ? 0.0
                             : curve->energy[i - 1] + 0.5 * (B[i] + B[i - 1]) * (H[i] - H[i - 1]);
}

B_H_CURVE *get_b_h_curve_pointer(int id) {
   for (int i = 0; i < no_b_h_curves; i++)
      if (b_h_curves[i].id == id) return &b_h_curves[i];
   if (FILE *check = check_stream()) fprintf(check, "***** B_H_curve No. %d is not found.\n", id);
   EXIT(1);
}

// ---- the segment and its line ------------------------------------------------

// The flux densities of an assembly follow the field, which a branch
// predictor cannot guess, so the search does not branch on the data: it
// halves a window of fixed lengths and keeps the last point at or below x
// by selection. On a rising column this is the bisection's segment: the one
// starting at the last point not above x, the first segment below v[0] and
// the last one from v[n-2] on.
int get_pointer_in_B_H_curve(int n, const double *values, double x) {
   const double *base = values;
   for (int length = n; length > 1;) {
      const int half = length / 2;
      base = base[half] <= x ? base + half : base;
      length -= half;
   }
   const int k = (int)(base - values) + 1;
   return k < n ? k : n - 1;
}

namespace {
// Segment k of a curve on the B column, at b: its slope dH/dB, H on its line
// and the co-energy up to b along it.
struct SEGMENT {
   int    k;
   double s;    // (H[k] - H[k-1]) / (B[k] - B[k-1])
   double Hm;   // A/m
};
}  // namespace

static inline SEGMENT segment_at(const B_H_CURVE *c, double b) {
   const int    k = get_pointer_in_B_H_curve(c->no_data, c->B, b);
   const double s = (c->H[k] - c->H[k - 1]) / (c->B[k] - c->B[k - 1]);
   return {k, s, c->H[k - 1] + s * (b - c->B[k - 1])};
}

static inline double coenergy_at(const B_H_CURVE *c, const SEGMENT &g, double b) {
   return c->energy[g.k - 1] + 0.5 * (c->B[g.k - 1] + b) * (g.Hm - c->H[g.k - 1]);
}

// A slope steeper than vacuum, falling or undefined is returned as vacuum's:
// the Newton matrix must stay positive and bounded. A Newton iteration that
// runs round a cycle on a steeper segment may ask for that segment's own
// slope (finite and positive: the reader takes only rising points).
static bool steep_segments_own_slope = false;

void give_steep_segments_their_own_slope(bool on) { steep_segments_own_slope = on; }

static inline double clamped(double s) {
   return s > 0.0 && (s <= nu0 || steep_segments_own_slope) ? s : nu0;
}

// dHdB of an isotropic law: nu across B, s along B.
static inline void isotropic_derivative(double nu, double s, const double b[3], double b2,
                                        double (*dHdB)[3]) {
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
         dHdB[i][j] = (i == j ? nu : 0.0) + (s - nu) * b[i] * b[j] / b2;
}

static inline void diagonal(double value, double (*m)[3]) {
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) m[i][j] = i == j ? value : 0.0;
}

// The real parts of a vector of three components held STRIDE doubles apart
// (1: real, 2: complex).
template <int STRIDE>
static inline void real_parts(const double *v, double out[3]) {
   for (int c = 0; c < 3; c++) out[c] = v[c * STRIDE];
}

static inline double norm(const double v[3]) {
   return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// ---- lookups -------------------------------------------------------------------

void H_and_dHdB_scalar(const B_H_CURVE *curve, double b, double *H, double *dHdB) {
   const double  magnitude = std::fabs(b);
   const SEGMENT g = segment_at(curve, magnitude);
   *H = b < 0.0 ? -g.Hm : g.Hm;
   *dHdB = clamped(g.s);
}

template <int STRIDE>
static void H_and_dHdB_kernel(const B_H_CURVE *curve, const double *B, double *H,
                              double (*dHdB)[3]) {
   double re[3];
   real_parts<STRIDE>(B, re);
   const double  b = norm(re);
   const SEGMENT g = segment_at(curve, b);
   const double  s = clamped(g.s);
   if (b == 0.0) {
      for (int c = 0; c < 3 * STRIDE; c++) H[c] = 0.0;
      diagonal(s, dHdB);
      return;
   }
   const double nu = g.Hm / b;
   for (int c = 0; c < 3 * STRIDE; c++) H[c] = nu * B[c];
   isotropic_derivative(nu, s, re, b * b, dHdB);
}

void H_and_dHdB(const B_H_CURVE *curve, const double *B, double *H, double (*dHdB)[3]) {
   H_and_dHdB_kernel<1>(curve, B, H, dHdB);
}

void H_and_dHdB_complex(const B_H_CURVE *curve, const double *B, double *H, double (*dHdB)[3]) {
   H_and_dHdB_kernel<2>(curve, B, H, dHdB);
}

void H_and_nu(const B_H_CURVE *curve, const double *B, double *H, double *nu) {
   const double b = norm(B);
   double       secant;
   if (b == 0.0) {
      secant = curve->H[1] / curve->B[1];
      for (int c = 0; c < 3; c++) H[c] = 0.0;
   } else {
      secant = segment_at(curve, b).Hm / b;
      for (int c = 0; c < 3; c++) H[c] = secant * B[c];
   }
   for (int c = 0; c < 3; c++) nu[c] = secant;
}

// The segment of b when the hinted one holds it (as the search would find
// it), else the search's.
static inline int segment_from(const B_H_CURVE *c, double b, int hint) {
   const int n = c->no_data;
   if (hint >= 1 && hint <= n - 1 && (hint == 1 || c->B[hint - 1] <= b) &&
       (hint == n - 1 || b < c->B[hint]))
      return hint;
   return get_pointer_in_B_H_curve(n, c->B, b);
}

static void nu_and_dnu_dB2_on(double B2, const B_H_CURVE *curve, int *segment, double *nu,
                              double *dnu_dB2) {
   const double  b = std::sqrt(B2);
   const int     k = segment_from(curve, b, *segment);
   const double  s = (curve->H[k] - curve->H[k - 1]) / (curve->B[k] - curve->B[k - 1]);
   const SEGMENT g = {k, s, curve->H[k - 1] + s * (b - curve->B[k - 1])};
   *segment = k;
   double n, dn;
   if (g.k == 1) {   // the first segment: the reluctivity of its end point, flat
      n = curve->H[1] / curve->B[1];
      dn = 0.0;
   } else {
      n = g.Hm / b;
      dn = (g.s - n) / (2.0 * B2);
   }
   if (n > nu0) {
      n = nu0;
      dn = 0.0;
   }
   // The differential reluctivity nu + 2 B^2 dnu/dB^2 must not go negative.
   if (B2 > 1e-8 && dn < -n / (2.0 * B2)) dn = -n / (2.0 * B2);
   *nu = n;
   *dnu_dB2 = dn;
}

void nu_and_dnu_dB2(double B2, const B_H_CURVE *curve, double *nu, double *dnu_dB2) {
   int segment = 0;
   nu_and_dnu_dB2_on(B2, curve, &segment, nu, dnu_dB2);
}

void nu_and_dnu_dB2_on_segment(double b, const B_H_CURVE *curve, int k, double slope, double *nu,
                               double *dnu_dB2) {
   double n = 0.0, dn = 0.0;
   if (k == 1) {   // the first segment: the reluctivity of its end point, flat
      n = curve->H[1] / curve->B[1];
   } else {
      const double inverse = 1.0 / b;
      n = (curve->H[k - 1] + slope * (b - curve->B[k - 1])) * inverse;
      dn = 0.5 * (slope - n) * inverse * inverse;
   }
   if (n > nu0) {
      n = nu0;
      dn = 0.0;
   }
   // The differential reluctivity nu + 2 B^2 dnu/dB^2 must not go negative.
   const double B2 = b * b;
   if (B2 > 1e-8 && 2.0 * B2 * dn < -n) dn = -n / (2.0 * B2);
   *nu = n;
   *dnu_dB2 = dn;
}

void H_and_energy_scalar(const B_H_CURVE *curve, double b, double *H, double *coenergy) {
   const double  magnitude = std::fabs(b);
   const SEGMENT g = segment_at(curve, magnitude);
   *H = b == 0.0 ? curve->H[0] : b < 0.0 ? -g.Hm : g.Hm;
   *coenergy = coenergy_at(curve, g, magnitude);
}

template <int STRIDE>
static void H_and_energy_kernel(const B_H_CURVE *curve, const double *B, double *H,
                                double *coenergy) {
   double re[3];
   real_parts<STRIDE>(B, re);
   const double  b = norm(re);
   const SEGMENT g = segment_at(curve, b);
   *coenergy = coenergy_at(curve, g, b);
   const double nu = b == 0.0 ? 0.0 : g.Hm / b;
   for (int c = 0; c < 3 * STRIDE; c++) H[c] = nu * B[c];
}

void H_and_energy(const B_H_CURVE *curve, const double *B, double *H, double *coenergy) {
   H_and_energy_kernel<1>(curve, B, H, coenergy);
}

void H_and_energy_complex(const B_H_CURVE *curve, const double *B, double *H, double *coenergy) {
   H_and_energy_kernel<2>(curve, B, H, coenergy);
}

void h_and_energy(double B2, const B_H_CURVE *curve, double *H, double *coenergy) {
   const double  b = std::sqrt(B2);
   const SEGMENT g = segment_at(curve, b);
   *H = b == 0.0 ? curve->H[0] : g.Hm;
   *coenergy = coenergy_at(curve, g, b);
}

double get_B_from_H(const B_H_CURVE *curve, double h) {
   const double *H = curve->H, *B = curve->B;
   const int     k = get_pointer_in_B_H_curve(curve->no_data, H, h);
   return B[k - 1] + (B[k] - B[k - 1]) * (h - H[k - 1]) / (H[k] - H[k - 1]);
}
