// io/PLOVE_convert.cpp
#include "io/mesh_convert.h"
#include "utility/exit.h"

void PLOVE_to_KORVA(const char *, const char *, int *, char *) { stop_not_built("the PLOVE mesh converter"); }
