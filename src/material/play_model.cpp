// material/play_model.cpp
// The play-model "shape" file. A run reaches it only with a play-model
// material, which the material block of this build already refuses; the stop
// here keeps the file from being skipped should that change first.
#include "material/play_model.h"

#include "utility/exit.h"

void readShapeFile() { stop_not_built("the play-model shape file"); }
