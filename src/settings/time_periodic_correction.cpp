// settings/time_periodic_correction.cpp
// The correction's record: none until the time-control card asks for one.
#include "settings/time_periodic_correction.h"

_TIME_PERIODIC_CORRECTION *time_periodic_correction = nullptr;
