// source/network_results.cpp
// The network's electric results: element currents from a solution (or,
// in static runs, from the network solved alone over its loop
// resistances), their time derivatives, flux linkages and voltages, and the
// printed table with its JSON record.
//
// Voltages are voltage rises along the element's reference direction: a
// resistor's is -R I, an inductor's -L dI/dt, a voltage source's +f(t),
// and a current source's minus the signed sum of the others on its loop.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "json/libZDLOJson.h"
#include "matrix/sparse_vector.h"
#include "matrix/symmetric_matrix.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/external_field.h"
#include "source/network.h"
#include "source/rotor_slip.h"
#include "source/source_amplitudes.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

bool static_run() { return calculation.STATIC != 0; }
bool is_current_source(const _NETWORK_ELEMENT *e) { return e->kind == NETWORK_CURRENT_SOURCE; }

double series_inductance(const _FIELD_SOURCE *a, const _FIELD_SOURCE *b) {
   const int n = field_sources.no_field_sources;
   return field_sources.inductance != nullptr
              ? field_sources.inductance[(size_t)a->index * n + b->index]
              : 0.0;
}
double series_resistance(const _FIELD_SOURCE *s) {
   return field_sources.resistances != nullptr ? field_sources.resistances[s->index] : 0.0;
}

double map_value(const _POTENTIAL *map, const double *x) {
   double sum = 0.0;
   if (map != nullptr && x != nullptr)
      for (int k = 0; k < map->no_variables; k++)
         sum += map->variables[k].coefficient * x[map->variables[k].unknown - 1];
   return sum;
}

double load_dot(const _FIELD_SOURCE *s, const double *x) {
   return s->load_vector != nullptr && x != nullptr
              ? dot_product_between_sparse_vector_and_vector(s->load_vector, x)
              : 0.0;
}

// Calls visit(source, sign) for every current source on the element's loops.
template <typename VISIT>
void for_each_feeding_current_source(_NETWORK_ELEMENT *e, VISIT visit) {
   for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c))
      if (is_current_source(network_element_of(c))) visit(network_element_of(c), sign_of(c));
}

// Calls visit(loop, sign) for every loop unknown through the element.
template <typename VISIT>
void for_each_loop(const _NETWORK_ELEMENT *e, VISIT visit) {
   for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c))
      if (network_element_of(c)->loop_index >= 0)
         visit(network_element_of(c)->loop_index, sign_of(c));
}

// The resistance an element has in the static network (none: -1); a
// non-linear element's is its slope at its present current.
double static_resistance(const _NETWORK_ELEMENT *e) {
   if (e->kind == NETWORK_RESISTOR) return network_resistance(e);
   if (e->kind == NETWORK_FEM && network_field_source(e) != nullptr)
      return series_resistance(network_field_source(e));
   if (e->kind == NETWORK_NON_LINEAR) {
      double v = 0.0, slope = 0.0;
      V_and_dVdI(network_nonlinear_of(e), e->current, &v, &slope);
      return -slope;
   }
   return -1.0;
}

double static_voltage(const _NETWORK_ELEMENT *e, double t) {
   if (e->kind == NETWORK_NON_LINEAR) return network_nonlinear_voltage(e);
   if (e->kind == NETWORK_VOLTAGE_SOURCE) return time_function(t, network_time_evolution(e), -1);
   const double r = static_resistance(e);
   return r >= 0.0 ? -r * e->current : 0.0;
}

// The sum over the FEM series F of L(E, F) value(F).
template <typename VALUE>
double series_sum(const _FIELD_SOURCE *s, VALUE value) {
   double sum = 0.0;
   for_each_network_element([&](const _NETWORK_ELEMENT *f) {
      if (f->kind == NETWORK_FEM && network_field_source(f) != nullptr)
         sum += series_inductance(s, network_field_source(f)) * value(f);
   });
   return sum;
}

// A COIL that moves: the output driver keeps the rate of its load
// vector's flux, motion included, as its induced voltage.
bool coil_moves(const _FIELD_SOURCE *s) {
   return calculation.coil_motion != 0 && s->source_type == COIL_SOURCE &&
          external_field_of(s)->motion != nullptr;
}

// Sum over the FEM series F of table(E, F) value(F), table an N x N
// inductance matrix laid out as field_sources.inductance.
template <typename VALUE>
double table_sum(const double *table, const _FIELD_SOURCE *s, VALUE value) {
   const int n = field_sources.no_field_sources;
   double    sum = 0.0;
   for_each_network_element([&](const _NETWORK_ELEMENT *f) {
      const _FIELD_SOURCE *sf = f->kind == NETWORK_FEM ? network_field_source(f) : nullptr;
      if (sf != nullptr && table != nullptr)
         sum += table[(size_t)s->index * n + sf->index] * value(f);
   });
   return sum;
}

// The rate of the series' flux linkage from dq and the element current
// derivatives; with_load_rate false leaves the load-vector part out. In
// the replay of a run whose coils move, the inductances change too:
// inductance0 holds their rate, which times the currents adds to it.
double flux_rate(const _NETWORK_ELEMENT *e, const double *dq, bool with_load_rate) {
   const _FIELD_SOURCE *s = network_field_source(e);
   double               rate = 0.0;
   if (with_load_rate) rate += coil_moves(s) ? s->induced_voltage : load_dot(s, dq);
   if (calculation.coil_motion == 0 || !inductance0_holds_rates())
      return rate + series_sum(s, [](const _NETWORK_ELEMENT *f) { return f->current_derivative; });
   rate += table_sum(inductances_of_current_rates(), s,
                     [](const _NETWORK_ELEMENT *f) { return f->current_derivative; });
   return rate + table_sum(field_sources.inductance0, s,
                           [](const _NETWORK_ELEMENT *f) { return f->current; });
}

// An AC element on the rotor side sees the slip frequency s omega: the
// rates of its current and flux, formed at omega, are s times smaller.
double rate_factor(const _NETWORK_ELEMENT *e) {
   return (e->flags & NETWORK_ROTOR_SIDE) != 0 ? slip_of_rotor_side() : 1.0;
}

double fem_voltage(const _NETWORK_ELEMENT *e, const double *dq) {
   const _FIELD_SOURCE *s = network_field_source(e);
   double               v = -series_resistance(s) * e->current;
   if (static_run()) return v;
   return v - rate_factor(e) * flux_rate(e, dq, true);
}

// Every element's dI/dt from dq: its loop unknowns', a current source's
// from its function, and the current sources' on its loops.
void current_derivatives(double t, const double *dq) {
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      e->current_derivative = 0.0;
      if (static_run()) return;
      e->current_derivative = map_value(e->potential, dq);
      if (is_current_source(e))
         e->current_derivative =
             derivative_of_time_function(t, network_time_evolution(e)) * region_parallel;
   });
   if (!static_run())
      for_each_network_element([](_NETWORK_ELEMENT *e) {
         if (is_current_source(e)) return;
         for_each_feeding_current_source(e, [&](const _NETWORK_ELEMENT *p, double sign) {
            e->current_derivative += sign * p->current_derivative;
         });
      });
}

void print_row(FILE *stream, const _NETWORK_ELEMENT *e, bool with_flux) {
   const bool wide = post_file_out.WIDE != 0;
   if (with_flux)
      fprintf(stream,
              wide ? "       %6d     %16.8e       %16.8e     %16.8e\n"
                   : "       %6d     %13.5e       %13.5e     %13.5e\n",
              e->ID, e->current, e->voltage, e->flux);
   else
      fprintf(
          stream,
          wide ? "       %6d     %16.8e       %16.8e\n" : "       %6d     %13.5e       %13.5e\n",
          e->ID, e->current, e->voltage);
   _addZDLOJson_TagTag2ID("NETWORK", "CURRENT", e->ID, e->current);
   _addZDLOJson_TagTag2ID("NETWORK", "VOLTAGE", e->ID, e->voltage);
   if (with_flux) _addZDLOJson_TagTag2ID("NETWORK", "FLUX", e->ID, e->flux);
}

}   // namespace

void network_currents_from_current_sources(double t) {
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      e->current = is_current_source(e)
                       ? time_function(t, network_time_evolution(e), 0) * region_parallel
                       : 0.0;
   });
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if (is_current_source(e)) return;
      for_each_feeding_current_source(
          e, [&](const _NETWORK_ELEMENT *p, double sign) { e->current += sign * p->current; });
   });
}

void hand_network_currents_to_series() {
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if (e->kind == NETWORK_FEM && network_field_source(e) != nullptr)
         network_field_source(e)->amplitude = e->current;
      if (e->kind == NETWORK_VOLTAGE_SOURCE || is_current_source(e)) e->current /= region_parallel;
   });
}

_SYMMETRIC_MATRIX *calculate_resistance_network_matrix(_SYMMETRIC_MATRIX *matrix) {
   zero_clear_symmetric_matrix(matrix);
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      const double r = static_resistance(e);
      if (r < 0.0) return;
      for (const _LINKABLE *a = get_first(&e->dependent_elements); a != nullptr; a = get_next(a)) {
         const int i = network_element_of(a)->loop_index;
         if (i < 0) continue;
         for (const _LINKABLE *b = a; b != nullptr; b = get_next(b)) {
            const int j = network_element_of(b)->loop_index;
            if (j >= 0) add_symmetric_matrix_component(matrix, i, j, r * sign_of(a) * sign_of(b));
         }
      }
   });
   return matrix;
}

namespace {

// The work of one static solution.
struct _STATIC_SOLVE {
   int                n;
   _SYMMETRIC_MATRIX *matrix;
   double            *increment;   // the loop voltages, then the increments
   double            *current;     // the accumulated loop currents (Newton only)
};

// One pass: the loop resistances at the present currents and the loop
// voltages left over, solved for the increments of the loop currents,
// which go to every element.
void static_pass(_STATIC_SOLVE *w, double t) {
   calculate_resistance_network_matrix(w->matrix);
   for (int i = 0; i < w->n; i++) w->increment[i] = 0.0;
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      e->voltage = static_voltage(e, t);
      if (is_current_source(e)) return;
      for_each_loop(e, [&](int i, double sign) { w->increment[i] += e->voltage * sign; });
   });
   solve_symmetric_matrix_equation(w->matrix, w->increment, 0);
}

void add_increments_to_elements(const _STATIC_SOLVE &w) {
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      if (is_current_source(e)) return;
      for_each_loop(e, [&](int i, double sign) { e->current += w.increment[i] * sign; });
   });
}

double largest_magnitude(int n, const double *v) {
   double m = 0.0;
   for (int i = 0; i < n; i++) m = std::max(m, std::fabs(v[i]));
   return m;
}

// Newton on the loop currents. A network whose sources are all 0 stays at
// 0, and Newton may cycle across a kink: both end the passes, the latter
// with a warning after the last one.
void iterate_static_network(_STATIC_SOLVE *w, double t) {
   const int no_passes = 100;
   double    change = 0.0;
   for (int pass = 0; pass < no_passes; pass++) {
      static_pass(w, t);
      change = largest_magnitude(w->n, w->increment);
      const double size = largest_magnitude(w->n, w->current);
      const bool   converged =
          pass >= 1 && (change < 1e-10 * size || (change == 0.0 && size == 0.0));
      if (!converged)
         for (int i = 0; i < w->n; i++) w->current[i] += w->increment[i];
      add_increments_to_elements(*w);
      if (converged) return;
   }
   if (FILE *check = check_stream())
      fprintf(check,
              "*** warning *** static network iteration did not converge at t=%e (max dI=%e).\n",
              t, change);
}

}   // namespace

// One pass solves a linear network exactly: the right-hand side is the
// source voltages less the drops of the current-source parts round each loop.
void network_current_in_static_case(double t) {
   network_currents_from_current_sources(t);
   const int n = network->no_loop_currents;
   if (n == 0) return;
   _STATIC_SOLVE w = {n, create_symmetric_matrix(n), double_allocate(n, "voltage of network"),
                      nullptr};
   if (calculation.network_non_linear != 0) {
      w.current = double_allocate(n, "current of network");
      iterate_static_network(&w, t);
   } else {
      static_pass(&w, t);
      add_increments_to_elements(w);
   }
   FREE(&w.current, "current of network");
   FREE(&w.increment, "voltage of network");
   delete_symmetric_matrix_create(&w.matrix);
}

void network_element_currents(double t, const double *q) {
   if (network == nullptr) return;
   if (static_run()) {
      network_current_in_static_case(t);
   } else {
      network_currents_from_current_sources(t);
      for_each_network_element(
          [&](_NETWORK_ELEMENT *e) { e->current += map_value(e->potential, q); });
   }
   hand_network_currents_to_series();
}

void network_element_flux(int /*n*/, const double *q) {
   if (network == nullptr) return;
   const double w = calculation.AC != 0 && Phi_option != 0 ? omega_control->omega : 1.0;
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      e->flux = 0.0;
      if (e->kind == NETWORK_INDUCTOR) e->flux = network_inductance(e) * e->current;
      if (e->kind != NETWORK_FEM || network_field_source(e) == nullptr) return;
      const _FIELD_SOURCE *s = network_field_source(e);
      e->flux =
          load_dot(s, q) / w + series_sum(s, [](const _NETWORK_ELEMENT *f) { return f->current; });
   });
   for_each_coupling([](const _NETWORK_COUPLING *m) {
      m->element1->flux += m->value * m->element2->current;
      m->element2->flux += m->value * m->element1->current;
   });
}

void network_element_voltage(double t, int /*n*/, const double *q, const double *dq) {
   if (network == nullptr) return;
   current_derivatives(t, dq);
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      switch (e->kind) {
         case NETWORK_RESISTOR:
            e->voltage = -network_resistance(e) * e->current;
            break;
         case NETWORK_INDUCTOR:
            e->voltage = -network_inductance(e) * e->current_derivative * rate_factor(e);
            break;
         case NETWORK_CAPACITOR: {
            const _POTENTIAL *pc = capacitor_of(e)->potential;
            e->voltage = static_run() || pc == nullptr ? 0.0 : map_value(pc, q);
            break;
         }
         case NETWORK_FEM:
            e->voltage = network_field_source(e) != nullptr ? fem_voltage(e, dq) : 0.0;
            break;
         case NETWORK_VOLTAGE_SOURCE:
            e->voltage = time_function(t, network_time_evolution(e), -1);
            break;
         case NETWORK_VARIABLE_RESISTOR:
            e->voltage = -time_function(t, network_time_evolution(e), -1) * e->current;
            break;
         case NETWORK_SWITCH:
            e->voltage = -getSwitchResistance(network_switch_of(e), t, -1) * e->current;
            break;
         case NETWORK_NON_LINEAR:
            e->voltage = network_nonlinear_voltage(e);
            break;
         default:
            e->voltage = 0.0;
            break;
      }
   });
   for_each_coupling([](const _NETWORK_COUPLING *m) {
      m->element1->voltage -=
          m->value * m->element2->current_derivative * rate_factor(m->element1);
      m->element2->voltage -=
          m->value * m->element1->current_derivative * rate_factor(m->element2);
   });
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if (is_current_source(e)) return;
      for_each_feeding_current_source(
          e, [&](_NETWORK_ELEMENT *p, double sign) { p->voltage -= sign * e->voltage; });
   });
}

// The flux-change terms of every FEM series become the mean of those of
// the interval before (left by network_element_voltage) and of the one
// after, dq; the induced voltage of a moving coil already spans both
// intervals, so it enters once and is halved with the rest. The terms
// taken once (the series resistance, every other element's voltage) keep
// their value.
void network_element_voltage_by_COIL_MOTION(double t, int /*n*/, const double * /*q*/,
                                            const double *dq) {
   if (network == nullptr || without_mesh != 0 || static_run()) return;
   current_derivatives(t, dq);
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      const _FIELD_SOURCE *s = e->kind == NETWORK_FEM ? network_field_source(e) : nullptr;
      if (s == nullptr) return;
      const double resistive = -series_resistance(s) * e->current;
      const double before = resistive - e->voltage;
      const double after = flux_rate(e, dq, !coil_moves(s));
      e->voltage = resistive - 0.5 * (before + after);
   });
}

void output_network_result(FILE *stream, double /*t*/, double * /*q*/, double * /*dq*/) {
   if (network == nullptr || stream == nullptr) return;
   fputs("***  Network elements  ***************************************************\n", stream);
   fputs("       ID No.         Current            Voltage            Flux          \n", stream);
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      if (e->kind == NETWORK_INDUCTOR || e->kind == NETWORK_FEM) {
         print_row(stream, e, true);
         if (e->kind == NETWORK_FEM && network_field_source(e) != nullptr &&
             network_field_source(e)->circuit_parm != nullptr)
            network_field_source(e)->circuit_parm->current = e->current;
      } else if (e->ID > 0 && (e->flags & NETWORK_PRINTED) != 0) {
         print_row(stream, e, false);
      }
   });
   fputc('\n', stream);
}
