// element/element_hooks.cpp
// Hooks of the element kind records whose work belongs to the
// element-current sources and the thin elements (the face
// maps live with the surface-element geometry in mesh/). Until that code is
// built, each stops the run with the not-built message naming its feature;
// long_edge_pair_default is final.
#include "element/element_hooks.h"

#include "element/element.h"

#include "utility/exit.h"

static const char element_current[] = "the T potential of element currents";
static const char thin_pairs[] = "the edge-pair test of thin elements";

void ELMCUR_T_potential_L_Hexa(int, int, double *) { stop_not_built(element_current); }
void ELMCUR_T_potential_Q_Hexa(int, int, double *) { stop_not_built(element_current); }
void ELMCUR_T_potential_L_Prism(int, int, double *) { stop_not_built(element_current); }
void ELMCUR_T_potential_L_Tetra(int, int, double *) { stop_not_built(element_current); }
void ELMCUR_T_potential_L_Pyramid(int, int, double *) { stop_not_built(element_current); }

int long_edge_pair_in_HEXA_N8E12(const double *, int, int *, int *) {
   stop_not_built(thin_pairs);
}
int long_edge_pair_in_PRISM_N6E9(const double *, int, int *, int *) {
   stop_not_built(thin_pairs);
}

int long_edge_pair_default(const double *, int, int *, int *) { return 0; }
