// mesh/gap_processing.cpp
// Splitting a mesh along its gap surfaces. An edge held by two gap surface
// elements (or by one, when the surface ends on a symmetry plane or on an
// impedance surface, which close it) lies inside the gap surface; an edge
// held by one lies on its rim. The nodes of inside edges that are on no rim
// edge are split: the elements touching them are grouped into regions of
// elements connected through nodes and edges that are not split, and each
// region gets its own copy of every split node it uses.
//
// Region numbers are merged by union-find, so a merge costs no rescan of the
// elements already numbered; labels are 32-bit, so a large gap surface
// cannot wrap them.
#include "mesh/gap_processing.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

#include "element/element_types.h"
#include "material/material.h"
#include "mesh/mesh_geometry.h"
#include "mesh/meshed_model.h"
#include "mesh/periodic_faces.h"
#include "mesh/plane.h"
#include "mesh/surface_element.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {

// Region flags of nodes and edges; positive values are region labels.
enum { NO_REGION = 0, SPLIT = -1, RIM = -2 };
enum { MAX_FACE_NODES = 9 };

struct GapWork {
   _MESHED_MODEL   *model;
   // The gap elements by the lowest-addressed corner of their surface
   // element, in gap order: a face meets only the gaps of its own corner.
   std::unordered_map<const _NODE *, std::vector<int>> gaps_at_corner;
   std::vector<int> repeat;          // per edge number - 1: gap surface elements holding it
   std::vector<int> edge_flag;       // per edge number - 1
   std::vector<int> node_flag;       // per node of the mesh's array
   std::vector<int> element_label;   // per volume element: 0, or its region label
   std::vector<int> parent;          // union-find over labels; parent[0] unused
   std::vector<int> stack;           // labelled volume elements in labelling order
};

bool periodic() { return cyclics.count > 0; }

int node_index(const GapWork &w, const _NODE *node) {
   const long k = node - w.model->nodes;
   return k >= 0 && k < w.model->no_nodes ? (int)k : -1;
}

int &flag_of(GapWork &w, const _NODE *node) {
   static int outside = NO_REGION;
   const int k = node_index(w, node);
   if (k < 0) return outside = NO_REGION;   // nodes of other meshes take no part
   return w.node_flag[k];
}

_EDGE *edge_partner(const _EDGE *edge) { return periodic() ? get_cyclic_edge(edge, 0, nullptr) : nullptr; }
_NODE *node_partner(const _NODE *node, int sign) {
   return periodic() ? get_cyclic_node(node, 0, sign) : nullptr;
}

int find_root(GapWork &w, int label) {
   while (w.parent[label] != label) {
      w.parent[label] = w.parent[w.parent[label]];
      label = w.parent[label];
   }
   return label;
}

template <typename VISIT>
void for_each_edge(const _MESHED_MODEL *m, VISIT visit) {
   _EDGE *e = m->edges;
   for (int k = 0; k < m->no_edges && e != nullptr; k++, e = e->next) visit(e);
}

template <typename VISIT>
void for_each_gap_edge(const _MESHED_MODEL *m, VISIT visit) {
   for (int g = 0; g < m->no_gap_elements; g++) {
      const _S_ELEMENT *s = m->gap_elements[g].s_element;
      for (int j = 0; j < s->type->no_edges; j++) visit(s, s->edges[j]);
   }
}

void count_repeats(GapWork &w) {
   for_each_gap_edge(w.model, [&](const _S_ELEMENT *, const _EDGE *e) {
      w.repeat[e->number - 1]++;
      if (const _EDGE *p = edge_partner(e)) w.repeat[p->number - 1]++;
   });
}

// A plane holding the edge but not the gap surface element closes the gap.
bool closed_by_plane(const _PLANES *planes, const _S_ELEMENT *s, const _EDGE *e) {
   const _PLANE *plane = findPlaneWithEdge(planes, e);
   return plane != nullptr && !s_element_on_plane(s, plane);
}

void close_rims_on_boundaries(GapWork &w) {
   const _MESHED_MODEL *m = w.model;
   for_each_gap_edge(m, [&](const _S_ELEMENT *s, const _EDGE *e) {
      if (w.repeat[e->number - 1] != 1) return;
      if (closed_by_plane(Bn0_planes, s, e) || closed_by_plane(Ht0_planes, s, e) ||
          edge_on_s_elements(e, m->input_s_elements, m->no_input_s_elements, S_IMPEDANCE)) {
         w.repeat[e->number - 1]++;
         if (const _EDGE *p = edge_partner(e)) w.repeat[p->number - 1]++;
      }
   });
}

void mark_edge(GapWork &w, _EDGE *e, int mark) {
   w.edge_flag[e->number - 1] = mark;
   flag_of(w, e->start) = mark;
   flag_of(w, e->end) = mark;
}

// Rim marks come second, so a node on both a split and a rim edge stays.
void mark_split_and_rim(GapWork &w) {
   for (int k = 0; k < w.model->no_nodes; k++) w.model->nodes[k].gap_rim = 0;
   for_each_edge(w.model, [&](_EDGE *e) {
      const _EDGE *p = edge_partner(e);
      if (w.repeat[e->number - 1] > 1 || (p != nullptr && w.repeat[p->number - 1] > 1))
         mark_edge(w, e, SPLIT);
   });
   for_each_edge(w.model, [&](_EDGE *e) {
      const _EDGE *p = edge_partner(e);
      if (w.repeat[(p != nullptr ? p : e)->number - 1] != 1) return;
      mark_edge(w, e, RIM);
      e->start->gap_rim = 1;
      e->end->gap_rim = 1;
   });
}

// A split node keeps Bn0 only on a Bn0 plane that the gap surface crosses;
// on a gap surface lying in the plane the copies are free.
void reset_Bn0_of_split_nodes(GapWork &w) {
   _MESHED_MODEL *m = w.model;
   for (int k = 0; k < m->no_nodes; k++)
      if (w.node_flag[k] == SPLIT) m->nodes[k].Bn0 = 0;
   if (Bn0_planes == nullptr) return;
   std::vector<char> on_plane(m->no_nodes);
   for (int p = 0; p < Bn0_planes->no_planes; p++) {
      const _PLANE *plane = &Bn0_planes->planes[p];
      for (int k = 0; k < m->no_nodes; k++)
         on_plane[k] = w.node_flag[k] == SPLIT && node_on_plane(&m->nodes[k], plane);
      for (int g = 0; g < m->no_gap_elements; g++) {
         const _S_ELEMENT *s = m->gap_elements[g].s_element;
         if (!s_element_on_plane(s, plane)) continue;
         for (int i = 0; i < s->type->no_nodes; i++) {
            const int k = node_index(w, s->nodes[i]);
            if (k >= 0) on_plane[k] = 0;
         }
      }
      for (int k = 0; k < m->no_nodes; k++)
         if (on_plane[k]) m->nodes[k].Bn0 = 1;
   }
}

bool touches_split_node(GapWork &w, const _V_ELEMENT *v) {
   for (int i = 0; i < v->type->no_nodes; i++)
      if (flag_of(w, v->nodes[i]) == SPLIT) return true;
   return false;
}

int smallest_label(GapWork &w, const _V_ELEMENT *v, int K) {
   int Q = K;
   for (int i = 0; i < v->type->no_nodes; i++) {
      const int f = flag_of(w, v->nodes[i]);
      if (f > 0) Q = std::min(Q, find_root(w, f));
   }
   if (v->edges != nullptr)
      for (int j = 0; j < v->type->no_edges; j++) {
         const int f = w.edge_flag[v->edges[j]->number - 1];
         if (f > 0) Q = std::min(Q, find_root(w, f));
      }
   return Q;
}

// An unlabelled flag takes Q; a region of a larger label joins Q.
void give_label(GapWork &w, int &flag, int Q) {
   if (flag == NO_REGION) {
      flag = Q;
   } else if (flag > 0) {
      const int root = find_root(w, flag);
      if (root > Q) w.parent[root] = Q;
   }
}

void label_element(GapWork &w, _V_ELEMENT *v, int Q) {
   w.element_label[v - w.model->v_elements] = Q;
   for (int i = 0; i < v->type->no_nodes; i++) {
      give_label(w, flag_of(w, v->nodes[i]), Q);
      if (const _NODE *p = node_partner(v->nodes[i], 1)) give_label(w, flag_of(w, p), Q);
   }
   if (v->edges == nullptr) return;
   for (int j = 0; j < v->type->no_edges; j++) {
      give_label(w, w.edge_flag[v->edges[j]->number - 1], Q);
      if (const _EDGE *p = edge_partner(v->edges[j])) give_label(w, w.edge_flag[p->number - 1], Q);
   }
}

void set_side(_GAP_ELEMENT *g, int side, _V_ELEMENT *v, int face, int orientation, int direction) {
   if (side == 1) {
      g->v_element1 = v;
      g->face1 = (unsigned char)face;
      g->orientation1 = (unsigned char)orientation;
      g->direction1 = (unsigned char)direction;
   } else {
      g->v_element2 = v;
      g->face2 = (unsigned char)face;
      g->orientation2 = (unsigned char)orientation;
      g->direction2 = (unsigned char)direction;
   }
}

const _NODE *lowest_corner(_NODE *const *corners, int n) {
   const _NODE *lowest = corners[0];
   for (int i = 1; i < n; i++)
      if (std::less<const _NODE *>()(corners[i], lowest)) lowest = corners[i];
   return lowest;
}

void index_gaps_by_corner(GapWork &w) {
   for (int g = 0; g < w.model->no_gap_elements; g++) {
      const _S_ELEMENT *s = w.model->gap_elements[g].s_element;
      w.gaps_at_corner[lowest_corner(s->nodes, s->type->no_corners)].push_back(g);
   }
}

// A face met reversed is seen from side 1 of the gap, in the same turn
// from side 2; a mirrored rotation turns the images round. Through
// periodic partners every gap is a candidate.
bool match_face(GapWork &w, _V_ELEMENT *v, int face, _NODE *const *face_nodes,
                const _S_ELEMENT_TYPE *kind, bool through_partners) {
   _MESHED_MODEL   *m = w.model;
   const bool       mirrored = through_partners && cyclics.cyclic[0].type == CYCLIC_ROTATION_MIRROR;
   std::vector<int> all;
   const std::vector<int> *candidates = &all;
   if (through_partners) {
      for (int g = 0; g < m->no_gap_elements; g++) all.push_back(g);
   } else {
      const auto found = w.gaps_at_corner.find(lowest_corner(face_nodes, kind->no_corners));
      if (found == w.gaps_at_corner.end()) return false;
      candidates = &found->second;
   }
   bool found = false;
   for (int g : *candidates) {
      _GAP_ELEMENT *gap = &m->gap_elements[g];
      int           offset = 0;
      const int     turn =
          through_partners
                  ? same_s_element_and_surface_nodes_in_cyclic(gap->s_element, face_nodes, kind, &offset)
                  : same_s_element_and_surface_nodes(gap->s_element, face_nodes, kind, &offset);
      if (turn == 0) continue;
      found = true;
      const bool reversed = turn < 0;
      if (reversed != mirrored) set_side(gap, 1, v, face, offset, mirrored ? 1 : 0);
      else set_side(gap, 2, v, face, offset, mirrored ? 0 : 1);
   }
   return found;
}

void find_gap_faces(GapWork &w, _V_ELEMENT *v) {
   const _V_ELEMENT_TYPE *t = v->type;
   for (int face = 0; face < t->no_faces; face++) {
      const _S_ELEMENT_TYPE *kind = t->s_element_types[face];
      const short           *row = t->outward_surface_nodes[face];
      _NODE                 *face_nodes[MAX_FACE_NODES];
      bool                   inside = true;
      for (int i = 0; i < kind->no_nodes; i++) {
         face_nodes[i] = v->nodes[row[i] - 1];
         if (flag_of(w, face_nodes[i]) >= 0) inside = false;
      }
      if (!inside) continue;
      if (!match_face(w, v, face, face_nodes, kind, false) && periodic())
         match_face(w, v, face, face_nodes, kind, true);
   }
}

void label_regions(GapWork &w) {
   int K = 1;
   w.parent.assign(2, 0);
   w.parent[1] = 1;
   _MESHED_MODEL *m = w.model;
   for (int e = 0; e < m->no_v_elements; e++) {
      _V_ELEMENT *v = &m->v_elements[e];
      if (!touches_split_node(w, v)) continue;
      const int Q = smallest_label(w, v, K);
      label_element(w, v, Q);
      w.stack.push_back(e);
      find_gap_faces(w, v);
      if (Q == K) {
         K++;
         w.parent.push_back(K);
      }
   }
}

// ---- copies of the split nodes ---------------------------------------------------

struct Copies {
   std::vector<std::vector<int>> regions;   // elements per region, most recent first
   std::vector<int>              s_region;  // per input surface element: region index + 1, or 0
   _NODE                        *new_nodes = nullptr;
   _NODE                       **copied = nullptr;
   int                           count = 0;
};

void group_by_region(GapWork &w, Copies *c) {
   std::vector<int> index_of_root(w.parent.size(), -1);
   std::vector<int> roots;
   for (int e : w.stack) roots.push_back(find_root(w, w.element_label[e]));
   std::vector<int> sorted = roots;
   std::sort(sorted.begin(), sorted.end());
   sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
   for (size_t r = 0; r < sorted.size(); r++) index_of_root[sorted[r]] = (int)r;
   c->regions.assign(sorted.size(), {});
   for (size_t k = w.stack.size(); k-- > 0;)
      c->regions[index_of_root[roots[k]]].push_back(w.stack[k]);
   // An impedance or thin-conductor surface through a split node follows the
   // region of its first node that has one.
   const _MESHED_MODEL *m = w.model;
   c->s_region.assign(m->no_input_s_elements, 0);
   for (int k = 0; k < m->no_input_s_elements; k++) {
      const _S_ELEMENT *s = &m->input_s_elements[k];
      if (s->property != S_IMPEDANCE && s->property != S_THIN_CONDUCTOR) continue;
      bool split = false;
      int  first = 0;
      for (int i = 0; i < s->type->no_nodes; i++) {
         const int f = flag_of(w, s->nodes[i]);
         if (f == SPLIT) split = true;
         if (f > 0 && first == 0) first = f;
      }
      if (split && first > 0 && index_of_root[find_root(w, first)] >= 0)
         c->s_region[k] = index_of_root[find_root(w, first)] + 1;
   }
}

void replace_node(_NODE **node_list, int n, const _NODE *old_node, _NODE *new_node) {
   for (int i = 0; i < n; i++)
      if (node_list[i] == old_node) node_list[i] = new_node;
}

// The copy keeps every periodic link of its node but the one of the first
// condition when the partner is copied too: the copies then pair up.
void copy_links(_NODE *copy, const _NODE *node, bool skip_first_condition) {
   copy->cyclic = nullptr;
   if (node->cyclic == nullptr) return;
   for (unsigned k = 0; k < node->cyclic->no_links; k++) {
      const _CYCLIC_LINK &link = node->cyclic->links[k];
      if (skip_first_condition && link.index == 0) continue;
      add_cyclic_node(copy, link.partner.node, &cyclics.cyclic[link.index], (int)link.sign);
   }
}

// Walks the split nodes of one region in the fixed order: partner pairs
// first when periodic, then the rest element by element.
template <typename VISIT>
void walk_region(GapWork &w, const std::vector<int> &elements, std::vector<char> &marked,
                 VISIT visit) {
   auto unmarked_split = [&](const _NODE *n) {
      const int k = node_index(w, n);
      return k >= 0 && w.node_flag[k] == SPLIT && !marked[k];
   };
   if (periodic())
      for (int e : elements) {
         const _V_ELEMENT *v = &w.model->v_elements[e];
         for (int i = 0; i < v->type->no_nodes; i++) {
            _NODE *node = v->nodes[i];
            _NODE *partner = node_partner(node, 2);
            if (partner == nullptr) continue;
            _NODE *partner_copy = nullptr;
            const bool node_split = unmarked_split(node);
            if (node_split) marked[node_index(w, node)] = 1;
            const bool partner_split = unmarked_split(partner);
            if (partner_split) marked[node_index(w, partner)] = 1;
            _NODE *node_copy = node_split ? visit(node, partner_split) : nullptr;
            if (partner_split) partner_copy = visit(partner, node_split);
            if (node_copy != nullptr && partner_copy != nullptr) {
               const int sign = get_cyclic_node(node, 0, 1) == partner ? 1 : 0;
               add_cyclic_node(node_copy, partner_copy, &cyclics.cyclic[0], sign);
               add_cyclic_node(partner_copy, node_copy, &cyclics.cyclic[0], 1 - sign);
            }
         }
      }
   for (int e : elements) {
      const _V_ELEMENT *v = &w.model->v_elements[e];
      for (int i = 0; i < v->type->no_nodes; i++) {
         _NODE *node = v->nodes[i];
         if (!unmarked_split(node)) continue;
         marked[node_index(w, node)] = 1;
         visit(node, false);
      }
   }
}

void count_copies(GapWork &w, Copies *c) {
   std::vector<char> marked(w.model->no_nodes);
   for (const std::vector<int> &elements : c->regions) {
      std::fill(marked.begin(), marked.end(), 0);
      walk_region(w, elements, marked, [&](_NODE *, bool) -> _NODE * {
         c->count++;
         return nullptr;
      });
   }
}

void make_copies(GapWork &w, Copies *c) {
   _MESHED_MODEL *m = w.model;
   c->new_nodes = static_cast<_NODE *>(CALLOC(c->count, sizeof(_NODE), "new_nodes"));
   c->copied = static_cast<_NODE **>(CALLOC(c->count, sizeof(_NODE *), "coincident_nodes"));
   std::vector<char> marked(m->no_nodes);
   int               made = 0;
   for (size_t r = 0; r < c->regions.size(); r++) {
      std::fill(marked.begin(), marked.end(), 0);
      walk_region(w, c->regions[r], marked, [&](_NODE *node, bool partner_copied) {
         _NODE *copy = &c->new_nodes[made];
         c->copied[made++] = node;
         *copy = *node;
         copy->number = ++m->max_node_no;
         copy_links(copy, node, partner_copied);
         for (int e : c->regions[r]) {
            _V_ELEMENT *v = &m->v_elements[e];
            replace_node(v->nodes, v->type->no_nodes, node, copy);
         }
         for (int k = 0; k < m->no_input_s_elements; k++)
            if (c->s_region[k] == (int)r + 1) {
               _S_ELEMENT *s = &m->input_s_elements[k];
               replace_node(s->nodes, s->type->no_nodes, node, copy);
            }
         return copy;
      });
   }
   m->no_coincident_nodes = c->count;
   m->coincident_nodes = c->copied;
   m->new_gap_nodes = c->new_nodes;
}

bool is_copy(const Copies &c, const _NODE *node) {
   return node >= c.new_nodes && node < c.new_nodes + c.count;
}

// A copy is a conductor node only when a conducting element or a conducting
// surface uses it: the other side of the gap may be an insulator.
void set_conductor_marks(const _MESHED_MODEL *m, const Copies &c) {
   for (int k = 0; k < c.count; k++) c.new_nodes[k].cnd = 0;
   for (int e = 0; e < m->no_v_elements; e++) {
      const _V_ELEMENT *v = &m->v_elements[e];
      if (v->material == nullptr || !(v->material->flags & MAT_CONDUCTOR)) continue;
      for (int i = 0; i < v->type->no_nodes; i++)
         if (is_copy(c, v->nodes[i])) v->nodes[i]->cnd = 1;
   }
   for (int k = 0; k < m->no_input_s_elements; k++) {
      const _S_ELEMENT *s = &m->input_s_elements[k];
      if (s->property != S_IMPEDANCE && s->property != S_THIN_CONDUCTOR) continue;
      for (int i = 0; i < s->type->no_nodes; i++)
         if (is_copy(c, s->nodes[i])) s->nodes[i]->cnd = 1;
   }
}

// Side node lists exist only once the dump is read back; a split node of a
// periodic gap face there loses its link.
void unlink_periodic_side_nodes(GapWork &w) {
   if (!periodic()) return;
   for (int g = 0; g < w.model->no_gap_elements; g++) {
      _GAP_ELEMENT     *gap = &w.model->gap_elements[g];
      const _S_ELEMENT *s = gap->s_element;
      bool              all_linked = true;
      for (int i = 0; i < s->type->no_nodes; i++)
         if (node_partner(s->nodes[i], 1) == nullptr) all_linked = false;
      if (!all_linked) continue;
      for (int i = 0; i < s->type->no_nodes; i++) {
         if (flag_of(w, s->nodes[i]) != SPLIT) continue;
         if (gap->nodes1 != nullptr) gap->nodes1[i]->cyclic = nullptr;
         if (gap->nodes2 != nullptr) gap->nodes2[i]->cyclic = nullptr;
      }
   }
}


}  // namespace

void gap_processing(_MESHED_MODEL *model) {
   GapWork w;
   w.model = model;
   w.repeat.assign(model->no_edges, 0);
   w.edge_flag.assign(model->no_edges, NO_REGION);
   w.node_flag.assign(model->no_nodes, NO_REGION);
   w.element_label.assign(model->no_v_elements, 0);
   index_gaps_by_corner(w);
   count_repeats(w);
   close_rims_on_boundaries(w);
   mark_split_and_rim(w);
   reset_Bn0_of_split_nodes(w);
   label_regions(w);
   Copies copies;
   group_by_region(w, &copies);
   count_copies(w, &copies);
   make_copies(w, &copies);
   set_conductor_marks(model, copies);
   unlink_periodic_side_nodes(w);
}

void refuse_gaps_of_rotor_meshes(const _MESHED_MODEL *first) {
   for (const _MESHED_MODEL *m = first->next; m != nullptr; m = m->next) {
      if (m->no_gap_elements == 0) continue;
      char gaps[96];
      snprintf(gaps, sizeof gaps, "gap elements (SMAT_ID %d) in a rotor mesh",
               m->gap_elements[0].s_element->material->id);
      stop_combination(gaps, "MOTION 2");
   }
}

// The sides of a gap are the elements on its faces through the nodes split
// inside it: a gap surface whose every node lies on its rim splits none, so
// that the elements either side share all its nodes and nothing could open
// it. The mesh needs a node inside the surface (one more cell across it).
void refuse_gaps_without_sides(const _MESHED_MODEL *model) {
   for (int g = 0; g < model->no_gap_elements; g++) {
      const _GAP_ELEMENT &gap = model->gap_elements[g];
      if (gap.v_element1 != nullptr || gap.v_element2 != nullptr) continue;
      error_message("**** Gap element No. %d (SMAT_ID %d) has no node inside its gap surface: "
                    "every node lies on the rim, so no element stands on either side ****\n",
                    gap.s_element->number, gap.s_element->material->id);
      EXIT(1);
   }
}
