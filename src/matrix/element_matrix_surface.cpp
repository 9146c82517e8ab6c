// matrix/element_matrix_surface.cpp
// The coupling of the edge potential of the total region with the scalar
// potential of a reduced region on one surface element. It works in the
// element's local components, where the area element cancels, so no
// Jacobian is formed.
#include "element/element.h"
#include "material/material_constants.h"
#include "matrix/element_matrix.h"
#include "model/mesh.h"

void s_element_matrix(const _S_ELEMENT *element, double *K, int *n) {
   const _S_ELEMENT_TYPE *type = element->type;
   const int              b = type->no_nodes, no_edges = type->no_edges;
   *n = b * no_edges;
   for (int k = 0; k < *n; k++) K[k] = 0.0;
   const GAUSSN *gauss = *type->gauss;
   for (int g = 0; g < gauss->no_points; g++) {
      const double s = gauss->p[0][g], t = gauss->p[1][g], weight = gauss->w[g];
      double       dN[MAX_V_ELEMENT_NODES][2], W[MAX_V_ELEMENT_EDGES][2];
      type->local_gradients_fn(s, t, dN);
      type->local_edge_functions_fn(s, t, W);
      for (int j = 0; j < no_edges; j++)
         for (int k = 0; k < b; k++)
            K[j * b + k] += weight * (W[j][0] * dN[k][1] - W[j][1] * dN[k][0]);
   }
   for (int k = 0; k < *n; k++) K[k] /= mu0;
}
