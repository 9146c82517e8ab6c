// mesh/second_order.cpp
// The mid-nodes are counted first, so that the node array grows once: the
// enlarged copy is made and every node pointer of the mesh is moved to the
// same index in it before the old array is freed. An edge's mid-node is
// made when the conversion first meets the edge, which numbers the
// mid-nodes in the order the elements list their edges.
#include "mesh/second_order.h"

#include <climits>
#include <cstring>
#include <initializer_list>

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

// A face of a converted element has a mid-node on every edge; a surface
// element whose first edge has one but not all its edges cannot convert.
bool all_edges_have_mid_nodes(const _S_ELEMENT *s, const int *edge_node_no) {
   for (int j = 0; j < s->type->no_edges; j++)
      if (edge_node_no[s->edges[j]->number - 1] < 0) return false;
   return true;
}

// Input surface elements whose edges take mid-nodes of their own.
bool counted_surface(const _S_ELEMENT *s) {
   if (s->type->quadratic_type == nullptr || s->edges == nullptr) return false;
   return calculation.static_type != 0 || s->property == S_THIN_CONDUCTOR;
}

bool converts_surface(const _S_ELEMENT *s, const int *edge_node_no) {
   if (s->type->quadratic_type == nullptr || s->edges == nullptr) return false;
   if (calculation.static_type != 0) return true;
   if (Phi_gauge != 0) return false;
   return s->property == S_THIN_CONDUCTOR ||
          (edge_node_no[s->edges[0]->number - 1] >= 0 && all_edges_have_mid_nodes(s, edge_node_no));
}

// edge_node_no: the mid-node's index once made; before that, an edge that
// will take one is counted.
constexpr int NO_MID_NODE = -1, COUNTED = -2;

void mark_edges(_EDGE *const *edges, int count, int *edge_node_no, int *k) {
   for (int j = 0; j < count; j++) {
      int &slot = edge_node_no[edges[j]->number - 1];
      if (slot == NO_MID_NODE) {
         slot = COUNTED;
         (*k)++;
      }
   }
}

// The edges are made from the elements' own edge lists, so when every
// element with edges takes mid-nodes every edge takes one, and the count
// needs no walk over the edges.
bool every_edge_takes_mid_node(const _MESHED_MODEL *m) {
   for (int i = 0; i < m->no_v_elements; i++) {
      const _V_ELEMENT *e = &m->v_elements[i];
      if (e->edges != nullptr && !converts(e)) return false;
   }
   for (int i = 0; i < m->no_input_s_elements; i++) {
      const _S_ELEMENT *s = &m->input_s_elements[i];
      if (s->edges != nullptr && !counted_surface(s)) return false;
   }
   return true;
}

int count_mid_nodes(const _MESHED_MODEL *m, int *edge_node_no) {
   for (int e = 0; e < m->no_edges; e++) edge_node_no[e] = NO_MID_NODE;
   if (calculation.static_type == 0 && Phi_gauge != 0) return 0;
   if (every_edge_takes_mid_node(m)) return m->no_edges;
   int k = 0;
   for (int i = 0; i < m->no_v_elements; i++) {
      const _V_ELEMENT *e = &m->v_elements[i];
      if (converts(e)) mark_edges(e->edges, e->type->no_edges, edge_node_no, &k);
   }
   for (int i = 0; i < m->no_input_s_elements; i++) {
      const _S_ELEMENT *s = &m->input_s_elements[i];
      if (counted_surface(s)) mark_edges(s->edges, s->type->no_edges, edge_node_no, &k);
   }
   return k;
}

// ---- the enlarged node array ---------------------------------------------------------

// Moves a pointer into the old node array to the same index in the new one.
struct _MOVE {
   const _NODE *from;
   _NODE       *to;
   _NODE       *operator()(const _NODE *p) const { return p == nullptr ? nullptr : to + (p - from); }
};

void move_list(_NODE **list, int count, const _MOVE &move) {
   for (int j = 0; j < count; j++) list[j] = move(list[j]);
}

void move_edge_ends(_EDGE *edge, const _MOVE &move) {
   edge->start = move(edge->start);
   edge->end = move(edge->end);
}

void move_edge_array(_EDGE *edges, int count, const _MOVE &move) {
   for (int j = 0; edges != nullptr && j < count; j++) move_edge_ends(&edges[j], move);
}

void move_sliding_face_edges(const _MESHED_MODEL *m, const _MOVE &move) {
   for (_SLIDING_FACES *set : {&sliding_faces, &nonconformal_faces})
      for (int f = 0; f < set->count; f++) {
         _SLIDING_FACE *face = &set->faces[f];
         if (face->mesh_no != (int)m->mesh_index) continue;
         move_edge_array(face->edges, face->no_base_edges, move);
         move_edge_array(face->moving_direction_input_edges, face->no_moving_direction_edges, move);
      }
}

// The old nodes copied to the same indices of a fresh array with room for
// the mid-nodes, which are left for the conversion to write whole: clearing
// them first would touch every new page twice. The old array stays until
// every pointer has been moved.
_NODE *enlarged_nodes(const _MESHED_MODEL *m, int added) {
   const size_t total = (size_t)m->no_nodes + (size_t)added;
   _NODE *enlarged = (_NODE *)REALLOC(nullptr, total * sizeof(_NODE), "nodes_in_add_mid_nodes");
   if (m->no_nodes > 0) memcpy(enlarged, m->nodes, sizeof(_NODE) * (size_t)m->no_nodes);
   return enlarged;
}

// ---- conversion ------------------------------------------------------------------------

// The conversion moves every node pointer as it meets it: the corners of
// each element as its list is rewritten, the ends of each edge as its
// mid-node is made. Only what it does not meet takes a walk of its own.
struct _MID_NODES {
   _MOVE  move;
   _NODE *first;   // the new nodes, unwritten until made
   int   *edge_node_no;
   int    base;
   int    no_made;
};

// The first meeting of an edge: its mid-node is made and its ends moved.
_NODE *make_mid_node(_MID_NODES *mid, _EDGE *edge, int *slot) {
   *slot = mid->no_made++;
   _NODE *n = &mid->first[*slot];
   *n = _NODE{};
   n->number = mid->base + 1001 + *slot;
   n->x = 0.5 * (edge->start->x + edge->end->x);
   n->y = 0.5 * (edge->start->y + edge->end->y);
   n->z = 0.5 * (edge->start->z + edge->end->z);
   move_edge_ends(edge, mid->move);
   return n;
}

inline _NODE *mid_node(_MID_NODES *mid, _EDGE *edge) {
   int &slot = mid->edge_node_no[edge->number - 1];
   return slot >= 0 ? &mid->first[slot] : make_mid_node(mid, edge, &slot);
}

void make_mid_nodes(_EDGE *const *edges, int count, _MID_NODES *mid) {
   for (int j = 0; j < count; j++) mid_node(mid, edges[j]);
}

template <typename ELEMENT, typename KIND>
void convert_element(ELEMENT *e, KIND *quadratic, _BLOCKED_ARRAY_LIST *pool, _MID_NODES *mid) {
   const KIND *linear = e->type;
   _NODE **list = (_NODE **)get_element_from_blocked_array(pool, quadratic->no_nodes);
   for (int j = 0; j < linear->no_nodes; j++) list[j] = mid->move(e->nodes[j]);
   for (int j = 0; j < linear->no_edges; j++)
      list[linear->mid_node[j] - 1] = mid_node(mid, e->edges[j]);
   e->nodes = list;
   e->type = quadratic;
}

// The edges without a mid-node: none when every edge has one.
void move_edges_without_mid_node(const _MESHED_MODEL *m, const _MID_NODES &mid) {
   if (mid.no_made == m->no_edges) return;
   for (_EDGE *e = m->edges; e != nullptr; e = e->next)
      if (mid.edge_node_no[e->number - 1] < 0) move_edge_ends(e, mid.move);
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
   _NODE *enlarged = enlarged_nodes(m, added);
   _MID_NODES mid = {_MOVE{m->nodes, enlarged}, enlarged + old_count, edge_node_no, base, 0};
   for (int i = 0; i < m->no_v_elements; i++) {
      _V_ELEMENT *e = &m->v_elements[i];
      if (converts(e))
         convert_element(e, e->type->quadratic_type, v_element_nodes_list, &mid);
      else
         move_list(e->nodes, e->type->no_nodes, mid.move);
   }
   // The surfaces' own mid-nodes first: whether a surface converts asks
   // whether its edges have them.
   for (int i = 0; i < m->no_input_s_elements; i++) {
      _S_ELEMENT *s = &m->input_s_elements[i];
      if (counted_surface(s)) make_mid_nodes(s->edges, s->type->no_edges, &mid);
   }
   for (int i = 0; i < m->no_input_s_elements; i++) {
      _S_ELEMENT *s = &m->input_s_elements[i];
      if (converts_surface(s, edge_node_no))
         convert_element(s, s->type->quadratic_type, s_element_nodes_list, &mid);
      else
         move_list(s->nodes, s->type->no_nodes, mid.move);
   }
   move_edges_without_mid_node(m, mid);
   move_sliding_face_edges(m, mid.move);
   FREE(&m->nodes, "nodes");
   m->nodes = enlarged;
   m->max_node_no = base + 1000 + added;
   m->no_nodes += added;
   FREE(&edge_node_no, "edge_node_no");
   if (m->next != nullptr) renumber_rotor_mesh(m, m->next);
}
