// material/t_depend_sigma.cpp
// The conductivity-versus-temperature block. Its count card is read and
// checked in full; a table stops the run as not built before its cards.
#include "material/t_depend_sigma.h"

#include "material/material.h"
#include "model/mesh.h"
#include "utility/ZDLIO.h"
#include "utility/exit.h"
#include "utility/files.h"

int no_T_dependent_sigma_curves = 0;

void read_Temperature_Dependent_Sigma() {
   int no_curves = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_SIGMA_DEPENDENT_CURVES *\n", "%d",
                        [&] { return no_curves >= 0; }, &no_curves);
   if (no_curves == 0) return;
   stop_not_built("the temperature-dependent conductivity block");
}

void get_t_depend_sigma_at_a_temp(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *m = element->material;
   if (m == nullptr || (m->flags2 & MAT_TEMPERATURE_MODE) == 0) return;
   stop_not_built("the temperature-dependent conductivity");
}
