// element/element_hooks.h
// The hooks that the element kind records point to and whose work is done
// by other parts of the system (element currents, surface-element geometry,
// thin elements, and the element matrices of matrix/element_matrix.cpp). Declared here so that the kind records can name them;
// their owners replace the bodies.
#ifndef ZENDREL_ELEMENT_ELEMENT_HOOKS_H
#define ZENDREL_ELEMENT_ELEMENT_HOOKS_H

struct _V_ELEMENT;

// Clear t (one value per edge) and add the T potential of face face_b with
// weight +1 and of face face_a with weight -1.
void ELMCUR_T_potential_L_Hexa(int face_a, int face_b, double *t);
void ELMCUR_T_potential_Q_Hexa(int face_a, int face_b, double *t);
void ELMCUR_T_potential_L_Prism(int face_a, int face_b, double *t);
void ELMCUR_T_potential_L_Tetra(int face_a, int face_b, double *t);
void ELMCUR_T_potential_L_Pyramid(int face_a, int face_b, double *t);

// The point (s, t) of face `face` in the volume element's local coordinates.
void s_to_v_element_local_HEXA(int face, double s, double t, double *local);
void s_to_v_element_local_PRISM(int face, double s, double t, double *local);
void s_to_v_element_local_TETRA(int face, double s, double t, double *local);
void s_to_v_element_local_Pyramid(int face, double s, double t, double *local);

// The local point after a cyclic shift of the face's corners.
void rotation_local_QUAD(int shift, double s, double t, double *s2, double *t2);
void rotation_local_TRIA(int shift, double s, double t, double *s2, double *t2);

// Whether candidate pair `candidate` (0 to 11) of the element's edges
// qualifies: its edge positions go to edge_a and edge_b, and the result is
// the pair's sign when the longer edge across it, times
// long_edge_pair_criterion, is at most the shorter edge of the pair, else 0.
extern double long_edge_pair_criterion;
int long_edge_pair_in_HEXA_N8E12(const double *edge_lengths, int candidate, int *edge_a,
                                 int *edge_b);
int long_edge_pair_in_PRISM_N6E9(const double *edge_lengths, int candidate, int *edge_a,
                                 int *edge_b);

// The kind's standard slot. Fills the four matrices the run and the
// material call for and sets their lengths (0 when not produced). Returns
// 1, or 0 after reporting an element whose volume is not positive.
int v_element_matrix(_V_ELEMENT *element, double *h, double *c, double *e, double *hi, int *nh,
                     int *nc, int *ne, int *nhi);

// The kind's reduced-region slot: K_ij = -(1/mu0) integral grad N_i .
// grad N_j over the nodes, n = m(m+1)/2. Returns 1, or 0 after reporting a
// non-positive volume.
int vematrix_in_Omega_region(_V_ELEMENT *element, double *K, int *n);
int vematrix_in_Omega_region_tetra(_V_ELEMENT *element, double *K, int *n);

#endif
