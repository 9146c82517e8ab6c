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

// The arrays of a post-processing pass; in an averaging pass with the
// IRON_LOSS print switch and a play-model material also the play-model
// loss: per element the energy (W), co-energy and their mean at the last
// step and their changes summed over the cycle, and the iron-loss post file.
void prepare_PlayModel_iron_loss_files();
void magnetic_energy_output_close();

// ---- the hysteresis loss of the play-model materials over a cycle ----
// Keeps each play-model element's energies of the current solution.
void storeEnergy_for_loss();
// Adds the changes since the kept energies and keeps the new ones.
void total_magnetic_energy_in_a_cycle(int step);
// The loss of the cycle of T seconds: the summed energy change over T,
// printed per material and written as the element dataset; the sums restart.
void output_PlayModel_iron_loss_file(int step, double time, double T);
void print_magnetic_energy_in_a_cycle(double T);
// The summed changes (3 x no_v_elements: W, Wc, mean), null outside the pass.
const double *play_model_energy_sums();
void electric_energy_output_prepare();
void electric_energy_output_close();

#endif
