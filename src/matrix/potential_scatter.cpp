// matrix/potential_scatter.cpp
// Every unknown pair of two maps lands on its slot of the lower triangle.
#include "matrix/potential_scatter.h"

#include "matrix/matrix_profile.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"

// Visits every term pair of the scatter with its value: x c d, doubled on a
// shared unknown of two different terms (the unstored mirror entry).
template <typename VISIT>
static void term_pairs(const _POTENTIAL *p, const _POTENTIAL *q, double x, VISIT &&visit) {
   // A missing map contributes nothing, so callers may pass null for either side.
   if (p == nullptr || q == nullptr) return;
   for (int i = 0; i < p->no_variables; i++) {
      const _VARIABLE &a = p->variables[i];
      // A map paired with itself stops at j = i, so three terms give 6 pairs and not 9. The test
      // compares addresses: two separate maps with equal contents still go through the full
      // product.
      const int        end = p == q ? i + 1 : q->no_variables;
      for (int j = 0; j < end; j++) {
         const _VARIABLE &b = q->variables[j];
         double           value = x * a.coefficient * b.coefficient;
         // Coefficients 2 and 3 on one unknown with x = 1 must add (2 + 3)^2 = 25 to the diagonal.
         // The pairs give 4 and 9, and the single visit of the mixed pair gives 6 doubled to 12.
         // Two different maps that share an unknown are doubled in the same way, so such a pair of
         // maps is scattered once, not once in each order.
         if (a.unknown == b.unknown && &a != &b) value *= 2.0;
         visit(a.unknown, b.unknown, value);
      }
   }
}

void add_value_in_matrix_for_potentials(double *values, const int *row_start, const int *columns,
                                        const _POTENTIAL *p, const _POTENTIAL *q, double x) {
   if (x == 0.0) return;
   term_pairs(p, q, x, [&](int a, int b, double value) {
      // Pairs arrive in either order of a and b, so the lookup must accept both.
      values[location_in_symmetric_matrix(a, b, row_start, columns)] += value;
   });
}

void set_value_in_matrix_for_potentials(double *values, const int *row_start, const int *columns,
                                        const _POTENTIAL *p, const _POTENTIAL *q, double x) {
   if (x == 0.0) return;
   term_pairs(p, q, x, [&](int a, int b, double value) {
      // Assignment instead of a sum: repeating the same call leaves the same values.
      values[location_in_symmetric_matrix(a, b, row_start, columns)] = value;
   });
}

void add_value_in_matrix_for_potentials_complex(double *values, const _MATRIX_PROFILE *profile,
                                                const _POTENTIAL *p, const _POTENTIAL *q,
                                                double re, double im) {
   // Both parts must be zero to skip; a purely imaginary contribution still goes through.
   if (re == 0.0 && im == 0.0) return;
   // The visit runs with x = 1, so value holds only the real coefficients and the doubling; re and
   // im are applied per slot.
   term_pairs(p, q, 1.0, [&](int a, int b, double value) {
      const int s = location_in_symmetric_matrix(a, b, profile->row_head_pointers, profile->index);
      // s counts complex entries, each two doubles wide: slot 5 occupies values[10] and
      // values[11].
      values[2 * s] += re * value;
      values[2 * s + 1] += im * value;
   });
}

void add_vector_in_matrix_for_potential(double *values, const int *row_start, const int *columns,
                                        const _POTENTIAL *p, const SPARSE_VECTOR *v, double x) {
   if (p == nullptr) return;
   // Each term scatters the whole vector along its own unknown, scaled by that term's coefficient
   // times x.
   for (int j = 0; j < p->no_variables; j++)
      add_sparse_vector_to_matrix(v, p->variables[j].coefficient * x, p->variables[j].unknown,
                                  values, row_start, columns);
}

void add_vector_in_matrix_for_potential_complex(double *values, const _MATRIX_PROFILE *profile,
                                                const _POTENTIAL *p, const SPARSE_VECTOR *v,
                                                double re, double im) {
   if (p == nullptr) return;
   for (int j = 0; j < p->no_variables; j++) {
      const double c = p->variables[j].coefficient;
      if (c == 0.0) continue;
      add_sparse_vector_to_matrix_in_complex(v, c * re, c * im, p->variables[j].unknown, values,
                                             profile->row_head_pointers, profile->index);
   }
}
