// io/TetMesh_convert.cpp
#include "io/mesh_convert.h"
#include "utility/exit.h"

void Adventture_TetMesh_to_KORVA(const char *, const char *, int *, char *) { stop_not_built("the TetMesh mesh converter"); }
