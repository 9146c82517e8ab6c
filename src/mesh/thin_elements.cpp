// mesh/thin_elements.cpp
// The groups are kept as a union-find forest over the edges with, for each
// edge, its sign relative to its parent: a pair asks that the value of its
// second edge be H times that of its first, and joining two groups keeps
// every relation already made, in near-linear time however the pairs come.
#include "mesh/thin_elements.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "element/element_types.h"
#include "material/material.h"
#include "material/thin_element_region.h"
#include "mesh/meshed_model.h"
#include "mesh/periodic_faces.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/unknown_numbering.h"
#include "settings/boundary_conditions.h"

namespace {

constexpr int DISSOLVED = INT_MIN;

// Only the membership bits are cleared for every edge: the few edges that
// enter a group get their parent, sign and unknown as they enter, and the
// rest of those arrays is never touched.
struct _GROUPS {
   const _EDGE *edges;
   std::vector<uint64_t> member;   // bit e: e is in a group
   std::unique_ptr<int[]> parent;
   std::unique_ptr<signed char[]> sign;   // relative to the parent
   // Per root: DISSOLVED when an edge of the group has no edge unknown of
   // its own (the group then makes none), else 0 until the group's first
   // edge takes the unknown, then the unknown times that edge's sign.
   std::unique_ptr<int[]> unknown;

   _GROUPS(int n, const _EDGE *all)
       : edges(all), member(((size_t)n + 63) / 64, 0), parent(new int[(size_t)n]),
         sign(new signed char[(size_t)n]), unknown(new int[(size_t)n]) {}
   bool grouped(int e) const { return (member[(size_t)e >> 6] >> (e & 63) & 1u) != 0; }
   void leave(int e) { member[(size_t)e >> 6] &= ~(uint64_t{1} << (e & 63)); }

   // e on its own; its edge record is at hand, so what the numbering needs
   // of it is taken now.
   void enter(int e) {
      member[(size_t)e >> 6] |= uint64_t{1} << (e & 63);
      parent[(size_t)e] = e;
      sign[(size_t)e] = 1;
      unknown[(size_t)e] = unknown_A_edge(&edges[e]) == 0 ? DISSOLVED : 0;
   }

   // Calls number(e) for every grouped edge, in edge order.
   template <typename NUMBER>
   void for_each_grouped(NUMBER number) const {
      for (size_t w = 0; w < member.size(); w++)
         for (uint64_t bits = member[w]; bits != 0; bits &= bits - 1)
            number((int)(w * 64 + (size_t)__builtin_ctzll(bits)));
   }

   // The root of e's group, and e's sign relative to it; paths are halved.
   int root(int e, int *s) {
      int r = e, product = 1;
      while (parent[(size_t)r] != r) {
         product *= sign[(size_t)r];
         r = parent[(size_t)r];
      }
      *s = product;
      // compress: point e straight at the root with its whole sign
      if (parent[(size_t)e] != r) {
         parent[(size_t)e] = r;
         sign[(size_t)e] = (signed char)product;
      }
      return r;
   }

   // value(b) = h value(a).
   void join(int a, int b, int h) {
      if (!grouped(a)) enter(a);
      if (!grouped(b)) enter(b);
      int sa, sb;
      const int ra = root(a, &sa), rb = root(b, &sb);
      if (ra == rb) return;
      // value(b) = sb value(rb) must be h sa value(ra): hang rb under ra.
      parent[(size_t)rb] = ra;
      sign[(size_t)rb] = (signed char)(h * sa * sb);
      if (unknown[(size_t)rb] == DISSOLVED) unknown[(size_t)ra] = DISSOLVED;
   }
};

int edge_index(const _EDGE *e, const _EDGE *edges) { return (int)(e - edges); }

// The lengths come from the element's own corners, as its edges were made
// from them: the edge records are read only for the edges that pair.
void pair_element_edges(const _V_ELEMENT *v, const _EDGE *edges, _GROUPS *groups) {
   const _V_ELEMENT_TYPE *kind = v->type;
   if (kind->no_long_edge_pairs == 0 || v->edges == nullptr) return;
   double lengths[12];
   for (int j = 0; j < kind->no_edges && j < 12; j++) {
      const _NODE *a = v->nodes[kind->edge_nodes[j][0] - 1], *b = v->nodes[kind->edge_nodes[j][1] - 1];
      const double dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
      lengths[j] = std::sqrt(dx * dx + dy * dy + dz * dz);   // the three-way hypot is slow
   }
   for (int t = 0; t < kind->no_long_edge_pairs; t++) {
      int a = 0, b = 0;
      const int sign = kind->long_edge_pair(lengths, t, &a, &b);
      if (sign == 0) continue;
      const int sa = edge_direction(v, a) ? 1 : -1, sb = edge_direction(v, b) ? 1 : -1;
      groups->join(edge_index(v->edges[a], edges), edge_index(v->edges[b], edges), sign * sa * sb);
   }
}

// The edges of every group named in marked return to no group.
void dissolve(const std::vector<char> &marked, int no_edges, _GROUPS *groups) {
   std::vector<int> roots((size_t)no_edges, -1);
   for (int e = 0; e < no_edges; e++) {
      int s;
      if (groups->grouped(e)) roots[(size_t)e] = groups->root(e, &s);
   }
   for (int e = 0; e < no_edges; e++)
      if (roots[(size_t)e] >= 0 && marked[(size_t)roots[(size_t)e]]) groups->leave(e);
}

// The factor from an edge's value to its image's under the first periodic
// condition, 0 when the edge has no image there.
int factor_to_image(const _EDGE *edge, const _EDGE *edges, int *image) {
   int orientation = 1;
   const _EDGE *partner = get_cyclic_edge(edge, 0, &orientation);
   if (partner == nullptr) return 0;
   *image = edge_index(partner, edges);
   return cyclics.cyclic[0].symmetricity == 1 ? -orientation : orientation;
}

// A group reaches across the faces of the first periodic condition: an
// edge's image takes the edge's group value times the factor between them,
// so the two sides keep the periodic relation with the group unknown too.
// Under an anti-periodic condition a group already holding an edge and its
// image could not keep the sign, and makes no unknown.
void join_across_first_condition(int no_edges, _EDGE *edges, _GROUPS *groups) {
   if (cyclics.count == 0) return;
   if (cyclics.cyclic[0].symmetricity == 1) {
      std::vector<char> marked((size_t)no_edges, 0);
      for (int e = 0; e < no_edges; e++) {
         int image = -1, s, t;
         if (factor_to_image(&edges[e], edges, &image) == 0 || !groups->grouped(e) ||
             !groups->grouped(image))
            continue;
         const int r = groups->root(e, &s);
         if (r == groups->root(image, &t)) marked[(size_t)r] = 1;
      }
      dissolve(marked, no_edges, groups);
   }
   for (int e = 0; e < no_edges; e++) {
      int image = -1;
      const int factor = factor_to_image(&edges[e], edges, &image);
      if (factor != 0 && (groups->grouped(e) || groups->grouped(image)))
         groups->join(e, image, factor);
   }
}

// The terms a map gains with a group term: none into a free slot, else its
// run copied one term longer.
int terms_to_grow(const _POTENTIAL *map) {
   const int n = map == nullptr ? 0 : map->no_variables;
   for (int v = 0; v < n; v++)
      if (map->variables[v].type == FREE_SLOT) return 0;
   return n + 1;
}

// Room for the terms every grouped edge's map may gain, taken in one run.
_TERM_ROOM room_for_group_terms(const _GROUPS &groups, const _EDGE *edges) {
   long long terms = 0;
   groups.for_each_grouped([&](int e) { terms += terms_to_grow(edges[e].potential); });
   return reserve_terms(terms > INT_MAX ? 0 : (int)terms);
}

}  // namespace

int add_unkowns_to_thin_elements(int no_v_elements, _V_ELEMENT *v_elements, int no_edges,
                                 _EDGE *edges, int last) {
   _GROUPS groups(no_edges, edges);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *v = &v_elements[k];
      if (in_mat_property_region(thin_element_region, v->material->id))
         pair_element_edges(v, edges, &groups);
   }
   join_across_first_condition(no_edges, edges, &groups);
   _TERM_ROOM room = room_for_group_terms(groups, edges);
   groups.for_each_grouped([&](int e) {
      int s;
      int &unknown = groups.unknown[(size_t)groups.root(e, &s)];
      if (unknown == DISSOLVED) return;
      if (unknown == 0) unknown = s * ++last;
      const int first_sign = unknown < 0 ? -1 : 1;
      // the group's unknown beside the edge's own, as an edge term
      _EDGE *edge = &edges[e];
      edge->potential = put_term_in(edge->potential,
                                    {(double)(s * first_sign), unknown * first_sign, A_EDGE},
                                    &total_no_variables, &room);
   });
   return last;
}
