// system/time_periodic_gradients.cpp
// The gradient part of the correction's right-hand side. Where the
// correction matrix keeps no conductivity term (air, and conductors whose
// unknowns follow the periodic relation: there N (T - R) = N H), the
// gradients of the node functions are null vectors of the matrix. The
// exact right-hand side has no part along them (in a conductor that part
// is the charge the eddy currents conserve from step to step), but the
// window's steps were solved to a tolerance only: a part of about 1e-9 of
// the right-hand side remains, which no solve can remove and which keeps
// the correction solve from reaching its tolerance (a conjugate-gradient
// iteration on it grows after it has stalled). It is taken out by
// projection onto the gradients of the nodes whose gradient the matrix
// annihilates, tested one by one on the matrix in hand.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "element/element_types.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "system/time_periodic_correction.h"

namespace {

// A node's gradient in the unknowns: (unknown from 0, value).
typedef std::vector<std::pair<int, double>> _GRADIENT;

// The gradients of the nodes (and of the sliding faces' rings of nodes)
// whose every edge carries one edge unknown (coefficient +-1) besides
// given source terms. The moving face edges' maps change with the rotor's
// position: they are gathered anew at every correction.
struct _NODE_GRADIENTS {
   std::vector<_GRADIENT> gradients;
} node_gradients;

// Terms of an edge's map that are given (sources), not unknowns.
bool given_term(const _VARIABLE &v) {
   return v.type == A_EDGE_SOURCE || v.type == A_EDGE_GIVEN || v.type == PHI_NODE_GIVEN;
}

// The edge's one unknown (coefficient +-1) beside given terms, or null.
const _VARIABLE *plain_edge_unknown(const _EDGE *edge, int n) {
   const _POTENTIAL *p = edge->potential;
   const _VARIABLE  *found = nullptr;
   for (int t = 0; p != nullptr && t < p->no_variables; t++) {
      const _VARIABLE &v = p->variables[t];
      if (given_term(v)) continue;
      if (found != nullptr || v.type != A_EDGE || v.unknown < 1 || v.unknown > n ||
          std::fabs(v.coefficient) != 1.0)
         return nullptr;
      found = &v;
   }
   return found;
}

// The gradient of the function that is 1 on the nodes of `cluster` and 0
// elsewhere; false when an edge it crosses has no plain unknown.
bool cluster_gradient(const std::vector<const _NODE *> &cluster,
                      const std::unordered_map<const _NODE *, std::vector<const _EDGE *>> &edges_of,
                      int n, _GRADIENT *g) {
   std::vector<const _NODE *> sorted = cluster;
   std::sort(sorted.begin(), sorted.end());
   const auto inside = [&sorted](const _NODE *node) {
      return std::binary_search(sorted.begin(), sorted.end(), node);
   };
   std::vector<std::pair<int, double>> terms;
   for (const _NODE *node : sorted)
      for (const _EDGE *edge : edges_of.at(node)) {
         const double value = (inside(edge->end) ? 1.0 : 0.0) - (inside(edge->start) ? 1.0 : 0.0);
         if (value == 0.0) continue;
         const _VARIABLE *v = plain_edge_unknown(edge, n);
         if (v == nullptr) return false;
         terms.push_back({v->unknown - 1, v->coefficient * value});
      }
   std::sort(terms.begin(), terms.end());
   g->clear();
   // Two edges on one unknown (a moving face edge on the face's own) must
   // agree: the unknown holds the value of both.
   for (const auto &t : terms) {
      if (g->empty() || g->back().first != t.first) g->push_back(t);
      else if (g->back().second != t.second) return false;
   }
   return !g->empty();
}

// The sliding faces' nodes that lie in one plane across an axis (x, y or
// z): a rotor turning about that axis, or moving across it, carries such a
// ring or line of nodes into itself, so its gradient may be a null vector
// of the window's sum where no single node's is.
std::vector<std::vector<const _NODE *>> sliding_rings(
    const std::unordered_map<const _NODE *, std::vector<const _EDGE *>> &edges_of) {
   std::vector<std::vector<const _NODE *>> rings;
   for (int axis = 0; axis < 3; axis++) {
      std::vector<std::pair<std::pair<int, double>, const _NODE *>> keyed;
      for (const auto &entry : edges_of) {
         const _NODE *node = entry.first;
         if (node->slide == 0) continue;
         const double c = axis == 0 ? node->x : axis == 1 ? node->y : node->z;
         keyed.push_back({{node->slide, c}, node});
      }
      std::sort(keyed.begin(), keyed.end());
      for (size_t a = 0; a < keyed.size();) {
         size_t b = a + 1;
         while (b < keyed.size() && keyed[b].first.first == keyed[a].first.first &&
                std::fabs(keyed[b].first.second - keyed[a].first.second) <=
                    1e-9 * (1.0 + std::fabs(keyed[a].first.second)))
            b++;
         std::vector<const _NODE *> ring;
         for (size_t k = a; k < b; k++) ring.push_back(keyed[k].second);
         if (ring.size() > 1) rings.push_back(ring);
         a = b;
      }
   }
   return rings;
}

void build_node_gradients(int n) {
   std::unordered_map<const _NODE *, std::vector<const _EDGE *>> edges_of;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      for (int j = 0; e->edges != nullptr && j < e->type->no_edges; j++) {
         const _EDGE *edge = e->edges[j];
         edges_of[edge->start].push_back(edge);
         edges_of[edge->end].push_back(edge);
      }
   }
   for (auto &entry : edges_of) {
      std::vector<const _EDGE *> &edges = entry.second;
      std::sort(edges.begin(), edges.end());
      edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
   }
   node_gradients.gradients.clear();
   _GRADIENT g;
   for (const auto &entry : edges_of)
      if (cluster_gradient({entry.first}, edges_of, n, &g)) node_gradients.gradients.push_back(g);
   for (const auto &ring : sliding_rings(edges_of))
      if (cluster_gradient(ring, edges_of, n, &g)) node_gradients.gradients.push_back(g);
   // A fixed order: the map's is not.
   std::sort(node_gradients.gradients.begin(), node_gradients.gradients.end());
}

// The rows of the matrix: (column, value) of every stored entry. In the
// asymmetric store the lower value of a slot is its row's entry, the upper
// value its column's.
std::vector<std::vector<std::pair<int, double>>> matrix_rows(const _SPARSE_MATRIX *m) {
   const _MATRIX_PROFILE *p = m->profile;
   const int              n = m->no_unknowns;
   std::vector<std::vector<std::pair<int, double>>> rows((size_t)n);
   for (int i = 0; i < n; i++)
      for (int s = p->row_head_pointers[i]; s < p->row_head_pointers[i + 1]; s++) {
         const int j = p->index[s] - 1;
         rows[(size_t)i].push_back({j, m->matrix_lower[s]});
         const double upper = m->asymmetric ? m->matrix_upper[s] : m->matrix_lower[s];
         if (j != i) rows[(size_t)j].push_back({i, upper});
      }
   return rows;
}

// Whether g^T m = 0 (to rounding of its own entries): only a part of the
// right-hand side along such a g lies outside the matrix's range. A
// symmetric matrix annihilates g from either side; an asymmetric one (an
// anti-periodic rotor stepped with theta other than 1) may annihilate g
// from the left alone, where its columns of the window start take the
// relation's signs.
bool annihilated(const std::vector<std::vector<std::pair<int, double>>> &rows,
                 const _GRADIENT &g, std::unordered_map<int, double> &work) {
   work.clear();
   double largest = 0.0;
   for (const auto &term : g)
      for (const auto &entry : rows[(size_t)term.first]) {
         work[entry.first] += term.second * entry.second;
         largest = std::max(largest, std::fabs(entry.second));
      }
   for (const auto &sum : work)
      if (std::fabs(sum.second) > 1e-11 * largest) return false;
   return largest > 0.0;
}

// y := G^T G x over the null gradients.
void normal_product(const std::vector<const _GRADIENT *> &G, const std::vector<double> &x,
                    std::vector<double> &edge_work, std::vector<double> &y) {
   for (size_t k = 0; k < G.size(); k++)
      for (const auto &t : *G[k]) edge_work[(size_t)t.first] = 0.0;
   for (size_t k = 0; k < G.size(); k++)
      for (const auto &t : *G[k]) edge_work[(size_t)t.first] += t.second * x[k];
   for (size_t k = 0; k < G.size(); k++) {
      double s = 0.0;
      for (const auto &t : *G[k]) s += t.second * edge_work[(size_t)t.first];
      y[k] = s;
   }
}

double dot(const std::vector<double> &a, const std::vector<double> &b) {
   double s = 0.0;
   for (size_t k = 0; k < a.size(); k++) s += a[k] * b[k];
   return s;
}

// (G^T G) y = b by conjugate gradients with the diagonal as preconditioner;
// G^T G is a graph Laplacian of the nodes (singular only on a cluster of
// nodes cut off from every other, where b has no part either).
std::vector<double> solve_normal_equations(const std::vector<const _GRADIENT *> &G,
                                           const std::vector<double> &b, int n) {
   const size_t        m = G.size();
   std::vector<double> y(m, 0.0), r = b, z(m), d(m), q(m), work((size_t)n, 0.0), diagonal(m);
   for (size_t k = 0; k < m; k++) {
      double s = 0.0;
      for (const auto &t : *G[k]) s += t.second * t.second;
      diagonal[k] = s;
   }
   const double b_norm = std::sqrt(dot(b, b));
   if (b_norm == 0.0) return y;
   for (size_t k = 0; k < m; k++) z[k] = r[k] / diagonal[k];
   d = z;
   double rz = dot(r, z);
   // A graph Laplacian of the mesh's nodes takes some hundreds of steps; the
   // cap only bounds a solve that rounding keeps from its tolerance.
   const size_t most = std::min<size_t>(10 * m + 100, 5000);
   for (size_t it = 0; it < most; it++) {
      normal_product(G, d, work, q);
      const double dq = dot(d, q);
      if (dq <= 0.0) break;
      const double alpha = rz / dq;
      for (size_t k = 0; k < m; k++) {
         y[k] += alpha * d[k];
         r[k] -= alpha * q[k];
      }
      if (std::sqrt(dot(r, r)) <= 1e-13 * b_norm) break;
      for (size_t k = 0; k < m; k++) z[k] = r[k] / diagonal[k];
      const double rz_next = dot(r, z);
      for (size_t k = 0; k < m; k++) d[k] = z[k] + (rz_next / rz) * d[k];
      rz = rz_next;
   }
   return y;
}

}  // namespace

void remove_gradient_part_of_correction_rhs(const _SPARSE_MATRIX *m, double *r) {
   const int n = m->no_unknowns;
   build_node_gradients(n);
   const auto rows = matrix_rows(m);
   std::unordered_map<int, double> work;
   std::vector<const _GRADIENT *>  G;
   for (const _GRADIENT &g : node_gradients.gradients)
      if (annihilated(rows, g, work)) G.push_back(&g);
   if (G.empty()) return;
   std::vector<double> b(G.size());
   for (size_t k = 0; k < G.size(); k++) {
      double s = 0.0;
      for (const auto &t : *G[k]) s += t.second * r[t.first];
      b[k] = s;
   }
   const std::vector<double> y = solve_normal_equations(G, b, n);
   for (size_t k = 0; k < G.size(); k++)
      for (const auto &t : *G[k]) r[t.first] -= t.second * y[k];
}

void forget_correction_node_gradients() { node_gradients = _NODE_GRADIENTS(); }
