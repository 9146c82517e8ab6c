// output/scalar_results.h
// The results of the scalar-potential runs at an output step: the electrode
// table of the listing (potential and charge, or current), the field of the
// potential solution (E = -grad V, D = eps E, J = sigma E, the heat flux
// -k grad T), the Joule heat of current conduction, and the "electric" and
// "heat" post files. Node values come from V_at_a_node_electro_static: the
// solution and the given potentials of the step. All run on the main
// thread.
#ifndef ZENDREL_OUTPUT_SCALAR_RESULTS_H
#define ZENDREL_OUTPUT_SCALAR_RESULTS_H

#include <cstdio>

struct _V_ELEMENT;

// The electrode table and its JSON entries; fills each given-potential
// electrode's charge (C, or A in current conduction).
void print_electro_static_result(double time, double *x);
// E (V/m) at a local point of the element.
void E_in_a_v_element_electro_static(const _V_ELEMENT *element, const double local[3], double E[3]);
// J = sigma E (A/m^2) and q = J . E (W/m^3); zero without a conductivity.
void current_density_electro_static(const _V_ELEMENT *element, double u, double v, double w,
                                    double J[3], double *q);
// The Joule heat (W) of every element and material; returns the total.
double Q_average_in_elements_electro_static(double *element_heat, double *material_heat);
// One output step of the post files.
void output_electric_file_electro_static(FILE *file, int step, double time);
void output_heat_file_thermal_static(FILE *file, int step, double time);

#endif
