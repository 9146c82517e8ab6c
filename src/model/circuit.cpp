// model/circuit.cpp
// The circuit's storage, empty until a CIRCUIT block is read, and the
// supply lookup.
#include "model/circuit.h"

_CIRCUIT circuit = {};

_POWER_SUPPLY *pointer_of_power_supply(int id) {
   for (int k = 0; k < circuit.no_power_supplies; k++)
      if (circuit.power_supplies[k].id == id) return &circuit.power_supplies[k];
   return nullptr;
}
