// mesh/second_order.cpp
// One pass marks the edges that need a mid-node (their index among the new
// nodes), one pass converts the elements. The node array grows once: the
// enlarged copy is made first and every node pointer of the mesh is moved
// to the same index in it before the old array is freed.
#include "mesh/second_order.h"

#include <climits>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "element/element_types.h"
#include "material/material.h"
#include "mesh/mesh_input.h"
#include "mesh/meshed_model.h"
#include "mesh/sliding_faces.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"

namespace {

bool conducting(const _V_ELEMENT *e) { return (e->material->flags & MAT_CONDUCTOR) != 0; }

// Volume elements that carry nodal unknowns of second order.
bool converts(const _V_ELEMENT *e) {
   if (e->type->quadratic_type == nullptr || e->edges == nullptr) return false;
   if (calculation.static_type != 0) return true;
   return Phi_gauge == 0 && conducting(e);
}

bool converts_surface(const _S_ELEMENT *s, const int *edge_node_no) {
   if (s->type->quadratic_type == nullptr || s->edges == nullptr) return false;
   if (calculation.static_type != 0) return true;
   if (Phi_gauge != 0) return false;
   return s->property == S_THIN_CONDUCTOR || edge_node_no[s->edges[0]->number - 1] >= 0;
}

void index_edges(_EDGE *const *edges, int count, int *edge_node_no, int *k) {
   for (int j = 0; j < count; j++) {
      int &slot = edge_node_no[edges[j]->number - 1];
      if (slot < 0) slot = (*k)++;
   }
}

int count_mid_nodes(const _MESHED_MODEL *m, int *edge_node_no) {
   for (int e = 0; e < m->no_edges; e++) edge_node_no[e] = -1;
   int k = 0;
   if (calculation.static_type == 0 && Phi_gauge != 0) return 0;
   for (int i = 0; i < m->no_v_elements; i++) {
      const _V_ELEMENT *e = &m->v_elements[i];
      if (converts(e)) index_edges(e->edges, e->type->no_edges, edge_node_no, &k);
   }
   for (int i = 0; i < m->no_input_s_elements; i++) {
      const _S_ELEMENT *s = &m->input_s_elements[i];
      const bool counted = calculation.static_type != 0 || s->property == S_THIN_CONDUCTOR;
      if (counted && s->type->quadratic_type != nullptr && s->edges != nullptr)
         index_edges(s->edges, s->type->no_edges, edge_node_no, &k);
   }
   return k;
}

// ---- the enlarged node array ---------------------------------------------------------

struct _MOVE {
   const _NODE *from;
   _NODE       *to;
   _NODE       *operator()(const _NODE *p) const { return p == nullptr ? nullptr : to + (p - from); }
};

void move_list(_NODE **list, int count, const _MOVE &move) {
   for (int j = 0; j < count; j++) list[j] = move(list[j]);
}

void move_edge_ends(_EDGE *edges, int count, const _MOVE &move) {
   for (int j = 0; edges != nullptr && j < count; j++) {
      edges[j].start = move(edges[j].start);
      edges[j].end = move(edges[j].end);
   }
}

void move_node_pointers(_MESHED_MODEL *m, const _MOVE &move) {
   for (int i = 0; i < m->no_v_elements; i++)
      move_list(m->v_elements[i].nodes, m->v_elements[i].type->no_nodes, move);
   for (int i = 0; i < m->no_input_s_elements; i++)
      move_list(m->input_s_elements[i].nodes, m->input_s_elements[i].type->no_nodes, move);
   for (_EDGE *e = m->edges; e != nullptr; e = e->next) {
      e->start = move(e->start);
      e->end = move(e->end);
   }
   for (_SLIDING_FACES *set : {&sliding_faces, &nonconformal_faces})
      for (int f = 0; f < set->count; f++) {
         _SLIDING_FACE *face = &set->faces[f];
         if (face->mesh_no != (int)m->mesh_index) continue;
         move_edge_ends(face->edges, face->no_base_edges, move);
         move_edge_ends(face->moving_direction_input_edges, face->no_moving_direction_edges, move);
      }
}

// The old array stays until every pointer is moved to the same index in
// the new one. The added records are left for the conversion to write
// whole: clearing them first would touch every new page twice.
void enlarge_nodes(_MESHED_MODEL *m, int added) {
   const size_t total = (size_t)m->no_nodes + (size_t)added;
   _NODE *enlarged = (_NODE *)REALLOC(nullptr, total * sizeof(_NODE), "nodes_in_add_mid_nodes");
   if (m->no_nodes > 0) memcpy(enlarged, m->nodes, sizeof(_NODE) * (size_t)m->no_nodes);
   move_node_pointers(m, _MOVE{m->nodes, enlarged});
   FREE(&m->nodes, "nodes");
   m->nodes = enlarged;
}

// ---- conversion ------------------------------------------------------------------------

struct _MID_NODES {
   _NODE     *first;   // the new nodes, unwritten until placed
   const int *edge_node_no;
   int        base;
   std::vector<char> placed;
};

_NODE *mid_node(_MID_NODES *mid, const _EDGE *edge) {
   const int k = mid->edge_node_no[edge->number - 1];
   _NODE *n = &mid->first[k];
   if (!mid->placed[(size_t)k]) {
      mid->placed[(size_t)k] = 1;
      *n = _NODE{};
      n->number = mid->base + 1001 + k;
      n->x = 0.5 * (edge->start->x + edge->end->x);
      n->y = 0.5 * (edge->start->y + edge->end->y);
      n->z = 0.5 * (edge->start->z + edge->end->z);
   }
   return n;
}

template <typename ELEMENT, typename KIND>
void convert_element(ELEMENT *e, KIND *quadratic, _BLOCKED_ARRAY_LIST *pool, _MID_NODES *mid) {
   const KIND *linear = e->type;
   _NODE **list = (_NODE **)get_element_from_blocked_array(pool, quadratic->no_nodes);
   for (int j = 0; j < linear->no_nodes; j++) list[j] = e->nodes[j];
   for (int j = 0; j < linear->no_edges; j++)
      list[linear->mid_node[j] - 1] = mid_node(mid, e->edges[j]);
   e->nodes = list;
   e->type = quadratic;
}

}  // namespace

void convert_to_second_order(_MESHED_MODEL *m) {
   int *edge_node_no =
       m->no_edges > 0 ? int_allocate((unsigned long)m->no_edges, "edge_node_no") : nullptr;
   const int added = count_mid_nodes(m, edge_node_no);
   if (added == 0) {
      FREE(&edge_node_no, "edge_node_no");
      return;
   }
   const int base = (m->max_node_no - 1) / 1000 * 1000;
   if ((long long)base + 1000 + added > INT_MAX) {
      error_message("**** mid-nodes of mesh %d would be numbered past %d. Job stops. ****\n",
                    (int)m->mesh_index, INT_MAX);
      EXIT(1);
   }
   const int old_count = m->no_nodes;
   enlarge_nodes(m, added);
   _MID_NODES mid = {m->nodes + old_count, edge_node_no, base, std::vector<char>((size_t)added, 0)};
   for (int i = 0; i < m->no_v_elements; i++) {
      _V_ELEMENT *e = &m->v_elements[i];
      if (converts(e)) convert_element(e, e->type->quadratic_type, v_element_nodes_list, &mid);
   }
   for (int i = 0; i < m->no_input_s_elements; i++) {
      _S_ELEMENT *s = &m->input_s_elements[i];
      if (converts_surface(s, edge_node_no))
         convert_element(s, s->type->quadratic_type, s_element_nodes_list, &mid);
   }
   m->max_node_no = base + 1000 + added;
   m->no_nodes += added;
   FREE(&edge_node_no, "edge_node_no");
   if (m->next != nullptr) renumber_rotor_mesh(m, m->next);
}
