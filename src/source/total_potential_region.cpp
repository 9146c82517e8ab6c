// source/total_potential_region.cpp
// The marks of the extended total-potential region on the current mesh.
// Without EXTEND_TOTAL and without thin conductors the region stays as the
// materials give it and only the marks are cleared; widening it by a layer
// of elements comes with the coil sources.
#include "source/total_potential_region.h"

#include "material/material.h"
#include "mesh/meshed_model.h"
#include "utility/exit.h"

void extend_total_potential_region() {
   for (int k = 0; k < no_nodes; k++) nodes[k].total_mark = 0;
   if (extend_total_potential_region_switch != 0 || no_thin_conductor_elements > 0)
      stop_not_built("the extended total-potential region");
}
