// element/edge_functions_surface.cpp
// Edge functions of the surface kinds in local components (coefficients of
// grad xi and grad eta) and their scalar curls dW_eta/dxi - dW_xi/deta.
// They are the volume functions with the zeta factors left out; the surface
// geometry maps them onto the face.
#include "element/element.h"

// ---- quadrilaterals --------------------------------------------------------
// Each edge runs along u (xi or eta) at a fixed value v_e of the other
// coordinate v, with W = phi grad u; the curl is -dphi/deta for an edge
// along xi and dphi/dxi for one along eta.

enum _QUAD_EDGE_PART { WHOLE_EDGE, FIRST_HALF, SECOND_HALF };

struct _QUAD_EDGE {
   int             u;    // 0: along xi, 1: along eta
   signed char     ve;   // -1, 0 or +1
   _QUAD_EDGE_PART part;
};

static const _QUAD_EDGE edges_LQ[4] = {
   {0, -1, WHOLE_EDGE}, {0, 1, WHOLE_EDGE}, {1, -1, WHOLE_EDGE}, {1, 1, WHOLE_EDGE},
};
static const _QUAD_EDGE edges_QQ[10] = {
   {0, -1, FIRST_HALF}, {0, 1, FIRST_HALF}, {0, -1, SECOND_HALF}, {0, 1, SECOND_HALF},
   {0, 0, WHOLE_EDGE},  {1, -1, FIRST_HALF}, {1, 1, FIRST_HALF},  {1, -1, SECOND_HALF},
   {1, 1, SECOND_HALF}, {1, 0, WHOLE_EDGE},
};
static const _QUAD_EDGE edges_QQ2[12] = {
   {0, -1, FIRST_HALF},  {0, 1, FIRST_HALF}, {0, -1, SECOND_HALF}, {0, 1, SECOND_HALF},
   {0, 0, FIRST_HALF},   {0, 0, SECOND_HALF}, {1, -1, FIRST_HALF}, {1, 1, FIRST_HALF},
   {1, -1, SECOND_HALF}, {1, 1, SECOND_HALF}, {1, 0, FIRST_HALF},  {1, 0, SECOND_HALF},
};

struct _QUAD_PHI {
   double value, dv;
};

static _QUAD_PHI phi_LQ(const _QUAD_EDGE &e, double, double v) {
   return {(1 + v * e.ve) / 4, e.ve / 4.0};
}

static _QUAD_PHI phi_QQ(const _QUAD_EDGE &e, double u, double v) {
   if (e.part == WHOLE_EDGE) return {(1 - v * v) / 2, -v};
   const double su = e.part == FIRST_HALF ? -2 * u : 2 * u;
   return {(su + v * e.ve) * (1 + v * e.ve) / 4, e.ve * (1 + 2 * v * e.ve + su) / 4};
}

static _QUAD_PHI phi_QQ2(const _QUAD_EDGE &e, double u, double v) {
   const double f = e.part == FIRST_HALF ? 0.5 - u : u + 0.5;
   if (e.ve < 0) return {f * v * (v - 1) / 2, f * (v - 0.5)};
   if (e.ve == 0) return {f * (1 - v * v), f * (-2 * v)};
   return {f * v * (v + 1) / 2, f * (v + 0.5)};
}

typedef _QUAD_PHI (*QUAD_PHI)(const _QUAD_EDGE &e, double u, double v);

static void quad_edge_functions(const _QUAD_EDGE *edges, int n, QUAD_PHI rule, double xi,
                                double eta, double (*W)[2]) {
   const double local[2] = {xi, eta};
   for (int e = 0; e < n; e++) {
      const int u = edges[e].u;
      const _QUAD_PHI p = rule(edges[e], local[u], local[1 - u]);
      W[e][u] = p.value;
      W[e][1 - u] = 0;
   }
}

static void quad_rotations(const _QUAD_EDGE *edges, int n, QUAD_PHI rule, double xi, double eta,
                           double *R) {
   const double local[2] = {xi, eta};
   for (int e = 0; e < n; e++) {
      const int u = edges[e].u;
      const _QUAD_PHI p = rule(edges[e], local[u], local[1 - u]);
      R[e] = u == 0 ? -p.dv : p.dv;
   }
}

void local_edge_functions_of_LQ(double xi, double eta, double (*W)[2]) {
   quad_edge_functions(edges_LQ, 4, phi_LQ, xi, eta, W);
}

void rotation_functions_of_LQ(double xi, double eta, double *R) {
   quad_rotations(edges_LQ, 4, phi_LQ, xi, eta, R);
}

void local_edge_functions_of_QQ(double xi, double eta, double (*W)[2]) {
   quad_edge_functions(edges_QQ, 10, phi_QQ, xi, eta, W);
}

void rotation_functions_of_QQ(double xi, double eta, double *R) {
   quad_rotations(edges_QQ, 10, phi_QQ, xi, eta, R);
}

void local_edge_functions_of_QQ2(double xi, double eta, double (*W)[2]) {
   quad_edge_functions(edges_QQ2, 12, phi_QQ2, xi, eta, W);
}

void rotation_functions_of_QQ2(double xi, double eta, double *R) {
   quad_rotations(edges_QQ2, 12, phi_QQ2, xi, eta, R);
}

// ---- triangles -------------------------------------------------------------
// Area coordinates l1 = 1 - xi - eta, l2 = xi, l3 = eta; the curl of W_ab is
// 2 grad la x grad lb, which is +2 for the pairs 1-2, 2-3 and 3-1.

static const double triangle_dl[3][2] = {{-1, -1}, {1, 0}, {0, 1}};

static double gradient_cross(int a, int b) {
   return triangle_dl[a][0] * triangle_dl[b][1] - triangle_dl[a][1] * triangle_dl[b][0];
}

static const int corner_edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
// The inner edges 6-5, 4-6, 5-4: 4 lc W_ab as (a, b, c).
static const int inner_edges[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
// The half-edges 1-4, 2-4, 2-5, 3-5, 3-6, 1-6: (4 la - 1) W_ab as (a, b).
static const int half_edges[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};

void local_edge_functions_of_LT(double xi, double eta, double (*W)[2]) {
   W[0][0] = 1 - eta, W[0][1] = xi;
   W[1][0] = -eta, W[1][1] = xi;
   W[2][0] = -eta, W[2][1] = xi - 1;
}

void rotation_functions_of_LT(double, double, double *R) { R[0] = R[1] = R[2] = 2; }

static void inner_edge_functions(const double l[3], double (*W)[2]) {
   for (int e = 0; e < 3; e++) {   // 4 lc W_ab = 4 (1 - la - lb) W_ab
      const int a = inner_edges[e][0], b = inner_edges[e][1];
      G2_TRIANGLE_N6E6(l[a], l[b], triangle_dl[a], triangle_dl[b], W[e]);
   }
}

// curl(4 lc W_ab) = 4 (la grad lc x grad lb - lb grad lc x grad la) + 8 lc (grad la x grad lb).
static void inner_edge_rotations(const double l[3], double *R) {
   for (int e = 0; e < 3; e++) {
      const int a = inner_edges[e][0], b = inner_edges[e][1], c = inner_edges[e][2];
      R[e] = 4 * (l[a] * gradient_cross(c, b) - l[b] * gradient_cross(c, a)) +
             8 * l[c] * gradient_cross(a, b);
   }
}

void local_edge_functions_of_QT(double xi, double eta, double (*W)[2]) {
   const double l[3] = {1 - xi - eta, xi, eta};
   for (int e = 0; e < 3; e++) {
      const int a = corner_edges[e][0], b = corner_edges[e][1];
      G1_TRIANGLE_N6E6(l[a], l[b], triangle_dl[a], triangle_dl[b], W[e]);
   }
   inner_edge_functions(l, W + 3);
}

void rotation_functions_of_QT(double xi, double eta, double *R) {
   const double l[3] = {1 - xi - eta, xi, eta};
   for (int e = 0; e < 3; e++) {
      const int a = corner_edges[e][0], b = corner_edges[e][1];
      R[e] = (6 * (l[a] + l[b]) - 2) * gradient_cross(a, b);
   }
   inner_edge_rotations(l, R + 3);
}

void local_edge_functions_of_QT2(double xi, double eta, double (*W)[2]) {
   const double l[3] = {1 - xi - eta, xi, eta};
   for (int e = 0; e < 6; e++) {
      const int a = half_edges[e][0], b = half_edges[e][1];
      G1_TRIANGLE_N6E9(l[a], l[b], triangle_dl[a], triangle_dl[b], W[e]);
   }
   inner_edge_functions(l, W + 6);
}

// curl((4 la - 1) W_ab) = (6 la - 1) curl W_ab.
void rotation_functions_of_QT2(double xi, double eta, double *R) {
   const double l[3] = {1 - xi - eta, xi, eta};
   for (int e = 0; e < 6; e++) {
      const int a = half_edges[e][0], b = half_edges[e][1];
      R[e] = (6 * l[a] - 1) * 2 * gradient_cross(a, b);
   }
   inner_edge_rotations(l, R + 6);
}

void gradient_of_edge_func_of_LQ(double xi, double eta, double *R) {
   rotation_functions_of_LQ(xi, eta, R);
}
void gradient_of_edge_func_of_QQ(double xi, double eta, double *R) {
   rotation_functions_of_QQ(xi, eta, R);
}
void gradient_of_edge_func_of_LT(double xi, double eta, double *R) {
   rotation_functions_of_LT(xi, eta, R);
}
void gradient_of_edge_func_of_QT(double xi, double eta, double *R) {
   rotation_functions_of_QT(xi, eta, R);
}
void gradient_of_edge_func_of_QT2(double xi, double eta, double *R) {
   rotation_functions_of_QT2(xi, eta, R);
}
