// matrix/non_linear_assembly.cpp
// One element pass serves every form: a kind of element contribution, the
// arrays it adds into and their factors.
#include "matrix/non_linear_assembly.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "element/element.h"
#include "material/hysteresis_memory.h"
#include "matrix/element_scatter.h"
#include "matrix/matrix_profile.h"
#include "matrix/non_linear_element.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/processor_load.h"

namespace {

enum CONTRIBUTION { NEWTON_SYMMETRIC, FIXED_POINT, NEWTON_ASYMMETRIC, RESIDUAL };

// Where a pass adds, and with which factors.
struct _TARGET {
   double *lower, *upper;   // upper only for asymmetric storage
   double *vector;
   double  matrix_factor, vector_factor;
};

struct _PASS {
   CONTRIBUTION           kind;
   const _MATRIX_PROFILE *profile;   // null for residuals
};

// Rows cut into T ranges by T + 1 bounds (unknowns from 1); the first and
// the last range are open, so that every unknown has an owner. One range
// owns every row.
struct _ROW_RANGES {
   std::vector<int> bounds;
   int  T() const { return (int)bounds.size() - 1; }
   bool owns(int t, int unknown) const {
      return (t == 0 || unknown >= bounds[(size_t)t]) &&
             (t == T() - 1 || unknown < bounds[(size_t)t + 1]);
   }
   int first_row(int t) const { return t == 0 ? INT_MIN : bounds[(size_t)t]; }
   int end_row(int t) const { return t == T() - 1 ? INT_MAX : bounds[(size_t)t + 1]; }
};

const _ROW_RANGES every_row = {{1, INT_MAX}};

}  // namespace

static double edge_sign(const _V_ELEMENT *element, int j) {
   return edge_direction(element, j) ? 1.0 : -1.0;
}

static const _POTENTIAL *edge_map(const _V_ELEMENT *element, int j) {
   if (element->edges == nullptr) return nullptr;
   const _POTENTIAL *map = element->edges[j]->potential;
   return map != nullptr && map->no_variables > 0 ? map : nullptr;
}

static void edge_maps_of(const _V_ELEMENT *element, _POTENTIAL **maps) {
   for (int j = 0; j < element->type->no_edges; j++)
      maps[j] = const_cast<_POTENTIAL *>(edge_map(element, j));
}

static void scatter_vector_rows(const _V_ELEMENT *element, const double *f, int stride,
                                double factor, double *vector, const _ROW_RANGES &ranges,
                                int t) {
   for (int j = 0; j < element->type->no_edges; j++) {
      const _POTENTIAL *map = edge_map(element, j);
      if (map == nullptr) continue;
      const double x = f[stride * j] * factor * edge_sign(element, j) * region_multi;
      for (int i = 0; i < map->no_variables; i++) {
         const _VARIABLE &v = map->variables[i];
         if (v.type == A_EDGE && ranges.owns(t, v.unknown))
            vector[stride * (v.unknown - 1)] += x * v.coefficient;
      }
   }
}

void scatter_non_linear_vector(const _V_ELEMENT *element, const double *f, int stride,
                               double factor, double *vector) {
   scatter_vector_rows(element, f, stride, factor, vector, every_row, 0);
}

// Every pair of free variables of every edge pair: lower when the row's
// unknown is the larger, upper when it is the smaller, both on the
// diagonal; only the slots of range t (a slot's row is the larger unknown).
static void scatter_full_matrix_rows(const _V_ELEMENT *element, const double *K, double factor,
                                     const _MATRIX_PROFILE *profile, double *lower,
                                     double *upper, const _ROW_RANGES &ranges, int t) {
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
               if (vq.type != A_EDGE || !ranges.owns(t, std::max(vp.unknown, vq.unknown)))
                  continue;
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

// The element's contribution: K (the packed forms already times the matrix
// factor and region_multi) and f.
static void work_out(const _V_ELEMENT *element, const _PASS &pass, const _TARGET &to, double *K,
                     double *f) {
   int count = 0;
   switch (pass.kind) {
      case RESIDUAL: non_linear_element_load(element, f); return;
      case NEWTON_SYMMETRIC:
         non_linear_element_h_matrix(element, K, f, &count, to.vector_factor);
         break;
      case FIXED_POINT:
         fixed_point_linear_element_h_matrix(element, K, f, &count, to.vector_factor);
         break;
      case NEWTON_ASYMMETRIC:
         asymmetric_non_linear_element_h_matrix(element, K, f, &count, to.vector_factor);
         return;
   }
   const double scale = to.matrix_factor * region_multi;
   for (int k = 0; k < count; k++) K[k] *= scale;
}

// What range t owns of the contribution.
static void add_contribution(const _V_ELEMENT *element, const double *K, const double *f,
                             const _PASS &pass, const _TARGET &to, const _ROW_RANGES &ranges,
                             int t) {
   if (to.vector_factor != 0.0)
      scatter_vector_rows(element, f, 1, to.vector_factor, to.vector, ranges, t);
   if (pass.kind == RESIDUAL) return;
   if (pass.kind == NEWTON_ASYMMETRIC) {
      scatter_full_matrix_rows(element, K, to.matrix_factor, pass.profile, to.lower, to.upper,
                               ranges, t);
      return;
   }
   _POTENTIAL *maps[MAX_V_ELEMENT_EDGES];
   edge_maps_of(element, maps);
   add_element_matrix_rows_to_system_matrix(K, to.lower, pass.profile->row_head_pointers,
                                            pass.profile->index, maps, nullptr,
                                            element->directions, element->type->no_edges, 0,
                                            A_EDGE, A_EDGE, ranges.first_row(t), ranges.end_row(t));
}

// ---- serial forms ----------------------------------------------------------------------

static void add_elements(const _PASS &pass, const _TARGET &to) {
   double K[MAX_V_ELEMENT_EDGES * MAX_V_ELEMENT_EDGES], f[MAX_V_ELEMENT_EDGES];
   restart_hysteresis_passes();
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (!is_non_linear_element(element)) continue;
      work_out(element, pass, to, K, f);
      add_contribution(element, K, f, pass, to, every_row, 0);
   }
}

static void assemble_serial(CONTRIBUTION kind, _SPARSE_MATRIX *matrix, double *rhs,
                            double matrix_factor, double vector_factor) {
   const _PASS   pass = {kind, matrix->profile};
   const _TARGET to = {matrix->matrix_lower, matrix->matrix_upper, rhs, matrix_factor,
                       vector_factor};
   add_elements(pass, to);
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
   const _PASS   pass = {RESIDUAL, nullptr};
   const _TARGET to = {nullptr, nullptr, r, 0.0, factor};
   add_elements(pass, to);
}

void non_linear_residual(const double *, double *r) {
   add_non_linear_element_loads(-theta_method_theta, r);
}

// ---- parallel forms ----------------------------------------------------------------------

_NON_LINEAR_THREADS non_linear_threads = {1, 0};


// The elements are taken a batch at a time: their contributions are worked
// out on any thread, then added by T threads, thread t only to the rows of
// its range, taking the batch in element order. Every value and every
// vector entry so gets its additions in the serial order: the result is the
// serial form's bit for bit at any thread count, and no thread needs a
// copy of the matrix.
namespace {
struct _BATCH {
   std::vector<int>      elements;   // the non-linear elements of the pass
   int                   edges = 0;  // the most edges of one of them
   int                   size = 0;   // elements a batch holds
   std::vector<double>   K, f;
   std::vector<uint64_t> reach;      // ranges the element's edges reach
};

// Kept from pass to pass, so that its pages are touched once a run, not
// once an iteration; released with the threads at the run's end.
_BATCH kept_batch;
}  // namespace

void set_non_linear_threads(int threads, int vector_length) {
   non_linear_threads.threads = std::min(64, std::max(1, threads));
   non_linear_threads.vector_length = std::max(0, vector_length);
   if (non_linear_threads.threads < 2) kept_batch = _BATCH{};
}

static _ROW_RANGES row_ranges(int T, const _MATRIX_PROFILE *profile, int vector_length) {
   _ROW_RANGES ranges;
   ranges.bounds.resize((size_t)T + 1);
   if (profile != nullptr) {
      rows_by_entries(profile->no_rows, profile->row_head_pointers, T, ranges.bounds.data());
      return ranges;
   }
   for (int t = 0; t <= T; t++) ranges.bounds[(size_t)t] = 1 + (int)((long)vector_length * t / T);
   return ranges;
}

// The elements of the pass, and room for a batch of their contributions
// (element matrices of up to 32 MB at once: every batch costs the threads
// two meetings).
static void prepare_batch(_BATCH *batch) {
   batch->elements.clear();
   batch->edges = 0;
   for (int e = 0; e < no_v_elements; e++)
      if (is_non_linear_element(&v_elements[e])) {
         batch->elements.push_back(e);
         batch->edges = std::max(batch->edges, v_elements[e].type->no_edges);
      }
   const size_t slot = (size_t)std::max(1, batch->edges * batch->edges);
   const size_t room = std::max<size_t>(64, std::min<size_t>(131072, ((size_t)1 << 22) / slot));
   batch->size = (int)std::min(room, std::max<size_t>(1, batch->elements.size()));
   const size_t values = (size_t)batch->size * slot;
   if (batch->K.size() < values) batch->K.resize(values);
   const size_t vectors = (size_t)batch->size * (size_t)std::max(1, batch->edges);
   if (batch->f.size() < vectors) batch->f.resize(vectors);
   if (batch->reach.size() < (size_t)batch->size) batch->reach.resize((size_t)batch->size);
}

static double *matrix_of(_BATCH *batch, int k) {
   return &batch->K[(size_t)(k % batch->size) * (size_t)batch->edges * (size_t)batch->edges];
}
static double *vector_of(_BATCH *batch, int k) {
   return &batch->f[(size_t)(k % batch->size) * (size_t)batch->edges];
}

static void work_out_in_batch(_BATCH *batch, int k, const _PASS &pass, const _TARGET &to,
                              const _ROW_RANGES &ranges) {
   const _V_ELEMENT *element = &v_elements[batch->elements[(size_t)k]];
   work_out(element, pass, to, matrix_of(batch, k), vector_of(batch, k));
   _POTENTIAL *maps[MAX_V_ELEMENT_EDGES];
   edge_maps_of(element, maps);
   batch->reach[(size_t)(k % batch->size)] =
       ranges_reached(maps, nullptr, element->type->no_edges, 0, ranges.bounds.data(), ranges.T());
}

static void add_from_batch(_BATCH *batch, int k, const _PASS &pass, const _TARGET &to,
                           const _ROW_RANGES &ranges, int t) {
   if (!(batch->reach[(size_t)(k % batch->size)] >> t & 1u)) return;
   add_contribution(&v_elements[batch->elements[(size_t)k]], matrix_of(batch, k),
                    vector_of(batch, k), pass, to, ranges, t);
}

static void assemble_parallel(const _PASS &pass, const _TARGET &to, int vector_length) {
   const int T = non_linear_threads.threads;
   // With one processor free the batches only cost (0.74-0.88 of the plain
   // pass beside busy processes); the plain pass gives the same bits.
   const int team = T < 2 ? 1 : working_team(T);
   if (team < 2) {
      add_elements(pass, to);
      return;
   }
   restart_hysteresis_passes();
   // A range per thread, dealt out as threads come free. (More ranges
   // would balance better, but every range walks each element it reaches
   // once more.)
   const int         R = T;
   const _ROW_RANGES ranges = row_ranges(R, pass.profile, vector_length);
   _BATCH &batch = kept_batch;
   prepare_batch(&batch);
   const int total = (int)batch.elements.size(), size = batch.size;
#pragma omp parallel num_threads(team)
   for (int first = 0; first < total; first += size) {
      const int end = std::min(total, first + size);
#pragma omp for schedule(dynamic, 16)
      for (int k = first; k < end; k++) work_out_in_batch(&batch, k, pass, to, ranges);
#pragma omp for schedule(dynamic, 1)
      for (int r = 0; r < R; r++)
         for (int k = first; k < end; k++) add_from_batch(&batch, k, pass, to, ranges, r);
   }
}

void assemble_non_linear_matrix_openmp(_SPARSE_MATRIX *matrix, double *rhs, const double *,
                                       double matrix_factor, double vector_factor) {
   const _PASS   pass = {NEWTON_SYMMETRIC, matrix->profile};
   const _TARGET to = {matrix->matrix_lower, nullptr, rhs, matrix_factor, vector_factor};
   assemble_parallel(pass, to, matrix->profile->no_rows);
}

void assemble_non_linear_asymmetric_matrix_openmp(_SPARSE_MATRIX *matrix, double *rhs,
                                                  const double *, double matrix_factor,
                                                  double vector_factor) {
   const _PASS   pass = {NEWTON_ASYMMETRIC, matrix->profile};
   const _TARGET to = {matrix->matrix_lower, matrix->matrix_upper, rhs, matrix_factor,
                       vector_factor};
   assemble_parallel(pass, to, matrix->profile->no_rows);
}

void non_linear_residual_openmp(const double *, double *r) {
   const _PASS   pass = {RESIDUAL, nullptr};
   const _TARGET to = {nullptr, nullptr, r, 0.0, -theta_method_theta};
   assemble_parallel(pass, to, non_linear_threads.vector_length);
}
