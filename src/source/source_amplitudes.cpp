// source/source_amplitudes.cpp
// The network block is not part of this build: its calls go through the
// seams below, reached only when such a block was read.
#include "source/source_amplitudes.h"

#include "model/network.h"
#include "source/circuit.h"
#include "source/field_sources.h"
#include "utility/exit.h"

namespace {

void network_currents(double /*time*/, double * /*x*/) { stop_not_built("the network"); }
void network_flux_and_voltage(double /*time*/, int /*n_unknowns*/, double * /*x*/,
                              double * /*x_dot*/) {
   stop_not_built("the network");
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
