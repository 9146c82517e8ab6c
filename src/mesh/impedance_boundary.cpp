// mesh/impedance_boundary.cpp
// Whether an open face lies on a surface-impedance boundary: an impedance
// element of the current mesh's input covers it with its corners in the
// opposite cyclic order to the face's outward order, so that the element's
// normal points into the conductor. An element listing the corners the
// other way round does not claim the face.
//
// A covering element's first node is one of the face's corners, so while
// the surface build asks face after face the impedance elements are kept in
// chains by their first node and only those of the face's corners are
// compared; without the chains every element is compared.
#include "mesh/impedance_boundary.h"

#include <cstdint>

#include "element/element.h"
#include "mesh/surface_element.h"
#include "model/meshed_model.h"
#include "utility/allocate.h"

// Per node, 1 + the first impedance element starting there (0: none); per
// element, 1 + the next one starting at the same node.
static int *chain_head = nullptr;
static int *chain_next = nullptr;

static int covers(const _S_ELEMENT *s, const _FACE *face) {
   return s->property == S_IMPEDANCE && face_coinside(s->nodes, s->type, face);
}

void index_impedance_elements() {
   free_impedance_index();
   chain_head = int_allocate(no_nodes > 0 ? no_nodes : 1, "impedance chain heads");
   chain_next = int_allocate(no_input_s_elements > 0 ? no_input_s_elements : 1,
                             "impedance chain links");
   for (int k = no_input_s_elements - 1; k >= 0; k--) {
      const _S_ELEMENT *s = &input_s_elements[k];
      if (s->property != S_IMPEDANCE) continue;
      // Compared as addresses: a node of another mesh lies outside this
      // mesh's array, where pointer differences mean nothing.
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(s->nodes[0]);
      if (at < reinterpret_cast<std::uintptr_t>(nodes) ||
          at >= reinterpret_cast<std::uintptr_t>(nodes + no_nodes))
         continue;
      const long first = s->nodes[0] - nodes;
      chain_next[k] = chain_head[first];
      chain_head[first] = k + 1;
   }
}

void free_impedance_index() {
   FREE(&chain_head, "impedance chain heads");
   FREE(&chain_next, "impedance chain links");
}

int on_impedance_boundary(const _FACE *face) {
   if (chain_head == nullptr) {
      for (int k = 0; k < no_input_s_elements; k++)
         if (covers(&input_s_elements[k], face)) return 1;
      return 0;
   }
   for (int i = 0; i < face->kind->no_corners; i++)
      for (int k = chain_head[face->corners[i] - nodes]; k != 0; k = chain_next[k - 1])
         if (covers(&input_s_elements[k - 1], face)) return 1;
   return 0;
}
