// matrix/element_scatter.cpp
// The one walk of a packed element matrix that every scatter and quadratic
// form shares: row a of the lower triangle holds (a, 0) .. (a, a), edges
// first, then nodes, so a running pointer meets each entry once and a row
// whose entity has no unknown is passed over in one step.
#include "matrix/element_scatter.h"

#include <algorithm>

#include "element/element_geometry.h"
#include "matrix/matrix_profile.h"
#include "mesh/potential.h"
#include "model/mesh.h"
#include "utility/allocate.h"

static bool has_terms(const _POTENTIAL *map) { return map != nullptr && map->no_variables > 0; }

// +1 when local edge j runs along its global edge, -1 against it.
static double edge_sign(uint64_t directions, int j) { return (directions >> j & 1u) ? 1.0 : -1.0; }

// Row or column a of the element matrix: its map, sign and requested kind.
struct LOCAL_UNKNOWN {
   const _POTENTIAL *map;
   double            sign;
   int               kind;
};

static LOCAL_UNKNOWN local_unknown(int a, _POTENTIAL *const *edge_maps,
                                   _POTENTIAL *const *node_maps, uint64_t directions, int n,
                                   int edge_kind, int node_kind) {
   if (a < n) return {edge_maps[a], edge_sign(directions, a), edge_kind};
   return {node_maps[a - n], 1.0, node_kind};
}

// Hands visit(k_p, k_q, a, ab, value) for every contribution of the
// scatter rule: entry ab (packed, in row a) of any record over these maps
// adds value(K[ab]) = K_ab s_a s_b c_p c_q f at slot (k_p, k_q). On the
// diagonal each unordered pair of terms comes once; two different terms on
// one unknown are doubled (f = 2), since the full matrix puts the pair at
// (k_p, k_q) and at (k_q, k_p) and both are the one stored slot. Off the
// diagonal the same holds whenever k_p = k_q. The products are taken in
// that one order, so every record over the walk gets the same values bit
// for bit, whether it is walked alone or beside another.
template <typename VISIT>
static void scatter_terms(_POTENTIAL *const *edge_maps, _POTENTIAL *const *node_maps,
                          uint64_t directions, int n, int m, int edge_kind, int node_kind,
                          VISIT &&visit) {
   for (int a = 0; a < n + m; a++) {
      const int           row = a * (a + 1) / 2;
      const LOCAL_UNKNOWN ra =
          local_unknown(a, edge_maps, node_maps, directions, n, edge_kind, node_kind);
      if (!has_terms(ra.map)) continue;
      for (int b = 0; b <= a; b++) {
         const LOCAL_UNKNOWN cb =
             local_unknown(b, edge_maps, node_maps, directions, n, edge_kind, node_kind);
         if (!has_terms(cb.map)) continue;
         const double sa = ra.sign, sb = cb.sign;
         for (int i = 0; i < ra.map->no_variables; i++) {
            const _VARIABLE &p = ra.map->variables[i];
            if (p.type != ra.kind) continue;
            const int end = a == b ? i + 1 : cb.map->no_variables;
            for (int j = 0; j < end; j++) {
               const _VARIABLE &q = cb.map->variables[j];
               if (q.type != cb.kind) continue;
               const bool   same_term = a == b && i == j;
               const double f = (p.unknown == q.unknown && !same_term) ? 2.0 : 1.0;
               const double cp = p.coefficient, cq = q.coefficient;
               visit(p.unknown, q.unknown, a, row + b,
                     [=](double k) { return k * sa * sb * cp * cq * f; });
            }
         }
      }
   }
}

// Hands visit(k_p, k_q, value) for every contribution of one record K.
template <typename VISIT>
static void scatter_walk(const double *K, _POTENTIAL *const *edge_maps,
                         _POTENTIAL *const *node_maps, uint64_t directions, int n, int m,
                         int edge_kind, int node_kind, VISIT &&visit) {
   scatter_terms(edge_maps, node_maps, directions, n, m, edge_kind, node_kind,
                 [&](int kp, int kq, int, int ab, auto value) { visit(kp, kq, value(K[ab])); });
}

void add_element_matrix_to_system_matrix(const double *K, double *values,
                                         const int *row_head_pointers, const int *index,
                                         _POTENTIAL *const *edge_maps,
                                         _POTENTIAL *const *node_maps, uint64_t directions,
                                         int n, int m, int edge_kind, int node_kind) {
   scatter_walk(K, edge_maps, node_maps, directions, n, m, edge_kind, node_kind,
                [&](int kp, int kq, double value) {
                   values[location_in_symmetric_matrix(kp, kq, row_head_pointers, index)] += value;
                });
}

// The local unknowns that enter, each with its one term of the kind asked
// for, ascending by unknown: the common case, where every map holds at most
// one such term and no two locals share an unknown. Then each slot of the
// element is met by exactly one pair, and the pairs of a row of the profile
// come in the order of its stored columns.
namespace {
struct SINGLE_TERMS {
   int              count = 0;
   int              local[MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES];
   const _VARIABLE *term[MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES];
};
}  // namespace

// The one term of the kind in map through *term, null when it has none;
// false when it has several.
static bool single_term_of_kind(const _POTENTIAL *map, int kind, const _VARIABLE **term) {
   *term = nullptr;
   if (map == nullptr) return true;
   for (int i = 0; i < map->no_variables; i++) {
      if (map->variables[i].type != kind) continue;
      if (*term != nullptr) return false;
      *term = &map->variables[i];
   }
   return true;
}

static bool single_terms(_POTENTIAL *const *edge_maps, _POTENTIAL *const *node_maps, int n, int m,
                         int edge_kind, int node_kind, SINGLE_TERMS *s) {
   for (int a = 0; a < n + m; a++) {
      const _VARIABLE *term = nullptr;
      const bool edge = a < n;
      if (!single_term_of_kind(edge ? edge_maps[a] : node_maps[a - n], edge ? edge_kind : node_kind,
                               &term))
         return false;
      if (term == nullptr) continue;
      int k = s->count++;
      for (; k > 0 && s->term[k - 1]->unknown > term->unknown; k--) {
         s->term[k] = s->term[k - 1];
         s->local[k] = s->local[k - 1];
      }
      if (k > 0 && s->term[k - 1]->unknown == term->unknown) return false;
      s->term[k] = term;
      s->local[k] = a;
   }
   return true;
}

static double local_sign(int a, uint64_t directions, int n) {
   return a < n ? edge_sign(directions, a) : 1.0;
}

// Hands visit(slot, a, ab, value) for every pair of the single terms whose
// row lies in [row_first, row_end), as scatter_terms does, with one walk
// along each row's stored columns. The products are taken in the general
// walk's order, the larger local index first.
template <typename VISIT>
static void walk_single_terms(const SINGLE_TERMS &s, const int *row_head_pointers,
                              const int *index, uint64_t directions, int n, int row_first,
                              int row_end, VISIT &&visit) {
   for (int p = 0; p < s.count; p++) {
      const int row = s.term[p]->unknown;
      if (row < row_first || row >= row_end) continue;
      const int *column = index + row_head_pointers[row - 1];
      const int *end = index + row_head_pointers[row];
      for (int q = 0; q <= p; q++) {
         const int wanted = s.term[q]->unknown;
         while (column != end && *column < wanted) column++;
         const int  slot =
             column != end && *column == wanted
                 ? (int)(column - index)
                 : location_in_symmetric_matrix(row, wanted, row_head_pointers, index);
         const bool p_larger = s.local[p] >= s.local[q];
         const int  a = p_larger ? s.local[p] : s.local[q], b = p_larger ? s.local[q] : s.local[p];
         const double sa = local_sign(a, directions, n), sb = local_sign(b, directions, n);
         const double ca = s.term[p_larger ? p : q]->coefficient,
                      cb = s.term[p_larger ? q : p]->coefficient;
         visit(slot, a, a * (a + 1) / 2 + b, [=](double k) { return k * sa * sb * ca * cb; });
      }
   }
}

// Hands visit(slot, a, ab, value) for every contribution of the scatter
// whose row lies in [row_first, row_end): the single-term walk when the
// element allows it, else the general one.
template <typename VISIT>
static void visit_row_slots(const int *row_head_pointers, const int *index,
                            _POTENTIAL *const *edge_maps, _POTENTIAL *const *node_maps,
                            uint64_t directions, int n, int m, int edge_kind, int node_kind,
                            int row_first, int row_end, VISIT &&visit) {
   SINGLE_TERMS single;
   if (single_terms(edge_maps, node_maps, n, m, edge_kind, node_kind, &single)) {
      walk_single_terms(single, row_head_pointers, index, directions, n, row_first, row_end,
                        visit);
      return;
   }
   scatter_terms(edge_maps, node_maps, directions, n, m, edge_kind, node_kind,
                 [&](int kp, int kq, int a, int ab, auto value) {
                    const int row = kp > kq ? kp : kq;
                    if (row < row_first || row >= row_end) return;
                    visit(location_in_symmetric_matrix(kp, kq, row_head_pointers, index), a, ab,
                          value);
                 });
}

void add_element_matrix_rows_to_system_matrix(const double *K, double *values,
                                              const int *row_head_pointers, const int *index,
                                              _POTENTIAL *const *edge_maps,
                                              _POTENTIAL *const *node_maps,
                                              uint64_t directions, int n, int m, int edge_kind,
                                              int node_kind, int row_first, int row_end) {
   visit_row_slots(row_head_pointers, index, edge_maps, node_maps, directions, n, m, edge_kind,
                   node_kind, row_first, row_end,
                   [&](int slot, int, int ab, auto value) { values[slot] += value(K[ab]); });
}

void add_element_matrix_pair_rows_to_system_matrices(
    const double *K_edges, double *values_edges, const double *K, double *values,
    const int *row_head_pointers, const int *index, _POTENTIAL *const *edge_maps,
    _POTENTIAL *const *node_maps, uint64_t directions, int n, int m, int edge_kind, int node_kind,
    int row_first, int row_end) {
   visit_row_slots(row_head_pointers, index, edge_maps, node_maps, directions, n, m, edge_kind,
                   node_kind, row_first, row_end, [&](int slot, int a, int ab, auto value) {
                      if (a < n) values_edges[slot] += value(K_edges[ab]);
                      values[slot] += value(K[ab]);
                   });
}

uint64_t ranges_reached(_POTENTIAL *const *edge_maps, _POTENTIAL *const *node_maps, int n, int m,
                        const int *bounds, int T) {
   uint64_t reached = 0;
   for (int a = 0; a < n + m; a++) {
      const _POTENTIAL *map = a < n ? edge_maps[a] : node_maps[a - n];
      if (map == nullptr) continue;
      for (int i = 0; i < map->no_variables; i++) {
         const int t = (int)(std::upper_bound(bounds + 1, bounds + T, map->variables[i].unknown) -
                             (bounds + 1));
         reached |= uint64_t{1} << t;
      }
   }
   return reached;
}

void rows_by_entries(int no_rows, const int *row_head_pointers, int T, int *bounds) {
   const long entries = row_head_pointers[no_rows];
   int row = 0;
   bounds[0] = 1;
   for (int t = 1; t < T; t++) {
      const long wanted = entries * t / T;
      while (row < no_rows && row_head_pointers[row] < wanted) row++;
      bounds[t] = std::max(bounds[t - 1], row + 1);
   }
   bounds[T] = no_rows + 1;
}

void add_element_matrix_to_system_matrix_complex(const double *K, COMPLEX factor, double *values,
                                                 const int *row_head_pointers, const int *index,
                                                 _POTENTIAL *const *edge_maps,
                                                 _POTENTIAL *const *node_maps,
                                                 uint64_t directions, int n, int m,
                                                 int edge_kind, int node_kind) {
   scatter_walk(K, edge_maps, node_maps, directions, n, m, edge_kind, node_kind,
                [&](int kp, int kq, double value) {
                   const int slot = location_in_symmetric_matrix(kp, kq, row_head_pointers, index);
                   values[2 * slot] += factor.re * value;
                   values[2 * slot + 1] += factor.im * value;
                });
}

void add_element_to_system_matrix(double x, double *values, const int *row_head_pointers,
                                  const int *index, const _POTENTIAL *row_map,
                                  const _POTENTIAL *column_map, int row_kind, int column_kind) {
   if (row_map == nullptr || column_map == nullptr) return;
   for (int i = 0; i < row_map->no_variables; i++) {
      const _VARIABLE &p = row_map->variables[i];
      if (p.type != row_kind) continue;
      for (int j = 0; j < column_map->no_variables; j++) {
         const _VARIABLE &q = column_map->variables[j];
         if (q.type != column_kind) continue;
         values[location_in_general_matrix(p.unknown, q.unknown, row_head_pointers, index)] +=
             x * p.coefficient * q.coefficient;
      }
   }
}

// ---- quadratic forms -------------------------------------------------------------

static bool is_zero(double z) { return z == 0.0; }
static bool is_zero(COMPLEX z) { return z.re == 0.0 && z.im == 0.0; }
// Re(z_a conj(z_b)).
static double pair_product(double a, double b) { return a * b; }
static double pair_product(COMPLEX a, COMPLEX b) { return a.re * b.re + a.im * b.im; }

template <typename SCALAR>
static SCALAR local_value(int a, const SCALAR *x, const SCALAR *y, uint64_t directions, int n) {
   return a < n ? edge_sign(directions, a) * x[a] : y[a - n];
}

// Zero values are passed over, so elements with few non-zero unknowns
// (a conductor's edge next to air, a partly given region) cost little.
template <typename SCALAR>
static double quadratic_form(const double *K, const SCALAR *x, const SCALAR *y,
                             uint64_t directions, int n, int m) {
   double        sum = 0.0;
   const double *row = K;
   for (int a = 0; a < n + m; a++, row += a) {
      const SCALAR za = local_value(a, x, y, directions, n);
      if (is_zero(za)) continue;
      for (int b = 0; b < a; b++) {
         const SCALAR zb = local_value(b, x, y, directions, n);
         if (!is_zero(zb)) sum += 2.0 * row[b] * pair_product(za, zb);
      }
      sum += row[a] * pair_product(za, za);
   }
   return sum;
}

double element_integral_quantity(const double *K, const double *x, const double *y,
                                 uint64_t directions, int n, int m) {
   return quadratic_form(K, x, y, directions, n, m);
}

double element_integral_quantity_complex(const double *K, const COMPLEX *x, const COMPLEX *y,
                                         uint64_t directions, int n, int m) {
   return quadratic_form(K, x, y, directions, n, m);
}

unsigned char *set_phi_index(int no_unknowns, int no_nodes, const _NODE *nodes) {
   unsigned char *phi_index = static_cast<unsigned char *>(
       CALLOC((unsigned long)(no_unknowns > 0 ? no_unknowns : 1), 1, "potential_index"));
   for (int k = 0; k < no_unknowns; k++) phi_index[k] = 1;
   for (int i = 0; i < no_nodes; i++) {
      const _POTENTIAL *map = nodes[i].potential;
      for (int j = 0; map != nullptr && j < map->no_variables; j++) {
         const _VARIABLE &v = map->variables[j];
         if (v.type == PHI_NODE && v.unknown >= 1 && v.unknown <= no_unknowns)
            phi_index[v.unknown - 1] = 0;
      }
   }
   return phi_index;
}
