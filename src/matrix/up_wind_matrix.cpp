// matrix/up_wind_matrix.cpp
// For an element crossed at rate r (layers per second), sigma dA/dt becomes
// |r| sigma (A - A_upstream), the upstream side chosen by the sign of r.
// Every ordered pair of local unknowns is visited, so each array gets its
// own entries and the element matrix carries no doubling. A conductor that
// does not move (r = 0) keeps its electric-potential conduction terms with
// factor 1: they describe a source-free conductor whose potentials stay 0,
// where the moving form's g^2/|r| would be 0/0.
#include "matrix/up_wind_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "element/element_types.h"
#include "matrix/element_matrix.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "material/material.h"
#include "mesh/potential.h"
#include "mesh/regular_mesh.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// The slots of one element: every unknown of the kinds its terms use,
// sorted, each variable of its edge and node maps with the place of its
// unknown in that list, and for each pair of them the slot of the profile
// (in the row of the larger), found by one walk of that row instead of a
// search per term.
class ELEMENT_SLOTS {
 public:
   ELEMENT_SLOTS(const int *row_head_pointers, const int *index)
       : heads_(row_head_pointers), index_(index) {}

   void gather(const _V_ELEMENT *element, int no_nodes, _VARIABLE_TYPE wind) {
      const int n = element->type->no_edges;
      maps_.clear();
      for (int j = 0; j < n; j++) maps_.push_back(element->edges[j]->potential);
      for (int r = 0; r < no_nodes; r++) maps_.push_back(element->nodes[r]->potential);
      unknowns_.clear();
      for (const _POTENTIAL *p : maps_)
         for (int k = 0; p != nullptr && k < p->no_variables; k++)
            if (used(p->variables[k], wind)) unknowns_.push_back(p->variables[k].unknown);
      std::sort(unknowns_.begin(), unknowns_.end());
      unknowns_.erase(std::unique(unknowns_.begin(), unknowns_.end()), unknowns_.end());
      first_.assign(1, 0);
      local_.clear();
      for (const _POTENTIAL *p : maps_) {
         for (int k = 0; p != nullptr && k < p->no_variables; k++)
            local_.push_back(used(p->variables[k], wind) ? place_of(p->variables[k].unknown) : -1);
         first_.push_back((int)local_.size());
      }
      no_edges_ = n;
      const size_t u = unknowns_.size();
      slots_.assign(u * u, -1);
      for (size_t h = 0; h < u; h++) walk_row(h);
   }

   // The place of variable k of local edge j, or of local node r; -1 for a
   // variable of a kind the terms do not use.
   int edge(int j, int k) const { return local_[(size_t)(first_[(size_t)j] + k)]; }
   int node(int r, int k) const { return local_[(size_t)(first_[(size_t)(no_edges_ + r)] + k)]; }

   // target (row, column) += value at places of the list; both halves on
   // the diagonal.
   void add(double *lower, double *upper, int row, int column, double value) const {
      if (value == 0.0) return;
      const int slot = row < 0 || column < 0 ? -1
                       : row >= column       ? slots_[(size_t)row * unknowns_.size() + (size_t)column]
                                             : slots_[(size_t)column * unknowns_.size() + (size_t)row];
      if (slot < 0) stop_without_slot(row, column);
      if (row >= column) lower[slot] += value;
      if (row <= column) upper[slot] += value;
   }

 private:
   static bool used(const _VARIABLE &v, _VARIABLE_TYPE wind) {
      return v.unknown > 0 && (v.type == A_EDGE || v.type == PHI_NODE || v.type == wind);
   }
   int place_of(int unknown) const {
      return (int)(std::lower_bound(unknowns_.begin(), unknowns_.end(), unknown) - unknowns_.begin());
   }
   [[noreturn]] void stop_without_slot(int row, int column) const {
      error_message("*** Location error in matrix i=%d, j=%d\n", row < 0 ? 0 : unknowns_[(size_t)row],
                    column < 0 ? 0 : unknowns_[(size_t)column]);
      EXIT(1);
   }
   // Row unknowns_[h] against the element's unknowns up to it: both sorted,
   // the row entered at the element's first unknown.
   void walk_row(size_t h) {
      const int row = unknowns_[h];
      const int *first = index_ + heads_[row - 1], *last = index_ + heads_[row];
      int e = (int)(std::lower_bound(first, last, unknowns_[0]) - index_);
      const int end = heads_[row];
      for (size_t l = 0; l <= h; l++) {
         while (e < end && index_[e] < unknowns_[l]) e++;
         if (e == end) return;
         if (index_[e] == unknowns_[l]) slots_[h * unknowns_.size() + l] = e;
      }
   }

   const int                *heads_, *index_;
   int                       no_edges_ = 0;
   std::vector<_POTENTIAL *> maps_;
   std::vector<int>          unknowns_, slots_, first_, local_;
};

struct _UP_WIND_TARGET {
   double              *lower, *upper;
   const ELEMENT_SLOTS *slots;
};

void add(const _UP_WIND_TARGET &t, int row, int column, double value) {
   t.slots->add(t.lower, t.upper, row, column, value);
}

double packed(const double *K, int i, int j) {
   return i >= j ? K[i * (i + 1) / 2 + j] : K[j * (j + 1) / 2 + i];
}

int edge_sign(uint64_t directions, int j) { return (directions >> j & 1u) ? 1 : -1; }

// The factors of one element: a = |r| on the edge terms, g and h on the
// coupling with the electric potential, node_factor on the node-node terms
// and the up-wind kind the sign of r selects.
struct _RATES {
   double         r, a, g, h, node_factor;
   _VARIABLE_TYPE wind;
};

// The node row of a moving element is the conduction balance scaled by
// node_factor: h = a x node_factor on its convected A terms. A conductor at
// rest has no convected A terms at all, so its node rows hold the potential
// alone (h = 0) and a steady run leaves it without currents.
_RATES rates_of(const _V_ELEMENT *element) {
   const int formula = Phi_option == 0 ? 0 : asymmetric_formula;
   _RATES x;
   x.r = get_delta_time_inverse(element);
   x.a = std::fabs(x.r);
   x.g = Phi_option == 0 ? x.r : 1.0;
   x.h = x.r == 0.0 ? 0.0 : formula == 1 ? x.a : x.g;
   x.node_factor = formula == 1 || x.r == 0.0 ? 1.0 : x.g * x.g / x.a;
   x.wind = x.r > 0.0 ? UPWIND : DOWNWIND;
   return x;
}

bool moving(const _RATES &x) { return x.r != 0.0; }

void edge_edge_terms(const _UP_WIND_TARGET &t, const double *K, const _V_ELEMENT *element,
                     const _RATES &x) {
   const int n = element->type->no_edges;
   for (int i = 0; i < n; i++) {
      const _POTENTIAL *pi = element->edges[i]->potential;
      if (pi == nullptr) continue;
      for (int j = 0; j < n; j++) {
         const _POTENTIAL *pj = element->edges[j]->potential;
         if (pj == nullptr) continue;
         const double v = packed(K, i, j) * edge_sign(element->directions, i) *
                          edge_sign(element->directions, j);
         for (int a = 0; a < pi->no_variables; a++) {
            const _VARIABLE &p = pi->variables[a];
            if (p.type != A_EDGE) continue;
            for (int b = 0; b < pj->no_variables; b++) {
               const _VARIABLE &q = pj->variables[b];
               const double w = x.a * v * p.coefficient * q.coefficient;
               const int row = t.slots->edge(i, a), column = t.slots->edge(j, b);
               if (q.type == A_EDGE) add(t, row, column, w);
               else if (q.type == x.wind) add(t, row, column, -w);
            }
         }
      }
   }
}

void node_edge_terms(const _UP_WIND_TARGET &t, const double *K, const _V_ELEMENT *element,
                     int node, const _RATES &x) {
   const int n = element->type->no_edges;
   const _POTENTIAL *pn = element->nodes[node]->potential;
   for (int j = 0; j < n; j++) {
      const _POTENTIAL *pj = element->edges[j]->potential;
      if (pj == nullptr) continue;
      const double w = packed(K, n + node, j) * edge_sign(element->directions, j);
      for (int a = 0; a < pn->no_variables; a++) {
         const _VARIABLE &p = pn->variables[a];
         for (int b = 0; b < pj->no_variables; b++) {
            const _VARIABLE &q = pj->variables[b];
            const double cwc = p.coefficient * w * q.coefficient;
            const int    pn_place = t.slots->node(node, a), q_place = t.slots->edge(j, b);
            if (p.type == PHI_NODE && q.type == A_EDGE) {
               add(t, pn_place, q_place, x.h * cwc);
               add(t, q_place, pn_place, x.g * cwc);
            } else if (p.type == PHI_NODE && q.type == x.wind && moving(x)) {
               add(t, pn_place, q_place, -x.h * cwc);
            } else if (p.type == x.wind && q.type == A_EDGE && moving(x) && Phi_option == 0) {
               add(t, q_place, pn_place, -x.g * cwc);
            }
         }
      }
   }
}

void node_node_terms(const _UP_WIND_TARGET &t, const double *K, const _V_ELEMENT *element,
                     int node, const _RATES &x) {
   const int n = element->type->no_edges, m = element->type->no_nodes;
   const _POTENTIAL *pn = element->nodes[node]->potential;
   for (int l = 0; l < m; l++) {
      const _POTENTIAL *pl = element->nodes[l]->potential;
      if (pl == nullptr) continue;
      const double z = packed(K, n + node, n + l);
      for (int a = 0; a < pn->no_variables; a++) {
         const _VARIABLE &p = pn->variables[a];
         if (p.type != PHI_NODE) continue;
         for (int b = 0; b < pl->no_variables; b++) {
            const _VARIABLE &q = pl->variables[b];
            const double czc = p.coefficient * z * q.coefficient;
            const int    row = t.slots->node(node, a), column = t.slots->node(l, b);
            if (q.type == PHI_NODE) add(t, row, column, czc * x.node_factor);
            else if (q.type == x.wind && moving(x) && Phi_option == 0)
               add(t, row, column, -czc * x.node_factor);
         }
      }
   }
}

void add_element(const _UP_WIND_TARGET &t, const double *K, const _V_ELEMENT *element) {
   const _RATES x = rates_of(element);
   if (moving(x)) edge_edge_terms(t, K, element, x);
   if (Phi_gauge == 1) return;
   for (int node = 0; node < element->type->no_nodes; node++) {
      if (element->nodes[node]->potential == nullptr) continue;
      node_edge_terms(t, K, element, node, x);
      node_node_terms(t, K, element, node, x);
   }
}

}   // namespace

// ---- rate terms of stepped runs whose node unknowns are potentials --------

namespace {

// The factors of one stored element record in a stepped run: edge_node on
// the edge rows' potential columns, node_edge and node_node on the node
// rows, each node row times the element's own node_factor.
struct _RATE_FACTORS {
   double edge_node, node_edge, node_node;
};

void add_rate_record(const _UP_WIND_TARGET &t, const double *K, const _V_ELEMENT *element,
                     const _RATE_FACTORS &f) {
   const double scale = rates_of(element).node_factor * region_multi;
   const int n = element->type->no_edges, m = element->type->no_nodes;
   for (int node = 0; node < m; node++) {
      const _POTENTIAL *pn = element->nodes[node]->potential;
      for (int a = 0; pn != nullptr && a < pn->no_variables; a++) {
         const _VARIABLE &p = pn->variables[a];
         if (p.type != PHI_NODE) continue;
         const int row = t.slots->node(node, a);
         for (int j = 0; j < n; j++) {
            const _POTENTIAL *pj = element->edges[j]->potential;
            const double w = packed(K, n + node, j) * edge_sign(element->directions, j);
            for (int b = 0; pj != nullptr && b < pj->no_variables; b++) {
               const _VARIABLE &q = pj->variables[b];
               if (q.type != A_EDGE) continue;
               const double cwc = p.coefficient * w * q.coefficient;
               const int column = t.slots->edge(j, b);
               add(t, row, column, f.node_edge * scale * cwc);
               add(t, column, row, f.edge_node * region_multi * cwc);
            }
         }
         for (int l = 0; l < m && f.node_node != 0.0; l++) {
            const _POTENTIAL *pl = element->nodes[l]->potential;
            const double z = packed(K, n + node, n + l);
            for (int b = 0; pl != nullptr && b < pl->no_variables; b++)
               if (pl->variables[b].type == PHI_NODE)
                  add(t, row, t.slots->node(l, b),
                      f.node_node * scale * p.coefficient * z * pl->variables[b].coefficient);
         }
      }
   }
}

// Calls take(K, element) for every record of an element-matrix file whose
// element has edges and a material with the property, each record's length
// checked against its element.
template <typename TAKE>
void for_each_record_with(_FFILE *file, bool (*has_property)(const _V_ELEMENT *),
                          const char *label, TAKE take) {
   ffile_open(file, "r");
   double *K = double_allocate(ELEMENT_C_BUFFER_SIZE, label);
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, file, no_v_elements, K, ELEMENT_C_BUFFER_SIZE);
   int number = 0, n = 0;
   while (next_element_matrix_record(&reader, &number, &n)) {
      const _V_ELEMENT *element = &v_elements[number - 1];
      const int size = element->type->no_edges + (Phi_gauge == 1 ? 0 : element->type->no_nodes);
      if (n != size * (size + 1) / 2) stop_element_matrix_misfit(&reader, number, n, size * (size + 1) / 2);
      if (element->material == nullptr || !has_property(element) || element->edges == nullptr)
         continue;
      take(K, element);
   }
   ffile_close(file);
   FREE(&K, label);
}

// The records of one element-matrix file whose material has the property.
void add_rate_section(const _UP_WIND_TARGET &t, ELEMENT_SLOTS *slots, _FFILE *file,
                      bool (*has_property)(const _V_ELEMENT *), const _RATE_FACTORS &f) {
   for_each_record_with(file, has_property, "element_matrix in up-wind rate terms",
                        [&](const double *K, const _V_ELEMENT *element) {
                           slots->gather(element, element->type->no_nodes, UPWIND);
                           add_rate_record(t, K, element, f);
                        });
}

bool conducts(const _V_ELEMENT *element) { return element->material->sigma != nullptr; }
bool polarizes(const _V_ELEMENT *element) { return element->material->eps != nullptr; }

}   // namespace

void add_up_wind_potential_rate_terms(double *lower, double *upper,
                                      const _MATRIX_PROFILE *profile, double by_dt,
                                      bool permittivity) {
   if (Phi_option == 0 || Phi_gauge == 1) return;
   ELEMENT_SLOTS slots(profile->row_head_pointers, profile->index);
   const _UP_WIND_TARGET target = {lower, upper, &slots};
   add_rate_section(target, &slots, ffile_element_c_matrices, conducts, {0.0, by_dt, 0.0});
   if (permittivity)
      add_rate_section(target, &slots, ffile_element_e_matrices, polarizes,
                       {by_dt, by_dt * by_dt, by_dt});
}

void assemble_c_matrix_with_up_wind(double *lower, double *upper,
                                    const _MATRIX_PROFILE *profile) {
   ELEMENT_SLOTS slots(profile->row_head_pointers, profile->index);
   const _UP_WIND_TARGET target = {lower, upper, &slots};
   for_each_record_with(ffile_element_c_matrices, conducts, "element_matrix in up-wind assembly",
                        [&](const double *K, const _V_ELEMENT *element) {
                           if (get_delta_time_inverse(element) == 0.0 && Phi_gauge == 1) return;
                           slots.gather(element, Phi_gauge == 1 ? 0 : element->type->no_nodes,
                                        get_delta_time_inverse(element) > 0.0 ? UPWIND : DOWNWIND);
                           add_element(target, K, element);
                        });
}
