// material/material.cpp
// The volume material table. Nothing fills it yet.
#include "material/material.h"

_MAT_PROPERTY *mat_properties = nullptr;
int            no_mat_properties = 0;
