// source/source_current_density.h
// The current density that the conductor sources prescribe at a point of
// an element, summed over the sources whose regions hold it at their
// present amplitudes, and the Joule losses of the sources and of the DCCURR
// parts, which the same evaluations accumulate: printed per output step,
// as averages over stored steps and as one-cycle averages of an AC
// solution, and added to the JSON summary under "HEAT".
//
// Everything here uses the element library's shared geometry scratch and
// adds to the losses without locking: main thread only.
#ifndef ZENDREL_SOURCE_SOURCE_CURRENT_DENSITY_H
#define ZENDREL_SOURCE_SOURCE_CURRENT_DENSITY_H

struct _V_ELEMENT;
struct V_ELEMENT_SHAPE_FUNCTION;

// Return codes of the point operations: which kind covered the element
// last in table order.
enum {
   NO_CURRENT = 0,
   EDDY_CURRENT = 1,
   ELMCUR_CURRENT = 2,
   SDEFCOIL_OR_PHICOIL_CURRENT = 3,
   DC_CURRENT = 4,
   CONDUCTION_CURRENT = 10,
};

// J (A/m^2) and the loss density q (W/m^3) of the sources at the local
// point; det x w_g x (each source's share) is added to its loss.
int current_density_of_field_sources(_V_ELEMENT *e, double u, double v, double w, double w_g,
                                     double *J, double *q);
// The form for parallel callers (the Biot-Savart integration): the
// geometry lives in the caller's record, and each source's share of the
// loss goes to losses[source index] (the caller's per-thread sums; null:
// none); the DCCURR parts get none. The element's DCCURR conductivities
// must be installed, as for the other forms.
int current_density_of_field_sources_struct(_V_ELEMENT *e, double u, double v, double w,
                                            double w_g, double *J, double *q,
                                            V_ELEMENT_SHAPE_FUNCTION *geometry, double *losses);
// The same; where no source covers the element, the eddy current of the
// solution in a conductor of a run that has one.
int current_density_of_distributed_type(_V_ELEMENT *e, double u, double v, double w, double w_g,
                                        double *J, double *q);
// 1 when a current can flow in the element.
int in_current_flow_region(const _V_ELEMENT *e);

// The one-cycle average loss density of the sources at the point of the
// complex solution x (re, im per unknown); J stays 0. Leaves the global
// solution holding the imaginary parts and the amplitudes at -pi/2/omega.
double Q_average_in_AC_of_field_sources(_V_ELEMENT *e, const double *x, double u, double v,
                                        double w, double w_g, double *J, double *q);

// Accumulates the sources' losses over all elements; with Q_el also each
// element's source loss (Q_el is not cleared).
void cal_source_Q();
void cal_source_Q_in_elements(double *Q_el);
void cal_source_Q_average_in_AC(double *Q_el, const double *x);

// The printed tables of the sources' Joule losses on "output".
void print_source_Q_data();
void prepare_print_source_Q_average();
void print_source_Q_average(double factor);
void print_source_Q_average_in_AC(double *Q_el, const double *x);

#endif
