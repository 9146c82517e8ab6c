// boundary/impedance_boundary.cpp
// The surface impedance Z = R + jX of a saturating conductor follows one of
// four models at the point (H, B) of its curve: the skin depth of the
// effective permeability AGARWAL B / H with the fixed ratios X/R of a
// step-like (1) or measured (2) magnetisation profile, or either of these
// blended with the linear impedance by the weight 1 / (1 + K H / HK) (3,
// 4). Y = j omega / Z turns the surface field into the surface current.
#include "boundary/impedance_boundary.h"

#include <cmath>
#include <cstdio>

#include "element/element_types.h"
#include "material/bh_curve.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/surface_geometry.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/point_vector.h"

namespace {

enum { LINEAR_IMPEDANCE = 1, NONLINEAR_IMPEDANCE = 2 };

const double STEP_PROFILE_R = 1.6976527263135504;      // 16 / (3 pi)
const double MEASURED_PROFILE_R = 1.786;
// This is the ratio X/R, not a coefficient like the one above: X comes out as 0.4244 R, about
// 0.758 / (sigma delta).
const double MEASURED_PROFILE_X = 0.4244131815783876;   // 4 / (3 pi)

struct _IMPEDANCE {
   double R, X;
};

// Takes the product sigma * delta. Models 3 and 4 share the profiles of 1 and 2, because the blend
// with the linear part is left to impedance_at; a model other than 1 or 3 gets the measured
// profile.
_IMPEDANCE saturated(int model, double sigma_delta) {
   if (model == 1 || model == 3) return {STEP_PROFILE_R / sigma_delta, 0.5 * STEP_PROFILE_R / sigma_delta};
   const double R = MEASURED_PROFILE_R / sigma_delta;
   return {R, MEASURED_PROFILE_X * R};
}

// Z of the material's model at the curve point (H, B).
_IMPEDANCE impedance_at(double omega, const NonlinearImpedanceProperty *p, double H, double B) {
   // H = B = 0 would give 0 / 0 here, so the callers start from curve point 1, not point 0.
   const double delta = std::sqrt(2.0 * H / (p->sigma * omega * p->AGARWAL * B));
   const _IMPEDANCE Z = saturated(p->IMP_TYPE, p->sigma * delta);
   // Models 1 and 2 leave before mu, K and HK are read, so those fields matter to models 3 and 4
   // alone.
   if (p->IMP_TYPE < 3) return Z;
   const double delta_mu = std::sqrt(2.0 / (p->sigma * omega * p->mu));
   // The linear part has R = X = 1 / (sigma delta_mu), hence one term added to both. The weight
   // falls as H grows: K H / HK = 0 is purely linear, and 3 gives w = 0.25, three quarters
   // saturated.
   const double w = 1.0 / (1.0 + p->K * H / p->HK), linear = w / (p->sigma * delta_mu);
   return {(1.0 - w) * Z.R + linear, (1.0 - w) * Z.X + linear};
}

// j omega / (R + jX) expanded by the conjugate, which puts X in the real part and R in the
// imaginary one. R = 2, X = 1, omega = 10 give d = 5 and Y = 2 + 4j.
COMPLEX admittance_of(double omega, const _IMPEDANCE &Z) {
   const double d = Z.R * Z.R + Z.X * Z.X;
   return {omega * Z.X / d, omega * Z.R / d};
}

double edge_sign(const _S_ELEMENT *s, int j) { return (s->directions >> j) & 1u ? 1.0 : -1.0; }

// The peak over a cycle of |Re(A e^{j omega t})|.
double peak_of(const double A_re[3], const double A_im[3]) {
   // The squared length swings about (p + q) / 2 at twice the frequency, and the inner root is
   // twice its swing. Parallel parts of length 3 and 4 give p = 9, q = 16, r = 12 and a peak of 5;
   // perpendicular ones have r = 0 and a peak of 4.
   const double p = scalar_product(A_re, A_re), q = scalar_product(A_im, A_im),
                r = scalar_product(A_re, A_im);
   return std::sqrt((p + q + std::sqrt((p - q) * (p - q) + 4.0 * r * r)) / 2.0);
}

void refuse(const _SMAT_PROPERTY *s, const char *fault) {
   error_message("*** surface material %d: %s. Job stops.\n", s->id, fault);
   EXIT(1);
}

bool is_impedance(const _SMAT_PROPERTY *s) {
   return s->type == LINEAR_IMPEDANCE || s->type == NONLINEAR_IMPEDANCE;
}

}  // namespace

void AcrossN_in_an_impedance_element(double omega, const double *solution, _S_ELEMENT *element,
                                     const double *point, double A_re[3], double A_im[3]) {
   // Sets the shared s_edge_shape_function that the loop reads, so no other element or point may
   // be evaluated in between.
   s_element_functions(element, point[0], point[1], 0);
   clear_vector(A_re);
   clear_vector(A_im);
   for (int i = 0; i < element->type->no_edges; i++) {
      double re = 0.0, im = 0.0;
      A_on_an_edge_complex(omega, solution, element->edges[i], &re, &im);
      if (re == 0.0 && im == 0.0) continue;
      const double s = edge_sign(element, i);
      for (int c = 0; c < 3; c++) {
         A_re[c] += s * re * s_edge_shape_function[i][c];
         A_im[c] += s * im * s_edge_shape_function[i][c];
      }
   }
}

// Inverts the A-H table: the peak of A picks an interval, and one fraction f interpolates both H
// and B in it. With A[m - 1] = 0.01, A[m] = 0.03 and a peak of 0.015, f is 0.25. The table must
// already be built for the same omega.
void get_nonlinear_surface_admittance(double omega, const _SMAT_PROPERTY *smat,
                                      const double A_re[3], const double A_im[3], COMPLEX *Y) {
   const NonlinearImpedanceProperty *p = smat->prop.nonlinear_impedance;
   const B_H_CURVE                  *c = p->b_h_curve.curve;
   const double                     *A = p->A_H_table;
   const int    m = get_pointer_in_B_H_curve(c->no_data, A, peak_of(A_re, A_im));
   // Below the second interval curve point 1 stands in, which keeps the zero entry of the table
   // out of the impedance formula.
   double       H = c->H[1], B = c->B[1];
   if (m > 1) {
      const double f = (peak_of(A_re, A_im) - A[m - 1]) / (A[m] - A[m - 1]);
      H = c->H[m - 1] + (c->H[m] - c->H[m - 1]) * f;
      B = c->B[m - 1] + (c->B[m] - c->B[m - 1]) * f;
   }
   *Y = admittance_of(omega, impedance_at(omega, p, H, B));
}

void get_surface_admittance(double omega, _S_ELEMENT *element, const double *solution,
                            COMPLEX *Y) {
   const _SMAT_PROPERTY *smat = element->material;
   if (smat->type == LINEAR_IMPEDANCE) {
      const LinearImpedanceProperty *p = smat->prop.limear_impedance;
      // With R = X = 1 / (sigma delta), j omega / Z reduces to equal real and imaginary parts. No
      // field enters, so solution is not read.
      const double                   y = std::sqrt(p->sigma * omega / (2.0 * p->mu));
      *Y = {y, y};
      return;
   }
   double A_re[3], A_im[3];
   AcrossN_in_an_impedance_element(omega, solution, element, element->type->center, A_re, A_im);
   get_nonlinear_surface_admittance(omega, smat, A_re, A_im, Y);
}

// The surface field is omega A = |Z| H, so A = H |Z| / omega: H = 1000, |Z| = 3.14e-4 and omega =
// 314 give 0.001. A later call refills the same array, so the number of curve points must not
// grow.
void set_A_H_relation(double omega, NonlinearImpedanceProperty *property) {
   const B_H_CURVE *c = property->b_h_curve.curve;
   if (property->A_H_table == nullptr)
      property->A_H_table = double_allocate((unsigned long)c->no_data, "b_h_curve->A");
   double *A = property->A_H_table;
   // Set directly, since the impedance is not evaluated at point 0.
   A[0] = 0.0;
   for (int k = 1; k < c->no_data; k++) {
      const _IMPEDANCE Z = impedance_at(omega, property, c->H[k], c->B[k]);
      A[k] = c->H[k] * std::sqrt(Z.R * Z.R + Z.X * Z.X) / omega;
   }
}

void set_impedance_properties(double omega) {
   if (impedance_boundary_condition == 0) return;
   for (int i = 0; i < no_smat_properties; i++) {
      _SMAT_PROPERTY *s = &smat_properties[i];
      if (s->type != NONLINEAR_IMPEDANCE) continue;
      set_A_H_relation(omega, s->prop.nonlinear_impedance);
      const double *A = s->prop.nonlinear_impedance->A_H_table;
      // The lookup divides by the difference of neighbouring entries, so equal ones are refused
      // too; the negated test also catches a NaN.
      for (int k = 1; k < s->prop.nonlinear_impedance->b_h_curve.curve->no_data; k++)
         if (!(A[k] > A[k - 1])) refuse(s, "its A-H table does not ascend");
   }
}

void warn_of_impedance_outside_AC() {
   if (calculation.AC != 0) return;
   FILE *check = check_stream();
   if (check == nullptr) return;
   for (int i = 0; i < no_smat_properties; i++)
      if (is_impedance(&smat_properties[i]))
         fprintf(check, "*** warning *** surface impedance SMAT %d acts only in AC runs.\n",
                 smat_properties[i].id);
}

// Gives the real part of -Y (A + grad V), summed edge by edge and then node by node. Y is taken
// once at the element's centre, while the shape functions are those of the given point.
void J_in_an_impedance_element(double omega, _S_ELEMENT *element, const double *point,
                               double J[3]) {
   COMPLEX Y;
   get_surface_admittance(omega, element, nullptr, &Y);
   const bool with_nodes = Phi_gauge == 0;
   // Must follow the admittance call, which for a saturating material evaluates the same shared
   // shape functions at the element's centre.
   s_element_functions(element, point[0], point[1], with_nodes);
   clear_vector(J);
   for (int i = 0; i < element->type->no_edges; i++) {
      double re = 0.0, im = 0.0;
      A_on_an_edge_complex(omega, nullptr, element->edges[i], &re, &im);
      // Real part of the complex product: Y = 2 + 4j with an edge value of 1 + 0.25j gives 2 - 1 =
      // 1.
      const double part = edge_sign(element, i) * (Y.re * re - Y.im * im);
      for (int c = 0; c < 3; c++) J[c] -= part * s_edge_shape_function[i][c];
   }
   // The grad V term is added just when Phi_gauge is 0; otherwise the node gradients were not
   // requested above.
   if (!with_nodes) return;
   for (int a = 0; a < element->type->no_nodes; a++) {
      double re = 0.0, im = 0.0;
      V_at_a_node_complex(omega, nullptr, element->nodes[a], &re, &im);
      const double part = Y.re * re - Y.im * im;
      for (int c = 0; c < 3; c++) J[c] -= part * s_gradients[a][c];
   }
}
