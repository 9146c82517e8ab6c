// mesh/surface_element.cpp
// Surface elements on the faces of volume elements and the corner
// comparisons between faces. A face is read through its element kind's face
// tables: node entries name element nodes from 1, edge entries element edges
// from 1, negative where the element edge runs against the face edge.
#include "mesh/surface_element.h"

#include <cstdlib>

#include "element/element_types.h"
#include "mesh/meshed_model.h"
#include "utility/blocked_array.h"

namespace {

// Upper bounds for the shared slots below and for the corner arrays that the comparisons keep on
// the stack. A surface kind with more nodes or edges needs them raised first.
enum { MAX_FACE_NODES = 9, MAX_FACE_EDGES = 12 };

// FACE_OUTWARD picks the outward table and any other value the inward one. The entries count from
// 1, so callers subtract 1 before indexing the element's nodes.
const short *node_row(const _V_ELEMENT *element, int face, FACE_DIRECTION direction) {
   const _V_ELEMENT_TYPE *t = element->type;
   return (direction == FACE_OUTWARD ? t->outward_surface_nodes : t->inward_surface_nodes)[face];
}

const short *edge_row(const _V_ELEMENT *element, int face, FACE_DIRECTION direction) {
   const _V_ELEMENT_TYPE *t = element->type;
   return (direction == FACE_OUTWARD ? t->outward_surface_edges : t->inward_surface_edges)[face];
}

// The slots of make_s_element without allocation.
_NODE *shared_nodes[MAX_FACE_NODES];
_EDGE *shared_edges[MAX_FACE_EDGES];

// Takes n consecutive pointer slots as one array. The pool is passed by address because the first
// request creates it and must leave it in the caller's global list.
template <typename T>
T **from_pool(_BLOCKED_ARRAY_LIST **pool, int n) {
   if (*pool == nullptr) *pool = create_blocked_array_list((int)sizeof(T *));
   return static_cast<T **>(get_element_from_blocked_array(*pool, n));
}

// Whether corner k of a is corner (i + step * k) mod n of b for every k.
bool follows(_NODE *const *a, _NODE *const *b, int n, int i, int step) {
   // The remainder is taken twice because i - k can be negative, and % keeps the sign in C++. With
   // n = 4, i = 1, step = -1 and k = 3 the index is -2, which becomes -2, then 2, and so names
   // corner 2.
   for (int k = 0; k < n; k++)
      if (a[k] != b[((i + step * k) % n + n) % n]) return false;
   return true;
}

// Nodes are matched by address, not by position, so two nodes at the same point count as different
// corners.
int corner_index(_NODE *node, _NODE *const *corners, int n) {
   for (int i = 0; i < n; i++)
      if (corners[i] == node) return i;
   return -1;
}

}  // namespace

_S_ELEMENT make_s_element(const _V_ELEMENT *element, int face, FACE_DIRECTION direction,
                          int allocate) {
   _S_ELEMENT s = {};
   s.type = element->type->s_element_types[face];
   const int no_face_nodes = s.type->no_nodes, no_face_edges = s.type->no_edges;
   s.nodes = allocate ? from_pool<_NODE>(&s_element_nodes_list, no_face_nodes) : shared_nodes;
   const short *nodes_of_face = node_row(element, face, direction);
   for (int i = 0; i < no_face_nodes; i++) s.nodes[i] = element->nodes[nodes_of_face[i] - 1];
   // The edge list stays null and the direction bits 0, from the zeroed record.
   if (element->edges == nullptr) return s;
   s.edges = allocate ? from_pool<_EDGE>(&s_element_edges_list, no_face_edges) : shared_edges;
   const short *edges_of_face = edge_row(element, face, direction);
   for (int i = 0; i < no_face_edges; i++) {
      // The sign carries the direction and the size the edge number, so an entry of -3 means
      // element edge index 2 run backwards.
      const int c = edges_of_face[i], local = std::abs(c) - 1;
      s.edges[i] = element->edges[local];
      // The element's own direction of the edge is flipped when the table entry is negative.
      // Direction 1 with entry -3 gives 0: the face edge runs against its edge. Two reversals
      // cancel and give 1.
      const unsigned bit = (unsigned)edge_direction(element, local) ^ (c < 0 ? 1u : 0u);
      // Bit i belongs to face edge i, so a set bit for edge 2 adds 4 to the mask.
      s.directions |= (uint32_t)bit << i;
   }
   return s;
}

// Unlike make_s_element, this takes an edge list whatever the volume element holds, and it fills
// neither list: the caller must enter the nodes, edges and directions.
_S_ELEMENT *allocate_s_element(_S_ELEMENT_TYPE *kind) {
   if (s_elements_block_list == nullptr)
      s_elements_block_list = create_blocked_array_list((int)sizeof(_S_ELEMENT));
   _S_ELEMENT *s =
       static_cast<_S_ELEMENT *>(get_element_from_blocked_array(s_elements_block_list, 1));
   s->type = kind;
   s->nodes = from_pool<_NODE>(&s_element_nodes_list, kind->no_nodes);
   s->edges = from_pool<_EDGE>(&s_element_edges_list, kind->no_edges);
   return s;
}

static _S_ELEMENT_TYPE *read_face_nodes(const _V_ELEMENT *element, int face, int start,
                                        FACE_DIRECTION direction, _NODE **out, bool corners_only) {
   _S_ELEMENT_TYPE *kind = element->type->s_element_types[face];
   // n is both the number of nodes read and the length of the wrap. Reading only the corners
   // relies on the face tables listing corners before other nodes.
   const int n = corners_only ? kind->no_corners : kind->no_nodes;
   const short *row = node_row(element, face, direction);
   // With four corners and start 2 the table positions read are 2, 3, 0, 1. The caller's array
   // must have room for n nodes.
   for (int i = 0; i < n; i++) out[i] = element->nodes[row[(start + i) % n] - 1];
   return kind;
}

_S_ELEMENT_TYPE *set_surface_nodes(const _V_ELEMENT *element, int face, int start,
                                   FACE_DIRECTION direction, _NODE **out) {
   return read_face_nodes(element, face, start, direction, out, false);
}

_S_ELEMENT_TYPE *set_surface_vertecs(const _V_ELEMENT *element, int face, int start,
                                     FACE_DIRECTION direction, _NODE **out) {
   return read_face_nodes(element, face, start, direction, out, true);
}

int get_surface_edges_with_directions(const _V_ELEMENT *element, int face,
                                      FACE_DIRECTION direction, _EDGE **out, int *signs) {
   // Neither output array is touched here, so callers must go by the returned count.
   if (element->edges == nullptr) return 0;
   const int n = element->type->s_element_types[face]->no_edges;
   const short *row = edge_row(element, face, direction);
   for (int i = 0; i < n; i++) {
      const int c = row[i], local = std::abs(c) - 1;
      out[i] = element->edges[local];
      // The sign is +1 when the element's direction and the table's sign agree, including when
      // both are reversed. This is the same rule as the direction bit in make_s_element, where +1
      // corresponds to a set bit.
      if (signs != nullptr) signs[i] = (edge_direction(element, local) == 1) == (c > 0) ? 1 : -1;
   }
   return n;
}

int get_surface_edges(const _V_ELEMENT *element, int face, FACE_DIRECTION direction,
                      _EDGE **out) {
   return get_surface_edges_with_directions(element, face, direction, out, nullptr);
}

// Only the numbers of corners are compared, not the kinds, so faces with different midside nodes
// can still match. The step is -1 because neighbours list a shared face in opposite orders: A, B,
// C, D matches a face listed A, D, C, B.
int face_coinside(_NODE *const *nodes, const _S_ELEMENT_TYPE *kind, const _FACE *face) {
   const int n = face->kind->no_corners;
   if (kind->no_corners != n) return 0;
   const int i = corner_index(nodes[0], face->corners, n);
   return i >= 0 && follows(nodes, face->corners, n, i, -1) ? 1 : 0;
}

int same_surface_verteces(_NODE *const *nodes_a, const _S_ELEMENT_TYPE *kind_a,
                          _NODE *const *nodes_b, const _S_ELEMENT_TYPE *kind_b, int *offset) {
   // Kinds are compared by address, so both sides must point to the same kind record. On this and
   // every other return of 0 the offset keeps its old value.
   if (kind_a != kind_b) return 0;
   const int n = kind_a->no_corners;
   const int i = corner_index(nodes_a[0], nodes_b, n);
   if (i < 0) return 0;
   if (follows(nodes_a, nodes_b, n, i, 1)) {
      *offset = i;
      return 1;
   }
   // For a = A, B, C, D and b = D, C, B, A, the first corner of a is found at i = 3. Stepping
   // backwards through b then matches, and the offset becomes 4 - 3 = 1. The case i = 0 is kept
   // apart so that the offset stays below n.
   if (follows(nodes_a, nodes_b, n, i, -1)) {
      *offset = i == 0 ? 0 : n - i;
      return -1;
   }
   return 0;
}

// Opposite orders give -1 in the corner comparison and count here as not coinciding.
int s_element_coinside(const _S_ELEMENT *a, const _S_ELEMENT *b) {
   int offset = 0;
   return same_surface_verteces(a->nodes, a->type, b->nodes, b->type, &offset) == 1 ? 1 : 0;
}

// The direction matters: an element that matches the face read one way does not match it read in
// the opposite order.
int s_element_coinside_with_v_element_surface(const _S_ELEMENT *element_s,
                                              const _V_ELEMENT *element_v, int face,
                                              FACE_DIRECTION direction) {
   _NODE *corners[MAX_FACE_NODES];
   _S_ELEMENT_TYPE *kind = set_surface_vertecs(element_v, face, 0, direction, corners);
   int offset = 0;
   return same_surface_verteces(element_s->nodes, element_s->type, corners, kind, &offset) == 1
              ? 1
              : 0;
}

int same_s_element_and_surface_nodes(const _S_ELEMENT *element_s, _NODE *const *nodes,
                                     const _S_ELEMENT_TYPE *kind, int *offset) {
   return same_surface_verteces(element_s->nodes, element_s->type, nodes, kind, offset);
}

int same_s_element_and_surface_nodes_in_cyclic(const _S_ELEMENT *element_s, _NODE *const *nodes,
                                               const _S_ELEMENT_TYPE *kind, int *offset) {
   // The images go into a local array, so the element keeps its own nodes while the comparison
   // sees the shifted face.
   _NODE *images[MAX_FACE_NODES];
   for (int k = 0; k < element_s->type->no_corners; k++) {
      images[k] = get_cyclic_node(element_s->nodes[k], 0, 1);
      if (images[k] == nullptr) return 0;
   }
   return same_surface_verteces(images, element_s->type, nodes, kind, offset);
}
