// material/material.cpp
// The material tables and the material block. The count card is read and
// checked in full; with no material of either kind the tables stay empty,
// and anything the block declares beyond that stops the run as not built
// before its cards are read.
#include "material/material.h"

#include "io/ZDLIO.h"
#include "io/files.h"
#include "io/input_check.h"
#include "io/read_control_input.h"
#include "utility/allocate.h"
#include "utility/exit.h"

_MAT_PROPERTY  *mat_properties = nullptr;
int             no_mat_properties = 0;
_SMAT_PROPERTY *smat_properties = nullptr;
int             no_smat_properties = 0;
int             extend_total_potential_region_switch = 0;
int             PlayModelFlag = 0;
int             J_A_flag = 0;

void read_mat_properties() {
   int no_mats = 0, extend_total = 0, no_smats = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_MAT_IDS *  EXTEND_TOTAL *  NO_SMAT_IDS \n",
                        "%d %d %d",
                        [&] { return no_mats >= 0 && isswitch(extend_total) && no_smats >= 0; },
                        &no_mats, &extend_total, &no_smats);
   no_mat_properties = no_mats;
   extend_total_potential_region_switch = extend_total;
   no_smat_properties = no_smats;
   if (no_mats != 0) stop_not_built("the material block");
   if (no_smats != 0) stop_not_built("the surface material block");
   // The thin-element card needs at least one material, so it has no empty form.
   if (thin_element_calculation != 0.0) stop_not_built("the thin-element region");
}
