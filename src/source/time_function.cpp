// source/time_function.cpp
// Value, time derivative and integrals of a time variation. What varies by
// OPTION lives in one kind record per OPTION; a null record, one without
// data, and an OPTION without a record yield 0.
//
// The three integrals share one kernel: the moments
//    mu[k] = integral over s in [0, 1] of s^k f(ta + s (tb - ta)),  k = 0, 1, 2,
// from which the plain integral is (tb - ta) mu[0], the source-field integral
// (tb - ta)^2 mu[1] and the voltage integral mu[0] - mu[2]. Taken over the
// unit interval the moments stay finite as tb approaches ta, so the voltage
// integral needs no division by tb - ta and has its limit 2/3 f(ta) there.
#include <algorithm>
#include <cmath>

#include "formula/parser.h"
#include "motion/dynamic_motion.h"
#include "motion/motion.h"
#include "source/time_function.h"
#include "utility/complex_functions.h"

struct _TIME_KIND {
   double (*value)(const void *form, double t, int side);
   double (*derivative)(const void *form, double t);
   void (*moments)(const void *form, double ta, double span, double mu[3]);   // null: no integrals
};

// ---- wave form ----------------------------------------------------------------------

static bool decays(const double *C) { return C[2] != 0.0 || C[5] != 0.0 || C[6] != 0.0; }
static bool oscillates(const double *C) {
   return C[3] != 0.0 || C[4] != 0.0 || C[5] != 0.0 || C[6] != 0.0;
}

// The terms are added in the order written and only when their coefficient
// is not 0, so a zero TEXP or TCYCLE is never divided by.
static double wave_value(const void *form, double t, int /*side*/) {
   const _WAVE_FORM *w = static_cast<const _WAVE_FORM *>(form);
   const double *C = w->C;
   double f = C[0] + C[1] * t;
   const double e = decays(C) ? exp(-t / w->TEXP) : 0.0;
   double s = 0.0, c = 0.0;
   if (oscillates(C)) {
      const double omega = 2.0 * M_PI / w->TCYCLE;
      s = sin(omega * t);
      c = cos(omega * t);
   }
   if (C[2] != 0.0) f += C[2] * e;
   if (C[3] != 0.0) f += C[3] * s;
   if (C[4] != 0.0) f += C[4] * c;
   if (C[5] != 0.0) f += C[5] * e * s;
   if (C[6] != 0.0) f += C[6] * e * c;
   return f;
}

static double wave_derivative(const void *form, double t) {
   const _WAVE_FORM *w = static_cast<const _WAVE_FORM *>(form);
   const double *C = w->C;
   double d = C[1];
   const double e = decays(C) ? exp(-t / w->TEXP) : 0.0;
   double s = 0.0, c = 0.0, omega = 0.0;
   if (oscillates(C)) {
      omega = 2.0 * M_PI / w->TCYCLE;
      s = sin(omega * t);
      c = cos(omega * t);
   }
   if (C[2] != 0.0) d -= C[2] * e / w->TEXP;
   if (C[3] != 0.0) d += C[3] * omega * c;
   if (C[4] != 0.0) d -= C[4] * omega * s;
   if (C[5] != 0.0) d += C[5] * e * (omega * c - s / w->TEXP);
   if (C[6] != 0.0) d += C[6] * e * (-omega * s - c / w->TEXP);
   return d;
}

static COMPLEX complex_exp(COMPLEX z) {
   const double r = exp(z.re);
   return {r * cos(z.im), r * sin(z.im)};
}

// J[k] = integral over s in [0, 1] of s^k e^(z s). Near z = 0 the closed
// form cancels, so there the series sum z^n / (n! (n + k + 1)) is taken.
static void exponential_moments(COMPLEX z, COMPLEX J[3]) {
   if (complex_abs(z) < 1.0) {
      COMPLEX term = {1.0, 0.0};   // z^n / n!
      J[0] = J[1] = J[2] = {0.0, 0.0};
      for (int n = 0; n < 24; n++) {
         for (int k = 0; k < 3; k++) J[k] += term / (double)(n + k + 1);
         term = term * z / (double)(n + 1);
      }
      return;
   }
   const COMPLEX ez = complex_exp(z);
   J[0] = (ez - COMPLEX{1.0, 0.0}) / z;
   J[1] = (ez - J[0]) / z;
   J[2] = (ez - 2.0 * J[1]) / z;
}

// Adds the moments of cosine * Re e^(lambda t) + sine * Im e^(lambda t).
static void add_exponential_moments(COMPLEX lambda, double cosine, double sine, double ta,
                                    double span, double mu[3]) {
   COMPLEX J[3];
   exponential_moments(span * lambda, J);
   const COMPLEX at_ta = complex_exp(ta * lambda);
   for (int k = 0; k < 3; k++) {
      const COMPLEX m = at_ta * J[k];
      mu[k] += cosine * m.re + sine * m.im;
   }
}

static void wave_moments(const void *form, double ta, double span, double mu[3]) {
   const _WAVE_FORM *w = static_cast<const _WAVE_FORM *>(form);
   const double *C = w->C;
   // C0 + C1 t = (C0 + C1 ta) + C1 span s
   for (int k = 0; k < 3; k++) mu[k] = (C[0] + C[1] * ta) / (k + 1) + C[1] * span / (k + 2);
   const double a = decays(C) ? -1.0 / w->TEXP : 0.0;
   const double omega = oscillates(C) ? 2.0 * M_PI / w->TCYCLE : 0.0;
   if (C[2] != 0.0) add_exponential_moments({a, 0.0}, C[2], 0.0, ta, span, mu);
   if (C[3] != 0.0 || C[4] != 0.0) add_exponential_moments({0.0, omega}, C[4], C[3], ta, span, mu);
   if (C[5] != 0.0 || C[6] != 0.0) add_exponential_moments({a, omega}, C[6], C[5], ta, span, mu);
}

// ---- time table --------------------------------------------------------------------------

// The interval [time[h-1], time[h]] that serves s: h = 1 when s <= time[0],
// else the smallest h with s <= time[h], else the last. Bisection finds the
// same h in an ordered table; a NaN s finds the last interval either way.
// Below about sixteen points the plain scan is the quicker.
static int interval_index(const _TIME_TABLE *table, double s) {
   const double *time = table->time;
   const int last = table->no_time_points - 1;
   if (table->ordered && last >= 16) {
      if (!(s <= time[last])) return last;
      // The answer lies in [low, low + n - 1]; halving without a branch on
      // the comparison keeps a long table's search free of mispredictions.
      int low = 1;
      for (int n = last; n > 1;) {
         const int half = n / 2;
         low = time[low + half - 1] < s ? low + half : low;
         n -= half;
      }
      return low;
   }
   if (s <= time[0]) return 1;
   for (int h = 1; h < last; h++)
      if (s <= time[h]) return h;
   return last;
}

// The straight line of interval h: value at time u is value + slope (u - time).
struct _INTERVAL_LINE {
   double time, value, slope;
};

// An interval of zero width is chosen only for a step at the first or last
// point; it stands flat at the value on the side of s.
static _INTERVAL_LINE interval_line(const _TIME_TABLE *table, int h, double s) {
   const double *time = table->time, *value = table->value;
   const double width = time[h] - time[h - 1];
   if (width == 0.0) return {s, s <= time[h] ? value[h - 1] : value[h], 0.0};
   return {time[h - 1], value[h - 1], (value[h] - value[h - 1]) / width};
}

static double at(const _INTERVAL_LINE &line, double u) {
   return line.value + line.slope * (u - line.time);
}

// Into [0, CYCLE] as adding CYCLE to a negative s, then subtracting it from
// one above CYCLE, would bring it: a multiple of the period above it lands
// on CYCLE, not on 0. fmod does it at once, so a time that a loop would take
// forever to wrap (or, past 2^53 periods, never) still gets its value.
static double wrap_into_cycle(double s, double cycle) {
   if (s < 0.0) {
      s = fmod(s, cycle);
      if (s < 0.0) s += cycle;
   } else if (s > cycle) {
      s = fmod(s, cycle);
      if (s == 0.0) s = cycle;
   }
   return s;
}

// Fewer than two points cannot come from the control input, but tables made
// from files can: one point is a constant, none is 0.
static bool too_short(const _TIME_TABLE *table) { return table->no_time_points < 2; }
static double constant_of(const _TIME_TABLE *table) {
   return table->no_time_points == 1 ? table->value[0] : 0.0;
}

// A non-positive CYCLE is no period.
static double periodic(const _TIME_TABLE *table, double s) {
   return table->CYCLE > 0.0 ? wrap_into_cycle(s, table->CYCLE) : s;
}

// Half the window moves the search time to one side of a step; the value
// is then taken at the time asked for.
static double table_value(const void *form, double t, int side) {
   const _TIME_TABLE *table = static_cast<const _TIME_TABLE *>(form);
   if (too_short(table)) return constant_of(table);
   const double shift = side == 1 ? table->breakpoint_window / 2.0
                        : side == -1 ? -table->breakpoint_window / 2.0 : 0.0;
   const double s = periodic(table, t + shift);
   return at(interval_line(table, interval_index(table, s), s), s - shift);
}

static double table_derivative(const void *form, double t) {
   const _TIME_TABLE *table = static_cast<const _TIME_TABLE *>(form);
   if (too_short(table)) return 0.0;
   const double s = periodic(table, t);
   return interval_line(table, interval_index(table, s), s).slope;
}

// Adds the moments of line over the piece [p, q] of the integral.
static void add_piece(const _INTERVAL_LINE &line, double p, double q, double ta, double span,
                      double mu[3]) {
   const double sp = (p - ta) / span, sq = (q - ta) / span;
   const double alpha = at(line, ta), beta = line.slope * span;   // f = alpha + beta s
   const double orientation = span > 0.0 ? 1.0 : -1.0;
   double sp_power = sp, sq_power = sq;   // s^(k+1)
   for (int k = 0; k < 3; k++) {
      const double next_sp = sp_power * sp, next_sq = sq_power * sq;
      mu[k] += orientation * (alpha * (sq_power - sp_power) / (k + 1) +
                              beta * (next_sq - next_sp) / (k + 2));
      sp_power = next_sp;
      sq_power = next_sq;
   }
}

// Piece by piece through the intervals from the one holding the lower limit,
// the first and last intervals extended, no period and no side shift. A step
// adds nothing; the piece after it starts from the value after the step.
static void table_moments(const void *form, double ta, double span, double mu[3]) {
   const _TIME_TABLE *table = static_cast<const _TIME_TABLE *>(form);
   if (too_short(table) || span == 0.0) {
      const double f = too_short(table)
                           ? constant_of(table)
                           : at(interval_line(table, interval_index(table, ta), ta), ta);
      for (int k = 0; k < 3; k++) mu[k] = f / (k + 1);
      return;
   }
   mu[0] = mu[1] = mu[2] = 0.0;
   const double low = std::min(ta, ta + span), high = std::max(ta, ta + span);
   const int last = table->no_time_points - 1;
   double x = low;
   for (int h = interval_index(table, low);; h++) {
      const bool final_piece = h == last || high <= table->time[h];
      const double end = final_piece ? high : table->time[h];
      if (end > x) {
         add_piece(interval_line(table, h, 0.5 * (x + end)), x, end, ta, span, mu);
         x = end;
      }
      if (final_piece) return;
   }
}

// ---- driven motion, PSIM samples, user formula ---------------------------------------------

static double driven_motion_value(const void *form, double /*t*/, int /*side*/) {
   return dynamic_motion_position(static_cast<const _DYNAMIC_MOTION *>(form));
}

static double zero_derivative(const void * /*form*/, double /*t*/) { return 0.0; }

// Two samples at one time (so also before the run fills them) give value1.
static double PSIM_value(const void *form, double t, int /*side*/) {
   const _PSIM *p = static_cast<const _PSIM *>(form);
   if (p->time1 == p->time2) return p->value1;
   return ((t - p->time2) * p->value1 + (p->time1 - t) * p->value2) / (p->time1 - p->time2);
}

static double function_value(const void *form, double t, int /*side*/) {
   return parser_get_value(static_cast<_UD *>(const_cast<void *>(form)), &t, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
}

static double function_derivative(const void *form, double t) {
   double deriv = 0.0;
   parser_get_value(static_cast<_UD *>(const_cast<void *>(form)), &t, nullptr, nullptr, nullptr,
                    "t", &deriv);
   return deriv;
}

static const _TIME_KIND wave_form_kind = {wave_value, wave_derivative, wave_moments};
static const _TIME_KIND time_table_kind = {table_value, table_derivative, table_moments};
static const _TIME_KIND driven_motion_kind = {driven_motion_value, zero_derivative, nullptr};
static const _TIME_KIND PSIM_kind = {PSIM_value, zero_derivative, nullptr};
static const _TIME_KIND function_kind = {function_value, function_derivative, nullptr};

static const _TIME_KIND *kind_of(const _TIME_EVOLUTION *te) {
   if (te == nullptr || te->form == nullptr) return nullptr;
   switch (te->option) {
   case OPTION_WAVE_FORM: return &wave_form_kind;
   case OPTION_TIME_TABLE: return &time_table_kind;
   case OPTION_DRIVEN_MOTION: return &driven_motion_kind;
   case OPTION_PSIM: return &PSIM_kind;
   case OPTION_FUNCTION: return &function_kind;
   default: return nullptr;
   }
}

// False, with the moments untouched, for a record that has no integrals.
static bool moments_of(const _TIME_EVOLUTION *te, double ta, double span, double mu[3]) {
   const _TIME_KIND *kind = kind_of(te);
   if (kind == nullptr || kind->moments == nullptr) return false;
   kind->moments(te->form, ta, span, mu);
   return true;
}

double time_function(double t, const _TIME_EVOLUTION *te, int side) {
   const _TIME_KIND *kind = kind_of(te);
   return kind == nullptr ? 0.0 : kind->value(te->form, t, side);
}

double derivative_of_time_function(double t, const _TIME_EVOLUTION *te) {
   const _TIME_KIND *kind = kind_of(te);
   return kind == nullptr ? 0.0 : kind->derivative(te->form, t);
}

double integral_of_time_function(double t1, double t2, const _TIME_EVOLUTION *te) {
   double mu[3];
   return moments_of(te, t1, t2 - t1, mu) ? (t2 - t1) * mu[0] : 0.0;
}

double voltage_integral_time_function(double tb, double ta, const _TIME_EVOLUTION *te) {
   double mu[3];
   return moments_of(te, ta, tb - ta, mu) ? mu[0] - mu[2] : 0.0;
}

double time_integral_function_of_source_field(double tb, double ta, const _TIME_EVOLUTION *te) {
   double mu[3];
   const double span = tb - ta;
   return moments_of(te, ta, span, mu) ? span * span * mu[1] : 0.0;
}

// ---- what the motions read ---------------------------------------------------------------

static double plain_value(double t, const _TIME_EVOLUTION *te) { return time_function(t, te, 0); }

static _DYNAMIC_MOTION *driven_motion_of(const _TIME_EVOLUTION *te) {
   if (te == nullptr || te->option != OPTION_DRIVEN_MOTION) return nullptr;
   return static_cast<_DYNAMIC_MOTION *>(te->form);
}

const _MOTION_TIME_FUNCTIONS time_functions_of_motions = {time_evolution_pointer, plain_value,
                                                          driven_motion_of};
