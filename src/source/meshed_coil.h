// source/meshed_coil.h
// Coils made of eight-node hexahedra: the current density of each brick
// (uniform in a prism-shaped one, piecewise uniform in six tetrahedra for a
// distorted one), the exact field of piecewise-uniform current by integrals
// of 1/r over the faces of the pieces, the loading of the coil mesh
// "COIL_geom", the conversion of loops, bars, arcs and bricks into meshed
// coils, and the post file of the coil currents.
#ifndef ZENDREL_SOURCE_MESHED_COIL_H
#define ZENDREL_SOURCE_MESHED_COIL_H

#include "source/coil_element.h"

struct _V_ELEMENT;

// Kind of a hexahedron: 0 a prism (parallel edges along the current, flat
// end faces), 1 a warped prism (an end face twisted), 2 distorted. Any
// other element stops the run with status 999.
int check_hexahedral_distortion(const _V_ELEMENT *element);

// The uniform density of a prism-shaped brick carrying `current` from the
// face of nodes 0-3 to the face of nodes 4-7.
void prism_current_density(const _V_ELEMENT *element, double current, double J[3]);

// The densities of the six tetrahedra of a distorted brick, in the order
// tetra_in_hexahedral_no gives.
void divide_hexahedral_to_tetras(const _V_ELEMENT *element, double current, double J[6][3]);

// The tetrahedron of the split that holds the local point.
int tetra_in_hexahedral_no(double xi, double eta, double zeta);

// The density at a local point of a coil's brick.
const double *current_density_at(const _MESHED_COIL_ELEMENT *brick, double xi, double eta,
                                 double zeta);

// The integral of 1/|x - y| over a plane face of 4 or 3 corners; writes the
// face's unit normal (right-handed in the corner order) and the height of
// x above its plane.
double inverse_r_integral_quadrilateral(const double nodes[4][3], const double x[3],
                                        double normal[3], double *height);
double inverse_r_integral_triangle(const double nodes[3][3], const double x[3], double normal[3],
                                   double *height);

// The records of the coil's bricks from its hexahedra: kind and current
// density of each.
void set_meshed_coil_elements(MESHED_COIL *coil, _V_ELEMENT **elements, int count);

// The post file "COIL_current" of the meshed coils without divisions.
void output_meshed_COILs_current();

#endif
