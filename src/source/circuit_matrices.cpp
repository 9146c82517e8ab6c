// source/circuit_matrices.cpp
// The lumped matrices of the circuit (series and supply inductances and
// resistances) and the circuit's share of the system matrices and
// right-hand sides. The row of a voltage-driven supply holds its loop
// equation L dI/dt + R I + dPhi/dt = V, integrated over a step with the
// network theta and multiplied by -theta dt in transient runs, divided by
// -j omega in AC runs, so that its coupling column equals the field rows'
// -theta (load vector) and the matrix stays symmetric.
#include <cmath>
#include <cstddef>

#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "source/time_function.h"
#include "utility/complex_functions.h"

namespace {

double &at(double *matrix, int columns, int r, int c) { return matrix[(size_t)r * columns + c]; }

// The coefficient with which supply j's current enters series k; series k
// fed by supply k alone without a connection matrix.
double feed(int k, int j) {
   const _CONNECTION_MATRIX &c = circuit.connection_matrix;
   if (c.given == 1) return c.matrix[(size_t)k * circuit.no_power_supplies + j];
   return c.given == 0 && k == j ? 1.0 : 0.0;
}

// Calls visit(k, C(k, j)) for every series that feeds supply j.
template <typename VISIT>
void for_each_feeding_series(int j, VISIT visit) {
   const int given = circuit.connection_matrix.given;
   if (given == 1)
      for (int k = 0; k < circuit.no_series; k++) visit(k, feed(k, j));
   else if (given == 0)
      visit(j, 1.0);
}

const SPARSE_VECTOR *load_of_series(int k) { return circuit.field_sources[k]->load_vector; }

// A SUFCUR series couples through its surface potential under PHI_OPTION.
bool is_kind_3(int k) {
   return Phi_option != 0 && circuit.field_sources[k]->source_type == SUFCUR_SOURCE;
}
double transient_factor(int k, double dt) { return is_kind_3(k) ? dt : 1.0; }

bool has_unknown(const _POWER_SUPPLY &s) { return s.type == 1 && s.potential != nullptr; }
int unknown_of(const _POWER_SUPPLY &s) { return s.potential->variables[0].unknown; }
double coefficient_of(const _POWER_SUPPLY &s) { return s.potential->variables[0].coefficient; }

bool any_surface_current() {
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].source_type == SUFCUR_SOURCE) return true;
   return false;
}

double supply_function(const _POWER_SUPPLY &s, double t, int side) {
   return s.time_evolution != nullptr ? time_function(t, s.time_evolution, side) : 0.0;
}

// The field rows of series feeding supply j take factor x its load vector.
void add_supply_load(int j, double x, double dt, double *v) {
   for_each_feeding_series(j, [&](int k, double c) {
      if (load_of_series(k) != nullptr)
         add_sparse_vector(load_of_series(k), c * x * transient_factor(k, dt), v);
   });
}

// The supply block of the voltage-driven pair (i, j), each unordered pair once.
template <typename ADD>
void for_each_supply_pair(ADD add) {
   for (int i = 0; i < circuit.no_power_supplies; i++) {
      const _POWER_SUPPLY &si = circuit.power_supplies[i];
      if (!has_unknown(si)) continue;
      for (int j = 0; j <= i; j++) {
         const _POWER_SUPPLY &sj = circuit.power_supplies[j];
         if (has_unknown(sj)) add(i, j, coefficient_of(si) * coefficient_of(sj));
      }
   }
}

int slot(const _MATRIX_PROFILE *profile, int i, int j) {
   return location_in_symmetric_matrix(unknown_of(circuit.power_supplies[i]),
                                       unknown_of(circuit.power_supplies[j]),
                                       profile->row_head_pointers, profile->index);
}

// In runs whose coils move, a COIL series' load vector and inductances
// follow its position: the stored T leaves them out and each step adds
// those of the present position.
bool moves_with_coils(int k) {
   return calculation.coil_motion != 0 && circuit.field_sources[k]->source_type == COIL_SOURCE;
}
bool inductances_move() { return calculation.coil_motion != 0; }

// Which series' couplings a caller adds.
enum SERIES_SET { ALL_SERIES, FIXED_SERIES, MOVING_SERIES };
bool in_set(int k, SERIES_SET set) {
   return set == ALL_SERIES || (set == MOVING_SERIES) == moves_with_coils(k);
}

void add_coupling(int i, double scale, double dt, double *values, const _MATRIX_PROFILE *p,
                  SERIES_SET set = ALL_SERIES) {
   const _POWER_SUPPLY &s = circuit.power_supplies[i];
   for_each_feeding_series(i, [&](int k, double c) {
      if (load_of_series(k) == nullptr || !in_set(k, set)) return;
      add_sparse_vector_to_matrix(load_of_series(k), scale * coefficient_of(s) *
                                                         transient_factor(k, dt) * c,
                                  unknown_of(s), values, p->row_head_pointers, p->index);
   });
}

}  // namespace

void power_supply_matrix() {
   const int n_s = circuit.no_series, n_p = circuit.no_power_supplies;
   const int n_f = field_sources.no_field_sources;
   for (int i = 0; i < n_s; i++) {
      const int si = circuit.field_sources[i]->index;
      for (int k = 0; k < n_s; k++) {
         const int    sk = circuit.field_sources[k]->index;
         const double source_l =
             field_sources.inductance != nullptr ? field_sources.inductance[(size_t)sk * n_f + si]
                                                 : 0.0;
         at(circuit.inductance, n_s, i, k) = source_l + at(circuit.external_inductance, n_s, i, k);
         at(circuit.resistance, n_s, i, k) = at(circuit.external_resistance, n_s, i, k);
      }
      if (field_sources.resistances != nullptr)
         at(circuit.resistance, n_s, i, i) += field_sources.resistances[si];
   }
   const int given = circuit.connection_matrix.given;
   if (given != 0 && given != 1) return;
   for (int i = 0; i < n_p; i++)
      for (int j = 0; j < n_p; j++) {
         double l = 0.0, r = 0.0;
         for (int k = 0; k < n_s; k++)
            for (int m = 0; m < n_s; m++) {
               const double cc = feed(k, i) * feed(m, j);
               if (cc == 0.0) continue;
               l += at(circuit.inductance, n_s, k, m) * cc;
               r += at(circuit.resistance, n_s, k, m) * cc;
            }
         at(circuit.power_supply_inductance, n_p, i, j) = l;
         at(circuit.power_supply_resistance, n_p, i, j) = r;
      }
}

void add_power_supply_load_vector(int j, double x, double *v) { add_supply_load(j, x, 1.0, v); }

void add_power_supply_load_vector_in_complex(int j, double a, double b, COMPLEX *v) {
   for_each_feeding_series(j, [&](int k, double c) {
      if (load_of_series(k) != nullptr && c != 0.0)
         add_sparse_vector_in_complex(load_of_series(k), c * a, c * b, v);
   });
}

void assemble_t_matrix_by_circuit(double *values, const _MATRIX_PROFILE *profile, double dt) {
   const double theta = theta_method_theta, theta_n = theta_network;
   const int    n_p = circuit.no_power_supplies;
   const double inductive = inductances_move() ? 0.0 : theta;
   for (int i = 0; i < n_p; i++)
      if (has_unknown(circuit.power_supplies[i]))
         add_coupling(i, -theta, dt, values, profile, FIXED_SERIES);
   for_each_supply_pair([&](int i, int j, double cc) {
      values[slot(profile, i, j)] -= (inductive * at(circuit.power_supply_inductance, n_p, i, j) +
                                      theta * theta_n * dt *
                                          at(circuit.power_supply_resistance, n_p, i, j)) *
                                     cc;
   });
}

// What the stored T leaves out when coils move: the moving series'
// couplings and the supply inductances, at the present position.
void assemble_t_matrix_by_circuit_with_COIL_MOTION(_SPARSE_MATRIX *m, double dt) {
   if (circuit.on == 0 || !inductances_move()) return;
   const double theta = theta_method_theta;
   const int    n_p = circuit.no_power_supplies;
   const bool   upper = m->asymmetric != 0;
   for (int i = 0; i < n_p; i++) {
      if (!has_unknown(circuit.power_supplies[i])) continue;
      add_coupling(i, -theta, dt, m->matrix_lower, m->profile, MOVING_SERIES);
      if (upper) add_coupling(i, -theta, dt, m->matrix_upper, m->profile, MOVING_SERIES);
   }
   for_each_supply_pair([&](int i, int j, double cc) {
      const double d = -theta * at(circuit.power_supply_inductance, n_p, i, j) * cc;
      const int    s = slot(m->profile, i, j);
      m->matrix_lower[s] += d;
      if (upper) m->matrix_upper[s] += d;
   });
}

void assemble_r_matrix_by_circuit(_SPARSE_MATRIX *m, double dt) {
   const double theta = theta_method_theta, theta_n = theta_network;
   const int    n_p = circuit.no_power_supplies;
   const bool   upper = m->asymmetric != 0;
   for (int i = 0; i < n_p; i++) {
      if (!has_unknown(circuit.power_supplies[i])) continue;
      add_coupling(i, -theta, dt, m->matrix_lower, m->profile);
      if (upper) add_coupling(i, 1.0 - theta, dt, m->matrix_upper, m->profile);
   }
   for_each_supply_pair([&](int i, int j, double cc) {
      const double d = (-theta * at(circuit.power_supply_inductance, n_p, i, j) +
                        theta * (1.0 - theta_n) * dt *
                            at(circuit.power_supply_resistance, n_p, i, j)) *
                       cc;
      const int s = slot(m->profile, i, j);
      m->matrix_lower[s] += d;
      if (upper) m->matrix_upper[s] += d;
   });
}

void assemble_t_matrix_in_AC_by_circuit(double *values, const _MATRIX_PROFILE *profile,
                                        double omega, double slip) {
   const int    n_p = circuit.no_power_supplies;
   const double s = calculation.rotor_motion ? slip : 1.0;
   const auto   omega_of = [&](int i) {
      return circuit.power_supplies[i].in_rotor ? s * omega : omega;
   };
   for (int i = 0; i < n_p; i++) {
      const _POWER_SUPPLY &supply = circuit.power_supplies[i];
      if (!has_unknown(supply)) continue;
      const double c_i = coefficient_of(supply);
      for_each_feeding_series(i, [&](int k, double c) {
         if (load_of_series(k) == nullptr || c == 0.0) return;
         const double re = is_kind_3(k) ? 0.0 : -c_i * c;
         const double im = is_kind_3(k) ? c_i * c / omega_of(i) : 0.0;
         add_sparse_vector_to_matrix_in_complex(load_of_series(k), re, im, unknown_of(supply),
                                                values, profile->row_head_pointers,
                                                profile->index);
      });
   }
   for_each_supply_pair([&](int i, int j, double cc) {
      const int at_slot = slot(profile, i, j);
      values[2 * at_slot] -= at(circuit.power_supply_inductance, n_p, i, j) * cc;
      values[2 * at_slot + 1] += at(circuit.power_supply_resistance, n_p, i, j) / omega_of(i) * cc;
   });
}

void RHS_vector_by_circuit(int /*n*/, double *rhs, const double *x_old, double t_old, double dt) {
   const double theta = theta_method_theta, theta_n = theta_network;
   const int    n_p = circuit.no_power_supplies;
   for (int i = 0; i < n_p; i++) {
      const _POWER_SUPPLY &supply = circuit.power_supplies[i];
      const bool           voltage_driven = supply.type == 1;
      const double current = voltage_driven ? x_old[unknown_of(supply) - 1]
                                            : supply_function(supply, t_old, 0) * region_parallel;
      if (theta != 1.0) add_supply_load(i, (1.0 - theta) * current, dt, rhs);
      if (voltage_driven) {
         double flux = 0.0;
         for_each_feeding_series(i, [&](int k, double c) {
            if (c != 0.0 && !is_kind_3(k) && load_of_series(k) != nullptr)
               flux += c * dot_product_between_sparse_vector_and_vector(load_of_series(k), x_old);
         });
         rhs[unknown_of(supply) - 1] -= theta * flux;
         rhs[unknown_of(supply) - 1] -=
             theta * (1.0 - theta_n) * dt * supply_function(supply, t_old, 1);
      }
      for (int j = 0; j < n_p; j++) {
         const _POWER_SUPPLY &row = circuit.power_supplies[j];
         if (row.type != 1) continue;
         rhs[unknown_of(row) - 1] +=
             (-theta * at(circuit.power_supply_inductance, n_p, i, j) +
              theta * (1.0 - theta_n) * dt * at(circuit.power_supply_resistance, n_p, i, j)) *
             current;
      }
   }
}

void post_RHS_vector_by_circuit(double *rhs, double t, double dt) {
   const double theta = theta_method_theta, theta_n = theta_network;
   const int    n_p = circuit.no_power_supplies;
   for (int i = 0; i < n_p; i++) {
      const _POWER_SUPPLY &supply = circuit.power_supplies[i];
      if (supply.type != 0) {
         rhs[unknown_of(supply) - 1] -= theta * theta_n * dt * supply_function(supply, t, -1);
         continue;
      }
      const double current = supply_function(supply, t, 0) * region_parallel;
      add_supply_load(i, theta * current, dt, rhs);
      for (int j = 0; j < n_p; j++) {
         const _POWER_SUPPLY &row = circuit.power_supplies[j];
         if (row.type != 1) continue;
         rhs[unknown_of(row) - 1] +=
             (theta * at(circuit.power_supply_inductance, n_p, i, j) +
              theta * theta_n * dt * at(circuit.power_supply_resistance, n_p, i, j)) *
             current;
      }
   }
}

// Rows of the supply unknowns are divided by -j omega_i: a voltage phasor V
// gives j V / omega_i, a known current I gives L I - j (R / omega_i) I.
void add_circuit_load_in_AC(COMPLEX *F, double omega, double slip) {
   const int    n_p = circuit.no_power_supplies;
   const double s = calculation.rotor_motion ? slip : 1.0;
   const bool   surface_current = any_surface_current();
   for (int i = 0; i < n_p; i++) {
      const _POWER_SUPPLY &supply = circuit.power_supplies[i];
      if (supply.time_evolution == nullptr) continue;
      const double w = supply.in_rotor ? s * omega : omega;
      const double a = supply.time_evolution->amplitude, phi = supply.time_evolution->phase;
      if (supply.type == 1) {
         COMPLEX &row = F[unknown_of(supply) - 1];
         row.re += -a * sin(phi) / w;
         row.im += a * cos(phi) / w;
         continue;
      }
      double re = a * cos(phi) * region_parallel, im = a * sin(phi) * region_parallel;
      if (Phi_option != 0 && surface_current)
         re = a * sin(phi) * region_parallel / w, im = -a * cos(phi) * region_parallel / w;
      add_power_supply_load_vector_in_complex(i, re, im, F);
      for (int k = 0; k < n_p; k++) {
         const _POWER_SUPPLY &row_supply = circuit.power_supplies[k];
         if (!has_unknown(row_supply)) continue;
         const double l = at(circuit.power_supply_inductance, n_p, k, i);
         // a rotor current at zero slip is a direct current with no
         // resistive term here; one a resistance couples stops the run first
         const double resistance = at(circuit.power_supply_resistance, n_p, k, i);
         const double r = resistance != 0.0 ? resistance / w : 0.0;
         COMPLEX     &row = F[unknown_of(row_supply) - 1];
         row.re += l * re + r * im;   // (l - j r)(re + j im)
         row.im += l * im - r * re;
      }
   }
}

// A rotor-side supply sees the slip frequency s omega. Its own row, when it
// is voltage-driven, is divided by it; a current-driven one is divided by
// it where its phasor takes the surface-potential form or where a supply
// resistance carries it into a voltage-driven supply's row. At zero slip
// each of these is singular; a current-driven rotor supply without them is
// a direct current turning with the rotor and stays well posed.
const _POWER_SUPPLY *rotor_supply_dividing_by_slip() {
   const int n_p = circuit.no_power_supplies;
   for (int i = 0; i < n_p; i++) {
      const _POWER_SUPPLY &supply = circuit.power_supplies[i];
      if (!supply.in_rotor) continue;
      if (supply.type == 1) return &supply;
      if (supply.time_evolution == nullptr) continue;
      if (Phi_option != 0 && any_surface_current()) return &supply;
      for (int k = 0; k < n_p; k++)
         if (has_unknown(circuit.power_supplies[k]) &&
             at(circuit.power_supply_resistance, n_p, k, i) != 0.0)
            return &supply;
   }
   return nullptr;
}
