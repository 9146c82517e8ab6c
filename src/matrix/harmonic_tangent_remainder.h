// matrix/harmonic_tangent_remainder.h
// The part of the exact Newton tangent of non-linear iron in an AC run that
// the complex matrix cannot hold. The complex matrix adds one real tangent
// K to both parts; the real form of the system (re and im as one real
// system of twice the size) takes the blocks K_rr, K_ri (= K_ir) and K_ii
// of the derivative of H's fundamental. Per non-linear element the
// remainder keeps E_rr = K_rr - K, E_ri = K_ri and E_ii = K_ii - K, packed
// lower triangles, and applies them element by element through the edge
// maps, so the product costs in proportion to the iron alone.
#ifndef ZENDREL_MATRIX_HARMONIC_TANGENT_REMAINDER_H
#define ZENDREL_MATRIX_HARMONIC_TANGENT_REMAINDER_H

struct _HARMONIC_REMAINDER {
   int     no_elements;   // the non-linear volume elements, in element order
   int    *elements;      // their indices in v_elements
   long   *offsets;       // start of element k's three blocks in values
   double *values;
};

// Room for the blocks of every non-linear element; all zero.
void harmonic_remainder_make(_HARMONIC_REMAINDER *r);
void harmonic_remainder_free(_HARMONIC_REMAINDER *r);

// The three blocks (count values each) of the k-th non-linear element.
double *harmonic_remainder_blocks(const _HARMONIC_REMAINDER &r, int k);

// y += E v, v and y complex vectors (re, im per unknown): per element the
// free edge values are gathered with their direction signs, the blocks
// applied, and the result scattered back the way element vectors are.
void harmonic_remainder_product(const _HARMONIC_REMAINDER &r, const double *v, double *y);

#endif
