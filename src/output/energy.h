// output/energy.h
// Magnetic and electric energy and co-energy per element and per material:
// the tables of an output step (elements of the total-potential region
// only) and the one-cycle averages of an AC solution (every element). The
// per-material arrays hold one entry per material in the order of
// mat_properties; tables print them with the material's id and file them
// in the JSON summary, the totals under id 0.
//
// Single-threaded: the element geometry goes through the shared scratch.
#ifndef ZENDREL_OUTPUT_ENERGY_H
#define ZENDREL_OUTPUT_ENERGY_H

struct _V_ELEMENT;

extern double *energy_in_regions, *co_energy_in_regions;                       // J
extern double *electric_energy_in_regions, *co_electric_energy_in_regions;     // J

// Energy and co-energy (J) of one element of the current solution, at the
// Gauss points with MAT_POINTS, else at the centre times the volume.
void magnetic_energy_in_a_element(const _V_ELEMENT *element, double *energy, double *co_energy);
void electric_energy_in_a_element(const _V_ELEMENT *element, double *energy, double *co_energy);

// The time-averaged energy (J) of one element of the complex solution X
// (re, im per unknown) at angular frequency omega, always at Gauss points.
double magnetic_energy_in_AC_in_a_element(double omega, const double *X,
                                          const _V_ELEMENT *element);

// Per-material sums over the elements of the total-potential region.
void total_magnetic_energy(double *energies, double *co_energies);
void total_electric_energy(double *energies, double *co_energies);
// Per-material averages over every element (the electric one over the
// elements that have a permittivity matrix in "element_e_matrices").
void total_magnetic_energy_in_AC(double omega, const double *X, double *energies);
void total_electric_energy_in_AC(double omega, const double *X, double *energies);

// The tables of an output step.
void print_magnetic_energy();
void print_electric_energy();
// The AC average tables.
void print_magnetic_energy_in_AC(double omega, const double *X);
void print_electric_energy_in_AC(double omega, const double *X);

// The arrays of a post-processing pass. The play-model loss that shares
// the magnetic preparation and close is not built: with a play-model
// material they stop the run as not built.
void prepare_PlayModel_iron_loss_files();
void magnetic_energy_output_close();
void electric_energy_output_prepare();
void electric_energy_output_close();

#endif
