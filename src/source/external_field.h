// source/external_field.h
// The COIL record of a field source, as the coupling to the mesh reaches
// it from the table.
#ifndef ZENDREL_SOURCE_EXTERNAL_FIELD_H
#define ZENDREL_SOURCE_EXTERNAL_FIELD_H

#include "model/field_sources.h"   // _FIELD_SOURCE
#include "source/coil_block.h"      // _EXTERNAL_FIELD

inline _EXTERNAL_FIELD *external_field_of(const _FIELD_SOURCE *source) {
   return static_cast<_EXTERNAL_FIELD *>(source->field);
}

#endif
