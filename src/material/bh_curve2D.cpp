// material/bh_curve2D.cpp
// The two-dimensional data sets: reading, conversion to the components
// along and across B, the check-file echo, and the coupled law evaluated on
// them. The lookups change nothing shared: the flux-density search starts
// from a hint private to the calling thread.
#include "material/bh_curve2D.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "material/bh_curve.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/point_position.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

_B_H_CURVE2D *b_h_curves2D = nullptr;

namespace {
constexpr double HALF_PI = 1.5707963267948966;
constexpr double DEGREE = 0.0174532925199433;   // rad
constexpr int FIRST_LINE_VALUES = 11, FURTHER_LINE_VALUES = 10;

enum TABLE_TYPE { COMPONENTS = 0, MAGNITUDE_AND_ANGLE = 1 };

struct _TABLE_FORM {
   const char *title;
   // The check of a value after B in row 0 and in the rows after it.
   bool (*first_row_value)(double);
   bool (*later_row_value)(double);
};

bool zero(double h) { return h == 0.0; }
bool any(double h) { return std::isfinite(h); }
bool not_negative(double h) { return h >= 0.0 && std::isfinite(h); }
bool positive(double h) { return h > 0.0 && std::isfinite(h); }
bool angle(double a) { return a >= 0.0 && a <= 90.0; }

// [TYPE][table]
const _TABLE_FORM table_forms[2][2] = {
    {{"*  B(T)     * H_ROLLING(0deg)(A/m) **** H_ROLLING(90deg) *\n", zero, not_negative},
     {"*  B(T)     * H_TRANSVERSE(0deg)(A/m) **** H_TRANSVERSE(90deg) *\n", zero, any}},
    {{"*  B(T)     * H_ABS(0deg)(A/m) **** H_ABS(90deg) *\n", zero, positive},
     {"*  B(T)     * H_ANGLE(0deg)(A/m) **** H_ANGLE(90deg) *\n", any, angle}},
};
}  // namespace

static void write_check(const char *text) {
   if (FILE *check = check_stream()) fputs(text, check);
}

// The lines one row of n + 1 numbers takes at the least: a line holds at
// most LINE_LENGTH characters, a number and its blank at least two.
static long lines_of_a_row(int n) {
   const long values = (long)n + 1, per_line = ZDLIO::LINE_LENGTH / 2;
   return (values + per_line - 1) / per_line;
}

// Two tables of rows must stand in the input before the set is given room.
static bool rows_present(int no_B_data, int n) {
   const long lines = 2L * no_B_data * lines_of_a_row(n);
   if (lines > INT_MAX) return false;
   return ZDLIO::count_cards_ahead(ffile_control_input, (int)lines) == (int)lines;
}

static double **new_table(int n, int no_B_data, const char *label, const char *row_label) {
   double **table = static_cast<double **>(CALLOC(n, sizeof(double *), label));
   for (int i = 0; i < n; i++)
      table[i] = static_cast<double *>(CALLOC(no_B_data, sizeof(double), row_label));
   return table;
}

static void read_head(_B_H_CURVE2D *c, int *type) {
   int id = 0, no_B_data = 0, n = 0;
   ZDLIO::readInputFile(ffile_control_input, "* BH_2D_ID * NO_B_DATA * NO_ANGLE_DATA * TYPE *\n",
                        "%d %d %d %d",
                        [&] {
                           return id > 0 && no_B_data >= 2 && n >= 2 &&
                                  (*type == COMPONENTS || *type == MAGNITUDE_AND_ANGLE) &&
                                  rows_present(no_B_data, n);
                        },
                        &id, &no_B_data, &n, type);
   c->id = id;
   c->no_B_data = no_B_data;
   c->no_angle_data = n;
   c->d_angle = HALF_PI / (n - 1);
   c->B = static_cast<double *>(CALLOC(no_B_data, sizeof(double), "curve->B"));
   c->Hr = new_table(n, no_B_data, "curve->Hr", "c->Hr[i]");
   c->Ht = new_table(n, no_B_data, "curve->Ht", "c->Ht[i]");
}

// One table: row j holds B_j and one value per direction. The B of the
// first table must rise strictly: the lookups divide by its differences.
static void read_table(_B_H_CURVE2D *c, const _TABLE_FORM &form, double **values, bool keeps_B) {
   write_check(form.title);
   const int n = c->no_angle_data, count = n + 1;
   double    previous_B = 0.0;
   for (int j = 0; j < c->no_B_data; j++) {
      bool row_valid = true;
      for (int k = 0; k < count; k++) {
         double value = 0.0;
         ZDLIO::readNInputsFile(ffile_control_input, "", "%lf", ZDLIO::no_check, count, k, value,
                                FURTHER_LINE_VALUES, FIRST_LINE_VALUES);
         if (k == 0) {
            const bool rises = !keeps_B || j < 2 || value > previous_B;
            row_valid = j == 0 ? value == 0.0 : value > 0.0 && std::isfinite(value) && rises;
            previous_B = value;
            if (keeps_B) c->B[j] = value;
            continue;
         }
         row_valid = row_valid && (j == 0 ? form.first_row_value(value) : form.later_row_value(value));
         values[k - 1][j] = value;
      }
      if (!row_valid) ZDLIO::readInputFileError(ffile_control_input);
   }
}

// Magnitude and angle (degrees from rolling) into rolling and transverse components.
static void polar_to_components(_B_H_CURVE2D *c) {
   for (int i = 0; i < c->no_angle_data; i++) {
      c->Hr[i][0] = c->Ht[i][0] = 0.0;
      for (int j = 1; j < c->no_B_data; j++) {
         const double alpha = c->Ht[i][j] * DEGREE, m = c->Hr[i][j];
         c->Hr[i][j] = m * std::cos(alpha);
         c->Ht[i][j] = m * std::sin(alpha);
      }
   }
}

// Rolling and transverse components into those along and across B; the two
// end directions carry H along B alone.
static void to_frame_of_B(_B_H_CURVE2D *c) {
   const int n = c->no_angle_data;
   for (int i = 0; i < n; i++) {
      const double theta = i * c->d_angle, cs = std::cos(theta), sn = std::sin(theta);
      c->Hr[i][0] = c->Ht[i][0] = 0.0;
      for (int j = 1; j < c->no_B_data; j++) {
         const double x = c->Hr[i][j], y = c->Ht[i][j];
         c->Hr[i][j] = cs * x + sn * y;
         c->Ht[i][j] = i == 0 || i == n - 1 ? 0.0 : cs * y - sn * x;
      }
   }
}

static void echo_table(FILE *check, const _B_H_CURVE2D *c, const char *name, double **values) {
   const int n = c->no_angle_data;
   fprintf(check, "%s\n\t", name);
   for (int i = 0; i < n; i++) fprintf(check, "%3.1e\t", i * (90.0 / (n - 1)));
   fputc('\n', check);
   for (int j = 0; j < c->no_B_data; j++) {
      fprintf(check, "%15.5e\t", c->B[j]);
      for (int i = 0; i < n; i++) fprintf(check, "%15.5e\t", values[i][j]);
      fputc('\n', check);
   }
}

static void echo(const _B_H_CURVE2D *c) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   fputs("**** Input B-Hr, Ht relations ********************\n", check);
   echo_table(check, c, "Hr", c->Hr);
   echo_table(check, c, "Htheta", c->Ht);
}

static void read_one(_B_H_CURVE2D *c) {
   int type = 0;
   read_head(c, &type);
   read_table(c, table_forms[type][0], c->Hr, true);
   read_table(c, table_forms[type][1], c->Ht, false);
   if (type == MAGNITUDE_AND_ANGLE) polar_to_components(c);
   to_frame_of_B(c);
   const int n = c->no_angle_data;
   c->nu_initial_rolling = c->Hr[0][1] / c->B[1];
   c->nu_initial_transverse = c->Hr[n - 1][1] / c->B[1];
   echo(c);
}

void read_B_H_curve2D(int count) {
   no_b_h_curves2D = count;
   if (count <= 0) return;
   b_h_curves2D = static_cast<_B_H_CURVE2D *>(CALLOC(count, sizeof(_B_H_CURVE2D), "B_H_CURVE2D"));
   for (int k = 0; k < count; k++) read_one(&b_h_curves2D[k]);
}

_B_H_CURVE2D *get_b_h_curve2D_pointer(int id) {
   for (int k = 0; k < no_b_h_curves2D; k++)
      if (b_h_curves2D[k].id == id) return &b_h_curves2D[k];
   if (FILE *check = check_stream()) fprintf(check, "***** B_H_curve2D No. %d is not found.\n", id);
   EXIT(1);
}

// ---- the coupled law ---------------------------------------------------------------------

namespace {
// The in-plane state shared by the three operations.
struct _IN_PLANE {
   bool   zero;         // bx = by = 0
   double c, s;         // cos and sin of the direction of B
   double b;            // in-plane magnitude, T
   double inverse_b;    // 1 / b
   double g;            // quadrant sign of the perpendicular component
   int    i, k;         // direction cell, flux-density interval
   double t, p;         // weights in the cell and the interval
   double per_angle;    // 1 / the cell's angle
   double per_flux;     // 1 / the interval's length
   double P, Q;         // H along and (signed) across B
   double Hx, Hy;
};

thread_local unsigned search_hint = 0;
}  // namespace

static const Coupled2DAnisotropy *record_of(const _V_ELEMENT *element) {
   return static_cast<const Coupled2DAnisotropy *>(
       element->material->magnetic_property->parameter);
}

// The flux-density interval of b: the one a walk from the thread's last
// interval would end in. The search starts there; when b has left it, the
// interval is bisected without branching, since flux densities of an
// assembly can jump about and a walk's end cannot be predicted. The walk's
// one difference is kept: going up, it stops on a point equal to b where
// bisection takes the next interval.
static int flux_interval(const _B_H_CURVE2D *c, double b) {
   const double *B = c->B;
   const int     n = c->no_B_data, last = n - 1;
   const int start = (int)search_hint < 1 ? 1 : (int)search_hint > last ? last : (int)search_hint;
   if (B[start - 1] <= b && (b < B[start] || start == last)) return start;
   int k = get_pointer_in_B_H_curve(n, B, b);
   if (b >= B[start] && k - 1 > start && B[k - 1] == b) k--;
   search_hint = (unsigned)k;
   return k;
}

static double bilinear(double **table, const _IN_PLANE &q) {
   const int i = q.i, k = q.k;
   return (1.0 - q.t) * ((1.0 - q.p) * table[i][k - 1] + q.p * table[i][k]) +
          q.t * ((1.0 - q.p) * table[i + 1][k - 1] + q.p * table[i + 1][k]);
}

// The record is not zeroed as a whole: a block clear per call costs more
// than the law's arithmetic. Without flux only the field is wanted.
static _IN_PLANE in_plane_field(const _B_H_CURVE2D *c, double bx, double by) {
   _IN_PLANE q;
   q.zero = bx == 0.0 && by == 0.0;
   if (q.zero) {
      q.b = q.P = q.Q = q.Hx = q.Hy = 0.0;
      return q;
   }
   // The direction's cosine and sine are the components over the magnitude;
   // only the folded angle needs a trigonometric call.
   // One division each for the magnitude, the cell and the interval: the
   // tangent reuses them.
   q.b = std::sqrt(bx * bx + by * by);
   q.inverse_b = 1.0 / q.b;
   q.c = bx * q.inverse_b;
   q.s = by * q.inverse_b;
   const double ax = std::fabs(bx), ay = std::fabs(by);
   const double phi = ay <= ax ? std::atan(ay / ax) : HALF_PI - std::atan(ax / ay);
   const int n = c->no_angle_data;
   q.per_angle = 1.0 / c->d_angle;
   const double cells = phi * q.per_angle;
   // Just below 90 degrees the floor can round up to the last direction.
   q.i = phi < HALF_PI ? (int)std::floor(cells) : n - 2;
   if (q.i > n - 2) q.i = n - 2;
   q.t = cells - q.i;
   const int k = flux_interval(c, q.b);
   q.k = k;
   q.per_flux = 1.0 / (c->B[k] - c->B[k - 1]);
   q.p = (q.b - c->B[k - 1]) * q.per_flux;
   q.P = bilinear(c->Hr, q);
   q.g = (bx < 0.0 ? -1.0 : 1.0) * (by < 0.0 ? -1.0 : 1.0);
   q.Q = q.g * bilinear(c->Ht, q);
   q.Hx = q.c * q.P - q.s * q.Q;
   q.Hy = q.s * q.P + q.c * q.Q;
   return q;
}

// The in-plane tangent of the bilinear interpolant, chain rule through b and theta.
static void in_plane_tangent(const _B_H_CURVE2D *c, const _IN_PLANE &q, double J[2][2]) {
   if (q.zero) {
      J[0][0] = c->nu_initial_rolling;
      J[1][1] = c->nu_initial_transverse;
      J[0][1] = J[1][0] = 0.0;
      return;
   }
   const int i = q.i, k = q.k;
   auto d_by_b = [&](double **T) {
      return ((1.0 - q.t) * (T[i][k] - T[i][k - 1]) + q.t * (T[i + 1][k] - T[i + 1][k - 1])) *
             q.per_flux;
   };
   auto d_by_angle = [&](double **T) {
      return ((1.0 - q.p) * (T[i + 1][k - 1] - T[i][k - 1]) + q.p * (T[i + 1][k] - T[i][k])) *
             q.per_angle;
   };
   const double Pb = d_by_b(c->Hr), Qb = q.g * d_by_b(c->Ht);
   const double Pa = q.g * d_by_angle(c->Hr), Qa = d_by_angle(c->Ht);
   const double cs = q.c, sn = q.s, P = q.P, Q = q.Q, per_b = q.inverse_b;
   J[0][0] = cs * cs * Pb - cs * sn * Qb + (sn * sn * P + cs * sn * Q - cs * sn * Pa + sn * sn * Qa) * per_b;
   J[0][1] = cs * sn * Pb - sn * sn * Qb + (cs * cs * Pa - cs * sn * Qa - cs * sn * P - cs * cs * Q) * per_b;
   J[1][0] = cs * sn * Pb + cs * cs * Qb + (sn * sn * Q - cs * sn * P - sn * sn * Pa - cs * sn * Qa) * per_b;
   J[1][1] = sn * sn * Pb + cs * sn * Qb + (cs * cs * P - cs * sn * Q + cs * sn * Pa + cs * cs * Qa) * per_b;
   if (q.b < 0.05) {   // weak flux: a diagonal, non-negative tangent
      J[0][0] = std::fabs(J[0][0]);
      J[1][1] = std::fabs(J[1][1]);
      J[0][1] = J[1][0] = 0.0;
   }
   if (matrix_asymmetry == 0) J[0][1] = J[1][0] = 0.5 * (J[0][1] + J[1][0]);
}

namespace {
struct _SHEET_POINT {
   const Coupled2DAnisotropy *record;
   const double              *P;   // the position, for a cylindrical frame only
   double                     b[3];
};
}  // namespace

static _SHEET_POINT sheet_point(const double *B, const _V_ELEMENT *element, POINT_POSITION *where) {
   _SHEET_POINT s;
   s.record = record_of(element);
   s.P = where->for_frame(s.record->coordinate);
   local_vector(s.record->coordinate, B, s.b, s.P);
   return s;
}

// Hz and its slope along the normal: the curve's, or the permeability's.
static void normal_H_and_slope(const Coupled2DAnisotropy *r, double bz, double *Hz, double *slope) {
   if (r->B_H_z != nullptr) {
      H_and_dHdB_scalar(r->B_H_z, bz, Hz, slope);
      return;
   }
   *Hz = bz / r->MU_z;
   *slope = 1.0 / r->MU_z;
}

// The tangent turned into global components. In a cartesian frame it is
// block diagonal (the sheet's 2 x 2 and the normal's slope), so the products
// of the general turn with its zeros are left out; the sums keep its order,
// so the result is the general turn's to the last bit.
static void global_tangent(const _COORDINATE *frame, const double J[2][2], double Jzz,
                           double (*dHdB)[3], const double *P) {
   if (frame->TYPE != COORDINATE_CARTESIAN) {
      const double D[3][3] = {{J[0][0], J[0][1], 0.0}, {J[1][0], J[1][1], 0.0}, {0.0, 0.0, Jzz}};
      global_matrix(frame, D, dHdB, P);
      return;
   }
   const double *ex = frame->EX, *ey = frame->EY, *ez = frame->EZ;
   double        row_x[3], row_y[3], row_z[3];   // D R^T
   for (int b = 0; b < 3; b++) {
      row_x[b] = J[0][0] * ex[b] + J[0][1] * ey[b];
      row_y[b] = J[1][0] * ex[b] + J[1][1] * ey[b];
      row_z[b] = Jzz * ez[b];
   }
   for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++)
         dHdB[a][b] = ex[a] * row_x[b] + ey[a] * row_y[b] + ez[a] * row_z[b];
}

void H_and_dHdB_coupled2DAnisotropy(const double *B, const _V_ELEMENT *element, double u,
                                    double v, double w, double *H, double (*dHdB)[3]) {
   POINT_POSITION      where = point_of(element, u, v, w);
   const _SHEET_POINT  s = sheet_point(B, element, &where);
   const _B_H_CURVE2D *c = s.record->curve2D;
   const _IN_PLANE     q = in_plane_field(c, s.b[0], s.b[1]);
   double              J[2][2], Hz, Jzz;
   in_plane_tangent(c, q, J);
   normal_H_and_slope(s.record, s.b[2], &Hz, &Jzz);
   const double H_local[3] = {q.Hx, q.Hy, Hz};
   global_vector(s.record->coordinate, H_local, H, s.P);
   global_tangent(s.record->coordinate, J, Jzz, dHdB, s.P);
}

void H_and_nu_coupled2D(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                        double *H, double *nu) {
   POINT_POSITION      where = point_of(element, u, v, w);
   const _SHEET_POINT  s = sheet_point(B, element, &where);
   const _B_H_CURVE2D *c = s.record->curve2D;
   const _IN_PLANE     q = in_plane_field(c, s.b[0], s.b[1]);
   double              nu_local[3], Hz;
   if (q.zero) {
      nu_local[0] = c->nu_initial_rolling;
      nu_local[1] = c->nu_initial_transverse;
   } else {
      // An axis without flux takes the reluctivity along B.
      nu_local[0] = s.b[0] != 0.0 ? q.Hx / s.b[0] : q.P / q.b;
      nu_local[1] = s.b[1] != 0.0 ? q.Hy / s.b[1] : q.P / q.b;
   }
   normal_H_and_slope(s.record, s.b[2], &Hz, &nu_local[2]);
   const double H_local[3] = {q.Hx, q.Hy, Hz};
   global_vector(s.record->coordinate, H_local, H, s.P);
   // One reluctivity per global axis: the diagonal of the turned tensor.
   const double D[3][3] = {{nu_local[0], 0.0, 0.0}, {0.0, nu_local[1], 0.0}, {0.0, 0.0, nu_local[2]}};
   double       G[3][3];
   global_matrix(s.record->coordinate, D, G, s.P);
   for (int a = 0; a < 3; a++) nu[a] = G[a][a];
}

void H_and_energy_coupled2DAnisotropy(const double *B, const _V_ELEMENT *element, double u,
                                      double v, double w, double *H, double *energy, double *) {
   POINT_POSITION      where = point_of(element, u, v, w);
   const _SHEET_POINT  s = sheet_point(B, element, &where);
   const _IN_PLANE     q = in_plane_field(s.record->curve2D, s.b[0], s.b[1]);
   double              Hz, unused;
   if (s.record->B_H_z != nullptr) H_and_energy_scalar(s.record->B_H_z, s.b[2], &Hz, &unused);
   else Hz = s.b[2] / s.record->MU_z;
   const double H_local[3] = {q.Hx, q.Hy, Hz};
   global_vector(s.record->coordinate, H_local, H, s.P);
   *energy = 0.0;
}
