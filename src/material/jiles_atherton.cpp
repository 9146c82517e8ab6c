// material/jiles_atherton.cpp
// The vector Jiles-Atherton model: the cards, the integration step and the
// two operations over the records of hysteresis_memory. An evaluation never
// writes anything but its own record and its outputs.
#include "material/jiles_atherton.h"

#include <cmath>

#include "material/hysteresis_memory.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/point_position.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {
constexpr double SMALL_ARGUMENT = 0.001;
// A flux density far from the record's (a wild iterate of the non-linear
// iteration) would otherwise cost steps without bound; beyond this many the
// steps grow longer than DB_CAL.
constexpr int MAX_STEPS = 1000;
_HYSTERESIS_MEMORY memories = {};

struct _AXIS_CARD {
   double MS, K, C, A, ALPHA;
};

bool axis_is_valid(const _AXIS_CARD &a) {
   return a.MS > 0.0 && a.K > 0.0 && a.A > 0.0 && a.C >= 0.0 && a.C <= 1.0 && a.ALPHA >= 0.0 &&
          std::isfinite(a.MS) && std::isfinite(a.K) && std::isfinite(a.A) &&
          std::isfinite(a.ALPHA);
}
}  // namespace

// ---- cards -------------------------------------------------------------------------

static _AXIS_CARD read_axis_card(const char *header) {
   _AXIS_CARD a = {};
   ZDLIO::readInputFile(ffile_control_input, header, "%lf %lf %lf %lf  %lf",
                        [&] { return axis_is_valid(a); }, &a.MS, &a.K, &a.C, &a.A, &a.ALPHA);
   return a;
}

void read_J_A_Model(J_A_2D_parameter *parameter) {
   int    coord_id = 0;
   double myuz = 0.0, db_cal = 0.0;
   ZDLIO::readInputFile(ffile_control_input, "* COORD_ID  *  MYUZ  *  DB_CAL \n", "%d %lf %lf",
                        [&] {
                           return coord_id >= 0 && myuz >= 1.0 && std::isfinite(myuz) &&
                                  db_cal > 0.0 && std::isfinite(db_cal);
                        },
                        &coord_id, &myuz, &db_cal);
   const _AXIS_CARD x = read_axis_card("*X*  MS   *  K  *  C *  A    *   ALPHA *\n");
   const _AXIS_CARD y = read_axis_card("*Y*  MS   *  K  *  C *  A    *   ALPHA *\n");
   J_A_2D_parameter &p = *parameter;
   p.coordinate = coordinate_pointer(coord_id);
   p.MS_x = x.MS, p.C_x = x.C, p.K_x = x.K, p.A_x = x.A, p.ALPHA_x = x.ALPHA;
   p.MS_y = y.MS, p.C_y = y.C, p.K_y = y.K, p.A_y = y.A, p.ALPHA_y = y.ALPHA;
   p.MYUZ = myuz * mu0;
   p.DB_CAL = db_cal;
}

// ---- the model ---------------------------------------------------------------------

double langevin(double x) { return 1.0 / std::tanh(x) - 1.0 / x; }

double dLangevin(double x) {
   const double t = std::tanh(x);
   return 1.0 - 1.0 / (t * t) + 1.0 / (x * x);
}

void J_A_advance(const J_A_2D_parameter *q, J_A_field *f, J_A_dMdB *dMdB) {
   const double Mx = f->Bx * nu0 - f->Hx, My = f->By * nu0 - f->Hy;
   const double Hex = f->Hx + q->ALPHA_x * Mx, Hey = f->Hy + q->ALPHA_y * My;
   const double He = std::sqrt(Hex * Hex + Hey * Hey);
   const double xi_x = He / q->A_x, xi_y = He / q->A_y;
   double       Man_x, Man_y, dMan_x, dMan_y;
   if (xi_x < SMALL_ARGUMENT || xi_y < SMALL_ARGUMENT) {
      Man_x = q->MS_x * Hex / (3.0 * q->A_x);
      Man_y = q->MS_y * Hey / (3.0 * q->A_y);
      dMan_x = q->MS_x / (3.0 * q->A_x);
      dMan_y = q->MS_y / (3.0 * q->A_y);
   } else {
      const double ux = Hex / He, uy = Hey / He;
      const double Lx = langevin(xi_x), Ly = langevin(xi_y);
      Man_x = q->MS_x * Lx * ux;
      Man_y = q->MS_y * Ly * uy;
      dMan_x = q->MS_x / q->A_x * dLangevin(xi_x) * ux * ux + q->MS_x * Lx * (1.0 - ux * ux) / He;
      dMan_y = q->MS_y / q->A_y * dLangevin(xi_y) * uy * uy + q->MS_y * Ly * (1.0 - uy * uy) / He;
   }
   const double gx = (Man_x - Mx) / q->K_x, gy = (Man_y - My) / q->K_y;
   const double g = std::sqrt(gx * gx + gy * gy);
   double       S[2][2] = {{0.0, 0.0}, {0.0, 0.0}}, dMx = 0.0, dMy = 0.0, loading = 0.0;
   if (g != 0.0) {
      const double P[2][2] = {{gx * gx / g + q->C_x * dMan_x, gx * gy / g},
                              {gy * gx / g, gy * gy / g + q->C_y * dMan_y}};
      const double ax = 1.0 - q->ALPHA_x, ay = 1.0 - q->ALPHA_y;
      const double A[2][2] = {{1.0 + P[0][0] * ax, P[0][1] * ay}, {P[1][0] * ax, 1.0 + P[1][1] * ay}};
      const double det = A[0][0] * A[1][1] - A[0][1] * A[1][0];
      const double inv[2][2] = {{A[1][1] / det, -A[0][1] / det}, {-A[1][0] / det, A[0][0] / det}};
      for (int i = 0; i < 2; i++)
         for (int j = 0; j < 2; j++) S[i][j] = (inv[i][0] * P[0][j] + inv[i][1] * P[1][j]) * nu0;
      dMx = S[0][0] * f->dBx + S[0][1] * f->dBy;
      dMy = S[1][0] * f->dBx + S[1][1] * f->dBy;
      loading = gx * (f->dBx * nu0 + q->ALPHA_x * dMx) + gy * (f->dBy * nu0 + q->ALPHA_y * dMy);
   }
   if (loading <= 0.0) {   // no irreversible motion: the reversible part alone
      const double cx = q->C_x * dMan_x, cy = q->C_y * dMan_y;
      S[0][0] = cx / (mu0 * (1.0 + (1.0 - q->ALPHA_x) * cx));
      S[1][1] = cy / (mu0 * (1.0 + (1.0 - q->ALPHA_y) * cy));
      S[0][1] = S[1][0] = 0.0;
      dMx = S[0][0] * f->dBx;
      dMy = S[1][1] * f->dBy;
   }
   f->Bx += f->dBx;
   f->By += f->dBy;
   f->Hx = f->Bx * nu0 - (Mx + dMx);
   f->Hy = f->By * nu0 - (My + dMy);
   *dMdB = J_A_dMdB{S[0][0], S[0][1], S[1][0], S[1][1]};
}

// ---- the operations ----------------------------------------------------------------

namespace {
struct _J_A_POINT {
   const J_A_2D_parameter *q;
   const double           *P;       // position for a cylindrical frame
   double                  Bl[3];   // local B
   J_A_memory             *record;  // null: a point without a record, evaluated from rest
   J_A_memory              rest;
};
}  // namespace

static void start_point(const double *B, const _V_ELEMENT *element, POINT_POSITION *where,
                        _J_A_POINT *point) {
   point->q = static_cast<const J_A_2D_parameter *>(
       element->material->magnetic_property->parameter);
   point->P = where->for_frame(point->q->coordinate);
   local_vector(point->q->coordinate, B, point->Bl, point->P);
   point->record = static_cast<J_A_memory *>(next_hysteresis_record(&memories, element));
   point->rest = J_A_memory{};
   if (point->record == nullptr) point->record = &point->rest;
}

// The record's state integrated to the local B in steps of at most DB_CAL.
static J_A_field integrate_to(const _J_A_POINT &point, J_A_dMdB *dMdB) {
   const J_A_memory &r = *point.record;
   const double      dBx = point.Bl[0] - r.Bx, dBy = point.Bl[1] - r.By;
   const double      length = std::sqrt(dBx * dBx + dBy * dBy);
   const double      steps = std::floor(length / point.q->DB_CAL) + 1.0;
   const int         n = steps < MAX_STEPS ? (int)steps : MAX_STEPS;
   const double      share = 1.0 / n;
   J_A_field         f = {r.Bx, r.By, r.Hx, r.Hy, dBx * share, dBy * share};
   *dMdB = J_A_dMdB{};
   if (length == 0.0) return f;
   for (int k = 0; k < n; k++) J_A_advance(point.q, &f, dMdB);
   // The sum of the n increments misses the target by rounding; the state
   // lands on it, so the same flux density asked again is no change at all.
   const double Mx = f.Bx * nu0 - f.Hx, My = f.By * nu0 - f.Hy;
   f.Bx = point.Bl[0], f.By = point.Bl[1];
   f.Hx = f.Bx * nu0 - Mx, f.Hy = f.By * nu0 - My;
   return f;
}

void J_A_H_and_dHdB(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                    double *H, double (*dHdB)[3]) {
   POINT_POSITION where = point_of(element, u, v, w);
   _J_A_POINT     point;
   start_point(B, element, &where, &point);
   J_A_dMdB        S;
   const J_A_field f = integrate_to(point, &S);
   if (memories.renewal != 0 && point.record != &point.rest) {
      point.record->Bx = f.Bx, point.record->By = f.By;
      point.record->Hx = f.Hx, point.record->Hy = f.Hy;
   }
   const double H_local[3] = {f.Hx, f.Hy, point.Bl[2] / point.q->MYUZ};
   // The tangent: one more step of the same increment from the new state.
   J_A_field ahead = f;
   J_A_advance(point.q, &ahead, &S);
   double off_xy = -S.dMxdBy, off_yx = -S.dMydBx;
   if (matrix_asymmetry == 0) off_xy = off_yx = -0.5 * (S.dMxdBy + S.dMydBx);
   const double D[3][3] = {{nu0 - S.dMxdBx, off_xy, 0.0},
                           {off_yx, nu0 - S.dMydBy, 0.0},
                           {0.0, 0.0, 1.0 / point.q->MYUZ}};
   global_vector(point.q->coordinate, H_local, H, point.P);
   global_matrix(point.q->coordinate, D, dHdB, point.P);
}

void J_A_H_and_energy(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                      double *H, double *coenergy, double *energy) {
   POINT_POSITION where = point_of(element, u, v, w);
   _J_A_POINT     point;
   start_point(B, element, &where, &point);
   J_A_dMdB        S;
   const J_A_field f = integrate_to(point, &S);
   const double    H_local[3] = {f.Hx, f.Hy, point.Bl[2] / point.q->MYUZ};
   global_vector(point.q->coordinate, H_local, H, point.P);
   J_A_memory  &r = *point.record;
   const double H_old_local[3] = {r.Hx, r.Hy, r.Hz}, B_old_local[3] = {r.Bx, r.By, r.Bz};
   double       H_old[3], B_old[3];
   global_vector(point.q->coordinate, H_old_local, H_old, point.P);
   global_vector(point.q->coordinate, B_old_local, B_old, point.P);
   double w1 = 0.0, product = 0.0;
   for (int i = 0; i < 3; i++) {
      w1 += 0.5 * (B[i] + B_old[i]) * (H[i] - H_old[i]);
      product += B[i] * H[i] - B_old[i] * H_old[i];
   }
   *coenergy = w1;
   *energy = product - w1;
   r.Bx = f.Bx, r.By = f.By, r.Hx = f.Hx, r.Hy = f.Hy;
   r.Bz = point.Bl[2];
   r.Hz = point.Bl[2] / point.q->MYUZ;
   r.coenergy += *coenergy;
   r.energy += *energy;
}

// ---- the memory --------------------------------------------------------------------

void set_J_A_memory(int n, const _V_ELEMENT *elements) {
   build_hysteresis_memory(&memories, MAGNETIC_JILES_ATHERTON, sizeof(J_A_memory),
                           "J_A_memories", n, elements);
}

void set_J_A_renewal(int renewal) { memories.renewal = renewal; }

void reset_J_A_memory() { restart_hysteresis_passes(); }

void free_J_A_memory() { free_hysteresis_memory(&memories); }

void set_J_A_memory_B_INTEG(int, const _V_ELEMENT *) { restart_hysteresis_passes(); }

void set_JA_BINTEG_flag(int) { restart_hysteresis_passes(); }

int no_J_A_records() { return memories.no_records; }

const J_A_memory *J_A_records() { return reinterpret_cast<const J_A_memory *>(memories.records); }
