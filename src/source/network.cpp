// source/network.cpp
// The network graph made into loops: node lookup while the block is read,
// the duplicate-ID check, the binding of time variations, the spanning
// forest grown depth first, the fundamental (tie-set) loop of every co-tree
// element, the structure printout and the rotor-side marks.
//
// A forest branch is preferred in creation order, so an element read
// earlier becomes a branch first; current sources, and voltage sources with
// a given initial current, are forced into the co-tree so that their loop
// current is their own.
#include "source/network.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

_NETWORK            *owned_network = nullptr;   // the one the block made
_BLOCKED_ARRAY_LIST *plain_cells = nullptr;     // nodes, elements, couplings, lines
_BLOCKED_ARRAY_LIST *signed_cells = nullptr;    // the dependence lists
double              *tieset_matrix = nullptr;

_BLOCKED_ARRAY_LIST *plain_pool() {
   if (plain_cells == nullptr) plain_cells = create_blocked_array_list(sizeof(_LINKABLE));
   return plain_cells;
}

_BLOCKED_ARRAY_LIST *signed_pool() {
   if (signed_cells == nullptr) signed_cells = create_blocked_array_list(sizeof(_SIGNED_LINKABLE));
   return signed_cells;
}

void put_signed(_LINKED_LIST *list, _NETWORK_ELEMENT *element, double sign) {
   _SIGNED_LINKABLE *cell =
       static_cast<_SIGNED_LINKABLE *>(get_element_from_blocked_array(signed_pool(), 1));
   cell->cell.value = element;
   cell->sign = sign;
   put_linkable_top(&cell->cell, list);
}

// A loop met twice with opposite signs (the shared path to the root) drops
// out, leaving the fundamental loop alone. The loop being traced is the
// only one whose cells are added while it is traced, and each goes to the
// head of its list: a cell of the same loop, if any, is the head.
void add_signed(_LINKED_LIST *list, _NETWORK_ELEMENT *element, double sign) {
   _LINKABLE *head = get_first(list);
   if (head == nullptr || network_element_of(head) != element) {
      put_signed(list, element, sign);
      return;
   }
   _SIGNED_LINKABLE *cell = reinterpret_cast<_SIGNED_LINKABLE *>(head);
   cell->sign += sign;
   if (cell->sign == 0.0) my_remove(list, head);
}

// The nodes by ID, so that a block of many elements finds each node at once
// rather than by a scan of all nodes; rebuilt for a new network.
struct _NODE_INDEX {
   const _NETWORK                          *of = nullptr;
   std::unordered_map<int, _NETWORK_NODE *> by_id;
};
_NODE_INDEX node_index;

std::unordered_map<int, _NETWORK_NODE *> &nodes_by_id() {
   if (node_index.of != network) {
      node_index.of = network;
      node_index.by_id.clear();
      for (const _LINKABLE *c = get_first(&network->nodes); c != nullptr; c = get_next(c)) {
         _NETWORK_NODE *node = static_cast<_NETWORK_NODE *>(get_value(c));
         node_index.by_id.emplace(node->ID, node);
      }
   }
   return node_index.by_id;
}

_NETWORK_NODE *node_with_id(int id) {
   auto      &index = nodes_by_id();
   const auto found = index.find(id);
   if (found != index.end()) return found->second;
   _NETWORK_NODE *node = static_cast<_NETWORK_NODE *>(CALLOC(1, sizeof(_NETWORK_NODE), "node"));
   node->ID = id;
   network->no_nodes++;
   put_linkable(&network->nodes, node, plain_pool());
   index.emplace(id, node);
   return node;
}

template <typename VISIT>
void for_each_node(VISIT visit) {
   for (const _LINKABLE *c = get_first(&network->nodes); c != nullptr; c = get_next(c))
      visit(static_cast<_NETWORK_NODE *>(get_value(c)));
}

bool is_current_source(const _NETWORK_ELEMENT *e) { return e->kind == NETWORK_CURRENT_SOURCE; }
bool is_independent(const _NETWORK_ELEMENT *e) { return (e->flags & NETWORK_INDEPENDENT) != 0; }

bool forced_into_co_tree(const _NETWORK_ELEMENT *e) {
   return is_current_source(e) ||
          (e->kind == NETWORK_VOLTAGE_SOURCE && (e->flags & NETWORK_INITIAL_CURRENT_GIVEN) != 0);
}

void print_heading_and_independents(FILE *stream) {
   fputs("******* Network structure ********************************************************\n",
         stream);
   fprintf(stream, "Number of independent elements = %d\n", network->no_independent_elements);
   fputs("Independent elements \n          No.      ID \n", stream);
   int counter = 0;
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c))
      fprintf(stream, "       %5d   %5d \n", ++counter, network_element_of(c)->ID);
}

void print_node_dependences(FILE *stream) {
   fputs("Node voltage dependences\n", stream);
   fputs("  Node ID: Element IDs\n", stream);
   for_each_node([&](const _NETWORK_NODE *node) {
      fprintf(stream, "    %5d;", node->ID);
      for (const _LINKABLE *c = get_first(&node->dependent_elements); c != nullptr;
           c = get_next(c)) {
         fputs(sign_of(c) > 0.0 ? " +" : " -", stream);
         fprintf(stream, " %5d  ", network_element_of(c)->ID);
      }
      fputc('\n', stream);
   });
}

// An independent element whose ends lie in two trees is the only link
// between two parts of the network: no loop carries its current back.
void check_loops_close(FILE *stream) {
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c)) {
      const _NETWORK_ELEMENT *e = network_element_of(c);
      if (e->node1->tree_label == e->node2->tree_label) continue;
      const char *format =
          "-- The network element ( ID=%d ) does not close a loop. Job is stopped!\n";
      if (stream != nullptr) fprintf(stream, format, e->ID);
      error_message(format, e->ID);
      EXIT(1);
   }
}

// A loop of voltage sources alone has no term of its own current in any
// row: the transient row is all zero and the solve breaks down.
void check_loops_hold_more_than_voltage_sources() {
   std::vector<int> others(network->no_elements, 0);
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      if (e->kind == NETWORK_VOLTAGE_SOURCE) return;
      for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c))
         others[network_element_of(c)->index]++;
   });
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c)) {
      const _NETWORK_ELEMENT *e = network_element_of(c);
      if (is_current_source(e) || others[e->index] != 0) continue;
      error_message(
          "-- The network loop of element ( ID=%d ) holds only voltage sources. Job is "
          "stopped!\n",
          e->ID);
      EXIT(1);
   }
}

void warn_of_fem_elements_on_no_loop() {
   FILE *check = check_stream();
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      if (e->kind != NETWORK_FEM || get_first(&e->dependent_elements) != nullptr) return;
      if (check != nullptr)
         fprintf(check,
                 "*** warning *** network element ID=%d lies on no loop and carries no "
                 "current.\n",
                 e->ID);
   });
}

bool element_on_rotor_loop(const _NETWORK_ELEMENT *e) {
   for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c))
      if ((network_element_of(c)->flags & NETWORK_ROTOR_SIDE) != 0) return true;
   return false;
}

void spread_rotor_marks_over_loops() {
   for_each_network_element([](const _NETWORK_ELEMENT *e) {
      if ((e->flags & NETWORK_ROTOR_SIDE) == 0) return;
      for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c))
         network_element_of(c)->flags |= NETWORK_ROTOR_SIDE;
   });
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if (element_on_rotor_loop(e)) e->flags |= NETWORK_ROTOR_SIDE;
   });
}

bool on_rotor(const _NETWORK_ELEMENT *e) { return (e->flags & NETWORK_ROTOR_SIDE) != 0; }

}   // namespace

void free_network() {
   if (owned_network != nullptr) FREE(&owned_network->xy_table, "network->xy_table");
   FREE(&owned_network, "network");
   network = nullptr;
   node_index = _NODE_INDEX();
   free_blocked_array_list(&plain_cells);
   free_blocked_array_list(&signed_cells);
   FREE(&tieset_matrix, "tieset_matrix");
   network_on = 0;
}

_NETWORK *new_network() {
   free_network();
   owned_network = static_cast<_NETWORK *>(CALLOC(1, sizeof(_NETWORK), "network"));
   return network = owned_network;
}

void set_nodes_to_element(_NETWORK_ELEMENT *element, int node1_id, int node2_id) {
   element->node1 = node_with_id(node1_id);
   element->node2 = node_with_id(node2_id);
}

// Sorted by ID, the first pair in list order is found in one pass over the
// groups of equal IDs: its first member has the smallest position.
void check_network_ids() {
   std::vector<std::pair<int, int>> ids;   // ID, list position
   ids.reserve(network->no_elements);
   for_each_network_element(
       [&](const _NETWORK_ELEMENT *e) { ids.emplace_back(e->ID, (int)ids.size()); });
   std::sort(ids.begin(), ids.end());
   int first_position = -1, duplicate = 0;
   for (size_t k = 1; k < ids.size(); k++) {
      if (ids[k].first != ids[k - 1].first) continue;
      size_t head = k - 1;
      while (head > 0 && ids[head - 1].first == ids[k].first) head--;
      if (first_position < 0 || ids[head].second < first_position)
         first_position = ids[head].second, duplicate = ids[k].first;
   }
   if (first_position < 0) return;
   error_message("***** NETWORK ID %d is overlapped in input file!\n", duplicate);
   EXIT(1);
}

void set_time_evolution_to_network() {
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if (e->kind != NETWORK_VOLTAGE_SOURCE && e->kind != NETWORK_CURRENT_SOURCE &&
          e->kind != NETWORK_VARIABLE_RESISTOR)
         return;
      _NETWORK_TIMED *timed = static_cast<_NETWORK_TIMED *>(e->data);
      timed->time_evolution = time_evolution_pointer(timed->time_id);
   });
}

void identify_network_tree_structure() {
   int n = 0;
   for_each_node([&](_NETWORK_NODE *node) {
      node->tree_label = node->index = n++;
      initialize_linked_list(&node->dependent_elements);
      initialize_linked_list(&node->lines);
   });
   // The elements still run newest first, so every lines list ends up in
   // creation order.
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      put_linkable(&e->node1->lines, e, plain_pool());
      put_linkable(&e->node2->lines, e, plain_pool());
   });
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      e->flags &= (unsigned char)~(NETWORK_INDEPENDENT | NETWORK_REACHED);
      if (forced_into_co_tree(e)) e->flags |= NETWORK_INDEPENDENT;
   });
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if ((e->flags & NETWORK_REACHED) == 0) trace_tree_from_node(e->node1, nullptr);
   });
   for_each_node([](_NETWORK_NODE *node) { initialize_linked_list(&node->lines); });
}

void trace_tree_from_node(_NETWORK_NODE *node, _NETWORK_ELEMENT *parent) {
   for (const _LINKABLE *c = get_first(&node->lines); c != nullptr; c = get_next(c)) {
      _NETWORK_ELEMENT *e = network_element_of(c);
      const bool        at_node1 = e->node1 == node;
      if (e->node1->tree_label != e->node2->tree_label &&
          (e->flags & (NETWORK_REACHED | NETWORK_INDEPENDENT)) == 0) {
         e->node1->tree_label = e->node2->tree_label = node->tree_label;
         e->flags = (unsigned char)((e->flags & ~NETWORK_INDEPENDENT) | NETWORK_REACHED);
         _NETWORK_NODE *far = at_node1 ? e->node2 : e->node1;
         e->node1_parent = at_node1 ? parent : nullptr;
         e->node2_parent = at_node1 ? nullptr : parent;
         for (const _LINKABLE *d = get_first(&node->dependent_elements); d != nullptr;
              d = get_next(d))
            put_signed(&far->dependent_elements, network_element_of(d), sign_of(d));
         put_signed(&far->dependent_elements, e, at_node1 ? 1.0 : -1.0);
         trace_tree_from_node(far, e);
      }
      const bool same_tree = e->node1->tree_label == e->node2->tree_label;
      if ((same_tree && (e->flags & NETWORK_REACHED) == 0) || is_independent(e)) {
         e->flags |= NETWORK_INDEPENDENT | NETWORK_REACHED;
         if (at_node1)
            e->node1_parent = parent;
         else
            e->node2_parent = parent;
      }
   }
}

void trace_tree_in_inverse(_NETWORK_ELEMENT *independent, _NETWORK_ELEMENT *tree, double sign) {
   for (;;) {
      if (_NETWORK_ELEMENT *l = tree->node2_parent) {
         const double s = l->node2 == tree->node2 ? -sign : sign;
         add_signed(&l->dependent_elements, independent, s);
         trace_tree_in_inverse(independent, l, s);
      }
      _NETWORK_ELEMENT *r = tree->node1_parent;
      if (r == nullptr) return;
      if (r->node1 == tree->node1) sign = -sign;
      add_signed(&r->dependent_elements, independent, sign);
      tree = r;
   }
}

void set_element_dependency() {
   network->no_independent_elements = 0;
   initialize_linked_list(&network->independent_elements);
   for_each_network_element(
       [](_NETWORK_ELEMENT *e) { initialize_linked_list(&e->dependent_elements); });
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      if (!is_independent(e)) return;
      network->no_independent_elements++;
      put_linkable(&network->independent_elements, e, plain_pool());
      add_signed(&e->dependent_elements, e, 1.0);
      if (_NETWORK_ELEMENT *l = e->node2_parent) {
         const double s = l->node2 == e->node2 ? -1.0 : 1.0;
         add_signed(&l->dependent_elements, e, s);
         trace_tree_in_inverse(e, l, s);
      }
      if (_NETWORK_ELEMENT *r = e->node1_parent) {
         const double s = r->node1 == e->node1 ? -1.0 : 1.0;
         add_signed(&r->dependent_elements, e, s);
         trace_tree_in_inverse(e, r, s);
      }
   });
   inverse_list_order(&network->elements);
   for_each_network_element([](_NETWORK_ELEMENT *e) { e->loop_index = -1; });
   int k = 0;
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c))
      if (!is_current_source(network_element_of(c))) network_element_of(c)->loop_index = k++;
   network->no_loop_currents = k;
}

double *make_tieset_matrix() {
   const int columns = network->no_independent_elements;
   FREE(&tieset_matrix, "tieset_matrix");
   tieset_matrix = double_allocate((size_t)network->no_elements * columns, "tieset_matrix");
   std::vector<int> column_of(network->no_elements, -1);
   int              column = 0;
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c))
      column_of[network_element_of(c)->index] = column++;
   int row = 0;
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c))
         tieset_matrix[(size_t)row * columns + column_of[network_element_of(c)->index]] =
             sign_of(c);
      row++;
   });
   return tieset_matrix;
}

void print_tieset_matrix(FILE *stream) {
   const int columns = network->no_independent_elements;
   fputs("      ", stream);
   for_each_network_element([&](const _NETWORK_ELEMENT *e) { fprintf(stream, "%5d", e->ID); });
   fputc('\n', stream);
   int column = 0;
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c), column++) {
      fprintf(stream, "%5d:", network_element_of(c)->ID);
      for (int row = 0; row < network->no_elements; row++)
         fprintf(stream, "%5.0f", tieset_matrix[(size_t)row * columns + column]);
      fputc('\n', stream);
   }
}

void output_network(FILE *stream) {
   if (stream != nullptr) {
      print_heading_and_independents(stream);
      print_node_dependences(stream);
      fputs(" Element dependences \n", stream);
      make_tieset_matrix();
      print_tieset_matrix(stream);
      FREE(&tieset_matrix, "tieset_matrix");
      fputs("**********************************************************************************\n",
            stream);
      fflush(stream);
   }
   check_loops_close(stream);
}

void construct_network() {
   if (network == nullptr) return;
   identify_network_tree_structure();
   set_element_dependency();
   output_network(listing_stream());
   check_loops_hold_more_than_voltage_sources();
   warn_of_fem_elements_on_no_loop();
   if (calculation.AC != 0 && calculation.rotor_motion != 0) search_network_connection_to_rotor();
}

void search_network_connection_to_rotor() {
   for_each_network_element([](_NETWORK_ELEMENT *e) {
      e->flags &= (unsigned char)~NETWORK_ROTOR_SIDE;
      if (e->kind != NETWORK_FEM) return;
      const _NETWORK_FEM_SERIES *fem = static_cast<const _NETWORK_FEM_SERIES *>(e->data);
      if (fem->field_source != nullptr && fem->field_source->in_rotor != 0)
         e->flags |= NETWORK_ROTOR_SIDE;
   });
   spread_rotor_marks_over_loops();
   bool changed = false;
   for (const _LINKABLE *c = get_first(&network->muutual_inductance_list); c != nullptr;
        c = get_next(c)) {
      _NETWORK_COUPLING *m = static_cast<_NETWORK_COUPLING *>(get_value(c));
      if (on_rotor(m->element1) == on_rotor(m->element2)) continue;
      m->element1->flags |= NETWORK_ROTOR_SIDE;
      m->element2->flags |= NETWORK_ROTOR_SIDE;
      changed = true;
   }
   if (changed) spread_rotor_marks_over_loops();
}
