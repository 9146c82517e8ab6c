// element/element_geometry.cpp
// Jacobian, determinant, inverse, gradients, curls and positions of a
// volume element at a local point. The plain, _openmp and _struct forms are
// thin callers of the same kernels and differ only in where they keep
// their intermediate values, so they agree bit for bit.
#include "element/element.h"
#include "model/mesh.h"
#include "utility/point_vector.h"

// Of this scratch the functions below write only local_gradients, nodal_shape_functions, xjacob
// and djacob by themselves. Gradients and curls go to the array the caller passes, so the shared
// gradients and rotations change only when they are that argument.
double local_gradients[MAX_V_ELEMENT_NODES][3];
double nodal_shape_functions[MAX_V_ELEMENT_NODES];
double edge_shape_functions[MAX_V_ELEMENT_EDGES][3];
double rotations[MAX_V_ELEMENT_EDGES][3];
double gradients[MAX_V_ELEMENT_NODES][3];
double xjacob[3][3];
double djacob;

// Starts on the Cartesian metric, so the Jacobian operations work even if no other hook is
// installed.
METRIC_MATRIX metric_matrix = metric_matrix_in_Cartecian;

// J of the Cartesian metric from the coordinates of node i, which
// coordinate(i, xyz) gives. The sums are kept in locals so that they stay
// in registers while the nodes are visited.
// NODES above 0 fixes the node count at compile time (the common
// hexahedron, and four nodes: a tetrahedron, or the nodes of a hexahedron
// corner whose gradient there is not zero), so the loops unroll; the
// operations stay the same.
template <int NODES = 0, typename COORDINATE>
static inline void cartesian_metric(int no_nodes, const double (*dN)[3], COORDINATE coordinate,
                                    double J[9]) {
   // Row c is the global coordinate and column a the local one: d y / d zeta has c = 1, a = 2 and
   // lands in J[5].
   double sum[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
   // A fixed NODES overrides no_nodes without a check, so a caller may pick it only after testing
   // that the two are equal.
   const int n = NODES > 0 ? NODES : no_nodes;
   for (int i = 0; i < n; i++) {
      double xyz[3];
      coordinate(i, xyz);
      for (int c = 0; c < 3; c++)
         for (int a = 0; a < 3; a++) sum[3 * c + a] += dN[i][a] * xyz[c];
   }
   for (int k = 0; k < 9; k++) J[k] = sum[k];
}

void metric_matrix_in_Cartecian(const _V_ELEMENT *element, double, double, double,
                                const double (*dN)[3], double J[9]) {
   // The local point is not needed here, because under this metric J depends on it only through
   // dN, evaluated beforehand.
   cartesian_metric(element->type->no_nodes, dN,
                    [&](int i, double xyz[3]) {
                       const _NODE *node = element->nodes[i];
                       xyz[0] = node->x, xyz[1] = node->y, xyz[2] = node->z;
                    },
                    J);
}

// Determinant by the first row and inverse as the adjugate times 1/det.
static double invert_jacobian(const double J[9], double X[3][3]) {
   // J has global rows and X has local rows, hence the transposed cofactors below. For J = diag(2,
   // 4, 5), det is 40 and the diagonal of X is 20/40, 10/40, 8/40 = 0.5, 0.25, 0.2.
   const double det = J[0] * (J[4] * J[8] - J[5] * J[7]) - J[1] * (J[3] * J[8] - J[5] * J[6]) +
                      J[2] * (J[3] * J[7] - J[4] * J[6]);
   const double r = 1.0 / det;
   X[0][0] = (J[4] * J[8] - J[5] * J[7]) * r;
   X[0][1] = -(J[1] * J[8] - J[2] * J[7]) * r;
   X[0][2] = (J[1] * J[5] - J[2] * J[4]) * r;
   X[1][0] = -(J[3] * J[8] - J[5] * J[6]) * r;
   X[1][1] = (J[0] * J[8] - J[2] * J[6]) * r;
   X[1][2] = -(J[0] * J[5] - J[2] * J[3]) * r;
   X[2][0] = (J[3] * J[7] - J[4] * J[6]) * r;
   X[2][1] = -(J[0] * J[7] - J[1] * J[6]) * r;
   X[2][2] = (J[0] * J[4] - J[1] * J[3]) * r;
   return det;
}

// The shared kernel of every Jacobian operation: J through the hook, then
// determinant and inverse.
static double jacobian_kernel(const _V_ELEMENT *element, double xi, double eta, double zeta,
                              const double (*dN)[3], double X[3][3]) {
   double J[9];
   // J is uninitialised at this point, so an installed hook has to set all nine entries and not
   // just add to them.
   metric_matrix(element, xi, eta, zeta, dN, J);
   return invert_jacobian(J, X);
}

static double rotations_kernel(const _V_ELEMENT *element, double xi, double eta, double zeta,
                               double (*dN)[3], double X[3][3], double (*curls)[3]) {
   const _V_ELEMENT_TYPE *type = element->type;
   // The order is fixed: the Jacobian reads dN, and the curl functions take the inverse X that the
   // Jacobian step produces.
   type->local_gradients_fn(xi, eta, zeta, dN);
   const double det = jacobian_kernel(element, xi, eta, zeta, dN, X);
   type->rotations_fn(xi, eta, zeta, X, curls);
   return det;
}

static void position_kernel(const _V_ELEMENT *element, double xi, double eta, double zeta,
                            double *N, double out[3]) {
   const _V_ELEMENT_TYPE *type = element->type;
   type->geometry_shape_functions_fn(xi, eta, zeta, N);
   // The loop below accumulates, so out has to start from zero.
   clear_vector(out);
   for (int i = 0; i < type->no_nodes; i++) {
      const _NODE *node = element->nodes[i];
      out[0] += N[i] * node->x;
      out[1] += N[i] * node->y;
      out[2] += N[i] * node->z;
   }
}

double v_jacobian(const _V_ELEMENT *element, double xi, double eta, double zeta,
                  const double (*dN)[3], double X[3][3]) {
   djacob = jacobian_kernel(element, xi, eta, zeta, dN, X);
   return djacob;
}

double v_jacobian_of_coordinates(int no_nodes, const double (*coordinates)[3],
                                 const double (*dN)[3], double X[3][3]) {
   double J[9];
   const auto coordinate = [&](int i, double xyz[3]) {
      for (int c = 0; c < 3; c++) xyz[c] = coordinates[i][c];
   };
   // The branches differ only in how the loop count is known. This path calls the Cartesian sum
   // directly and bypasses metric_matrix, so an installed hook has no effect on it.
   if (no_nodes == 8) cartesian_metric<8>(no_nodes, dN, coordinate, J);
   else if (no_nodes == 4) cartesian_metric<4>(no_nodes, dN, coordinate, J);
   else cartesian_metric(no_nodes, dN, coordinate, J);
   return invert_jacobian(J, X);
}

double v_jacobian_openmp(const _V_ELEMENT *element, double xi, double eta, double zeta,
                         const double (*dN)[3], double X[3][3]) {
   return jacobian_kernel(element, xi, eta, zeta, dN, X);
}

double v_jacobian_struct(const _V_ELEMENT *element, double xi, double eta, double zeta,
                         V_ELEMENT_SHAPE_FUNCTION *s) {
   // s->local_gradients is input here and must already hold the values for this point;
   // Jacobian_and_rotations_struct, in contrast, fills it itself.
   s->djacob = jacobian_kernel(element, xi, eta, zeta, s->local_gradients, s->xjacob);
   return s->djacob;
}

void jacobian_inverse(const _V_ELEMENT *element, double xi, double eta, double zeta,
                      const double (*dN)[3], double out[3], const double in[3]) {
   // Row a of xjacob is the gradient of local coordinate a, so its product with in is the
   // first-order change of that coordinate. With x = 2 xi, a step of 1 along x gives 0.5 in xi.
   // out must not be in: out[0] is written before the later rows read in[0].
   djacob = jacobian_kernel(element, xi, eta, zeta, dN, xjacob);
   for (int a = 0; a < 3; a++)
      out[a] = xjacob[a][0] * in[0] + xjacob[a][1] * in[1] + xjacob[a][2] * in[2];
}

template <int NODES = 0>
static inline void gradients_of(int no_nodes, const double (*dN)[3], const double X[3][3],
                                double (*out)[3]) {
   const int n = NODES > 0 ? NODES : no_nodes;
   // Chain rule through the inverse Jacobian: a local gradient (0.5, 0, 0) with X[0] = (0.5, 0, 0)
   // becomes (0.25, 0, 0). out must not be dN, since out[i][0] is stored before dN[i][0] is read
   // for the next component.
   for (int i = 0; i < n; i++)
      for (int c = 0; c < 3; c++)
         out[i][c] = dN[i][0] * X[0][c] + dN[i][1] * X[1][c] + dN[i][2] * X[2][c];
}

void gradient_func_of_v_element(int n, const double (*dN)[3], const double X[3][3],
                                double (*out)[3]) {
   if (n == 8) gradients_of<8>(n, dN, X, out);
   else if (n == 4) gradients_of<4>(n, dN, X, out);
   else gradients_of(n, dN, X, out);
}

double Jacobian_and_gradients(const _V_ELEMENT *element, double xi, double eta, double zeta,
                              double (*out)[3]) {
   const _V_ELEMENT_TYPE *type = element->type;
   // The local gradients stay in the shared scratch after the call, so out has to be a different
   // array.
   type->local_gradients_fn(xi, eta, zeta, local_gradients);
   djacob = jacobian_kernel(element, xi, eta, zeta, local_gradients, xjacob);
   gradient_func_of_v_element(type->no_nodes, local_gradients, xjacob, out);
   return djacob;
}

double Jacobian_and_rotations(const _V_ELEMENT *element, double xi, double eta, double zeta,
                              double (*curls)[3]) {
   djacob = rotations_kernel(element, xi, eta, zeta, local_gradients, xjacob, curls);
   return djacob;
}

double Jacobian_and_rotations_openmp(const _V_ELEMENT *element, double xi, double eta,
                                     double zeta, double (*curls)[3]) {
   // The local gradients and the inverse are dropped on return; a caller that also needs them can
   // use the _struct form, which keeps them in s.
   double dN[MAX_V_ELEMENT_NODES][3], X[3][3];
   return rotations_kernel(element, xi, eta, zeta, dN, X, curls);
}

double Jacobian_and_rotations_struct(const _V_ELEMENT *element, double xi, double eta,
                                     double zeta, V_ELEMENT_SHAPE_FUNCTION *s) {
   // Parallel callers need one s per thread, because the intermediate values and the curls are all
   // written into it.
   s->djacob = rotations_kernel(element, xi, eta, zeta, s->local_gradients, s->xjacob,
                                s->rotations);
   return s->djacob;
}

void global_position_in_v_element(const _V_ELEMENT *element, double xi, double eta, double zeta,
                                  double out[3]) {
   // The shape function values remain in nodal_shape_functions for the caller, while djacob and
   // xjacob keep the values of the last Jacobian call.
   position_kernel(element, xi, eta, zeta, nodal_shape_functions, out);
}

void global_position_in_v_element_struct(const _V_ELEMENT *element, double xi, double eta,
                                         double zeta, double out[3],
                                         V_ELEMENT_SHAPE_FUNCTION *s) {
   position_kernel(element, xi, eta, zeta, s->nodal_shape_functions, out);
}

void cross_product(const double src[9], double dst[9]) {
   // Each row of dst dotted with the same row of src gives the determinant. For src = diag(2, 4,
   // 5), dst is diag(20, 10, 8) and every such product is 40. With src = J, dst[3c + a] / det
   // equals X[a][c] of invert_jacobian, up to rounding.
   vector_product(src + 3, src + 6, dst);
   vector_product(src + 6, src, dst + 3);
   vector_product(src, src + 3, dst + 6);
}
