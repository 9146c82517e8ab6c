// source/field_sources.cpp
// The field-source table.
#include "source/field_sources.h"

_FIELD_SOURCES field_sources = {0, nullptr};


int Is_DC_curent_region(const _MAT_PROPERTY *material) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != DCCURR_SOURCE || source.field == nullptr) continue;
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
      if (in_domains_DC_current(domains, material) != nullptr) return 1;
   }
   return 0;
}
