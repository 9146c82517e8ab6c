// mesh/electric_field.h
// E = -dA/dt - grad V in a volume element, the eddy-current density J and
// loss density Q = J . E at a local point, the displacement current
// density, the Joule loss power of a whole element as the quadratic form of
// its conductance matrix, and J and Q at the centres of all conductors.
// Edges and nodes on a sliding face of the first rotor mesh are reached
// through their sliding-face forms. All operations use the shared scratch
// of the element library and belong to one thread.
#ifndef ZENDREL_MESH_ELECTRIC_FIELD_H
#define ZENDREL_MESH_ELECTRIC_FIELD_H

struct _V_ELEMENT;

// -grad V, and -dA/dt only in runs with displacement currents or at high
// frequency (elsewhere the induced part is not part of the electric field
// the post files show).
void E_in_a_v_element(const _V_ELEMENT *element, double u, double v, double w, double E[3]);
// J (A/m^2) and Q (W/m^3) from the full E, the induced part always in.
void J_and_Q_in_a_v_element(const _V_ELEMENT *element, double u, double v, double w, double J[3],
                            double *Q);
// eps dE/dt; D is left as it was in runs without displacement currents.
void displacement_current_in_a_v_element(const _V_ELEMENT *element, double u, double v, double w,
                                         double D[3]);
// The loss power (W); work holds work_size doubles for the conductance
// matrix (MAX_ELEMENT_C_MATRIX serves every kind).
double Q_in_a_v_element(const _V_ELEMENT *element, double *work, int work_size);
// J (3 per element) and Q (1 per element) at the centre of every element
// of a conducting material, 0 elsewhere.
void J_and_Q_at_element_centers(double *J, double *Q);

#endif
