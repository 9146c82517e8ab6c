// boundary/rotor_carry.h
// A rotor's unknowns live in its own frame, the face unknowns and the
// stator's in the fixed one. Between two solves the rotor turns (or slides)
// by its motion, so the previous answer, taken as it stands, puts the
// rotor's field where the rotor was: the new couplings across the sliding
// face then see a field torn at the face, and the solve has to mend it
// from far off. Carried along, the answer holds each rotor edge's (node's)
// value where its partner of the previous position was: the edge (node)
// that the motion brings onto its place. In a steady state the field in the
// fixed frame does not change, so the carried answer is close to the new
// one. A rotor mesh that the displacement does not map onto itself (its
// divisions not a multiple of the step) keeps the values it has wherever
// an entity finds no partner.
#ifndef ZENDREL_BOUNDARY_ROTOR_CARRY_H
#define ZENDREL_BOUNDARY_ROTOR_CARRY_H

struct _SLIDING_FACES;

// Records the rotors' positions of the answer the next carry starts from.
void start_rotor_carry(const _SLIDING_FACES *faces);

// Moves the rotor meshes' values in each of the count vectors (n unknowns)
// with the rotors' displacement since the last start or carry, and records
// the new positions. Returns whether anything moved.
bool carry_with_rotors(double *const *vectors, int count, int n);

void free_rotor_carry();

#endif
