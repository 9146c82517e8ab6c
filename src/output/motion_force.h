// output/motion_force.h
// The magnetic force that drives a mechanical system: the nodal force on
// the elements of its materials, or the nodal or J x B force on the rotor
// mesh, taken along the direction of its motion (the torque about its axis
// for a rotation) and times its region factor.
#ifndef ZENDREL_OUTPUT_MOTION_FORCE_H
#define ZENDREL_OUTPUT_MOTION_FORCE_H

struct _DYNAMIC_MOTION;

// Sets `solution` to sol (it stays set) and the system's force from it.
void magnetic_force_in_motion_region(_DYNAMIC_MOTION *dynamic, double *sol);

// The force regions of every system built anew for the present mesh
// arrays, and freed with their material lists.
void set_motion_force_regions();
void free_motion_force_regions();

// Post-processing: every mechanical system's time variation becomes the
// time table of its positions in "motion", so that the replayed steps
// stand where the run put them. A "motion" without a line count stops the
// run.
void read_motion_table();

#endif
