// boundary/nonconformal.h
// The non-conformal surfaces as the rest of the system sees them: interfaces
// inside the model whose two sides do not match node for node and are
// coupled like sliding faces. Their block of the control input is read when
// QUAD_TRI is 2.
#ifndef ZENDREL_BOUNDARY_NONCONFORMAL_H
#define ZENDREL_BOUNDARY_NONCONFORMAL_H

// Reads the block into nonconformal_faces: the first card (kind,
// symmetricity, divisions, surface material, fitness, line input, face
// count, division option), the face's periodic sub-card and, with line
// input, its line cards; then a card, sub-card and lines per further face.
// A faulty card, a face count below 1 or beyond the cards left, stops the
// run with the card error.
void read_nonconformal_surface_conditions();

// Frees the faces and their own periodic conditions.
void free_nonconformal_surfaces();

struct _SLIDING_FACE;

// With QUAD_TRI 2, after the other unknowns (n of them) are numbered and
// the surfaces' face block has been read: numbers the surfaces' unknowns
// n + 1 onward, binds the edges of both sides of every surface to them at
// rest, and lets open surfaces share the unknowns of the model's periodic
// boundaries. Returns the new count (n without non-conformal surfaces).
int set_nonconformal_surface_unknowns(int n);

// The sharing for one surface: only an open one (its base line neither
// closed nor tied end to end) whose own condition has SYMMETRICITY -1.
// Edges and nodes with a periodic partner take the partner's unknowns,
// terms naming a given-up unknown follow, and the given-up unknowns are
// flagged in the face's disconnect flags. A partner with another number of
// terms stops the run.
void set_cyclic_potential_variable_on_nonconformal_surface(_SLIDING_FACE *face);
void set_cyclic_potentials_variable_on_nonconformal_surface();

#endif
