// source/network.h
// What the network of the NETWORK block does; its records are in
// model/network.h. Read from the NETWORK block, the graph gets a spanning
// forest and its fundamental loops; in transient and AC runs every loop
// current of a non-current-source independent element and every capacitor
// becomes an unknown of the system; the network adds its rows to the system
// matrices and right-hand sides, solves itself alone in static runs, and
// reports element currents, voltages and flux linkages.
#ifndef ZENDREL_SOURCE_NETWORK_H
#define ZENDREL_SOURCE_NETWORK_H

#include <cstdio>

#include "model/network.h"
#include "source/network_nonlinear.h"
#include "source/network_switch.h"

struct _POTENTIAL;
struct _CONNECTION_VECTOR;
struct _PROFILE_ROWS;
struct _MATRIX_PROFILE;
struct _SPARSE_MATRIX;
struct _SYMMETRIC_MATRIX;
struct COMPLEX;

// The kind records of a SWITCH and of a D1, D2, EQ or TAB element.
inline NetworkSwitch *network_switch_of(const _NETWORK_ELEMENT *e) {
   return static_cast<NetworkSwitch *>(e->data);
}
inline _NONLINEAR_NETWORK_ELEMENT *network_nonlinear_of(const _NETWORK_ELEMENT *e) {
   return static_cast<_NONLINEAR_NETWORK_ELEMENT *>(e->data);
}
// The voltage of a non-linear element at its present current.
inline double network_nonlinear_voltage(const _NETWORK_ELEMENT *e) {
   double v = 0.0, slope = 0.0;
   V_and_dVdI(network_nonlinear_of(e), e->current, &v, &slope);
   return v;
}

// ---- input and loops --------------------------------------------------------------

// Reads the rest of a NETWORK block after its header card up to its END
// card, from the control input; every input error stops the run.
void read_network_data();
// Links every FEM element to its series at its table position; the SOURCE
// block calls it once the table has stopped growing. A missing series stops
// the run.
void relink_network_series();
// Sets the element's nodes to those of the two IDs, creating missing ones.
void set_nodes_to_element(_NETWORK_ELEMENT *element, int node1_id, int node2_id);
// Stops the run when two elements share an ID.
void check_network_ids();
// Binds the TIME_IDs of the sources and variable resistors.
void set_time_evolution_to_network();
// The forest, the loops, their numbering and the structure printout to the
// listing; marks the rotor side in AC runs with rotor meshes.
void construct_network();
void identify_network_tree_structure();
void trace_tree_from_node(_NETWORK_NODE *node, _NETWORK_ELEMENT *parent);
void set_element_dependency();
void trace_tree_in_inverse(_NETWORK_ELEMENT *independent, _NETWORK_ELEMENT *tree, double sign);
// The dense tie-set matrix (elements x independent elements, by rows).
double *make_tieset_matrix();
void    print_tieset_matrix(FILE *stream);
// The structure printout; an independent element that closes no loop stops
// the run after it.
void output_network(FILE *stream);
void search_network_connection_to_rotor();
// A new, empty network in place of the one before; and the network forgotten
// (only one this unit made is freed).
_NETWORK *new_network();
void      free_network();

// ---- unknowns and profile ---------------------------------------------------------

// Numbers the loop and capacitor unknowns after `n` and writes every
// element's map; returns the new highest unknown number. Static runs
// number nothing.
int  define_unknowns_to_network(int n);
void network_matrix_profile(_CONNECTION_VECTOR *vec, _PROFILE_ROWS *rows);
// Calls keep(map) for every element and capacitor map.
void necessary_potential_of_network(void (*keep)(const _POTENTIAL *map));

// ---- matrices and right-hand side ---------------------------------------------------

void assemble_t_matrix_by_network(double *values, const _MATRIX_PROFILE *profile, double dt);
void assemble_t_matrix_in_AC_by_network(double *values, const _MATRIX_PROFILE *profile,
                                        double omega, double slip);
// In runs whose coils move: the couplings and inductances of the COIL
// series at the present position, which the stored T leaves out, added to
// a matrix read from it.
void assemble_t_matrix_by_network_with_COIL_MOTION(_SPARSE_MATRIX *matrix, double dt);
void assemble_r_matrix_by_network(_SPARSE_MATRIX *matrix, double dt);
// f R(t) on the loops of every VR and SWITCH element, R taken before t.
void assemble_time_dependent_matrix_by_network(_SPARSE_MATRIX *matrix, double t, double f);
// The Newton terms of the non-linear elements at the iterate x: -f dV/dI on
// their loops (when matrix is not null) and f V on the right-hand side
// (when rhs is not null). Leaves the element currents, and the series
// amplitudes, at those of x.
void assemble_nonlinear_matrix_by_network(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                          double t, double f);
// The same terms for a solve whose unknown is the new solution itself (the
// fixed-point methods): the right-hand side is f (V - dV/dI I_x), I_x the
// part of the element current that the loop unknowns of x carry, so that
// the element acts as the tangent line of its law at x.
void assemble_nonlinear_fixed_point_by_network(_SPARSE_MATRIX *matrix, double *rhs,
                                               const double *x, double t, double f);
void RHS_vector_by_network(int step, double *rhs, const double *x, double t, double dt);
void post_RHS_vector_by_network(int step, double *rhs, double t, double dt);
void RHS_vector_in_AC_by_network(int n, COMPLEX *rhs, double omega, double slip);
// The first rotor-side element whose AC row divides by the slip frequency
// s omega (it lies on a loop of unknown current, or is a capacitor); null
// when none does. At zero slip such an element has no finite equation.
const _NETWORK_ELEMENT *rotor_element_dividing_by_slip();

// ---- element currents ------------------------------------------------------------

// Every element current from the current sources alone (their functions
// at t times region_parallel), spread over the elements of their loops.
void network_currents_from_current_sources(double t);
// FEM series take their element currents as amplitudes; voltage and current
// sources keep theirs per path (divided by region_parallel).
void hand_network_currents_to_series();

// ---- results --------------------------------------------------------------------------

void               network_element_currents(double t, const double *q);
void               network_element_flux(int n, const double *q);
void               network_element_voltage(double t, int n, const double *q, const double *dq);
// In runs whose coils move, with a second time derivative dq of the
// solution (over the interval after the step): the FEM series' voltages
// with the mean of their flux changes over the two intervals.
void network_element_voltage_by_COIL_MOTION(double t, int n, const double *q, const double *dq);
void               output_network_result(FILE *stream, double t, double *q, double *dq);
void               network_current_in_static_case(double t);
_SYMMETRIC_MATRIX *calculate_resistance_network_matrix(_SYMMETRIC_MATRIX *matrix);

#endif
