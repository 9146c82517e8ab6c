// output/B_integration.h
// The Biot-Savart flux density at points from the magnetization and the
// currents of the solution, every element source integrated once per image
// of the model symmetry (settings/b_integration.h); and the reading of the
// symmetry card and the B-integration block.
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

#include "settings/b_integration.h"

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
// image matrices are built. Called once the boundary-condition block is read.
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
