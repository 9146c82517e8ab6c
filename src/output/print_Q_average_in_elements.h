// output/print_Q_average_in_elements.h
// The Joule-loss tables of the printed listing "output", each value also
// filed in the JSON summary under "HEAT" with the region's material or SMAT
// number (0 for the total).
#ifndef ZENDREL_OUTPUT_PRINT_Q_AVERAGE_IN_ELEMENTS_H
#define ZENDREL_OUTPUT_PRINT_Q_AVERAGE_IN_ELEMENTS_H

// values (W): one entry per volume material in table order, then one per
// surface material. Rows for the conducting volume materials and, outside
// STATIC runs, the thin-conductor surface materials; then the total.
void print_Q_average_in_elements(double total, const double *values);

// The one-cycle averages of an AC run, same arrays; thin conductors always
// listed. Nothing at all when the total is exactly 0.
void print_Q_total_av_in_regions(double total, const double *values);

// values (W) indexed by surface material: rows for the surface-impedance
// materials with a conductivity. Nothing at all when the total is exactly 0.
void print_Q_total_av_in_imp_regions(double total, const double *values);

#endif
