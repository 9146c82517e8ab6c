// material/magnetization.cpp
// The magnetization of a region at an element. A per-material region (and a
// non-linear magnet, whose vector the binding has scaled) gives its one
// vector everywhere.
#include "material/magnetization.h"

#include "utility/exit.h"

void get_magnetization(const _V_ELEMENT * /*element*/, const _MAGNETIZED_REGION *region,
                       double M[3], const _COORDINATE **frame) {
   *frame = region->coordinate;
   switch (region->dist_type) {
      case 0:
      case 4:
      case 5:
         for (int c = 0; c < 3; c++) M[c] = region->data.magnetization[c];
         return;
      case 1: stop_not_built("the per-element magnetization");
      case 2: stop_not_built("the harmonic magnetization");
      case 3: stop_not_built("the magnetization by formulas");
      default: return;   // any other distribution leaves M as the caller gave it
   }
}
