// mesh/up_wind_terms.cpp
// Crossing from the last layer back to the first passes the periodic
// boundary once, so the neighbour's value changes sign under an
// anti-periodic condition. With fixed coordinates the potentials are taken
// in the frame of the conductor, and a transverse edge also takes the
// change of its end nodes' parallel edges into its difference.
#include "mesh/up_wind_terms.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "mesh/potential.h"
#include "mesh/regular_mesh.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// The terms one edge or node receives, added in order by the rules of
// add_variable_to_potential (a term of the same unknown and kind takes the
// coefficient, a free slot takes the term, else it is appended) but to a
// copy of its map, which then grows once: a map is copied once instead of
// once per term.
class NEW_TERMS {
 public:
   void add(const _VARIABLE &term) {
      if (term.coefficient != 0.0) pending_.push_back(term);
   }
   _POTENTIAL *apply(_POTENTIAL *p) {
      if (pending_.empty()) return p;
      if (p == nullptr) p = potential_allocate(0);
      list_.assign(p->variables, p->variables + p->no_variables);
      for (const _VARIABLE &t : pending_) merge(t);
      pending_.clear();
      const int grown = (int)list_.size() - p->no_variables;
      if (grown > 0) p = potential_reallocate(p, grown);
      std::copy(list_.begin(), list_.end(), p->variables);
      return p;
   }

 private:
   void merge(const _VARIABLE &t) {
      for (_VARIABLE &v : list_) {
         if (v.unknown == t.unknown && v.type == t.type) {
            v.coefficient += t.coefficient;
            return;
         }
         if (v.type == FREE_SLOT) {
            v = t;
            return;
         }
      }
      list_.push_back(t);
   }
   std::vector<_VARIABLE> pending_, list_;
};

struct _WIND {
   const _REGULAR_MESH *mesh;
   double               sigma;    // factor across the periodic boundary
   bool                 fixed;    // FIXED_COORDINATE on
   int                  layers;   // node and transverse layers visited
   NEW_TERMS           *terms;    // of the entity at hand
};

_VARIABLE *a_term(const _REGULAR_EDGE &entry) {
   return entry.edge == nullptr ? nullptr : find_variable(entry.edge->potential, A_EDGE);
}

bool holds(const _POTENTIAL *p, _VARIABLE_TYPE kind) { return find_variable(p, kind) != nullptr; }

// (u, kind, factor x c) from the neighbour's A term, when it has one.
void add_from(const _WIND &w, const _REGULAR_EDGE &from, _VARIABLE_TYPE kind, double factor) {
   const _VARIABLE *v = a_term(from);
   if (v == nullptr) return;
   w.terms->add({factor * v->coefficient, v->unknown, kind});
}

void parallel_terms(const _WIND &w, int j, int k) {
   const _REGULAR_MESH *m = w.mesh;
   const int L = m->no_layers;
   const _REGULAR_EDGE &p = parallel_entry(m, j, k);
   if (p.edge == nullptr) return;
   if (w.fixed) {
      const bool up = holds(p.edge->potential, UPWIND), down = holds(p.edge->potential, DOWNWIND);
      if (!up) add_from(w, p, UPWIND, 1.0);
      if (!down) add_from(w, p, DOWNWIND, 1.0);
      return;
   }
   if (!holds(p.edge->potential, UPWIND)) {
      const _REGULAR_EDGE &u = j == 0 ? parallel_entry(m, L - 1, k) : parallel_entry(m, j - 1, k);
      const double f = j == 0 ? w.sigma : 1.0;
      add_from(w, u, UPWIND, f * p.direction * u.direction);
   }
   if (!holds(p.edge->potential, DOWNWIND)) {
      const _REGULAR_EDGE &d = j == L - 1 ? parallel_entry(m, 0, k) : parallel_entry(m, j + 1, k);
      const double f = j == L - 1 ? w.sigma : 1.0;
      add_from(w, d, DOWNWIND, f * p.direction * d.direction);
   }
}

void parallel_entity(const _WIND &w, int j, int k) {
   parallel_terms(w, j, k);
   _EDGE *edge = parallel_entry(w.mesh, j, k).edge;
   if (edge != nullptr) edge->potential = w.terms->apply(edge->potential);
}

// The neighbour entry of a transverse edge in one direction, its factor and
// the parallel row between the two.
struct _NEIGHBOUR {
   const _REGULAR_EDGE *entry;
   double               f;
   int                  row;
};

_NEIGHBOUR upstream(const _WIND &w, int j, int k) {
   const int L = w.mesh->no_layers;
   if (j == 0) return {&transverse_entry(w.mesh, L - 1, k), w.sigma, L - 1};
   return {&transverse_entry(w.mesh, j - 1, k), 1.0, j - 1};
}

_NEIGHBOUR downstream(const _WIND &w, int j, int k) {
   const int L = w.mesh->no_layers;
   if (w.mesh->full_circle && j == L - 1) return {&transverse_entry(w.mesh, 0, k), 1.0, j};
   if (j == L) return {&transverse_entry(w.mesh, 1, k), w.sigma, 0};
   return {&transverse_entry(w.mesh, j + 1, k), 1.0, j};
}

// s = -1 upstream, +1 downstream: the end-node parallel edges enter with
// opposite signs at the two ends and in the two directions.
void transverse_side(const _WIND &w, const _REGULAR_EDGE &t, _NEIGHBOUR n, _VARIABLE_TYPE kind,
                     double s) {
   if (holds(t.edge->potential, kind)) return;
   if (!w.fixed && a_term(*n.entry) == nullptr) return;
   add_from(w, *n.entry, kind, n.f * t.direction * n.entry->direction);
   if (!w.fixed) return;
   const _REGULAR_EDGE &pf = parallel_entry(w.mesh, n.row, t.start_index);
   const _REGULAR_EDGE &pg = parallel_entry(w.mesh, n.row, t.end_index);
   add_from(w, pf, kind, s * n.f * t.direction * pf.direction);
   add_from(w, pg, kind, -s * n.f * t.direction * pg.direction);
}

void transverse_terms(const _WIND &w, int j, int k) {
   const _REGULAR_EDGE &t = transverse_entry(w.mesh, j, k);
   if (t.edge == nullptr) return;
   transverse_side(w, t, upstream(w, j, k), UPWIND, -1.0);
   transverse_side(w, t, downstream(w, j, k), DOWNWIND, 1.0);
   t.edge->potential = w.terms->apply(t.edge->potential);
}

void add_node_term(const _WIND &w, const _NODE *from, _VARIABLE_TYPE kind, double f) {
   if (from == nullptr) return;
   const _VARIABLE *v = find_variable(from->potential, PHI_NODE);
   if (v == nullptr) return;
   w.terms->add({f, v->unknown, kind});
}

void node_terms(const _WIND &w, int j, int k) {
   const _REGULAR_MESH *m = w.mesh;
   const int L = m->no_layers;
   _NODE *n = grid_node(m, j, k);
   if (n == nullptr) return;
   if (!holds(n->potential, UPWIND)) {
      if (j == 0) add_node_term(w, grid_node(m, L - 1, k), UPWIND, w.sigma);
      else add_node_term(w, grid_node(m, j - 1, k), UPWIND, 1.0);
   }
   if (!holds(n->potential, DOWNWIND)) {
      if (m->full_circle && j == L - 1) add_node_term(w, grid_node(m, 0, k), DOWNWIND, 1.0);
      else if (j == L) add_node_term(w, grid_node(m, 1, k), DOWNWIND, w.sigma);
      else add_node_term(w, grid_node(m, j + 1, k), DOWNWIND, 1.0);
   }
   n->potential = w.terms->apply(n->potential);
}

void add_terms_of(const _REGULAR_MESH *mesh) {
   const bool anti = cyclics.count > 0 && cyclics.cyclic[0].symmetricity != 0;
   NEW_TERMS terms;
   const _WIND w = {mesh, anti ? -1.0 : 1.0, static_coordinate_in_steady_current != 0,
                    mesh->full_circle ? mesh->no_layers : mesh->no_layers + 1, &terms};
   // An entity's terms come from its neighbours' own terms, which the new
   // ones never change: any order of visits gives the same maps.
   for_each_entry([mesh](int j, int k) { return parallel_entry(mesh, j, k).edge; },
                  mesh->no_layers, mesh->no_base_nodes,
                  [&w](int j, int k) { parallel_entity(w, j, k); });
   for_each_entry([mesh](int j, int k) { return transverse_entry(mesh, j, k).edge; }, w.layers,
                  mesh->no_base_edges, [&w](int j, int k) { transverse_terms(w, j, k); });
   if (Phi_gauge == 1 || Phi_option != 0) return;
   for_each_entry([mesh](int j, int k) { return grid_node(mesh, j, k); }, w.layers,
                  mesh->no_base_nodes, [&w](int j, int k) { node_terms(w, j, k); });
}

// With PHI_OPTION 0 a node unknown stands for the time integral of the
// potential, and its rows see it only through the difference with its
// neighbour up-stream. A line of motion that closes on itself with factor
// +1 (a periodic, not anti-periodic, condition, or a whole turn), all of
// whose nodes carry unknowns, therefore lets every unknown on it take the
// same constant added without changing any row: the equation is singular.
// Worse, the potential it can express sums to zero along the line, which
// the current continuity of the conductor does not ask: where the right
// side has a part outside that range the solve stalls, and where it does
// not the answer holds by the model's symmetry alone. Pinning one node of
// each line would make the equation regular but drop that node's current
// balance, a wrong answer without a word; PHI_OPTION 1 takes the potential
// itself and has neither fault, so a steady run stops before the solve. A
// transient step adds the difference from the previous step to every node
// row, which makes its equation regular.
bool has_closed_line_of_unknowns(const _REGULAR_MESH *mesh) {
   const bool anti = cyclics.count > 0 && cyclics.cyclic[0].symmetricity != 0;
   if (anti && !mesh->full_circle) return false;
   const int rows = mesh->full_circle ? mesh->no_layers : mesh->no_layers + 1;
   for (int k = 0; k < mesh->no_base_nodes; k++) {
      bool all = true;
      for (int j = 0; j < rows && all; j++) {
         const _NODE *n = grid_node(mesh, j, k);
         all = n != nullptr && find_variable(n->potential, PHI_NODE) != nullptr;
      }
      if (all) return true;
   }
   return false;
}

[[noreturn]] void stop_for_singular_nodes(int mesh_no) {
   char where[200];
   snprintf(where, sizeof where,
            "STEADY_CURRENT 1 on regular mesh %d, whose node unknowns along a closed line of "
            "motion are fixed only up to a constant (PHI_OPTION 1 solves it)",
            mesh_no);
   stop_combination("PHI_OPTION 0", where);
}

}   // namespace

bool steady_node_lines_may_be_singular() {
   if (regular_meshes == nullptr || calculation.STEADY_CURRENT == 0 ||
       calculation.TRANSIENT != 0 || Phi_gauge == 1 || Phi_option != 0)
      return false;
   const bool anti = cyclics.count > 0 && cyclics.cyclic[0].symmetricity != 0;
   for (int i = 0; i < regular_meshes->no_meshes; i++)
      if (regular_meshes->meshes[i].full_circle || !anti) return true;
   return false;
}

void refuse_singular_node_lines() {
   if (!steady_node_lines_may_be_singular()) return;
   for (int i = 0; i < regular_meshes->no_meshes; i++)
      if (has_closed_line_of_unknowns(&regular_meshes->meshes[i])) stop_for_singular_nodes(i + 1);
}

void set_up_wind_potential_of_regular_meshes() {
   if (regular_meshes == nullptr) return;
   // Steady conductors without node unknowns on closed lines were
   // refused with the control input.
   for (int i = 0; i < regular_meshes->no_meshes; i++) add_terms_of(&regular_meshes->meshes[i]);
   refuse_singular_node_lines();
}
