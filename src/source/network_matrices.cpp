// source/network_matrices.cpp
// The network's share of the system matrices and right-hand sides. The row
// of a loop unknown holds its loop equation (the element voltages round the
// loop), multiplied by -theta dt in transient runs with the network theta
// weighting resistive terms and sources between the new and the previous
// time, and divided by -j omega in AC runs, so that its coupling column
// equals the field rows' -theta (load vector) and the system stays
// symmetric. A capacitor's unknown u obeys C du/dt = -(its current); its
// row is multiplied by theta, or divided by j omega.
//
// The known currents of current sources are no unknowns: every term that
// holds an element current splits into the loop part, in the matrix, and
// the current-source part, on the right-hand side at the new time.
#include <complex>
#include <cstddef>

#include "matrix/matrix_profile.h"
#include "matrix/potential_scatter.h"
#include "matrix/sparse_matrix.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/network.h"
#include "source/time_function.h"
#include "utility/exit.h"

namespace {

using CVALUE = std::complex<double>;

// ---- element data ------------------------------------------------------------------

_FIELD_SOURCE         *source_of(const _NETWORK_ELEMENT *e) { return network_field_source(e); }
double                 resistance_of(const _NETWORK_ELEMENT *e) { return network_resistance(e); }
double                 inductance_of(const _NETWORK_ELEMENT *e) { return network_inductance(e); }
const _TIME_EVOLUTION *evolution_of(const _NETWORK_ELEMENT *e) { return network_time_evolution(e); }
double                 function_of(const _NETWORK_ELEMENT *e, double t, int side) {
                   return time_function(t, evolution_of(e), side);
}
int capacitor_unknown(const _NETWORK_ELEMENT *e) {
   return capacitor_of(e)->potential->variables[0].unknown;
}

double series_resistance(const _FIELD_SOURCE *s) {
   return field_sources.resistances != nullptr ? field_sources.resistances[s->index] : 0.0;
}
double mutual(const double *matrix, const _FIELD_SOURCE *a, const _FIELD_SOURCE *b) {
   const int n = field_sources.no_field_sources;
   return matrix != nullptr ? matrix[(size_t)a->index * n + b->index] : 0.0;
}

// A SUFCUR series couples through its surface potential under PHI_OPTION.
bool couples_by_surface_potential(const _FIELD_SOURCE *s) {
   return Phi_option != 0 && s->source_type == SUFCUR_SOURCE;
}
bool is_coil_series(const _NETWORK_ELEMENT *e) {
   return e->kind == NETWORK_FEM && source_of(e) != nullptr &&
          source_of(e)->source_type == COIL_SOURCE;
}
bool on_rotor(const _NETWORK_ELEMENT *e) { return (e->flags & NETWORK_ROTOR_SIDE) != 0; }

// Calls visit(F) for the COIL series F from the cell of E on (E included),
// when E is one: the pairs of their mutual inductances.
template <typename VISIT>
void for_each_coil_pair(const _LINKABLE *cell, VISIT visit) {
   if (!is_coil_series(network_element_of(cell))) return;
   for (const _LINKABLE *c = cell; c != nullptr; c = get_next(c)) {
      const _NETWORK_ELEMENT *f = network_element_of(c);
      if (is_coil_series(f) && f->potential != nullptr) visit(f);
   }
}

// ---- matrix terms --------------------------------------------------------------------

// The coefficients of one element's terms, each times its R, L, C, M or 1.
struct _COEFFICIENTS {
   CVALUE resistive;              // R and the series resistance on (P, P)
   CVALUE inductive;              // L, the series inductances and M on (P, P_F)
   CVALUE capacitive;             // C on (Pc, Pc)
   CVALUE capacitor_loop;         // on (Pc, P)
   CVALUE field_coupling;         // on (P, G), per unit of G
   bool   coil_terms;             // the COIL couplings and inductances are stored here
   CVALUE upper_field_coupling;   // on (G, P) of an asymmetric target
};

// Where the terms go: one real array, a complex one, or the two triangles
// of the asymmetric R matrix (whose field coupling differs between them).
struct _TARGET {
   double                *lower;
   double                *upper;   // null: symmetric
   const _MATRIX_PROFILE *profile;
   bool                   complex_values;
};

void add_pair(const _TARGET &t, const _POTENTIAL *a, const _POTENTIAL *b, CVALUE v) {
   if (a == nullptr || b == nullptr) return;
   const _MATRIX_PROFILE *p = t.profile;
   for (double *values : {t.lower, t.upper}) {
      if (values == nullptr) continue;
      if (t.complex_values)
         add_value_in_matrix_for_potentials_complex(values, p, a, b, v.real(), v.imag());
      else
         add_value_in_matrix_for_potentials(values, p->row_head_pointers, p->index, a, b, v.real());
   }
}

void add_field_coupling(double *values, const _TARGET &t, const _POTENTIAL *map,
                        const SPARSE_VECTOR *g, CVALUE v) {
   if (values == nullptr || map == nullptr || g == nullptr) return;
   if (t.complex_values)
      add_vector_in_matrix_for_potential_complex(values, t.profile, map, g, v.real(), v.imag());
   else
      add_vector_in_matrix_for_potential(values, t.profile->row_head_pointers, t.profile->index,
                                         map, g, v.real());
}

template <typename COEFFICIENTS_OF>
void add_element_terms(const _TARGET &t, const _LINKABLE *cell, COEFFICIENTS_OF coefficients_of) {
   const _NETWORK_ELEMENT *e = network_element_of(cell);
   const _COEFFICIENTS     c = coefficients_of(e);
   const _POTENTIAL       *p = e->potential;
   switch (e->kind) {
      case NETWORK_RESISTOR:
         add_pair(t, p, p, c.resistive * resistance_of(e));
         break;
      case NETWORK_INDUCTOR:
         add_pair(t, p, p, c.inductive * inductance_of(e));
         break;
      case NETWORK_CAPACITOR: {
         const _POTENTIAL *pc = capacitor_of(e)->potential;
         add_pair(t, pc, pc, c.capacitive * capacitor_of(e)->capacitance);
         add_pair(t, pc, p, c.capacitor_loop);
         break;
      }
      case NETWORK_FEM: {
         const _FIELD_SOURCE *s = source_of(e);
         if (p == nullptr || s == nullptr) break;
         add_field_coupling(t.lower, t, p, s->load_vector, c.field_coupling);
         add_field_coupling(t.upper, t, p, s->load_vector, c.upper_field_coupling);
         add_pair(t, p, p, c.resistive * series_resistance(s));
         if (c.coil_terms)
            for_each_coil_pair(cell, [&](const _NETWORK_ELEMENT *f) {
               add_pair(t, p, f->potential,
                        c.inductive * mutual(field_sources.inductance, s, source_of(f)));
            });
         break;
      }
      default:
         break;
   }
}

template <typename COEFFICIENTS_OF, typename COUPLING_KEPT>
void add_network_terms(const _TARGET &t, COEFFICIENTS_OF coefficients_of,
                       COUPLING_KEPT coupling_kept) {
   if (network == nullptr) return;
   for (const _LINKABLE *c = get_first(&network->elements); c != nullptr; c = get_next(c))
      add_element_terms(t, c, coefficients_of);
   for_each_coupling([&](const _NETWORK_COUPLING *m) {
      if (!coupling_kept(m)) return;
      const _COEFFICIENTS c = coefficients_of(m->element1);
      add_pair(t, m->element1->potential, m->element2->potential, c.inductive * m->value);
   });
}

bool every_coupling(const _NETWORK_COUPLING *) { return true; }

// ---- element currents ------------------------------------------------------------------

double map_value(const _POTENTIAL *map, const double *x) {
   double sum = 0.0;
   if (map != nullptr)
      for (int k = 0; k < map->no_variables; k++)
         sum += map->variables[k].coefficient * x[map->variables[k].unknown - 1];
   return sum;
}

void add_voltage_terms(double *rhs, double theta) {
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      if (e->potential != nullptr)
         add_value_in_vector_for_potential(rhs, e->potential, theta * e->voltage);
   });
}

// Sum over the FEM series F of L(E, F) I_F. In runs whose coils move the
// inductances are those of the position the caller's time has: the step's
// start before the coils are moved on, its end after.
double series_flux(const _NETWORK_ELEMENT *e) {
   double               sum = 0.0;
   const _FIELD_SOURCE *s = source_of(e);
   for_each_network_element([&](const _NETWORK_ELEMENT *f) {
      if (f->kind != NETWORK_FEM || source_of(f) == nullptr) return;
      sum += mutual(field_sources.inductance, s, source_of(f)) * f->current;
   });
   return sum;
}

double load_factor(const _FIELD_SOURCE *s, double dt) {
   return couples_by_surface_potential(s) ? dt : 1.0;
}

// The previous-step voltage of a resistive element, or its SETV value at
// the first step.
double given_or(const _NETWORK_ELEMENT *e, double t, double voltage) {
   if (t == time_controls.INITIAL_TIME && e->initial_voltage != NO_INITIAL_VOLTAGE)
      return e->initial_voltage;
   return voltage;
}
double previous_voltage(const _NETWORK_ELEMENT *e, double t, double resistance) {
   return given_or(e, t, -resistance * e->current);
}

bool is_time_dependent_resistor(const _NETWORK_ELEMENT *e) {
   return e->kind == NETWORK_VARIABLE_RESISTOR || e->kind == NETWORK_SWITCH;
}
// The resistance of a VR or SWITCH element at t from the given side.
double time_dependent_resistance(const _NETWORK_ELEMENT *e, double t, int side) {
   return e->kind == NETWORK_SWITCH ? getSwitchResistance(network_switch_of(e), t, side)
                                    : function_of(e, t, side);
}

_TARGET target_of(_SPARSE_MATRIX *matrix) {
   return {matrix->matrix_lower, matrix->asymmetric ? matrix->matrix_upper : nullptr,
           matrix->profile, false};
}

}   // namespace

// In runs whose coils move, the COIL series' couplings and inductances
// change with the position: the stored T leaves them out and every step
// adds those of the present position. The other series' stay in T.
void assemble_t_matrix_by_network(double *values, const _MATRIX_PROFILE *profile, double dt) {
   const double  theta = theta_method_theta, theta_n = theta_network;
   const bool    moving_coils = calculation.coil_motion != 0;
   const _TARGET t = {values, nullptr, profile, false};
   add_network_terms(
       t,
       [&](const _NETWORK_ELEMENT *e) {
          _COEFFICIENTS c = {-theta * theta_n * dt, -theta,  theta, theta * theta_n * dt, -theta,
                             !moving_coils,         CVALUE()};
          if (e->kind == NETWORK_FEM && source_of(e) != nullptr) {
             if (couples_by_surface_potential(source_of(e)))
                c.field_coupling = -theta * dt;
             else if (moving_coils && is_coil_series(e))
                c.field_coupling = 0.0;
          }
          return c;
       },
       every_coupling);
}

// The terms the stored T leaves out in runs whose coils move, for the
// load vectors and inductances of the present position: each step's
// matrix is read afresh from the stored T, so they are added once a
// rebuild. The right-hand side takes the flux linkage of the step's start
// with the previous position's vectors and inductances.
void assemble_t_matrix_by_network_with_COIL_MOTION(_SPARSE_MATRIX *matrix, double /*dt*/) {
   if (network == nullptr || calculation.coil_motion == 0) return;
   const double  theta = theta_method_theta;
   const _TARGET t = target_of(matrix);
   for (const _LINKABLE *cell = get_first(&network->elements); cell != nullptr;
        cell = get_next(cell)) {
      const _NETWORK_ELEMENT *e = network_element_of(cell);
      if (e->potential == nullptr || !is_coil_series(e)) continue;
      const _FIELD_SOURCE *s = source_of(e);
      add_field_coupling(t.lower, t, e->potential, s->load_vector, -theta);
      add_field_coupling(t.upper, t, e->potential, s->load_vector, -theta);
      for_each_coil_pair(cell, [&](const _NETWORK_ELEMENT *f) {
         add_pair(t, e->potential, f->potential,
                  -theta * mutual(field_sources.inductance, s, source_of(f)));
      });
   }
}

void assemble_t_matrix_in_AC_by_network(double *values, const _MATRIX_PROFILE *profile,
                                        double omega, double slip) {
   const double  s = calculation.rotor_motion ? slip : 1.0;
   const _TARGET t = {values, nullptr, profile, true};
   add_network_terms(
       t,
       [&](const _NETWORK_ELEMENT *e) {
          const double  w = on_rotor(e) ? omega * s : omega;
          _COEFFICIENTS c = {
              CVALUE(0.0, 1.0 / w), -1.0, 1.0, CVALUE(0.0, -1.0 / w), -1.0, true, CVALUE()};
          if (e->kind == NETWORK_FEM && source_of(e) != nullptr &&
              couples_by_surface_potential(source_of(e)))
             c.field_coupling = CVALUE(0.0, 1.0 / w);
          return c;
       },
       every_coupling);
}

// The R matrix multiplies the previous solution: its loop rows hold the
// previous-step part of the loop equation, and in its asymmetric form the
// field rows take the remaining (1 - theta) of the coupling.
void assemble_r_matrix_by_network(_SPARSE_MATRIX *matrix, double dt) {
   const double theta = theta_method_theta, theta_n = theta_network;
   const bool   rotor = calculation.rotor_motion != 0;
   if (rotor) search_network_connection_to_rotor();
   const _TARGET t = {matrix->matrix_lower, matrix->asymmetric ? matrix->matrix_upper : nullptr,
                      matrix->profile, false};
   add_network_terms(
       t,
       [&](const _NETWORK_ELEMENT *e) {
          _COEFFICIENTS c = {theta * (1.0 - theta_n) * dt,
                             -theta,
                             theta,
                             -theta * (1.0 - theta_n) * dt,
                             -theta,
                             true,
                             1.0 - theta};
          if (e->kind == NETWORK_FEM && source_of(e) != nullptr &&
              couples_by_surface_potential(source_of(e))) {
             c.field_coupling = -theta * dt;
             c.upper_field_coupling = (1.0 - theta) * dt;
          }
          return c;
       },
       [&](const _NETWORK_COUPLING *m) {
          return !(rotor && (on_rotor(m->element1) || on_rotor(m->element2)));
       });
}

// Variable resistors and switches change with time, so T holds none of
// their terms: each rebuild adds f R(t), R taken before a breakpoint or a
// switching instant at the step's end.
void assemble_time_dependent_matrix_by_network(_SPARSE_MATRIX *matrix, double t, double f) {
   if (network == nullptr) return;
   const _TARGET target = target_of(matrix);
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      if (e->potential != nullptr && is_time_dependent_resistor(e))
         add_pair(target, e->potential, e->potential, f * time_dependent_resistance(e, t, -1));
   });
}

// Every element's current at time t for the loop unknowns of x (a static
// run takes its own solution), handed on to the series it drives.
static void element_currents_of(const double *x, double t) {
   if (calculation.STATIC != 0) {
      network_current_in_static_case(t);
   } else {
      network_currents_from_current_sources(t);
      for_each_network_element(
          [&](_NETWORK_ELEMENT *e) { e->current += map_value(e->potential, x); });
   }
   hand_network_currents_to_series();
}

// Residual form: T holds no term of a non-linear element, so its row gets
// -f dV/dI in the matrix and f V(I) on the right-hand side, which with
// f = -theta thetaN dt is the resistor term of T for the local slope.
// A solve for the whole solution (the fixed-point methods) needs the
// tangent line of the law instead, V(I) + dV/dI (I' - I): its right-hand
// side also carries the slope times the part of I that the iterate's loop
// unknowns make, so that the fixed point is the root of the law.
static void add_nonlinear_terms(_SPARSE_MATRIX *matrix, double *rhs, const double *x, double t,
                                double f, bool whole_solution) {
   if (network == nullptr) return;
   element_currents_of(x, t);
   const _TARGET target =
       matrix != nullptr ? target_of(matrix) : _TARGET{nullptr, nullptr, nullptr, false};
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      if (e->kind != NETWORK_NON_LINEAR || e->potential == nullptr) return;
      double v = 0.0, slope = 0.0;
      V_and_dVdI(network_nonlinear_of(e), e->current, &v, &slope);
      if (matrix != nullptr) add_pair(target, e->potential, e->potential, -f * slope);
      if (whole_solution) v -= slope * map_value(e->potential, x);
      if (rhs != nullptr) add_value_in_vector_for_potential(rhs, e->potential, f * v);
   });
}

void assemble_nonlinear_matrix_by_network(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                          double t, double f) {
   add_nonlinear_terms(matrix, rhs, x, t, f, false);
}

void assemble_nonlinear_fixed_point_by_network(_SPARSE_MATRIX *matrix, double *rhs,
                                               const double *x, double t, double f) {
   add_nonlinear_terms(matrix, rhs, x, t, f, true);
}

void RHS_vector_by_network(int /*step*/, double *rhs, const double *x, double t, double dt) {
   const double theta = theta_method_theta, theta_n = theta_network;
   element_currents_of(x, t);
   const double old_weight = (1.0 - theta_n) * dt;
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      const double i = e->current;
      e->voltage = 0.0;
      switch (e->kind) {
         case NETWORK_RESISTOR:
            e->voltage = -previous_voltage(e, t, resistance_of(e)) * old_weight;
            break;
         case NETWORK_VARIABLE_RESISTOR:
         case NETWORK_SWITCH:
            e->voltage = -previous_voltage(e, t, time_dependent_resistance(e, t, 1)) * old_weight;
            break;
         case NETWORK_NON_LINEAR:
            e->voltage = -given_or(e, t, network_nonlinear_voltage(e)) * old_weight;
            break;
         case NETWORK_INDUCTOR:
            e->voltage = -inductance_of(e) * i;
            break;
         case NETWORK_VOLTAGE_SOURCE:
            e->voltage = -function_of(e, t, 1) * old_weight;
            break;
         case NETWORK_CAPACITOR: {
            const int    uc = capacitor_unknown(e);
            const double u = x[uc - 1];
            e->voltage = -old_weight * u;
            rhs[uc - 1] = theta * (capacitor_of(e)->capacitance * u - old_weight * i);
            break;
         }
         case NETWORK_FEM: {
            const _FIELD_SOURCE *s = source_of(e);
            if (s == nullptr) break;
            const SPARSE_VECTOR *g = s->load_vector;
            if (g != nullptr && !couples_by_surface_potential(s))
               e->voltage -= dot_product_between_sparse_vector_and_vector(g, x);
            e->voltage += series_resistance(s) * old_weight * i - series_flux(e);
            if (g != nullptr) add_sparse_vector(g, (1.0 - theta) * i * load_factor(s, dt), rhs);
            break;
         }
         default:
            break;
      }
   });
   for_each_coupling([](const _NETWORK_COUPLING *m) {
      m->element1->voltage -= m->value * m->element2->current;
      m->element2->voltage -= m->value * m->element1->current;
   });
   add_voltage_terms(rhs, theta);
}

void post_RHS_vector_by_network(int /*step*/, double *rhs, double t, double dt) {
   const double theta = theta_method_theta, theta_n = theta_network;
   const double new_weight = theta_n * dt;
   network_currents_from_current_sources(t);
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      const double i = e->current;
      e->voltage = 0.0;
      switch (e->kind) {
         case NETWORK_RESISTOR:
            e->voltage = resistance_of(e) * new_weight * i;
            break;
         case NETWORK_VARIABLE_RESISTOR:
         case NETWORK_SWITCH:
            e->voltage = time_dependent_resistance(e, t, -1) * new_weight * i;
            break;
         case NETWORK_INDUCTOR:
            e->voltage = inductance_of(e) * i;
            break;
         case NETWORK_CAPACITOR:
            rhs[capacitor_unknown(e) - 1] -= theta * new_weight * i;
            break;
         case NETWORK_VOLTAGE_SOURCE:
            e->voltage = -function_of(e, t, -1) * new_weight;
            break;
         case NETWORK_FEM: {
            const _FIELD_SOURCE *s = source_of(e);
            if (s == nullptr) break;
            e->voltage = series_resistance(s) * new_weight * i + series_flux(e);
            if (s->load_vector != nullptr)
               add_sparse_vector(s->load_vector, theta * i * load_factor(s, dt), rhs);
            break;
         }
         default:
            break;
      }
   });
   for_each_coupling([](const _NETWORK_COUPLING *m) {
      m->element1->voltage += m->value * m->element2->current;
      m->element2->voltage += m->value * m->element1->current;
   });
   add_voltage_terms(rhs, theta);
}

// An element on a loop of unknown current, or a capacitor with its own
// unknown, has its row divided by the frequency of its side.
const _NETWORK_ELEMENT *rotor_element_dividing_by_slip() {
   const _NETWORK_ELEMENT *found = nullptr;
   if (network == nullptr) return found;
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      if (found != nullptr || !on_rotor(e)) return;
      if (e->potential != nullptr || e->kind == NETWORK_CAPACITOR) found = e;
   });
   return found;
}

void RHS_vector_in_AC_by_network(int /*n*/, COMPLEX *rhs, double omega, double slip) {
   if (network == nullptr) return;
   const double s = calculation.rotor_motion ? slip : 1.0;
   const auto   w_of = [&](const _NETWORK_ELEMENT *e) { return on_rotor(e) ? omega * s : omega; };
   const auto   phasor = [](const _NETWORK_ELEMENT *e) {
      const _TIME_EVOLUTION *te = evolution_of(e);
      return te != nullptr ? std::polar(te->amplitude, te->phase) : CVALUE();
   };
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      const CVALUE v = e->kind == NETWORK_VOLTAGE_SOURCE ? phasor(e) : CVALUE();
      const CVALUE i = e->kind == NETWORK_CURRENT_SOURCE ? phasor(e) * region_parallel : CVALUE();
      e->voltage = v.real(), e->voltage_imaginary = v.imag();
      e->current = i.real(), e->current_imaginary = i.imag();
   });
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if (e->kind == NETWORK_CURRENT_SOURCE) return;
      for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c)) {
         const _NETWORK_ELEMENT *p = network_element_of(c);
         if (p->kind != NETWORK_CURRENT_SOURCE) continue;
         e->current += sign_of(c) * p->current;
         e->current_imaginary += sign_of(c) * p->current_imaginary;
      }
   });
   const auto current = [](const _NETWORK_ELEMENT *e) {
      return CVALUE(e->current, e->current_imaginary);
   };
   const auto add_voltage = [](_NETWORK_ELEMENT *e, CVALUE v) {
      e->voltage += v.real(), e->voltage_imaginary += v.imag();
   };
   const CVALUE j(0.0, 1.0);
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      const double w = w_of(e);
      const CVALUE i = current(e);
      switch (e->kind) {
         case NETWORK_RESISTOR:
            add_voltage(e, -resistance_of(e) * i);
            break;
         case NETWORK_INDUCTOR:
            add_voltage(e, -j * w * inductance_of(e) * i);
            break;
         case NETWORK_CAPACITOR: {
            COMPLEX     &row = rhs[capacitor_unknown(e) - 1];
            const CVALUE add = j * i / w;
            row.re += add.real(), row.im += add.imag();
            break;
         }
         case NETWORK_FEM: {
            const _FIELD_SOURCE *src = source_of(e);
            if (src == nullptr) break;
            add_voltage(e, -series_resistance(src) * i);
            for_each_network_element([&](const _NETWORK_ELEMENT *f) {
               if (f->kind == NETWORK_FEM && source_of(f) != nullptr)
                  add_voltage(
                      e, -j * w * mutual(field_sources.inductance, src, source_of(f)) * current(f));
            });
            if (src->load_vector != nullptr)
               add_sparse_vector_in_complex(src->load_vector, i.real(), i.imag(), rhs);
            break;
         }
         default:
            break;
      }
   });
   for_each_coupling([&](const _NETWORK_COUPLING *m) {
      const double w = w_of(m->element1);
      add_voltage(m->element1, -j * w * m->value * current(m->element2));
      add_voltage(m->element2, -j * w * m->value * current(m->element1));
   });
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      const _POTENTIAL *p = e->potential;
      if (p == nullptr) return;
      const CVALUE v = j * CVALUE(e->voltage, e->voltage_imaginary) / w_of(e);
      for (int k = 0; k < p->no_variables; k++) {
         COMPLEX &row = rhs[p->variables[k].unknown - 1];
         row.re += p->variables[k].coefficient * v.real();
         row.im += p->variables[k].coefficient * v.imag();
      }
   });
}
