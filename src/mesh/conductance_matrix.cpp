// mesh/conductance_matrix.cpp
// The element conductance matrix, integrated at the Gauss points of the
// element's kind, and the two point kernels it is made of. The geometry is
// evaluated in locals, so the shared scratch of the element library is left
// as the caller had it and the kernels run in many threads at once.
#include "mesh/conductance_matrix.h"

#include "element/element.h"
#include "material/linear_property.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/exit.h"

int element_c_matrix_rows(const _V_ELEMENT *element) {
   const _V_ELEMENT_TYPE *type = element->type;
   return type->no_edges + (Phi_gauge == 1 ? 0 : type->no_nodes);
}

void conductance_row_functions(const _V_ELEMENT *element, double u, double v, double w,
                               const double (*dN)[3], const double X[3][3], int rows,
                               double (*f)[3]) {
   const _V_ELEMENT_TYPE *type = element->type;
   type->edge_shape_functions_fn(u, v, w, X, f);
   if (rows > type->no_edges) gradient_func_of_v_element(type->no_nodes, dN, X, f + type->no_edges);
}

// A scalar constant acts as one factor on every component; the factor is
// taken from the constant's own product, so the rows below get the very
// bits the product would give, without a call per row.
static bool scalar_factor(PROPERTY_PRODUCT product, const _LinearProperty *property,
                          const double *position, double *factor) {
   if (property == nullptr) {
      *factor = 1.0;
      return true;
   }
   if (property->anisotropy != 0) return false;
   const double unit[3] = {1.0, 0.0, 0.0};
   double       result[3] = {0.0, 0.0, 0.0};
   product(property, unit, position, result);
   *factor = result[0];
   return true;
}

// Row i's product vector, weighted: the factor (or the product) of row i,
// times the point's weight.
static void weighted_row_vector(PROPERTY_PRODUCT product, const _LinearProperty *property,
                                bool scalar, double factor, const double *fi,
                                const double *position, double weight, double *out) {
   double v[3];
   if (scalar) {
      for (int c = 0; c < 3; c++) v[c] = factor * fi[c];
   } else {
      product(property, fi, position, v);
   }
   for (int c = 0; c < 3; c++) out[c] = v[c] * weight;
}

// The row loop reads the functions by component from contiguous arrays so
// that it vectorizes; it dominates the cost of an element matrix. Rows go
// in pairs, which share each load of the functions; every entry gets the
// same operations in the same order as alone. ROWS > 0 fixes the row count
// at compile time for the common kinds, so the short inner loops unroll;
// the operations stay the same.
// Rows i and i + 1 into the packed triangle: row i gets columns 0..i, row
// i + 1 columns 0..i + 1. With I fixed at compile time the column loops
// have constant trips and unroll.
template <int I>
static inline void add_row_pair(const double *fx, const double *fy, const double *fz,
                                const double a[3], const double b[3], int i_given,
                                double *packed) {
   const int i = I >= 0 ? I : i_given;
   double   *row_a = packed + i * (i + 1) / 2, *row_b = row_a + i + 1;
   for (int j = 0; j <= i; j++) {
      row_a[j] += fx[j] * a[0] + fy[j] * a[1] + fz[j] * a[2];
      row_b[j] += fx[j] * b[0] + fy[j] * b[1] + fz[j] * b[2];
   }
   row_b[i + 1] += fx[i + 1] * b[0] + fy[i + 1] * b[1] + fz[i + 1] * b[2];
}

template <int ROWS>
static void add_products_of_rows(PROPERTY_PRODUCT product, const _LinearProperty *property,
                                 const double (*f)[3], int given_rows, const double *position,
                                 double weight, double *packed) {
   const int  rows = ROWS > 0 ? ROWS : given_rows;
   double     factor = 0.0;   // read only when scalar, which the -O2 flow analysis cannot see
   const bool scalar = scalar_factor(product, property, position, &factor);
   const int  MAX_ROWS = MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES;
   double     fx[MAX_ROWS], fy[MAX_ROWS], fz[MAX_ROWS];
   for (int i = 0; i < rows; i++) fx[i] = f[i][0], fy[i] = f[i][1], fz[i] = f[i][2];
   double w[MAX_ROWS][3];
   for (int i = 0; i < rows; i++)
      weighted_row_vector(product, property, scalar, factor, f[i], position, weight, w[i]);
   int i = 0;
   if (ROWS == 8) {
      add_row_pair<0>(fx, fy, fz, w[0], w[1], 0, packed);
      add_row_pair<2>(fx, fy, fz, w[2], w[3], 2, packed);
      add_row_pair<4>(fx, fy, fz, w[4], w[5], 4, packed);
      add_row_pair<6>(fx, fy, fz, w[6], w[7], 6, packed);
      return;
   }
   if (ROWS == 4) {
      add_row_pair<0>(fx, fy, fz, w[0], w[1], 0, packed);
      add_row_pair<2>(fx, fy, fz, w[2], w[3], 2, packed);
      return;
   }
   for (; i + 1 < rows; i += 2) add_row_pair<-1>(fx, fy, fz, w[i], w[i + 1], i, packed);
   if (i < rows) {
      double *row = packed + i * (i + 1) / 2;
      for (int j = 0; j <= i; j++) row[j] += fx[j] * w[i][0] + fy[j] * w[i][1] + fz[j] * w[i][2];
   }
}

void add_property_products(PROPERTY_PRODUCT product, const _LinearProperty *property,
                           const double (*f)[3], int rows, const double *position, double weight,
                           double *packed) {
   switch (rows) {
      case 4: add_products_of_rows<4>(product, property, f, rows, position, weight, packed); return;
      case 8: add_products_of_rows<8>(product, property, f, rows, position, weight, packed); return;
      default: add_products_of_rows<0>(product, property, f, rows, position, weight, packed); return;
   }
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
   const _V_ELEMENT_TYPE *type = element->type;
   const GAUSSN          *gauss = *type->gauss;
   for (int g = 0; g < gauss->no_points; g++) {
      const double u = gauss->p[0][g], v = gauss->p[1][g], w = gauss->p[2][g];
      double f[MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES][3], dN[MAX_V_ELEMENT_NODES][3], X[3][3];
      double position[3] = {0, 0, 0};
      type->local_gradients_fn(u, v, w, dN);
      const double det = v_jacobian_openmp(element, u, v, w, dN, X);
      conductance_row_functions(element, u, v, w, dN, X, rows, f);
      if (conductivity->cylindrical == 1) {
         V_ELEMENT_SHAPE_FUNCTION scratch;
         global_position_in_v_element_struct(element, u, v, w, position, &scratch);
      }
      add_property_products(tensor_vector, conductivity, f, rows, position, det * gauss->w[g],
                            buffer);
   }
}
