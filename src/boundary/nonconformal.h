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

#endif
