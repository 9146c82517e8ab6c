// output/B_integration.cpp
// The B-integration block. It has no empty form (its control card needs a
// material or a coil series), so none of its cards is read: the run stops
// before the symmetry card.
#include "output/B_integration.h"

#include "utility/exit.h"

void read_for_B_by_v_element_integration() { stop_not_built("the B-integration block"); }
