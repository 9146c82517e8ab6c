// model/field_sources.cpp
// The field-source table's storage, its lookups and counts.
#include "model/field_sources.h"

#include "model/volume_domain.h"

#include "utility/allocate.h"
#include "utility/exit.h"

// Holds the one table of field sources and answers questions about it by scanning it from the
// front. Records are appended one at a time, and the kind in source_type decides how the untyped
// field pointer may be read. The lookups hand out pointers into the table's storage, so these hold
// only while the table is not growing.
_FIELD_SOURCES field_sources = {};
double         region_multi = 1.0;
double         region_parallel = 1.0;
double        *given_potentials = nullptr;
int            no_given_potentials = 0;
int            no_COIL = 0;
int            external_field_source_is_used_in_circuit_or_network = 0;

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

// Returns the address of the slot, not the map, so a caller can also store a map there. A non-null
// result may therefore still point at a null map.
_POTENTIAL **unknown_map_of_source(_FIELD_SOURCE *source) {
   // The kind is tested before each accessor because these cast field unchecked.
   if (source->source_type == SUFCUR_SOURCE || source->source_type == MPOTSUF_SOURCE)
      return &surface_source_of(source)->potential;
   if (source->source_type == EPOTSUF_SOURCE) return &electrode_of(source)->potential;
   if (source->source_type == TEMPSUF_SOURCE)
      return thermal_surface_of(source)->type == TEMPERATURE_GIVEN
                 ? &thermal_surface_of(source)->potential
                 : nullptr;
   // MAGNET, EPOTVOL and HEATVOL fail this test and end at null.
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

_FIELD_SOURCE *allocate_field_source() {
   _FIELD_SOURCES &t = field_sources;
   if (t.data == nullptr || t.no_field_sources == 0) {
      t.data = static_cast<_FIELD_SOURCE *>(CALLOC(1, sizeof(_FIELD_SOURCE), "data"));
      t.no_field_sources = 1;
   } else {
      t.data = static_cast<_FIELD_SOURCE *>(REALLOC(
          t.data, (t.no_field_sources + 1) * sizeof(_FIELD_SOURCE), "field_sources.data"));
      // REALLOC leaves the added tail unset, so the new record is cleared here. Its index stays 0
      // until a caller sets it.
      t.data[t.no_field_sources] = _FIELD_SOURCE{};
      t.no_field_sources++;
   }
   return &t.data[t.no_field_sources - 1];
}

int no_coils_in_field_sources() {
   int count = 0;
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const int kind = field_sources.data[k].source_type;
      // Electrodes and heat sources count too: COIL, MAGNET, EPOTSUF and MPOTSUF give 2.
      if (kind != MAGNET_SOURCE && kind != MPOTSUF_SOURCE) count++;
   }
   return count;
}

int fieldSourcesIncludeExternalCurrentNotInCircuit(const _FIELD_SOURCES *table) {
   for (int k = 0; k < table->no_field_sources; k++)
      if (table->data[k].source_type == COIL_SOURCE && table->data[k].in_circuit == 0) return 1;
   return 0;
}

int Is_DC_curent_region(const _MAT_PROPERTY *material) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      // The kind test guards the cast below, since other kinds keep different records in field.
      if (source.source_type != DCCURR_SOURCE || source.field == nullptr) continue;
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
      if (in_domains_DC_current(domains, material) != nullptr) return 1;
   }
   return 0;
}
