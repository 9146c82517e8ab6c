// mesh/joule_loss.cpp
// Loss totals over the conducting elements: quadratic forms of the element
// conductance matrices in the time domain and in AC, and the Gauss-point
// integral of J . E in AC.
#include "mesh/joule_loss.h"

#include "element/element.h"
#include "material/linear_property.h"
#include "material/material.h"
#include "material/t_depend_sigma.h"
#include "mesh/conductance_matrix.h"
#include "mesh/electric_field.h"
#include "mesh/field_values.h"
#include "mesh/mesh_geometry.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "mesh/meshed_model.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/complex_functions.h"

static const _LinearProperty *conductivity_of(const _V_ELEMENT *element) {
   return element->material == nullptr ? nullptr : element->material->sigma;
}

static void clear_results(double *q_element, double *q_material) {
   for (int k = 0; k < no_v_elements; k++) q_element[k] = 0.0;
   for (int k = 0; k < no_mat_properties; k++) q_material[k] = 0.0;
}

static double record_loss(int k, double loss, double *q_element, double *q_material) {
   q_element[k] = loss;
   q_material[v_elements[k].material - mat_properties] += loss;
   return loss;
}

double Q_average_in_elements(double *q_element, double *q_material, double) {
   if (calculation.STATIC != 0 && calculation.STEADY_CURRENT == 0) return 0.0;
   clear_results(q_element, q_material);
   const int m = max_no_edges_in_v_element + (Phi_gauge == 1 ? 0 : max_no_nodes_in_v_element);
   const int size = m * (m + 1) / 2;
   double *work = real_allocate(size, "element_matrix in Q_average_in_elements");
   double total = 0.0;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *element = &v_elements[k];
      if (conductivity_of(element) == nullptr || Is_DC_curent_region(element->material)) continue;
      const double slip = conductor_slip(element);   // s^2 sigma |E|^2 in AC rotors
      total += record_loss(k, slip * slip * Q_in_a_v_element(element, work, size), q_element,
                           q_material);
   }
   FREE(&work, "element_matrix in Q_average_in_elements");
   return total;
}

// ---- AC ----------------------------------------------------------------------------

// The complex values of an element's edges (signed) and nodes, and which of
// them have a map at all.
struct _ELEMENT_VALUES {
   int     no_edges, no_nodes;
   COMPLEX a[MAX_V_ELEMENT_EDGES];
   COMPLEX V[MAX_V_ELEMENT_NODES];
   bool    edge_mapped[MAX_V_ELEMENT_EDGES];
   bool    node_mapped[MAX_V_ELEMENT_NODES];
};

static void complex_element_values(const _V_ELEMENT *element, double omega, const double *X,
                                   _ELEMENT_VALUES *values) {
   const _V_ELEMENT_TYPE *type = element->type;
   values->no_edges = type->no_edges;
   values->no_nodes = Phi_gauge == 1 ? 0 : type->no_nodes;
   for (int i = 0; i < values->no_edges; i++) {
      const _EDGE *edge = element->edges == nullptr ? nullptr : element->edges[i];
      values->edge_mapped[i] = edge != nullptr && edge->potential != nullptr;
      COMPLEX a = {0.0, 0.0};
      if (values->edge_mapped[i]) A_on_an_edge_complex(omega, X, edge, &a.re, &a.im);
      values->a[i] = edge_direction(element, i) == 1 ? a : -a;
   }
   for (int j = 0; j < values->no_nodes; j++) {
      const _NODE *node = element->nodes[j];
      values->node_mapped[j] = node->potential != nullptr;
      COMPLEX V = {0.0, 0.0};
      if (values->node_mapped[j]) V_at_a_node_complex(omega, X, node, &V.re, &V.im);
      values->V[j] = V;
   }
}

static double real_product(COMPLEX x, COMPLEX y) { return x.re * y.re + x.im * y.im; }

// h of the quadratic form: edge pairs at omega^2, edge-node pairs at g and
// node pairs at p, where the Phi_option vector holds the potential rather
// than its time integral and so lacks one factor omega.
static double ac_quadratic_form(const double *C, const _ELEMENT_VALUES *x, double omega) {
   const double w2 = omega * omega;
   const double g = Phi_option != 0 ? 2.0 * omega : 2.0 * w2;
   const double p = Phi_option != 0 ? 1.0 : w2;
   const int ne = x->no_edges;
   double h = 0.0;
   for (int i = 0; i < ne; i++) {
      if (!x->edge_mapped[i]) continue;
      for (int k = 0; k <= i; k++) {
         if (!x->edge_mapped[k]) continue;
         const double f = k == i ? 1.0 : 2.0;
         h += f * w2 * C[packed_position(i, k)] * real_product(x->a[i], x->a[k]);
      }
   }
   for (int j = 0; j < x->no_nodes; j++) {
      if (!x->node_mapped[j]) continue;
      for (int k = 0; k < ne; k++)
         if (x->edge_mapped[k]) h += g * C[packed_position(ne + j, k)] * real_product(x->V[j], x->a[k]);
      for (int l = 0; l <= j; l++) {
         if (!x->node_mapped[l]) continue;
         const double f = l == j ? 1.0 : 2.0;
         h += f * p * C[packed_position(ne + j, ne + l)] * real_product(x->V[j], x->V[l]);
      }
   }
   return h;
}

// The loss of one element from its conductance matrix: half the quadratic
// form of the complex element values.
static double loss_by_conductance_matrix(const _V_ELEMENT *element, const _LinearProperty *sigma,
                                         const _ELEMENT_VALUES *x, double omega) {
   double C[MAX_ELEMENT_C_MATRIX];
   non_linear_element_c_matrix(element, sigma, C, MAX_ELEMENT_C_MATRIX);
   return ac_quadratic_form(C, x, omega) / 2.0;
}

typedef double (*AC_ELEMENT_LOSS)(const _V_ELEMENT *element, const _LinearProperty *sigma,
                                  const _ELEMENT_VALUES *x, double omega);

// Sums the time-averaged loss of every conducting element, by the given
// per-element form, into the element and material arrays.
static double sum_AC_losses(double omega, const double *X, double *q_material, double *q_element,
                            AC_ELEMENT_LOSS loss_of) {
   clear_results(q_element, q_material);
   double total = 0.0;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *element = &v_elements[k];
      get_t_depend_sigma_at_a_temp(element);
      const _LinearProperty *sigma = conductivity_of(element);
      if (sigma == nullptr) continue;
      _ELEMENT_VALUES values;
      complex_element_values(element, omega, X, &values);
      // a rotor's conductors lose s^2 sigma |E|^2 (see conductor_slip)
      const double slip = conductor_slip(element);
      total += record_loss(k, slip * slip * loss_of(element, sigma, &values, omega), q_element,
                           q_material);
   }
   return total;
}

double Q_average_in_AC(double omega, const double *X, double *q_material, double *q_element) {
   return sum_AC_losses(omega, X, q_material, q_element, loss_by_conductance_matrix);
}

// E = -(omega sum a_i w_i + q sum V_j grad N_j): q = omega when the node
// vector holds the time integral of V, 1 when it holds V itself.
static double loss_by_gauss_points(const _V_ELEMENT *element, const _LinearProperty *sigma,
                                   const _ELEMENT_VALUES *x, double omega) {
   const _V_ELEMENT_TYPE *type = element->type;
   const double q = Phi_option != 0 ? 1.0 : omega;
   const GAUSSN *gauss = *type->gauss;
   double loss = 0.0;
   for (int g = 0; g < gauss->no_points; g++) {
      const double u = gauss->p[0][g], v = gauss->p[1][g], w = gauss->p[2][g];
      type->local_gradients_fn(u, v, w, local_gradients);
      const double det = v_jacobian(element, u, v, w, local_gradients, xjacob);
      type->edge_shape_functions_fn(u, v, w, xjacob, edge_shape_functions);
      double E_re[3] = {0.0, 0.0, 0.0}, E_im[3] = {0.0, 0.0, 0.0};
      for (int i = 0; i < x->no_edges; i++)
         for (int c = 0; c < 3; c++) {
            E_re[c] -= omega * x->a[i].re * edge_shape_functions[i][c];
            E_im[c] -= omega * x->a[i].im * edge_shape_functions[i][c];
         }
      if (x->no_nodes > 0) gradient_func_of_v_element(type->no_nodes, local_gradients, xjacob, gradients);
      for (int j = 0; j < x->no_nodes; j++) {
         if (x->V[j].re == 0.0 && x->V[j].im == 0.0) continue;
         for (int c = 0; c < 3; c++) {
            E_re[c] -= q * x->V[j].re * gradients[j][c];
            E_im[c] -= q * x->V[j].im * gradients[j][c];
         }
      }
      double position[3] = {0.0, 0.0, 0.0}, J_re[3], J_im[3];
      if (sigma->cylindrical == 1) point_in_v_element(element, u, v, w, position);
      tensor_vector(sigma, E_re, position, J_re);
      tensor_vector(sigma, E_im, position, J_im);
      double product = 0.0;
      for (int c = 0; c < 3; c++) product += J_re[c] * E_re[c] + J_im[c] * E_im[c];
      loss += 0.5 * product * det * gauss->w[g];
   }
   return loss;
}

double Q_average_in_AC_Phi_option(double omega, const double *X, double *q_material,
                                  double *q_element) {
   return sum_AC_losses(omega, X, q_material, q_element, loss_by_gauss_points);
}
