// material/magnet_curve.cpp
// The demagnetization curves of the B-H block: reading, completion and the
// lookup by number. A completed curve has B strictly rising (the law
// bisects on it), ends at the remanence point with H = 0 (the energy walk
// and the remanence start there) and has a finite recoil slope; a curve
// that breaks one of these is refused when it is read, not evaluated.
#include <cmath>
#include <cstdio>

#include "material/bh_curve.h"
#include "material/magnet_non_linear.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

B_H_CURVE_MAGNET *b_h_magnet_curves = nullptr;

static void check_printf(const char *format, double a, double b) {
   if (ZDLIO::checkfout_ != nullptr) fprintf(ZDLIO::checkfout_, format, a, b);
}

[[noreturn]] static void stop_invalid(const B_H_CURVE_MAGNET *curve, const char *reason) {
   error_message("***** Magnet_B_H_curve No. %d is not valid: %s. Job stops.\n", curve->id, reason);
   EXIT(1);
}

static double slope(const double *H, const double *B, int a, int b) {
   return (B[b] - B[a]) / (H[b] - H[a]);
}

// What make_demag_curve needs of the points as given.
static void check_points(const B_H_CURVE_MAGNET *c) {
   const int m = c->n;
   for (int i = 0; i < m; i++)
      if (!std::isfinite(c->H[i]) || !std::isfinite(c->B[i])) stop_invalid(c, "a point is not a number");
   for (int i = 1; i < m; i++)
      if (!(c->B[i] > c->B[i - 1])) stop_invalid(c, "B does not rise from point to point");
   if (c->H[m - 1] != 0.0) stop_invalid(c, "the last point has H other than 0");
   if (c->H[m - 1] == c->H[m - 2]) stop_invalid(c, "the last two points have the same H");
   if (c->add_extend_point != 1) return;
   if (c->H[1] == c->H[0]) stop_invalid(c, "the first two points have the same H");
   const double recoil = slope(c->H, c->B, m - 2, m - 1), first = slope(c->H, c->B, 0, 1);
   if (recoil == first)
      stop_invalid(c, "the first and last segments are parallel, so the extension is undefined");
}

// Two points in front: where the line through the first two given points
// meets the line of the recoil slope through (0, -Br), and twice as far out
// on that line.
static void extend(B_H_CURVE_MAGNET *c) {
   const int     m = c->n;
   double       *H_input = c->H, *B_input = c->B;
   const double  recoil = c->recoil_slope, f = slope(H_input, B_input, 0, 1);
   const double  d = B_input[0] - f * H_input[0], Bl = B_input[m - 1];
   const double  g = (d + Bl) / (recoil - f);
   c->n = m + 2;
   c->H = static_cast<double *>(CALLOC(c->n, sizeof(double), "b_h_curve->H"));
   c->B = static_cast<double *>(CALLOC(c->n, sizeof(double), "b_h_curve->B"));
   for (int i = 0; i < m; i++) c->H[i + 2] = H_input[i], c->B[i + 2] = B_input[i];
   c->H[1] = g, c->B[1] = (recoil * d + f * Bl) / (recoil - f);
   c->H[0] = 2 * g, c->B[0] = 2 * g * recoil - Bl;
   FREE(&B_input, "B_input");
   FREE(&H_input, "H_input");
   FREE(&c->energy, "b_h_curve->energy");
   c->energy = static_cast<double *>(CALLOC(c->n, sizeof(double), "b_h_curve->energy"));
   if (ZDLIO::checkfout_ != nullptr) fprintf(ZDLIO::checkfout_, "\n*check_magnet_curve %d\n", c->n);
   for (int i = 0; i < c->n; i++) check_printf("%lf   %lf\n", c->H[i], c->B[i]);
   if (ZDLIO::checkfout_ != nullptr) fflush(ZDLIO::checkfout_);
}

// From the remanence point down; a point at H = 0 starts the sum again.
static void fill_energy(B_H_CURVE_MAGNET *c) {
   for (int i = c->n - 1; i >= 0; i--) {
      if (c->H[i] == 0.0 || i == c->n - 1) c->energy[i] = 0.0;
      else
         c->energy[i] = c->energy[i + 1] + 0.5 * (c->B[i + 1] - c->B[i]) * (c->H[i + 1] - c->H[i]);
      if (ZDLIO::checkfout_ != nullptr)
         fprintf(ZDLIO::checkfout_, "energy[%d] = %lf\n", i, c->energy[i]);
   }
}

void make_demag_curve(B_H_CURVE_MAGNET *curve) {
   check_points(curve);
   curve->recoil_slope = slope(curve->H, curve->B, curve->n - 2, curve->n - 1);
   if (curve->add_extend_point == 1) extend(curve);
   fill_energy(curve);
}

void read_B_H_magnet_table(B_H_CURVE_MAGNET *curve) {
   _FFILE *input = ffile_control_input;
   int     id = 0, no_data = 0, extend_points = 0;
   // The points must be there before they are given room.
   ZDLIO::readInputFile(input, "* BH_MAGNET_CURVE_ID * NO_DATA * ADD_EXTEND_POINT *\n", "%d %d %d",
                        [&] {
                           return id >= 1 && no_data >= 2 &&
                                  (extend_points == 0 || extend_points == 1) &&
                                  ZDLIO::count_cards_ahead(input, no_data) == no_data;
                        },
                        &id, &no_data, &extend_points);
   curve->id = id;
   curve->n = no_data;
   curve->add_extend_point = extend_points;
   curve->H = static_cast<double *>(CALLOC(no_data, sizeof(double), "b_h_curve->H"));
   curve->B = static_cast<double *>(CALLOC(no_data, sizeof(double), "b_h_curve->B"));
   curve->energy = static_cast<double *>(CALLOC(no_data, sizeof(double), "b_h_curve->energy"));
   if (ZDLIO::checkfout_ != nullptr) fputs("*   H_AT/M     *      B_T    *\n", ZDLIO::checkfout_);
   for (int i = 0; i < no_data; i++)
      ZDLIO::readInputFile(input, "", "%lf %lf", [] { return true; }, &curve->H[i], &curve->B[i]);
   make_demag_curve(curve);
}

void read_B_H_magnet_curves(int no_curves) {
   if (no_curves <= 0) return;
   b_h_magnet_curves = static_cast<B_H_CURVE_MAGNET *>(
       CALLOC(no_curves, sizeof(B_H_CURVE_MAGNET), "b_h_curves_magnet"));
   for (int i = 0; i < no_curves; i++) read_B_H_magnet_table(&b_h_magnet_curves[i]);
}

B_H_CURVE_MAGNET *get_b_h_curve_magnet_pointer(int id) {
   for (int i = 0; i < no_b_h_magnet_curves && b_h_magnet_curves != nullptr; i++)
      if (b_h_magnet_curves[i].id == id) return &b_h_magnet_curves[i];
   if (FILE *check = check_stream()) fprintf(check, "***** Magnet_B_H_curve No. %d is not found.\n", id);
   EXIT(1);
}

void free_B_H_magnet_curves() {
   for (int i = 0; i < no_b_h_magnet_curves && b_h_magnet_curves != nullptr; i++) {
      B_H_CURVE_MAGNET &c = b_h_magnet_curves[i];
      FREE(&c.H, "b_h_curve->H");
      FREE(&c.B, "b_h_curve->B");
      FREE(&c.energy, "b_h_curve->energy");
   }
   FREE(&b_h_magnet_curves, "b_h_curves_magnet");
}
