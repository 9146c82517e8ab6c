// output/nodal_force_region.cpp
// The nodal-force region block. Its count card is read in full; a count of 0
// leaves nodal_force_regions null, which is what every later user tests, and
// a block that declares regions stops the run as not built.
#include "output/nodal_force_region.h"

#include "io/ZDLIO.h"
#include "io/files.h"
#include "utility/exit.h"

_NODAL_FORCE_REGIONS *nodal_force_regions = nullptr;

void read_nodal_force_region_data() {
   int no_regions = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_FORCE_REGIONS *\n", "%d",
                        [&] { return no_regions >= 0; }, &no_regions);
   if (no_regions == 0) return;
   stop_not_built("the nodal-force region block");
}

// Regions are never made in this build, so there is nothing to bind.
void set_mat_pointers_to_nodal_force_region() {
   if (nodal_force_regions == nullptr) return;
   stop_not_built("the nodal-force region block");
}
