// solver/previous_solutions.cpp
// The projection works on the matrix as it stands: a scaled matrix D A D is
// applied to D^-1 v and its product taken back by D^-1, so basis, images
// and residuals stay in the caller's variables. The basis is built by
// Gram-Schmidt in the energy product, each vector orthogonalised twice;
// an answer that the ones before already span (a periodic state spans
// only a few directions) leaves almost nothing and is dropped.
#include "solver/previous_solutions.h"

#include <cmath>

#include "matrix/matrix_products.h"
#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"

namespace {

const char *LABEL = "previous_solutions";
// Below this fraction of its length an orthogonalised answer adds nothing
// the rounding of the ones before would not.
const double DEPENDENT = 1e-9;

bool scaled_form(const _SPARSE_MATRIX *m) { return m->scaling == 1 && m->scaled == 1; }

// y = A v in the caller's variables; y must not be v, w is room for n.
void apply(int n, _SPARSE_MATRIX *m, const double *v, double *y, double *w) {
   const bool scaled = scaled_form(m);
   for (int i = 0; i < n; i++) y[i] = 0.0;
   if (scaled)
      for (int i = 0; i < n; i++) w[i] = v[i] / m->D[i];
   minus_product_of_matrix_and_vector_for_symmetric_profile(n, m, scaled ? w : v, y);
   for (int i = 0; i < n; i++) y[i] = scaled ? -y[i] / m->D[i] : -y[i];
}

// The solvers judge a residual in the scaled form, D = |diagonal|^-1/2 of
// the values they will scale: the matrix's own D once it is scaled, else
// the one its diagonal gives now (a stored D may belong to the values of
// an earlier position).
double solver_norm2(int n, const _SPARSE_MATRIX *m, const double *v) {
   if (m->scaling != 1) return product_vector(n, v, v);
   if (m->scaled == 1) return vector_norm2(n, m, v);
   const _MATRIX_PROFILE *p = m->profile;
   double sum = 0.0;
   for (int i = 0; i < n; i++) {
      const int    diagonal = p->row_head_pointers[i] + p->no_elements_in_rows[i];
      const double a = std::fabs(m->matrix_lower[diagonal]);
      sum += a > 0.0 ? v[i] * v[i] / a : v[i] * v[i];
   }
   return sum;
}

// Squared solver norm of r = b - A x, r left in r.
double residual2(int n, _SPARSE_MATRIX *m, const double *b, const double *x, double *r,
                 double *w) {
   apply(n, m, x, r, w);
   for (int i = 0; i < n; i++) r[i] = b[i] - r[i];
   return solver_norm2(n, m, r);
}

void axpy(int n, double a, const double *x, double *y) {
   for (int i = 0; i < n; i++) y[i] += a * x[i];
}

// What is left of an answer orthogonalised against the basis so far, made
// of unit energy, becomes the next basis vector; returns the basis size.
int add_to_basis(_PREVIOUS_SOLUTIONS *kept, _SPARSE_MATRIX *m, int size, const double *answer) {
   const int n = kept->n;
   double *v = kept->basis[size], *Av = kept->images[size];
   for (int i = 0; i < n; i++) v[i] = answer[i];
   const double length = std::sqrt(product_vector(n, v, v));
   if (length == 0.0) return size;
   for (int pass = 0; pass < 2; pass++)
      for (int i = 0; i < size; i++)
         axpy(n, -product_vector(n, kept->images[i], v), kept->basis[i], v);
   if (std::sqrt(product_vector(n, v, v)) <= DEPENDENT * length) return size;
   apply(n, m, v, Av, kept->work);
   const double energy = product_vector(n, v, Av);
   if (!(energy > 0.0) || !std::isfinite(energy)) return size;
   const double s = 1.0 / std::sqrt(energy);
   for (int i = 0; i < n; i++) v[i] *= s, Av[i] *= s;
   return size + 1;
}

}  // namespace

void start_previous_solutions(_PREVIOUS_SOLUTIONS *kept, int n, int capacity) {
   *kept = {n, 0, capacity, nullptr, nullptr, nullptr, nullptr};
   if (capacity <= 0 || n <= 0) {
      kept->capacity = 0;
      return;
   }
   const unsigned long slots = (unsigned long)capacity;
   kept->answers = static_cast<double **>(CALLOC(slots, sizeof(double *), LABEL));
   kept->basis = static_cast<double **>(CALLOC(slots, sizeof(double *), LABEL));
   kept->images = static_cast<double **>(CALLOC(slots, sizeof(double *), LABEL));
   for (int k = 0; k < capacity; k++) {
      kept->answers[k] = real_allocate((unsigned long)n, LABEL);
      kept->basis[k] = real_allocate((unsigned long)n, LABEL);
      kept->images[k] = real_allocate((unsigned long)n, LABEL);
   }
   kept->work = real_allocate((unsigned long)n, LABEL);
}

void keep_previous_solution(_PREVIOUS_SOLUTIONS *kept, const double *x) {
   if (kept->capacity == 0) return;
   double *oldest = kept->answers[kept->capacity - 1];
   for (int k = kept->capacity - 1; k > 0; k--) kept->answers[k] = kept->answers[k - 1];
   kept->answers[0] = oldest;
   for (int i = 0; i < kept->n; i++) oldest[i] = x[i];
   if (kept->count < kept->capacity) kept->count++;
}

void free_previous_solutions(_PREVIOUS_SOLUTIONS *kept) {
   for (int k = 0; k < kept->capacity; k++) {
      FREE(&kept->answers[k], LABEL);
      FREE(&kept->basis[k], LABEL);
      FREE(&kept->images[k], LABEL);
   }
   FREE(&kept->answers, LABEL);
   FREE(&kept->basis, LABEL);
   FREE(&kept->images, LABEL);
   FREE(&kept->work, LABEL);
   *kept = {0, 0, 0, nullptr, nullptr, nullptr, nullptr};
}

bool start_from_previous_solutions(_PREVIOUS_SOLUTIONS *kept, _SPARSE_MATRIX *matrix,
                                  const double *b, double *x, _SYSTEM_EQUATION *equation,
                                  const _CG_ITERATION *control) {
   const int n = kept->n;
   if (kept->count == 0 || equation->complex || matrix->asymmetric || equation->no_unknowns != n)
      return false;
   const double reference = solver_norm2(n, matrix, b);
   if (!(reference > 0.0)) return false;
   // the residual of x goes where the last basis vector's image would
   double *r = kept->images[kept->capacity - 1];
   const double given = residual2(n, matrix, b, x, r, kept->work);
   if (std::sqrt(given / reference) < control->iccg_conv) return false;
   int size = 0;
   for (int k = 0; k < kept->count && size < kept->capacity - 1; k++)
      size = add_to_basis(kept, matrix, size, kept->answers[k]);
   if (size == 0) return false;
   // x0 = sum of (q_i . b) q_i, its residual b - sum of (q_i . b) A q_i
   double *guess = kept->basis[kept->capacity - 1];
   for (int i = 0; i < n; i++) guess[i] = 0.0, r[i] = b[i];
   for (int j = 0; j < size; j++) {
      const double y = product_vector(n, kept->basis[j], b);
      axpy(n, y, kept->basis[j], guess);
      axpy(n, -y, kept->images[j], r);
   }
   if (!(solver_norm2(n, matrix, r) < given)) return false;
   for (int i = 0; i < n; i++) x[i] = guess[i];
   return true;
}
