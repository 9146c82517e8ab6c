// output/high_frequency_integrals.h
// The cycle averages per volume material of an AC solution that includes
// permittivity: magnetic energy 1/4 Re(a^H K_h a), electric energy
// 1/4 Re(u^H K_e u) and Joule loss 1/2 Re(u^H K_c u), from the stored
// element matrices, with the losses of linear impedance surfaces. Printed
// once per post-processing of the solution and filed in the JSON summary
// per MAT_ID (the totals under id 0) under MAGNETIC_ENERGY / ENERGY,
// ELECTRIC_ENERGY / ENERGY and HEAT / JOULE, the surface losses under
// HEAT / IMPEDANCE.
#ifndef ZENDREL_OUTPUT_HIGH_FREQUENCY_INTEGRALS_H
#define ZENDREL_OUTPUT_HIGH_FREQUENCY_INTEGRALS_H

#include <cstddef>

struct _FFILE;

// X: re, im per unknown; omega in rad/s.
void integral_quantities_in_high_frequency(double omega, const double *X);

// One pass over one element-matrix file into per_material (cleared first):
// kind 0 "element_h_matrices" (edges only), kinds 1 and 2
// "element_e_matrices" and "element_c_matrices" (edges, then nodes, with
// the omega scaling of the potential formulation). A record that does not
// fit its element is the damaged-file stop; a file cut short ends the pass
// with a warning in "check".
enum { MAGNETIC_INTEGRAL = 0, ELECTRIC_INTEGRAL = 1, JOULE_INTEGRAL = 2 };
void integral_quantity_in_AC(double omega, _FFILE *matrix_file, const double *X,
                             double *per_material, int kind);

// The block the files are read in, in doubles: 1 MB unless set, never
// less than the longest record. On a team the threads copy the blocks in
// pieces, up to eight ahead, one indexes each block's records and all sum
// those of the indexed blocks; the sums do not depend on the block or the
// team.
void set_integral_block_doubles(size_t doubles);

#endif
