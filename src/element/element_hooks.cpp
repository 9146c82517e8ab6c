// element/element_hooks.cpp
// Hooks of the element kind records: the unit-current tables of element
// currents, and the thin-element edge-pair test (still to come, it stops
// the run by name); long_edge_pair_default is final.
//
// A unit-current table holds, per face f, the edge values of a field t(f)
// whose circulation is +1 round face f, -1 round face 1 and 0 round the
// others: a unit current in through face 1 and out through face f. The
// current from face a to face b is t(b) - t(a); a face number the kind does
// not have stands for face 1, whose field is zero.
#include "element/element_hooks.h"

#include <cstddef>

#include "element/element.h"

#include "utility/exit.h"

static const char thin_pairs[] = "the edge-pair test of thin elements";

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

int long_edge_pair_in_HEXA_N8E12(const double *, int, int *, int *) {
   stop_not_built(thin_pairs);
}
int long_edge_pair_in_PRISM_N6E9(const double *, int, int *, int *) {
   stop_not_built(thin_pairs);
}

int long_edge_pair_default(const double *, int, int *, int *) { return 0; }
