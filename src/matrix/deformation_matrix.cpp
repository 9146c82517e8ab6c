// matrix/deformation_matrix.cpp
#include "matrix/deformation_matrix.h"

#include "element/element.h"
#include "element/element_geometry.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "matrix/element_scatter.h"
#include "matrix/matrix_profile.h"
#include "matrix/non_linear_element.h"
#include "matrix/sparse_matrix.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "mesh/potential.h"
#include "settings/run_settings.h"

// Non-linear iron that deforms is assembled at its present shape by the
// non-linear assembly in every iteration.
static bool deforming(const _V_ELEMENT *e) {
   // The whole masked field must equal 2 at bit 6, so a material with another value in that field
   // is not taken.
   if ((e->material->flags & MAT_DEFORMATION) != 2u << 6) return false;
   return calculation.NON_LINEAR == 0 || !is_non_linear_element(e);
}

static void add_element(const _V_ELEMENT *e, double factor, _SPARSE_MATRIX *m) {
   // K is a packed triangle of n (n + 1) / 2 values: 12 edges fill 78 of them.
   double K[MAX_V_ELEMENT_EDGES * (MAX_V_ELEMENT_EDGES + 1) / 2];
   int    count = 0;
   // This call ends the job if the material is not linear magnetic.
   isotropic_linear_element_h_matrix(e, K, &count);
   for (int k = 0; k < count; k++) K[k] *= factor;
   _POTENTIAL *maps[MAX_V_ELEMENT_EDGES];
   const int   n = e->type->no_edges;
   // The maps lead from the element's edges to their potentials; an element without an edge array
   // passes null for each.
   for (int j = 0; j < n; j++) maps[j] = e->edges != nullptr ? e->edges[j]->potential : nullptr;
   const _MATRIX_PROFILE *p = m->profile;
   add_element_matrix_to_system_matrix(K, m->matrix_lower, p->row_head_pointers, p->index, maps,
                                       nullptr, e->directions, n, 0, A_EDGE, A_EDGE);
   // K is symmetric, so the same values go into the upper half through the same row pointers and
   // index.
   if (m->asymmetric)
      add_element_matrix_to_system_matrix(K, m->matrix_upper, p->row_head_pointers, p->index, maps,
                                          nullptr, e->directions, n, 0, A_EDGE, A_EDGE);
}

_SPARSE_MATRIX *assemble_deformation_t_matrix(_SPARSE_MATRIX *m, double theta) {
   // The values change below, so a factorisation made from the old ones must not be reused.
   m->preconditioned = 0;
   // The terms are added to what m already holds, scaled by region_multi as well as theta; a
   // second call on the same matrix would count them twice.
   for (int k = 0; k < no_v_elements; k++)
      if (deforming(&v_elements[k])) add_element(&v_elements[k], theta * region_multi, m);
   return m;
}
