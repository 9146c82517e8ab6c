// element/shape_functions.h
// The function pairs that the element kinds point to: nodal shape functions
// with their local gradients, and edge functions with their curls. All are
// pure functions of their arguments and may run in any thread. Outputs are
// indexed by local node or edge number minus one.
#ifndef ZENDREL_ELEMENT_SHAPE_FUNCTIONS_H
#define ZENDREL_ELEMENT_SHAPE_FUNCTIONS_H

// ---- nodal shape functions N[nodes] and local gradients dN[nodes][2 or 3] ----

void nodal_shape_functions_of_LQ(double xi, double eta, double *N);    // 4-node quadrilateral
void local_gradients_of_LQ(double xi, double eta, double (*dN)[2]);
void nodal_shape_functions_of_QQ(double xi, double eta, double *N);    // 8-node serendipity
void local_gradients_of_QQ(double xi, double eta, double (*dN)[2]);
void nodal_shape_functions_of_QQ2(double xi, double eta, double *N);   // 9-node Lagrange
void local_gradients_of_QQ2(double xi, double eta, double (*dN)[2]);
void nodal_shape_functions_of_LT(double xi, double eta, double *N);    // 3-node triangle
void local_gradients_of_LT(double xi, double eta, double (*dN)[2]);
void nodal_shape_functions_of_QT(double xi, double eta, double *N);    // 6-node triangle
void local_gradients_of_QT(double xi, double eta, double (*dN)[2]);

void nodal_shape_functions_of_LH(double xi, double eta, double zeta, double *N);   // 8 nodes
void local_gradients_of_LH(double xi, double eta, double zeta, double (*dN)[3]);
void nodal_shape_functions_of_QH(double xi, double eta, double zeta, double *N);   // 20 nodes
void local_gradients_of_QH(double xi, double eta, double zeta, double (*dN)[3]);
void nodal_shape_functions_of_QH2(double xi, double eta, double zeta, double *N);  // 27 nodes
void local_gradients_of_QH2(double xi, double eta, double zeta, double (*dN)[3]);
void nodal_shape_functions_of_LP(double xi, double eta, double zeta, double *N);   // 6-node prism
void local_gradients_of_LP(double xi, double eta, double zeta, double (*dN)[3]);
void nodal_shape_functions_of_QP(double xi, double eta, double zeta, double *N);   // 15-node prism
void local_gradients_of_QP(double xi, double eta, double zeta, double (*dN)[3]);
void nodal_shape_functions_of_L_tetra(double xi, double eta, double zeta, double *N);
void local_gradients_of_L_tetra(double xi, double eta, double zeta, double (*dN)[3]);
void nodal_shape_functions_of_Q_tetra(double xi, double eta, double zeta, double *N);
void local_gradients_of_Q_tetra(double xi, double eta, double zeta, double (*dN)[3]);
// Pyramids: rational functions, finite at and just below the apex.
void nodal_shape_functions_of_L_pyramid(double xi, double eta, double zeta, double *N);
void local_gradients_of_L_pyramid(double xi, double eta, double zeta, double (*dN)[3]);
void nodal_shape_functions_of_Q_pyramid(double xi, double eta, double zeta, double *N);
void local_gradients_of_Q_pyramid(double xi, double eta, double zeta, double (*dN)[3]);

// ---- volume edge functions W[edges][3] and curls C[edges][3] ----------------
// Global Cartesian vectors, given the inverse Jacobian X (row a = grad of
// local coordinate a).

void edge_shape_functions_of_LH(double xi, double eta, double zeta, const double X[3][3],
                                double (*W)[3]);
void rotation_func_of_LH(double xi, double eta, double zeta, const double X[3][3], double (*C)[3]);
void edge_shape_functions_of_QH(double xi, double eta, double zeta, const double X[3][3],
                                double (*W)[3]);
void rotation_func_of_QH(double xi, double eta, double zeta, const double X[3][3], double (*C)[3]);
void edge_shape_functions_of_QH2(double xi, double eta, double zeta, const double X[3][3],
                                 double (*W)[3]);
void rotation_func_of_QH2(double xi, double eta, double zeta, const double X[3][3],
                          double (*C)[3]);
void edge_shape_functions_of_LP(double xi, double eta, double zeta, const double X[3][3],
                                double (*W)[3]);
void rotation_func_of_LP(double xi, double eta, double zeta, const double X[3][3], double (*C)[3]);
void edge_shape_functions_of_L_tetra(double xi, double eta, double zeta, const double X[3][3],
                                     double (*W)[3]);
void rotation_func_of_L_tetra(double xi, double eta, double zeta, const double X[3][3],
                              double (*C)[3]);
void edge_shape_functions_of_Q_tetra(double xi, double eta, double zeta, const double X[3][3],
                                     double (*W)[3]);
void rotation_func_of_Q_tetra(double xi, double eta, double zeta, const double X[3][3],
                              double (*C)[3]);
void edge_shape_functions_of_Q2_tetra(double xi, double eta, double zeta, const double X[3][3],
                                      double (*W)[3]);
void rotation_func_of_Q2_tetra(double xi, double eta, double zeta, const double X[3][3],
                               double (*C)[3]);
void edge_shape_functions_of_L_pyramid(double xi, double eta, double zeta, const double X[3][3],
                                       double (*W)[3]);
void rotation_func_of_L_pyramid(double xi, double eta, double zeta, const double X[3][3],
                                double (*C)[3]);

// ---- surface edge functions W[edges][2] and scalar curls R[edges] -----------
// Local components: the coefficients of grad xi and grad eta, and
// dW_eta/dxi - dW_xi/deta.

void local_edge_functions_of_LQ(double xi, double eta, double (*W)[2]);
void rotation_functions_of_LQ(double xi, double eta, double *R);
void local_edge_functions_of_QQ(double xi, double eta, double (*W)[2]);
void rotation_functions_of_QQ(double xi, double eta, double *R);
void local_edge_functions_of_QQ2(double xi, double eta, double (*W)[2]);
void rotation_functions_of_QQ2(double xi, double eta, double *R);
void local_edge_functions_of_LT(double xi, double eta, double (*W)[2]);
void rotation_functions_of_LT(double xi, double eta, double *R);
void local_edge_functions_of_QT(double xi, double eta, double (*W)[2]);
void rotation_functions_of_QT(double xi, double eta, double *R);
void local_edge_functions_of_QT2(double xi, double eta, double (*W)[2]);
void rotation_functions_of_QT2(double xi, double eta, double *R);

// The same values as the curl routines of the same family.
void gradient_of_edge_func_of_LQ(double xi, double eta, double *R);
void gradient_of_edge_func_of_QQ(double xi, double eta, double *R);
void gradient_of_edge_func_of_LT(double xi, double eta, double *R);
void gradient_of_edge_func_of_QT(double xi, double eta, double *R);
void gradient_of_edge_func_of_QT2(double xi, double eta, double *R);

// ---- building blocks of the second-order triangle and tetrahedron ----------
// With W_ab = la grad lb - lb grad la (gradients of 2 or 3 components).

void G1_TRIANGLE_N6E6(double la, double lb, const double grad_la[2], const double grad_lb[2],
                      double out[2]);   // (2(la + lb) - 1) W_ab
void G2_TRIANGLE_N6E6(double la, double lb, const double grad_la[2], const double grad_lb[2],
                      double out[2]);   // 4(1 - la - lb) W_ab
void G1_TRIANGLE_N6E9(double la, double lb, const double grad_la[2], const double grad_lb[2],
                      double out[2]);   // (4 la - 1) W_ab
void G2_TRIANGLE_N6E9(double la, double lb, const double grad_la[2], const double grad_lb[2],
                      double out[2]);   // as G2_TRIANGLE_N6E6
void G1_TETRA_N10E18(double la, double lb, const double grad_la[3], const double grad_lb[3],
                     double out[3]);    // (2(la + lb) - 1) W_ab
void G2_TETRA_N10E18(double la, double lb, double lc, const double grad_la[3],
                     const double grad_lb[3], double out[3]);   // 4 lc W_ab
void G1_TETRA_N10E24(double la, double lb, const double grad_la[3], const double grad_lb[3],
                     double out[3]);    // (4 la - 1) W_ab
void G2_TETRA_N10E24(double la, double lb, double lc, const double grad_la[3],
                     const double grad_lb[3], double out[3]);   // as G2_TETRA_N10E18
// Their curls, with v = A = grad la x grad lb, B = grad lb x grad lc,
// C = grad lc x grad la.
void GG1_TETRA_N10E18(double la, double lb, const double v[3], double out[3]);
void GG1_TETRA_N10E24(double la, const double v[3], double out[3]);
void GG2_TETRA_N10E18(double la, double lb, double lc, const double A[3], const double B[3],
                      const double C[3], double out[3]);
void GG2_TETRA_N10E24(double la, double lb, double lc, const double A[3], const double B[3],
                      const double C[3], double out[3]);

// ---- hexahedron and prism building blocks ----------------------------------
// A hexahedron edge along local coordinate u has W_e = phi_e grad u.

void local_edge_functions_of_LH(double xi, double eta, double zeta, double phi[12]);
void local_edge_functions_of_QH(double xi, double eta, double zeta, double phi[36]);
// The prism edge functions as coefficients of grad xi, grad eta, grad zeta.
void local_edge_functions_of_LP(double xi, double eta, double zeta, double (*W)[3]);
// d phi_e / d v and d phi_e / d w for the two coordinates v, w across edge
// e, at their places in out[e]; the entry of the edge's own coordinate is
// left as it was.
void derivatives_of_edge_chape_function_QH(double xi, double eta, double zeta, double (*out)[3]);
void derivatives_of_edge_chape_function_QH2(double xi, double eta, double zeta,
                                            double (*out)[3]);
// Curls of 3n hexahedron edge functions (n along xi, then eta, then zeta)
// from the derivatives above and the cofactor rows cof (grad eta x grad
// zeta, grad zeta x grad xi, grad xi x grad eta).
void sumCrossTerms(int n, const double (*dphi)[3], const double cof[3][3], double (*out)[3]);

#endif
