// output/heat_post.h
// The heat post files: the Joule loss of the output elements per output
// step, as loss densities and losses, in the element-centre form, or as
// NASTRAN QVOL* cards after the model in the geometry post file; and the
// surface heat of the impedance elements.
#ifndef ZENDREL_OUTPUT_HEAT_POST_H
#define ZENDREL_OUTPUT_HEAT_POST_H

#include <cstdio>

// losses: W per volume element, in array order, then per thin-conductor
// element of the input surface elements, in their order.
void output_heat_file(FILE *file, int step, double time, double *losses);
void output_heat_file_by_element_center(FILE *file, int step, double time, const double *losses);
void output_QVOL_data(FILE *file, int step, const double *losses);
// The impedance-element heat: nothing when the mesh has none. loss (W) and
// density (W/m2) hold one value per input surface element.
void output_surface_heat_file(FILE *file, int step, double time, double *loss, double *density);

#endif
