// settings/b_integration.h
// What the symmetry card and the B-integration block set: the model symmetry
// (the mirror planes x = 0, y = 0, z = 0 and the rotations about z, and the
// image transforms derived from them) and the B-integration points with the
// materials and coil series that act as sources.
#ifndef ZENDREL_SETTINGS_B_INTEGRATION_H
#define ZENDREL_SETTINGS_B_INTEGRATION_H

#include "utility/my_math.h"   // MY_POINT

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

#endif
