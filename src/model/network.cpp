// model/network.cpp
// The network's storage, empty without a NETWORK block, and the lookups of
// its elements.
#include "model/network.h"

_NETWORK *network = nullptr;
int       network_on = 0;

_POTENTIAL *capacitor_potential_of(const _NETWORK_ELEMENT *element) {
   const _NETWORK_CAPACITOR *capacitor = capacitor_of(element);
   return capacitor != nullptr ? capacitor->potential : nullptr;
}

_NETWORK_ELEMENT *get_network_element_with_ID(int id) {
   if (network == nullptr) return nullptr;
   for (const _LINKABLE *c = get_first(&network->elements); c != nullptr; c = get_next(c))
      if (network_element_of(c)->ID == id) return network_element_of(c);
   return nullptr;
}
