// boundary/nonconformal.cpp
// The non-conformal surface block. A QUAD_TRI of 2 means the input declares
// such surfaces, so the block has no empty form: the run stops before its
// first card.
#include "boundary/nonconformal.h"

#include "utility/exit.h"

void read_nonconformal_surface_conditions() { stop_not_built("the non-conformal surface block"); }
