// mesh/unknown_numbering.cpp
// The numbering of the magnetic unknowns: the edge rule, the node flags of
// the electric potential and the element-by-element pass that gives an
// entity its number the first time an element reaches it.
#include "mesh/unknown_numbering.h"

#include "boundary/boundary_cond.h"
#include "io/read_control_input.h"
#include "element/element.h"
#include "mesh/mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "utility/exit.h"

// Without an electric potential unknown a conductor's tree edges carry the
// gauge freedom themselves, so they need their own unknowns.
static bool gauge_keeps(const _EDGE *edge) {
   if (edge->tree == 0) return true;
   const bool eddy_or_steady = calculation.STATIC == 0 || calculation.STEADY_CURRENT != 0;
   return eddy_or_steady && Phi_gauge == 1 && edge->cnd != 0;
}

int unknown_A_edge(const _EDGE *edge) {
   if (edge->Bn0 != 0) return 0;
   if (edge->bnd != 0 && far_boundary_condition == 0) return 0;
   if (calculation.rotor_motion != 0 && edge->slide != 0) return 0;
   if (apply_nonconformal_mesh == 2 && edge->nonconformal != 0) return 0;
   if (edge->regular_contact != 0 || edge->nonconformal_edge != 0 || edge->high_order_boundary != 0)
      return 0;
   return gauge_keeps(edge) ? 1 : 0;
}

static bool dielectric_analysis() {
   return calculation.AC == 3 || calculation.AC == 4 || calculation.TRANSIENT == 3;
}

// Whether a node carries an electric-potential unknown.
static bool phi_flag(const _NODE *n) {
   const bool eps_node = dielectric_analysis() && n->eps != 0;
   bool flag = n->cnd != 0 || eps_node;
   if (calculation.STATIC != 0 && calculation.STEADY_CURRENT == 0) flag = false;
   if (Phi_gauge0 == 1) flag = false;
   if (n->bnd != 0 && n->Bn0 == 0) {
      if (far_boundary_condition == 0) flag = Phi_gauge0 == 0 && eps_node;
      else if (far_boundary_condition == 1 && Phi_gauge0 == 0 && eps_node) flag = false;
   }
   if (n->Bn0 != 0) flag = false;
   return flag;
}

static void stop_on_what_is_not_numbered() {
   if (no_gap_elements > 0) stop_not_built("the unknowns of gap elements");
   if (thin_element_calculation != 0.0) stop_not_built("the unknowns of thin elements");
   if (no_thin_conductor_elements > 0) stop_not_built("the unknowns of thin-conductor surfaces");
   if (cyclics.count > 0) stop_not_built("the periodic conditions");
   if (far_boundary_condition == 2) stop_not_built("the far-boundary expansion");
   if (apply_nonconformal_mesh != 0) stop_not_built("the non-conformal edge potentials");
   if (calculation.STEADY_CURRENT != 0 && calculation.rotor_motion != 0)
      stop_not_built("the steady-current rotor pass");
}

static int edge_step(_EDGE *edge, int last) {
   if (unknown_A_edge(edge) == 0 || find_variable(edge->potential, A_EDGE) != nullptr) return last;
   edge->potential = set_variable(edge->potential, A_EDGE, last + 1, 1.0);
   return last + 1;
}

static int number_element(_V_ELEMENT *v, int last) {
   const int no_element_nodes = v->type->no_nodes;
   if (Potential_in_reduced_region != 0 && v->rgn != 0) {
      for (int j = 0; j < no_element_nodes; j++) {
         _NODE *n = v->nodes[j];
         if (n->Ht0 != 0 || (far_boundary_condition == 1 && n->bnd != 0)) continue;
         last = define_unknowns_to_node(n, last, OMEGA_NODE);
      }
   } else if (v->edges != nullptr && Direct_Current == 0) {
      for (int j = 0; j < v->type->no_edges; j++) last = edge_step(v->edges[j], last);
   }
   for (int j = 0; j < no_element_nodes; j++)
      if (phi_flag(v->nodes[j])) last = define_unknowns_to_node(v->nodes[j], last, PHI_NODE);
   return last;
}

int define_unknowns() {
   stop_on_what_is_not_numbered();
   for (int k = 0; k < no_nodes; k++) nodes[k].potential = nullptr;
   for (int k = 0; k < no_edges; k++) edges[k].potential = nullptr;
   int last = 0;
   for (int k = 0; k < no_v_elements; k++) last = number_element(&v_elements[k], last);
   no_unknowns = last;
   return last;
}
