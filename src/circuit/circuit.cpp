// circuit/circuit.cpp
// Look-ups in the circuit and network records. The network's initial state
// belongs to its equations, which this build does not hold.
#include "circuit/circuit.h"

#include "utility/exit.h"

_CIRCUIT  circuit = {0, 0, nullptr};
_NETWORK *network = nullptr;

_POWER_SUPPLY *pointer_of_power_supply(int id) {
   if (!circuit.present) return nullptr;
   for (int k = 0; k < circuit.no_power_supplies; k++)
      if (circuit.power_supplies[k].PS_ID == id) return &circuit.power_supplies[k];
   return nullptr;
}

_NETWORK_ELEMENT *get_network_element_with_ID(int id) {
   if (network == nullptr) return nullptr;
   for (int k = 0; k < network->no_elements; k++)
      if (network->elements[k].ID == id) return &network->elements[k];
   return nullptr;
}

void set_initial_solution_of_network(double *) {
   stop_not_built("the initial currents and voltages of the network");
}
