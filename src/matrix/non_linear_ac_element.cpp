// matrix/non_linear_ac_element.cpp
// The fundamental of a sampled waveform is X1 = (2/N) sum x(theta_i)
// e^(-j theta_i) with theta_i = 2 pi i / N, so that x(theta) is close to
// Re(X1 e^(j theta)) and a phasor (re, im) is the waveform
// re cos(theta) - im sin(theta). Both parts of H1 enter the element
// vector, so the residual is that of the whole complex system.
//
// The stiffness is the tangent of H1 as a function of B's phasor. Of a
// waveform in one time phase, B(theta) = b cos(theta + phi), a change of
// the phasor in phase with it moves H1 by (2/N) sum dH/dB(theta_i)
// cos^2(theta_i + phi): the samples' dH/dB weighted by |B(theta_i)|^2,
// which is the weighting used. A change in quadrature only turns H1 (its
// slope is the secant H1/B1), and a complex matrix can hold one slope for
// both. The plain period mean is the average of the two; at the knee it
// falls short of the in-phase slope and Newton converges only linearly,
// where the weighted tangent makes the iteration of a field in one time
// phase exact Newton. Changes in quadrature (eddy currents) it takes too
// stiff: their part of the error still shrinks, but only linearly.
// Without any field (the zero start) every sample weighs the same.
//
// The exact derivative is real, not complex: with B(theta) = B_re cos -
// B_im sin, d H1_re / d B_re = (2/N) sum dH/dB cos^2, d H1_re / d B_im =
// d H1_im / d B_re = -(2/N) sum dH/dB cos sin and d H1_im / d B_im =
// (2/N) sum dH/dB sin^2, each symmetric (H1 is the gradient of twice the
// period's mean energy). The Jacobian routine gives these three blocks for
// the real form of the system.
#include "matrix/non_linear_ac_element.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "element/element.h"
#include "element/element_geometry.h"
#include "element/gauss.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/element_scatter.h"
#include "matrix/harmonic_tangent_remainder.h"
#include "matrix/mean_field_element.h"
#include "matrix/non_linear_assembly.h"
#include "matrix/non_linear_element.h"
#include "matrix/sparse_matrix.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/files.h"

int non_linear_AC_phase_samples() {
   const _AC_OUTPUT_STEPS &s = AC_output_steps;
   const double span = s.LAST_PHASE - s.INITIAL_PHASE;
   if (s.INITIAL_PHASE != 0.0 || std::fabs(span - 360.0) > 1e-9 || !(s.PHASE_INTERVAL > 0.0))
      return 0;
   const double N = span / s.PHASE_INTERVAL;
   return N < 3.0 ? 0 : N > 1e6 ? 1000000 : (int)N;
}

namespace {

// One integration point: its geometry, the phasor of B there and the
// running sums of H's fundamental and of the tangent, plain and weighted.
struct _HARMONIC_POINT {
   double u, v, w;
   double weight;
   double curls[MAX_V_ELEMENT_EDGES][3];
   double B_re[3], B_im[3];
   double H1_re[3], H1_im[3];
   double D_sum[3][3];
   double D_weighted[3][3];
   double weight_sum;
   // The derivatives of (H1_re, H1_im) by (B_re, B_im): the blocks rr, ri
   // (= ir) and ii of the real Jacobian.
   double D_blocks[3][3][3];
};

// The fundamentals of the representative point for the check file.
struct _CHECK_SUMS {
   double B[3][2], H[3][2], D[3][2];
};

// The points the material is evaluated at: every Gauss point, or per
// element the one mean point (weight V, the mean curls, B_m) with the
// element's linear part about it.
struct _HARMONIC_ELEMENT {
   int                          n;
   const _MagneticProperty     *property;
   double                       re[MAX_V_ELEMENT_EDGES], im[MAX_V_ELEMENT_EDGES];
   std::vector<_HARMONIC_POINT> points;
   _MEAN_FIELD_ELEMENT          mean;
};

}  // namespace

static bool per_element() { return use_mat_property_at_gauss_points == 0; }

static void point_at(const _V_ELEMENT *element, const double *re, const double *im, int n,
                     double u, double v, double w, double rule_weight, _HARMONIC_POINT *p) {
   *p = _HARMONIC_POINT{};
   p->u = u, p->v = v, p->w = w;
   p->weight = rule_weight * std::fabs(Jacobian_and_rotations_openmp(element, u, v, w, p->curls));
   for (int j = 0; j < n; j++)
      for (int c = 0; c < 3; c++) {
         p->B_re[c] += re[j] * p->curls[j][c];
         p->B_im[c] += im[j] * p->curls[j][c];
      }
}

static void mean_point(const _V_ELEMENT *element, _HARMONIC_ELEMENT *h) {
   _MEAN_FIELD_ELEMENT &m = h->mean;
   mean_field_element(element, &m);
   h->points.resize(1);
   _HARMONIC_POINT &p = h->points[0];
   p = _HARMONIC_POINT{};
   p.u = m.u, p.v = m.v, p.w = m.w;
   p.weight = m.volume;
   for (int j = 0; j < h->n; j++)
      for (int c = 0; c < 3; c++) p.curls[j][c] = m.curls[j][c];
   mean_flux_density(m, h->re, p.B_re);
   mean_flux_density(m, h->im, p.B_im);
}

static void set_up(const _V_ELEMENT *element, _HARMONIC_ELEMENT *h) {
   const int n = element->type->no_edges;
   h->n = n;
   h->property = element->material->magnetic_property;
   for (int j = 0; j < n; j++) {
      h->re[j] = h->im[j] = 0.0;
      if (element->edges != nullptr)
         A_on_an_edge_complex(0.0, solution, element->edges[j], &h->re[j], &h->im[j]);
      if (!edge_direction(element, j)) h->re[j] = -h->re[j], h->im[j] = -h->im[j];
   }
   if (per_element()) {
      mean_point(element, h);
      return;
   }
   const GAUSSN *gauss = *element->type->gauss;
   h->points.resize((size_t)gauss->no_points);
   for (int g = 0; g < gauss->no_points; g++)
      point_at(element, h->re, h->im, n, gauss->p[0][g], gauss->p[1][g], gauss->p[2][g],
               gauss->w[g], &h->points[(size_t)g]);
}

static double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void instantaneous(const _HARMONIC_POINT &p, double cos_t, double sin_t, double *B) {
   for (int c = 0; c < 3; c++) B[c] = p.B_re[c] * cos_t - p.B_im[c] * sin_t;
}

static void add_fundamental(double x, double cos_t, double sin_t, double scale, double *pair) {
   pair[0] += scale * x * cos_t;
   pair[1] -= scale * x * sin_t;
}

static void check_sample(_CHECK_SUMS *sums, const double *B, const double *H, const double (*D)[3],
                         double cos_t, double sin_t, double scale) {
   for (int c = 0; c < 3; c++) {
      add_fundamental(B[c], cos_t, sin_t, scale, sums->B[c]);
      add_fundamental(H[c], cos_t, sin_t, scale, sums->H[c]);
      add_fundamental(D[c][c], cos_t, sin_t, scale, sums->D[c]);
   }
   if (FILE *check = check_stream())
      fprintf(check, "   (%e   %e   %e),   (%e   %e   %e),   (%e   %e   %e)\n", B[0], B[1], B[2],
              H[0], H[1], H[2], D[0][0], D[1][1], D[2][2]);
}

static void print_fundamentals(const _CHECK_SUMS &s) {
   FILE *check = check_stream();
   if (check == nullptr) return;
   const double(*pairs[9])[2] = {&s.B[0], &s.B[1], &s.B[2], &s.H[0], &s.H[1],
                                 &s.H[2], &s.D[0], &s.D[1], &s.D[2]};
   for (int k = 0; k < 9; k++) fprintf(check, "   [%e   %e]", (*pairs[k])[0], (*pairs[k])[1]);
   fputc('\n', check);
}

// One sample at a point: H into the fundamental, the tangent into its sums,
// weighted by the square of the flux density it was evaluated at.
static void add_sample(_HARMONIC_POINT *p, const double *H, const double (*D)[3],
                       const double *B_evaluated, double cos_t, double sin_t, double fundamental) {
   const double weight = dot(B_evaluated, B_evaluated);
   p->weight_sum += weight;
   for (int a = 0; a < 3; a++) {
      p->H1_re[a] += fundamental * H[a] * cos_t;
      p->H1_im[a] -= fundamental * H[a] * sin_t;
      for (int b = 0; b < 3; b++) {
         p->D_sum[a][b] += D[a][b];
         p->D_weighted[a][b] += weight * D[a][b];
         p->D_blocks[0][a][b] += fundamental * D[a][b] * cos_t * cos_t;
         p->D_blocks[1][a][b] -= fundamental * D[a][b] * cos_t * sin_t;
         p->D_blocks[2][a][b] += fundamental * D[a][b] * sin_t * sin_t;
      }
   }
}

// Samples the period: at every point the fundamental of H and the sums of
// the tangent; with check, the sample lines of the first point (per element
// the mean point).
static void sample_period(const _V_ELEMENT *element, _HARMONIC_ELEMENT *h, int N, bool check) {
   const double two_pi = 6.283185307179586, fundamental = 2.0 / N;
   _CHECK_SUMS sums = {};
   for (int i = 0; i < N; i++) {
      const double theta = two_pi * i / N, cos_t = std::cos(theta), sin_t = std::sin(theta);
      for (size_t g = 0; g < h->points.size(); g++) {
         _HARMONIC_POINT &p = h->points[g];
         double B[3], H[3], D[3][3];
         instantaneous(p, cos_t, sin_t, B);
         h->property->H_and_dHdB(B, element, p.u, p.v, p.w, H, D);
         if (check && g == 0) check_sample(&sums, B, H, D, cos_t, sin_t, fundamental);
         add_sample(&p, H, D, B, cos_t, sin_t, fundamental);
      }
   }
   if (check) print_fundamentals(sums);
}

// The tangent of H's fundamental at a point: the weighted mean of the
// samples' dH/dB, or their plain mean where B vanishes all period.
static void tangent(const _HARMONIC_POINT &p, int N, double (*D)[3]) {
   const double scale = p.weight_sum > 0.0 ? 1.0 / p.weight_sum : 1.0 / N;
   for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++)
         D[a][b] = scale * (p.weight_sum > 0.0 ? p.D_weighted[a][b] : p.D_sum[a][b]);
}

static void element_vector(const _HARMONIC_ELEMENT &h, double *f) {
   if (per_element()) {
      const _HARMONIC_POINT &p = h.points[0];
      mean_field_vector(h.mean, h.re, p.H1_re, f, 2);
      mean_field_vector(h.mean, h.im, p.H1_im, f + 1, 2);
      return;
   }
   for (int k = 0; k < 2 * h.n; k++) f[k] = 0.0;
   for (const _HARMONIC_POINT &p : h.points)
      for (int j = 0; j < h.n; j++) {
         f[2 * j] += dot(p.curls[j], p.H1_re) * p.weight;
         f[2 * j + 1] += dot(p.curls[j], p.H1_im) * p.weight;
      }
}

// K = sum over the points of w curls D curls, D the point's tensor given by
// `of`; per element the mean-field form (with_linear_part: K0 and D - D0).
template <typename TENSOR_OF>
static void points_matrix(const _HARMONIC_ELEMENT &h, bool with_linear_part, TENSOR_OF of,
                          double *K) {
   const int n = h.n;
   if (per_element()) {
      double D[3][3];
      of(h.points[0], D);
      mean_field_matrix(h.mean, D, with_linear_part, K);
      return;
   }
   for (int k = 0; k < n * (n + 1) / 2; k++) K[k] = 0.0;
   for (const _HARMONIC_POINT &p : h.points) {
      double D[3][3], Dc[MAX_V_ELEMENT_EDGES][3];
      of(p, D);
      for (int k = 0; k < n; k++)
         for (int a = 0; a < 3; a++) Dc[k][a] = dot(D[a], p.curls[k]);
      double *row = K;
      for (int j = 0; j < n; j++) {
         for (int k = 0; k <= j; k++) row[k] += dot(p.curls[j], Dc[k]) * p.weight;
         row += j + 1;
      }
   }
}

static void element_matrix(const _HARMONIC_ELEMENT &h, int N, double *K) {
   points_matrix(h, true, [N](const _HARMONIC_POINT &p, double(*D)[3]) { tangent(p, N, D); }, K);
}

static void harmonic_element(const _V_ELEMENT *element, _HARMONIC_ELEMENT *h) {
   set_up(element, h);
   sample_period(element, h, non_linear_AC_phase_samples(), true);
}

// The blocks rr, ri and ii of the real Jacobian.
static void exact_blocks(const _HARMONIC_ELEMENT &h, double *const *blocks) {
   for (int b = 0; b < 3; b++)
      points_matrix(h, b != 1,
                    [b](const _HARMONIC_POINT &p, double(*D)[3]) {
                       for (int i = 0; i < 3; i++)
                          for (int j = 0; j < 3; j++) D[i][j] = p.D_blocks[b][i][j];
                    },
                    blocks[b]);
}

// The complex Newton matrix K and vector f of one element; with E, the
// remainder's blocks from the same samples.
static void newton_terms(const _V_ELEMENT *element, double *K, double *f, double *E, int *count) {
   _HARMONIC_ELEMENT h;
   harmonic_element(element, &h);
   *count = h.n * (h.n + 1) / 2;
   element_matrix(h, non_linear_AC_phase_samples(), K);
   element_vector(h, f);
   if (E == nullptr) return;
   double *const blocks[3] = {E, E + *count, E + 2 * *count};
   exact_blocks(h, blocks);
   for (int k = 0; k < *count; k++) blocks[0][k] -= K[k], blocks[2][k] -= K[k];
}

void non_linear_AC_element_h_matrix(const _V_ELEMENT *element, double *K, double *f, int *count) {
   newton_terms(element, K, f, nullptr, count);
}

void non_linear_AC_element_jacobian(const _V_ELEMENT *element, double *K_rr, double *K_ri,
                                    double *K_ii, double *f, int *count) {
   _HARMONIC_ELEMENT h;
   harmonic_element(element, &h);
   *count = h.n * (h.n + 1) / 2;
   double *const blocks[3] = {K_rr, K_ri, K_ii};
   exact_blocks(h, blocks);
   element_vector(h, f);
}

void non_linear_complex_element_load(double, const _V_ELEMENT *element, double *f) {
   _HARMONIC_ELEMENT h;
   set_up(element, &h);
   sample_period(element, &h, non_linear_AC_phase_samples(), false);
   element_vector(h, f);
}

// ---- the system -----------------------------------------------------------------------

static void subtract_vector(const _V_ELEMENT *element, const double *f, double *vector) {
   for (int part = 0; part < 2; part++)
      scatter_non_linear_vector(element, f + part, 2, -1.0, vector + part);
}

static void edge_maps(const _V_ELEMENT *element, _POTENTIAL **maps) {
   for (int j = 0; j < element->type->no_edges; j++) {
      _POTENTIAL *map = element->edges == nullptr ? nullptr : element->edges[j]->potential;
      maps[j] = map != nullptr && map->no_variables > 0 ? map : nullptr;
   }
}

static void add_matrix(const _V_ELEMENT *element, double *K, int count, _SPARSE_MATRIX *matrix) {
   for (int k = 0; k < count; k++) K[k] *= region_multi;
   _POTENTIAL *maps[MAX_V_ELEMENT_EDGES];
   const int   n = element->type->no_edges;
   edge_maps(element, maps);
   const _MATRIX_PROFILE *profile = matrix->profile;
   add_element_matrix_to_system_matrix_complex(K, COMPLEX{1.0, 0.0}, matrix->matrix_lower,
                                               profile->row_head_pointers, profile->index, maps,
                                               nullptr, element->directions, n, 0, A_EDGE, A_EDGE);
}

static void assemble_newton(_SPARSE_MATRIX *matrix, double *rhs, _HARMONIC_REMAINDER *remainder) {
   double K[MAX_V_ELEMENT_EDGES * (MAX_V_ELEMENT_EDGES + 1) / 2];
   double f[2 * MAX_V_ELEMENT_EDGES];
   int    k = 0;
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (!is_non_linear_element(element)) continue;
      int count = 0;
      newton_terms(element, K, f, remainder ? harmonic_remainder_blocks(*remainder, k++) : nullptr,
                   &count);
      subtract_vector(element, f, rhs);
      add_matrix(element, K, count, matrix);
   }
}

void assemble_non_linear_AC_matrix(double, _SPARSE_MATRIX *matrix, double *rhs, const double *) {
   assemble_newton(matrix, rhs, nullptr);
}

void assemble_non_linear_AC_newton_system(double, _SPARSE_MATRIX *matrix, double *rhs,
                                          _HARMONIC_REMAINDER *remainder) {
   assemble_newton(matrix, rhs, remainder);
}

void non_linear_complex_residual(double omega, const double *, double *r) {
   double f[2 * MAX_V_ELEMENT_EDGES];
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (!is_non_linear_element(element)) continue;
      non_linear_complex_element_load(omega, element, f);
      subtract_vector(element, f, r);
   }
}
