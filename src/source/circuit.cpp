// source/circuit.cpp
// The circuit record and the lookup of a power supply.
#include "source/circuit.h"

_CIRCUIT circuit = {0, 0, 0, nullptr};

_POWER_SUPPLY *pointer_of_power_supply(int id) {
   for (int k = 0; k < circuit.no_power_supplies; k++)
      if (circuit.power_supplies[k].id == id) return &circuit.power_supplies[k];
   return nullptr;
}
