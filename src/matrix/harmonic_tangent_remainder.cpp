// matrix/harmonic_tangent_remainder.cpp
#include "matrix/harmonic_tangent_remainder.h"

#include "element/element.h"
#include "element/element_geometry.h"
#include "matrix/non_linear_assembly.h"
#include "matrix/non_linear_element.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "utility/allocate.h"

// Number of values in one packed lower triangle over the element's edges: 6 edges give 21. The
// allocation reserves three such blocks per element and the product steps from block to block by
// the same size, so both must use this function.
static long block_size(const _V_ELEMENT *element) {
   const long n = element->type->no_edges;
   return n * (n + 1) / 2;
}

// Frees what r holds before building it anew, so r must be zero-initialised or made earlier. One
// pass over the elements counts, a second fills the index and offset tables.
void harmonic_remainder_make(_HARMONIC_REMAINDER *r) {
   harmonic_remainder_free(r);
   int count = 0;
   for (int e = 0; e < no_v_elements; e++) count += is_non_linear_element(&v_elements[e]) ? 1 : 0;
   r->no_elements = count;
   // At least one entry is requested, so a model without non-linear elements does not ask for an
   // empty array.
   r->elements = int_allocate((unsigned long)(count > 0 ? count : 1), "remainder elements");
   // One offset more than there are elements: the last is the total length. The first stays at the
   // zero the allocation gives it.
   r->offsets = static_cast<long *>(
       CALLOC((unsigned long)(count + 1), sizeof(long), "remainder offsets"));
   int k = 0;
   for (int e = 0; e < no_v_elements; e++) {
      if (!is_non_linear_element(&v_elements[e])) continue;
      r->elements[k] = e;
      // Running sum of three blocks per element: two elements with 6 edges give the offsets 0, 63
      // and 126.
      r->offsets[k + 1] = r->offsets[k] + 3 * block_size(&v_elements[e]);
      k++;
   }
   const unsigned long values = (unsigned long)(r->offsets[count] > 0 ? r->offsets[count] : 1);
   r->values = static_cast<double *>(CALLOC(values, sizeof(double), "remainder blocks"));
}

void harmonic_remainder_free(_HARMONIC_REMAINDER *r) {
   FREE(&r->elements, "remainder elements");
   FREE(&r->offsets, "remainder offsets");
   FREE(&r->values, "remainder blocks");
   *r = _HARMONIC_REMAINDER{};
}

double *harmonic_remainder_blocks(const _HARMONIC_REMAINDER &r, int k) {
   return r.values + r.offsets[k];
}

// z_j = s_j sum c v over the free edge terms of edge j, both parts.
static void gather(const _V_ELEMENT *element, const double *v, double *z) {
   const int n = element->type->no_edges;
   for (int j = 0; j < n; j++) {
      // An element without edge maps leaves zeros here, so it contributes nothing to the product.
      z[2 * j] = z[2 * j + 1] = 0.0;
      if (element->edges == nullptr) continue;
      A_on_an_edge_complex(0.0, v, element->edges[j], &z[2 * j], &z[2 * j + 1]);
      if (!edge_direction(element, j)) z[2 * j] = -z[2 * j], z[2 * j + 1] = -z[2 * j + 1];
   }
}

// w += K z over one part each, K a packed lower triangle of n rows.
static void packed_product(int n, const double *K, const double *z, int z_part, double *w,
                           int w_part) {
   // Each stored value off the diagonal acts twice, for (j, k) and for (k, j); the diagonal acts
   // once, which is why it stands outside the inner loop.
   for (int j = 0; j < n; j++) {
      for (int k = 0; k < j; k++) {
         w[2 * j + w_part] += K[k] * z[2 * k + z_part];
         w[2 * k + w_part] += K[k] * z[2 * j + z_part];
      }
      w[2 * j + w_part] += K[j] * z[2 * j + z_part];
      // Moves to the next packed row, row j having j + 1 values.
      K += j + 1;
   }
}

void harmonic_remainder_product(const _HARMONIC_REMAINDER &r, const double *v, double *y) {
   double z[2 * MAX_V_ELEMENT_EDGES], w[2 * MAX_V_ELEMENT_EDGES];
   for (int k = 0; k < r.no_elements; k++) {
      const _V_ELEMENT *element = &v_elements[r.elements[k]];
      const int         n = element->type->no_edges;
      const long        size = block_size(element);
      const double     *rr = harmonic_remainder_blocks(r, k), *ri = rr + size, *ii = ri + size;
      gather(element, v, z);
      for (int j = 0; j < 2 * n; j++) w[j] = 0.0;
      // Real part: E_rr z_re + E_ri z_im. Imaginary part: E_ri z_re + E_ii z_im. The ri block
      // serves twice because K_ir equals K_ri.
      packed_product(n, rr, z, 0, w, 0);
      packed_product(n, ri, z, 1, w, 0);
      packed_product(n, ri, z, 0, w, 1);
      packed_product(n, ii, z, 1, w, 1);
      // Stride 2 picks one part out of the (re, im) pairs, and y + part places it in the same part
      // of the result.
      for (int part = 0; part < 2; part++)
         scatter_non_linear_vector(element, w + part, 2, 1.0, y + part);
   }
}
