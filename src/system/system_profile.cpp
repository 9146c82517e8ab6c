// system/system_profile.cpp
// The system pattern from the unknown maps of the model: volume, interface,
// impedance, thin-conductor and far-boundary elements, and the couplings of
// circuits and coil loops.
#include "system/system_profile.h"

#include <algorithm>
#include <vector>

#include "element/element_types.h"
#include "material/material.h"
#include "matrix/matrix_profile.h"
#include "mesh/potential.h"
#include "mesh/regular_mesh.h"
#include "mesh/surface.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "model/volume_domain.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "source/network.h"
#include "source/source_matrix.h"
#include "source/wave_guide_port.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/processor_load.h"

// The system pattern (not the ordering pattern) couples the circuit's
// current unknowns.
static bool with_circuit_rows(const _MATRIX_PROFILE *profile) {
   return profile->storage_kind == PROFILE_LOWER_WITH_DIAGONAL &&
          (circuit.on == 1 || network != nullptr);
}

static const _POTENTIAL *series_current_of(const _FIELD_SOURCE &source) {
   return source.circuit_parm != nullptr ? source.circuit_parm->potential : nullptr;
}

// The conductor sources whose regions hold the element carry their series
// current through it.
static void add_conductor_current_connections(const _V_ELEMENT *v, _CONNECTION_VECTOR *vector) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE &source = field_sources.data[i];
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
      bool holds = false;
      switch (source.source_type) {
         case ELMCUR_SOURCE:
         case SDEFCOIL_SOURCE:
         case PHICOIL_SOURCE: holds = in_domains(domains, v->material) != nullptr; break;
         case DCCURR_SOURCE: holds = in_domains_DC_current(domains, v->material) != nullptr; break;
         default: break;
      }
      if (holds) add_connection(series_current_of(source), LOOP_CURRENT, vector);
   }
}

static void add_COIL_current_connections(_CONNECTION_VECTOR *vector) {
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (field_sources.data[i].source_type == COIL_SOURCE)
         add_connection(series_current_of(field_sources.data[i]), LOOP_CURRENT, vector);
}

// A SUFCUR series couples its current with its surface potential.
static void connect_surface_currents(_CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE &source = field_sources.data[i];
      if (source.source_type != SUFCUR_SOURCE) continue;
      reset_connection(vector);
      add_connection(series_current_of(source), LOOP_CURRENT, vector);
      add_connection(surface_source_of(&source)->potential, PHI_NODE, vector);
      symmetric_put_numbers_in_list(vector, rows);
   }
}

static void add_edge_connections(_EDGE *const *element_edges, int no_element_edges, int kind,
                                 _CONNECTION_VECTOR *vector) {
   if (element_edges == nullptr) return;
   for (int j = 0; j < no_element_edges; j++)
      add_connection(element_edges[j]->potential, kind, vector);
}

static void add_node_connections(_NODE *const *element_nodes, int no_element_nodes, int kind,
                                 _CONNECTION_VECTOR *vector) {
   for (int j = 0; j < no_element_nodes; j++)
      add_connection(element_nodes[j]->potential, kind, vector);
}

// A wave-guide port couples its current with the unknowns of its surface.
static void connect_port_currents(_CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE &source = field_sources.data[i];
      if (source.source_type != WGMODE_SOURCE) continue;
      for (int k = 0; k < no_input_s_elements; k++) {
         const _S_ELEMENT *s = &input_s_elements[k];
         if (!on_port_surface(wave_guide_mode_of(&source), s)) continue;
         reset_connection(vector);
         add_connection(series_current_of(source), LOOP_CURRENT, vector);
         add_edge_connections(s->edges, s->type->no_edges, A_EDGE, vector);
         if (Phi_gauge == 0) add_node_connections(s->nodes, s->type->no_nodes, PHI_NODE, vector);
         symmetric_put_numbers_in_list(vector, rows);
      }
   }
}

// A moving conductor of a steady-current run couples its elements along
// the motion: up-wind unknowns for a positive crossing rate, down-wind ones
// for a negative.
static void add_motion_connections(const _V_ELEMENT *v, _CONNECTION_VECTOR *vector) {
   const double rate = get_delta_time_inverse(v);
   if (rate == 0.0) return;
   const int kind = rate > 0.0 ? UPWIND : DOWNWIND;
   add_edge_connections(v->edges, v->type->no_edges, kind, vector);
   add_node_connections(v->nodes, v->type->no_nodes, kind, vector);
}

static void connect_volume_element(const _V_ELEMENT *v, bool circuit_rows,
                                   _CONNECTION_VECTOR *vector) {
   const _MAT_PROPERTY *material = v->material;
   const bool conducts = material != nullptr && material->sigma != nullptr;
   const bool permits = material != nullptr && material->eps != nullptr;
   add_edge_connections(v->edges, v->type->no_edges, A_EDGE, vector);
   if (conducts || permits) add_node_connections(v->nodes, v->type->no_nodes, PHI_NODE, vector);
   if (calculation.STEADY_CURRENT != 0 && conducts) add_motion_connections(v, vector);
   if (Potential_in_reduced_region == 1 && v->rgn != 0)
      add_node_connections(v->nodes, v->type->no_nodes, OMEGA_NODE, vector);
   if (circuit_rows) add_conductor_current_connections(v, vector);
}

// One surface element's edges of edge_kind and nodes of node_kind, as one group.
static void connect_surface_element(const _S_ELEMENT *s, int edge_kind, int node_kind,
                                    _CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows,
                                    bool with_COIL_currents = false) {
   reset_connection(vector);
   add_edge_connections(s->edges, s->type->no_edges, edge_kind, vector);
   add_node_connections(s->nodes, s->type->no_nodes, node_kind, vector);
   if (with_COIL_currents) add_COIL_current_connections(vector);
   symmetric_put_numbers_in_list(vector, rows);
}

static void connect_volume_range(int first, int end, bool circuit_rows, _CONNECTION_VECTOR *vector,
                                 _PROFILE_ROWS *rows) {
   for (int k = first; k < end; k++) {
      reset_connection(vector);
      connect_volume_element(&v_elements[k], circuit_rows, vector);
      symmetric_put_numbers_in_list(vector, rows);
   }
}

static int first_of_part(int p, int parts) { return (int)((long)no_v_elements * p / parts); }

// The elements in contiguous parts taken by the team as its threads come
// free, each part's groups put aside and then appended in element order:
// the groups, and so the profile, are those of one pass. The parts' pools
// are made by the calling thread, room for every element's edges and
// nodes: a team thread's first large allocation opens an arena of its own,
// whose fresh pages cost it more than its part.
static void connect_volume_elements(bool circuit_rows, _CONNECTION_VECTOR *vector,
                                    _PROFILE_ROWS *rows, int no_rows) {
   const int least_per_part = 8192;
   const int threads = std::max(1, numthreads);
   const int parts = std::min(balanced_pieces(threads), no_v_elements / least_per_part);
   const int team = threads > 1 && parts > 1 ? working_team(threads) : 1;
   if (team < 2) return connect_volume_range(0, no_v_elements, circuit_rows, vector, rows);
   std::vector<_PROFILE_ROWS *> part_rows((size_t)parts);
   for (int p = 0; p < parts; p++) {
      const int first = first_of_part(p, parts), elements = first_of_part(p + 1, parts) - first;
      const _V_ELEMENT_TYPE *type = v_elements[first].type;
      part_rows[(size_t)p] = create_profile_rows(no_rows);
      reserve_profile_rows(part_rows[(size_t)p], elements,
                           (long)elements * (type->no_edges + type->no_nodes));
   }
#pragma omp parallel num_threads(team)
   {
      _CONNECTION_VECTOR *own = create_connection_vector(81);
#pragma omp for schedule(dynamic, 1)
      for (int p = 0; p < parts; p++)
         connect_volume_range(first_of_part(p, parts), first_of_part(p + 1, parts), circuit_rows,
                              own, part_rows[(size_t)p]);
      free_connection_vector(&own);
   }
   append_profile_parts(rows, part_rows.data(), parts);
   for (_PROFILE_ROWS *&part : part_rows) free_profile_rows(&part);
}

static void connect_surface_elements(bool circuit_rows, _CONNECTION_VECTOR *vector,
                                     _PROFILE_ROWS *rows) {
   // The reduced region meets the total region and the outer surface
   // through these elements' edges and scalar-potential nodes.
   if (Potential_in_reduced_region == 1)
      for (int k = 0; k < no_s_elements; k++)
         connect_surface_element(&s_elements[k], A_EDGE, OMEGA_NODE, vector, rows, circuit_rows);
   if ((no_impedance_elements != 0 || no_thin_conductor_elements != 0) && Phi_gauge == 0)
      for (int k = 0; k < no_input_s_elements; k++) {
         const _S_ELEMENT *s = &input_s_elements[k];
         if (s->property == S_IMPEDANCE || s->property == S_THIN_CONDUCTOR)
            connect_surface_element(s, A_EDGE, PHI_NODE, vector, rows);
      }
   // With the normal term the outer nodes carry expansion terms (kind
   // A_EDGE on a node) that no volume element collects.
   if (normal_boundary_term != 0 && far_boundary_condition == 2)
      for (int k = 0; k < no_boundary_elements; k++)
         connect_surface_element(&boundary_elements[k], A_EDGE, A_EDGE, vector, rows);
}

void set_global_matrix_profile(_MATRIX_PROFILE *profile) {
   // The loop currents of circuits and circuit-driven sources enter only the
   // system pattern; the full pattern of the reordering covers the field
   // unknowns alone.
   const bool          circuit_rows = with_circuit_rows(profile);
   _CONNECTION_VECTOR *vector = create_connection_vector(81);
   _PROFILE_ROWS      *rows = create_profile_rows(profile->no_rows);
   if (circuit_rows && Potential_in_reduced_region == 0 && no_v_elements > 0)
      put_COIL_connection_in_list(vector, rows, &field_sources, v_elements, no_v_elements);
   connect_volume_elements(circuit_rows, vector, rows, profile->no_rows);
   connect_surface_elements(circuit_rows, vector, rows);
   if (circuit_rows) {
      connect_surface_currents(vector, rows);
      connect_port_currents(vector, rows);
      circuit_matrix_profile(vector, rows);
      network_matrix_profile(vector, rows);
   }
   set_profile_index(profile, rows);
   free_profile_rows(&rows);
   free_connection_vector(&vector);
}
