// output/force_J_B.h
// The Lorentz force J x B of an output step, integrated over the
// current-carrying volume elements: per element, per node, per material and
// in total, with torques. Prints "Total J*B Forces" with its JSON rows
// under FORCE_J_B and leaves the forces in the caller's arrays for the
// force post file; the stored-step form appends them to the force file.
#ifndef ZENDREL_OUTPUT_FORCE_J_B_H
#define ZENDREL_OUTPUT_FORCE_J_B_H

// element_forces: 3 per volume element (elements of materials without
// currents keep what they held); sheet_forces: 3 per thin-conductor
// element; nodal_forces: 3 per node, written when NODE_OUT is set.
// Nothing happens unless a FORCE_J_B switch asks for it.
void force_J_B(double *element_forces, double *sheet_forces, double *nodal_forces);
// The same forces without regions, torques or table, then the record of
// the step appended to the force file.
void force_J_B2(double *element_forces, double *sheet_forces, double *nodal_forces);
// Total force and torque on the current-carrying elements of the first
// rotor mesh.
void calculate_force_J_B_in_rotor(double force[3], double torque[3]);

#endif
