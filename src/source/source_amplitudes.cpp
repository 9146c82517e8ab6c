// source/source_amplitudes.cpp
// The sources' amplitudes at a time, then the circuit or network currents
// that drive some of them. Coil motion under a network is not built.
#include "source/source_amplitudes.h"

#include "source/network.h"
#include "source/circuit.h"
#include "source/field_sources.h"
#include "utility/exit.h"

namespace {

void network_currents(double time, double *x) { network_element_currents(time, x); }
void network_flux_and_voltage(double time, int n_unknowns, double *x, double *x_dot) {
   network_element_flux(n_unknowns, x);
   network_element_voltage(time, n_unknowns, x, x_dot);
}
void network_voltage_with_coil_motion(double /*time*/, int /*n_unknowns*/, double * /*x*/,
                                      double * /*x_dot*/) {
   stop_not_built("the network");
}

bool has_circuit() { return circuit.on != 0; }
bool has_network() { return network != nullptr; }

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
   if (!has_circuit() && has_network())
      network_voltage_with_coil_motion(time, n_unknowns, x, x_dot);
}
