// matrix/impedance_matrix.cpp
#include "matrix/impedance_matrix.h"

#include "boundary/impedance_boundary.h"
#include "element/element_types.h"
#include "material/material.h"
#include "matrix/element_scatter.h"
#include "matrix/thin_conductor_matrix.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"

namespace {

// Material type 1 goes with the linear mode and type 2 with the non-linear one, so running both
// modes adds an element at most once. Any other type adds nothing in either mode.
bool in_mode(const _S_ELEMENT *s, int mode) {
   if (s->property != S_IMPEDANCE) return false;
   return (mode == LINEAR_IMPEDANCE_TERMS && s->material->type == 1) ||
          (mode == NONLINEAR_IMPEDANCE_TERMS && s->material->type == 2);
}

// The scalar potential takes part only while Phi_gauge is 0; otherwise the loss is formed from the
// edge values alone.
int node_count(const _S_ELEMENT *s) { return Phi_gauge == 0 ? s->type->no_nodes : 0; }

}  // namespace

double *assemble_impedance_matrix(double omega, double *matrix, const int *row_heads,
                                  const int *columns, int mode, const double *solution) {
   for (int k = 0; k < no_input_s_elements; k++) {
      _S_ELEMENT *s = &input_s_elements[k];
      if (!in_mode(s, mode)) continue;
      COMPLEX Y;
      get_surface_admittance(omega, s, solution, &Y);
      double K[MAX_NEINEJ];
      int    count = 0;
      NeiNej_and_area_of_s_element(s, K, &count);
      // The scaling by region_multi is applied to the real integrals, so it acts on both parts of
      // Y K.
      for (int i = 0; i < count; i++) K[i] *= region_multi;
      _POTENTIAL *edges[MAX_S_EDGES], *nodes[MAX_S_NODES];
      // Returns how many node unknowns join the edges; with 0 of them the scatter gets no node
      // maps.
      const int   m = surface_element_maps(s, Phi_gauge == 0, edges, nodes);
      add_element_matrix_to_system_matrix_complex(K, Y, matrix, row_heads, columns, edges,
                                                  m > 0 ? nodes : nullptr, s->directions,
                                                  s->type->no_edges, m, A_EDGE, PHI_NODE);
   }
   return matrix;
}

// Evaluates the same surface integrals as the assembly, but as a quadratic form with the solution.
// Linear and saturating elements are both included, since only the S_IMPEDANCE property is tested.
double Q_in_impedance_elements(double omega, const double *solution, double *q_smat,
                               double *q_element, double *q_density) {
   for (int k = 0; k < no_smat_properties; k++) q_smat[k] = 0.0;
   for (int k = 0; k < no_input_s_elements; k++) q_element[k] = q_density[k] = 0.0;
   double total = 0.0;
   for (int k = 0; k < no_input_s_elements; k++) {
      _S_ELEMENT *s = &input_s_elements[k];
      // Other surface elements keep the zeros set above.
      if (s->property != S_IMPEDANCE) continue;
      double K[MAX_NEINEJ];
      int    count = 0;
      NeiNej_and_area_of_s_element(s, K, &count);
      COMPLEX a[MAX_S_EDGES], V[MAX_S_NODES];
      for (int i = 0; i < s->type->no_edges; i++)
         A_on_an_edge_complex(omega, solution, s->edges[i], &a[i].re, &a[i].im);
      for (int j = 0; j < node_count(s); j++)
         V_at_a_node_complex(omega, solution, s->nodes[j], &V[j].re, &V[j].im);
      // The integral of |A + grad V|^2 over the element, with the edge values signed through
      // s->directions.
      const double I = element_integral_quantity_complex(K, a, V, s->directions,
                                                         s->type->no_edges, node_count(s));
      COMPLEX Y;
      get_surface_admittance(omega, s, solution, &Y);
      // The factor 0.5 is the mean over one cycle for peak amplitudes. With omega = 100, Im(Y) = 2
      // and I = 0.01, q is 1 W.
      const double q = 0.5 * omega * Y.im * I;
      q_element[k] = q;
      q_density[k] = q / s->area;
      // The table position comes from pointer subtraction, so s->material must point into
      // smat_properties.
      q_smat[s->material - smat_properties] += q;
      total += q;
   }
   return total;
}
