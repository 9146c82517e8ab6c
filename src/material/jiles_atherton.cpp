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
thread_local int   last_steps = 0;   // of the calling thread's last integration
thread_local int   last_replayed = 0;   // the steps of its tangent's replays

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

namespace {
// How hard a step pulls the magnetization across the irreversible drive g:
// a state a little off its path relaxes back by lambda = num / den of its
// offset in one step. An explicit step with lambda above 1 overshoots, and
// above 2 it amplifies the offset step by step: past the knee the turning
// anhysteretic magnetization (Ms L / |He| per unit of field) makes a step
// of a few mT do so across the flux density, and the integrated H then
// answers a sideways change of B with noise. Zero for a reversible step.
struct _STIFFNESS {
   double num = 0.0, den = 1.0;
   double loading = 0.0;   // g . dHe of the step as irreversible: > 0 where it loads
};

// One step of the model, of length step (|dB|); stiffness gets the step's
// pull when it loads. A loading step pulling harder than largest_pull is
// not taken (field and dMdB stay as they were): false.
inline bool advance_step(const J_A_2D_parameter *q, J_A_field *f, J_A_dMdB *dMdB, double step,
                         double largest_pull, _STIFFNESS *stiffness) {
   const double Mx = f->Bx * nu0 - f->Hx, My = f->By * nu0 - f->Hy;
   const double Hex = f->Hx + q->ALPHA_x * Mx, Hey = f->Hy + q->ALPHA_y * My;
   const double He = std::sqrt(Hex * Hex + Hey * Hey);
   const double xi_x = He / q->A_x, xi_y = He / q->A_y;
   double       Man_x, Man_y, dMan_x, dMan_y, turn;   // turn: the turning slope times |He|
   if (xi_x < SMALL_ARGUMENT || xi_y < SMALL_ARGUMENT) {
      Man_x = q->MS_x * Hex / (3.0 * q->A_x);
      Man_y = q->MS_y * Hey / (3.0 * q->A_y);
      dMan_x = q->MS_x / (3.0 * q->A_x);
      dMan_y = q->MS_y / (3.0 * q->A_y);
      turn = (dMan_x > dMan_y ? dMan_x : dMan_y) * He;
   } else {
      const double ux = Hex / He, uy = Hey / He;
      const double Lx = langevin(xi_x), Ly = langevin(xi_y);
      Man_x = q->MS_x * Lx * ux;
      Man_y = q->MS_y * Ly * uy;
      dMan_x = q->MS_x / q->A_x * dLangevin(xi_x) * ux * ux + q->MS_x * Lx * (1.0 - ux * ux) / He;
      dMan_y = q->MS_y / q->A_y * dLangevin(xi_y) * uy * uy + q->MS_y * Ly * (1.0 - uy * uy) / He;
      turn = q->MS_x * Lx > q->MS_y * Ly ? q->MS_x * Lx : q->MS_y * Ly;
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
      *stiffness = _STIFFNESS{0.0, 1.0, loading};
   } else {
      // lambda = |dB| / mu0 (1 + rho) / (k (1 + |g|) (1 + c rho)), rho = turn / |He|.
      const double k = q->K_x < q->K_y ? q->K_x : q->K_y, c = q->C_x < q->C_y ? q->C_x : q->C_y;
      *stiffness = _STIFFNESS{step * nu0 * (He + turn), k * (1.0 + g) * (He + c * turn), loading};
      if (stiffness->num > largest_pull * stiffness->den) return false;
   }
   f->Bx += f->dBx;
   f->By += f->dBy;
   f->Hx = f->Bx * nu0 - (Mx + dMx);
   f->Hy = f->By * nu0 - (My + dMy);
   *dMdB = J_A_dMdB{S[0][0], S[0][1], S[1][0], S[1][1]};
   return true;
}

constexpr double ANY_PULL = HUGE_VAL;
}  // namespace

void J_A_advance(const J_A_2D_parameter *q, J_A_field *f, J_A_dMdB *dMdB) {
   _STIFFNESS unused;
   advance_step(q, f, dMdB, 0.0, ANY_PULL, &unused);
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
   if (point->record == nullptr) {
      point->rest = J_A_memory{};
      point->record = &point->rest;
   }
}

// A step whose pull exceeds this is split into pieces of a pull of about 1.
constexpr double LARGEST_PULL = 1.5;
// The irreversible rest of a step that turns is taken in this many pieces
// for a whole step: right after the turn the pull is at its largest, and
// with 4 H still jumped by 20 A/m in 6300 where the path gained a step.
constexpr double PIECES_OF_A_TURN = 16.0;
// The pieces one call may add to its steps, so that a wild iterate stays cheap.
constexpr int MAX_PIECES = 8 * MAX_STEPS;

// The record's state integrated to the local B in steps of at most DB_CAL,
// each split where one step of it would be unstable. path gets the length
// of an unsplit step and the summed pull of the steps (their numerators
// over the last loading step's denominator: the denominator changes
// little along a path).
namespace {
struct _PATH {
   double step;   // T
   double relaxation;
};
}  // namespace

// After a reversible step from a state that unloads (indicator l0 < 0): the
// same step from the state reached. Where it loads (l1 > 0) the motion
// turned irreversible inside the step, and taken whole reversibly the
// state would overshoot by as much as the irreversible step takes back: a
// sawtooth of H along B as the number of steps changes, 8 % of H past the
// knee. The step is then taken reversibly up to the turn, linear in the
// indicator, s = l0 / (l0 - l1), and irreversibly on. Else the step from
// the state reached is the path's next one, when there is one: true is
// returned, as that step is taken. taken counts the steps and pieces added.
static bool reversal(const J_A_2D_parameter *q, const J_A_field &before, double l0, bool next,
                     J_A_field *f, J_A_dMdB *dMdB, int *taken) {
   J_A_field  ahead = *f;
   J_A_dMdB   S_ahead;
   _STIFFNESS pull;
   advance_step(q, &ahead, &S_ahead, 0.0, ANY_PULL, &pull);
   if (pull.loading <= 0.0) {
      if (!next) return false;
      *f = ahead, *dMdB = S_ahead;
      ++*taken;
      return true;
   }
   const double s = l0 / (l0 - pull.loading);
   J_A_field    part = before;
   part.dBx = before.dBx * s, part.dBy = before.dBy * s;
   advance_step(q, &part, dMdB, 0.0, ANY_PULL, &pull);
   const double rest = 1.0 - s;
   const int    pieces = rest > 0.0 ? (int)std::ceil(rest * PIECES_OF_A_TURN) : 1;
   part.dBx = before.dBx * rest / pieces, part.dBy = before.dBy * rest / pieces;
   for (int j = 0; j < pieces; j++) advance_step(q, &part, dMdB, 0.0, ANY_PULL, &pull);
   part.dBx = before.dBx, part.dBy = before.dBy;
   *f = part;
   *taken += pieces;
   return false;
}

// The discrete choices of a path: how many pieces each of its steps took.
// Replayed towards a nearby flux density, the path keeps them, and H then
// moves smoothly with B: its difference quotient is the derivative of the
// path itself, not of a change of the number of pieces.
namespace {
struct _SCHEDULE {
   static constexpr int CAPACITY = 32;   // longer paths are not kept
   int                  n = 0;           // steps kept; 0: none
   int                  pieces[CAPACITY];
   bool                 replay = false;
};
}  // namespace

static void keep(_SCHEDULE *schedule, int k, int n, int pieces) {
   if (schedule == nullptr || schedule->replay || n > _SCHEDULE::CAPACITY) return;
   schedule->pieces[k] = pieces;
   schedule->n = n;
}

static J_A_field integrate_to(const _J_A_POINT &point, const double *Bl, J_A_dMdB *dMdB, _PATH *path,
                              _SCHEDULE *schedule) {
   const J_A_memory &r = *point.record;
   const double      dBx = Bl[0] - r.Bx, dBy = Bl[1] - r.By;
   const double      length = std::sqrt(dBx * dBx + dBy * dBy);
   const bool        replay = schedule != nullptr && schedule->replay;
   const double      steps = std::floor(length / point.q->DB_CAL) + 1.0;
   const int         n = replay ? schedule->n : steps < MAX_STEPS ? (int)steps : MAX_STEPS;
   const double      share = 1.0 / n;
   J_A_field         f = {r.Bx, r.By, r.Hx, r.Hy, dBx * share, dBy * share};
   *dMdB = J_A_dMdB{};
   *path = _PATH{length * share, 0.0};
   last_steps = 0;
   if (schedule != nullptr && !replay) schedule->n = 0;
   if (length == 0.0) return f;
   // Each step of the path is split as the pull of the last one asks; a
   // whole step found too stiff is refused and taken in pieces.
   int    extra_left = MAX_PIECES, pieces = replay ? schedule->pieces[0] : 1, taken = 0;
   double pulled = 0.0, den = 0.0;
   for (int k = 0; k < n; k++) {
      _STIFFNESS pull;
      if (pieces == 1) {
         taken++;
         const J_A_field before = f;
         const double    largest = extra_left > 0 && !replay ? LARGEST_PULL : ANY_PULL;
         if (advance_step(point.q, &f, dMdB, path->step, largest, &pull)) {
            pulled += pull.num;
            if (pull.num > 0.0) den = pull.den;
            keep(schedule, k, n, 1);
            if (pull.loading < 0.0 && reversal(point.q, before, pull.loading, k + 1 < n, &f, dMdB, &taken))
               keep(schedule, ++k, n, 1);
            if (replay && k + 1 < n) pieces = schedule->pieces[k + 1];
            continue;
         }
         const double lambda = pull.num / pull.den;
         pieces = lambda < extra_left ? (int)std::ceil(lambda) : extra_left + 1;
      }
      if (pieces > extra_left + 1) pieces = extra_left + 1;
      extra_left -= pieces - 1;
      keep(schedule, k, n, pieces);
      f.dBx = dBx * share / pieces, f.dBy = dBy * share / pieces;
      for (int j = 0; j < pieces; j++) {
         advance_step(point.q, &f, dMdB, path->step / pieces, ANY_PULL, &pull);
         pulled += pull.num;
         if (pull.num > 0.0) den = pull.den;
      }
      taken += pieces;
      // The pull of a whole step at the end of the pieces.
      const double whole = pull.den > 0.0 ? pull.num / pull.den * pieces : 0.0;
      pieces = whole > LARGEST_PULL ? (whole < extra_left ? (int)std::ceil(whole) : extra_left + 1) : 1;
      if (replay && k + 1 < n) pieces = schedule->pieces[k + 1];
      f.dBx = dBx * share, f.dBy = dBy * share;
   }
   last_steps = taken;
   if (den > 0.0) path->relaxation = pulled / den;
   // The sum of the increments misses the target by rounding; the state
   // lands on it, so the same flux density asked again is no change at all.
   const double Mx = f.Bx * nu0 - f.Hx, My = f.By * nu0 - f.Hy;
   f.Bx = Bl[0], f.By = Bl[1];
   f.Hx = f.Bx * nu0 - Mx, f.Hy = f.By * nu0 - My;
   return f;
}

// The in-plane tangent of a short path: the path replayed towards B
// moved by a small step along each local axis. A path's end state depends
// on its direction, which a short path turns with B: one step's
// susceptibility missed that by up to twice along the field and by a
// wrong sign across it, so that Newton left the knee. false: no schedule.
constexpr double QUOTIENT_STEP = 1e-6;   // T

static bool replayed_tangent(const _J_A_POINT &point, const J_A_field &f, _SCHEDULE *schedule,
                             double (*D)[3]) {
   last_replayed = 0;
   if (schedule->n == 0) return false;
   const int steps = last_steps;
   schedule->replay = true;
   double column[2][2];
   for (int i = 0; i < 2; i++) {
      double Bl[2] = {point.Bl[0], point.Bl[1]};
      Bl[i] += QUOTIENT_STEP;
      J_A_dMdB        S;
      _PATH           path;
      const J_A_field g = integrate_to(point, Bl, &S, &path, schedule);
      last_replayed += last_steps;
      column[i][0] = (g.Hx - f.Hx) / QUOTIENT_STEP;
      column[i][1] = (g.Hy - f.Hy) / QUOTIENT_STEP;
   }
   schedule->replay = false;
   last_steps = steps;
   if (!(column[0][0] > 0.0) || !(column[1][1] > 0.0)) return false;
   D[0][0] = column[0][0], D[1][1] = column[1][1];
   D[0][1] = column[1][0], D[1][0] = column[0][1];
   if (matrix_asymmetry == 0) D[0][1] = D[1][0] = 0.5 * (column[1][0] + column[0][1]);
   return true;
}

// The in-plane tangent across B. One step's susceptibility holds only for
// a change made at once; over a path the sideways offset relaxes, by the
// summed pull of its steps, towards the state whose magnetization has turned with the field, where a sideways
// change of B meets the secant H.B / |B|^2. Between the two, as a relaxing
// offset under a steady push: the secant plus the step's excess times
// (1 - exp(-pull)) / pull, here its rational stand-in (1 + p/6) / (1 +
// 2p/3 + p^2/6), within 10 % of it and alike at both ends. Only a stiffer
// step tangent is softened, and never below the secant.
static void relax_across(const J_A_field &f, double relaxation, double (*D)[3]) {
   const double bb = f.Bx * f.Bx + f.By * f.By;
   // Along t = (-By, Bx), both scaled by |B|^2.
   const double secant = f.Hx * f.Bx + f.Hy * f.By;
   const double across = D[0][0] * f.By * f.By - (D[0][1] + D[1][0]) * f.Bx * f.By + D[1][1] * f.Bx * f.Bx;
   if (!(relaxation > 0.0) || !(bb > 0.0) || !(secant > 0.0) || !(across > secant)) return;
   const double p = relaxation, kept = (1.0 + p / 6.0) / (1.0 + p * (2.0 / 3.0) + p * p / 6.0);
   const double cut = (across - secant) * (1.0 - kept) / (bb * bb);
   D[0][0] -= cut * f.By * f.By;
   D[0][1] += cut * f.Bx * f.By;
   D[1][0] += cut * f.By * f.Bx;
   D[1][1] -= cut * f.Bx * f.Bx;
}

void J_A_H_and_dHdB(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                    double *H, double (*dHdB)[3]) {
   POINT_POSITION where = point_of(element, u, v, w);
   _J_A_POINT     point;
   start_point(B, element, &where, &point);
   J_A_dMdB        S;
   _PATH           path;
   _SCHEDULE       schedule;
   const J_A_field f = integrate_to(point, point.Bl, &S, &path, &schedule);
   const double H_local[3] = {f.Hx, f.Hy, point.Bl[2] / point.q->MYUZ};
   // A short path gives its tangent by replays (replayed_tangent); a long
   // one has forgotten its direction, and the last step's susceptibility,
   // softened across the field, stands for it.
   // The step tangent: the susceptibility of the last step taken, the slope
   // of the integrated H at its end. One more step from the new state would
   // answer for a change beyond it instead: at the turn of the field that
   // step loads where the path did not (the anhysteretic magnetization has
   // fallen below the state's), and its tangent was a thirteenth of the
   // path's, so that Newton overshot the turn at every iteration. Without a
   // step, a step of nothing gives the reversible susceptibility.
   if (path.step == 0.0) {
      J_A_field here = f;
      J_A_advance(point.q, &here, &S);
   }
   double off_xy = -S.dMxdBy, off_yx = -S.dMydBx;
   if (matrix_asymmetry == 0) off_xy = off_yx = -0.5 * (S.dMxdBy + S.dMydBx);
   double D[3][3] = {{nu0 - S.dMxdBx, off_xy, 0.0},
                     {off_yx, nu0 - S.dMydBy, 0.0},
                     {0.0, 0.0, 1.0 / point.q->MYUZ}};
   if (!replayed_tangent(point, f, &schedule, D)) relax_across(f, path.relaxation, D);
   // The replays start from the record: it moves on only now.
   if (memories.renewal != 0 && point.record != &point.rest) {
      point.record->Bx = f.Bx, point.record->By = f.By;
      point.record->Hx = f.Hx, point.record->Hy = f.Hy;
   }
   global_vector(point.q->coordinate, H_local, H, point.P);
   global_matrix(point.q->coordinate, D, dHdB, point.P);
}

void J_A_H_and_energy(const double *B, const _V_ELEMENT *element, double u, double v, double w,
                      double *H, double *coenergy, double *energy) {
   POINT_POSITION where = point_of(element, u, v, w);
   _J_A_POINT     point;
   start_point(B, element, &where, &point);
   J_A_dMdB        S;
   _PATH           path;
   const J_A_field f = integrate_to(point, point.Bl, &S, &path, nullptr);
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

int J_A_last_steps() { return last_steps; }

int J_A_last_replayed_steps() { return last_replayed; }

int no_J_A_records() { return memories.no_records; }

const J_A_memory *J_A_records() { return reinterpret_cast<const J_A_memory *>(memories.records); }
