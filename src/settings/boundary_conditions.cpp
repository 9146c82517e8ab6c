// settings/boundary_conditions.cpp
// The boundary-condition settings with the values they hold before the
// block is read.
#include "settings/boundary_conditions.h"

int      far_boundary_condition = 0;
int      no_boundary_terms = 3;
double   boundary_element_center[3] = {0.0, 0.0, 0.0};
int      normal_boundary_term = 1;
double   distance_for_judgement = 1.0e-4;
double   distance_for_judgement2 = 1.0e-8;
_CYCLICS cyclics = {0, nullptr};
LINE    *A_fixed_lines = nullptr;
int      no_A_fixed_lines = 0;
