// mesh/conductance_matrix.cpp
// The element conductance matrix, integrated at the Gauss points of the
// element's kind. The geometry is evaluated in locals, so the shared
// scratch of the element library is left as the caller had it.
#include "mesh/conductance_matrix.h"

#include "element/element.h"
#include "io/read_control_input.h"
#include "material/linear_property.h"
#include "mesh/mesh.h"
#include "utility/exit.h"

int element_c_matrix_rows(const _V_ELEMENT *element) {
   const _V_ELEMENT_TYPE *type = element->type;
   return type->no_edges + (Phi_gauge == 1 ? 0 : type->no_nodes);
}

// The functions of the rows at one point: edge functions, then the global
// gradients of the nodal functions.
static void row_functions(const _V_ELEMENT *element, double u, double v, double w, int rows,
                          double (*f)[3], double *det) {
   const _V_ELEMENT_TYPE *type = element->type;
   double dN[MAX_V_ELEMENT_NODES][3], X[3][3];
   type->local_gradients_fn(u, v, w, dN);
   *det = v_jacobian_openmp(element, u, v, w, dN, X);
   type->edge_shape_functions_fn(u, v, w, X, f);
   if (rows > type->no_edges) gradient_func_of_v_element(type->no_nodes, dN, X, f + type->no_edges);
}

void non_linear_element_c_matrix(const _V_ELEMENT *element, const _LinearProperty *conductivity,
                                 double *buffer, int size) {
   const int rows = element_c_matrix_rows(element);
   if (packed_position(rows, 0) > size) {
      error_message("*** The conductance matrix of element %d needs %d doubles, %d given.\n",
                    element->number, packed_position(rows, 0), size);
      EXIT(1);
   }
   for (int k = 0; k < packed_position(rows, 0); k++) buffer[k] = 0.0;
   const GAUSSN *gauss = *element->type->gauss;
   for (int g = 0; g < gauss->no_points; g++) {
      const double u = gauss->p[0][g], v = gauss->p[1][g], w = gauss->p[2][g];
      double f[MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES][3], det, position[3] = {0, 0, 0};
      row_functions(element, u, v, w, rows, f, &det);
      if (conductivity->cylindrical == 1) {
         V_ELEMENT_SHAPE_FUNCTION scratch;
         global_position_in_v_element_struct(element, u, v, w, position, &scratch);
      }
      const double weight = det * gauss->w[g];
      for (int c = 0; c < rows; c++) {
         double sigma_f[3];
         tensor_vector(conductivity, f[c], position, sigma_f);
         for (int r = c; r < rows; r++)
            buffer[packed_position(r, c)] +=
                (f[r][0] * sigma_f[0] + f[r][1] * sigma_f[1] + f[r][2] * sigma_f[2]) * weight;
      }
   }
}
