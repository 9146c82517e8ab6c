// io/FEMAP_convert.cpp
#include "io/mesh_convert.h"
#include "utility/exit.h"

void FEMAP_to_KORVA(const char *, const char *, int *, char *) { stop_not_built("the FEMAP mesh converter"); }
