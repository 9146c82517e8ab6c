// output/B_integration.h
// The model symmetry and the Biot-Savart flux density at points. The
// symmetry record holds the mirror planes x = 0, y = 0, z = 0 and the
// rotations about z, and the image transforms derived from them; every
// element source is integrated once per image. The B-integration record
// holds the points and the materials and coil series that act as sources.
//
// The magnetization pass runs in no_parallel_calculation threads: the
// magnetic elements are split into consecutive blocks, one per thread, that
// turn their Gauss points into dipoles; the points then share the threads
// in chunks, each point summing the dipoles in element order, so a result
// does not depend on the thread count (unless the model has more dipoles
// than the pass holds at once).
#ifndef ZENDREL_OUTPUT_B_INTEGRATION_H
#define ZENDREL_OUTPUT_B_INTEGRATION_H

#include <cstdio>

#include "utility/my_math.h"

// Mirror settings are -1, 0 or 1 (0 no mirror; 1 no normal flux through the
// plane, -1 no tangential field on it). The coil assemblies read the three
// mirror settings only.
struct SYMMETRY {
   int     XSYM;
   int     YSYM;
   int     ZSYM;
   int     no_rotations;        // images about z at 2 pi k / |n|; negative: anti-periodic
   int     rotation_type;       // 1: every rotation step also mirrors z
   int     no_images;
   double *Position_symmetry;   // no_images 3x3 matrices, row by row
   double *B_symmetry;          // for a magnetization (axial vector)
   double *J_symmetry;          // for a current density (polar vector)
};
extern SYMMETRY symmetry;

// A record with the three mirror settings and nothing else.
SYMMETRY mirror_symmetry(int xsym, int ysym, int zsym);

struct _B_INTEGRATION_POINTS {
   int       no_points;
   int       no_mat_ids;
   int       no_coil_series;
   MY_POINT *points;        // m, in input order
   int      *mat_ids;       // MAT ids (and SMAT ids of thin conductors) acting as sources
   int      *coil_series;   // series numbers of COIL sources whose fields are added
   int       integ_opt;     // 1: one Gauss point per element during the integration
   int      *point_nos;     // node numbers of the B_integ mesh (mesh_input 1)
   int       mesh_input;    // 1: the points are the nodes of "B_integ_mesh"
};
extern _B_INTEGRATION_POINTS B_integration_points;

// 1 when key is one of the first n entries of list.
int int_included(int n, const int *list, int key);

// Reads the symmetry card and the B-integration block from the control
// input; called when the print switch B_INTEG or the post switch COIL_FORCE
// is non-zero. Inputs of releases below 8.2 get their image matrices here.
void read_for_B_by_v_element_integration();
// The symmetry card alone, into record.
void read_symmetry(SYMMETRY &record);
// The image count and matrices from the first five fields of `symmetry`.
void set_symmetry_matrix();
// For inputs of release 8.2 on whose B-integration block is read: the
// rotation of the first cyclic condition replaces the card's, then the
// image matrices are built. Called by the boundary-condition reader.
void set_symmetry_from_cyclic_conditions();

// The points become the nodes of "B_integ_mesh", sorted by node number.
void read_nodes_for_B_integration();

// B (T, 3 per point, zeroed by the caller) at every point: element sources,
// then the listed COIL series; the table unless mesh_input is 1.
void B_by_v_element_integration(double *B);
// Block t of T over the N listed magnetic elements: entries first .. end-1,
// blocks of (N + T - 1) / T in list order. The hysteresis histories of the
// pass follow the same split.
struct _ELEMENT_RANGE {
   int first, end;
};
_ELEMENT_RANGE magnetization_block(int t, int T, int N);
// Dipoles (Gauss points of magnetic elements) the magnetization pass holds
// at once, 56 bytes each; a model with more takes several rounds.
extern long magnetization_dipole_budget;

// B of the element sources at n points (overwritten).
void B_integration_by_v_elements(int n, const MY_POINT *points, double *B);
void B_integration_by_v_elements_at_a_point(const double *point, double *B);
// One output step of the B_integ post file.
void output_B_integration_on_mesh(FILE *file, int step, double time, double *B);

#endif
