// matrix/non_linear_element.cpp
// One Gauss loop serves every routine: at each point the curls of the edge
// functions and B = sum a_j curl N_j, then a per-routine rule gives the
// point's tensor (D or the reluctivities) and the field of the vector (H,
// or the fixed-point correction), which the shared products add in. The
// per-element mode evaluates the material once, at the kind's centre (the
// symmetric Newton form at the element's mean B, see per_element_newton).
#include "matrix/non_linear_element.h"

#include <cmath>

#include "element/element.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "matrix/mean_field_element.h"
#include "mesh/field_values.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"

bool is_non_linear_element(const _V_ELEMENT *element) {
   const _MagneticProperty *p = element->material->magnetic_property;
   return p != nullptr && p->type != MAGNETIC_LINEAR;
}

namespace {

// The element's signed edge values and its material.
struct _ELEMENT_VALUES {
   int                      n;
   double                   a[MAX_V_ELEMENT_EDGES];
   const _MagneticProperty *property;
};

// The geometry and flux density of one point.
struct _POINT {
   double u, v, w;
   double weight;   // rule weight x |det J|
   double curls[MAX_V_ELEMENT_EDGES][3];
   double B[3];
};

}  // namespace

static void gather(const _V_ELEMENT *element, _ELEMENT_VALUES *values) {
   values->n = element->type->no_edges;
   values->property = element->material->magnetic_property;
   for (int j = 0; j < values->n; j++) {
      const double a = element->edges == nullptr ? 0.0 : A_on_an_edge(0, element->edges[j]);
      values->a[j] = edge_direction(element, j) ? a : -a;
   }
}

static void point_at(const _V_ELEMENT *element, const _ELEMENT_VALUES &values, double u, double v,
                     double w, double rule_weight, _POINT *p) {
   p->u = u, p->v = v, p->w = w;
   p->weight = rule_weight * std::fabs(Jacobian_and_rotations_openmp(element, u, v, w, p->curls));
   p->B[0] = p->B[1] = p->B[2] = 0.0;
   for (int j = 0; j < values.n; j++)
      for (int c = 0; c < 3; c++) p->B[c] += values.a[j] * p->curls[j][c];
}

static void centre_point(const _V_ELEMENT *element, const _ELEMENT_VALUES &values, _POINT *p) {
   const double *c = element->type->center;
   point_at(element, values, c[0], c[1], c[2], 1.0, p);
}

// Calls at_point(point) at every Gauss point of the element's kind.
template <typename AT_POINT>
static void over_gauss_points(const _V_ELEMENT *element, const _ELEMENT_VALUES &values,
                              AT_POINT at_point) {
   const GAUSSN *gauss = *element->type->gauss;
   _POINT        p;
   for (int g = 0; g < gauss->no_points; g++) {
      point_at(element, values, gauss->p[0][g], gauss->p[1][g], gauss->p[2][g], gauss->w[g], &p);
      at_point(p);
   }
}

static bool per_element() { return use_mat_property_at_gauss_points == 0; }

static void clear(double *x, int n) {
   for (int k = 0; k < n; k++) x[k] = 0.0;
}

static double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void apply(const double (*D)[3], const double *x, double *y) {
   for (int a = 0; a < 3; a++) y[a] = D[a][0] * x[0] + D[a][1] * x[1] + D[a][2] * x[2];
}

// K[j][k] += curl N_j . D curl N_k x weight: packed lower triangle or full.
static void add_tangent(const _POINT &p, const double (*D)[3], int n, bool full, double *K) {
   double Dc[MAX_V_ELEMENT_EDGES][3];
   for (int k = 0; k < n; k++) apply(D, p.curls[k], Dc[k]);
   for (int j = 0; j < n; j++) {
      const int end = full ? n : j + 1;
      for (int k = 0; k < end; k++) *K++ += dot(p.curls[j], Dc[k]) * p.weight;
   }
}

static void add_vector(const _POINT &p, const double *field, int n, double *f) {
   for (int j = 0; j < n; j++) f[j] += dot(p.curls[j], field) * p.weight;
}

// ---- per element Newton: one evaluation of the mean field ----------------------------

// The gradient and Hessian of the per-element energy (matrix/mean_field_element.h):
// a tangent taken at B_m for the variation inside the element would need the
// curve's second derivative in the matrix, and without it the iteration stalls.
static void per_element_newton(const _V_ELEMENT *element, const _ELEMENT_VALUES &values,
                               double *K, double *f, bool with_vector) {
   _MEAN_FIELD_ELEMENT m;
   mean_field_element(element, &m);
   double B[3], H[3], D[3][3];
   mean_flux_density(m, values.a, B);
   values.property->H_and_dHdB(B, element, m.u, m.v, m.w, H, D);
   if (K != nullptr) mean_field_matrix(m, D, true, K);
   if (with_vector) mean_field_vector(m, values.a, H, f, 1);
}

// ---- the Newton linearisation ---------------------------------------------------------

// The tangent D at B and the field of the vector, H.
static void linearisation(const _V_ELEMENT *element, const _ELEMENT_VALUES &values,
                          const _POINT &p, double (*D)[3], double *field) {
   values.property->H_and_dHdB(p.B, element, p.u, p.v, p.w, field, D);
}

// The packed lower triangle by rows, spread in place over the full n x n
// matrix by rows: both storages then solve the same per-element residual.
static void unpack_to_full(double *K, int n) {
   for (int j = n - 1; j >= 0; j--)
      for (int k = j; k >= 0; k--) K[j * n + k] = K[j * (j + 1) / 2 + k];
   for (int j = 0; j < n; j++)
      for (int k = j + 1; k < n; k++) K[j * n + k] = K[k * n + j];
}

static void tangent_matrix(const _V_ELEMENT *element, double *K, double *f, int *count,
                           double factor, bool full) {
   _ELEMENT_VALUES values;
   gather(element, &values);
   const int n = values.n;
   *count = full ? n * n : n * (n + 1) / 2;
   clear(K, *count);
   if (factor != 0.0) clear(f, n);
   if (per_element() && non_linear_method() == NEWTON_METHOD) {
      per_element_newton(element, values, K, f, factor != 0.0);
      if (full) unpack_to_full(K, n);
      return;
   }
   _POINT centre{};
   double D_c[3][3], field_c[3];
   if (per_element()) {
      centre_point(element, values, &centre);
      linearisation(element, values, centre, D_c, field_c);
   }
   over_gauss_points(element, values, [&](const _POINT &p) {
      double D[3][3], field[3];
      if (!per_element()) {
         linearisation(element, values, p, D, field);
      } else {
         for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) D[a][b] = D_c[a][b];
         for (int c = 0; c < 3; c++) field[c] = field_c[c];
      }
      add_tangent(p, D, n, full, K);
      if (factor != 0.0) add_vector(p, field, n, f);
   });
}

void non_linear_element_h_matrix(const _V_ELEMENT *element, double *K, double *f, int *count,
                                 double factor) {
   tangent_matrix(element, K, f, count, factor, false);
}

void asymmetric_non_linear_element_h_matrix(const _V_ELEMENT *element, double *K, double *f,
                                            int *count, double factor) {
   tangent_matrix(element, K, f, count, factor, true);
}

// ---- the fixed point with a reluctivity ---------------------------------------------

static void reluctivity_at(const _V_ELEMENT *element, const _ELEMENT_VALUES &values,
                           const _POINT &p, double *H, double *nu) {
   values.property->H_and_nu(p.B, element, p.u, p.v, p.w, H, nu);
   if (non_linear_iteration != nullptr && non_linear_iteration->FIXED_POINT_VACUUM)
      nu[0] = nu[1] = nu[2] = nu0;
}

void fixed_point_linear_element_h_matrix(const _V_ELEMENT *element, double *K, double *f,
                                         int *count, double factor) {
   _ELEMENT_VALUES values;
   gather(element, &values);
   const int n = values.n;
   *count = n * (n + 1) / 2;
   clear(K, *count);
   if (factor != 0.0) clear(f, n);
   const MagneticType type = values.property->type;
   double nu_c[3], G_c[3];
   if (per_element()) {
      // The centre's correction serves the whole element.
      _POINT centre;
      double H_c[3];
      centre_point(element, values, &centre);
      reluctivity_at(element, values, centre, H_c, nu_c);
      calculate_G_of_fixed_point(type, centre.B, H_c, nu_c, G_c);
   }
   over_gauss_points(element, values, [&](const _POINT &p) {
      double nu[3], G[3];
      if (per_element()) {
         for (int c = 0; c < 3; c++) nu[c] = nu_c[c], G[c] = G_c[c];
      } else {
         double H[3];
         reluctivity_at(element, values, p, H, nu);
         calculate_G_of_fixed_point(type, p.B, H, nu, G);
      }
      const double D[3][3] = {{nu[0], 0.0, 0.0}, {0.0, nu[1], 0.0}, {0.0, 0.0, nu[2]}};
      add_tangent(p, D, n, false, K);
      if (factor != 0.0) add_vector(p, G, n, f);
   });
}

// ---- the element vector alone --------------------------------------------------------

// The field of the element vector at B: H of the material.
static void load_field(const _V_ELEMENT *element, const _ELEMENT_VALUES &values,
                       const _POINT &p, double *field) {
   double D[3][3], nu[3];
   if (non_linear_method() == FIXED_POINT_METHOD)
      values.property->H_and_nu(p.B, element, p.u, p.v, p.w, field, nu);
   else
      values.property->H_and_dHdB(p.B, element, p.u, p.v, p.w, field, D);
}

// Per element the vector is the one the matrix routine of the run forms:
// the symmetric Newton form is the gradient of the per-element energy, so
// its residual is too; otherwise the centre's field holds throughout.
static bool linearised_about_centre() {
   return non_linear_method() == NEWTON_METHOD && matrix_asymmetry == 0;
}

void non_linear_element_load(const _V_ELEMENT *element, double *f) {
   _ELEMENT_VALUES values;
   gather(element, &values);
   clear(f, values.n);
   if (per_element() && linearised_about_centre()) {
      per_element_newton(element, values, nullptr, f, true);
      return;
   }
   double field_c[3];
   if (per_element()) {
      _POINT centre;
      centre_point(element, values, &centre);
      load_field(element, values, centre, field_c);
   }
   over_gauss_points(element, values, [&](const _POINT &p) {
      double field[3];
      if (!per_element()) {
         load_field(element, values, p, field);
      } else {
         for (int c = 0; c < 3; c++) field[c] = field_c[c];
      }
      add_vector(p, field, values.n, f);
   });
}
