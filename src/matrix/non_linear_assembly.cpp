// matrix/non_linear_assembly.cpp
// One element pass serves every form: a block of elements, a kind of
// element contribution and the arrays the block writes into (the system's
// or a copy). The reduction passes add the copies in block order, so a
// result repeats bit for bit for a given thread count.
#include "matrix/non_linear_assembly.h"

#include <omp.h>

#include <algorithm>

#include "element/element.h"
#include "material/hysteresis_memory.h"
#include "matrix/element_scatter.h"
#include "matrix/fixed_point_data.h"
#include "matrix/matrix_profile.h"
#include "matrix/non_linear_element.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"

_NON_LINEAR_COPIES non_linear_copies = {};

void allocate_non_linear_copies(int threads, int vector_length, long stored_values,
                                bool asymmetric) {
   free_non_linear_copies();
   _NON_LINEAR_COPIES &c = non_linear_copies;
   c.threads = threads < 1 ? 1 : threads;
   c.vector_length = vector_length;
   c.allocated_size_openmp = stored_values;
   if (c.threads < 2) return;
   const unsigned long copies = (unsigned long)(c.threads - 1);
   c.rhs_openmp = double_allocate(copies * (unsigned long)vector_length, "rhs_openmp");
   const unsigned long values = copies * (unsigned long)stored_values;
   if (asymmetric) {
      c.t_lower_openmp = double_allocate(values, "t_lower_openmp");
      c.t_upper_openmp = double_allocate(values, "t_upper_openmp");
      std::fill(c.t_lower_openmp, c.t_lower_openmp + values, 0.0);
      std::fill(c.t_upper_openmp, c.t_upper_openmp + values, 0.0);
   } else {
      c.t_matrix_openmp = double_allocate(values, "t_matrix_openmp");
      std::fill(c.t_matrix_openmp, c.t_matrix_openmp + values, 0.0);
   }
}

void free_non_linear_copies() {
   _NON_LINEAR_COPIES &c = non_linear_copies;
   FREE(&c.rhs_openmp, "rhs_openmp");
   FREE(&c.t_matrix_openmp, "t_matrix_openmp");
   FREE(&c.t_lower_openmp, "t_lower_openmp");
   FREE(&c.t_upper_openmp, "t_upper_openmp");
   c = _NON_LINEAR_COPIES{};
}

namespace {

enum CONTRIBUTION { NEWTON_SYMMETRIC, FIXED_POINT, NEWTON_ASYMMETRIC, RESIDUAL };

// Where one block adds, and with which factors.
struct _TARGET {
   double *lower, *upper;   // upper only for asymmetric storage
   double *vector;
   double  matrix_factor, vector_factor;
};

struct _PASS {
   CONTRIBUTION           kind;
   const _MATRIX_PROFILE *profile;   // null for residuals
};

}  // namespace

static double edge_sign(const _V_ELEMENT *element, int j) {
   return edge_direction(element, j) ? 1.0 : -1.0;
}

static const _POTENTIAL *edge_map(const _V_ELEMENT *element, int j) {
   if (element->edges == nullptr) return nullptr;
   const _POTENTIAL *map = element->edges[j]->potential;
   return map != nullptr && map->no_variables > 0 ? map : nullptr;
}

void scatter_non_linear_vector(const _V_ELEMENT *element, const double *f, int stride,
                               double factor, double *vector) {
   for (int j = 0; j < element->type->no_edges; j++) {
      const _POTENTIAL *map = edge_map(element, j);
      if (map == nullptr) continue;
      const double x = f[stride * j] * factor * edge_sign(element, j) * region_multi;
      for (int i = 0; i < map->no_variables; i++) {
         const _VARIABLE &v = map->variables[i];
         if (v.type == A_EDGE) vector[stride * (v.unknown - 1)] += x * v.coefficient;
      }
   }
}

static void scatter_vector(const _V_ELEMENT *element, const double *f, double factor,
                           double *vector) {
   scatter_non_linear_vector(element, f, 1, factor, vector);
}

// Every pair of free variables of every edge pair: lower when the row's
// unknown is the larger, upper when it is the smaller, both on the diagonal.
static void scatter_full_matrix(const _V_ELEMENT *element, const double *K, double factor,
                                const _MATRIX_PROFILE *profile, double *lower, double *upper) {
   const int n = element->type->no_edges;
   for (int j = 0; j < n; j++) {
      const _POTENTIAL *row = edge_map(element, j);
      if (row == nullptr) continue;
      for (int k = 0; k < n; k++) {
         const _POTENTIAL *column = edge_map(element, k);
         if (column == nullptr) continue;
         const double x = K[j * n + k] * factor * edge_sign(element, j) * edge_sign(element, k) *
                          region_multi;
         for (int p = 0; p < row->no_variables; p++) {
            const _VARIABLE &vp = row->variables[p];
            if (vp.type != A_EDGE) continue;
            for (int q = 0; q < column->no_variables; q++) {
               const _VARIABLE &vq = column->variables[q];
               if (vq.type != A_EDGE) continue;
               const int slot = location_in_symmetric_matrix(vp.unknown, vq.unknown,
                                                             profile->row_head_pointers,
                                                             profile->index);
               const double value = x * vp.coefficient * vq.coefficient;
               if (vp.unknown >= vq.unknown) lower[slot] += value;
               if (vp.unknown <= vq.unknown) upper[slot] += value;
            }
         }
      }
   }
}

static void scatter_packed_matrix(const _V_ELEMENT *element, double *K, int count, double factor,
                                  const _MATRIX_PROFILE *profile, double *values) {
   const double scale = factor * region_multi;
   for (int k = 0; k < count; k++) K[k] *= scale;
   _POTENTIAL *maps[MAX_V_ELEMENT_EDGES];
   const int   n = element->type->no_edges;
   for (int j = 0; j < n; j++) maps[j] = const_cast<_POTENTIAL *>(edge_map(element, j));
   add_element_matrix_to_system_matrix(K, values, profile->row_head_pointers, profile->index,
                                       maps, nullptr, element->directions, n, 0, A_EDGE, A_EDGE);
}

static void add_element(const _V_ELEMENT *element, const _PASS &pass, const _TARGET &to) {
   double K[MAX_V_ELEMENT_EDGES * MAX_V_ELEMENT_EDGES], f[MAX_V_ELEMENT_EDGES];
   int    count = 0;
   switch (pass.kind) {
      case RESIDUAL:
         non_linear_element_load(element, f);
         scatter_vector(element, f, to.vector_factor, to.vector);
         return;
      case NEWTON_SYMMETRIC:
         non_linear_element_h_matrix(element, K, f, &count, to.vector_factor);
         break;
      case FIXED_POINT:
         fixed_point_linear_element_h_matrix(element, K, f, &count, to.vector_factor);
         break;
      case NEWTON_ASYMMETRIC:
         asymmetric_non_linear_element_h_matrix(element, K, f, &count, to.vector_factor);
         break;
   }
   if (to.vector_factor != 0.0) scatter_vector(element, f, to.vector_factor, to.vector);
   if (pass.kind == NEWTON_ASYMMETRIC)
      scatter_full_matrix(element, K, to.matrix_factor, pass.profile, to.lower, to.upper);
   else
      scatter_packed_matrix(element, K, count, to.matrix_factor, pass.profile, to.lower);
}

static void add_elements(int first, int end, const _PASS &pass, const _TARGET &to) {
   for (int e = first; e < end; e++)
      if (is_non_linear_element(&v_elements[e])) add_element(&v_elements[e], pass, to);
}

static bool element_fixed_point() { return non_linear_method() == ELEMENT_FIXED_POINT_METHOD; }

// ---- serial forms ----------------------------------------------------------------------

static void assemble_serial(CONTRIBUTION kind, _SPARSE_MATRIX *matrix, double *rhs,
                            double matrix_factor, double vector_factor) {
   const _PASS   pass = {kind, matrix->profile};
   const _TARGET to = {matrix->matrix_lower, matrix->matrix_upper, rhs, matrix_factor,
                       vector_factor};
   restart_hysteresis_passes();
   add_elements(0, no_v_elements, pass, to);
}

void assemble_non_linear_matrix(_SPARSE_MATRIX *matrix, double *rhs, const double *,
                                double matrix_factor, double vector_factor) {
   assemble_serial(NEWTON_SYMMETRIC, matrix, rhs, matrix_factor, vector_factor);
}

void assemble_fixed_point_matrix_and_vector(_SPARSE_MATRIX *matrix, double *rhs, const double *,
                                            double matrix_factor, double vector_factor) {
   assemble_serial(FIXED_POINT, matrix, rhs, matrix_factor, vector_factor);
}

void assemble_non_linear_asymmetric_matrix(_SPARSE_MATRIX *matrix, double *rhs, const double *,
                                           double matrix_factor, double vector_factor) {
   assemble_serial(NEWTON_ASYMMETRIC, matrix, rhs, matrix_factor, vector_factor);
}

void add_non_linear_element_loads(double factor, double *r) {
   if (element_fixed_point()) resetFixPointElementData();
   const _PASS   pass = {RESIDUAL, nullptr};
   const _TARGET to = {nullptr, nullptr, r, 0.0, factor};
   restart_hysteresis_passes();
   add_elements(0, no_v_elements, pass, to);
}

void non_linear_residual(const double *, double *r) {
   add_non_linear_element_loads(-theta_method_theta, r);
}

// ---- parallel forms ----------------------------------------------------------------------

namespace {
// The arrays of the whole system and the copies of blocks 1 .. T - 1.
struct _PARALLEL_ARRAYS {
   double *lower, *upper, *vector;
   double *lower_copies, *upper_copies, *vector_copies;
   long    stored_values;
   int     vector_length;
};
}  // namespace

static void run_blocks(int T, const _PASS &pass, const _PARALLEL_ARRAYS &arrays,
                       double matrix_factor, double vector_factor) {
   const int N = no_v_elements, size = (N + T - 1) / T;
   const bool walk_per_block = element_fixed_point();
#pragma omp parallel num_threads(T)
   {
      const int team = omp_get_num_threads();
      // A smaller team than asked for still does every block.
      for (int b = omp_get_thread_num(); b < T; b += team) {
         const int first = std::min(b * size, N), end = std::min(first + size, N);
         _TARGET to = {arrays.lower, arrays.upper, arrays.vector, matrix_factor, vector_factor};
         if (b > 0) {
            const long offset = (long)(b - 1);
            if (arrays.lower_copies) to.lower = arrays.lower_copies + offset * arrays.stored_values;
            if (arrays.upper_copies) to.upper = arrays.upper_copies + offset * arrays.stored_values;
            to.vector = arrays.vector_copies + offset * arrays.vector_length;
            if (vector_factor != 0.0) std::fill(to.vector, to.vector + arrays.vector_length, 0.0);
         }
         if (walk_per_block && first < N) start_fix_point_walk_at(&v_elements[first]);
         add_elements(first, end, pass, to);
      }
   }
}

// values[s] += the copies at s, in block order; the copies become zero.
static void reduce_matrix(int T, double *values, double *copies, long stored_values) {
   if (values == nullptr || copies == nullptr) return;
#pragma omp parallel for num_threads(T) schedule(static)
   for (long s = 0; s < stored_values; s++) {
      double sum = 0.0;
      for (int t = 0; t < T - 1; t++) {
         double &c = copies[t * stored_values + s];
         sum += c;
         c = 0.0;
      }
      values[s] += sum;
   }
}

static void reduce_vector(int T, double *vector, const double *copies, int length) {
#pragma omp parallel for num_threads(T) schedule(static)
   for (int i = 0; i < length; i++) {
      double sum = 0.0;
      for (int t = 0; t < T - 1; t++) sum += copies[(long)t * length + i];
      vector[i] += sum;
   }
}

static void assemble_parallel(const _PASS &pass, const _PARALLEL_ARRAYS &arrays,
                              double matrix_factor, double vector_factor) {
   const int T = numthreads < 1 ? 1 : numthreads;
   restart_hysteresis_passes();
   if (T == 1) {
      const _TARGET to = {arrays.lower, arrays.upper, arrays.vector, matrix_factor,
                          vector_factor};
      if (element_fixed_point() && pass.kind == RESIDUAL) resetFixPointElementData();
      add_elements(0, no_v_elements, pass, to);
      return;
   }
   run_blocks(T, pass, arrays, matrix_factor, vector_factor);
   if (pass.kind != RESIDUAL) {
      reduce_matrix(T, arrays.lower, arrays.lower_copies, arrays.stored_values);
      reduce_matrix(T, arrays.upper, arrays.upper_copies, arrays.stored_values);
   }
   if (vector_factor != 0.0) reduce_vector(T, arrays.vector, arrays.vector_copies,
                                           arrays.vector_length);
}

void assemble_non_linear_matrix_openmp(_SPARSE_MATRIX *matrix, double *rhs, const double *,
                                       double matrix_factor, double vector_factor,
                                       double *rhs_openmp, int vector_length,
                                       double *t_matrix_openmp, long stored_values) {
   const _PASS            pass = {NEWTON_SYMMETRIC, matrix->profile};
   const _PARALLEL_ARRAYS arrays = {matrix->matrix_lower, nullptr, rhs, t_matrix_openmp, nullptr,
                                    rhs_openmp, stored_values, vector_length};
   assemble_parallel(pass, arrays, matrix_factor, vector_factor);
}

void assemble_non_linear_asymmetric_matrix_openmp(_SPARSE_MATRIX *matrix, double *rhs,
                                                  const double *, double matrix_factor,
                                                  double vector_factor, double *rhs_openmp,
                                                  int vector_length, double *t_lower_openmp,
                                                  double *t_upper_openmp, long stored_values) {
   const _PASS            pass = {NEWTON_ASYMMETRIC, matrix->profile};
   const _PARALLEL_ARRAYS arrays = {matrix->matrix_lower, matrix->matrix_upper, rhs,
                                    t_lower_openmp,       t_upper_openmp,       rhs_openmp,
                                    stored_values,        vector_length};
   assemble_parallel(pass, arrays, matrix_factor, vector_factor);
}

void non_linear_residual_openmp(const double *, double *r) {
   const _NON_LINEAR_COPIES &c = non_linear_copies;
   const _PASS               pass = {RESIDUAL, nullptr};
   const _PARALLEL_ARRAYS    arrays = {nullptr, nullptr, r, nullptr, nullptr, c.rhs_openmp,
                                       0,       c.vector_length};
   if (c.threads < 2 || c.rhs_openmp == nullptr) {
      non_linear_residual(nullptr, r);
      return;
   }
   const int saved = numthreads;
   numthreads = c.threads;
   assemble_parallel(pass, arrays, 0.0, -theta_method_theta);
   numthreads = saved;
}
