// source/field_sources.cpp
// The field-source table and the lookups of a material in a source's
// regions: linear scans in table order, the first match wins.
#include "source/field_sources.h"

_FIELD_SOURCES field_sources = {0, nullptr};

_VOLUME_DOMAIN *in_domains(const _VOLUME_DOMAINS *domains, const _MAT_PROPERTY *material) {
   if (domains == nullptr) return nullptr;
   for (int i = 0; i < domains->no_domains; i++)
      if (domains->domains[i].mat_property == material) return &domains->domains[i];
   return nullptr;
}

_VOLUME_DOMAIN *in_domains_DC_current(const _VOLUME_DOMAINS *domains,
                                      const _MAT_PROPERTY *material) {
   if (domains == nullptr) return nullptr;
   for (int i = 0; i < domains->no_domains; i++) {
      _VOLUME_DOMAIN *domain = &domains->domains[i];
      for (int p = 0; p < domain->no_parts; p++)
         if (domain->parts[p].mat_property == material) return domain;
   }
   return nullptr;
}
