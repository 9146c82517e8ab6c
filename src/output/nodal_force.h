// output/nodal_force.h
// The nodal force of an output step: the element force matrices summed at
// every node, completed across symmetry planes and periodic boundaries,
// then shared out to elements, materials and meshes as forces and torques.
// Prints the table "Total NODAL Forces and Torques" with its JSON rows,
// binds the history columns FORCT and FORC, and writes the nodal record of
// the force file. The symmetry completion serves the J x B forces too.
#ifndef ZENDREL_OUTPUT_NODAL_FORCE_H
#define ZENDREL_OUTPUT_NODAL_FORCE_H

struct _FFILE;
struct _MESHED_MODEL;

// Totals of the last step (N, N m); the history columns read them.
extern double total_force[3];
extern double total_torque_by_force[3];
// A force and a torque triple per region: the volume materials, then the
// surface materials, then (scalar-potential runs) the field sources. Made
// on the first call of the run and kept; null before.
extern double *force_to_region;
extern double *torque_by_force_to_region;
// A triple per mesh (0 the stator, 1 and up the rotors), summed over the
// sliding-surface nodes in rotating runs and negated once printed.
extern double *force_to_rotor;
extern double *torque_to_rotor;

// The force file "solutions_force" the transient force pass writes; null
// outside it.
extern _FFILE *ffile_solutions_force;

// Completes the nodal forces (3 per node) across the symmetry planes and
// periodic conditions in place and fills one copy count per node: 1,
// doubled per plane through the node and per periodic merge, times the
// sector count on a rotation axis, 0 on an interface.
void force_symmetry(double *nodal_forces, int *counts);

// The nodal force of one output step: nodal forces (3 per node, completed
// and in the post coordinate system), element shares (3 per volume
// element), sheet shares (3 per thin-conductor element), totals, region
// sums, the table and the region table.
void force_to_nodes(double *nodal_forces, double *element_forces, double *sheet_forces);
// The nodal forces of a stored step, completed, then appended to the force
// file; the copy counts are kept for force_to_nodes_fft.
void force_to_nodes2(double *nodal_forces);
// Totals, shares and the table for nodal forces already given (one
// harmonic order of the recorded ones).
void force_to_nodes_fft(double *nodal_forces, double *element_forces, double *sheet_forces);

// The harmonic pass places the face nodes' partners where the mesh file
// puts them: a body touching the sliding face of a rotor mesh that its
// motion moves would take the other side's terms from the wrong nodes.
// Such a run stops as soon as its meshes are defined.
void refuse_harmonic_forces_across_a_moving_face(const _MESHED_MODEL *models);

#endif
