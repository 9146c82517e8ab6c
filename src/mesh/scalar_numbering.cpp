// mesh/scalar_numbering.cpp
// The unknowns of the scalar-potential runs: one PHI_NODE per free node
// (the electric potential, or the temperature), one given potential per
// given-potential electrode or given-temperature surface, one shared
// unknown per floating electrode. A node held at 0 (a Bn0 plane, the outer
// boundary under far-boundary condition 0) has no term at all. Numbering
// stops when a surface names no element, and when nothing holds the
// potential: the matrix would then be singular and any offset a solution.
#include "mesh/unknown_numbering.h"

#include <cstddef>
#include <cstdio>
#include <vector>

#include "element/element.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/exit.h"

namespace {

bool on_surface(const _S_ELEMENT &s, int surface_mat_id) { return s.material_id == surface_mat_id; }

// Visits every input surface element of the id; none stops the run.
template <typename VISIT>
void for_each_surface_element(const char *keyword, const _FIELD_SOURCE &source, int surface_mat_id,
                              VISIT &&visit) {
   int found = 0;
   for (int k = 0; k < no_input_s_elements; k++)
      if (on_surface(input_s_elements[k], surface_mat_id)) {
         visit(&input_s_elements[k]);
         found++;
      }
   if (found > 0) return;
   error_message("**** %s %d: no surface element has id %d. Job stops. ****\n", keyword,
                 source.series_no, surface_mat_id);
   EXIT(1);
}

template <typename VISIT>
void for_each_node_of(_S_ELEMENT *s, VISIT &&visit) {
   for (int i = 0; i < s->type->no_nodes; i++) visit(s->nodes[i]);
}

int node_index(const _NODE *node) { return (int)(node - nodes); }

bool held_at_zero(const _NODE *node) {
   return node->Bn0 || (node->bnd && far_boundary_condition == 0);
}
bool has_given(const _NODE *node) { return find_variable(node->potential, PHI_NODE_GIVEN) != nullptr; }

// A face lies on a fixed or outer surface when all its edges (or, without
// edges, all its nodes) do.
bool on_fixed_or_outer_surface(const _S_ELEMENT *s) {
   if (s->edges != nullptr) {
      for (int j = 0; j < s->type->no_edges; j++)
         if (!(s->edges[j]->Bn0 || s->edges[j]->bnd)) return false;
      return true;
   }
   for (int i = 0; i < s->type->no_nodes; i++)
      if (!(s->nodes[i]->Bn0 || s->nodes[i]->bnd)) return false;
   return true;
}

template <typename VISIT>
void for_each_volume_node(VISIT &&visit) {
   for (int e = 0; e < no_v_elements; e++)
      for (int i = 0; i < v_elements[e].type->no_nodes; i++) visit(v_elements[e].nodes[i]);
}

// Some node of the volume elements has no term (held at 0) or a given one.
bool some_node_held() {
   bool held = false;
   for_each_volume_node([&](const _NODE *node) {
      const _POTENTIAL *p = node->potential;
      if (p == nullptr || p->no_variables == 0 || has_given(node)) held = true;
   });
   return held;
}

void stop_unless_held(bool held) {
   if (held || some_node_held()) return;
   error_message("**** No potential is fixed: the system is singular. Job stops. ****\n");
   EXIT(1);
}

template <typename VISIT>
void for_each_source_of_kind(int source_type, VISIT &&visit) {
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].source_type == source_type) visit(field_sources.data[k]);
}

// The electrode's own map: its one variable (its nodes get theirs apart).
void give_electrode_variable(_FIELD_SOURCE &source, _VARIABLE_TYPE kind, int k) {
   _ELECTRODE *electrode = electrode_of(&source);
   electrode->potential = set_variable(nullptr, kind, k, 1.0);
}

// The steps of a temperature-dependent run renew the matrix and the
// electrodes' own terms only: a charge spread on the nodes' own unknowns
// has no load there.
void refuse_charge_inside_the_mesh(const _FIELD_SOURCE &source) {
   if (!potential_run_with_temperatures()) return;
   char electrode[96];
   snprintf(electrode, sizeof electrode, "EPOTSUF %d (a charge electrode inside the mesh)",
            source.series_no);
   stop_combination(electrode, "TEMP_DEPEND 1");
}

// An electrode floats when one of its faces lies on a Bn0 plane or the
// outer boundary.
bool floats(const _FIELD_SOURCE &source) {
   bool floating = false;
   for_each_surface_element("EPOTSUF", source, electrode_of(&source)->surface_mat_id,
                            [&](const _S_ELEMENT *s) {
                               floating = floating || on_fixed_or_outer_surface(s);
                            });
   return floating;
}

}  // namespace

void refuse_charge_electrodes_inside_the_mesh() {
   if (!potential_run_with_temperatures() || calculation.heat_conduction != 0 ||
       calculation.static_type == 2)
      return;
   for_each_source_of_kind(EPOTSUF_SOURCE, [](const _FIELD_SOURCE &source) {
      if (electrode_of(&source)->pot_or_charge != 1 && !floats(source))
         refuse_charge_inside_the_mesh(source);
   });
}

int define_unknowns_electro_static(_FIELD_SOURCES * /*sources*/) {
   // owner[n]: the first electrode in source order whose variable node n
   // takes (a given-potential or floating one), -1 none.
   std::vector<int> owner((std::size_t)no_nodes, -1);
   for_each_source_of_kind(EPOTSUF_SOURCE, [&](_FIELD_SOURCE &source) {
      _ELECTRODE *electrode = electrode_of(&source);
      electrode->area = 0.0;
      electrode->flags &= (unsigned char)~ELECTRODE_FLOATING;
      for_each_surface_element("EPOTSUF", source, electrode->surface_mat_id, [&](_S_ELEMENT *s) {
         if (on_fixed_or_outer_surface(s)) electrode->flags |= ELECTRODE_FLOATING;
         s->area = area_of_surface_element(s);
         electrode->area += s->area;
      });
      const bool takes_nodes =
          electrode->pot_or_charge == 1 || (electrode->flags & ELECTRODE_FLOATING) != 0;
      if (!takes_nodes) return;
      for_each_surface_element("EPOTSUF", source, electrode->surface_mat_id, [&](_S_ELEMENT *s) {
         for_each_node_of(s, [&](_NODE *node) {
            int &o = owner[(std::size_t)node_index(node)];
            if (o < 0) o = source.index;
         });
      });
   });
   // A node of an electrode carries the electrode's variable only: its own
   // unknown beside a floating electrode's would make the system singular.
   int last = 0;
   for_each_volume_node([&](_NODE *node) {
      if (held_at_zero(node) || owner[(std::size_t)node_index(node)] >= 0 || has_given(node)) return;
      last = define_unknowns_to_node(node, last, PHI_NODE);
   });
   no_given_potentials = 0;
   for_each_source_of_kind(EPOTSUF_SOURCE, [&](_FIELD_SOURCE &source) {
      _ELECTRODE *electrode = electrode_of(&source);
      _VARIABLE_TYPE kind;
      int            k;
      if (electrode->pot_or_charge == 1) {
         kind = PHI_NODE_GIVEN;
         k = ++no_given_potentials;
      } else if (electrode->flags & ELECTRODE_FLOATING) {
         kind = PHI_NODE;
         k = ++last;
      } else {
         refuse_charge_inside_the_mesh(source);
         return;   // its charge is a surface load on the nodes' own unknowns
      }
      give_electrode_variable(source, kind, k);
      for (int n = 0; n < no_nodes; n++)
         if (owner[(std::size_t)n] == source.index) nodes[n].potential = set_variable(nodes[n].potential, kind, k, 1.0);
   });
   stop_unless_held(no_given_potentials > 0);
   return last;
}

int define_unknowns_electro_static2(_FIELD_SOURCES * /*sources*/) {
   no_given_potentials = 0;
   int last = 0;
   for_each_source_of_kind(EPOTSUF_SOURCE, [&](_FIELD_SOURCE &source) {
      _ELECTRODE *electrode = electrode_of(&source);
      electrode->flags |= ELECTRODE_FLOATING;   // a current electrode is one conductor
      const bool given = electrode->pot_or_charge == 1;
      const _VARIABLE_TYPE kind = given ? PHI_NODE_GIVEN : PHI_NODE;
      const int k = given ? ++no_given_potentials : ++last;
      give_electrode_variable(source, kind, k);
      for_each_surface_element("EPOTSUF", source, electrode->surface_mat_id, [&](_S_ELEMENT *s) {
         for_each_node_of(s, [&](_NODE *node) {
            if (find_variable(node->potential, kind) == nullptr)
               node->potential = set_variable(node->potential, kind, k, 1.0);
         });
      });
   });
   for_each_volume_node([&](_NODE *node) {
      if (held_at_zero(node) || node->int_code != 0) return;
      if (has_given(node) && node->cyclic == nullptr) return;
      last = define_unknowns_to_node(node, last, PHI_NODE);
   });
   stop_unless_held(no_given_potentials > 0);
   return last;
}

int define_unknowns_thermal_static(_FIELD_SOURCES * /*sources*/) {
   no_given_potentials = 0;
   bool transfer = false;
   // Given temperatures first: a node on a given and a transfer surface
   // keeps the given temperature and takes no free unknown.
   for_each_source_of_kind(TEMPSUF_SOURCE, [&](_FIELD_SOURCE &source) {
      _THERMAL_SURFACE *surface = thermal_surface_of(&source);
      if (surface->type != TEMPERATURE_GIVEN) return;
      const int k = ++no_given_potentials;
      surface->potential = set_variable(nullptr, PHI_NODE_GIVEN, k, 1.0);
      for_each_surface_element("TEMPSUF", source, surface->surface_mat_id, [&](_S_ELEMENT *s) {
         for_each_node_of(s, [&](_NODE *node) {
            node->temperature_node = 1;
            if (!has_given(node)) node->potential = set_variable(node->potential, PHI_NODE_GIVEN, k, 1.0);
         });
      });
   });
   int last = 0;
   for_each_source_of_kind(TEMPSUF_SOURCE, [&](_FIELD_SOURCE &source) {
      _THERMAL_SURFACE *surface = thermal_surface_of(&source);
      if (surface->type != HEAT_TRANSFER) return;
      transfer = true;
      for_each_surface_element("TEMPSUF", source, surface->surface_mat_id, [&](_S_ELEMENT *s) {
         for_each_node_of(s, [&](_NODE *node) {
            node->thermal_mark = 1;
            if (!has_given(node)) last = define_unknowns_to_node(node, last, PHI_NODE);
         });
      });
   });
   for_each_volume_node([&](_NODE *node) {
      if (held_at_zero(node) || has_given(node) || node->thermal_mark) return;
      last = define_unknowns_to_node(node, last, PHI_NODE);
   });
   stop_unless_held(no_given_potentials > 0 || transfer);
   return last;
}
