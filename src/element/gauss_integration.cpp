// element/gauss_integration.cpp
// Tensor-product Gauss-Legendre integration of vector-valued callbacks over
// an interval, a rectangle, a box and a line in z, and the sum over the
// points of a surface element's kind. State lives on the stack; nothing is
// allocated, so the integrators are as reentrant as their callbacks.
#include "element/element.h"
#include "model/mesh.h"

#include "utility/exit.h"

// The integrators call this before they look up their rules, so a point count without a rule
// leaves a result of zeros and not the caller's old values.
static void clear(double *v, int n) {
   for (int k = 0; k < n; k++) v[k] = 0.0;
}

// Adds one weighted callback output to the running sums. The two arrays must be distinct, since
// the callback overwrites its output at each point while the sums have to survive.
static void add_scaled(double *sum, const double *v, double factor, int n) {
   for (int k = 0; k < n; k++) sum[k] += factor * v[k];
}

void gauss_1D_integration(int n, GAUSS_LINE_INTEGRAND f, double a, double b, int npts,
                          double *result, double *work) {
   clear(result, n);
   const _GAUSS_LINE_RULE *rule = gauss_line_rule(npts);
   if (rule == nullptr) return;
   // Maps [-1, 1] to the interval by centre + h x; h is also the factor on the weights. For a = 0,
   // b = 2 and two points, h = 1 and f is called at 0.423 and 1.577. With b < a, h is negative and
   // the result changes sign.
   const double h = (b - a) / 2, centre = (a + b) / 2;
   for (int i = 0; i < npts; i++) {
      f(centre + h * rule->x[i], work);
      add_scaled(result, work, rule->w[i] * h, n);
   }
}

void gauss_2D_integration(int n, GAUSS_POINT_INTEGRAND f, const double lo[2], const double hi[2],
                          int nx, int ny, double *result, double *work, double z) {
   clear(result, n);
   const _GAUSS_LINE_RULE *rx = gauss_line_rule(nx), *ry = gauss_line_rule(ny);
   if (rx == nullptr || ry == nullptr) return;
   const double hx = (hi[0] - lo[0]) / 2, cx = (hi[0] + lo[0]) / 2;
   const double hy = (hi[1] - lo[1]) / 2, cy = (hi[1] + lo[1]) / 2;
   for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
         // Built anew for every point, so a callback that alters its argument does not disturb the
         // next one.
         double point[3] = {cx + hx * rx->x[i], cy + hy * ry->x[j], z};
         f(point, work);
         add_scaled(result, work, rx->w[i] * ry->w[j], n);
      }
   // The scale factor of the map is constant over the rectangle and is applied once at the end.
   for (int k = 0; k < n; k++) result[k] *= hx * hy;
}

void gauss_3D_integration(int n, GAUSS_POINT_INTEGRAND f, const double lo[3], const double hi[3],
                          int nx, int ny, int nz, double *result) {
   // Tested before anything is written, as a larger n would overrun the local array out.
   if (n > MAX_GAUSS_3D_COMPONENTS) {
      error_message("*** gauss_3D_integration: %d components, at most %d. Job stops.\n", n,
                    MAX_GAUSS_3D_COMPONENTS);
      EXIT(1);
   }
   clear(result, n);
   const _GAUSS_LINE_RULE *rx = gauss_line_rule(nx), *ry = gauss_line_rule(ny);
   const _GAUSS_LINE_RULE *rz = gauss_line_rule(nz);
   if (rx == nullptr || ry == nullptr || rz == nullptr) return;
   double h[3], c[3], out[MAX_GAUSS_3D_COMPONENTS];
   for (int d = 0; d < 3; d++) h[d] = (hi[d] - lo[d]) / 2, c[d] = (hi[d] + lo[d]) / 2;
   for (int l = 0; l < nz; l++)
      for (int j = 0; j < ny; j++)
         for (int i = 0; i < nx; i++) {
            double point[3] = {c[0] + h[0] * rx->x[i], c[1] + h[1] * ry->x[j],
                               c[2] + h[2] * rz->x[l]};
            f(point, out);
            add_scaled(result, out, rx->w[i] * ry->w[j] * rz->w[l], n);
         }
   for (int k = 0; k < n; k++) result[k] *= h[0] * h[1] * h[2];
}

void gauss_z_integration(double *point, int n, GAUSS_POINT_INTEGRAND f, double z0, double z1,
                         int nz, double *result, double *work) {
   clear(result, n);
   const _GAUSS_LINE_RULE *rule = gauss_line_rule(nz);
   if (rule == nullptr) return;
   const double h = (z1 - z0) / 2, centre = (z0 + z1) / 2;
   for (int i = 0; i < nz; i++) {
      // Writes into the caller's array, which holds the last abscissa on return; the other two
      // coordinates are passed to f as they stand.
      point[2] = centre + h * rule->x[i];
      f(point, work);
      add_scaled(result, work, rule->w[i] * h, n);
   }
}

void s_element_integration(_S_ELEMENT *s_element, S_ELEMENT_INTEGRAND f, int n, double *result,
                           double *work, void *user) {
   clear(result, n);
   // The slot is read once per call, so a later set_gauss takes effect from the next call. The
   // slot must already hold a table, and one with at least two coordinates, since p[0] and p[1]
   // are both read.
   const GAUSSN *table = *s_element->type->gauss;
   for (int k = 0; k < table->no_points; k++) {
      f(s_element, table->p[0][k], table->p[1][k], work, user);
      add_scaled(result, work, table->w[k], n);
   }
}
