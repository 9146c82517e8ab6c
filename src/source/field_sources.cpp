// source/field_sources.cpp
// The field-source table and its services: appending, the lookup by series
// number, the time variations and amplitudes, the printed sources table and
// the counts that circuits and source terms ask for.
#include "source/field_sources.h"

#include "json/libZDLOJson.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/circuit.h"
#include "model/network.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/coil_integrals.h"
#include "source/coil_load_vector.h"
#include "source/conductor_sources.h"
#include "source/network.h"
#include "source/source_load_vectors.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

_SOURCE_FUNC ELMCUR_FUNC, SDEFCOIL_FUNC, PHICOIL_FUNC, DCCURR_FUNC, MAGNETIZTION_FUNC;

static int bound = 0;   // set_time_to_source has run

// ------------------------------------------------------------ operations

void fill_source_operations() {
   const _SOURCE_FUNC conductor = {element_load_vector_by_current_type, nullptr};
   ELMCUR_FUNC = SDEFCOIL_FUNC = PHICOIL_FUNC = DCCURR_FUNC = conductor;
   fill_conductor_source_operations();
   MAGNETIZTION_FUNC = _SOURCE_FUNC{element_load_by_magnetization_type, nullptr};
}

// ------------------------------------------------------------ the table

void clear_field_sources() {
   field_sources = _FIELD_SOURCES{};
   no_COIL = 0;
   bound = 0;
}

// ------------------------------------------------------------ time variations

static bool has_own_time_variation(int source_type) {
   switch (source_type) {
      case ELMCUR_SOURCE:
      case SDEFCOIL_SOURCE:
      case PHICOIL_SOURCE:
      case DCCURR_SOURCE:
      case WGMODE_SOURCE: return false;
      default: return true;
   }
}

void set_time_to_source() {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE &source = field_sources.data[k];
      const int id = source.time_id;
      source.time_evolution =
          has_own_time_variation(source.source_type) ? time_evolution_pointer(id) : nullptr;
      if (source.source_type != COIL_SOURCE) continue;
      _EXTERNAL_FIELD *external = static_cast<_EXTERNAL_FIELD *>(source.field);
      external->motion = motion_pointer(external->motion_id);
   }
   for (int k = 0; circuit.on && k < circuit.no_power_supplies; k++) {
      _POWER_SUPPLY &supply = circuit.power_supplies[k];
      supply.time_evolution = time_evolution_pointer(supply.time_id);
   }
   if (!circuit.on && network != nullptr) set_time_evolution_to_network();
   bound = 1;
}

int time_variations_bound() { return bound; }

// ------------------------------------------------------------ amplitudes

// The map of a source whose value is a given potential: an MPOTSUF
// surface, a given-potential electrode, a given-temperature surface. A
// floating electrode's map is its shared unknown, which the solve finds.
static _POTENTIAL *given_potential_map(const _FIELD_SOURCE &source) {
   if (source.source_type == MPOTSUF_SOURCE) return surface_source_of(&source)->potential;
   if (source.source_type != EPOTSUF_SOURCE && source.source_type != TEMPSUF_SOURCE)
      return nullptr;
   _POTENTIAL *const *slot = unknown_map_of_source(const_cast<_FIELD_SOURCE *>(&source));
   _POTENTIAL        *map = slot != nullptr ? *slot : nullptr;
   if (map == nullptr || map->no_variables == 0 || map->variables[0].type != PHI_NODE_GIVEN)
      return nullptr;
   return map;
}

// The given potentials are set by every pass that sets the amplitudes, so
// the array is made by the first of them.
static double *given_potential_values() {
   if (given_potentials == nullptr && no_given_potentials > 0)
      given_potentials =
          (double *)CALLOC((unsigned long)no_given_potentials, sizeof(double), "given_potentials");
   return given_potentials;
}

void set_amplitude_of_field_sources(double t) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE &source = field_sources.data[k];
      if (source.in_circuit) {
         source.amplitude = 0.0;
         continue;
      }
      const _TIME_EVOLUTION *te = static_cast<const _TIME_EVOLUTION *>(source.time_evolution);
      source.amplitude = te != nullptr ? time_function(t, te, 0) : 0.0;
      const _POTENTIAL *map = given_potential_map(source);
      if (map != nullptr && map->no_variables > 0)
         given_potential_values()[map->variables[0].unknown - 1] = source.amplitude;
   }
}

// ------------------------------------------------------------ the printed table

// A source whose current its circuit quantities show: the conductor and
// port kinds, SUFCUR, and a COIL without a time variation.
static bool prints_circuit_quantities(const _FIELD_SOURCE &source) {
   switch (source.source_type) {
      case COIL_SOURCE: return source.time_evolution == nullptr;
      case ELMCUR_SOURCE:
      case SUFCUR_SOURCE:
      case SDEFCOIL_SOURCE:
      case PHICOIL_SOURCE:
      case DCCURR_SOURCE:
      case WGMODE_SOURCE: return true;
      default: return false;
   }
}

// A moving COIL outside any circuit shows its motional voltage when the coil
// inductances are computed.
static bool prints_motional_voltage(const _FIELD_SOURCE &source) {
   if (source.source_type != COIL_SOURCE || source.in_circuit || !calculate_COIL_inductance ||
       !calculation.coil_motion)
      return false;
   return static_cast<const _EXTERNAL_FIELD *>(source.field)->motion != nullptr;
}

void print_source_data() {
   FILE *out = ffile_print_out->stream;
   const bool wide = post_file_out.WIDE != 0;
   const char *four = wide ? "       %5d       %16.8e      %16.8e      %16.8e\n"
                           : "       %5d       %13.5e      %13.5e      %13.5e\n";
   const char *two = wide ? "       %5d       %16.8e\n" : "       %5d       %13.5e\n";
   const char *three = wide ? "       %5d       %16.8e      %16.8e\n"
                            : "       %5d       %13.5e      %13.5e\n";
   fputs("***  Sources   *********************************************************\n", out);
   fputs("       ID No.      Amplitude(Current)    Voltage              Flux \n", out);
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      const int id = source.series_no;
      if (prints_circuit_quantities(source)) {
         static const _CIRCUIT_PARM none = {};
         const _CIRCUIT_PARM &c = source.circuit_parm != nullptr ? *source.circuit_parm : none;
         fprintf(out, four, id, c.current, c.voltage, c.flux);
         _addZDLOJson_TagTag2ID("SOURCES", "AMPLITUDE", id, c.current);
         _addZDLOJson_TagTag2ID("SOURCES", "VOLTAGE", id, c.voltage);
         _addZDLOJson_TagTag2ID("SOURCES", "FLUX", id, c.flux);
      } else if (prints_motional_voltage(source)) {
         fprintf(out, three, id, source.amplitude, source.induced_voltage);
         _addZDLOJson_TagTag2ID("SOURCES", "AMPLITUDE", id, source.amplitude);
         _addZDLOJson_TagTag2ID("SOURCES", "VOLTAGE", id, source.induced_voltage);
      } else {
         fprintf(out, two, id, source.amplitude);
         _addZDLOJson_TagTag2ID("SOURCES", "AMPLITUDE", id, source.amplitude);
      }
   }
   if (circuit.on) {
      fputs("***  Power Sources   ***************************************************\n", out);
      fputs("       ID No.         Current            Voltage  \n", out);
      const char *supply_row =
          wide ? "       %5d       %16.8e      %16.8e\n" : "       %5d       %13.5e      %13.5e\n";
      for (int k = 0; k < circuit.no_power_supplies; k++) {
         const _POWER_SUPPLY &s = circuit.power_supplies[k];
         fprintf(out, supply_row, s.id, s.current, s.voltage);
         _addZDLOJson_TagTag2ID("POWER_SOURCES", "CURRENT", s.id, s.current);
         _addZDLOJson_TagTag2ID("POWER_SOURCES", "VOLTAGE", s.id, s.voltage);
      }
   }
   fputs("\n\n", out);
}

// Keeps the full matrix of the previous step in L0 and puts the air-core
// values back into the lower triangle of L (upper triangle cleared), so
// that every step corrects the air-core values, never an earlier result.
static void restart_from_air_core_values(int m, double *L, double *L0, const double *S) {
   for (int i = 0; i < m; i++)
      for (int j = 0; j <= i; j++) {
         L0[i * m + j] = L[i * m + j];
         if (j != i) {
            L0[j * m + i] = L[i * m + j];
            L[j * m + i] = 0.0;
         }
         L[i * m + j] = S[i * m + j];
      }
}

// Only a circuit or network can name a COIL, and only a global motion moves
// one. The air-core mutual inductances at the new positions go into the
// coil-inductance file before the finite-element correction.
void recalculate_COIL_mutual_inductances(bool write_file) {
   if (!calculation.coil_motion || external_field_source_is_used_in_circuit_or_network != 1)
      return;
   const int m = field_sources.no_field_sources;
   double   *L = field_sources.inductance;
   restart_from_air_core_values(m, L, field_sources.inductance0, field_sources.self_inductances);
   if (calculate_COIL_inductance) {
      calculate_COIL_mutual_inductances(L);
      if (write_file) write_coil_inductances_file(L);
   }
   external_field_source_internal_inductance(no_unknowns, L);
   for (int i = 0; i < m; i++)
      for (int j = 0; j < i; j++) L[j * m + i] = L[i * m + j];
}

// ------------------------------------------------------------ the dump

static int dumped_time_id(const _FIELD_SOURCE &source) {
   if (!bound) return source.time_id;
   const _TIME_EVOLUTION *te = static_cast<const _TIME_EVOLUTION *>(source.time_evolution);
   return te != nullptr ? te->id : 0;
}

void dump_field_sources(FILE *out) {
   fprintf(out, "no_field_sources = %d\n", field_sources.no_field_sources);
   fprintf(out, "no_COIL = %d\n", no_COIL);
   fprintf(out, "coil_present = %d\n", field_sources.coil_present);
   fprintf(out, "meshed_coil_present = %d\n", field_sources.meshed_coil_present);
   fprintf(out, "no_given_potentials = %d\n", no_given_potentials);
   fprintf(out, "region_multi = %.17g\n", region_multi);
   fprintf(out, "region_parallel = %.17g\n", region_parallel);
   fprintf(out, "integral_method = %d\n", integral_method);
   fprintf(out, "LINE_APP_LIMIT = %.17g\n", LINE_APP_LIMIT);
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      const _EXTERNAL_FIELD *external = source.source_type == COIL_SOURCE
                                            ? static_cast<const _EXTERNAL_FIELD *>(source.field)
                                            : nullptr;
      fprintf(out, "source %d = series %d index %d kind %d time %d in_rotor %d region %d\n", k,
              source.series_no, source.index, source.source_type, dumped_time_id(source),
              source.in_rotor, external != nullptr ? (int)external->potential_region : 0);
      char prefix[32];
      snprintf(prefix, sizeof prefix, "source %d", k);
      if (external != nullptr) dump_coil_source(out, prefix, external);
      if (source.source_type == SUFCUR_SOURCE || source.source_type == MPOTSUF_SOURCE) {
         const _SURFACE_SOURCE *s = surface_source_of(&source);
         fprintf(out, "%s.surface = mat %d value %.17g fixed %d\n", prefix, s->surface_mat_id,
                 s->value, s->fixed);
      }
   }
}
