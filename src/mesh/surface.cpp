// mesh/surface.cpp
// The surfaces of a mesh. Every element face is visited once: a face on a
// symmetry plane is claimed by the plane, a face met a second time is shared
// by two elements and becomes an interface element when their potential
// regions differ, and a face met once is open. Open faces end on an
// impedance boundary or on the outer boundary, unless another open face
// lies on it face to face (a mesh that is not conforming there, which stops
// the run). Each kind of face marks its nodes and edges, and the faces of
// the boundary-surface post file are collected and written per mesh
// through the post-file writer table.
// Shared faces are found through the open faces of their lowest corner, so
// the pairing is linear in the number of faces, and the corners are shared
// out among the run's threads.
#include "mesh/surface.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "element/element_types.h"
#include "io/ZDLHDF5.h"
#include "io/file_type.h"
#include "mesh/impedance_boundary.h"
#include "mesh/interior_faces.h"
#include "mesh/meshed_model.h"
#include "mesh/nonconformal_edges.h"
#include "mesh/periodic_faces.h"
#include "mesh/plane.h"
#include "mesh/sliding_faces.h"
#include "mesh/surface_element.h"
#include "mesh/topology.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/filled_later.h"
#include "utility/linked_list.h"
#include "utility/mark_bytes.h"
#include "utility/ordered_parallel.h"
#include "utility/processor_load.h"

_S_ELEMENT *boundary_elements = nullptr;
int no_boundary_elements = 0;

enum { BOUNDARY_SURFACE_FILE = 3 };   // the post-file kind of the file header
enum { FEMAP_FORMAT = 5, MERIX_FORMAT = 6 };
enum { FAR_BOUNDARY_TERMS = 2, OPEN_FACES_AS_ELEMENTS = 3 };

// What a face is, added to the code base of its mesh.
enum {
   CODE_HT0 = 1,
   CODE_BN0 = 2,
   CODE_OUTER = 3,
   CODE_SLIDING = 11,
   CODE_NONCONFORMAL = 31,
   CODE_IMPEDANCE = 4,
   CODE_FAR_BOUNDARY = 5,
};
enum { CODES_PER_MESH = 100 };

// The code base of the mesh being built and the running number of the
// boundary-surface elements: both go on from mesh to mesh.
static int boundary_id = 0;
static int no_boundary_surfaces = 0;

void reset_surface_codes() {
   boundary_id = 0;
   no_boundary_surfaces = 0;
}

namespace {

enum { MAX_FACE_NODES = 9, MAX_FACE_EDGES = 12 };

struct _SURFACE_BUILD {
   _BLOCKED_ARRAY_LIST      *face_pool;    // open faces and boundary copies
   _LINKED_LIST_WITH_BUFFER *node_faces;   // per node, the open faces whose lowest corner it is
   _FACE                    *open;         // open faces, newest first
   _FACE                    *boundary;     // boundary-surface copies, newest first
   unsigned                  mesh_index;
};

// ---- flags ----------------------------------------------------------------------

// The node loops of a large mesh run on the team: each node is its own.
int node_team() { return no_nodes >= 100000 ? working_team(std::max(1, numthreads)) : 1; }

void clear_surface_flags() {
#pragma omp parallel for schedule(static) num_threads(node_team())
   for (int k = 0; k < no_nodes; k++) {
      _NODE *n = &nodes[k];
      n->slide = n->nonconformal = 0;
      n->Bn0 = n->Ht0 = n->bnd = n->int_code = 0;
   }
   for_every_edge([](_EDGE *e) {
      e->Bn0 = e->bnd = e->int_code = 0;
      e->slide = e->nonconformal = 0;
   });
}

// A flag setter over the face's nodes and edges as read outward.
template <typename NODE_MARK, typename EDGE_MARK>
void mark_face(const _V_ELEMENT *element, int face, NODE_MARK &&mark_node, EDGE_MARK &&mark_edge) {
   _NODE *face_nodes[MAX_FACE_NODES];
   const _S_ELEMENT_TYPE *kind = set_surface_nodes(element, face, 0, FACE_OUTWARD, face_nodes);
   for (int i = 0; i < kind->no_nodes; i++) mark_node(face_nodes[i]);
   _EDGE *face_edges[MAX_FACE_EDGES];
   const int no_face_edges = get_surface_edges(element, face, FACE_OUTWARD, face_edges);
   for (int i = 0; i < no_face_edges; i++) mark_edge(face_edges[i]);
}

template <typename NODE_MARK, typename EDGE_MARK>
void mark_s_element(const _S_ELEMENT *s, NODE_MARK &&mark_node, EDGE_MARK &&mark_edge) {
   for (int i = 0; i < s->type->no_nodes; i++) mark_node(s->nodes[i]);
   if (s->edges == nullptr) return;
   for (int i = 0; i < s->type->no_edges; i++) mark_edge(s->edges[i]);
}

// ---- faces ------------------------------------------------------------------------

// Face `face` of the element, as read outward, unlisted.
void set_face(_FACE *f, _V_ELEMENT *element, int face, int code, unsigned mesh_index) {
   *f = _FACE{};
   f->kind = set_surface_vertecs(element, face, 0, FACE_OUTWARD, f->corners);
   f->element = element;
   f->face_index = face;
   f->code = code;
   f->mesh_index = mesh_index;
}

_FACE *new_face(_SURFACE_BUILD *b, _V_ELEMENT *element, int face, int code) {
   _FACE *f = static_cast<_FACE *>(get_element_from_blocked_array(b->face_pool, 1));
   set_face(f, element, face, code, b->mesh_index);
   return f;
}

void add_boundary_copy(_SURFACE_BUILD *b, _V_ELEMENT *element, int face, int code) {
   _FACE *f = new_face(b, element, face, boundary_id + code);
   f->next = b->boundary;
   b->boundary = f;
}

// An open face is listed at its lowest-numbered corner only: a face that
// closes it has the same corners, so it looks there, and the list holds
// the faces in the order they opened as a list at any other corner would.
int lowest_corner(_NODE *const *corners, int n) {
   int lowest = (int)(corners[0] - nodes);
   for (int i = 1; i < n; i++) lowest = std::min(lowest, (int)(corners[i] - nodes));
   return lowest;
}

void open_face(_SURFACE_BUILD *b, _V_ELEMENT *element, int face) {
   _FACE *f = new_face(b, element, face, 0);
   f->next = b->open;
   if (b->open != nullptr) b->open->previous = f;
   b->open = f;
   _LINKABLE *cell = get_linkable_from_buffer(b->node_faces);
   cell->value = f;
   put_n_top(b->node_faces, cell, lowest_corner(f->corners, f->kind->no_corners));
}

void close_face(_SURFACE_BUILD *b, _FACE *f) {
   if (f->previous != nullptr) f->previous->next = f->next;
   else b->open = f->next;
   if (f->next != nullptr) f->next->previous = f->previous;
   remove_n_linkable(b->node_faces, f, lowest_corner(f->corners, f->kind->no_corners));
}

// ---- generated surface elements -----------------------------------------------------

_S_ELEMENT *new_s_element(const _V_ELEMENT *element, int face, FACE_DIRECTION direction) {
   if (s_elements_block_list == nullptr)
      s_elements_block_list = create_blocked_array_list((int)sizeof(_S_ELEMENT));
   _S_ELEMENT *s =
       static_cast<_S_ELEMENT *>(get_element_from_blocked_array(s_elements_block_list, 1));
   *s = make_s_element(element, face, direction, 1);
   return s;
}

// An interface element: its code is the reduced region across it, and goes
// to its nodes and edges.
void make_interface_element(const _V_ELEMENT *element, int face, FACE_DIRECTION direction,
                            int code) {
   _S_ELEMENT *s = new_s_element(element, face, direction);
   s->number = ++no_s_elements;
   set_material_code(s, code);
   s->next = s_elements;
   s_elements = s;
   mark_s_element(
       s, [&](_NODE *n) { n->int_code = (unsigned char)code; },
       [&](_EDGE *e) { e->int_code = (unsigned char)code; });
}

void make_far_boundary_element(const _V_ELEMENT *element, int face) {
   _S_ELEMENT *s = new_s_element(element, face, FACE_OUTWARD);
   s->number = ++no_boundary_elements;
   s->next = boundary_elements;
   boundary_elements = s;
   mark_s_element(s, [](_NODE *n) { n->bnd = 1; }, [](_EDGE *e) { e->bnd = 1; });
}

// ---- the face rules ---------------------------------------------------------------

// A face on a symmetry plane, a sliding face or a non-conformal surface
// belongs to that surface and is never matched: which one, and its number
// for the sliding and non-conformal ones. Reads only, so any thread asks.
struct _CLAIM {
   int code, surface;
};

_CLAIM claim_of(_NODE *const *corners, int c) {
   if (surface_nodes_on_planes(corners, c, Ht0_planes) != nullptr) return {CODE_HT0, 0};
   if (surface_nodes_on_planes(corners, c, Bn0_planes) != nullptr) return {CODE_BN0, 0};
   if (calculation.rotor_motion != 0) {
      const int slide = on_sliding_faces(&sliding_faces, corners, c);
      if (slide != 0) return {CODE_SLIDING, slide};
   } else if (apply_nonconformal_mesh == 2) {
      // Both sides of a non-conformal surface close on it: their edges are
      // bound to the face's own unknowns, not to each other.
      const int surface = on_sliding_faces(&nonconformal_faces, corners, c);
      if (surface != 0) return {CODE_NONCONFORMAL, surface};
   }
   return {0, 0};
}

_CLAIM claim_of_face(const _V_ELEMENT *element, int face) {
   _NODE *corners[4];
   const _S_ELEMENT_TYPE *kind = set_surface_vertecs(element, face, 0, FACE_OUTWARD, corners);
   return claim_of(corners, kind->no_corners);
}

void take_claimed_face(_SURFACE_BUILD *b, _V_ELEMENT *element, int face, _CLAIM claim) {
   const int surface = claim.surface;
   switch (claim.code) {
      case CODE_HT0: mark_face(element, face, [](_NODE *n) { n->Ht0 = 1; }, [](_EDGE *) {}); break;
      case CODE_BN0:
         mark_face(element, face, [](_NODE *n) { n->Bn0 = 1; }, [](_EDGE *e) { e->Bn0 = 1; });
         break;
      case CODE_SLIDING:
         mark_face(element, face, [surface](_NODE *n) { n->slide = surface; },
                   [surface](_EDGE *e) { e->slide = surface; });
         break;
      default:
         mark_face(element, face, [surface](_NODE *n) { n->nonconformal = surface; },
                   [surface](_EDGE *e) { e->nonconformal = surface; });
         break;
   }
   add_boundary_copy(b, element, face, claim.code);
}

// ---- matching the faces ---------------------------------------------------------
//
// Which face closes which is settled for every face before any is built.
// A face and the face that closes it share their corners, so the faces are
// dealt by their lowest corner: each thread takes a range of corners and
// walks all faces in element order, pairing those of its corners as one
// walk would have (a face closes the newest open face of its lowest corner
// that it meets face to face). The faces of different corners never meet,
// so the pairs are those of one walk whatever the team. The build then
// replays the decisions in element order: only the faces left open and the
// pairs across potential regions make anything.

// What the walk decided for a face; a face that closes an earlier face of
// another potential region keeps that face's index in the element above
// the kind.
enum : unsigned char {
   FACE_CLAIMED,        // by a plane or a sliding or non-conformal surface
   FACE_STAYS_OPEN,     // open when the walk ends
   FACE_CLOSED_LATER,   // open until a later face closes it
   FACE_PAIRED,         // closes an earlier face of its own potential region
   FACE_ACROSS,         // closes an earlier face of another potential region
   FACE_KIND_BITS = 3,
};

// The element of the face that a face closes across potential regions.
struct _ACROSS {
   int slot, element;
};

// Per face slot (an element's faces follow its first slot): its lowest
// corner (-1 when claimed) and the decision, and the pairs across regions
// in slot order. The per-element and per-slot arrays are written whole on
// the team right after they are sized.
struct _FACE_MATCHES {
   _FILLED_LATER_VECTOR<int>           first;   // per element, then the slot count
   _FILLED_LATER_VECTOR<int>           lowest;
   _FILLED_LATER_VECTOR<unsigned char> decision;
   std::vector<_ACROSS>                across;
};

// Below this many faces the team costs more than the walk.
const int least_faces_for_team = 1 << 15;

// Each element's first slot; the count of all.
int number_face_slots(_FACE_MATCHES *m, int team) {
   m->first.resize((size_t)no_v_elements + 1);
   return (int)team_offsets(
       no_v_elements, [](int k) { return v_elements[k].type->no_faces; }, m->first.data(), team,
       INT_MAX);
}

void look_at_faces(_FACE_MATCHES *m, int slots, int team) {
   m->lowest.resize((size_t)slots);
   m->decision.resize((size_t)slots);
#pragma omp parallel for schedule(dynamic, 4096) num_threads(team) if (team > 1)
   for (int k = 0; k < no_v_elements; k++)
      for (int face = 0; face < v_elements[k].type->no_faces; face++) {
         _NODE *corners[4];
         const _S_ELEMENT_TYPE *kind =
             set_surface_vertecs(&v_elements[k], face, 0, FACE_OUTWARD, corners);
         const int c = kind->no_corners;
         const size_t slot = (size_t)(m->first[(size_t)k] + face);
         const bool claimed = claim_of(corners, c).code != 0;
         m->lowest[slot] = claimed ? -1 : lowest_corner(corners, c);
         m->decision[slot] = claimed ? FACE_CLAIMED : FACE_STAYS_OPEN;
      }
}

// The open faces of one thread's corners, newest first at each corner;
// the entries of closed faces are taken again. An entry keeps only a print
// of its corners: the walk passes over the faces of other corner sets on
// the print alone and rebuilds the shape of a face whose print matches to
// judge it, so an entry stays small while the walk reads many.
struct _OPEN_AT_CORNERS {
   struct _ENTRY {
      int      next, element, face;
      uint64_t print;
   };
   std::vector<int>    head;   // per corner of the range, -1 when none is open
   std::vector<_ENTRY> entries;
   int                 free = -1;

   int taken_entry() {
      if (free < 0) {
         entries.emplace_back();
         return (int)entries.size() - 1;
      }
      const int at = free;
      free = entries[(size_t)at].next;
      return at;
   }
};

// The same for every order of the same corners (and the same count), so
// two faces that close each other always share it; faces of other corners
// seldom do, and those are told apart by their shapes.
uint64_t corner_print(_NODE *const *corners, int c) {
   uint64_t sum = 0, mix = 0;
   for (int j = 0; j < c; j++) {
      const uint64_t node = (uint64_t)reinterpret_cast<uintptr_t>(corners[j]);
      sum += node;
      mix ^= node * 0x9E3779B97F4A7C15ull;
   }
   return (sum << 32) ^ mix ^ (uint64_t)c;
}

// A face slot and its element.
struct _SLOT_AT {
   int slot, element;
};

// The corners of thread t of T: those c with c T / corners == t, so that
// a corner's thread follows from the corner alone.
int first_corner_of(int t, int T, long corners) { return (int)((t * corners + T - 1) / T); }
int thread_of_corner(int corner, int T, long corners) { return (int)((long)corner * T / corners); }

// The open faces' slots dealt to the threads of a team by their lowest
// corner, each thread's in slot order: counted per run of slots, the runs'
// shares placed in run order. Without it every thread would read every
// slot to find the few of its own corners.
struct _SLOTS_BY_THREAD {
   std::vector<long>     counts;   // per run and thread, then the offsets
   std::vector<long>     start;    // per thread, and the end
   // Left unset until the threads place their shares: their pages are
   // then first touched on the team.
   std::unique_ptr<_SLOT_AT[]> slots;
};

// Each run's count for each thread turned into where the run's share for
// that thread starts: the threads' lists one after the other, each made of
// the runs' shares in run order.
void place_shares(_SLOTS_BY_THREAD *d, int T) {
   long at = 0;
   for (int to = 0; to < T; to++) {
      d->start[(size_t)to] = at;
      for (int run = 0; run < T; run++) {
         long &count = d->counts[(size_t)run * T + to];
         const long n = count;
         count = at;
         at += n;
      }
   }
   d->start[(size_t)T] = at;
   d->slots.reset(new _SLOT_AT[(size_t)at]);
}

// Called by every thread of the team; thread t deals the slots of the
// t-th run of elements.
void deal_slots(const _FACE_MATCHES &m, long corners, _SLOTS_BY_THREAD *d) {
   const int t = omp_get_thread_num(), T = omp_get_num_threads();
   const int first = (int)((long)no_v_elements * t / T),
             end = (int)((long)no_v_elements * (t + 1) / T);
#pragma omp single
   {
      d->counts.assign((size_t)T * T, 0);
      d->start.assign((size_t)T + 1, 0);
   }
   long *mine = &d->counts[(size_t)t * T];
   for (int slot = m.first[(size_t)first]; slot < m.first[(size_t)end]; slot++)
      if (m.lowest[(size_t)slot] >= 0) mine[thread_of_corner(m.lowest[(size_t)slot], T, corners)]++;
#pragma omp barrier
#pragma omp single
   place_shares(d, T);
   for (int k = first; k < end; k++)
      for (int slot = m.first[(size_t)k]; slot < m.first[(size_t)k + 1]; slot++)
         if (m.lowest[(size_t)slot] >= 0)
            d->slots[(size_t)mine[thread_of_corner(m.lowest[(size_t)slot], T, corners)]++] = {slot, k};
#pragma omp barrier
}

// The walk over the faces `each_slot` gives, in slot order, whose lowest
// corner lies in [first, end); the pairs across regions go to `across`.
template <typename EACH_SLOT>
void pair_faces_of_corners(_FACE_MATCHES *m, int first, int end, EACH_SLOT each_slot,
                           std::vector<_ACROSS> *across) {
   _OPEN_AT_CORNERS open;
   open.head.assign((size_t)(end - first), -1);
   each_slot([&](int slot, int k) {
      const int corner = m->lowest[(size_t)slot];
      const int face = slot - m->first[(size_t)k];
      _NODE *corners[4];
      const _S_ELEMENT_TYPE *kind =
          set_surface_vertecs(&v_elements[k], face, 0, FACE_OUTWARD, corners);
      const uint64_t print = corner_print(corners, kind->no_corners);
      const auto closes = [&](const _OPEN_AT_CORNERS::_ENTRY &e) {
         if (e.print != print) return false;
         _FACE shape;
         shape.kind = set_surface_vertecs(&v_elements[e.element], e.face, 0, FACE_OUTWARD,
                                          shape.corners);
         return face_coinside(corners, kind, &shape) != 0;
      };
      int *link = &open.head[(size_t)(corner - first)];
      while (*link >= 0 && !closes(open.entries[(size_t)*link]))
         link = &open.entries[(size_t)*link].next;
      if (*link < 0) {   // opens: listed first at its corner
         const int at = open.taken_entry();
         open.entries[(size_t)at] = {open.head[(size_t)(corner - first)], k, face, print};
         open.head[(size_t)(corner - first)] = at;
         return;
      }
      const int closed = *link;
      const _OPEN_AT_CORNERS::_ENTRY &c = open.entries[(size_t)closed];
      *link = c.next;
      m->decision[(size_t)(m->first[(size_t)c.element] + c.face)] = FACE_CLOSED_LATER;
      if (v_elements[k].rgn == v_elements[c.element].rgn) {
         m->decision[(size_t)slot] = FACE_PAIRED;
      } else {
         m->decision[(size_t)slot] = (unsigned char)(FACE_ACROSS | c.face << FACE_KIND_BITS);
         across->push_back({slot, c.element});
      }
      open.entries[(size_t)closed].next = open.free;
      open.free = closed;
   });
}

// Every open face, in slot order, for a walk on one thread.
void pair_all_faces(_FACE_MATCHES *m, std::vector<_ACROSS> *across) {
   pair_faces_of_corners(
       m, 0, std::max(no_nodes, 1),
       [m](auto visit) {
          for (int k = 0; k < no_v_elements; k++)
             for (int slot = m->first[(size_t)k]; slot < m->first[(size_t)k + 1]; slot++)
                if (m->lowest[(size_t)slot] >= 0) visit(slot, k);
       },
       across);
}

void match_faces(_FACE_MATCHES *m) {
   // Every element kind has four faces at least.
   const bool large = 4l * no_v_elements >= least_faces_for_team;
   const int team = large ? working_team(std::max(1, numthreads)) : 1;
   const int slots = number_face_slots(m, team);
   look_at_faces(m, slots, team);
   if (team == 1) return pair_all_faces(m, &m->across);
   std::vector<std::vector<_ACROSS>> across((size_t)team);
   _SLOTS_BY_THREAD dealt;
#pragma omp parallel num_threads(team)
   {
      const int t = omp_get_thread_num(), T = omp_get_num_threads();
      const long corners = std::max(no_nodes, 1);
      deal_slots(*m, corners, &dealt);
      const _SLOT_AT *from = dealt.slots.get() + dealt.start[(size_t)t],
                     *to = dealt.slots.get() + dealt.start[(size_t)t + 1];
      pair_faces_of_corners(
          m, first_corner_of(t, T, corners), first_corner_of(t + 1, T, corners),
          [from, to](auto visit) {
             for (const _SLOT_AT *s = from; s < to; s++) visit(s->slot, s->element);
          },
          &across[(size_t)t]);
   }
   for (const std::vector<_ACROSS> &part : across)
      m->across.insert(m->across.end(), part.begin(), part.end());
   std::sort(m->across.begin(), m->across.end(),
             [](const _ACROSS &a, const _ACROSS &b) { return a.slot < b.slot; });
}

// A shared face between two potential regions becomes an element on the
// total side when there is one, outward from it.
void make_interface_between(_V_ELEMENT *element, int face, _V_ELEMENT *other, int other_face) {
   const int R = element->rgn, S = other->rgn;
   if (R == 0) make_interface_element(element, face, FACE_OUTWARD, S);
   else make_interface_element(other, other_face, FACE_OUTWARD, R);
}

// The decisions in element order: the claimed faces taken by their
// surfaces, the faces left open listed (newest first) at their lowest
// corner, the interface elements made where their face closes.
// Whether any face of element k makes something in the replay.
bool replays(const _FACE_MATCHES &m, int k) {
   for (int slot = m.first[(size_t)k]; slot < m.first[(size_t)k + 1]; slot++) {
      const int kind = m.decision[(size_t)slot] & ((1 << FACE_KIND_BITS) - 1);
      if (kind == FACE_CLAIMED || kind == FACE_STAYS_OPEN || kind == FACE_ACROSS) return true;
   }
   return false;
}

// The elements the replay visits, in element order: found on the team,
// each thread a run of elements, the runs joined in order. Most faces of
// a mesh close one another and make nothing.
std::vector<int> elements_to_replay(const _FACE_MATCHES &m) {
   const int slots = m.first[(size_t)no_v_elements];
   const int team = slots >= least_faces_for_team ? working_team(std::max(1, numthreads)) : 1;
   std::vector<std::vector<int>> runs((size_t)team);
#pragma omp parallel num_threads(team)
   {
      const int t = omp_get_thread_num();
      const int first = (int)((long)no_v_elements * t / team),
                end = (int)((long)no_v_elements * (t + 1) / team);
      for (int k = first; k < end; k++)
         if (replays(m, k)) runs[(size_t)t].push_back(k);
   }
   std::vector<int> elements;
   for (const std::vector<int> &run : runs) elements.insert(elements.end(), run.begin(), run.end());
   return elements;
}

void build_matched_faces(_SURFACE_BUILD *b, const _FACE_MATCHES &m) {
   std::vector<_ACROSS>::const_iterator next_across = m.across.begin();
   for (int k : elements_to_replay(m)) {
      _V_ELEMENT *element = &v_elements[k];
      for (int face = 0; face < element->type->no_faces; face++) {
         const unsigned char decision = m.decision[(size_t)(m.first[(size_t)k] + face)];
         const int kind = decision & ((1 << FACE_KIND_BITS) - 1);
         if (kind == FACE_CLAIMED) {
            take_claimed_face(b, element, face, claim_of_face(element, face));
         } else if (kind == FACE_STAYS_OPEN) {
            open_face(b, element, face);
         } else if (kind == FACE_ACROSS) {
            make_interface_between(element, face, &v_elements[next_across->element],
                                   decision >> FACE_KIND_BITS);
            ++next_across;
         }
      }
   }
}

// Open faces that an impedance element covers in the opposite order belong
// to the conductor behind them; in a reduced region they also carry the
// region's code on an inward element.
void close_impedance_faces(_SURFACE_BUILD *b) {
   _FACE *f = b->open;
   while (f != nullptr) {
      _FACE *next = f->next;
      if (on_impedance_boundary(f)) {
         add_boundary_copy(b, f->element, f->face_index, CODE_IMPEDANCE);
         const int N = f->element->rgn;
         if (N != 0) make_interface_element(f->element, f->face_index, FACE_INWARD, N);
         close_face(b, f);
      }
      f = next;
   }
}

// Below this many outer faces one thread closes them.
const long least_outer_faces_for_team = 1 << 14;

// The outer faces of a large mesh, where they make no elements: their
// boundary copies in one block, listed as one thread lists them (the last
// face first), and their nodes and edges marked, on the team. The edges
// are marked by their place in the team's edge block; an edge outside it
// (none the build makes) is marked afterwards on one thread.
bool close_outer_faces_on_team(_SURFACE_BUILD *b) {
   if (far_boundary_condition == FAR_BOUNDARY_TERMS ||
       far_boundary_condition == OPEN_FACES_AS_ELEMENTS)
      return false;
   _EDGE *const block = edges_in_one_block();
   std::vector<const _FACE *> open;
   for (const _FACE *f = b->open; f != nullptr; f = f->next) open.push_back(f);
   const long n = (long)open.size();
   if (block == nullptr || n < least_outer_faces_for_team) return false;
   const int team = working_team(std::max(1, numthreads));
   _FACE *copies = static_cast<_FACE *>(get_elements_zeroed_on_threads(b->face_pool, (int)n, team));
   _MARK_BYTES node_marks(no_nodes, team), edge_marks(no_edges, team);
   std::atomic<bool> outside{false};
#pragma omp parallel for schedule(static) num_threads(team)
   for (long k = 0; k < n; k++) {
      const _FACE *f = open[(size_t)k];
      set_face(&copies[k], f->element, f->face_index, boundary_id + CODE_OUTER, b->mesh_index);
      copies[k].next = k > 0 ? &copies[k - 1] : b->boundary;
      mark_face(
          f->element, f->face_index, [&](const _NODE *node) { node_marks.mark(node - nodes); },
          [&](const _EDGE *e) {
             if (e >= block && e < block + no_edges) edge_marks.mark(e - block);
             else outside.store(true, std::memory_order_relaxed);
          });
   }
   b->boundary = &copies[n - 1];
#pragma omp parallel num_threads(team)
   {
#pragma omp for schedule(static) nowait
      for (int k = 0; k < no_nodes; k++)
         if (node_marks.at(k)) nodes[k].bnd = 1;
#pragma omp for schedule(static)
      for (int k = 0; k < no_edges; k++)
         if (edge_marks.at(k)) block[k].bnd = 1;
   }
   if (outside.load())
      for (const _FACE *f : open)
         mark_face(f->element, f->face_index, [](_NODE *) {}, [](_EDGE *e) { e->bnd = 1; });
   return true;
}

void close_outer_faces(_SURFACE_BUILD *b) {
   if (close_outer_faces_on_team(b)) return;
   for (_FACE *f = b->open; f != nullptr; f = f->next) {
      _V_ELEMENT *element = f->element;
      const int face = f->face_index;
      if (far_boundary_condition == FAR_BOUNDARY_TERMS) {
         add_boundary_copy(b, element, face, CODE_FAR_BOUNDARY);
         make_far_boundary_element(element, face);
         continue;
      }
      add_boundary_copy(b, element, face, CODE_OUTER);
      mark_face(element, face, [](_NODE *n) { n->bnd = 1; }, [](_EDGE *e) { e->bnd = 1; });
      if (far_boundary_condition == OPEN_FACES_AS_ELEMENTS && element->rgn == 0)
         make_interface_element(element, face, FACE_OUTWARD, 1);
   }
}

// An edge is fixed by an A0 line only when both its ends lie on the line;
// its start is tested first, and its end only when the start is on it.
void fix_edges_on_A0_lines() {
   for (int l = 0; l < no_A_fixed_lines; l++) {
      const LINE *line = &A_fixed_lines[l];
      _EDGE *e = edges;
      for (int k = 0; k < no_edges && e != nullptr; k++, e = e->next) {
         if (!node_on_line(e->start, line, 0)) continue;
         e->start->Bn0 = 1;
         if (!node_on_line(e->end, line, 0)) continue;
         e->end->Bn0 = 1;
         e->Bn0 = 1;
      }
   }
}

// A face left open on a sliding face's surface lies where the base line
// does not reach: taken as outer boundary, it would cut the gap there.
void stop_on_faces_beyond_base_lines(const _FACE *open) {
   if (calculation.rotor_motion == 0) return;
   for (const _FACE *f = open; f != nullptr; f = f->next) {
      const int face = on_sliding_face_surface(&sliding_faces, f->corners, f->kind->no_corners);
      if (face == 0) continue;
      error_message("*** sliding face %d: its base line does not cover its surface. Job is "
                    "stopped.\n",
                    face);
      EXIT(1);
   }
}

// A quadrilateral met by two triangles is an inner face. Where potential
// regions meet on it the interface element goes on the total side, as on a
// shared face: on the quadrilateral, or on both triangles. The diagonal
// lies on the interface too: the reduced side must see its source part.
void make_quad_triangle_interface(const _QUAD_ON_TRIANGLES &m) {
   const int G = m.quad->element->rgn, H = m.first->element->rgn, R = m.second->element->rgn;
   if (G == H || G == R) return;
   if (G == 0) {
      make_interface_element(m.quad->element, m.quad->face_index, FACE_OUTWARD, H);
      nonconformal_edge_relation(m).diagonal->int_code = (unsigned char)H;
      return;
   }
   make_interface_element(m.first->element, m.first->face_index, FACE_OUTWARD, G);
   make_interface_element(m.second->element, m.second->face_index, FACE_OUTWARD, G);
}

// Without the ties these faces would close as outer boundary and cut the
// model in two along the interface.
void join_quads_to_triangles(_SURFACE_BUILD *b) {
   const std::vector<_QUAD_ON_TRIANGLES> matches = quads_on_triangles(b->open);
   if (apply_nonconformal_mesh == 0) {
      if (matches.empty()) return;
      error_message("*** %d quadrilateral faces lie on triangle faces: set QUAD_TRI to 1. Job "
                    "stops.\n",
                    (int)matches.size());
      EXIT(1);
   }
   find_nonconformal_edges(matches, ffile_nonconformal_edges);
   for (const _QUAD_ON_TRIANGLES &m : matches) {
      make_quad_triangle_interface(m);
      close_face(b, m.quad);
      close_face(b, m.first);
      close_face(b, m.second);
   }
}

// The conditions run in their order; a condition with a mesh number holds
// only in that mesh (numbered from 1).
void pair_periodic_faces(_SURFACE_BUILD *b) {
#pragma omp parallel for schedule(static) num_threads(node_team())
   for (int k = 0; k < no_nodes; k++) nodes[k].cyclic = nullptr;
   for_every_edge([](_EDGE *e) { e->cyclic = nullptr; });
   for (int c = 0; c < cyclics.count; c++) {
      const _CYCLIC *condition = &cyclics.cyclic[c];
      if (condition->mesh_no != 0 && condition->mesh_no != (int)b->mesh_index + 1) continue;
      find_periodic_faces(condition, &b->open, &b->boundary, boundary_id);
   }
}

// ---- the boundary-surface block ------------------------------------------------------

_S_ELEMENT_TYPE *post_kind(const _FACE *f) {
   if (f->kind->no_corners == 3) return TRIANGLE_N3E3;
   if (f->kind->no_corners == 4) return QUAD_N4E4;
   return f->kind;
}

void write_boundary_surfaces(const _FACE *list, _PROPERTY_MAP *property_map) {
   FILE *stream = ffile_post_b_surf->stream;
   int *marks = int_allocate((unsigned long)(no_nodes > 0 ? no_nodes : 1), "output_nodes");
   int no_faces = 0;
   for (const _FACE *f = list; f != nullptr; f = f->next, no_faces++)
      for (int i = 0; i < f->kind->no_corners; i++) marks[f->corners[i] - nodes] = 1;
   int no_marked = 0;
   for (int k = 0; k < no_nodes; k++) no_marked += marks[k];
   if (post_data_file == MERIX_FORMAT) MERIX_write_model_control_data(stream, no_marked, no_faces);
   if (post_data_file == HDF5_POST_FORMAT) set_HDF5Mesh("boundary_surface", no_marked, no_faces);
   output_file_type.write_node_header(stream);
   for (int k = 0; k < no_nodes; k++) {
      if (!marks[k]) continue;
      double xyz[3] = {nodes[k].x, nodes[k].y, nodes[k].z};
      output_file_type.write_node(stream, nodes[k].number, xyz);
   }
   output_file_type.write_terminator(stream);
   output_file_type.write_v_element_header(stream);
   for (const _FACE *f = list; f != nullptr; f = f->next) {
      int corner_numbers[4];
      for (int i = 0; i < f->kind->no_corners; i++) corner_numbers[i] = f->corners[i]->number;
      output_file_type.write_s_element(stream, ++no_boundary_surfaces, post_kind(f),
                                       corner_numbers, f->code);
      (*property_map)[f->code] = 2;
   }
   output_file_type.write_terminator(stream);
   FREE(&marks, "output_nodes");
}

}  // namespace

void define_surface(_MESHED_MODEL *model, _PROPERTY_MAP *property_map) {
   _SURFACE_BUILD b = {create_blocked_array_list((int)sizeof(_FACE)),
                       create_linked_list_with_buffer(no_nodes > 0 ? no_nodes : 1,
                                                      (int)sizeof(_LINKABLE), nullptr),
                       nullptr, nullptr, model->mesh_index};
   no_s_elements = 0;
   s_elements = nullptr;
   clear_surface_flags();
   {
      _FACE_MATCHES matches;
      match_faces(&matches);
      build_matched_faces(&b, matches);
   }
   if (no_impedance_elements != 0) {
      index_impedance_elements();
      close_impedance_faces(&b);
      free_impedance_index();
   }
   pair_periodic_faces(&b);
   join_quads_to_triangles(&b);
   stop_on_unmatched_interior_faces(b.open);
   stop_on_faces_beyond_base_lines(b.open);
   close_outer_faces(&b);
   fix_edges_on_A0_lines();
   if (post_data_file != 0) write_boundary_surfaces(b.boundary, property_map);
   boundary_id += CODES_PER_MESH;
   free_linked_list_with_buffer(b.node_faces);
   free_blocked_array_list(&b.face_pool);
}

void set_s_region(_MESHED_MODEL *model) {
   nodes = model->nodes;
   no_nodes = model->no_nodes;
   int no_impedance = 0, no_thin_conductor = 0, no_gap = 0;
   for (int k = 0; k < model->no_input_s_elements; k++) {
      const int property = model->input_s_elements[k].property;
      no_impedance += property == S_IMPEDANCE;
      no_thin_conductor += property == S_THIN_CONDUCTOR;
      no_gap += property == S_GAP;
   }
   model->no_impedance_elements = no_impedance;
   model->no_thin_conductor_elements = no_thin_conductor;
   model->no_gap_elements = no_gap;
   model->gap_elements = nullptr;
   if (no_gap == 0) return;
   model->gap_elements =
       (_GAP_ELEMENT *)CALLOC(no_gap, sizeof(_GAP_ELEMENT), "gap_elements->elements");
   int g = 0;
   for (int k = 0; k < model->no_input_s_elements; k++)
      if (model->input_s_elements[k].property == S_GAP)
         model->gap_elements[g++].s_element = &model->input_s_elements[k];
}

void prepare_output_boundary_surfaces() {
   FILE *stream = ffile_open(ffile_post_b_surf, "w");
   output_file_type.write_file_header(stream, BOUNDARY_SURFACE_FILE);
}

void femap_output_property_data(FILE *stream, const _PROPERTY_MAP &property_map) {
   FEMAP_write_Properties(stream, property_map);
}

void femap_output_boundary_surfaces(const _PROPERTY_MAP &property_map) {
   femap_output_property_data(ffile_post_b_surf->stream, property_map);
}

void end_output_boundary_surfaces() {
   output_file_type.file_terminator(ffile_post_b_surf);
   ffile_close(ffile_post_b_surf);
}
