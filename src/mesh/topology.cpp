// mesh/topology.cpp
// Turns meshes as read into the topology the numbering, assembly and field
// evaluation rely on. Edges are found through the edge list of an element
// edge's lower-numbered node, which stays short, so edge creation is linear
// in the number of element edges; records come from the pre-processing
// pools. The flags of a conductor come from the bound material, so the
// materials must be bound before the build.
#include "mesh/topology.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

#include "element/element.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/second_order.h"
#include "mesh/sliding_faces.h"
#include "mesh/surface.h"
#include "mesh/total_potential_region.h"
#include "mesh/tree.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/clock.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/filled_later.h"
#include "utility/linked_list.h"
#include "utility/mark_bytes.h"
#include "utility/ordered_parallel.h"
#include "utility/processor_load.h"

_FFILE *ffile_nonconformal_edges = nullptr;

enum { FEMAP_POST_FORMAT = 5 };

// ---- edges ----------------------------------------------------------------------

// An edge is listed at its lower-numbered end only: the pair's edge is
// looked up there, and the list keeps the edges newest first as the list
// at the other end would.
struct _EDGE_BUILD {
   _LINKED_LIST_WITH_BUFFER *incident;   // per node, the edges whose lower end it is, newest first
   _EDGE *first_edge;
   int edge_no;
};

// The edge from a to b, made when the pair has none; *same is 1 when it
// runs from a to b.
static _EDGE *edge_between(_EDGE_BUILD *b, _NODE *a, _NODE *z, int *same) {
   const int lower = (int)(a < z ? a - nodes : z - nodes);
   for (_LINKABLE *c = get_first(&b->incident->lists[lower]); c != nullptr; c = c->next) {
      _EDGE *e = static_cast<_EDGE *>(c->value);
      if (e->start == a && e->end == z) {
         *same = 1;
         return e;
      }
      if (e->start == z && e->end == a) {
         *same = 0;
         return e;
      }
   }
   _EDGE *e = static_cast<_EDGE *>(get_element_from_blocked_array(edges_block_list, 1));
   e->start = a;
   e->end = z;
   e->number = ++b->edge_no;
   e->next = b->first_edge;
   b->first_edge = e;
   _LINKABLE *cell = get_linkable_from_buffer(b->incident);
   cell->value = e;
   put_n_top(b->incident, cell, lower);
   *same = 1;
   return e;
}

// The edge list of one element from its kind's edge table, with the
// direction bits; a conducting element marks its edges.
template <typename BITS>
static _EDGE **element_edges(_EDGE_BUILD *b, _NODE **element_nodes, int no_element_edges,
                             const int (*edge_nodes)[2], bool conducting, BITS *directions) {
   _EDGE **list = static_cast<_EDGE **>(
       get_element_from_blocked_array(edge_pointers_buffer, no_element_edges));
   *directions = 0;
   for (int j = 0; j < no_element_edges; j++) {
      int same = 0;
      _EDGE *e = edge_between(b, element_nodes[edge_nodes[j][0] - 1],
                              element_nodes[edge_nodes[j][1] - 1], &same);
      list[j] = e;
      if (conducting) e->cnd = 1;
      if (same) *directions |= (BITS)1 << j;
   }
   return list;
}

static bool conducting_material(const _MAT_PROPERTY *m) { return (m->flags & MAT_CONDUCTOR) != 0; }

static bool carries_surface_current(const _S_ELEMENT *s) {
   return s->property == S_IMPEDANCE || s->property == S_THIN_CONDUCTOR;
}

// ---- edges on the team ------------------------------------------------------------
//
// A large mesh's edges are found on the run's threads and come out as the
// one-thread build makes them: an edge is made by the first element edge,
// in element order (the input surface elements after the volume
// elements), that joins its two nodes; it runs from that element edge's
// first node to its second, and the last edge made is edge 1. Each thread
// owns the node pairs whose lower node lies in its range of nodes and walks
// every element edge in order, keeping those it owns, so it meets each of
// its pairs first where the one-thread build makes it. The makers are
// then ranked in element order and the edges laid out in one block by rank.

namespace {
// The element edges of a volume element (items below no_v_elements) or an
// input surface element (the rest).
struct _ITEM_EDGES {
   _NODE           **nodes;
   int               count;
   const int (*ends)[2];
   bool              conducting;
};

// Per element edge slot (the element's first slot plus its local edge):
// the slot that makes its edge, whether it runs as that edge, and (at a
// maker) whether a conductor uses the edge. The arrays are not cleared:
// the threads write every entry they read, and first touch it there.
struct _EDGE_SLOTS {
   _FILLED_LATER_VECTOR<int>        first;   // of each item, and one more past the last
   std::unique_ptr<int[]>           lowest, highest;   // node of each item
   std::unique_ptr<int[]>           maker;   // ~rank of the edge once the makers are ranked
   std::unique_ptr<unsigned char[]> same, conducting;
};
}   // namespace

static bool has_no_edges(const _V_ELEMENT *e) { return Potential_in_reduced_region == 1 && e->rgn != 0; }

static _ITEM_EDGES item_edges(int item) {
   if (item < no_v_elements) {
      const _V_ELEMENT *e = &v_elements[item];
      return {e->nodes, has_no_edges(e) ? 0 : e->type->no_edges, e->type->edge_nodes,
              conducting_material(e->material)};
   }
   const _S_ELEMENT *s = &input_s_elements[item - no_v_elements];
   return {s->nodes, s->type->no_edges, s->type->edge_nodes, carries_surface_current(s)};
}

static int edge_end(const _ITEM_EDGES &item, int j, int end) {
   return (int)(item.nodes[item.ends[j][end] - 1] - nodes);
}

// The lowest and highest node of the items [begin, end): a thread passes
// over the items with no node in its range without reading them.
static void node_spans(int begin, int end, _EDGE_SLOTS *slots) {
   for (int item = begin; item < end; item++) {
      const _ITEM_EDGES edges = item_edges(item);
      int lowest = INT_MAX, highest = -1;
      for (int j = 0; j < edges.count; j++)
         for (int end_of_edge : {0, 1}) {
            const int node = edge_end(edges, j, end_of_edge);
            lowest = std::min(lowest, node);
            highest = std::max(highest, node);
         }
      slots->lowest[(size_t)item] = lowest;
      slots->highest[(size_t)item] = highest;
   }
}

// The makers of the pairs whose lower node is in [lo, hi).
static void find_makers(int lo, int hi, _EDGE_SLOTS *slots) {
   struct _PAIR {
      int upper, maker, from, next;
   };
   std::vector<int>   head((size_t)(hi - lo), -1);
   std::vector<_PAIR> pairs;
   pairs.reserve((size_t)(hi - lo) * 4);
   const int items = (int)slots->first.size() - 1;
   for (int item = 0; item < items; item++) {
      if (slots->highest[(size_t)item] < lo || slots->lowest[(size_t)item] >= hi) continue;
      const _ITEM_EDGES edges = item_edges(item);
      for (int j = 0; j < edges.count; j++) {
         const int a = edge_end(edges, j, 0), z = edge_end(edges, j, 1);
         const int lower = std::min(a, z);
         if (lower < lo || lower >= hi) continue;
         const int slot = slots->first[(size_t)item] + j, upper = std::max(a, z);
         int p = head[(size_t)(lower - lo)];
         while (p >= 0 && pairs[(size_t)p].upper != upper) p = pairs[(size_t)p].next;
         if (p < 0) {
            p = (int)pairs.size();
            pairs.push_back({upper, slot, a, head[(size_t)(lower - lo)]});
            head[(size_t)(lower - lo)] = p;
         }
         const _PAIR &pair = pairs[(size_t)p];
         slots->maker[(size_t)slot] = pair.maker;
         slots->same[(size_t)slot] = pair.from == a;
         if (pair.maker == slot) slots->conducting[(size_t)slot] = edges.conducting;
         else if (edges.conducting) slots->conducting[(size_t)pair.maker] = 1;
      }
   }
}

// The items [begin, end): their makers' edges, ranked from `rank` on, into
// the block (start, end, number, chain, conductor flag).
static void make_ranked_edges(const _EDGE_SLOTS &slots, int begin, int end, int rank, int total,
                              _EDGE *block, int *maker) {
   for (int item = begin; item < end; item++) {
      const _ITEM_EDGES edges = item_edges(item);
      for (int j = 0; j < edges.count; j++) {
         const int slot = slots.first[(size_t)item] + j;
         if (maker[slot] != slot) continue;
         _EDGE *e = &block[rank];
         e->start = nodes + edge_end(edges, j, 0);
         e->end = nodes + edge_end(edges, j, 1);
         e->number = total - rank;
         e->next = rank > 0 ? &block[rank - 1] : nullptr;
         e->cnd = slots.conducting[(size_t)slot];
         maker[slot] = ~rank++;
      }
   }
}

static int makers_in(const _EDGE_SLOTS &slots, int begin, int end) {
   int count = 0;
   for (int s = slots.first[(size_t)begin]; s < slots.first[(size_t)end]; s++)
      count += slots.maker[(size_t)s] == s;
   return count;
}

// The edge lists and direction bits of the items [begin, end).
static void give_edge_lists(const _EDGE_SLOTS &slots, int begin, int end, _EDGE *block,
                            _EDGE **lists) {
   for (int item = begin; item < end; item++) {
      const _ITEM_EDGES edges = item_edges(item);
      if (item < no_v_elements && edges.count == 0) {
         v_elements[item].edges = nullptr;
         continue;
      }
      _EDGE **list = lists + slots.first[(size_t)item];
      uint64_t directions = 0;
      for (int j = 0; j < edges.count; j++) {
         const int slot = slots.first[(size_t)item] + j;
         const int maker = slots.maker[(size_t)slot];
         list[j] = &block[maker < 0 ? ~maker : ~slots.maker[(size_t)maker]];
         if (slots.same[(size_t)slot]) directions |= (uint64_t)1 << j;
      }
      if (item < no_v_elements) {
         v_elements[item].edges = list;
         v_elements[item].directions = directions;
      } else {
         _S_ELEMENT *s = &input_s_elements[item - no_v_elements];
         s->edges = list;
         s->directions = (uint32_t)directions;
      }
   }
}

// Below this many elements one thread builds the edges.
static const int least_elements_for_team = 20000;

// The block the team's build laid the current edges out in.
static struct {
   _EDGE *first = nullptr;
   int    count = 0;
} team_edges;

_EDGE *edges_in_one_block() {
   const int n = team_edges.count;
   if (n == 0 || n != no_edges || edges != team_edges.first + (n - 1)) return nullptr;
   if (n > 1 && edges->next != edges - 1) return nullptr;
   return team_edges.first;
}

int edge_team() { return no_edges >= 100000 ? working_team(std::max(1, numthreads)) : 1; }

static bool define_edges_on_team() {
   const int team = no_v_elements >= least_elements_for_team ? working_team(std::max(1, numthreads)) : 1;
   if (team == 1) return false;
   const int items = no_v_elements + no_input_s_elements;
   _EDGE_SLOTS slots;
   slots.first.resize((size_t)items + 1);
   const long total_slots = team_offsets(
       items, [](int item) { return item_edges(item).count; }, slots.first.data(), team, INT_MAX);
   if (total_slots > INT_MAX || total_slots == 0) return false;
   slots.maker.reset(new int[(size_t)total_slots]);
   slots.same.reset(new unsigned char[(size_t)total_slots]);
   slots.conducting.reset(new unsigned char[(size_t)total_slots]);
   slots.lowest.reset(new int[(size_t)items]);
   slots.highest.reset(new int[(size_t)items]);
   std::vector<int> base((size_t)team + 1, 0);
   const auto items_of = [&](int t) { return (int)((long)items * t / team); };
#pragma omp parallel num_threads(team)
   {
      const int t = omp_get_thread_num();
      node_spans(items_of(t), items_of(t + 1), &slots);
#pragma omp barrier
      find_makers((int)((long)no_nodes * t / team), (int)((long)no_nodes * (t + 1) / team), &slots);
#pragma omp barrier
      base[(size_t)t + 1] = makers_in(slots, items_of(t), items_of(t + 1));
   }
   // The blocks come from the calling thread, between the team's regions:
   // memory a team thread takes goes to an arena of its own, where the
   // run's later requests do not find it once it is freed; and here the
   // team clears them.
   for (int k = 0; k < team; k++) base[(size_t)k + 1] += base[(size_t)k];
   no_edges = base[(size_t)team];
   edges = static_cast<_EDGE *>(get_elements_zeroed_on_threads(edges_block_list, no_edges, team));
   _EDGE **lists = static_cast<_EDGE **>(
       get_elements_zeroed_on_threads(edge_pointers_buffer, (int)total_slots, team));
#pragma omp parallel num_threads(team)
   {
      const int t = omp_get_thread_num();
      make_ranked_edges(slots, items_of(t), items_of(t + 1), base[(size_t)t], no_edges, edges,
                        slots.maker.get());
#pragma omp barrier
      give_edge_lists(slots, items_of(t), items_of(t + 1), edges, lists);
   }
   team_edges.first = edges;
   team_edges.count = no_edges;
   edges = &edges[no_edges - 1];
   return true;
}

void define_edges() {
   team_edges.count = 0;
   if (define_edges_on_team()) return;
   _EDGE_BUILD b = {create_linked_list_with_buffer(no_nodes, sizeof(_LINKABLE), nullptr), nullptr,
                    0};
   for (int k = 0; k < no_v_elements; k++) {
      _V_ELEMENT *e = &v_elements[k];
      if (Potential_in_reduced_region == 1 && e->rgn != 0) {
         e->edges = nullptr;
         continue;
      }
      e->edges = element_edges(&b, e->nodes, e->type->no_edges, e->type->edge_nodes,
                               conducting_material(e->material), &e->directions);
   }
   for (int k = 0; k < no_input_s_elements; k++) {
      _S_ELEMENT *s = &input_s_elements[k];
      s->edges = element_edges(&b, s->nodes, s->type->no_edges, s->type->edge_nodes,
                               carries_surface_current(s), &s->directions);
   }
   edges = b.first_edge;
   no_edges = b.edge_no;
   int number = 0;
   for (_EDGE *e = edges; e != nullptr; e = e->next) e->number = ++number;
   free_linked_list_with_buffer(b.incident);
}

// ---- node, element and edge flags -------------------------------------------------

void define_nodes(_MESHED_MODEL *model) {
   const int team =
       no_v_elements >= least_elements_for_team ? working_team(std::max(1, numthreads)) : 1;
   _MARK_BYTES cnd(no_nodes, team), eps(no_nodes, team), gap(no_nodes, team);
   const bool displacement = runs_with_displacement_currents() != 0;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      const _MAT_PROPERTY *m = e->material;
      for (int i = 0; i < e->type->no_nodes; i++) {
         if (m->sigma != nullptr) cnd.mark(e->nodes[i] - nodes);
         if (displacement && m->eps != nullptr) eps.mark(e->nodes[i] - nodes);
      }
   }
   for (int k = 0; k < no_input_s_elements; k++) {
      const _S_ELEMENT *s = &input_s_elements[k];
      for (int i = 0; i < s->type->no_nodes; i++) {
         if (carries_surface_current(s)) cnd.mark(s->nodes[i] - nodes);
         if (s->property == S_GAP) gap.mark(s->nodes[i] - nodes);
      }
   }
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
   for (int k = 0; k < no_nodes; k++) {
      _NODE *n = &nodes[k];
      n->mesh_index = model->mesh_index;
      n->cnd = cnd.at(k);
      n->gap = gap.at(k);
      n->gap_rim = 0;
      if (eps.at(k)) n->eps = 1;
   }
}

static bool any_edge(const _V_ELEMENT *e, bool (*test)(const _EDGE *)) {
   if (e->edges == nullptr) return false;
   for (int j = 0; j < e->type->no_edges; j++)
      if (test(e->edges[j])) return true;
   return false;
}

// The centres come from one block, in element order, and each thread
// works out its elements' with shape-function scratch of its own.
void define_v_elements(_MESHED_MODEL *model) {
   if (no_v_elements == 0) return;
   double *centres =
       static_cast<double *>(get_element_from_blocked_array(v_element_centers_list, no_v_elements));
   const int team =
       no_v_elements >= least_elements_for_team ? working_team(std::max(1, numthreads)) : 1;
#pragma omp parallel num_threads(team)
   {
      V_ELEMENT_SHAPE_FUNCTION scratch;
#pragma omp for schedule(static)
      for (int k = 0; k < no_v_elements; k++) {
         _V_ELEMENT *e = &v_elements[k];
         e->mesh_index = model->mesh_index;
         e->interface = 0;
         if (Potential_in_reduced_region == 0 && e->rgn != 0)
            e->interface = any_edge(e, [](const _EDGE *g) { return g->int_code != 0; });
         e->sliding = calculation.rotor_motion != 0 &&
                      any_edge(e, [](const _EDGE *g) { return g->slide != 0; });
         e->center = centres + 3 * (size_t)k;
         const double *c = e->type->center;
         global_position_in_v_element_struct(e, c[0], c[1], c[2], e->center, &scratch);
      }
   }
}

template <typename MARK>
static void mark_total_potential_edges(MARK mark, int team) {
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *v = &v_elements[k];
      if (v->rgn != 0 || v->edges == nullptr) continue;
      for (int j = 0; j < v->type->no_edges; j++) mark(v->edges[j]);
   }
   for (int k = 0; k < no_input_s_elements; k++) {
      const _S_ELEMENT *s = &input_s_elements[k];
      if (!carries_surface_current(s) || s->edges == nullptr) continue;
      for (int j = 0; j < s->type->no_edges; j++) mark(s->edges[j]);
   }
}

// On the team when the edges lie in its block, each marked by its place in
// the block. An element edge outside the block (none the build makes)
// sends the whole pass to one thread.
void set_potential_region_on_edges() {
   _EDGE *const block = edges_in_one_block();
   const int team = block != nullptr ? edge_team() : 1;
   if (team > 1) {
      _MARK_BYTES total(no_edges, team);
      std::atomic<bool> outside{false};
      mark_total_potential_edges(
          [&](const _EDGE *e) {
             if (e >= block && e < block + no_edges)
                total.mark(e - block);
             else
                outside.store(true, std::memory_order_relaxed);
          },
          team);
      if (!outside.load()) {
#pragma omp parallel for schedule(static) num_threads(team)
         for (int k = 0; k < no_edges; k++)
            block[k].total = total.at(k);
         return;
      }
   }
   for_every_edge([](_EDGE *e) { e->total = 0; });
   mark_total_potential_edges([](_EDGE *e) { e->total = 1; }, 1);
}

// ---- the build -------------------------------------------------------------------

// The globals of the first pass: everything but the edges and the
// generated surface elements, which the first pass makes.
static void use_mesh_as_read(const _MESHED_MODEL *m) {
   no_nodes = m->no_nodes;
   nodes = m->nodes;
   no_v_elements = m->no_v_elements;
   v_elements = m->v_elements;
   no_input_s_elements = m->no_input_s_elements;
   input_s_elements = m->input_s_elements;
   no_impedance_elements = m->no_impedance_elements;
   no_thin_conductor_elements = m->no_thin_conductor_elements;
   gap_elements = m->gap_elements;
   no_gap_elements = m->no_gap_elements;
}

static void use_mesh(const _MESHED_MODEL *m) {
   use_mesh_as_read(m);
   edges = m->edges;
   no_edges = m->no_edges;
   s_elements = m->s_elements;
   no_s_elements = m->no_s_elements;
}

static void store_edges_and_surfaces(_MESHED_MODEL *m) {
   m->edges = edges;
   m->no_edges = no_edges;
   m->s_elements = s_elements;
   m->no_s_elements = no_s_elements;
}

static void first_pass(_MESHED_MODEL *model) {
   for (_MESHED_MODEL *m = model; m != nullptr; m = m->next) {
      use_mesh_as_read(m);
      extend_total_potential_region();
      define_edges();
      m->edges = edges;
      m->no_edges = no_edges;
      if (order_of_node_shape_functions == 2 && order_of_edge_shape_functions == 1) {
         convert_to_second_order(m);
         use_mesh_as_read(m);   // the node array has grown
      }
      define_nodes(m);
   }
}

// The faces found on the sliding faces join the set's face list when the
// surfaces are built; an empty set finds none.
static void prepare_sliding_faces(_MESHED_MODEL *model, _SLIDING_FACES *faces) {
   if (faces->LINE_INPUT != 0) get_sliding_edge_from_line(model, faces);
   set_sliding_face(faces);
}

static void prepare_nonconformal_faces(_MESHED_MODEL *model) {
   _StopWatch *watch = createStopWatch();
   startWatch(watch);
   if (ffile_nonconformal_edges == nullptr)
      ffile_nonconformal_edges = ffile_create("nonconformal_edges", BINARY_FILE);
   ffile_open(ffile_nonconformal_edges, "w");
   if (apply_nonconformal_mesh == 2) {
      prepare_sliding_faces(model, &nonconformal_faces);
      set_sliding_face_moving_direction_by_edges(&nonconformal_faces);
   }
   stopWatch(watch);
   FILE *check = check_stream();
   if (check != nullptr)
      fprintf(check, "\n*** Time for nonconformal_edges %10.3f (sec)\n\n", getUserTime(watch));
   FREE(&watch, "watch");
}

static void second_pass(_MESHED_MODEL *model, _PROPERTY_MAP *property_map) {
   for (_MESHED_MODEL *m = model; m != nullptr; m = m->next) {
      use_mesh(m);
      define_surface(m, property_map);
      define_v_elements(m);
      set_potential_region_on_edges();
      identify_tree();
      store_edges_and_surfaces(m);
   }
}

void define_mesh(_MESHED_MODEL *model) {
   reset_surface_codes();
   first_pass(model);
   if (calculation.rotor_motion) prepare_sliding_faces(model, &sliding_faces);
   if (apply_nonconformal_mesh != 0) prepare_nonconformal_faces(model);
   if (post_data_file != 0) prepare_output_boundary_surfaces();
   _PROPERTY_MAP property_map;
   second_pass(model, &property_map);
   if (post_data_file != 0) {
      if (post_data_file == FEMAP_POST_FORMAT) femap_output_boundary_surfaces(property_map);
      end_output_boundary_surfaces();
   }
}
