// material/thin_element_region.cpp
// The thin-element card and its material list. The list is read by the
// material-region reader, so its layout is that of every MAT_IDS list.
#include "material/thin_element_region.h"

#include <cmath>

#include "element/element_hooks.h"
#include "material/material.h"
#include "utility/ZDLIO.h"
#include "utility/files.h"

double                thin_element_criterion = 0.0;
_MAT_PROPERTY_REGION *thin_element_region = nullptr;

void read_thin_element_region() {
   double criterion = 0.0;
   int    no_mat_ids = 0;
   ZDLIO::readInputFile(ffile_control_input, "* THIN_CRITERION * NO_MAT_IDS *\n", "%lf %d",
                        [&] { return std::isfinite(criterion) && criterion >= 2.0 && no_mat_ids > 0; },
                        &criterion, &no_mat_ids);
   thin_element_criterion = criterion;
   long_edge_pair_criterion = criterion;
   thin_element_region = read_mat_property_region(no_mat_ids);
}
