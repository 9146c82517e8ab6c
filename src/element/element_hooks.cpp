// element/element_hooks.cpp
// Hooks of the element kind records: the unit-current tables of element
// currents, and the thin-element edge-pair tests of the linear hexahedron
// and prism.
//
// A unit-current table holds, per face f, the edge values of a field t(f)
// whose circulation is +1 round face f, -1 round face 1 and 0 round the
// others: a unit current in through face 1 and out through face f. The
// current from face a to face b is t(b) - t(a); a face number the kind does
// not have stands for face 1, whose field is zero.
#include "element/element_hooks.h"

#include <algorithm>
#include <cstddef>

#include "element/element.h"

namespace {

struct _UNIT_CURRENT_VALUE {
   int    face;   // 2..6
   int    edge;   // from 1, in the kind's edge order
   double value;
};

template <std::size_t N>
void unit_current_between(const _UNIT_CURRENT_VALUE (&table)[N], int no_edges, int face_a,
                          int face_b, double *t) {
   for (int k = 0; k < no_edges; k++) t[k] = 0.0;
   for (const _UNIT_CURRENT_VALUE &entry : table) {
      if (entry.face == face_b) t[entry.edge - 1] += entry.value;
      if (entry.face == face_a) t[entry.edge - 1] -= entry.value;
   }
}

const _UNIT_CURRENT_VALUE linear_hexahedron[] = {
    {2, 1, 1.0}, {2, 4, 1.0}, {3, 1, 1.0}, {4, 8, 1.0}, {5, 2, -1.0}, {6, 5, -1.0},
};
const _UNIT_CURRENT_VALUE quadratic_hexahedron[] = {
    {2, 1, 0.5},   {2, 5, 0.5},   {2, 9, 0.5},   {2, 4, 0.5},   {2, 8, 0.5},
    {2, 11, 0.5},  {2, 12, 1.0},  {3, 1, 0.5},   {3, 5, 0.5},   {3, 9, 0.5},
    {3, 12, 0.5},  {4, 16, 0.5},  {4, 20, 0.5},  {4, 23, 0.5},  {4, 24, 0.5},
    {5, 2, -0.5},  {5, 6, -0.5},  {5, 9, -0.5},  {5, 10, -0.5}, {6, 13, -0.5},
    {6, 17, -0.5}, {6, 24, -0.5}, {6, 21, -0.5},
};
const _UNIT_CURRENT_VALUE linear_prism[] = {
    {2, 1, 1.0}, {2, 4, 1.0}, {3, 1, 1.0}, {4, 2, 1.0}, {5, 3, 1.0},
};
const _UNIT_CURRENT_VALUE linear_tetrahedron[] = {
    {2, 5, -1.0}, {3, 6, -1.0}, {4, 4, -1.0},
};
const _UNIT_CURRENT_VALUE linear_pyramid[] = {
    {2, 5, 1.0}, {3, 8, 1.0}, {4, 6, -1.0}, {5, 7, -1.0},
};

}   // namespace

void ELMCUR_T_potential_L_Hexa(int face_a, int face_b, double *t) {
   unit_current_between(linear_hexahedron, 12, face_a, face_b, t);
}
void ELMCUR_T_potential_Q_Hexa(int face_a, int face_b, double *t) {
   unit_current_between(quadratic_hexahedron, 36, face_a, face_b, t);
}
void ELMCUR_T_potential_L_Prism(int face_a, int face_b, double *t) {
   unit_current_between(linear_prism, 9, face_a, face_b, t);
}
void ELMCUR_T_potential_L_Tetra(int face_a, int face_b, double *t) {
   unit_current_between(linear_tetrahedron, 6, face_a, face_b, t);
}
void ELMCUR_T_potential_L_Pyramid(int face_a, int face_b, double *t) {
   unit_current_between(linear_pyramid, 8, face_a, face_b, t);
}

double long_edge_pair_criterion = 0.0;

namespace {

// A long pair (a, b) and the edges across it (the second repeats the first
// when one edge is across), with the sign the pair's unknown takes.
struct _LONG_PAIR {
   int a, b, across_1, across_2, sign;
};

const _LONG_PAIR HEXA_PAIRS[12] = {
    {0, 1, 4, 7, 1},  {1, 2, 10, 11, 1}, {2, 3, 5, 6, 1},  {3, 0, 8, 9, 1},
    {4, 5, 8, 11, 1}, {5, 6, 2, 3, 1},   {6, 7, 9, 10, 1}, {7, 4, 0, 1, 1},
    {8, 9, 0, 3, 1},  {9, 10, 6, 7, 1},  {10, 11, 1, 2, 1}, {11, 8, 4, 5, 1}};

const _LONG_PAIR PRISM_PAIRS[12] = {
    {0, 1, 2, 2, -1}, {1, 2, 0, 0, -1}, {2, 0, 1, 1, -1}, {3, 4, 5, 5, -1},
    {4, 5, 3, 3, -1}, {5, 3, 4, 4, -1}, {0, 3, 6, 7, 1},  {1, 4, 7, 8, 1},
    {2, 5, 8, 6, 1},  {6, 7, 0, 3, 1},  {7, 8, 1, 4, 1},  {8, 6, 2, 5, 1}};

int long_pair(const _LONG_PAIR (&pairs)[12], const double *lengths, int candidate, int *a, int *b) {
   if (candidate < 0 || candidate >= 12) return 0;
   const _LONG_PAIR &p = pairs[candidate];
   *a = p.a;
   *b = p.b;
   const double across = std::max(lengths[p.across_1], lengths[p.across_2]);
   const double shorter = std::min(lengths[p.a], lengths[p.b]);
   return across * long_edge_pair_criterion <= shorter ? p.sign : 0;
}

}  // namespace

int long_edge_pair_in_HEXA_N8E12(const double *lengths, int candidate, int *a, int *b) {
   return long_pair(HEXA_PAIRS, lengths, candidate, a, b);
}
int long_edge_pair_in_PRISM_N6E9(const double *lengths, int candidate, int *a, int *b) {
   return long_pair(PRISM_PAIRS, lengths, candidate, a, b);
}

int long_edge_pair_default(const double *, int, int *, int *) { return 0; }
