// element/edge_functions_simplex.cpp
// Edge functions and curls of the prism, tetrahedron and pyramid families.
// Each family forms its functions in local components (coefficients of
// grad xi, grad eta, grad zeta) and the exact curls as coefficients of the
// cofactor rows, both functions of the local point alone; the inverse
// Jacobian enters only when they are turned into global vectors. Area and
// volume coordinates: l1 = 1 - the others, l2 = xi, l3 = eta, l4 = zeta.
#include "element/element.h"
#include "element/local_forms.h"

// Evaluates edge functions and their curls at one local point for the 9-edge prism, the 6-, 18-
// and 24-edge tetrahedra and the 8-edge pyramid. Each function that takes X hands a family routine
// of this signature to one of two shared drivers, which collect the local rows on the stack and
// turn them into global vectors. Functions are converted with X itself, curls with cofactors
// formed from it. The G and GG building blocks at the end supply the scalar factors of the larger
// tetrahedra. A function and its curl are matched by row number alone, so both routines of a
// family must keep the same edge order.
typedef void (*LOCAL_FORMS)(double xi, double eta, double zeta, double (*c)[3]);

// n must equal the number of rows that forms writes and may not exceed 24, the largest family
// here. The buffer starts uninitialised, so a family routine has to set all three components of
// each row, zeros included.
static void global_edge_functions(LOCAL_FORMS forms, int n, double xi, double eta, double zeta,
                                  const double X[3][3], double (*W)[3]) {
   double c[24][3];
   forms(xi, eta, zeta, c);
   covariant_to_global(n, c, X, W);
}

static void global_curls(LOCAL_FORMS curls, int n, double xi, double eta, double zeta,
                         const double X[3][3], double (*C)[3]) {
   double r[24][3], cof[3][3];
   curls(xi, eta, zeta, r);
   // The curl rows are coefficients of the cofactor rows, because differentiating a local form
   // leaves cross products of two coordinate gradients; cof must therefore be ready before the
   // conversion.
   cross_product(&X[0][0], &cof[0][0]);
   contravariant_to_global(n, r, cof, C);
}

// ---- prism -----------------------------------------------------------------
// Triangle Whitney functions in (xi, eta) times (1 -+ zeta)/2, and the
// vertical edges l_i grad zeta / 2.

// W_12, W_23, W_31 of the triangle as (a, b): a grad xi + b grad eta.
static void triangle_whitney(double xi, double eta, double w[3][2]) {
   // With l1 = 1 - xi - eta, W_12 = l1 grad l2 - l2 grad l1 gives a = l1 + xi = 1 - eta and b =
   // xi; the other two rows follow in the same way.
   w[0][0] = 1 - eta, w[0][1] = xi;
   w[1][0] = -eta, w[1][1] = xi;
   w[2][0] = -eta, w[2][1] = xi - 1;
}

void local_edge_functions_of_LP(double xi, double eta, double zeta, double (*c)[3]) {
   double w[3][2];
   triangle_whitney(xi, eta, w);
   const double l[3] = {1 - xi - eta, xi, eta};
   // Rows 0 to 2 are the bottom edges, 3 to 5 the top ones and 6 to 8 the vertical ones. The
   // factor (1 - zeta)/2 is 1 at zeta = -1 and 0 at zeta = 1, so the bottom functions vanish on
   // the top face. A vertical edge has local length 2, and the half in l/2 makes its function
   // integrate to 1 along it.
   for (int e = 0; e < 3; e++) {
      c[e][0] = w[e][0] * (1 - zeta) / 2, c[e][1] = w[e][1] * (1 - zeta) / 2, c[e][2] = 0;
      c[e + 3][0] = w[e][0] * (1 + zeta) / 2, c[e + 3][1] = w[e][1] * (1 + zeta) / 2;
      c[e + 3][2] = 0;
      c[e + 6][0] = 0, c[e + 6][1] = 0, c[e + 6][2] = l[e] / 2;
   }
}

// curl((a, b, 0) f(zeta)) = (-b f', a f', 2 f) since db/dxi - da/deta = 2;
// curl((0, 0, l/2)) = (dl/deta, -dl/dxi, 0)/2.
static void local_curls_of_LP(double xi, double eta, double zeta, double (*r)[3]) {
   static const double dl[3][2] = {{-1, -1}, {1, 0}, {0, 1}};
   double w[3][2];
   triangle_whitney(xi, eta, w);
   for (int e = 0; e < 3; e++) {
      const double f_bottom = (1 - zeta) / 2, f_top = (1 + zeta) / 2;
      // f' is -1/2 for the bottom edges and +1/2 for the top ones, hence the opposite signs of the
      // first two components in r[e] and r[e + 3].
      r[e][0] = w[e][1] / 2, r[e][1] = -w[e][0] / 2, r[e][2] = 2 * f_bottom;
      r[e + 3][0] = -w[e][1] / 2, r[e + 3][1] = w[e][0] / 2, r[e + 3][2] = 2 * f_top;
      // For the first vertical edge dl = (-1, -1), which gives the row (-1/2, 1/2, 0).
      r[e + 6][0] = dl[e][1] / 2, r[e + 6][1] = -dl[e][0] / 2, r[e + 6][2] = 0;
   }
}

void edge_shape_functions_of_LP(double xi, double eta, double zeta, const double X[3][3],
                                double (*W)[3]) {
   global_edge_functions(local_edge_functions_of_LP, 9, xi, eta, zeta, X, W);
}

void rotation_func_of_LP(double xi, double eta, double zeta, const double X[3][3],
                         double (*C)[3]) {
   global_curls(local_curls_of_LP, 9, xi, eta, zeta, X, C);
}

// ---- tetrahedra ------------------------------------------------------------

static constexpr double tetra_dl[4][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// grad la x grad lb of the volume coordinates: constants in local terms,
// formed at compile time.
struct _GRADIENT_CROSSES {
   double v[4][4][3];
};

static constexpr _GRADIENT_CROSSES gradient_crosses() {
   _GRADIENT_CROSSES t{};
   // Swapping a and b flips the sign and a = b gives zero, so a caller must use the pair order of
   // the matching edge function. For a = 1, b = 2, (1, 0, 0) x (0, 1, 0) gives (0, 0, 1).
   for (int a = 0; a < 4; a++)
      for (int b = 0; b < 4; b++) {
         const double *x = tetra_dl[a], *y = tetra_dl[b];
         t.v[a][b][0] = x[1] * y[2] - x[2] * y[1];
         t.v[a][b][1] = x[2] * y[0] - x[0] * y[2];
         t.v[a][b][2] = x[0] * y[1] - x[1] * y[0];
      }
   return t;
}

static constexpr _GRADIENT_CROSSES tetra_crosses = gradient_crosses();

static void volume_coordinates(double xi, double eta, double zeta, double l[4]) {
   l[0] = 1 - xi - eta - zeta, l[1] = xi, l[2] = eta, l[3] = zeta;
}

// Whitney function W_ab and its curl 2 grad la x grad lb, in local components.
static void whitney(const double l[4], int a, int b, double w[3]) {
   for (int k = 0; k < 3; k++) w[k] = l[a] * tetra_dl[b][k] - l[b] * tetra_dl[a][k];
}

static const double *gradient_cross(int a, int b) { return tetra_crosses.v[a][b]; }

// The corner edges 1-2, 1-3, 1-4, 2-3, 3-4, 4-2 (0-based pairs).
static const int tetra_edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}};

static void local_forms_of_L_tetra(double xi, double eta, double zeta, double (*c)[3]) {
   double l[4];
   volume_coordinates(xi, eta, zeta, l);
   for (int e = 0; e < 6; e++) whitney(l, tetra_edges[e][0], tetra_edges[e][1], c[e]);
}

// These curls are constant over the element, so the local point is ignored. For the pair 0-1 the
// cross product is (0, -1, 1) and the row becomes (0, -2, 2).
static void local_curls_of_L_tetra(double, double, double, double (*r)[3]) {
   for (int e = 0; e < 6; e++) {
      const double *v = gradient_cross(tetra_edges[e][0], tetra_edges[e][1]);
      for (int k = 0; k < 3; k++) r[e][k] = 2 * v[k];
   }
}

// The face edges between mid-nodes: 4 l_b W_ac as (b, a, c), 0-based, in
// edge-table order (faces 1-2-3, 1-3-4, 1-2-4, 2-3-4).
static const int tetra_face_edges[12][3] = {
   {1, 0, 2}, {0, 2, 1}, {2, 1, 0}, {2, 0, 3}, {0, 3, 2}, {3, 2, 0},
   {3, 0, 1}, {0, 1, 3}, {1, 3, 0}, {3, 1, 2}, {1, 2, 3}, {2, 3, 1},
};

// The table puts the weighting corner b first, while the building block takes it as the third
// coordinate, after the pair a, g. The three functions of a face add up to zero at every point: l1
// W_02 + l0 W_21 + l2 W_10 cancels term by term (0-based).
static void face_edge_forms(const double l[4], double (*c)[3]) {
   for (int f = 0; f < 12; f++) {
      const int b = tetra_face_edges[f][0], a = tetra_face_edges[f][1], g = tetra_face_edges[f][2];
      G2_TETRA_N10E18(l[a], l[g], l[b], tetra_dl[a], tetra_dl[g], c[f]);
   }
}

static void face_edge_curls(const double l[4], double (*r)[3]) {
   for (int f = 0; f < 12; f++) {
      const int b = tetra_face_edges[f][0], a = tetra_face_edges[f][1], g = tetra_face_edges[f][2];
      // The crosses run round the cycle a-g, g-b, b-a. Reversing one of them flips the sign of its
      // term, and the row would no longer be the curl of the one from face_edge_forms.
      GG2_TETRA_N10E18(l[a], l[g], l[b], gradient_cross(a, g), gradient_cross(g, b),
                       gradient_cross(b, a), r[f]);
   }
}

static void local_forms_of_Q_tetra(double xi, double eta, double zeta, double (*c)[3]) {
   double l[4];
   volume_coordinates(xi, eta, zeta, l);
   for (int e = 0; e < 6; e++) {
      const int a = tetra_edges[e][0], b = tetra_edges[e][1];
      G1_TETRA_N10E18(l[a], l[b], tetra_dl[a], tetra_dl[b], c[e]);
   }
   // The face edges take rows 6 to 17, after the six corner edges; the curl routine uses the same
   // offset.
   face_edge_forms(l, c + 6);
}

static void local_curls_of_Q_tetra(double xi, double eta, double zeta, double (*r)[3]) {
   double l[4];
   volume_coordinates(xi, eta, zeta, l);
   for (int e = 0; e < 6; e++) {
      const int a = tetra_edges[e][0], b = tetra_edges[e][1];
      GG1_TETRA_N10E18(l[a], l[b], gradient_cross(a, b), r[e]);
   }
   face_edge_curls(l, r + 6);
}

// The half-edges from corner a to the mid-node of a-b, in edge-table order.
static const int tetra_half_edges[12][2] = {
   {0, 1}, {1, 0}, {0, 2}, {2, 0}, {0, 3}, {3, 0}, {1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 1}, {1, 3},
};

static void local_forms_of_Q2_tetra(double xi, double eta, double zeta, double (*c)[3]) {
   double l[4];
   volume_coordinates(xi, eta, zeta, l);
   // The pairs (0, 1) and (1, 0) are the two halves of one edge, each directed from its own corner
   // to the shared mid-node, so the order within a pair sets both the weight and the sign.
   for (int e = 0; e < 12; e++) {
      const int a = tetra_half_edges[e][0], b = tetra_half_edges[e][1];
      G1_TETRA_N10E24(l[a], l[b], tetra_dl[a], tetra_dl[b], c[e]);
   }
   // The face edges fill rows 12 to 23 here, which uses up the drivers' 24-row buffers.
   face_edge_forms(l, c + 12);
}

static void local_curls_of_Q2_tetra(double xi, double eta, double zeta, double (*r)[3]) {
   double l[4];
   volume_coordinates(xi, eta, zeta, l);
   for (int e = 0; e < 12; e++) {
      const int a = tetra_half_edges[e][0], b = tetra_half_edges[e][1];
      // Only l[a] is passed, since the factor 4 la - 1 of the half-edge function does not depend
      // on lb and the lb terms drop out of the curl.
      GG1_TETRA_N10E24(l[a], gradient_cross(a, b), r[e]);
   }
   face_edge_curls(l, r + 12);
}

void edge_shape_functions_of_L_tetra(double xi, double eta, double zeta, const double X[3][3],
                                     double (*W)[3]) {
   global_edge_functions(local_forms_of_L_tetra, 6, xi, eta, zeta, X, W);
}

void rotation_func_of_L_tetra(double xi, double eta, double zeta, const double X[3][3],
                              double (*C)[3]) {
   global_curls(local_curls_of_L_tetra, 6, xi, eta, zeta, X, C);
}

void edge_shape_functions_of_Q_tetra(double xi, double eta, double zeta, const double X[3][3],
                                     double (*W)[3]) {
   global_edge_functions(local_forms_of_Q_tetra, 18, xi, eta, zeta, X, W);
}

void rotation_func_of_Q_tetra(double xi, double eta, double zeta, const double X[3][3],
                              double (*C)[3]) {
   global_curls(local_curls_of_Q_tetra, 18, xi, eta, zeta, X, C);
}

void edge_shape_functions_of_Q2_tetra(double xi, double eta, double zeta, const double X[3][3],
                                      double (*W)[3]) {
   global_edge_functions(local_forms_of_Q2_tetra, 24, xi, eta, zeta, X, W);
}

void rotation_func_of_Q2_tetra(double xi, double eta, double zeta, const double X[3][3],
                               double (*C)[3]) {
   global_curls(local_curls_of_Q2_tetra, 24, xi, eta, zeta, X, C);
}

// ---- building blocks -------------------------------------------------------

template <int DIM>
static void whitney_times(double factor, double la, double lb, const double *grad_la,
                          const double *grad_lb, double *out) {
   for (int k = 0; k < DIM; k++) out[k] = factor * (la * grad_lb[k] - lb * grad_la[k]);
}

void G1_TRIANGLE_N6E6(double la, double lb, const double grad_la[2], const double grad_lb[2],
                      double out[2]) {
   // The factor is 1 along the edge, where la + lb = 1, falls to 0 where la + lb = 1/2 and reaches
   // -1 at the opposite corner.
   whitney_times<2>(2 * (la + lb) - 1, la, lb, grad_la, grad_lb, out);
}

void G2_TRIANGLE_N6E6(double la, double lb, const double grad_la[2], const double grad_lb[2],
                      double out[2]) {
   // 1 - la - lb is the third area coordinate, so the function vanishes on the edge a-b itself.
   whitney_times<2>(4 * (1 - la - lb), la, lb, grad_la, grad_lb, out);
}

void G1_TRIANGLE_N6E9(double la, double lb, const double grad_la[2], const double grad_lb[2],
                      double out[2]) {
   // Along the edge put la = 1 - s, lb = s: W_ab contributes 1 per unit s and the factor is 3 -
   // 4s. The integral is 1 over the half next to a (s from 0 to 1/2) and 0 over the other half,
   // which separates the two half-edges.
   whitney_times<2>(4 * la - 1, la, lb, grad_la, grad_lb, out);
}

void G2_TRIANGLE_N6E9(double la, double lb, const double grad_la[2], const double grad_lb[2],
                      double out[2]) {
   G2_TRIANGLE_N6E6(la, lb, grad_la, grad_lb, out);
}

void G1_TETRA_N10E18(double la, double lb, const double grad_la[3], const double grad_lb[3],
                     double out[3]) {
   whitney_times<3>(2 * (la + lb) - 1, la, lb, grad_la, grad_lb, out);
}

void G2_TETRA_N10E18(double la, double lb, double lc, const double grad_la[3],
                     const double grad_lb[3], double out[3]) {
   // Unlike the triangle version, the weight lc must be passed in, because in a tetrahedron 1 - la
   // - lb is the sum of two coordinates.
   whitney_times<3>(4 * lc, la, lb, grad_la, grad_lb, out);
}

void G1_TETRA_N10E24(double la, double lb, const double grad_la[3], const double grad_lb[3],
                     double out[3]) {
   // The factor is 3 at corner a, 1 at the mid-node and -1 at corner b, so exchanging a and b
   // gives the other half-edge's function rather than a mere change of sign.
   whitney_times<3>(4 * la - 1, la, lb, grad_la, grad_lb, out);
}

void G2_TETRA_N10E24(double la, double lb, double lc, const double grad_la[3],
                     const double grad_lb[3], double out[3]) {
   G2_TETRA_N10E18(la, lb, lc, grad_la, grad_lb, out);
}

void GG1_TETRA_N10E18(double la, double lb, const double v[3], double out[3]) {
   // v is grad la x grad lb. The gradient of the factor 2 (la + lb) - 1 adds 2 (la + lb) v, and
   // the factor times the Whitney curl 2 v adds (4 (la + lb) - 2) v.
   for (int k = 0; k < 3; k++) out[k] = (6 * (la + lb) - 2) * v[k];
}

void GG1_TETRA_N10E24(double la, const double v[3], double out[3]) {
   // The gradient of 4 la - 1 adds 4 la v and the factor times 2 v adds (8 la - 2) v; a change to
   // the factor in G1_TETRA_N10E24 must be carried over here.
   for (int k = 0; k < 3; k++) out[k] = (12 * la - 2) * v[k];
}

void GG2_TETRA_N10E18(double la, double lb, double lc, const double A[3], const double B[3],
                      const double C[3], double out[3]) {
   // This is the curl of 4 lc W_ab, with A = grad la x grad lb, B = grad lb x grad lc and C = grad
   // lc x grad la. The weight times 2 A gives the first term; 4 grad lc x W_ab gives the other
   // two, negative because their crosses are taken in reverse order.
   for (int k = 0; k < 3; k++) out[k] = 8 * lc * A[k] - 4 * la * B[k] - 4 * lb * C[k];
}

void GG2_TETRA_N10E24(double la, double lb, double lc, const double A[3], const double B[3],
                      const double C[3], double out[3]) {
   GG2_TETRA_N10E18(la, lb, lc, A, B, C, out);
}

// ---- pyramid ---------------------------------------------------------------
// With x = xi/(1 - zeta), y = eta/(1 - zeta) (0 at the apex),
// h = grad xi + x grad zeta and o = grad eta + y grad zeta.

static void collapsed(double xi, double eta, double zeta, double *x, double *y) {
   // The test avoids 0/0 at the apex, where the ratios have no single limit; zero is their value
   // along the axis xi = eta = 0.
   if (zeta == 1) *x = *y = 0;
   else *x = xi / (1 - zeta), *y = eta / (1 - zeta);
}

// c = p h + q o + g grad zeta, in local components.
static void pyramid_form(double p, double q, double g, double x, double y, double c[3]) {
   // h and o each carry a grad zeta part, so p and q also enter the third component, weighted by x
   // and y.
   c[0] = p, c[1] = q, c[2] = p * x + q * y + g;
}

static void local_forms_of_L_pyramid(double xi, double eta, double zeta, double (*c)[3]) {
   double x, y;
   collapsed(xi, eta, zeta, &x, &y);
   const double s = 1 - zeta;
   // Rows 0 to 3 join the apex to the corners (x, y) = (-1, -1), (1, -1), (1, 1), (-1, 1). On the
   // first edge the row is (-zeta/2, -zeta/2, zeta - 1); its component along (1, 1, 1), from
   // corner to apex, is -1, so the edge runs from the apex down.
   pyramid_form(-zeta * (1 - y) / 4, -zeta * (1 - x) / 4, -(1 - x) * (1 - y) / 4, x, y, c[0]);
   pyramid_form(zeta * (1 - y) / 4, -zeta * (1 + x) / 4, -(1 + x) * (1 - y) / 4, x, y, c[1]);
   pyramid_form(zeta * (1 + y) / 4, zeta * (1 + x) / 4, -(1 + x) * (1 + y) / 4, x, y, c[2]);
   pyramid_form(-zeta * (1 + y) / 4, zeta * (1 - x) / 4, -(1 - x) * (1 + y) / 4, x, y, c[3]);
   // For the base edges, at zeta = 0 and y = -1 this row has p = 1/2 over a length of 2, which
   // integrates to 1. The factor s makes all four base functions vanish at the apex.
   pyramid_form((1 - y) * s / 4, 0, 0, x, y, c[4]);   // 2-3
   pyramid_form((1 + y) * s / 4, 0, 0, x, y, c[5]);   // 5-4
   pyramid_form(0, (1 - x) * s / 4, 0, x, y, c[6]);   // 2-5
   pyramid_form(0, (1 + x) * s / 4, 0, x, y, c[7]);   // 3-4
}

// The exact curls reduce to expressions in x and y alone.
static void local_curls_of_L_pyramid(double xi, double eta, double zeta, double (*r)[3]) {
   double x, y;
   collapsed(xi, eta, zeta, &x, &y);
   // No division by 1 - zeta is left beyond that in x and y, so the rows stay bounded up to the
   // apex, where x = y = 0 selects the axis value; row 4 becomes (0, -1/2, 1/4) there.
   const double curls[8][3] = {
      {(1 - x) / 2, (y - 1) / 2, 0},    {(1 + x) / 2, (1 - y) / 2, 0},
      {-(1 + x) / 2, (1 + y) / 2, 0},   {(x - 1) / 2, -(1 + y) / 2, 0},
      {-x / 4, (y - 2) / 4, 0.25},      {x / 4, -(y + 2) / 4, -0.25},
      {(2 - x) / 4, y / 4, -0.25},      {(x + 2) / 4, -y / 4, 0.25},
   };
   for (int e = 0; e < 8; e++)
      for (int k = 0; k < 3; k++) r[e][k] = curls[e][k];
}

void edge_shape_functions_of_L_pyramid(double xi, double eta, double zeta, const double X[3][3],
                                       double (*W)[3]) {
   global_edge_functions(local_forms_of_L_pyramid, 8, xi, eta, zeta, X, W);
}

void rotation_func_of_L_pyramid(double xi, double eta, double zeta, const double X[3][3],
                                double (*C)[3]) {
   global_curls(local_curls_of_L_pyramid, 8, xi, eta, zeta, X, C);
}
