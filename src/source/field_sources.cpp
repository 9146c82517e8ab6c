// source/field_sources.cpp
// The field-source table.
#include "source/field_sources.h"

_FIELD_SOURCES field_sources = {0, nullptr};

