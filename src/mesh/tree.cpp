// mesh/tree.cpp
// The tree gauge of the current mesh, built by union-find over the node
// positions. The edges are taken in the fixed order (fixed edges first, then
// the conductor pass and the rest along the chain, newest edge first); an
// edge enters exactly when its nodes lie in different components, so the
// tree is the same as that of relabelling every node on each union, at a
// near-linear cost instead of one pass over all nodes per tree edge.
// Periodic partners start in one component before any edge is taken, and
// linked (source) edges never enter the tree, so no tree path runs from a
// source node to its own image.
#include "mesh/tree.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "element/element.h"
#include "mesh/meshed_model.h"
#include "mesh/sliding_faces.h"
#include "mesh/topology.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {

struct _COMPONENTS {
   int *parent;   // by node position; a root is its own parent
};

int root_of(_COMPONENTS *c, int k) {
   while (c->parent[k] != k) {
      c->parent[k] = c->parent[c->parent[k]];   // halve the path as we go
      k = c->parent[k];
   }
   return k;
}

// Joins the components of the edge's nodes; false when already one.
bool join(_COMPONENTS *c, const _EDGE *edge) {
   const int a = root_of(c, (int)(edge->start - nodes));
   const int b = root_of(c, (int)(edge->end - nodes));
   if (a == b) return false;
   c->parent[b] = a;
   return true;
}

double axis_weight(const _EDGE *edge, int axis) {
   const double d[3] = {edge->end->x - edge->start->x, edge->end->y - edge->start->y,
                        edge->end->z - edge->start->z};
   return d[axis - 1] * d[axis - 1] / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// A tied diagonal takes its value from its neighbours: it is never 0. The
// edges on a non-conformal surface take theirs from the surface's
// unknowns, and both sides must see the same gauge there: a tree through
// a node of the surface on each side would fix each side's gauge on its own
// and leave the surface's unknowns no field that suits both. So no tree
// edge touches such a node.
bool bound_elsewhere(const _EDGE *edge) {
   return edge->cyclic != nullptr || edge->nonconformal_edge != 0 || edge->nonconformal != 0 ||
          edge->start->nonconformal != 0 || edge->end->nonconformal != 0;
}

// A zero-length edge has a NaN weight and so never passes.
bool may_enter(const _EDGE *edge) {
   if (bound_elsewhere(edge)) return false;
   if (gauge_of_tree_edges >= 1 && gauge_of_tree_edges <= 3)
      return axis_weight(edge, gauge_of_tree_edges) >= AXIS_TREE_WEIGHT;
   return true;
}

// In node order, every node linked to node j (either way) takes the label
// j holds at that moment. That overwrites single labels and is no union (a
// node relabelled later leaves the nodes that took its old label behind),
// so it runs on plain labels first; the first node of each label then
// becomes the root of that label's nodes. Labels only move between linked
// nodes, so every other node keeps its own and is left alone.
void start_with_periodic_partners(_COMPONENTS *c) {
   int             *label = c->parent;   // still each node's own position
   std::vector<int> linked;
   for (int j = 0; j < no_nodes; j++) {
      const _CYCLIC_LINKS *record = nodes[j].cyclic;
      if (record == nullptr) continue;
      linked.push_back(j);
      for (unsigned k = 0; k < record->no_links; k++) {
         const int partner = (int)(record->links[k].partner.node - nodes);
         if (partner < 0 || partner >= no_nodes) continue;   // links stay within a mesh
         label[partner] = label[j];
         linked.push_back(partner);
      }
   }
   std::sort(linked.begin(), linked.end());
   linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
   std::unordered_map<int, int> root_of_label;
   for (int k : linked)   // label[k] is read before its slot is written
      c->parent[k] = root_of_label.emplace(label[k], k).first->second;
}

template <typename TEST>
void join_fixed(_COMPONENTS *c, TEST &&fixed) {
   for (_EDGE *e = edges; e != nullptr; e = e->next)
      if (fixed(e)) join(c, e);
}

void tree_over_surface_elements(_COMPONENTS *c) {
   _S_ELEMENT *s = s_elements;
   for (int k = 0; k < no_s_elements && s != nullptr; k++, s = s->next) {
      if (s->edges == nullptr) continue;
      for (int j = 0; j < s->type->no_edges; j++) {
         _EDGE *e = s->edges[j];
         if (!bound_elsewhere(e) && join(c, e)) e->tree = 1;
      }
   }
}

bool held_like_a_conductor(const _EDGE *edge) {
   return edge->cnd != 0 || carries_displacement_current(edge);
}

// The conductors (and dielectrics with displacement currents) first: each
// connected one is then one component, so the tree outside them gauges
// only what has no field of its own.
void tree_over_all_edges(_COMPONENTS *c) {
   for (int conductor = 1; conductor >= 0; conductor--)
      for (_EDGE *e = edges; e != nullptr; e = e->next)
         if (held_like_a_conductor(e) == (conductor == 1) && may_enter(e) && join(c, e))
            e->tree = 1;
}

}  // namespace

bool carries_displacement_current(const _EDGE *edge) {
   return runs_with_displacement_currents() != 0 && edge->start->eps != 0 && edge->end->eps != 0;
}

void identify_tree() {
   for_every_edge([](_EDGE *e) { e->tree = 0; });
   if (gauge_of_tree_edges == NO_TREE) return;
   if (gauge_of_tree_edges == SLIDING_FACE_TREE) {
      tree_by_sliding_face();
      return;
   }
   _COMPONENTS c;
   c.parent = int_allocate(no_nodes > 0 ? no_nodes : 1, "p_id");
   for (int k = 0; k < no_nodes; k++) c.parent[k] = k;
   start_with_periodic_partners(&c);
   join_fixed(&c, [](const _EDGE *e) { return e->Bn0 != 0; });
   if (far_boundary_condition != 1) join_fixed(&c, [](const _EDGE *e) { return e->bnd != 0; });
   if (gauge_of_tree_edges == SURFACE_TREE) tree_over_surface_elements(&c);
   else tree_over_all_edges(&c);
   FREE(&c.parent, "p_id");
}
