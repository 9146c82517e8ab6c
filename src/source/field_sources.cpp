// source/field_sources.cpp
// The field-source table, the given potentials and the lookup by series
// number.
#include "source/field_sources.h"

#include "utility/exit.h"

_FIELD_SOURCES field_sources = {0, nullptr, nullptr};
double         region_multi = 1.0;
int            region_parallel = 1;
int            no_given_potentials = 0;

int carries_circuit_current(const _FIELD_SOURCE *source) {
   switch (source->source_type) {
      case COIL_SOURCE:
      case ELMCUR_SOURCE:
      case SDEFCOIL_SOURCE:
      case PHICOIL_SOURCE:
      case DCCURR_SOURCE:
      case WGMODE_SOURCE: return 1;
      default: return 0;
   }
}

_POTENTIAL **unknown_map_of_source(_FIELD_SOURCE *source) {
   if (source->source_type == SUFCUR_SOURCE || source->source_type == MPOTSUF_SOURCE)
      return &surface_source_of(source)->potential;
   if (carries_circuit_current(source) && source->circuit_parm != nullptr)
      return &source->circuit_parm->potential;
   return nullptr;
}

_FIELD_SOURCE *pointer_of_field_source(int series_no) {
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].series_no == series_no) return &field_sources.data[k];
   error_message("Field source data series_no %d is not found.\n", series_no);
   EXIT(1);
}

int Is_DC_curent_region(const _MAT_PROPERTY *material) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != DCCURR_SOURCE || source.field == nullptr) continue;
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
      if (in_domains_DC_current(domains, material) != nullptr) return 1;
   }
   return 0;
}
