// matrix/far_boundary.cpp
// The element matrices of the far boundary: one surface integration per
// element gives seven sums of products of the extended edge and node
// functions, and the term pairs are then formed from the radial tables, so
// the cost of an element does not grow with the number of terms beyond the
// T x T products. The file "boundary_matrix" carries the matrices from
// pre-processing to the matrix-making phase; record k belongs to boundary
// element k in the order the mesh dump keeps them.
#include "matrix/far_boundary.h"

#include <cstdint>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_profile.h"
#include "mesh/potential.h"
#include "mesh/surface.h"
#include "mesh/surface_geometry.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/files.h"

// The radial integrals of the exterior energy, term by term. Products of
// two profiles of the same term (different terms are orthogonal along the
// radius and give nothing).
const double F_F[MAX_BOUNDARY_TERMS] = {
   1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11, 1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21,
};

// Minus a profile (first index) times the radial derivative of another:
// 1 below the diagonal, (k+1)/(2k+3) on it, 0 above.
const double mF_dF[MAX_BOUNDARY_TERMS][MAX_BOUNDARY_TERMS] = {
   {1.0 / 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
   {1, 2.0 / 5, 0, 0, 0, 0, 0, 0, 0, 0},
   {1, 1, 3.0 / 7, 0, 0, 0, 0, 0, 0, 0},
   {1, 1, 1, 4.0 / 9, 0, 0, 0, 0, 0, 0},
   {1, 1, 1, 1, 5.0 / 11, 0, 0, 0, 0, 0},
   {1, 1, 1, 1, 1, 6.0 / 13, 0, 0, 0, 0},
   {1, 1, 1, 1, 1, 1, 7.0 / 15, 0, 0, 0},
   {1, 1, 1, 1, 1, 1, 1, 8.0 / 17, 0, 0},
   {1, 1, 1, 1, 1, 1, 1, 1, 9.0 / 19, 0},
   {1, 1, 1, 1, 1, 1, 1, 1, 1, 10.0 / 21},
};

// Products of two radial derivatives: m^2 + 3m + 1 with m = min(k, l) off
// the diagonal, (2k(k+2)^2 + 1)/(2k+3) on it.
const double dF_dF[MAX_BOUNDARY_TERMS][MAX_BOUNDARY_TERMS] = {
   {1.0 / 3, 1, 1, 1, 1, 1, 1, 1, 1, 1},
   {1, 19.0 / 5, 5, 5, 5, 5, 5, 5, 5, 5},
   {1, 5, 65.0 / 7, 11, 11, 11, 11, 11, 11, 11},
   {1, 5, 11, 151.0 / 9, 19, 19, 19, 19, 19, 19},
   {1, 5, 11, 19, 289.0 / 11, 29, 29, 29, 29, 29},
   {1, 5, 11, 19, 29, 491.0 / 13, 41, 41, 41, 41},
   {1, 5, 11, 19, 29, 41, 769.0 / 15, 55, 55, 55},
   {1, 5, 11, 19, 29, 41, 55, 1135.0 / 17, 71, 71},
   {1, 5, 11, 19, 29, 41, 55, 71, 1601.0 / 19, 89},
   {1, 5, 11, 19, 29, 41, 55, 71, 89, 2179.0 / 21},
};

static const double MU0 = 1.2566370614359173e-6;   // H/m

static const int MAX_EDGE_PAIRS = MAX_S_EDGES * (MAX_S_EDGES + 1) / 2;
static const int MAX_NODE_PAIRS = MAX_S_NODES * (MAX_S_NODES + 1) / 2;

// The seven surface sums of one element; pairs j <= i row by row, node-edge
// sums node-major.
struct _BOUNDARY_SURFACE_SUMS {
   double UU[MAX_EDGE_PAIRS], UV[MAX_EDGE_PAIRS], VU[MAX_EDGE_PAIRS], VV[MAX_EDGE_PAIRS];
   double UN[MAX_S_NODES * MAX_S_EDGES], VN[MAX_S_NODES * MAX_S_EDGES];
   double NN[MAX_NODE_PAIRS];
};

static int pair_index(int i, int j) { return i * (i + 1) / 2 + j; }

static int with_normal_term() { return normal_boundary_term != 0; }

int boundary_element_unknowns(const _S_ELEMENT *element) {
   const _S_ELEMENT_TYPE *kind = element->type;
   const int entities = kind->no_edges + (with_normal_term() ? kind->no_nodes : 0);
   return no_boundary_terms * entities;
}

static int matrix_length(int unknowns) { return unknowns * (unknowns + 1) / 2; }

static double dot(const double *a, const double *b) {
   return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double boundary_s_jacobian(const _S_ELEMENT *element, const double (*gradients)[2],
                           const double *shape_values, double *inverse) {
   // Rows of J^T: dx/ds, dx/dt and the radius from the expansion centre.
   double rows[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
   for (int a = 0; a < element->type->no_nodes; a++) {
      const _NODE *node = element->nodes[a];
      const double x[3] = {node->x, node->y, node->z};
      for (int c = 0; c < 3; c++) {
         rows[c] += gradients[a][0] * x[c];
         rows[3 + c] += gradients[a][1] * x[c];
         rows[6 + c] += shape_values[a] * x[c];
      }
   }
   for (int c = 0; c < 3; c++) rows[6 + c] -= boundary_element_center[c];
   // The cofactor rows are the rows of J^-1 times det J.
   double cofactors[9];
   cross_product(rows, cofactors);
   const double determinant = dot(rows, cofactors);
   for (int k = 0; k < 9; k++) inverse[k] = cofactors[k] / determinant;
   return determinant;
}

// The extended functions at one integration point: u (curl of the edge
// function), v (radial gradient crossed with it) and, for nodes, the curl of
// the nodal function along the radius.
struct _BOUNDARY_POINT {
   double u[MAX_S_EDGES][3], v[MAX_S_EDGES][3], n[MAX_S_NODES][3];
};

static double boundary_point_functions(const _S_ELEMENT *element, double s, double t,
                                       _BOUNDARY_POINT *point) {
   const _S_ELEMENT_TYPE *kind = element->type;
   double N[MAX_S_NODES], dN[MAX_S_NODES][2], W[MAX_S_EDGES][2], R[MAX_S_EDGES];
   kind->nodal_shape_functions_fn(s, t, N);
   kind->local_gradients_fn(s, t, dN);
   kind->local_edge_functions_fn(s, t, W);
   kind->rotation_functions_fn(s, t, R);
   double inverse[9], c[9];
   const double determinant = boundary_s_jacobian(element, dN, N, inverse);
   cross_product(inverse, c);   // c_s, c_t, c_rho
   const double *cs = c, *ct = c + 3, *cr = c + 6;
   for (int i = 0; i < kind->no_edges; i++)
      for (int d = 0; d < 3; d++) {
         point->u[i][d] = R[i] * cr[d];
         point->v[i][d] = W[i][0] * ct[d] - W[i][1] * cs[d];
      }
   for (int a = 0; a < kind->no_nodes; a++)
      for (int d = 0; d < 3; d++) point->n[a][d] = dN[a][1] * cs[d] - dN[a][0] * ct[d];
   return determinant;
}

static void add_point_to_sums(const _S_ELEMENT_TYPE *kind, const _BOUNDARY_POINT *p, double dw,
                              int normal, _BOUNDARY_SURFACE_SUMS *sums) {
   for (int i = 0; i < kind->no_edges; i++)
      for (int j = 0; j <= i; j++) {
         const int m = pair_index(i, j);
         sums->UU[m] += dot(p->u[i], p->u[j]) * dw;
         sums->UV[m] += dot(p->u[i], p->v[j]) * dw;
         sums->VU[m] += dot(p->v[i], p->u[j]) * dw;
         sums->VV[m] += dot(p->v[i], p->v[j]) * dw;
      }
   if (!normal) return;
   for (int a = 0; a < kind->no_nodes; a++) {
      for (int j = 0; j < kind->no_edges; j++) {
         sums->UN[a * kind->no_edges + j] += dot(p->u[j], p->n[a]) * dw;
         sums->VN[a * kind->no_edges + j] += dot(p->v[j], p->n[a]) * dw;
      }
      for (int b = 0; b <= a; b++) sums->NN[pair_index(a, b)] += dot(p->n[a], p->n[b]) * dw;
   }
}

static void integrate_surface_sums(const _S_ELEMENT *element, int normal,
                                   _BOUNDARY_SURFACE_SUMS *sums) {
   *sums = _BOUNDARY_SURFACE_SUMS{};
   const GAUSSN   *rule = *element->type->gauss;
   _BOUNDARY_POINT point;
   for (int g = 0; g < rule->no_points; g++) {
      const double D = boundary_point_functions(element, rule->p[0][g], rule->p[1][g], &point);
      add_point_to_sums(element->type, &point, D * rule->w[g], normal, sums);
   }
}

// Visits the entries of an element matrix in the block order of its record:
// visit(p, k, q, l) for entry ((p, k), (q, l)), entities numbered edges
// first (0 .. nE-1), then nodes (nE ..). Every walk over a record goes
// through here, so the writer and the reader cannot disagree on the order.
template <typename VISIT>
static void walk_block_order(int no_edges, int no_nodes, int T, int normal, VISIT visit) {
   for (int i = 0; i < no_edges; i++)
      for (int j = 0; j <= i; j++)
         for (int k = 0; k < T; k++)
            for (int l = 0; l < (j == i ? k + 1 : T); l++) visit(i, k, j, l);
   if (!normal) return;
   for (int a = 0; a < no_nodes; a++) {
      const int p = no_edges + a;
      for (int j = 0; j < no_edges; j++)
         for (int k = 0; k < T; k++)
            for (int l = 0; l < T; l++) visit(p, k, j, l);
      for (int b = 0; b <= a; b++)
         for (int k = 0; k < T; k++)
            for (int l = 0; l < (b == a ? k + 1 : T); l++) visit(p, k, no_edges + b, l);
   }
}

// One entry from the sums and the tables (before the division by mu0).
static double boundary_entry(const _BOUNDARY_SURFACE_SUMS *sums, int no_edges, int p, int k, int q,
                             int l) {
   const double same_term = k == l ? F_F[k] : 0.0;
   if (p < no_edges) {
      const int m = pair_index(p, q);
      return same_term * sums->UU[m] - mF_dF[l][k] * sums->UV[m] - mF_dF[k][l] * sums->VU[m] +
             dF_dF[k][l] * sums->VV[m];
   }
   const int a = p - no_edges;
   if (q < no_edges) {
      const int m = a * no_edges + q;
      return same_term * sums->UN[m] - mF_dF[l][k] * sums->VN[m];
   }
   return same_term * sums->NN[pair_index(a, q - no_edges)];
}

void boundary_element_matrix(const _S_ELEMENT *element, double *values, int *n) {
   const _S_ELEMENT_TYPE *kind = element->type;
   const int              normal = with_normal_term();
   _BOUNDARY_SURFACE_SUMS sums;
   integrate_surface_sums(element, normal, &sums);
   int m = 0;
   walk_block_order(kind->no_edges, kind->no_nodes, no_boundary_terms, normal,
                    [&](int p, int k, int q, int l) {
                       values[m++] = boundary_entry(&sums, kind->no_edges, p, k, q, l) / MU0;
                    });
   *n = m;
}

// ---- the file "boundary_matrix" ---------------------------------------------

static _FFILE *boundary_matrix_file() {
   static _FFILE *file = nullptr;
   if (file == nullptr) file = ffile_create("boundary_matrix", BINARY_FILE);
   return file;
}

static double *allocate_element_buffer(int unknowns, const char *label) {
   const int length = matrix_length(unknowns);
   return (double *)CALLOC(length > 0 ? length : 1, sizeof(double), label);
}

void write_boundary_matrix_file(const _S_ELEMENT *first, int count) {
   int largest = 0;
   const _S_ELEMENT *element = first;
   for (int k = 0; k < count && element != nullptr; k++, element = element->next)
      if (boundary_element_unknowns(element) > largest) largest = boundary_element_unknowns(element);
   double *values = allocate_element_buffer(largest, "element_matrix in boundary_matrix");
   _FFILE *file = boundary_matrix_file();
   ffile_open(file, "w");
   element = first;
   for (int32_t number = 1; number <= count && element != nullptr;
        number++, element = element->next) {
      int n = 0;
      boundary_element_matrix(element, values, &n);
      const int32_t length = n;
      blocked_write(&number, sizeof number, 1, file);
      blocked_write(&length, sizeof length, 1, file);
      blocked_write(values, sizeof(double), (unsigned long)n, file);
   }
   const int32_t end = -1;
   blocked_write(&end, sizeof end, 1, file);
   ffile_close(file);
   FREE(&values, "element_matrix");
}

// The largest element the record buffer must hold: the element-order maxima
// of the control input, or the largest surface kinds when they are unset.
static int largest_boundary_unknowns() {
   int no_edges = max_no_edges_in_s_element, no_nodes = max_no_nodes_in_s_element;
   if (no_edges <= 0 || no_nodes <= 0) no_edges = MAX_S_EDGES, no_nodes = MAX_S_NODES;
   return no_boundary_terms * (no_edges + (with_normal_term() ? no_nodes : 0));
}

// One edge or node of an element as the assembly sees it: its unknown map
// when it holds every term, and the sign of its local direction.
struct _BOUNDARY_ENTITY {
   const _POTENTIAL *map;   // null: takes no part
   double            sign;
};

static const _POTENTIAL *map_with_every_term(const _POTENTIAL *map) {
   return map != nullptr && map->no_variables >= no_boundary_terms ? map : nullptr;
}

static void boundary_entities(const _S_ELEMENT *element, _BOUNDARY_ENTITY *entities) {
   const _S_ELEMENT_TYPE *kind = element->type;
   for (int i = 0; i < kind->no_edges; i++) {
      const _EDGE *edge = element->edges != nullptr ? element->edges[i] : nullptr;
      entities[i].map = edge != nullptr ? map_with_every_term(edge->potential) : nullptr;
      entities[i].sign = edge_direction(element, i) ? 1.0 : -1.0;
   }
   for (int a = 0; a < kind->no_nodes; a++) {
      entities[kind->no_edges + a].map = map_with_every_term(element->nodes[a]->potential);
      entities[kind->no_edges + a].sign = 1.0;
   }
}

static void add_boundary_record(const _S_ELEMENT *element, const double *values,
                                const _MATRIX_PROFILE *profile, double *h) {
   const _S_ELEMENT_TYPE *kind = element->type;
   _BOUNDARY_ENTITY       entities[MAX_S_EDGES + MAX_S_NODES];
   boundary_entities(element, entities);
   int m = 0;
   walk_block_order(kind->no_edges, kind->no_nodes, no_boundary_terms, with_normal_term(),
                    [&](int p, int k, int q, int l) {
                       const double K = values[m++];
                       const _BOUNDARY_ENTITY &P = entities[p], &Q = entities[q];
                       if (P.map == nullptr || Q.map == nullptr) return;
                       const _VARIABLE &x = P.map->variables[k], &y = Q.map->variables[l];
                       if (x.type != A_EDGE || y.type != A_EDGE) return;
                       const int slot = location_in_symmetric_matrix(
                           x.unknown, y.unknown, profile->row_head_pointers, profile->index);
                       // An off-diagonal entry stands for itself and its mirror; when
                       // both land on one unknown (periodic partners) the diagonal
                       // slot must take both.
                       const double twice = x.unknown == y.unknown && (p != q || k != l) ? 2.0 : 1.0;
                       h[slot] += twice * K * P.sign * Q.sign * x.coefficient * y.coefficient;
                    });
}

double *assemble_boundary_h_matrix(const _MATRIX_PROFILE *profile, double *h) {
   _FFILE *file = boundary_matrix_file();
   ffile_open(file, "r");
   const int capacity = matrix_length(largest_boundary_unknowns());
   double   *values = allocate_element_buffer(largest_boundary_unknowns(),
                                              "element_matrix in assemble_boundary_h_matrix");
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, file, no_boundary_elements, values, capacity);
   int number = 0, n = 0, expected_number = 1;
   while (next_element_matrix_record(&reader, &number, &n)) {
      if (number != expected_number)
         stop_damaged_item(file, "boundary element number", "skips an element");
      const _S_ELEMENT *element = &boundary_elements[number - 1];
      const int         expected = matrix_length(boundary_element_unknowns(element));
      if (n != expected) stop_element_matrix_misfit(&reader, number, n, expected);
      add_boundary_record(element, values, profile, h);
      expected_number++;
   }
   // The writer gives every boundary element its record, so an early -1 is a
   // cut or foreign file, not an empty exterior.
   if (expected_number != no_boundary_elements + 1)
      stop_damaged_item(file, "boundary element records", "fewer than the boundary elements");
   ffile_close(file);
   FREE(&values, "element_matrix");
   return h;
}
