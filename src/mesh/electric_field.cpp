// mesh/electric_field.cpp
// E, J, Q and the displacement current at a point of a volume element, and
// the loss power of an element, from the time derivatives of its edge
// values and its node potentials.
#include "mesh/electric_field.h"

#include "element/element.h"
#include "material/linear_property.h"
#include "material/material.h"
#include "material/t_depend_sigma.h"
#include "mesh/conductance_matrix.h"
#include "mesh/field_values.h"
#include "mesh/mesh_geometry.h"
#include "mesh/regular_mesh.h"
#include "model/mesh.h"
#include "mesh/meshed_model.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/exit.h"

static bool with_displacement_currents() {
   return calculation.displacement_current != 0 || calculation.high_frequency != 0;
}

// Only the first rotor mesh is expressed through the stator's unknowns on
// its sliding face; the maps of steady-current runs have no sliding lists.
// Without stored steps to pair with their maps (AC phasors, harmonics,
// where each map holds for all times) the map's own derivative is the rate.
static bool sliding_form(const _V_ELEMENT *element, int slide) {
   return calculation.STEADY_CURRENT == 0 && element->sliding != 0 && element->mesh_index == 1 &&
          slide != 0 && t_dot_solutions_for_slide != nullptr;
}

static double edge_rate(const _V_ELEMENT *element, const _EDGE *edge, double s) {
   return sliding_form(element, edge->slide) ? A_dot_on_an_edge_on_slide(edge, s)
                                              : A_dot_on_an_edge(edge, s);
}

// The direct-current mode solves each step for V itself, not for its time
// integral: V is the step's solution (its difference quotient would vanish
// on a steady ramp and leave -dA_s/dt alone).
static double node_potential(const _V_ELEMENT *element, const _NODE *node, double s) {
   if (Direct_Current != 0) return V_at_a_node_in_solution(node, solution);
   return sliding_form(element, node->slide) ? V_at_a_node_on_slide(node, s) : V_at_a_node(node, s);
}

static double upwind_factor(const _V_ELEMENT *element) {
   return calculation.STEADY_CURRENT != 0 ? get_delta_time_inverse(element) : 0.0;
}

// Local gradients, inverse Jacobian, determinant and edge functions at the
// point, in the shared scratch.
static void point_geometry(const _V_ELEMENT *element, double u, double v, double w) {
   const _V_ELEMENT_TYPE *type = element->type;
   type->local_gradients_fn(u, v, w, local_gradients);
   v_jacobian(element, u, v, w, local_gradients, xjacob);
   type->edge_shape_functions_fn(u, v, w, xjacob, edge_shape_functions);
}

// E -= sum of d_i A'_i w_i, with A'_i from `rate`.
template <typename RATE>
static void subtract_edge_terms(const _V_ELEMENT *element, RATE rate, double E[3]) {
   if (element->edges == nullptr) return;
   for (int i = 0; i < element->type->no_edges; i++) {
      double a = rate(element->edges[i]);
      if (a == 0.0) continue;
      if (edge_direction(element, i) == 0) a = -a;
      for (int c = 0; c < 3; c++) E[c] -= a * edge_shape_functions[i][c];
   }
}

// E -= sum of V_j grad N_j, with V_j from `potential`.
template <typename POTENTIAL>
static void subtract_node_terms(const _V_ELEMENT *element, POTENTIAL potential, double E[3]) {
   const int no_nodes = element->type->no_nodes;
   gradient_func_of_v_element(no_nodes, local_gradients, xjacob, gradients);
   for (int j = 0; j < no_nodes; j++) {
      const double V = potential(element->nodes[j]);
      if (V == 0.0) continue;
      for (int c = 0; c < 3; c++) E[c] -= V * gradients[j][c];
   }
}

// The property applied to a field at the point, the position found only
// when a cylindrical system needs it.
static void apply_property(const _V_ELEMENT *element, const _LinearProperty *property, double u,
                           double v, double w, const double F[3], double out[3]) {
   double position[3] = {0.0, 0.0, 0.0};
   if (property->cylindrical == 1) point_in_v_element(element, u, v, w, position);
   tensor_vector(property, F, position, out);
}

void E_in_a_v_element(const _V_ELEMENT *element, double u, double v, double w, double E[3]) {
   point_geometry(element, u, v, w);
   E[0] = E[1] = E[2] = 0.0;
   if (with_displacement_currents())
      subtract_edge_terms(element, [&](const _EDGE *e) { return edge_rate(element, e, 0.0); }, E);
   if (Phi_gauge != 1)
      subtract_node_terms(element, [&](const _NODE *n) { return node_potential(element, n, 0.0); },
                          E);
}

// The direct-current mode: E = -dA_s/dt - grad V from the time derivative
// of the total source potential per edge and the node potentials; the edge
// unknowns of the solution do not enter.
static void J_and_Q_in_a_v_element_direct_current(const _V_ELEMENT *element, double u, double v,
                                                  double w, double J[3], double *Q) {
   J[0] = J[1] = J[2] = 0.0;
   *Q = 0.0;
   point_geometry(element, u, v, w);
   const _LinearProperty *sigma = element->material == nullptr ? nullptr : element->material->sigma;
   if (sigma == nullptr) return;
   double E[3] = {0.0, 0.0, 0.0};
   if (A_source_time_derivative != nullptr)
      subtract_edge_terms(element,
                          [](const _EDGE *e) { return A_source_time_derivative[e - edges]; }, E);
   subtract_node_terms(element, [&](const _NODE *n) { return node_potential(element, n, 0.0); }, E);
   apply_property(element, sigma, u, v, w, E, J);
   *Q = J[0] * E[0] + J[1] * E[1] + J[2] * E[2];
}

void J_and_Q_in_a_v_element(const _V_ELEMENT *element, double u, double v, double w, double J[3],
                            double *Q) {
   if (Direct_Current != 0) {
      J_and_Q_in_a_v_element_direct_current(element, u, v, w, J, Q);
      return;
   }
   get_t_depend_sigma_at_a_temp(element);
   J[0] = J[1] = J[2] = 0.0;
   *Q = 0.0;
   const _LinearProperty *sigma = element->material == nullptr ? nullptr : element->material->sigma;
   // The point's geometry is left for the caller's integration weights in
   // insulators too, where no current flows.
   point_geometry(element, u, v, w);
   if (sigma == nullptr) return;
   const double s = upwind_factor(element);
   double E[3] = {0.0, 0.0, 0.0};
   subtract_edge_terms(element, [&](const _EDGE *e) { return edge_rate(element, e, s); }, E);
   if (Phi_gauge != 1)
      subtract_node_terms(element, [&](const _NODE *n) { return node_potential(element, n, s); }, E);
   apply_property(element, sigma, u, v, w, E, J);
   // A rotor's conductors in AC runs: E at the field's frequency is 1 / s
   // times the rotor's own, so J = s sigma E and the loss s J.E.
   const double slip = conductor_slip(element);
   double q = 0.0;
   for (int c = 0; c < 3; c++) {
      J[c] *= slip;
      q += J[c] * E[c];
   }
   *Q = q * slip;
}

void displacement_current_in_a_v_element(const _V_ELEMENT *element, double u, double v, double w,
                                         double D[3]) {
   point_geometry(element, u, v, w);
   if (!with_displacement_currents()) return;
   double E_dot[3] = {0.0, 0.0, 0.0};
   subtract_edge_terms(element, [](const _EDGE *e) { return A_dot2_on_an_edge(e); }, E_dot);
   if (Phi_gauge != 1)
      subtract_node_terms(element, [](const _NODE *n) { return V_dot_at_a_node(n); }, E_dot);
   const _LinearProperty *eps = element->material == nullptr ? nullptr : element->material->eps;
   if (eps == nullptr) {   // a material without a permittivity carries no such current
      D[0] = D[1] = D[2] = 0.0;
      return;
   }
   apply_property(element, eps, u, v, w, E_dot, D);
}

// x^T C x over the packed lower triangle, rows of value 0 skipped.
static double quadratic_form(const double *C, const double *x, int rows) {
   double sum = 0.0;
   for (int r = 0; r < rows; r++) {
      if (x[r] == 0.0) continue;
      const double *row = C + packed_position(r, 0);
      double row_sum = 0.0;
      for (int c = 0; c < r; c++) row_sum += 2.0 * row[c] * x[c];
      sum += x[r] * (row_sum + row[r] * x[r]);
   }
   return sum;
}

double Q_in_a_v_element(const _V_ELEMENT *element, double *work, int work_size) {
   // The material's one conductivity value is set for each element whose
   // conductivity follows its temperature.
   get_t_depend_sigma_at_a_temp(element);
   const _LinearProperty *sigma = element->material == nullptr ? nullptr : element->material->sigma;
   if (sigma == nullptr) return 0.0;
   non_linear_element_c_matrix(element, sigma, work, work_size);
   const double s = upwind_factor(element);
   const _V_ELEMENT_TYPE *type = element->type;
   double x[MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES] = {};
   for (int i = 0; element->edges != nullptr && i < type->no_edges; i++) {
      const double a = edge_rate(element, element->edges[i], s);
      x[i] = edge_direction(element, i) == 1 || a == 0.0 ? a : -a;
   }
   const int rows = element_c_matrix_rows(element);
   for (int j = 0; type->no_edges + j < rows; j++)
      x[type->no_edges + j] = node_potential(element, element->nodes[j], s);
   return quadratic_form(work, x, rows);
}

void J_and_Q_at_element_centers(double *J, double *Q) {
   for (int k = 0; k < no_v_elements; k++) {
      J[3 * k] = J[3 * k + 1] = J[3 * k + 2] = 0.0;
      Q[k] = 0.0;
   }
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *element = &v_elements[k];
      if (element->material == nullptr || element->material->sigma == nullptr) continue;
      const double *c = element->type->center;
      J_and_Q_in_a_v_element(element, c[0], c[1], c[2], &J[3 * k], &Q[k]);
   }
}
