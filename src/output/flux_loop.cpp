// output/flux_loop.cpp
// The flux-loop block of the control input. Its count card is read in full;
// an empty block clears the print switch so that no later phase looks for
// loops, and a block that declares loops stops the run as not built.
#include "output/flux_loop.h"

#include "io/ZDLIO.h"
#include "io/files.h"
#include "utility/exit.h"

FLUX_LOOPS flux_loops = {0, 0, 0, nullptr, nullptr, nullptr};

void read_flux_loop_data() {
   int no_loops = 0, read_option = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_LOOPS *  READ_OPTION *\n", "%d %d",
                        [&] { return no_loops >= 0; }, &no_loops, &read_option);
   flux_loops.no_loops = no_loops;
   flux_loops.READ_OPTION = read_option;
   if (no_loops == 0) {
      flux_loops.MAG_FLUX = 0;
      return;
   }
   stop_not_built("the flux-loop block");
}
