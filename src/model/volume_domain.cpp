// model/volume_domain.cpp
// The lookups of a domain by its material.
#include "model/volume_domain.h"

// Linear searches of a domain list by material pointer, one against the domain's own material and
// one against its parts; a null list gives null.
_VOLUME_DOMAIN *in_domains(const _VOLUME_DOMAINS *domains, const _MAT_PROPERTY *material) {
   if (domains == nullptr) return nullptr;
   for (int k = 0; k < domains->count; k++)
      if (domains->domains[k].material == material) return &domains->domains[k];
   return nullptr;
}

// Compares the parts because a DCCURR domain's own material is null; the first match wins.
_VOLUME_DOMAIN *in_domains_DC_current(const _VOLUME_DOMAINS *domains,
                                      const _MAT_PROPERTY *material) {
   if (domains == nullptr) return nullptr;
   for (int k = 0; k < domains->count; k++) {
      _VOLUME_DOMAIN *d = &domains->domains[k];
      for (int p = 0; p < d->no_parts; p++)
         if (d->parts[p].material == material) return d;
   }
   return nullptr;
}
