// mesh/thin_elements.cpp
// The groups are kept as a union-find forest over the edges with, for each
// edge, its sign relative to its parent: a pair asks that the value of its
// second edge be H times that of its first, and joining two groups keeps
// every relation already made, in near-linear time however the pairs come.
// Once the groups are complete they are placed in the order of their first
// edges, which is the order their unknowns take, and the numbering reads
// only arrays as long as the grouped edges and the groups.
#include "mesh/thin_elements.h"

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
#include "utility/blocked_array.h"

namespace {

// Only the membership bits are cleared for every edge: the few edges that
// enter a group get their parent and sign as they enter, and the rest of
// those arrays is never touched.
struct _GROUPS {
   std::vector<uint64_t> member;   // bit e: e is in a group
   // The parent of an edge; a root holds UNPLACED until its group is placed,
   // then -2 - the group's place.
   std::unique_ptr<int[]> parent;
   std::unique_ptr<signed char[]> sign;   // relative to the parent
   static constexpr int UNPLACED = -1;

   explicit _GROUPS(int n)
       : member(((size_t)n + 63) / 64, 0), parent(new int[(size_t)n]),
         sign(new signed char[(size_t)n]) {}
   bool grouped(int e) const { return (member[(size_t)e >> 6] >> (e & 63) & 1u) != 0; }
   void leave(int e) { member[(size_t)e >> 6] &= ~(uint64_t{1} << (e & 63)); }

   // e on its own; its edge record is not read here.
   void enter(int e) {
      member[(size_t)e >> 6] |= uint64_t{1} << (e & 63);
      parent[(size_t)e] = UNPLACED;
      sign[(size_t)e] = 1;
   }

   // Calls visit(e) for every grouped edge, in edge order.
   template <typename VISIT>
   void for_each_grouped(VISIT visit) const {
      for (size_t w = 0; w < member.size(); w++)
         for (uint64_t bits = member[w]; bits != 0; bits &= bits - 1)
            visit((int)(w * 64 + (size_t)__builtin_ctzll(bits)));
   }
   size_t count() const {
      size_t n = 0;
      for (const uint64_t bits : member) n += (size_t)__builtin_popcountll(bits);
      return n;
   }

   // The root of e's group, and e's sign relative to it; e is pointed
   // straight at the root.
   int root(int e, int *s) {
      int r = e, product = 1;
      while (parent[(size_t)r] >= 0) {
         product *= sign[(size_t)r];
         r = parent[(size_t)r];
      }
      *s = product;
      if (r != e && parent[(size_t)e] != r) {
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
   }
};

int edge_index(const _EDGE *e, const _EDGE *edges) { return (int)(e - edges); }

// The lengths come from the element's own corners, as its edges were made
// from them: no edge record is read here.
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

// A grouped edge, with what the numbering needs of it gathered in one
// visit to its record.
struct _MEMBER {
   _POTENTIAL *map;
   int         edge;
   int         group;   // the group's place + 1, negated when the edge's sign is -1
};

// The groups in the order of their first edges, and the grouped edges in
// array order.
struct _PLACED_GROUPS {
   std::vector<_MEMBER> members;
   // Per group: its first edge's sign, 0 when an edge of the group has no
   // edge unknown of its own (the group then makes none).
   std::vector<signed char> first_sign;
};

_PLACED_GROUPS place_groups(const _EDGE *edges, _GROUPS *groups) {
   _PLACED_GROUPS placed;
   placed.members.reserve(groups->count());
   groups->for_each_grouped([&](int e) {
      int s;
      int &slot = groups->parent[(size_t)groups->root(e, &s)];
      if (slot == _GROUPS::UNPLACED) {
         slot = -2 - (int)placed.first_sign.size();
         placed.first_sign.push_back((signed char)s);
      }
      const int place = -2 - slot;
      if (unknown_A_edge(&edges[e]) == 0) placed.first_sign[(size_t)place] = 0;
      placed.members.push_back({edges[e].potential, e, s * (place + 1)});
   });
   return placed;
}

// How many members ahead a map, and then its terms, are asked for before
// they are read: the maps lie scattered through the pools, and each visit
// would otherwise wait for memory.
constexpr size_t AHEAD = 16;
void ask_for_map(const std::vector<_MEMBER> &members, size_t i) {
   if (i + 2 * AHEAD < members.size() && members[i + 2 * AHEAD].map != nullptr)
      __builtin_prefetch(members[i + 2 * AHEAD].map);
   if (i + AHEAD < members.size() && members[i + AHEAD].map != nullptr)
      __builtin_prefetch(members[i + AHEAD].map->variables);
}

// Room for a map grown by one term: the grown runs are carved from whole
// blocks of the pool, taken as they are used up, so no map takes its own
// and the maps need not be visited beforehand to count.
void make_room(const _POTENTIAL *map, _TERM_ROOM *room) {
   const int needed = (map == nullptr ? 0 : map->no_variables) + 1;
   if (room->left < needed)
      *room = reserve_terms(needed > ELEMENTS_PER_BLOCK ? needed : (int)ELEMENTS_PER_BLOCK);
}

// Each group's unknown after last, in the order of the groups, put beside
// the own unknown of each of its edges as an edge term signed relative to
// the group's first edge; the new highest number is returned.
int put_group_terms(const _PLACED_GROUPS &placed, _EDGE *edges, int last) {
   std::vector<int> numbers(placed.first_sign.size(), 0);
   for (size_t g = 0; g < numbers.size(); g++)
      if (placed.first_sign[g] != 0) numbers[g] = ++last;
   _TERM_ROOM room = {nullptr, 0};
   for (size_t i = 0; i < placed.members.size(); i++) {
      ask_for_map(placed.members, i);
      const _MEMBER &m = placed.members[i];
      const size_t   place = (size_t)(m.group < 0 ? -m.group : m.group) - 1;
      if (placed.first_sign[place] == 0) continue;
      const double coefficient = (double)((m.group < 0 ? -1 : 1) * placed.first_sign[place]);
      make_room(m.map, &room);
      _POTENTIAL *map = put_term_in(m.map, {coefficient, numbers[place], A_EDGE},
                                    &total_no_variables, &room);
      if (map != m.map) edges[m.edge].potential = map;
   }
   return last;
}

}  // namespace

int add_unkowns_to_thin_elements(int no_v_elements, _V_ELEMENT *v_elements, int no_edges,
                                 _EDGE *edges, int last) {
   _GROUPS groups(no_edges);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *v = &v_elements[k];
      if (in_mat_property_region(thin_element_region, v->material->id))
         pair_element_edges(v, edges, &groups);
   }
   join_across_first_condition(no_edges, edges, &groups);
   return put_group_terms(place_groups(edges, &groups), edges, last);
}
