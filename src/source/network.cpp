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
#include <cmath>
#include <cstdio>
#include <string>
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

// " %5d  " of every element's ID, made once: the node lines repeat them
// along every path to a root.
std::vector<std::string> formatted_ids(const char *format) {
   std::vector<std::string> ids(network->no_elements);
   char                     text[32];
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      snprintf(text, sizeof text, format, e->ID);
      ids[e->index] = text;
   });
   return ids;
}

void print_node_dependences(FILE *stream) {
   fputs("Node voltage dependences\n", stream);
   fputs("  Node ID: Element IDs\n", stream);
   const std::vector<std::string> ids = formatted_ids(" %5d  ");
   std::string                    line;
   char                           head[32];
   for_each_node([&](const _NETWORK_NODE *node) {
      snprintf(head, sizeof head, "    %5d;", node->ID);
      line = head;
      for (const _LINKABLE *c = get_first(&node->dependent_elements); c != nullptr;
           c = get_next(c)) {
         line += sign_of(c) > 0.0 ? " +" : " -";
         line += ids[network_element_of(c)->index];
      }
      line += '\n';
      fwrite(line.data(), 1, line.size(), stream);
   });
}

// "%5.0f" of a tie-set entry; the signs a loop gives are written without
// a conversion of the number, as the matrix holds many of them.
void append_entry(std::string *line, double entry) {
   if (entry == 1.0)
      *line += "    1";
   else if (entry == -1.0)
      *line += "   -1";
   else if (entry == 0.0 && !std::signbit(entry))
      *line += "    0";
   else {
      char text[400];
      snprintf(text, sizeof text, "%5.0f", entry);
      *line += text;
   }
}

// The IDs of the elements, the first line of the tie-set printout.
void print_tieset_heading(FILE *stream) {
   std::string line = "      ";
   for (const std::string &id : formatted_ids("%5d")) line += id;
   line += '\n';
   fwrite(line.data(), 1, line.size(), stream);
}

// One line of the tie-set printout: the loop's element ID, then its entry
// in every element's row.
template <typename ENTRY>
void print_tieset_line(FILE *stream, int id, ENTRY entry_of_row, std::string *line) {
   char head[32];
   snprintf(head, sizeof head, "%5d:", id);
   *line = head;
   for (int row = 0; row < network->no_elements; row++) append_entry(line, entry_of_row(row));
   *line += '\n';
   fwrite(line->data(), 1, line->size(), stream);
}

// The tie-set matrix by columns, each column the loop's entries alone: the
// printout is made without the dense matrix, whose size grows with the
// square of the network.
struct _TIESET_COLUMNS {
   std::vector<int>    start;   // per independent element, into row and sign
   std::vector<int>    row;
   std::vector<double> sign;
};

_TIESET_COLUMNS tieset_columns() {
   const int        columns = network->no_independent_elements;
   std::vector<int> column_of(network->no_elements, -1);
   int              column = 0;
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c))
      column_of[network_element_of(c)->index] = column++;
   struct CELL {
      int    column, row;
      double sign;
   };
   std::vector<CELL> cells;   // the lists are walked once: their cells lie far apart
   int               row = 0;
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c))
         cells.push_back({column_of[network_element_of(c)->index], row, sign_of(c)});
      row++;
   });
   _TIESET_COLUMNS t;
   t.start.assign(columns + 1, 0);
   for (const CELL &cell : cells) t.start[cell.column + 1]++;
   for (int k = 0; k < columns; k++) t.start[k + 1] += t.start[k];
   t.row.resize(cells.size());
   t.sign.resize(cells.size());
   std::vector<int> next(t.start.begin(), t.start.end() - 1);
   for (const CELL &cell : cells) {
      const int k = next[cell.column]++;
      t.row[k] = cell.row, t.sign[k] = cell.sign;
   }
   return t;
}

// As print_tieset_matrix prints the matrix make_tieset_matrix builds: each
// line is the line of zeros with the loop's entries put in. A row stands in
// a column once at most; should it stand twice, the later cell wins, as in
// the dense matrix.
void print_tieset_by_columns(FILE *stream) {
   print_tieset_heading(stream);
   const _TIESET_COLUMNS t = tieset_columns();
   const int             width = 5;
   std::string           zeros;
   for (int row = 0; row < network->no_elements; row++) append_entry(&zeros, 0.0);
   std::string line, entry;
   char        head[32];
   int         column = 0;
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c), column++) {
      snprintf(head, sizeof head, "%5d:", network_element_of(c)->ID);
      line = head;
      const size_t first = line.size();
      line += zeros;
      bool wide = false;   // an entry of more than five characters shifts the rest
      for (int k = t.start[column]; k < t.start[column + 1] && !wide; k++) {
         entry.clear();
         append_entry(&entry, t.sign[k]);
         wide = entry.size() != (size_t)width;
         line.replace(first + (size_t)t.row[k] * width, width, entry);
      }
      if (wide) {
         std::vector<double> entries(network->no_elements, 0.0);
         for (int k = t.start[column]; k < t.start[column + 1]; k++) entries[t.row[k]] = t.sign[k];
         line.resize(first);
         for (double e : entries) append_entry(&line, e);
      }
      line += '\n';
      fwrite(line.data(), 1, line.size(), stream);
   }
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

// ---- the loops ---------------------------------------------------------------------
// The paths from a loop element's two ends up to the root meet at one node;
// above it they share their elements, which the loop passes once each way.
// Walking each path only down to the meeting point enters the same cells as
// walking both to the root and cancelling the shared part, in time of the
// loop's length rather than of the tree's depth.

// The tree element above `tree` on the way to the root, and the sign with
// which a loop that passes `tree` with `sign` passes it.
_NETWORK_ELEMENT *step_to_root(const _NETWORK_ELEMENT *tree, double *sign) {
   if (_NETWORK_ELEMENT *l = tree->node2_parent) {
      if (l->node2 == tree->node2) *sign = -*sign;
      return l;
   }
   if (_NETWORK_ELEMENT *r = tree->node1_parent) {
      if (r->node1 == tree->node1) *sign = -*sign;
      return r;
   }
   return nullptr;
}

// The number of tree elements above each tree element, found once.
struct TREE_DEPTHS {
   std::vector<int>               depth = std::vector<int>(network->no_elements, -1);
   std::vector<_NETWORK_ELEMENT *> path;

   int of(_NETWORK_ELEMENT *tree) {
      if (tree == nullptr) return -1;
      path.clear();
      double            ignored = 1.0;
      _NETWORK_ELEMENT *t = tree;
      while (t != nullptr && depth[t->index] < 0) path.push_back(t), t = step_to_root(t, &ignored);
      int d = t == nullptr ? -1 : depth[t->index];
      for (auto k = path.rbegin(); k != path.rend(); ++k) depth[(*k)->index] = ++d;
      return depth[tree->index];
   }
};

void enter_fundamental_loop(_NETWORK_ELEMENT *e, TREE_DEPTHS *depths) {
   double            sign2 = 1.0, sign1 = 1.0;
   _NETWORK_ELEMENT *from2 = e->node2_parent, *from1 = e->node1_parent;
   if (from2 != nullptr && from2->node2 == e->node2) sign2 = -1.0;
   if (from1 != nullptr && from1->node1 == e->node1) sign1 = -1.0;
   int depth2 = depths->of(from2), depth1 = depths->of(from1);
   while (from2 != from1) {
      if (depth2 >= depth1) {
         put_signed(&from2->dependent_elements, e, sign2);
         from2 = step_to_root(from2, &sign2), depth2--;
      } else {
         put_signed(&from1->dependent_elements, e, sign1);
         from1 = step_to_root(from1, &sign1), depth1--;
      }
   }
}

// A loop element whose ends lie in two trees: both paths run to their roots
// (the run stops after the printout).
void enter_paths_to_roots(_NETWORK_ELEMENT *e) {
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
}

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
      if (e->kind == NETWORK_SWITCH) {
         bind_switch_time_evolution(network_switch_of(e));
         return;
      }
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
   TREE_DEPTHS depths;
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      if (!is_independent(e)) return;
      network->no_independent_elements++;
      put_linkable(&network->independent_elements, e, plain_pool());
      add_signed(&e->dependent_elements, e, 1.0);
      if (e->node1->tree_label == e->node2->tree_label)
         enter_fundamental_loop(e, &depths);
      else
         enter_paths_to_roots(e);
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
   print_tieset_heading(stream);
   std::string line;
   int         column = 0;
   for (const _LINKABLE *c = get_first(&network->independent_elements); c != nullptr;
        c = get_next(c), column++)
      print_tieset_line(
          stream, network_element_of(c)->ID,
          [&](int row) { return tieset_matrix[(size_t)row * columns + column]; }, &line);
}

void output_network(FILE *stream) {
   if (stream != nullptr) {
      print_heading_and_independents(stream);
      print_node_dependences(stream);
      fputs(" Element dependences \n", stream);
      print_tieset_by_columns(stream);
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
