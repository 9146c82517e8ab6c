// output/current_surface.cpp
// The current-surface block of the control input. Its count card is read in
// full; an empty block clears the print switch, and a block that declares
// surfaces stops the run as not built.
#include "output/current_surface.h"

#include "io/ZDLIO.h"
#include "io/files.h"
#include "utility/exit.h"

CURRENT_SURFACES current_surfaces = {0, 0, nullptr, nullptr};

void read_current_surface_data() {
   int no_surfaces = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_SURFACES *\n", "%d",
                        [&] { return no_surfaces >= 0; }, &no_surfaces);
   current_surfaces.no_surfaces = no_surfaces;
   if (no_surfaces == 0) {
      current_surfaces.CUR_FLUX = 0;
      return;
   }
   stop_not_built("the current-surface block");
}
