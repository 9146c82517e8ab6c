// matrix/thin_conductor_matrix.cpp
#include "matrix/thin_conductor_matrix.h"

#include "element/element_types.h"
#include "material/material.h"
#include "matrix/element_scatter.h"
#include "matrix/matrix_profile.h"
#include "mesh/potential.h"
#include "mesh/surface_geometry.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"

// Adds sheet conduction to the C values: for each thin-conductor surface element it forms the area
// matrix, scales it by the sheet's thickness and scatters it through the potentials of the
// element's edges and, if wanted, nodes. The map arrays belong to the caller and need room for the
// element's edge and node counts.
int surface_element_maps(const _S_ELEMENT *s, bool with_nodes, _POTENTIAL **edges,
                         _POTENTIAL **nodes) {
   for (int j = 0; j < s->type->no_edges; j++) edges[j] = s->edges[j]->potential;
   if (!with_nodes) return 0;
   for (int j = 0; j < s->type->no_nodes; j++) nodes[j] = s->nodes[j]->potential;
   return s->type->no_nodes;
}

double *assemble_thin_conductor_matrix(double *c_values, const _MATRIX_PROFILE *profile,
                                       bool without_nodes) {
   const bool with_nodes = Phi_gauge == 0 && !without_nodes;
   for (int k = 0; k < no_input_s_elements; k++) {
      _S_ELEMENT *s = &input_s_elements[k];
      if (s->property != S_THIN_CONDUCTOR) continue;
      double K[MAX_NEINEJ];
      int    count = 0;
      NeiNej_and_area_of_s_element(s, K, &count);
      const double thickness = s->material->prop.thin_conductor->thickness;
      for (int i = 0; i < count; i++) K[i] *= thickness;
      // nodes stays unset when node terms are off; the count m = 0 then makes the call below pass
      // null in its place.
      _POTENTIAL *edges[MAX_S_EDGES], *nodes[MAX_S_NODES];
      const int   m = surface_element_maps(s, with_nodes, edges, nodes);
      add_element_matrix_to_system_matrix(K, c_values, profile->row_head_pointers, profile->index,
                                          edges, m > 0 ? nodes : nullptr, s->directions,
                                          s->type->no_edges, m, A_EDGE, PHI_NODE);
   }
   return c_values;
}
