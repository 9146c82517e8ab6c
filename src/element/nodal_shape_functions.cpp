// element/nodal_shape_functions.cpp
// Nodal shape functions and their derivatives with respect to the local
// coordinates, one pair per node layout. Pure functions of the local point:
// they write only the caller's array and may run in any thread.
// Triangles, prisms and tetrahedra work in area or volume coordinates
// (l1 = 1 - the others); pyramids in the collapsed base coordinates
// x = xi/(1 - zeta), y = eta/(1 - zeta), taken as 0 at the apex.
#include "element/element.h"
#include "element/element_tables.h"

// ---- quadratic simplices ---------------------------------------------------

// The six-node triangle and the ten-node tetrahedron share one form in the
// area or volume coordinates l: corners l(2l - 1), the mid-node between
// corners a and b 4 l_a l_b; dl holds the constant gradients of the l.
template <int CORNERS, int MIDS>
static void quadratic_simplex_values(const double (&l)[CORNERS], const int (&mid_pairs)[MIDS][2],
                                     double *N) {
   // A corner function is 1 where l = 1 and 0 where l = 0 or l = 1/2, which covers the other
   // corners and the mid-nodes.
   for (int i = 0; i < CORNERS; i++) N[i] = l[i] * (2 * l[i] - 1);
   // At its own mid-node both coordinates are 1/2, giving 4 * 1/2 * 1/2 = 1. The mid-nodes follow
   // the corners in the order of mid_pairs.
   for (int m = 0; m < MIDS; m++) N[CORNERS + m] = 4 * l[mid_pairs[m][0]] * l[mid_pairs[m][1]];
}

// Applies the chain rule through the coordinates l: the derivative of l(2l - 1) is 4l - 1, and a
// mid-node product gives two terms. The template deduces the sizes from the arrays, so one body
// serves two and three dimensions. The pairs must be those used for the values, or gradients and
// functions would belong to different nodes.
template <int CORNERS, int MIDS, int DIM>
static void quadratic_simplex_gradients(const double (&l)[CORNERS],
                                        const double (&dl)[CORNERS][DIM],
                                        const int (&mid_pairs)[MIDS][2], double (*dN)[DIM]) {
   for (int i = 0; i < CORNERS; i++)
      for (int d = 0; d < DIM; d++) dN[i][d] = (4 * l[i] - 1) * dl[i][d];
   for (int m = 0; m < MIDS; m++) {
      const int a = mid_pairs[m][0], b = mid_pairs[m][1];
      for (int d = 0; d < DIM; d++) dN[CORNERS + m][d] = 4 * (l[a] * dl[b][d] + l[b] * dl[a][d]);
   }
}

// ---- quadrilaterals --------------------------------------------------------

void nodal_shape_functions_of_LQ(double xi, double eta, double *N) {
   for (int i = 0; i < 4; i++) {
      const double *c = quad_node_coordinates[i];
      // At corner i both factors are 2, so N = 2 * 2 / 4 = 1. At any other corner at least one
      // coordinate has the opposite sign and its factor is 0.
      N[i] = (1 + xi * c[0]) * (1 + eta * c[1]) / 4;
   }
}

void local_gradients_of_LQ(double xi, double eta, double (*dN)[2]) {
   for (int i = 0; i < 4; i++) {
      const double *c = quad_node_coordinates[i];
      // The product c[0] * xi is linear, so its derivative is just c[0] and the other factor stays
      // as it was.
      dN[i][0] = c[0] * (1 + eta * c[1]) / 4;
      dN[i][1] = c[1] * (1 + xi * c[0]) / 4;
   }
}

void nodal_shape_functions_of_QQ(double xi, double eta, double *N) {
   for (int i = 0; i < 4; i++) {
      const double *c = quad_node_coordinates[i];
      // The third factor removes the corner function from the adjacent mid-nodes: with corner (1,
      // 1) and the point (0, 1) it is 0 + 1 - 1 = 0. At the corner itself the value is 2 * 2 * 1 /
      // 4 = 1.
      N[i] = (1 + xi * c[0]) * (1 + eta * c[1]) * (xi * c[0] + eta * c[1] - 1) / 4;
   }
   // The functions 4 to 7 are 1 at (0, -1), (0, 1), (-1, 0) and (1, 0) in that order, and the
   // gradients below keep the same order.
   N[4] = (1 - xi * xi) * (1 - eta) / 2;
   N[5] = (1 - xi * xi) * (1 + eta) / 2;
   N[6] = (1 - xi) * (1 - eta * eta) / 2;
   N[7] = (1 + xi) * (1 - eta * eta) / 2;
}

void local_gradients_of_QQ(double xi, double eta, double (*dN)[2]) {
   for (int i = 0; i < 4; i++) {
      const double *c = quad_node_coordinates[i];
      // The product rule on the two factors that contain xi gives (xi c0 + eta c1 - 1) + (1 + xi
      // c0), which shortens to 2 xi c0 + eta c1.
      dN[i][0] = c[0] * (1 + eta * c[1]) * (2 * xi * c[0] + eta * c[1]) / 4;
      dN[i][1] = c[1] * (1 + xi * c[0]) * (xi * c[0] + 2 * eta * c[1]) / 4;
   }
   dN[4][0] = -xi * (1 - eta), dN[4][1] = -(1 - xi * xi) / 2;
   dN[5][0] = -xi * (1 + eta), dN[5][1] = (1 - xi * xi) / 2;
   dN[6][0] = -(1 - eta * eta) / 2, dN[6][1] = -eta * (1 - xi);
   dN[7][0] = (1 - eta * eta) / 2, dN[7][1] = -eta * (1 + xi);
}

// The one-dimensional quadratic Lagrange factors at the nodes -1, 0, +1
// (index 0, 1, 2) and their derivatives.
static void quadratic_lagrange(double s, double L[3], double dL[3]) {
   L[0] = s * (s - 1) / 2, L[1] = 1 - s * s, L[2] = s * (s + 1) / 2;
   dL[0] = s - 0.5, dL[1] = -2 * s, dL[2] = s + 0.5;
}

// Turns a node coordinate of -1, 0 or 1 into the index 0, 1 or 2 of its factor in
// quadratic_lagrange. The cast truncates, so the coordinate must be one of these three values
// exactly.
static int lagrange_index(double node_coordinate) { return (int)node_coordinate + 1; }

// Each of the nine functions is a product of one factor per direction, chosen by the node's own
// coordinates. The factors are computed once and the node table alone decides the numbering.
void nodal_shape_functions_of_QQ2(double xi, double eta, double *N) {
   double Lx[3], dLx[3], Ly[3], dLy[3];
   quadratic_lagrange(xi, Lx, dLx);
   quadratic_lagrange(eta, Ly, dLy);
   for (int i = 0; i < 9; i++) {
      const double *c = quad_node_coordinates[i];
      N[i] = Lx[lagrange_index(c[0])] * Ly[lagrange_index(c[1])];
   }
}

void local_gradients_of_QQ2(double xi, double eta, double (*dN)[2]) {
   double Lx[3], dLx[3], Ly[3], dLy[3];
   quadratic_lagrange(xi, Lx, dLx);
   quadratic_lagrange(eta, Ly, dLy);
   for (int i = 0; i < 9; i++) {
      const int a = lagrange_index(quad_node_coordinates[i][0]);
      const int b = lagrange_index(quad_node_coordinates[i][1]);
      // Only the factor of the direction being differentiated is replaced by its derivative; the
      // indices are the same as for the values.
      dN[i][0] = dLx[a] * Ly[b];
      dN[i][1] = Lx[a] * dLy[b];
   }
}

// ---- triangles -------------------------------------------------------------

static const double triangle_dl[3][2] = {{-1, -1}, {1, 0}, {0, 1}};   // grad l1, l2, l3

void nodal_shape_functions_of_LT(double xi, double eta, double *N) {
   N[0] = 1 - xi - eta, N[1] = xi, N[2] = eta;
}

// The gradients are constant over the triangle, so the point is not used and its parameters have
// no names.
void local_gradients_of_LT(double, double, double (*dN)[2]) {
   for (int i = 0; i < 3; i++) dN[i][0] = triangle_dl[i][0], dN[i][1] = triangle_dl[i][1];
}

static const int triangle_mid_pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};   // nodes 4, 5, 6

void nodal_shape_functions_of_QT(double xi, double eta, double *N) {
   // The same three coordinates in the same order as the rows of triangle_dl; the index pairs
   // refer to this order.
   const double l[3] = {1 - xi - eta, xi, eta};
   quadratic_simplex_values(l, triangle_mid_pairs, N);
}

void local_gradients_of_QT(double xi, double eta, double (*dN)[2]) {
   const double l[3] = {1 - xi - eta, xi, eta};
   quadratic_simplex_gradients(l, triangle_dl, triangle_mid_pairs, dN);
}

// ---- hexahedra -------------------------------------------------------------

void nodal_shape_functions_of_LH(double xi, double eta, double zeta, double *N) {
   for (int i = 0; i < 8; i++) {
      const double *c = hexa_node_coordinates[i];
      // At its own corner the three factors are 2, so N = 8 / 8 = 1; at another corner at least
      // one factor is 0.
      N[i] = (1 + xi * c[0]) * (1 + eta * c[1]) * (1 + zeta * c[2]) / 8;
   }
}

void local_gradients_of_LH(double xi, double eta, double zeta, double (*dN)[3]) {
   for (int i = 0; i < 8; i++) {
      const double *c = hexa_node_coordinates[i];
      const double fx = 1 + xi * c[0], fy = 1 + eta * c[1], fz = 1 + zeta * c[2];
      dN[i][0] = c[0] * fy * fz / 8;
      dN[i][1] = fx * c[1] * fz / 8;
      dN[i][2] = fx * fy * c[2] / 8;
   }
}

// Serendipity factors of a 20-node hexahedron node: 1 + u u_i along a
// coordinate where the node sits at -1 or +1, 1 - u^2 where it sits at 0.
static void serendipity_factors(const double u[3], const double *c, double f[3], double df[3]) {
   for (int d = 0; d < 3; d++) {
      // The exact comparison with 0 decides the form of the factor, so mid-node coordinates have
      // to be stored as exactly 0.
      if (c[d] == 0) f[d] = 1 - u[d] * u[d], df[d] = -2 * u[d];
      else f[d] = 1 + u[d] * c[d], df[d] = c[d];
   }
}

// A corner has no zero coordinate, whereas a mid-edge node has one. The two groups need different
// formulas in the functions below.
static bool is_corner(const double *c) { return c[0] != 0 && c[1] != 0 && c[2] != 0; }

void nodal_shape_functions_of_QH(double xi, double eta, double zeta, double *N) {
   const double u[3] = {xi, eta, zeta};
   for (int i = 0; i < 20; i++) {
      const double *c = hexa_node_coordinates[i];
      double f[3], df[3];
      serendipity_factors(u, c, f, df);
      const double product = f[0] * f[1] * f[2];
      // At the corner itself the factors multiply to 8 and the sum is 3 - 2 = 1, giving 1. At an
      // adjacent mid-node the sum is 0 + 1 + 1 - 2 = 0, so the function vanishes there.
      if (is_corner(c)) N[i] = product * (xi * c[0] + eta * c[1] + zeta * c[2] - 2) / 8;
      else N[i] = product / 4;
   }
}

void local_gradients_of_QH(double xi, double eta, double zeta, double (*dN)[3]) {
   const double u[3] = {xi, eta, zeta};
   for (int i = 0; i < 20; i++) {
      const double *c = hexa_node_coordinates[i];
      double f[3], df[3];
      serendipity_factors(u, c, f, df);
      const double dproduct[3] = {df[0] * f[1] * f[2], f[0] * df[1] * f[2], f[0] * f[1] * df[2]};
      if (is_corner(c)) {
         const double product = f[0] * f[1] * f[2];
         const double s = xi * c[0] + eta * c[1] + zeta * c[2] - 2;
         // The product rule: the bracket s has the derivative c[d] along direction d.
         for (int d = 0; d < 3; d++) dN[i][d] = (dproduct[d] * s + product * c[d]) / 8;
      } else {
         for (int d = 0; d < 3; d++) dN[i][d] = dproduct[d] / 4;
      }
   }
}

void nodal_shape_functions_of_QH2(double xi, double eta, double zeta, double *N) {
   double L[3][3], dL[3][3];
   quadratic_lagrange(xi, L[0], dL[0]);
   quadratic_lagrange(eta, L[1], dL[1]);
   quadratic_lagrange(zeta, L[2], dL[2]);
   for (int i = 0; i < 27; i++) {
      const double *c = hexa_node_coordinates[i];
      // All 27 nodes, those on faces and in the centre included, use the same triple product, so
      // no case by node type is needed.
      N[i] = L[0][lagrange_index(c[0])] * L[1][lagrange_index(c[1])] * L[2][lagrange_index(c[2])];
   }
}

void local_gradients_of_QH2(double xi, double eta, double zeta, double (*dN)[3]) {
   double L[3][3], dL[3][3];
   quadratic_lagrange(xi, L[0], dL[0]);
   quadratic_lagrange(eta, L[1], dL[1]);
   quadratic_lagrange(zeta, L[2], dL[2]);
   for (int i = 0; i < 27; i++) {
      const double *c = hexa_node_coordinates[i];
      // The three indices are fixed per node and shared by the three derivatives, each of which
      // takes dL in one direction only.
      const int a = lagrange_index(c[0]), b = lagrange_index(c[1]), g = lagrange_index(c[2]);
      dN[i][0] = dL[0][a] * L[1][b] * L[2][g];
      dN[i][1] = L[0][a] * dL[1][b] * L[2][g];
      dN[i][2] = L[0][a] * L[1][b] * dL[2][g];
   }
}

// ---- prisms ----------------------------------------------------------------

void nodal_shape_functions_of_LP(double xi, double eta, double zeta, double *N) {
   const double l[3] = {1 - xi - eta, xi, eta};
   for (int i = 0; i < 3; i++) {
      // Triangle function times a linear factor in zeta: the functions 0 to 2 belong to zeta = -1,
      // and each has its partner at zeta = 1 three places later.
      N[i] = l[i] * (1 - zeta) / 2;
      N[i + 3] = l[i] * (1 + zeta) / 2;
   }
}

void local_gradients_of_LP(double xi, double eta, double zeta, double (*dN)[3]) {
   const double l[3] = {1 - xi - eta, xi, eta};
   for (int i = 0; i < 3; i++) {
      for (int d = 0; d < 2; d++) {
         dN[i][d] = triangle_dl[i][d] * (1 - zeta) / 2;
         dN[i + 3][d] = triangle_dl[i][d] * (1 + zeta) / 2;
      }
      dN[i][2] = -l[i] / 2;
      dN[i + 3][2] = l[i] / 2;
   }
}

// Nodes 1..3 and 7..9 lie on the bottom (s = -1), 4..6 and 10..12 on the top.
void nodal_shape_functions_of_QP(double xi, double eta, double zeta, double *N) {
   const double l[3] = {1 - xi - eta, xi, eta};
   for (int layer = 0; layer < 2; layer++) {
      const double s = layer == 0 ? -1 : 1, f = 1 + s * zeta;
      for (int i = 0; i < 3; i++) {
         // At its own corner l = 1 and s * zeta = 1, so f = 2 and the value is 1 * 2 * (2 + 1 - 2)
         // / 2 = 1. Half way up the vertical edge zeta is 0 and the bracket is 0.
         N[3 * layer + i] = l[i] * f * (2 * l[i] + s * zeta - 2) / 2;
         const int a = triangle_mid_pairs[i][0], b = triangle_mid_pairs[i][1];
         // At the middle of a triangle edge the product is 2 * 1/2 * 1/2 * 2 = 1 on the node's own
         // layer, and f makes it 0 on the other.
         N[6 + 3 * layer + i] = 2 * l[a] * l[b] * f;
      }
   }
   // The nodes half way up the vertical edges: 1 at zeta = 0 and 0 on both triangles.
   for (int i = 0; i < 3; i++) N[12 + i] = l[i] * (1 - zeta * zeta);
}

void local_gradients_of_QP(double xi, double eta, double zeta, double (*dN)[3]) {
   const double l[3] = {1 - xi - eta, xi, eta};
   for (int layer = 0; layer < 2; layer++) {
      const double s = layer == 0 ? -1 : 1, f = 1 + s * zeta;
      for (int i = 0; i < 3; i++) {
         double *corner = dN[3 * layer + i];
         // The derivative of the corner function with respect to l[i] at fixed zeta; the loop
         // below multiplies it by the gradient of l[i].
         const double d_l = f * (4 * l[i] + s * zeta - 2) / 2;
         for (int d = 0; d < 2; d++) corner[d] = d_l * triangle_dl[i][d];
         // Both f and the bracket contain zeta, each with derivative s, so the sum of the bracket
         // and f appears as 2 l + 2 s zeta - 1.
         corner[2] = l[i] * s * (2 * l[i] + 2 * s * zeta - 1) / 2;
         double *mid = dN[6 + 3 * layer + i];
         const int a = triangle_mid_pairs[i][0], b = triangle_mid_pairs[i][1];
         for (int d = 0; d < 2; d++)
            mid[d] = 2 * f * (l[a] * triangle_dl[b][d] + l[b] * triangle_dl[a][d]);
         mid[2] = 2 * l[a] * l[b] * s;
      }
   }
   for (int i = 0; i < 3; i++) {
      for (int d = 0; d < 2; d++) dN[12 + i][d] = triangle_dl[i][d] * (1 - zeta * zeta);
      dN[12 + i][2] = -2 * zeta * l[i];
   }
}

// ---- tetrahedra ------------------------------------------------------------

static const double tetra_dl[4][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Gives the mid-nodes 4 to 9 by their end corners. The last two pairs are {2, 3} and then {1, 3};
// values and gradients both read this table, so a change of order renumbers the two alike.
static const int tetra_mid_pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {1, 3}};

void nodal_shape_functions_of_L_tetra(double xi, double eta, double zeta, double *N) {
   N[0] = 1 - xi - eta - zeta, N[1] = xi, N[2] = eta, N[3] = zeta;
}

void local_gradients_of_L_tetra(double, double, double, double (*dN)[3]) {
   for (int i = 0; i < 4; i++)
      for (int d = 0; d < 3; d++) dN[i][d] = tetra_dl[i][d];
}

void nodal_shape_functions_of_Q_tetra(double xi, double eta, double zeta, double *N) {
   const double l[4] = {1 - xi - eta - zeta, xi, eta, zeta};
   quadratic_simplex_values(l, tetra_mid_pairs, N);
}

void local_gradients_of_Q_tetra(double xi, double eta, double zeta, double (*dN)[3]) {
   const double l[4] = {1 - xi - eta - zeta, xi, eta, zeta};
   quadratic_simplex_gradients(l, tetra_dl, tetra_mid_pairs, dN);
}

// ---- pyramids --------------------------------------------------------------
// A pyramid function is written as a function of (x, y, zeta). Its
// derivatives go through x and y: d/dxi = (1/s) d/dx, d/deta = (1/s) d/dy,
// d/dzeta = d/dzeta|xy + (x/s) d/dx + (y/s) d/dy with s = 1 - zeta. Every
// base function carries a factor s, so (1/s) d/dx and (1/s) d/dy are formed
// with that factor cancelled and stay finite at the apex.

static void collapsed_coordinates(double xi, double eta, double zeta, double *x, double *y) {
   // Only the exact apex needs this case. Elsewhere in the pyramid xi and eta are at most 1 - zeta
   // in size, so x and y stay within [-1, 1] however close the point is.
   if (zeta == 1) {
      *x = *y = 0;
      return;
   }
   *x = xi / (1 - zeta), *y = eta / (1 - zeta);
}

// dN from d/dx and d/dy with the factor s removed, and d/dzeta at fixed x, y.
static void pyramid_gradient(double x, double y, double reduced_dx, double reduced_dy,
                             double dzeta_xy, double dN[3]) {
   dN[0] = reduced_dx;
   dN[1] = reduced_dy;
   // At fixed xi, x = xi / s grows with zeta at the rate x / s. Since the derivative arrives
   // already divided by s, multiplying it by x is enough and no division remains.
   dN[2] = dzeta_xy + x * reduced_dx + y * reduced_dy;
}

// (1 + x x_i)(1 + y y_i) for base corner i (2..5) and its x and y derivatives.
static void base_corner_factor(int i, double x, double y, double *A, double *Ax, double *Ay) {
   // The argument i is a node number counted from 1, so its table row is i - 1.
   const double xi_i = pyramid_node_coordinates[i - 1][0];
   const double yi_i = pyramid_node_coordinates[i - 1][1];
   *A = (1 + x * xi_i) * (1 + y * yi_i);
   *Ax = xi_i * (1 + y * yi_i);
   *Ay = yi_i * (1 + x * xi_i);
}

void nodal_shape_functions_of_L_pyramid(double xi, double eta, double zeta, double *N) {
   // The apex function is 1 and the base functions are 0, the same values the formulas below take
   // when 1 - zeta is 0.
   if (zeta == 1) {
      N[0] = 1, N[1] = N[2] = N[3] = N[4] = 0;
      return;
   }
   double x, y, A, Ax, Ay;
   collapsed_coordinates(xi, eta, zeta, &x, &y);
   N[0] = zeta;
   for (int i = 2; i <= 5; i++) {
      base_corner_factor(i, x, y, &A, &Ax, &Ay);
      N[i - 1] = A * (1 - zeta) / 4;
   }
}

void local_gradients_of_L_pyramid(double xi, double eta, double zeta, double (*dN)[3]) {
   double x, y, A, Ax, Ay;
   collapsed_coordinates(xi, eta, zeta, &x, &y);
   dN[0][0] = 0, dN[0][1] = 0, dN[0][2] = 1;
   for (int i = 2; i <= 5; i++) {
      base_corner_factor(i, x, y, &A, &Ax, &Ay);
      // The function is A s / 4: with s cancelled, its x and y derivatives are Ax / 4 and Ay / 4,
      // and at fixed x and y its zeta derivative is -A / 4. On the axis A = 1, so the four corners
      // give -1 together and balance the apex function's +1.
      pyramid_gradient(x, y, Ax / 4, Ay / 4, -A / 4, dN[i - 1]);
   }
}

// Base mid-nodes 6..9: (1 - x^2)(1 -+ y) and (1 -+ x)(1 - y^2), with derivatives.
static void base_mid_factor(int node, double x, double y, double *M, double *Mx, double *My) {
   const double *c = pyramid_node_coordinates[node - 1];
   // A zero first coordinate marks the mid-node of a base edge along x, where the quadratic factor
   // is in x; otherwise the edge runs along y and the roles are exchanged.
   if (c[0] == 0) {
      *M = (1 - x * x) * (1 + y * c[1]);
      *Mx = -2 * x * (1 + y * c[1]);
      *My = (1 - x * x) * c[1];
   } else {
      *M = (1 + x * c[0]) * (1 - y * y);
      *Mx = c[0] * (1 - y * y);
      *My = -2 * y * (1 + x * c[0]);
   }
}

void nodal_shape_functions_of_Q_pyramid(double xi, double eta, double zeta, double *N) {
   if (zeta == 1) {
      N[0] = 1;
      for (int i = 1; i < 13; i++) N[i] = 0;
      return;
   }
   double x, y, A, Ax, Ay, M, Mx, My;
   collapsed_coordinates(xi, eta, zeta, &x, &y);
   const double s = 1 - zeta;
   // Zero on the base and at the half height zeta = 1/2, and 1 at the apex.
   N[0] = zeta * (2 * zeta - 1);
   for (int i = 2; i <= 5; i++) {
      base_corner_factor(i, x, y, &A, &Ax, &Ay);
      const double xi_i = pyramid_node_coordinates[i - 1][0];
      const double yi_i = pyramid_node_coordinates[i - 1][1];
      // At its own corner A = 4, s = 1 and the bracket is 1 + 1 - 0 - 1 = 1, so the value is 1.
      // Half way up the slanted edge the bracket is 2 - 1 - 1 = 0, which leaves that node to the
      // function N[i + 7].
      N[i - 1] = A * s * (x * xi_i + y * yi_i - 2 * zeta - 1) / 4;
      N[i + 7] = A * zeta * s;   // the mid-node of the slanted edge to node i
   }
   for (int node = 6; node <= 9; node++) {
      base_mid_factor(node, x, y, &M, &Mx, &My);
      // At its own mid-node M = 2 and s = 1, giving 1; the factor s takes the function to zero at
      // the apex.
      N[node - 1] = M * s / 2;
   }
}

void local_gradients_of_Q_pyramid(double xi, double eta, double zeta, double (*dN)[3]) {
   double x, y, A, Ax, Ay, M, Mx, My;
   collapsed_coordinates(xi, eta, zeta, &x, &y);
   const double s = 1 - zeta;
   dN[0][0] = 0, dN[0][1] = 0, dN[0][2] = 4 * zeta - 1;
   for (int i = 2; i <= 5; i++) {
      base_corner_factor(i, x, y, &A, &Ax, &Ay);
      const double xi_i = pyramid_node_coordinates[i - 1][0];
      const double yi_i = pyramid_node_coordinates[i - 1][1];
      // The bracket of the corner function. Its derivative is xi_i in x, yi_i in y and -2 in zeta,
      // which are the extra terms in the call below.
      const double p = x * xi_i + y * yi_i - 2 * zeta - 1;
      pyramid_gradient(x, y, (Ax * p + A * xi_i) / 4, (Ay * p + A * yi_i) / 4,
                       A * (-p - 2 * s) / 4, dN[i - 1]);
      // The function is A zeta s. Cancelling s leaves Ax * zeta and Ay * zeta, and the derivative
      // of zeta (1 - zeta) is 1 - 2 zeta.
      pyramid_gradient(x, y, Ax * zeta, Ay * zeta, A * (1 - 2 * zeta), dN[i + 7]);
   }
   for (int node = 6; node <= 9; node++) {
      base_mid_factor(node, x, y, &M, &Mx, &My);
      // The function is M s / 2, so cancelling s leaves Mx / 2 and My / 2, and s itself
      // contributes -M / 2.
      pyramid_gradient(x, y, Mx / 2, My / 2, -M / 2, dN[node - 1]);
   }
}
