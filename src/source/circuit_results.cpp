// source/circuit_results.cpp
// The circuit's electric results: the static circuit solved alone, the
// supply and series currents at a time (added to the series' source
// amplitudes), their time derivatives, the series fluxes and voltages and
// the supply voltages.
#include <cstddef>

#include "matrix/dense_inverse.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "source/external_field.h"
#include "source/rotor_slip.h"
#include "source/source_amplitudes.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {

// The inverse of R^p among the voltage-driven supplies, formed at the first
// static call; R^p and the supply types do not change during a run.
struct _STATIC_CIRCUIT {
   int     flag;
   int     no_voltage_given;
   double *voltage_given_resistance;
   double *voltage;
};
_STATIC_CIRCUIT static_circuit = {};

double rp(int i, int j) {
   return circuit.power_supply_resistance[(size_t)i * circuit.no_power_supplies + j];
}
double ls(int i, int k) { return circuit.inductance[(size_t)i * circuit.no_series + k]; }
double rs(int i, int k) { return circuit.resistance[(size_t)i * circuit.no_series + k]; }

double supply_function(const _POWER_SUPPLY &s, double t, int side) {
   return s.time_evolution != nullptr ? time_function(t, s.time_evolution, side) : 0.0;
}

// Sum over the supplies of C(k, j) value(j) for series k.
template <typename VALUE>
double series_sum(int k, VALUE value) {
   const _CONNECTION_MATRIX &c = circuit.connection_matrix;
   if (c.given == 0) return value(k);
   if (c.given != 1) return 0.0;
   double sum = 0.0;
   for (int j = 0; j < circuit.no_power_supplies; j++)
      sum += c.matrix[(size_t)k * circuit.no_power_supplies + j] * value(j);
   return sum;
}

_CIRCUIT_PARM &parm_of(int k) { return *circuit.field_sources[k]->circuit_parm; }

double load_dot(int k, const double *x) {
   const SPARSE_VECTOR *n = circuit.field_sources[k]->load_vector;
   return n != nullptr && x != nullptr ? dot_product_between_sparse_vector_and_vector(n, x) : 0.0;
}

// The rate of series i's flux beyond its inductances times the current
// rates: the load-vector part, which for a moving COIL the output driver
// keeps as its induced voltage (motion included). In the replay of a run
// whose coils move the inductances change too: their rate (inductance0)
// times the currents adds to it, and the current rates take the
// inductances of the interval's other end.
bool coil_moves(const _FIELD_SOURCE *s) {
   return s->source_type == COIL_SOURCE &&
          static_cast<const _EXTERNAL_FIELD *>(s->field)->motion != nullptr;
}

double moving_flux_rate(int i, const double *x_dot, bool with_load_rate = true) {
   const _FIELD_SOURCE *s = circuit.field_sources[i];
   if (calculation.coil_motion == 0 || !inductance0_holds_rates()) return load_dot(i, x_dot);
   double rate = !with_load_rate ? 0.0 : coil_moves(s) ? s->induced_voltage : load_dot(i, x_dot);
   const int     n_f = field_sources.no_field_sources;
   const double *other = inductances_of_current_rates();
   for (int k = 0; k < circuit.no_series; k++) {
      const size_t at = (size_t)circuit.field_sources[k]->index * n_f + s->index;
      rate += field_sources.inductance0[at] * parm_of(k).current +
              (other[at] - field_sources.inductance[at]) * parm_of(k).current_dot;
   }
   return rate;
}

// The voltages of the series supply j feeds, weighted by the connection.
double voltage_of_fed_series(int j) {
   const _CONNECTION_MATRIX &c = circuit.connection_matrix;
   if (c.given == 0) return parm_of(j).voltage;
   if (c.given != 1) return 0.0;
   double v = 0.0;
   for (int k = 0; k < circuit.no_series; k++)
      v += c.matrix[(size_t)k * circuit.no_power_supplies + j] * parm_of(k).voltage;
   return v;
}

// In AC runs a series fed by a rotor-side supply sees the slip frequency
// s omega: the rates of its currents and flux, formed at omega, are s times
// smaller.
double rate_factor(int k) {
   const bool rotor_side = series_sum(k, [](int j) {
                              return circuit.power_supplies[j].in_rotor ? 1.0 : 0.0;
                           }) != 0.0;
   return rotor_side ? slip_of_rotor_side() : 1.0;
}

void form_static_inverse() {
   const int n_p = circuit.no_power_supplies, n_v = static_circuit.no_voltage_given;
   static_circuit.voltage_given_resistance =
       double_allocate((size_t)n_v * n_v, "voltage_given_resistance");
   static_circuit.voltage = double_allocate(n_v, "voltage");
   int r = 0;
   for (int i = 0; i < n_p; i++) {
      if (circuit.power_supplies[i].type == 0) continue;
      int c = 0;
      for (int j = 0; j < n_p; j++)
         if (circuit.power_supplies[j].type != 0)
            static_circuit.voltage_given_resistance[(size_t)r * n_v + c++] = rp(i, j);
      r++;
   }
   int   *work1 = int_allocate(n_v, "work in current_in_static_case");
   int   *work2 = int_allocate(n_v, "work in current_in_static_case");
   double determinant = 0.0;
   matinv(static_circuit.voltage_given_resistance, &n_v, &determinant, work1, work2);
   FREE(&work1, "work1");
   FREE(&work2, "work2");
   // A half-inverted matrix would give currents without meaning.
   if (determinant == 0.0) {
      error_message("*** Resistance matrix of voltage-driven power supplies is singular. Job is "
                    "stopped.\n");
      EXIT(1);
   }
   static_circuit.flag = 1;
}

}  // namespace

void reset_circuit_static_solution() {
   FREE(&static_circuit.voltage_given_resistance, "voltage_given_resistance");
   FREE(&static_circuit.voltage, "voltage");
   static_circuit = {};
}

void circuit_current_in_static_case(double t) {
   const int n_p = circuit.no_power_supplies;
   int       n_v = 0;
   for (int j = 0; j < n_p; j++) {
      _POWER_SUPPLY &s = circuit.power_supplies[j];
      if (s.type == 0)
         s.current = supply_function(s, t, 0);
      else {
         s.voltage = supply_function(s, t, -1);
         n_v++;
      }
   }
   static_circuit.no_voltage_given = n_v;
   if (n_v == 0) return;
   if (static_circuit.flag == 0) form_static_inverse();
   // The given currents enter per path, as in the transient supply rows, so
   // the static circuit is the DC limit of the transient one.
   int r = 0;
   for (int k = 0; k < n_p; k++) {
      if (circuit.power_supplies[k].type == 0) continue;
      double v = circuit.power_supplies[k].voltage;
      for (int m = 0; m < n_p; m++)
         if (circuit.power_supplies[m].type == 0)
            v -= rp(k, m) * region_parallel * circuit.power_supplies[m].current;
      static_circuit.voltage[r++] = v;
   }
   r = 0;
   for (int k = 0; k < n_p; k++) {
      _POWER_SUPPLY &s = circuit.power_supplies[k];
      if (s.type == 0) continue;
      double sum = 0.0;
      for (int c = 0; c < n_v; c++)
         sum += static_circuit.voltage_given_resistance[(size_t)r * n_v + c] *
                static_circuit.voltage[c];
      s.current = sum / region_parallel;
      r++;
   }
}

void circuit_element_current(double t, const double *x) {
   if (circuit.on == 0) return;
   if (calculation.STATIC != 0)
      circuit_current_in_static_case(t);
   else
      for (int j = 0; j < circuit.no_power_supplies; j++) {
         _POWER_SUPPLY &s = circuit.power_supplies[j];
         s.current = s.type == 0 ? supply_function(s, t, 0)
                                 : x[s.potential->variables[0].unknown - 1] / region_parallel;
      }
   for (int k = 0; k < circuit.no_series; k++) {
      const double current =
          series_sum(k, [](int j) { return circuit.power_supplies[j].current; }) *
          region_parallel;
      if (circuit.field_sources[k]->circuit_parm != nullptr) parm_of(k).current = current;
      circuit.field_sources[k]->amplitude += current;
   }
}

namespace {

// The supplies' and series' current rates at t from x_dot.
void current_rates(double t, const double *x_dot) {
   const bool is_static = calculation.STATIC != 0;
   for (int j = 0; j < circuit.no_power_supplies; j++) {
      _POWER_SUPPLY &s = circuit.power_supplies[j];
      if (is_static)
         s.t_dot_of_current = 0.0;
      else if (s.type == 1)
         s.t_dot_of_current = x_dot[s.potential->variables[0].unknown - 1];
      else
         s.t_dot_of_current =
             s.time_evolution != nullptr ? derivative_of_time_function(t, s.time_evolution) : 0.0;
   }
   for (int k = 0; k < circuit.no_series; k++)
      parm_of(k).current_dot =
          series_sum(k, [](int j) { return circuit.power_supplies[j].t_dot_of_current; });
}

// The voltage of a current-driven supply is that of the series it feeds.
void supply_voltages(double t) {
   for (int j = 0; j < circuit.no_power_supplies; j++) {
      _POWER_SUPPLY &s = circuit.power_supplies[j];
      if (s.type == 1)
         s.voltage = supply_function(s, t, -1);
      else if (s.type == 0)
         s.voltage = voltage_of_fed_series(j);
   }
}

double resistive_voltage(int i) {
   double v = 0.0;
   for (int k = 0; k < circuit.no_series; k++) v += rs(i, k) * parm_of(k).current;
   return v;
}

}  // namespace

void circuit_flux_and_voltage(double t, int /*n*/, const double *x, const double *x_dot) {
   if (circuit.on == 0) return;
   const bool   is_static = calculation.STATIC != 0;
   const double w = calculation.AC != 0 && Phi_option != 0 ? omega_control->omega : 1.0;
   current_rates(t, x_dot);
   const int n_s = circuit.no_series;
   for (int i = 0; i < n_s; i++) {
      double flux = load_dot(i, x) / w, resistive = 0.0, rate = 0.0;
      for (int k = 0; k < n_s; k++) {
         flux += ls(i, k) * parm_of(k).current;
         resistive += rs(i, k) * parm_of(k).current;
         rate += ls(i, k) * parm_of(k).current_dot;
      }
      double voltage = resistive + rate;
      if (!is_static)
         voltage = resistive + rate_factor(i) * (rate + moving_flux_rate(i, x_dot));
      else if (calculation.STEADY_CURRENT != 0 &&
               circuit.field_sources[i]->source_type == SUFCUR_SOURCE)
         voltage += load_dot(i, x);
      parm_of(i).flux = flux;
      parm_of(i).voltage = voltage;
   }
   supply_voltages(t);
}

// As the network's: the series' flux changes become the mean of those of
// the interval before (left by circuit_flux_and_voltage) and of the one
// after, x_dot; a moving coil's induced voltage spans both already.
void circuit_voltage_by_COIL_MOTION(double t, const double *x_dot) {
   if (circuit.on == 0 || calculation.STATIC != 0) return;
   current_rates(t, x_dot);
   for (int i = 0; i < circuit.no_series; i++) {
      const double resistive = resistive_voltage(i);
      const double before = parm_of(i).voltage - resistive;
      double       after = moving_flux_rate(i, x_dot, !coil_moves(circuit.field_sources[i]));
      for (int k = 0; k < circuit.no_series; k++) after += ls(i, k) * parm_of(k).current_dot;
      parm_of(i).voltage = resistive + 0.5 * (before + after);
   }
   supply_voltages(t);
}
