// source/network_unknowns.cpp
// The network's unknowns in transient and AC runs: one loop current per
// independent element that is not a current source, numbered in the order
// of the independent elements, then one unknown per capacitor in element
// order; every element's current map over the loops through it, its copy
// for the coil series of a FEM element, and the couplings they bring into
// the matrix profile.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "matrix/matrix_profile.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/network.h"

namespace {

const _FIELD_SOURCE *source_of(const _NETWORK_ELEMENT *e) {
   return static_cast<const _NETWORK_FEM_SERIES *>(e->data)->field_source;
}

// The loops through an element, in the order of the independent elements
// (which is that of their loop unknowns); the loops enter the lists in that
// order, so the sort is rarely needed.
_POTENTIAL *current_map_of(const _NETWORK_ELEMENT *e, int first_loop_unknown) {
   std::vector<std::pair<int, double>> loops;
   for (const _LINKABLE *c = get_first(&e->dependent_elements); c != nullptr; c = get_next(c)) {
      const int k = network_element_of(c)->loop_index;
      if (k >= 0) loops.emplace_back(k, sign_of(c));
   }
   if (loops.empty()) return nullptr;
   if (!std::is_sorted(loops.begin(), loops.end())) std::sort(loops.begin(), loops.end());
   _POTENTIAL *map = potential_allocate((int)loops.size());
   for (size_t k = 0; k < loops.size(); k++)
      map->variables[k] = {loops[k].second, first_loop_unknown + loops[k].first, LOOP_CURRENT};
   return map;
}

bool is_coil_fem(const _NETWORK_ELEMENT *e) {
   return e->kind == NETWORK_FEM && source_of(e) != nullptr &&
          source_of(e)->source_type == COIL_SOURCE;
}

// Without a mesh the COIL series meet only through their mutual
// inductances, which the field part of the profile does not hold.
void add_later_coil_loops(const _LINKABLE *cell, _CONNECTION_VECTOR *vec) {
   for (const _LINKABLE *c = get_next(cell); c != nullptr; c = get_next(c))
      if (is_coil_fem(network_element_of(c)))
         add_connection(network_element_of(c)->potential, LOOP_CURRENT, vec);
}

bool within(const std::vector<int> &small, const std::vector<int> &large) {
   return std::all_of(small.begin(), small.end(), [&](int number) {
      return std::binary_search(large.begin(), large.end(), number);
   });
}

// The unknowns an element couples, sorted and distinct; the elements whose
// unknowns all lie in one larger element's add nothing to the pattern and
// are dropped. Along a chain of branches shared by nested loops (a ladder
// whose forest runs down its series chain) every group lies within the
// next, and the pattern is then made from one group rather than from a
// number of pairs that grows with the cube of the loops.
std::vector<const std::vector<int> *> groups_not_within_others(
    std::vector<std::vector<int>> *groups) {
   std::vector<const std::vector<int> *> by_size;
   for (std::vector<int> &g : *groups) {
      std::sort(g.begin(), g.end());
      g.erase(std::unique(g.begin(), g.end()), g.end());
      if (!g.empty()) by_size.push_back(&g);
   }
   std::stable_sort(by_size.begin(), by_size.end(),
                    [](const std::vector<int> *a, const std::vector<int> *b) {
                       return a->size() > b->size();
                    });
   std::unordered_map<int, const std::vector<int> *> largest_holding;   // per unknown
   std::vector<const std::vector<int> *>             kept;
   for (const std::vector<int> *g : by_size) {
      const auto holder = largest_holding.find(g->front());
      if (holder != largest_holding.end() && within(*g, *holder->second)) continue;
      kept.push_back(g);
      for (int number : *g) largest_holding.emplace(number, g);   // the first is the largest
   }
   return kept;
}

}   // namespace

int define_unknowns_to_network(int n) {
   if (calculation.STATIC != 0) return n;   // the static network is solved apart
   const int first_loop_unknown = n + 1;
   for_each_network_element(
       [&](_NETWORK_ELEMENT *e) { e->potential = current_map_of(e, first_loop_unknown); });
   n += network->no_loop_currents;
   for_each_network_element([&](_NETWORK_ELEMENT *e) {
      if (e->kind == NETWORK_FEM && e->potential != nullptr)
         source_of(e)->circuit_parm->potential = potential_clone(e->potential);
      if (_NETWORK_CAPACITOR *capacitor = capacitor_of(e)) {
         capacitor->potential = potential_allocate(1);
         capacitor->potential->variables[0] = {1.0, ++n, CAPACITOR_VOLTAGE};
      }
   });
   return n;
}

void network_matrix_profile(_CONNECTION_VECTOR *vec, _PROFILE_ROWS *rows) {
   if (network == nullptr) return;
   std::vector<std::vector<int>> groups;
   for (const _LINKABLE *c = get_first(&network->elements); c != nullptr; c = get_next(c)) {
      const _NETWORK_ELEMENT *e = network_element_of(c);
      reset_connection(vec);
      add_connection(e->potential, LOOP_CURRENT, vec);
      add_connection(capacitor_potential_of(e), CAPACITOR_VOLTAGE, vec);
      if (without_mesh != 0 && is_coil_fem(e)) add_later_coil_loops(c, vec);
      groups.emplace_back(vec->v, vec->v + vec->length);
   }
   for (const std::vector<int> *group : groups_not_within_others(&groups)) {
      const _CONNECTION_VECTOR numbers = {const_cast<int *>(group->data()), (int)group->size(),
                                          (int)group->size()};
      symmetric_put_numbers_in_list(&numbers, rows);
   }
   for (const _LINKABLE *c = get_first(&network->muutual_inductance_list); c != nullptr;
        c = get_next(c)) {
      const _NETWORK_COUPLING *m = static_cast<const _NETWORK_COUPLING *>(get_value(c));
      reset_connection(vec);
      add_connection(m->element1->potential, LOOP_CURRENT, vec);
      add_connection(m->element2->potential, LOOP_CURRENT, vec);
      symmetric_put_numbers_in_list(vec, rows);
   }
}

void necessary_potential_of_network(void (*keep)(const _POTENTIAL *map)) {
   if (network == nullptr) return;
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      keep(e->potential);
      keep(capacitor_potential_of(e));
   });
}
