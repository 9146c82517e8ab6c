// io/ABAQUS_convert.cpp
#include "io/mesh_convert.h"
#include "utility/exit.h"

void ABAQUS_to_KORVA(const char *, const char *, int *, char *) { stop_not_built("the ABAQUS mesh converter"); }
