// mesh/regular_mesh.cpp
// The regular-mesh block. Its count card is read in full and the record is
// made for every run that reads the block, so that "read, and empty" differs
// from "not asked for" (null); a block that declares meshes stops the run as
// not built.
#include "mesh/regular_mesh.h"

#include "material/material.h"
#include "model/mesh.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

REGULAR_MESHES *regular_meshes = nullptr;

void read_regular_mesh() {
   regular_meshes =
       static_cast<REGULAR_MESHES *>(CALLOC(1, sizeof(REGULAR_MESHES), "regular_meshes"));
   int no_meshes = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_REGULAR_MESH *\n", "%d",
                        [&] { return no_meshes >= 0; }, &no_meshes);
   if (no_meshes == 0) return;
   stop_not_built("the regular-mesh block");
}

void set_regular_mesh_in_mat_properties() {
   if (regular_meshes == nullptr || regular_meshes->no_meshes == 0) return;
   stop_not_built("the regular-mesh block");
}

double get_delta_time_inverse(const _V_ELEMENT *element) {
   if (element->material == nullptr || element->material->regular_mesh == nullptr) return 0.0;
   stop_not_built("the up-wind factor of regular meshes");
}
