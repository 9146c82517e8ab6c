// matrix/mean_field_element.cpp
// One Gauss loop gives the volume, the mean curls and K0; the material is
// asked for D0 at the kind's centre (only its position matters there), a
// hysteresis law from its demagnetized state.
#include "matrix/mean_field_element.h"

#include <cmath>

#include "element/element.h"
#include "material/hysteresis_memory.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "model/mesh.h"

static double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void apply(const double (*D)[3], const double *x, double *y) {
   for (int a = 0; a < 3; a++) y[a] = dot(D[a], x);
}

// The lower triangle of K0 += w curls D0 curls over the point's curls.
static void add_point_stiffness(_MEAN_FIELD_ELEMENT *m, const double (*curls)[3], double weight) {
   double Dc[MAX_V_ELEMENT_EDGES][3];
   for (int k = 0; k < m->n; k++) apply(m->D0, curls[k], Dc[k]);
   for (int j = 0; j < m->n; j++)
      for (int k = 0; k <= j; k++) m->K0[j * m->n + k] += dot(curls[j], Dc[k]) * weight;
}

static void mirror_lower(_MEAN_FIELD_ELEMENT *m) {
   for (int j = 0; j < m->n; j++)
      for (int k = j + 1; k < m->n; k++) m->K0[j * m->n + k] = m->K0[k * m->n + j];
}

void mean_field_element(const _V_ELEMENT *element, _MEAN_FIELD_ELEMENT *m) {
   const int n = element->type->no_edges;
   m->n = n;
   const double *c = element->type->center;
   m->u = c[0], m->v = c[1], m->w = c[2];
   double       H0[3];
   const double zero[3] = {0.0, 0.0, 0.0};
   {
      // A hysteresis law gives its tangent at rest: asked through the
      // element's record it would walk the history to B = 0 and, in a
      // renewing pass, keep it there.
      const HYSTERESIS_AT_REST at_rest;
      element->material->magnetic_property->H_and_dHdB(zero, element, m->u, m->v, m->w, H0, m->D0);
   }
   m->volume = 0.0;
   for (int j = 0; j < n; j++) m->curls[j][0] = m->curls[j][1] = m->curls[j][2] = 0.0;
   for (int k = 0; k < n * n; k++) m->K0[k] = 0.0;
   const GAUSSN *gauss = *element->type->gauss;
   double        curls[MAX_V_ELEMENT_EDGES][3];
   for (int g = 0; g < gauss->no_points; g++) {
      const double det = Jacobian_and_rotations_openmp(element, gauss->p[0][g], gauss->p[1][g],
                                                       gauss->p[2][g], curls);
      const double weight = gauss->w[g] * std::fabs(det);
      m->volume += weight;
      for (int j = 0; j < n; j++)
         for (int k = 0; k < 3; k++) m->curls[j][k] += curls[j][k] * weight;
      add_point_stiffness(m, curls, weight);
   }
   mirror_lower(m);
   for (int j = 0; j < n; j++)
      for (int k = 0; k < 3; k++) m->curls[j][k] /= m->volume;
}

void mean_flux_density(const _MEAN_FIELD_ELEMENT &m, const double *a, double *B) {
   B[0] = B[1] = B[2] = 0.0;
   for (int j = 0; j < m.n; j++)
      for (int c = 0; c < 3; c++) B[c] += a[j] * m.curls[j][c];
}

void mean_field_vector(const _MEAN_FIELD_ELEMENT &m, const double *a, const double *H,
                       double *f, int stride) {
   double B[3], D0B[3], field[3];
   mean_flux_density(m, a, B);
   apply(m.D0, B, D0B);
   for (int c = 0; c < 3; c++) field[c] = (H[c] - D0B[c]) * m.volume;
   for (int j = 0; j < m.n; j++) {
      double sum = dot(m.curls[j], field);
      for (int k = 0; k < m.n; k++) sum += m.K0[j * m.n + k] * a[k];
      f[stride * j] = sum;
   }
}

void mean_field_matrix(const _MEAN_FIELD_ELEMENT &m, const double (*D)[3], bool with_linear_part,
                       double *K) {
   const double linear = with_linear_part ? 1.0 : 0.0;
   double       change[3][3], Dc[MAX_V_ELEMENT_EDGES][3];
   for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) change[a][b] = (D[a][b] - linear * m.D0[a][b]) * m.volume;
   for (int k = 0; k < m.n; k++) apply(change, m.curls[k], Dc[k]);
   for (int j = 0; j < m.n; j++)
      for (int k = 0; k <= j; k++) *K++ = linear * m.K0[j * m.n + k] + dot(m.curls[j], Dc[k]);
}
