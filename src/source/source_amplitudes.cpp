// source/source_amplitudes.cpp
// The sources' amplitudes at a time, then the circuit or network currents
// that drive some of them; and, in runs whose coils move, the circuit's or
// network's share of what follows the coils' position.
#include "source/source_amplitudes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/circuit.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "settings/time_periodic_correction.h"
#include "source/circuit.h"
#include "source/coil_integrals.h"
#include "source/field_sources.h"
#include "source/network.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// inductance0 holds the previous step's matrix while the steps are
// solved, the rates of the inductances while stored steps are replayed.
bool rates_in_inductance0 = false;

bool has_circuit() { return circuit.on != 0; }
bool has_network() { return network != nullptr; }

void network_currents(double time, double *x) { network_element_currents(time, x); }
void network_flux_and_voltage(double time, int n_unknowns, double *x, double *x_dot) {
   network_element_flux(n_unknowns, x);
   network_element_voltage(time, n_unknowns, x, x_dot);
}

// A COIL series that a circuit or network drives follows its motion.
bool driven_coils_move() {
   return calculation.coil_motion != 0 &&
          external_field_source_is_used_in_circuit_or_network == 1 &&
          (has_circuit() || has_network());
}

unsigned long inductance_count() {
   const unsigned long n = (unsigned long)field_sources.no_field_sources;
   return n * n;
}

}  // namespace

void set_amplitude(double time, double *x) {
   set_amplitude_of_field_sources(time);
   if (has_circuit())
      circuit_element_current(time, x);
   else if (has_network())
      network_currents(time, x);
}

void set_current_and_voltage(double time, int n_unknowns, double *x, double *x_dot) {
   set_amplitude_of_field_sources(time);
   if (has_circuit()) {
      circuit_element_current(time, x);
      circuit_flux_and_voltage(time, n_unknowns, x, x_dot);
   } else if (has_network()) {
      network_currents(time, x);
      network_flux_and_voltage(time, n_unknowns, x, x_dot);
   }
}

void set_current_and_voltage_of_COIL_MOTION(double time, int n_unknowns, double *x,
                                            double *x_dot) {
   if (has_circuit())
      circuit_voltage_by_COIL_MOTION(time, x_dot);
   else if (has_network())
      network_element_voltage_by_COIL_MOTION(time, n_unknowns, x, x_dot);
}

// The step's matrix holds the flux linkage of the end of the step; its
// right-hand side that of the start, taken before the coils' vectors and
// inductances are renewed. The periodic correction forms its matrix once
// from the stored T and R and its right-hand sides from the two ends of a
// window, as if the couplings stood still; the couplings of coils that a
// circuit or network drives change from step to step, so the correction
// would mix positions. Checked when the input is read, before any work
// file is written.
void check_moving_coils_of_circuits() {
   if (!driven_coils_move() || calculation.TRANSIENT == 0 || Direct_Current != 0) return;
   if (time_periodic_correction == nullptr) return;
   const char *motion = calculation.deformed_motion != 0 ? "MOTION 4" : "MOTION 1";
   const std::string coils =
       std::string(motion) + " moving a COIL of the " + (has_circuit() ? "CIRCUIT" : "NETWORK");
   stop_combination("N_CORRECT", coils.c_str());
}

// ---- the start of a step solved again ------------------------------------------------------

// A motion iterated with the field solves its step once per iterated
// position; each solve forms the start-of-step terms anew, which need the
// inductances of the step's start, not those of the position tried last.
static std::vector<double> start_inductance, start_inductance0;

void keep_inductances_of_step_start() {
   if (!driven_coils_move() || field_sources.inductance == nullptr ||
       field_sources.inductance0 == nullptr)
      return;
   const unsigned long count = inductance_count();
   start_inductance.assign(field_sources.inductance, field_sources.inductance + count);
   start_inductance0.assign(field_sources.inductance0, field_sources.inductance0 + count);
}

void restore_inductances_of_step_start() {
   if (!driven_coils_move() || start_inductance.size() != inductance_count()) return;
   std::copy(start_inductance.begin(), start_inductance.end(), field_sources.inductance);
   std::copy(start_inductance0.begin(), start_inductance0.end(), field_sources.inductance0);
   rates_in_inductance0 = false;
   if (has_circuit()) power_supply_matrix();
}

void renew_inductances_of_moving_coils(bool write_file) {
   if (!driven_coils_move()) return;
   recalculate_COIL_mutual_inductances(write_file);
   rates_in_inductance0 = false;
   if (has_circuit()) power_supply_matrix();
}

void add_moving_coil_terms(_SPARSE_MATRIX *matrix, double dt) {
   if (!driven_coils_move() || calculation.TRANSIENT == 0 || Direct_Current != 0) return;
   if (has_circuit())
      assemble_t_matrix_by_circuit_with_COIL_MOTION(matrix, dt);
   else
      assemble_t_matrix_by_network_with_COIL_MOTION(matrix, dt);
}

// ---- the inductances of the stored steps ----------------------------------------------

bool stored_steps_keep_inductances() { return driven_coils_move(); }

void write_inductances_of_moving_coils() {
   if (!stored_steps_keep_inductances() || ffile_coil_inductances == nullptr ||
       ffile_coil_inductances->state != FFILE_WRITING || field_sources.inductance == nullptr)
      return;
   blocked_write(field_sources.inductance, sizeof(double), inductance_count(),
                 ffile_coil_inductances);
}

double *allocate_inductances_of_moving_coils() {
   if (!stored_steps_keep_inductances()) return nullptr;
   return real_allocate(inductance_count(), "coil inductances of a stored step");
}

void read_inductances_of_moving_coils(double *L) {
   if (L == nullptr || ffile_coil_inductances == nullptr) return;
   if (blocked_read(L, sizeof(double), inductance_count(), ffile_coil_inductances) <= 0)
      stop_damaged_file("coil_inductances", "it holds fewer steps than \"solutions\"");
}

bool inductance0_holds_rates() { return rates_in_inductance0; }

// The inductances that multiply the current rates in a flux change over
// the window's interval: those of the end whose currents the step does not
// show, so that L dI/dt + (dL/dt) I is the exact difference of L I.
static double *inductances_for_rates = nullptr;

const double *inductances_of_current_rates() {
   return rates_in_inductance0 && inductances_for_rates != nullptr ? inductances_for_rates
                                                                   : field_sources.inductance;
}

static double *table_or_new(double **table, unsigned long count, const char *label) {
   if (*table == nullptr) *table = real_allocate(count, label);
   return *table;
}

// The step's inductances (present 0 or 1: the slot whose currents the step
// shows; -1: the midpoint, the mean of both); inductance0 takes their rate
// over the interval of slots 0 and 1.
void set_inductances_of_moving_coils(double *const *L, const double *times, int present) {
   const int slot = present < 0 ? 0 : present;
   if (L == nullptr || L[slot] == nullptr) return;
   const unsigned long count = inductance_count();
   double *now = table_or_new(&field_sources.inductance, count, "field_sources.inductance");
   double *rate = table_or_new(&field_sources.inductance0, count, "field_sources.inductance0");
   double *other = table_or_new(&inductances_for_rates, count, "coil inductances for rates");
   const bool   two = L[0] != nullptr && L[1] != nullptr && times[1] != times[0];
   const double dt = two ? times[1] - times[0] : 1.0;
   for (unsigned long k = 0; k < count; k++) {
      const double mean = two ? 0.5 * (L[0][k] + L[1][k]) : L[slot][k];
      now[k] = present < 0 ? mean : L[slot][k];
      rate[k] = two ? (L[1][k] - L[0][k]) / dt : 0.0;
      other[k] = present < 0 || !two ? now[k] : L[1 - slot][k];
   }
   rates_in_inductance0 = true;
   if (has_circuit()) power_supply_matrix();
}
