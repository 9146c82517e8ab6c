// The far-boundary element matrices: the radial tables against their
// rules, every entry against surface sums this test integrates itself from
// the closed forms of the extended functions, the record layout of
// "boundary_matrix", the assembly through unknown maps (signs, short maps,
// shared unknowns), the exterior energy of a dipole inside a cubic box
// against the field's own surface integral, and the damaged-file stops.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "element/element.h"
#include "matrix/far_boundary.h"
#include "matrix/profile_fixture.h"
#include "mesh/potential.h"
#include "mesh/surface.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double PI = 3.14159265358979323846;

// ---- the test's own element functions and rules ------------------------------

// Nodal functions, their local gradients, edge functions (coefficients of
// grad s and grad t) and their scalar curls at (s, t).
struct OwnFunctions {
   int    no_nodes = 0, no_edges = 0;
   double N[4], dN[4][2], W[4][2], R[4];
};

// Bilinear square on [-1, 1]^2, corners counter-clockwise from (-1, -1);
// edges 0, 1 run along s at t = -1, +1 and edges 2, 3 along t at s = -1, +1,
// each with unit circulation along its own direction.
void own_quadrilateral(double s, double t, OwnFunctions *f) {
   const double cs[4] = {-1, 1, 1, -1}, ct[4] = {-1, -1, 1, 1};
   f->no_nodes = f->no_edges = 4;
   for (int a = 0; a < 4; a++) {
      f->N[a] = (1 + s * cs[a]) * (1 + t * ct[a]) / 4;
      f->dN[a][0] = cs[a] * (1 + t * ct[a]) / 4;
      f->dN[a][1] = ct[a] * (1 + s * cs[a]) / 4;
   }
   const double at[2] = {-1, 1};
   for (int e = 0; e < 2; e++) {   // along s at t = at[e]: W = (1 + t t_e)/4 grad s
      f->W[e][0] = (1 + t * at[e]) / 4, f->W[e][1] = 0;
      f->R[e] = -at[e] / 4;
      f->W[2 + e][0] = 0, f->W[2 + e][1] = (1 + s * at[e]) / 4;   // along t at s = at[e]
      f->R[2 + e] = at[e] / 4;
   }
}

// Linear triangle with area coordinates (1 - s - t, s, t); the Whitney
// function of edge (a, b) is l_a grad l_b - l_b grad l_a, edges 1-2, 2-3, 3-1.
void own_triangle(double s, double t, OwnFunctions *f) {
   const double l[3] = {1 - s - t, s, t};
   const double dl[3][2] = {{-1, -1}, {1, 0}, {0, 1}};
   const int    pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
   f->no_nodes = f->no_edges = 3;
   for (int a = 0; a < 3; a++) f->N[a] = l[a], f->dN[a][0] = dl[a][0], f->dN[a][1] = dl[a][1];
   for (int e = 0; e < 3; e++) {
      const int a = pairs[e][0], b = pairs[e][1];
      for (int d = 0; d < 2; d++) f->W[e][d] = l[a] * dl[b][d] - l[b] * dl[a][d];
      f->R[e] = 2 * (dl[a][0] * dl[b][1] - dl[a][1] * dl[b][0]);
   }
}

struct OwnRule {
   std::vector<double> s, t, w;
};

// 3 x 3 Gauss-Legendre: exact to degree 5 in each coordinate.
OwnRule own_square_rule() {
   const double x[3] = {-std::sqrt(0.6), 0, std::sqrt(0.6)}, w[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
   OwnRule rule;
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) rule.s.push_back(x[i]), rule.t.push_back(x[j]),
                                  rule.w.push_back(w[i] * w[j]);
   return rule;
}

// Edge midpoints: exact to degree 2 on the triangle.
OwnRule own_triangle_rule() { return {{0.5, 0.5, 0}, {0, 0.5, 0.5}, {1.0 / 6, 1.0 / 6, 1.0 / 6}}; }

typedef std::vector<std::vector<double>> Dense;

// The surface sums over one element, dense: UU[i][j] = int u_i . u_j dOmega
// and so on, UN[a][j] = int u_j . n_a, NN[a][b] = int n_a . n_b.
struct OwnSums {
   Dense UU, UV, VU, VV, UN, VN, NN;
};

Dense zeros(int rows, int columns) { return Dense(rows, std::vector<double>(columns, 0.0)); }

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double *a, const double *b, double *c) {
   c[0] = a[1] * b[2] - a[2] * b[1];
   c[1] = a[2] * b[0] - a[0] * b[2];
   c[2] = a[0] * b[1] - a[1] * b[0];
}

// With J = [x_s, x_t, R] and D = det J, the cross products of the rows of
// J^-1 are x_s/D, x_t/D and R/D, so the extended functions are
// u_i = r_i R/D, v_i = (W_is x_t - W_it x_s)/D and n_a = (N_a,t x_s - N_a,s x_t)/D.
OwnSums own_sums(const _S_ELEMENT &element, const double centre[3]) {
   const bool     triangle = element.type->no_corners == 3;
   const OwnRule  rule = triangle ? own_triangle_rule() : own_square_rule();
   OwnFunctions   f;
   triangle ? own_triangle(0, 0, &f) : own_quadrilateral(0, 0, &f);
   const int nE = f.no_edges, nN = f.no_nodes;
   OwnSums   S{zeros(nE, nE), zeros(nE, nE), zeros(nE, nE), zeros(nE, nE),
             zeros(nN, nE), zeros(nN, nE), zeros(nN, nN)};
   for (size_t g = 0; g < rule.w.size(); g++) {
      triangle ? own_triangle(rule.s[g], rule.t[g], &f) : own_quadrilateral(rule.s[g], rule.t[g], &f);
      double x[3] = {0, 0, 0}, xs[3] = {0, 0, 0}, xt[3] = {0, 0, 0};
      for (int a = 0; a < nN; a++) {
         const double p[3] = {element.nodes[a]->x, element.nodes[a]->y, element.nodes[a]->z};
         for (int d = 0; d < 3; d++)
            x[d] += f.N[a] * p[d], xs[d] += f.dN[a][0] * p[d], xt[d] += f.dN[a][1] * p[d];
      }
      double R[3], normal[3];
      for (int d = 0; d < 3; d++) R[d] = x[d] - centre[d];
      cross3(xs, xt, normal);
      const double D = dot3(normal, R), dOmega = D * rule.w[g];
      double u[4][3], v[4][3], n[4][3];
      for (int i = 0; i < nE; i++)
         for (int d = 0; d < 3; d++)
            u[i][d] = f.R[i] * R[d] / D, v[i][d] = (f.W[i][0] * xt[d] - f.W[i][1] * xs[d]) / D;
      for (int a = 0; a < nN; a++)
         for (int d = 0; d < 3; d++) n[a][d] = (f.dN[a][1] * xs[d] - f.dN[a][0] * xt[d]) / D;
      for (int i = 0; i < nE; i++)
         for (int j = 0; j < nE; j++) {
            S.UU[i][j] += dot3(u[i], u[j]) * dOmega, S.UV[i][j] += dot3(u[i], v[j]) * dOmega;
            S.VU[i][j] += dot3(v[i], u[j]) * dOmega, S.VV[i][j] += dot3(v[i], v[j]) * dOmega;
         }
      for (int a = 0; a < nN; a++) {
         for (int j = 0; j < nE; j++)
            S.UN[a][j] += dot3(u[j], n[a]) * dOmega, S.VN[a][j] += dot3(v[j], n[a]) * dOmega;
         for (int b = 0; b < nN; b++) S.NN[a][b] += dot3(n[a], n[b]) * dOmega;
      }
   }
   return S;
}

// ---- the record layout as this test reads it ------------------------------------

// One entry ((p, k), (q, l)) of a record; entities are edges 0 .. nE-1, then
// nodes nE ...
struct Entry {
   int p, k, q, l;
};

std::vector<Entry> block_entries(int nE, int nN, int T, bool normal) {
   std::vector<Entry> entries;
   for (int i = 0; i < nE; i++)
      for (int j = 0; j <= i; j++)
         for (int k = 0; k < T; k++)
            for (int l = 0; l < T; l++)
               if (j < i || l <= k) entries.push_back({i, k, j, l});
   if (!normal) return entries;
   for (int a = 0; a < nN; a++) {
      for (int j = 0; j < nE; j++)
         for (int k = 0; k < T; k++)
            for (int l = 0; l < T; l++) entries.push_back({nE + a, k, j, l});
      for (int b = 0; b <= a; b++)
         for (int k = 0; k < T; k++)
            for (int l = 0; l < T; l++)
               if (b < a || l <= k) entries.push_back({nE + a, k, nE + b, l});
   }
   return entries;
}

// The radial tables by their rules.
double rule_P(int k) { return 1.0 / (2 * k + 3); }
double rule_Q(int k, int l) { return l < k ? 1.0 : l == k ? (k + 1.0) / (2 * k + 3) : 0.0; }
double rule_S(int k, int l) {
   const int m = std::min(k, l);
   return k != l ? m * m + 3.0 * m + 1 : (2.0 * k * (k + 2) * (k + 2) + 1) / (2 * k + 3);
}

double expected_entry(const OwnSums &S, int nE, const Entry &e) {
   const double same = e.k == e.l ? rule_P(e.k) : 0.0;
   if (e.p < nE)
      return (same * S.UU[e.p][e.q] - rule_Q(e.l, e.k) * S.UV[e.p][e.q] -
              rule_Q(e.k, e.l) * S.VU[e.p][e.q] + rule_S(e.k, e.l) * S.VV[e.p][e.q]) / MU0;
   const int a = e.p - nE;
   if (e.q < nE) return (same * S.UN[a][e.q] - rule_Q(e.l, e.k) * S.VN[a][e.q]) / MU0;
   return same * S.NN[a][e.q - nE] / MU0;
}

// z^T K z for a record in block order, z indexed [entity][term].
double element_form(const std::vector<double> &values, const std::vector<Entry> &entries,
                    const Dense &z) {
   double form = 0.0;
   for (size_t m = 0; m < entries.size(); m++) {
      const Entry &e = entries[m];
      const bool   diagonal = e.p == e.q && e.k == e.l;
      form += (diagonal ? 1.0 : 2.0) * values[m] * z[e.p][e.k] * z[e.q][e.l];
   }
   return form;
}

// x^T H x of a lower-half profile.
double profile_form(const ProfileMatrix &a, const std::vector<double> &h,
                    const std::vector<double> &x) {
   double form = 0.0;
   for (int i = 0; i < a.n; i++)
      for (int m = a.row_head_pointers[i]; m < a.row_head_pointers[i + 1]; m++) {
         const int j = a.index[m] - 1;
         form += (i == j ? 1.0 : 2.0) * h[m] * x[i] * x[j];
      }
   return form;
}

// ---- surface patches ---------------------------------------------------------

// Nodes, edges (each starting at its lower node number) and surface
// elements that point into them; deques keep the pointers valid.
struct Patch {
   std::deque<_NODE>                  nodes;
   std::deque<_EDGE>                  edges;
   std::deque<_S_ELEMENT>             elements;
   std::deque<std::vector<_NODE *>>   node_lists;
   std::deque<std::vector<_EDGE *>>   edge_lists;
   std::map<std::pair<int, int>, int> edge_of_pair;
   std::deque<_POTENTIAL>             maps;
   std::deque<std::vector<_VARIABLE>> terms;

   int add_node(double x, double y, double z) {
      _NODE node = {};
      node.x = x, node.y = y, node.z = z;
      node.number = (int)nodes.size() + 1;
      nodes.push_back(node);
      return (int)nodes.size() - 1;
   }
   _EDGE *edge_between(int a, int b) {
      const std::pair<int, int> key(std::min(a, b), std::max(a, b));
      auto found = edge_of_pair.find(key);
      if (found != edge_of_pair.end()) return &edges[found->second];
      _EDGE edge = {};
      edge.start = &nodes[key.first], edge.end = &nodes[key.second];
      edge.number = (int)edges.size() + 1;
      edges.push_back(edge);
      edge_of_pair[key] = (int)edges.size() - 1;
      return &edges.back();
   }
   _S_ELEMENT *add_element(_S_ELEMENT_TYPE *kind, const std::vector<int> &corner) {
      node_lists.emplace_back();
      edge_lists.emplace_back();
      _S_ELEMENT element = {};
      element.type = kind;
      element.number = (int)elements.size() + 1;
      for (int a : corner) node_lists.back().push_back(&nodes[a]);
      for (int j = 0; j < kind->no_edges; j++) {
         const int from = corner[kind->edge_nodes[j][0] - 1], to = corner[kind->edge_nodes[j][1] - 1];
         _EDGE *edge = edge_between(from, to);
         edge_lists.back().push_back(edge);
         if (edge->start == &nodes[from]) element.directions |= 1u << j;
      }
      element.nodes = node_lists.back().data();
      element.edges = edge_lists.back().data();
      elements.push_back(element);
      return &elements.back();
   }
   // Links the elements in order: the chain the writer walks.
   _S_ELEMENT *chain() {
      for (size_t k = 0; k + 1 < elements.size(); k++) elements[k].next = &elements[k + 1];
      return &elements.front();
   }
   _POTENTIAL *give_map(const std::vector<_VARIABLE> &entries) {
      terms.push_back(entries);
      _POTENTIAL map = {};
      map.no_variables = (int)entries.size();
      map.variables = terms.back().data();
      maps.push_back(map);
      return &maps.back();
   }
};

// A parallelogram off the expansion centre (its Jacobian is constant, so
// both rules integrate the sums exactly) and a tilted triangle.
_S_ELEMENT *parallelogram(Patch *patch) {
   const double x0[3] = {0.3, -0.2, 1.5}, a[3] = {0.4, 0.1, 0.05}, b[3] = {0.15, 0.5, -0.1};
   const double cs[4] = {-1, 1, 1, -1}, ct[4] = {-1, -1, 1, 1};
   std::vector<int> corner;
   for (int k = 0; k < 4; k++)
      corner.push_back(patch->add_node(x0[0] + cs[k] * a[0] + ct[k] * b[0],
                                       x0[1] + cs[k] * a[1] + ct[k] * b[1],
                                       x0[2] + cs[k] * a[2] + ct[k] * b[2]));
   return patch->add_element(QUAD_N4E4, corner);
}

_S_ELEMENT *tilted_triangle(Patch *patch) {
   const int a = patch->add_node(1.2, 0.1, 0.9), b = patch->add_node(0.4, 1.3, 1.1),
             c = patch->add_node(-0.2, 0.3, 1.4);
   return patch->add_element(TRIANGLE_N3E3, {a, b, c});
}

std::vector<double> matrix_of(const _S_ELEMENT *element) {
   std::vector<double> values(30000);
   int                 n = -1;
   boundary_element_matrix(element, values.data(), &n);
   values.resize(n);
   return values;
}

class FarBoundary : public ::testing::Test {
 protected:
   void SetUp() override {
      if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
      set_v_element_types();
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      saved_terms = no_boundary_terms, saved_normal = normal_boundary_term;
      memcpy(saved_centre, boundary_element_center, sizeof saved_centre);
      saved_edges = max_no_edges_in_s_element, saved_nodes = max_no_nodes_in_s_element;
      set_expansion(3, 1, 0.1, 0.2, -0.3);
   }
   void TearDown() override {
      ffile_close(ffile_check);
      run_directory = "";
      no_boundary_terms = saved_terms, normal_boundary_term = saved_normal;
      memcpy(boundary_element_center, saved_centre, sizeof saved_centre);
      max_no_edges_in_s_element = saved_edges, max_no_nodes_in_s_element = saved_nodes;
      boundary_elements = nullptr, no_boundary_elements = 0;
   }
   static void set_expansion(int terms, int normal, double x, double y, double z) {
      no_boundary_terms = terms, normal_boundary_term = normal;
      boundary_element_center[0] = x, boundary_element_center[1] = y, boundary_element_center[2] = z;
   }
   // Writes the patch's elements as the pre-processing chain and makes them
   // the array the matrix-making phase reads back.
   void write_and_read_back_as(Patch *patch) {
      write_boundary_matrix_file(patch->chain(), (int)patch->elements.size());
      read_back.assign(patch->elements.begin(), patch->elements.end());
      boundary_elements = read_back.data();
      no_boundary_elements = (int)read_back.size();
   }
   std::vector<double> assembled(ProfileMatrix *a) {
      std::vector<double> h(a->no_entries(), 0.0);
      _MATRIX_PROFILE     view = a->profile();
      EXPECT_EQ(assemble_boundary_h_matrix(&view, h.data()), h.data());
      return h;
   }
   std::string check_text() {
      fflush(ffile_check->stream);
      return read_whole_file(dir.file("check"));
   }
   ScratchDirectory        dir;
   std::vector<_S_ELEMENT> read_back;
   int                     saved_terms = 0, saved_normal = 0, saved_edges = 0, saved_nodes = 0;
   double                  saved_centre[3] = {0, 0, 0};
};

// ---- tables and entries -------------------------------------------------------

TEST_F(FarBoundary, TablesHoldTheFractionsOfTheirRules) {
   for (int k = 0; k < MAX_BOUNDARY_TERMS; k++) {
      EXPECT_EQ(F_F[k], rule_P(k)) << k;
      for (int l = 0; l < MAX_BOUNDARY_TERMS; l++) {
         EXPECT_EQ(mF_dF[k][l], rule_Q(k, l)) << k << " " << l;
         EXPECT_EQ(dF_dF[k][l], rule_S(k, l)) << k << " " << l;
      }
   }
   EXPECT_EQ(dF_dF[9][9], 2179.0 / 21);
   EXPECT_EQ(dF_dF[8][9], 89.0);
   EXPECT_EQ(mF_dF[4][4], 5.0 / 11);
}

// One term without the normal term: each entry is the four sums with the
// weights 1/3 of the first term's radial integrals.
TEST_F(FarBoundary, OneTermEntryIsTheFourSumsOverThreeMu0) {
   set_expansion(1, 0, 0.1, 0.2, -0.3);
   Patch patch;
   for (_S_ELEMENT *element : {parallelogram(&patch), tilted_triangle(&patch)}) {
      SCOPED_TRACE(element->type->name);
      const OwnSums             S = own_sums(*element, boundary_element_center);
      const std::vector<double> values = matrix_of(element);
      const int                 nE = element->type->no_edges;
      ASSERT_EQ((int)values.size(), nE * (nE + 1) / 2);
      int m = 0;
      for (int i = 0; i < nE; i++)
         for (int j = 0; j <= i; j++, m++) {
            const double expected =
                (S.UU[i][j] - S.UV[i][j] - S.VU[i][j] + S.VV[i][j]) / (3 * MU0);
            EXPECT_NEAR(values[m], expected, 1e-12 * std::fabs(expected) + 1e-3) << i << " " << j;
         }
   }
}

// Three terms with the normal term: every entry in its place of the block
// order, node-edge entries below the term diagonal and node-node entries
// of different terms exactly zero.
TEST_F(FarBoundary, EveryEntryInBlockOrderWithTheNormalTerm) {
   Patch patch;
   for (_S_ELEMENT *element : {parallelogram(&patch), tilted_triangle(&patch)}) {
      SCOPED_TRACE(element->type->name);
      const int                 nE = element->type->no_edges, nN = element->type->no_nodes;
      const OwnSums             S = own_sums(*element, boundary_element_center);
      const std::vector<Entry>  entries = block_entries(nE, nN, 3, true);
      const std::vector<double> values = matrix_of(element);
      ASSERT_EQ(values.size(), entries.size());
      double largest = 0.0;
      for (double v : values) largest = std::max(largest, std::fabs(v));
      int zeros_seen = 0;
      for (size_t m = 0; m < entries.size(); m++) {
         const Entry &e = entries[m];
         const bool   node_row = e.p >= nE;
         if (node_row && ((e.q < nE && e.l < e.k) || (e.q >= nE && e.k != e.l))) {
            EXPECT_EQ(values[m], 0.0) << m;
            zeros_seen++;
            continue;
         }
         EXPECT_NEAR(values[m], expected_entry(S, nE, e), 1e-13 * largest) << m;
      }
      EXPECT_EQ(zeros_seen, 3 * nN * nE + 3 * nN * nN);
   }
}

TEST_F(FarBoundary, UnknownsPerElement) {
   Patch      patch;
   _S_ELEMENT *quad = parallelogram(&patch), *triangle = tilted_triangle(&patch);
   EXPECT_EQ(boundary_element_unknowns(quad), 24);
   EXPECT_EQ(boundary_element_unknowns(triangle), 18);
   normal_boundary_term = 0;
   EXPECT_EQ(boundary_element_unknowns(quad), 12);
   EXPECT_EQ(boundary_element_unknowns(triangle), 9);
}

// J^-1 J = I, and the determinant is (x_s x x_t) . R with its sign.
TEST_F(FarBoundary, JacobianStepInvertsTheRadialFrame) {
   Patch        patch;
   _S_ELEMENT  *quad = parallelogram(&patch);
   double       N[4], dN[4][2], inverse[9];
   quad->type->nodal_shape_functions_fn(0.3, -0.7, N);
   quad->type->local_gradients_fn(0.3, -0.7, dN);
   const double D = boundary_s_jacobian(quad, dN, N, inverse);
   OwnFunctions f;
   own_quadrilateral(0.3, -0.7, &f);
   double x[3] = {0, 0, 0}, xs[3] = {0, 0, 0}, xt[3] = {0, 0, 0};
   for (int a = 0; a < 4; a++) {
      const double p[3] = {quad->nodes[a]->x, quad->nodes[a]->y, quad->nodes[a]->z};
      for (int d = 0; d < 3; d++)
         x[d] += f.N[a] * p[d], xs[d] += f.dN[a][0] * p[d], xt[d] += f.dN[a][1] * p[d];
   }
   double R[3], normal[3];
   for (int d = 0; d < 3; d++) R[d] = x[d] - boundary_element_center[d];
   cross3(xs, xt, normal);
   EXPECT_NEAR(D, dot3(normal, R), 1e-14);
   const double *columns[3] = {xs, xt, R};
   for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++)
         EXPECT_NEAR(dot3(inverse + 3 * a, columns[b]), a == b ? 1.0 : 0.0, 1e-13) << a << b;
   // Seen from the other side of the element the frame is mirrored.
   boundary_element_center[2] = 5.0;
   EXPECT_LT(boundary_s_jacobian(quad, dN, N, inverse), 0.0);
}

// ---- the file ---------------------------------------------------------------------

int32_t int_at(const std::string &bytes, size_t offset) {
   int32_t value;
   memcpy(&value, &bytes[offset], 4);
   return value;
}

TEST_F(FarBoundary, RecordsFollowTheChainWithTheirLengthsThenMinusOne) {
   const struct {
      int terms, normal, quad_values, triangle_values;
   } cases[] = {{3, 1, 300, 171}, {3, 0, 78, 45}, {1, 0, 10, 6}, {0, 1, 0, 0}, {0, 0, 0, 0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.terms) + " terms, normal " + std::to_string(c.normal));
      set_expansion(c.terms, c.normal, 0.1, 0.2, -0.3);
      Patch patch;
      parallelogram(&patch);
      tilted_triangle(&patch);
      write_boundary_matrix_file(patch.chain(), 2);
      const std::string bytes = read_whole_file(dir.file("boundary_matrix"));
      ASSERT_EQ(bytes.size(), 8u + 8 * c.quad_values + 8 + 8 * c.triangle_values + 4);
      EXPECT_EQ(int_at(bytes, 0), 1);
      EXPECT_EQ(int_at(bytes, 4), c.quad_values);
      const size_t second = 8 + 8 * c.quad_values;
      EXPECT_EQ(int_at(bytes, second), 2);
      EXPECT_EQ(int_at(bytes, second + 4), c.triangle_values);
      EXPECT_EQ(int_at(bytes, bytes.size() - 4), -1);
      // The stored values are the element matrices, bit for bit.
      const std::vector<double> quad = matrix_of(&patch.elements[0]);
      const std::vector<double> triangle = matrix_of(&patch.elements[1]);
      EXPECT_EQ(memcmp(&bytes[8], quad.data(), 8 * quad.size()), 0);
      EXPECT_EQ(memcmp(&bytes[second + 8], triangle.data(), 8 * triangle.size()), 0);
   }
}

// ---- assembly through the unknown maps -----------------------------------------------

// Every unknown pair of 1 .. n in the lower profile.
ProfileMatrix full_profile(int n) { return profile_from_dense(Dense(n, std::vector<double>(n, 1.0))); }

// Gives edge i term k the unknown 1 + T i + k and node a term k the
// unknown 1 + T (nE + a) + k, coefficient 1, kind A_EDGE.
void number_every_term(Patch *patch, const _S_ELEMENT *element, int T) {
   const int nE = element->type->no_edges;
   for (int p = 0; p < nE + element->type->no_nodes; p++) {
      std::vector<_VARIABLE> entries;
      for (int k = 0; k < T; k++) entries.push_back({1.0, 1 + T * p + k, A_EDGE});
      _POTENTIAL *map = patch->give_map(entries);
      if (p < nE) element->edges[p]->potential = map;
      else element->nodes[p - nE]->potential = map;
   }
}

// Reversing one edge flips its couplings with every other edge and with
// the nodes, never its products with itself.
TEST_F(FarBoundary, ReversedEdgeFlipsItsCouplingsOnly) {
   set_expansion(2, 1, 0.1, 0.2, -0.3);
   Patch       patch;
   _S_ELEMENT *quad = parallelogram(&patch);
   number_every_term(&patch, quad, 2);
   ProfileMatrix a = full_profile(16);
   quad->directions = 0xF;
   write_and_read_back_as(&patch);
   a.values = assembled(&a);
   ProfileMatrix flipped = a;
   read_back[0].directions = 0xF & ~(1u << 1);   // edge 1: unknowns 3 and 4
   flipped.values = assembled(&flipped);
   const std::vector<double>  values = matrix_of(quad);
   const std::vector<Entry>   entries = block_entries(4, 4, 2, true);
   int                        flips = 0;
   for (size_t m = 0; m < entries.size(); m++) {
      const Entry &e = entries[m];
      const int    u = 2 * e.p + e.k, v = 2 * e.q + e.l;
      // All directions along their edges: H is the element matrix itself.
      EXPECT_EQ(a.at(u, v), values[m]) << m;
      const bool one_side = (e.p == 1) != (e.q == 1);
      EXPECT_EQ(flipped.at(u, v), one_side ? -values[m] : values[m]) << m;
      flips += one_side && values[m] != 0.0;
   }
   EXPECT_GT(flips, 20);
}

// Coefficients, kinds, short maps and shared unknowns: x^T H x equals the
// element's own form of z with z = s (sum of coefficient x over the A_EDGE
// term) on every edge and node whose map holds every term, 0 elsewhere.
TEST_F(FarBoundary, AssembledFormIsTheElementFormOfTheMappedValues) {
   set_expansion(2, 1, 0.1, 0.2, -0.3);
   Patch       patch;
   _S_ELEMENT *quad = parallelogram(&patch);
   quad->directions = 0x5;   // edges 1 and 3 against their edges
   const int U = 9;
   // Edge 0: a map shorter than T takes no part, and the edges after it
   // still take their own values from the record.
   quad->edges[0]->potential = patch.give_map({{1.0, 1, A_EDGE}});
   quad->edges[1]->potential = patch.give_map({{0.5, 2, A_EDGE}, {-2.0, 3, A_EDGE}, {1.0, 9, A_EDGE}});
   // Edge 2's second term is not a vector-potential term.
   quad->edges[2]->potential = patch.give_map({{1.5, 4, A_EDGE}, {1.0, 5, PHI_NODE}});
   // Edge 3 shares its first unknown with edge 1's second, as periodic
   // partners do.
   quad->edges[3]->potential = patch.give_map({{-1.0, 3, A_EDGE}, {0.25, 6, A_EDGE}});
   quad->nodes[0]->potential = patch.give_map({{1.0, 7, A_EDGE}, {1.0, 8, A_EDGE}});
   quad->nodes[2]->potential = patch.give_map({{2.0, 8, A_EDGE}, {1.0, 1, A_EDGE}});
   // nodes 1 and 3 have no map
   ProfileMatrix a = full_profile(U);
   write_and_read_back_as(&patch);
   const std::vector<double> h = assembled(&a);

   const std::vector<double> x = {0.7, -1.1, 0.4, 1.3, -0.6, 0.9, -0.2, 0.5, 1.7};
   Dense z = zeros(8, 2);
   const double sign[4] = {1, -1, 1, -1};
   auto mapped = [&](const _POTENTIAL *map, double s, std::vector<double> &row) {
      if (map == nullptr || map->no_variables < 2) return;
      for (int k = 0; k < 2; k++)
         if (map->variables[k].type == A_EDGE)
            row[k] = s * map->variables[k].coefficient * x[map->variables[k].unknown - 1];
   };
   for (int i = 0; i < 4; i++) mapped(quad->edges[i]->potential, sign[i], z[i]);
   for (int n = 0; n < 4; n++) mapped(quad->nodes[n]->potential, 1.0, z[4 + n]);
   const double expected = element_form(matrix_of(quad), block_entries(4, 4, 2, true), z);
   EXPECT_NEAR(profile_form(a, h, x), expected, 1e-12 * std::fabs(expected));
}

// ---- a dipole inside a cubic box -----------------------------------------------------

const double dipole_m[3] = {0.3, -0.5, 0.8};   // A m^2

void dipole_potential(const double r[3], double A[3]) {
   const double r2 = dot3(r, r), f = MU0 / (4 * PI) / (r2 * std::sqrt(r2));
   cross3(dipole_m, r, A);
   for (int d = 0; d < 3; d++) A[d] *= f;
}

double dipole_flux_density_squared(const double r[3]) {
   const double r2 = dot3(r, r), rl = std::sqrt(r2), mr = dot3(dipole_m, r) / rl;
   const double f = MU0 / (4 * PI) / (r2 * rl);
   double B2 = 0.0;
   for (int d = 0; d < 3; d++) {
      const double B = f * (3 * mr * r[d] / rl - dipole_m[d]);
      B2 += B * B;
   }
   return B2;
}

const double gl5_x[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                         0.9061798459386640};
const double gl5_w[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                         0.4786286704993665, 0.2369268850561891};

// The circulation of A along an edge from its start to its end.
double circulation(const _EDGE &edge, const double centre[3]) {
   const double a[3] = {edge.start->x - centre[0], edge.start->y - centre[1], edge.start->z - centre[2]};
   const double d[3] = {edge.end->x - edge.start->x, edge.end->y - edge.start->y,
                        edge.end->z - edge.start->z};
   double sum = 0.0;
   for (int g = 0; g < 5; g++) {
      const double tau = (gl5_x[g] + 1) / 2;
      double       r[3], A[3];
      for (int c = 0; c < 3; c++) r[c] = a[c] + tau * d[c];
      dipole_potential(r, A);
      sum += gl5_w[g] / 2 * dot3(A, d);
   }
   return sum;
}

// The energy outside the box of half side h: every face has R . n = h, so
// W = h/(6 mu0) times the integral of |B|^2 over the six faces.
double exterior_energy(double h) {
   const int cells = 16;
   double    sum = 0.0;
   for (int axis = 0; axis < 3; axis++)
      for (int side = -1; side <= 1; side += 2)
         for (int i = 0; i < cells; i++)
            for (int j = 0; j < cells; j++)
               for (int gi = 0; gi < 5; gi++)
                  for (int gj = 0; gj < 5; gj++) {
                     double r[3];
                     r[axis] = side * h;
                     r[(axis + 1) % 3] = -h + (i + (gl5_x[gi] + 1) / 2) * 2 * h / cells;
                     r[(axis + 2) % 3] = -h + (j + (gl5_x[gj] + 1) / 2) * 2 * h / cells;
                     const double dS = gl5_w[gi] * gl5_w[gj] * (h / cells) * (h / cells);
                     sum += dipole_flux_density_squared(r) * dS;
                  }
   return h * sum / (6 * MU0);
}

// The six faces of the box of half side h about the centre cut into n x n
// quadrilaterals, each counter-clockwise seen from outside.
void box_surface(Patch *patch, const double centre[3], double h, int n) {
   std::map<std::array<int, 3>, int> node_at;
   auto node = [&](std::array<int, 3> g) {
      auto found = node_at.find(g);
      if (found != node_at.end()) return found->second;
      double x[3];
      for (int d = 0; d < 3; d++) x[d] = centre[d] - h + 2 * h * g[d] / n;
      return node_at[g] = patch->add_node(x[0], x[1], x[2]);
   };
   for (int axis = 0; axis < 3; axis++)
      for (int side = 0; side <= 1; side++) {
         // (e1, e2, outward normal) right-handed
         const int e1 = side ? (axis + 1) % 3 : (axis + 2) % 3;
         const int e2 = side ? (axis + 2) % 3 : (axis + 1) % 3;
         for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
               std::vector<int> corner;
               const int        di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
               for (int c = 0; c < 4; c++) {
                  std::array<int, 3> g;
                  g[axis] = side * n, g[e1] = i + di[c], g[e2] = j + dj[c];
                  corner.push_back(node(g));
               }
               patch->add_element(QUAD_N4E4, corner);
            }
      }
}

// The local vector of an element: term 0 of every edge carries its signed
// circulation, every other term and every node 0.
Dense first_term_values(const _S_ELEMENT &element, const std::vector<double> &x, int T, bool normal) {
   const int nE = element.type->no_edges;
   Dense     z = zeros(nE + (normal ? element.type->no_nodes : 0), std::max(T, 1));
   for (int i = 0; i < nE; i++)
      z[i][0] = (edge_direction(&element, i) ? 1.0 : -1.0) * x[element.edges[i]->number - 1];
   return z;
}

double boundary_energy(Patch &patch, const std::vector<double> &x) {
   const bool normal = normal_boundary_term != 0;
   double     form = 0.0;
   for (const _S_ELEMENT &element : patch.elements)
      form += element_form(matrix_of(&element),
                           block_entries(4, 4, no_boundary_terms, normal),
                           first_term_values(element, x, no_boundary_terms, normal));
   return form / 2;
}

TEST_F(FarBoundary, DipoleEnergyOutsideABoxConvergesToTheFieldEnergy) {
   const double centre[3] = {0.1, -0.2, 0.3}, h = 1.0;
   const double truth = exterior_energy(h);
   const struct {
      int    n;
      double tolerance;
   } cuts[] = {{4, 0.06}, {8, 0.02}};
   double previous_error = 1.0;
   for (const auto &c : cuts) {
      SCOPED_TRACE(c.n);
      set_expansion(1, 0, centre[0], centre[1], centre[2]);
      Patch patch;
      box_surface(&patch, centre, h, c.n);
      ASSERT_EQ(patch.edges.size(), (size_t)12 * c.n * c.n);
      std::vector<double> x;
      for (const _EDGE &edge : patch.edges) x.push_back(circulation(edge, centre));
      const double one_term = boundary_energy(patch, x);
      const double error = (one_term - truth) / truth;
      printf("n = %d: far-boundary energy %.6e J, field energy %.6e J, %+.2f%%\n", c.n, one_term,
             truth, 100 * error);
      EXPECT_LT(std::fabs(error), c.tolerance);
      EXPECT_LT(std::fabs(error), std::fabs(previous_error));
      previous_error = error;
      // Higher terms and the normal term at zero leave the first term's energy.
      set_expansion(3, 1, centre[0], centre[1], centre[2]);
      EXPECT_NEAR(boundary_energy(patch, x), one_term, 1e-12 * one_term);
   }
}

// The same box assembled through the file and the maps (one unknown per
// edge, higher terms mapped to their own unknowns) gives the element sum.
TEST_F(FarBoundary, AssembledBoxGivesTheElementEnergy) {
   const double centre[3] = {0.1, -0.2, 0.3};
   set_expansion(2, 0, centre[0], centre[1], centre[2]);
   Patch patch;
   box_surface(&patch, centre, 1.0, 4);
   const int E = (int)patch.edges.size();
   std::vector<double> x(2 * E, 0.0);
   for (int e = 0; e < E; e++) {
      patch.edges[e].potential = patch.give_map({{1.0, e + 1, A_EDGE}, {1.0, E + e + 1, A_EDGE}});
      x[e] = circulation(patch.edges[e], centre);
   }
   std::vector<std::map<int, double>> rows(2 * E);
   for (const _S_ELEMENT &element : patch.elements)
      for (int i = 0; i < 4; i++)
         for (int j = 0; j < 4; j++)
            for (int k = 0; k < 2; k++)
               for (int l = 0; l < 2; l++) {
                  const int u = element.edges[i]->number - 1 + k * E;
                  const int v = element.edges[j]->number - 1 + l * E;
                  if (v <= u) rows[u][v] = 1.0;
               }
   ProfileMatrix a = profile_from_rows(rows);
   write_and_read_back_as(&patch);
   const std::vector<double> h = assembled(&a);
   const double expected = boundary_energy(patch, std::vector<double>(x.begin(), x.begin() + E));
   EXPECT_NEAR(profile_form(a, h, x) / 2, expected, 1e-12 * expected);
}

// ---- damaged files ------------------------------------------------------------------

TEST_F(FarBoundary, DamagedFileStopsNamingTheFault) {
   set_expansion(1, 1, 0.1, 0.2, -0.3);   // records of 36 and 21 values
   Patch       patch;
   _S_ELEMENT *quad = parallelogram(&patch);
   tilted_triangle(&patch);
   number_every_term(&patch, quad, 1);
   write_and_read_back_as(&patch);
   const std::string good = read_whole_file(dir.file("boundary_matrix"));
   ASSERT_EQ(good.size(), 8u + 8 * 36 + 8 + 8 * 21 + 4);
   const size_t second = 8 + 8 * 36, end = good.size() - 4;
   const struct {
      const char *fault;
      long        length;   // bytes kept, -1 all
      size_t      word;     // byte offset overwritten, with value; SIZE_MAX none
      int32_t     value;
      const char *message;
   } cases[] = {
       {"cut inside a record", 8 + 8 * 10, SIZE_MAX, 0, "(element matrix cut short)"},
       {"cut before the -1", (long)end, SIZE_MAX, 0, "(element number cut short)"},
       {"cut between the number and n", (long)second + 4, SIZE_MAX, 0,
        "(element matrix length cut short)"},
       {"n one short", -1, 4, 35, "(element matrix 1 has 35 values where its element has 36)"},
       {"n flipped high", -1, second + 4, 1 << 24,
        "(element matrix length beyond the element buffer)"},
       {"n negative", -1, 4, -36, "(element matrix length beyond the element buffer)"},
       {"first number skips", -1, 0, 2, "(boundary element number skips an element)"},
       {"second number beyond the elements", -1, second, 3,
        "(element number out of order or beyond the model)"},
       {"second number repeats the first", -1, second, 1,
        "(element number out of order or beyond the model)"},
       {"-1 before the last element", -1, second, -1,
        "(boundary element records fewer than the boundary elements)"},
       {"a record after the last element", -1, end, 3,
        "(element number out of order or beyond the model)"},
   };
   ProfileMatrix a = full_profile(12);
   for (const auto &c : cases) {
      SCOPED_TRACE(c.fault);
      std::string bytes = good;
      if (c.word != SIZE_MAX) memcpy(&bytes[c.word], &c.value, 4);
      if (c.length >= 0) bytes.resize(c.length);
      write_whole_file(dir.file("boundary_matrix"), bytes);
      const ChildResult child = run_in_child([&] { assembled(&a); });
      EXPECT_EQ(child.status, 1);
      const std::string message = std::string("****  file boundary_matrix is damaged ") +
                                  c.message + ". Job stops. ****";
      EXPECT_NE(child.err.find(message), std::string::npos) << child.err;
      EXPECT_NE(check_text().find(message), std::string::npos);
   }
   // The good file reads through.
   write_whole_file(dir.file("boundary_matrix"), good);
   EXPECT_EQ(run_in_child([&] { assembled(&a); }).status, 0);
}

// The record buffer comes from the element-order maxima; unset maxima fall
// back to the largest surface kinds rather than to an empty buffer.
TEST_F(FarBoundary, ReaderBufferFollowsTheElementOrder) {
   set_expansion(2, 1, 0.1, 0.2, -0.3);
   Patch       patch;
   _S_ELEMENT *quad = parallelogram(&patch);
   number_every_term(&patch, quad, 2);
   write_and_read_back_as(&patch);
   ProfileMatrix a = full_profile(16);
   const struct {
      int  edges, nodes;
      bool reads;
   } cases[] = {{0, 0, true}, {4, 4, true}, {4, 0, true}, {3, 3, false}};
   for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.edges) + " edges, " + std::to_string(c.nodes) + " nodes");
      max_no_edges_in_s_element = c.edges, max_no_nodes_in_s_element = c.nodes;
      const ChildResult child = run_in_child([&] { assembled(&a); });
      EXPECT_EQ(child.status, c.reads ? 0 : 1) << child.err;
   }
}

// A pair of unknowns the profile lacks is the location stop, not a write
// outside the values.
TEST_F(FarBoundary, PairMissingFromTheProfileStops) {
   set_expansion(1, 0, 0.1, 0.2, -0.3);
   Patch       patch;
   _S_ELEMENT *quad = parallelogram(&patch);
   number_every_term(&patch, quad, 1);
   write_and_read_back_as(&patch);
   ProfileMatrix diagonal = profile_from_dense({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
   const ChildResult child = run_in_child([&] { assembled(&diagonal); });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Location error in matrix i=2, j=1"), std::string::npos) << child.err;
}

}   // namespace
