// element/edge_functions_hexa.cpp
// Edge functions and curls of the hexahedron families. Every edge runs in
// the +u direction of one local coordinate u at fixed values (v_e, w_e) of
// the two others, and its function is phi_e grad u; its curl is
// grad phi_e x grad u, formed from the derivatives of phi_e across the edge
// and the cofactor rows of the inverse Jacobian. Edges come in three groups
// (xi, eta, zeta); within a group the order is that of the kind's edge table.
#include "element/element.h"

// The two coordinates across an edge along u: (v, w).
static constexpr int across[3][2] = {{1, 2}, {0, 2}, {0, 1}};

// (v_e, w_e) of the four lines through corner nodes and the four lines
// through edge mid-nodes, per direction, in edge-table order.
static constexpr signed char corner_lines[3][4][2] = {
   {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},
   {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}},
   {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},
};
static constexpr signed char middle_lines[3][4][2] = {
   {{0, -1}, {1, 0}, {0, 1}, {-1, 0}},
   {{-1, 0}, {0, 1}, {1, 0}, {0, -1}},
   {{0, -1}, {1, 0}, {0, 1}, {-1, 0}},
};

enum _EDGE_PART { WHOLE_EDGE, FIRST_HALF, SECOND_HALF };

struct _HEXA_EDGE {
   signed char ve, we;
   _EDGE_PART  part;
};

// The edges of the three direction groups of a family, in edge-table order;
// built at compile time from the line tables.
template <int PER_DIRECTION>
struct _HEXA_EDGES {
   _HEXA_EDGE edge[3][PER_DIRECTION];
};

static constexpr _HEXA_EDGE line_edge(const signed char (*lines)[2], int k, _EDGE_PART part) {
   return {lines[k][0], lines[k][1], part};
}

static constexpr _HEXA_EDGES<4> edges_LH() {
   _HEXA_EDGES<4> t{};
   for (int d = 0; d < 3; d++)
      for (int k = 0; k < 4; k++) t.edge[d][k] = line_edge(corner_lines[d], k, WHOLE_EDGE);
   return t;
}

static constexpr _HEXA_EDGES<12> edges_QH() {
   _HEXA_EDGES<12> t{};
   for (int d = 0; d < 3; d++)
      for (int k = 0; k < 4; k++) {
         t.edge[d][k] = line_edge(corner_lines[d], k, FIRST_HALF);
         t.edge[d][4 + k] = line_edge(corner_lines[d], k, SECOND_HALF);
         t.edge[d][8 + k] = line_edge(middle_lines[d], k, WHOLE_EDGE);
      }
   return t;
}

static constexpr _HEXA_EDGES<18> edges_QH2() {
   _HEXA_EDGES<18> t{};
   for (int d = 0; d < 3; d++) {
      for (int k = 0; k < 4; k++) {
         t.edge[d][k] = line_edge(corner_lines[d], k, FIRST_HALF);
         t.edge[d][4 + k] = line_edge(corner_lines[d], k, SECOND_HALF);
         t.edge[d][8 + k] = line_edge(middle_lines[d], k, FIRST_HALF);
         t.edge[d][12 + k] = line_edge(middle_lines[d], k, SECOND_HALF);
      }
      t.edge[d][16] = {0, 0, FIRST_HALF};   // through the body centre
      t.edge[d][17] = {0, 0, SECOND_HALF};
   }
   return t;
}

static constexpr _HEXA_EDGES<4> LH_edges = edges_LH();
static constexpr _HEXA_EDGES<12> QH_edges = edges_QH();
static constexpr _HEXA_EDGES<18> QH2_edges = edges_QH2();

// phi and its derivatives across the edge (dv, dw) for each family.
struct _PHI {
   double value, dv, dw;
};

static inline _PHI phi_LH(const _HEXA_EDGE &e, double, double v, double w) {
   const double fv = 1 + v * e.ve, fw = 1 + w * e.we;
   return {fv * fw / 8, e.ve * fw / 8, e.we * fv / 8};
}

// Halves along corner lines; face-crossing edges, where exactly one of
// v_e, w_e is 0, have (1 - s^2) across that coordinate.
static inline _PHI phi_QH(const _HEXA_EDGE &e, double u, double v, double w) {
   const double fv = 1 + v * e.ve, fw = 1 + w * e.we;
   if (e.part == WHOLE_EDGE) {
      if (e.ve == 0) return {(1 - v * v) * fw / 4, -2 * v * fw / 4, (1 - v * v) * e.we / 4};
      return {fv * (1 - w * w) / 4, e.ve * (1 - w * w) / 4, -2 * w * fv / 4};
   }
   const double su = e.part == FIRST_HALF ? -2 * u : 2 * u;
   return {(su + v * e.ve + w * e.we - 1) * fv * fw / 8,
           e.ve * fw * (su + 2 * v * e.ve + w * e.we) / 8,
           e.we * fv * (su + v * e.ve + 2 * w * e.we) / 8};
}

static inline void lagrange_factor(int node, double s, double *L, double *dL) {
   if (node < 0) *L = s * (s - 1) / 2, *dL = s - 0.5;
   else if (node == 0) *L = 1 - s * s, *dL = -2 * s;
   else *L = s * (s + 1) / 2, *dL = s + 0.5;
}

static inline _PHI phi_QH2(const _HEXA_EDGE &e, double u, double v, double w) {
   double Lv, dLv, Lw, dLw;
   lagrange_factor(e.ve, v, &Lv, &dLv);
   lagrange_factor(e.we, w, &Lw, &dLw);
   const double f = e.part == FIRST_HALF ? 0.5 - u : u + 0.5;
   return {f * Lv * Lw, f * dLv * Lw, f * Lv * dLw};
}

// phi of every edge, and (when dphi is given) the derivatives across it.
// A template, so that each family's rule is compiled into its own loop.
template <int N, _PHI (*RULE)(const _HEXA_EDGE &, double, double, double)>
static void hexa_factors(const _HEXA_EDGES<N> &edges, double xi, double eta, double zeta,
                         double *phi, double (*dphi)[3]) {
   const double local[3] = {xi, eta, zeta};
   for (int d = 0; d < 3; d++) {
      const int dv = across[d][0], dw = across[d][1];
      for (int k = 0; k < N; k++) {
         const int e = d * N + k;
         const _PHI p = RULE(edges.edge[d][k], local[d], local[dv], local[dw]);
         if (phi != nullptr) phi[e] = p.value;
         if (dphi != nullptr) dphi[e][dv] = p.dv, dphi[e][dw] = p.dw;
      }
   }
}

// W_e = phi_e grad u, the groups of n edges along xi, eta and zeta in turn.
static void hexa_edge_vectors(int n, const double *phi, const double X[3][3], double (*W)[3]) {
   for (int e = 0; e < 3 * n; e++) {
      const double *grad_u = X[e / n];
      for (int c = 0; c < 3; c++) W[e][c] = phi[e] * grad_u[c];
   }
}

void sumCrossTerms(int n, const double (*dphi)[3], const double cof[3][3], double (*out)[3]) {
   for (int e = 0; e < n; e++)   // curl(phi grad xi) = phi_zeta C_eta - phi_eta C_zeta
      for (int c = 0; c < 3; c++) out[e][c] = dphi[e][2] * cof[1][c] - dphi[e][1] * cof[2][c];
   for (int e = n; e < 2 * n; e++)   // curl(phi grad eta) = phi_xi C_zeta - phi_zeta C_xi
      for (int c = 0; c < 3; c++) out[e][c] = dphi[e][0] * cof[2][c] - dphi[e][2] * cof[0][c];
   for (int e = 2 * n; e < 3 * n; e++)   // curl(phi grad zeta) = phi_eta C_xi - phi_xi C_eta
      for (int c = 0; c < 3; c++) out[e][c] = dphi[e][1] * cof[0][c] - dphi[e][0] * cof[1][c];
}

template <int N, _PHI (*RULE)(const _HEXA_EDGE &, double, double, double)>
static void hexa_edge_functions(const _HEXA_EDGES<N> &edges, double xi, double eta, double zeta,
                                const double X[3][3], double (*W)[3]) {
   double phi[3 * N];
   hexa_factors<N, RULE>(edges, xi, eta, zeta, phi, nullptr);
   hexa_edge_vectors(N, phi, X, W);
}

template <int N, _PHI (*RULE)(const _HEXA_EDGE &, double, double, double)>
static void hexa_rotations(const _HEXA_EDGES<N> &edges, double xi, double eta, double zeta,
                           const double X[3][3], double (*C)[3]) {
   double dphi[3 * N][3], cof[3][3];
   hexa_factors<N, RULE>(edges, xi, eta, zeta, nullptr, dphi);
   cross_product(&X[0][0], &cof[0][0]);
   sumCrossTerms(N, dphi, cof, C);
}

void local_edge_functions_of_LH(double xi, double eta, double zeta, double phi[12]) {
   hexa_factors<4, phi_LH>(LH_edges, xi, eta, zeta, phi, nullptr);
}

void local_edge_functions_of_QH(double xi, double eta, double zeta, double phi[36]) {
   hexa_factors<12, phi_QH>(QH_edges, xi, eta, zeta, phi, nullptr);
}

void derivatives_of_edge_chape_function_QH(double xi, double eta, double zeta, double (*out)[3]) {
   hexa_factors<12, phi_QH>(QH_edges, xi, eta, zeta, nullptr, out);
}

void derivatives_of_edge_chape_function_QH2(double xi, double eta, double zeta,
                                            double (*out)[3]) {
   hexa_factors<18, phi_QH2>(QH2_edges, xi, eta, zeta, nullptr, out);
}

void edge_shape_functions_of_LH(double xi, double eta, double zeta, const double X[3][3],
                                double (*W)[3]) {
   hexa_edge_functions<4, phi_LH>(LH_edges, xi, eta, zeta, X, W);
}

void rotation_func_of_LH(double xi, double eta, double zeta, const double X[3][3],
                         double (*C)[3]) {
   hexa_rotations<4, phi_LH>(LH_edges, xi, eta, zeta, X, C);
}

void edge_shape_functions_of_QH(double xi, double eta, double zeta, const double X[3][3],
                                double (*W)[3]) {
   hexa_edge_functions<12, phi_QH>(QH_edges, xi, eta, zeta, X, W);
}

void rotation_func_of_QH(double xi, double eta, double zeta, const double X[3][3],
                         double (*C)[3]) {
   hexa_rotations<12, phi_QH>(QH_edges, xi, eta, zeta, X, C);
}

void edge_shape_functions_of_QH2(double xi, double eta, double zeta, const double X[3][3],
                                 double (*W)[3]) {
   hexa_edge_functions<18, phi_QH2>(QH2_edges, xi, eta, zeta, X, W);
}

void rotation_func_of_QH2(double xi, double eta, double zeta, const double X[3][3],
                          double (*C)[3]) {
   hexa_rotations<18, phi_QH2>(QH2_edges, xi, eta, zeta, X, C);
}
