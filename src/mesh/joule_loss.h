// mesh/joule_loss.h
// The Joule loss of the eddy currents per volume element, per material and
// in total (W): at the current step of a time-domain run, or as the
// one-cycle average of an AC solution. The caller owns both result arrays
// (one double per element of the current mesh, one per material in
// mat_properties); they are cleared and filled, and the total returned.
// Single-threaded: the element geometry goes through the shared scratch.
#ifndef ZENDREL_MESH_JOULE_LOSS_H
#define ZENDREL_MESH_JOULE_LOSS_H

// The loss at the current step. A static run without steady currents has
// none: 0, and the arrays are left as they were. DCCURR conductors are left
// out. The third argument is not read.
double Q_average_in_elements(double *q_element, double *q_material, double x);

// The one-cycle average at angular frequency omega, from the conductance
// matrices; X holds (re, im) per unknown, or is null for the instantaneous
// solution and its derivative. Note the order: materials first.
double Q_average_in_AC(double omega, const double *X, double *q_material, double *q_element);

// The same average by integrating (J_re . E_re + J_im . E_im) / 2 at the
// Gauss points of each element.
double Q_average_in_AC_Phi_option(double omega, const double *X, double *q_material,
                                  double *q_element);

#endif
