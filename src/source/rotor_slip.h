// source/rotor_slip.h
// The slip the rotor side of a circuit or network sees in an AC run with
// rotor meshes: the rotor stands at rest in the equations and its
// conductors, supplies and network elements see the field at the slip
// frequency s omega.
#ifndef ZENDREL_SOURCE_ROTOR_SLIP_H
#define ZENDREL_SOURCE_ROTOR_SLIP_H

// SUBERI_S of the first rotor motion in AC runs with rotor meshes, else 1.
// The equations of rotor-side supplies and elements are divided by s omega:
// a slip of 0 that one of them would be divided by stops the run with a
// message naming the card, and so do rotor meshes of different slips when
// the circuit or network has a rotor side.
double slip_of_rotor_side();

#endif
