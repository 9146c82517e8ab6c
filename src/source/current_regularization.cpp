// source/current_regularization.cpp
// The current regularization of ELMCUR and SDEFCOIL sources. Their unit
// density J_s is built from geometry and need not be free of divergence
// across element faces; a node potential phi on the conductor, with
// K phi = b the weak form of div grad phi = div J_s (natural condition on
// the conductor's surface, phi = 0 where the nodes are held), takes the
// gradient part out: the load vector becomes that of J_s - grad phi by
// subtracting C phi, C the coupling of the edge functions with the nodal
// gradients, and the densities the results use are corrected alike. phi
// is held for unit amplitude in the coefficients of the nodes' terms, so
// it travels with the unknown maps to later jobs.
#include <cstdio>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "matrix/element_scatter.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "settings/boundary_conditions.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "solver/system_equation.h"
#include "source/coil_regularization.h"
#include "source/conductor_sources.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

enum { MAX_NODES = 27 };

bool is_regularized_kind(const _FIELD_SOURCE &source) {
   return source.source_type == ELMCUR_SOURCE || source.source_type == SDEFCOIL_SOURCE;
}

_VARIABLE_TYPE regularization_kind(const _FIELD_SOURCE *source) {
   return SOURCE_REGULARIZATION_NODE + source->index;
}

const _VOLUME_DOMAINS *domains_of(const _FIELD_SOURCE *source) {
   return static_cast<const _VOLUME_DOMAINS *>(source->field);
}

bool held_at_zero(const _NODE *node) {
   return node->Bn0 || (node->bnd && far_boundary_condition == 0);
}

// Calls visit(element, domain) once for every pair of a volume element and
// a domain of the source whose material is the element's.
template <typename VISIT>
void for_each_conductor_pair(const _FIELD_SOURCE *source, VISIT &&visit) {
   const _VOLUME_DOMAINS *domains = domains_of(source);
   for (int e = 0; e < no_v_elements; e++)
      for (int d = 0; domains != nullptr && d < domains->count; d++)
         if (domains->domains[d].material == v_elements[e].material)
            visit(&v_elements[e], &domains->domains[d]);
}

// Once per conductor element.
template <typename VISIT>
void for_each_conductor_element(const _FIELD_SOURCE *source, VISIT &&visit) {
   for (int e = 0; e < no_v_elements; e++)
      if (in_domains(domains_of(source), v_elements[e].material) != nullptr) visit(&v_elements[e]);
}

_MATRIX_PROFILE *node_to_node_profile(int m, const _FIELD_SOURCE *source) {
   const _VARIABLE_TYPE kind = regularization_kind(source);
   _MATRIX_PROFILE     *profile = create_matrix_profile(m);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   _PROFILE_ROWS      *rows = create_profile_rows(m);
   _CONNECTION_VECTOR *nodes_of = create_connection_vector(27);
   for_each_conductor_element(source, [&](const _V_ELEMENT *element) {
      reset_connection(nodes_of);
      for (int i = 0; i < element->type->no_nodes; i++)
         add_connection(element->nodes[i]->potential, kind, nodes_of);
      symmetric_put_numbers_in_list(nodes_of, rows);
   });
   set_profile_index(profile, rows);
   free_connection_vector(&nodes_of);
   free_profile_rows(&rows);
   return profile;
}

// K_e packed by rows (row i: columns 0..i) and b_e(i) = integral of
// grad N_i . J_s over the element at unit amplitude, from one walk of the
// Gauss points: the density's own evaluation leaves the point's Jacobian,
// which the nodal gradients share.
void element_terms(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, _V_ELEMENT *element,
                   double *Ke, double *b) {
   const _V_ELEMENT_TYPE *type = element->type;
   const int              N = type->no_nodes;
   for (int k = 0; k < N * (N + 1) / 2; k++) Ke[k] = 0.0;
   for (int i = 0; i < N; i++) b[i] = 0.0;
   double T[MAX_V_ELEMENT_EDGES] = {};
   if (source->source_type == ELMCUR_SOURCE)
      T_potential_of_internal_current(static_cast<const _INTERNAL_CURRENT_REGION *>(domain->data),
                                      element, 1.0, T);
   const GAUSSN *rule = *type->gauss;
   for (int g = 0; g < rule->no_points; g++) {
      const double u = rule->p[0][g], v = rule->p[1][g], w = rule->p[2][g];
      double       J[3], q = 0.0;
      source->operations->current_density(source, domain, 1.0, element, u, v, w, T, J, &q, 0);
      // ELMCUR's density leaves edge curls only; the nodal gradients at the
      // same point carry the same Jacobian.
      if (source->source_type == ELMCUR_SOURCE)
         gradient_func_of_v_element(N, local_gradients, xjacob, gradients);
      const double weight = djacob * rule->w[g];
      for (int i = 0; i < N; i++) {
         const double *a = gradients[i];
         for (int j = 0; j <= i; j++) {
            const double *c = gradients[j];
            Ke[i * (i + 1) / 2 + j] += weight * (a[0] * c[0] + a[1] * c[1] + a[2] * c[2]);
         }
         b[i] += weight * (a[0] * J[0] + a[1] * J[1] + a[2] * J[2]);
      }
   }
}

// K into its profile and the right-hand side, both through the nodes' terms.
void assemble(_FIELD_SOURCE *source, const _MATRIX_PROFILE *K_profile, double *K, double *rhs) {
   const _VARIABLE_TYPE kind = regularization_kind(source);
   double *Ke = real_allocate(MAX_NODES * (MAX_NODES + 1) / 2, "node_to_node_element_matrix");
   for (int k = 0; k < source->no_regularization_unknowns; k++) rhs[k] = 0.0;
   for_each_conductor_pair(source, [&](_V_ELEMENT *element, const _VOLUME_DOMAIN *domain) {
      const int   N = element->type->no_nodes;
      _POTENTIAL *node_maps[MAX_NODES];
      double      b[MAX_V_ELEMENT_NODES];
      element_terms(source, const_cast<_VOLUME_DOMAIN *>(domain), element, Ke, b);
      for (int i = 0; i < N; i++) node_maps[i] = element->nodes[i]->potential;
      add_element_matrix_to_system_matrix(Ke, K, K_profile->row_head_pointers, K_profile->index,
                                          nullptr, node_maps, 0, 0, N, A_EDGE, kind);
      add_to_node_terms(element->nodes, N, b, kind, rhs);
   });
   FREE(&Ke, "node_to_node_element_matrix");
}

// load -= C phi element by element, C never stored: edge e of a pair takes
// its sign times the integral of W_e . grad phi over the element, through
// the edge's terms.
void subtract_gradient_flows(const _FIELD_SOURCE *source, const double *phi, double *load) {
   const _VARIABLE_TYPE kind = regularization_kind(source);
   for_each_conductor_pair(source, [&](const _V_ELEMENT *element, const _VOLUME_DOMAIN *) {
      if (element->edges == nullptr) return;
      const _V_ELEMENT_TYPE *type = element->type;
      const int              N = type->no_nodes, E = type->no_edges;
      double                 phi_e[MAX_V_ELEMENT_NODES], flow[MAX_V_ELEMENT_EDGES] = {};
      for (int i = 0; i < N; i++) phi_e[i] = node_term_value(element->nodes[i], kind, phi);
      const GAUSSN *rule = *type->gauss;
      for (int g = 0; g < rule->no_points; g++) {
         const double u = rule->p[0][g], v = rule->p[1][g], w = rule->p[2][g];
         const double weight = Jacobian_and_gradients(element, u, v, w, gradients) * rule->w[g];
         type->edge_shape_functions_fn(u, v, w, xjacob, edge_shape_functions);
         double G[3] = {0.0, 0.0, 0.0};
         for (int i = 0; i < N; i++)
            for (int c = 0; c < 3; c++) G[c] += phi_e[i] * gradients[i][c];
         for (int e = 0; e < E; e++) {
            const double *W = edge_shape_functions[e];
            flow[e] += weight * (W[0] * G[0] + W[1] * G[1] + W[2] * G[2]);
         }
      }
      for (int e = 0; e < E; e++) {
         const _POTENTIAL *edge = element->edges[e]->potential;
         if (edge == nullptr) continue;
         const double signed_flow = edge_direction(element, e) ? flow[e] : -flow[e];
         for (int v = 0; v < edge->no_variables; v++)
            if (edge->variables[v].type == A_EDGE)
               load[edge->variables[v].unknown - 1] -= edge->variables[v].coefficient * signed_flow;
      }
   });
}

// Every term of the kind takes its unknown's phi into its coefficient.
void store_potential(_VARIABLE_TYPE kind, const double *phi) {
   for (int k = 0; k < no_nodes; k++) {
      _POTENTIAL *map = nodes[k].potential;
      for (int v = 0; map != nullptr && v < map->no_variables; v++)
         if (map->variables[v].type == kind)
            map->variables[v].coefficient *= phi[map->variables[v].unknown - 1];
   }
}

void write_empty_solve() {
   if (FILE *listing = listing_stream()) {
      fputs("--- Calculation of regularization potential -----\n\n", listing);
      fflush(listing);
   }
}

}   // namespace

void define_current_regularization_potential(_FIELD_SOURCES *sources) {
   for (int k = 0; k < sources->no_field_sources; k++) {
      _FIELD_SOURCE *source = &sources->data[k];
      if (!is_regularized_kind(*source)) continue;
      const _VARIABLE_TYPE kind = regularization_kind(source);
      int                  counter = 0;
      for_each_conductor_element(source, [&](const _V_ELEMENT *element) {
         for (int i = 0; i < element->type->no_nodes; i++) {
            _NODE *node = element->nodes[i];
            if (!held_at_zero(node)) counter = define_unknowns_to_node(node, counter, kind);
         }
      });
      source->no_regularization_unknowns = counter;
   }
}

void current_regularize_load_vector(_FIELD_SOURCE *source, double *load) {
   const int m = source->no_regularization_unknowns;
   if (m == 0) {
      write_empty_solve();
      return;
   }
   _REGULARIZATION_WORK *work = static_cast<_REGULARIZATION_WORK *>(
       CALLOC(1, sizeof(_REGULARIZATION_WORK), "REGULARIZATION_WORK"));
   work->no_regularization_unknowns = m;
   _MATRIX_PROFILE *K_profile = node_to_node_profile(m, source);
   double *K = real_allocate((unsigned long)K_profile->no_entries, "node_to_node_matrixn");
   _SPARSE_MATRIX *matrix = create_sparse_matrix_for_regularization(m, K_profile->no_entries);
   set_numbers_elements_in_rows_without_diagonal(K_profile);
   matrix->profile = K_profile;
   matrix->matrix_lower = K;
   work->node_to_node_matrix = matrix;
   work->system_equation = create_system_equation_for_regularization(matrix);
   work->cg_for_regularization = create_regularization_solver_settings(0.01);
   double *rhs = work->system_equation->RHS;
   assemble(source, K_profile, K, rhs);
   solve_regularization(rhs, work);
   subtract_gradient_flows(source, work->potential, load);
   store_potential(regularization_kind(source), work->potential);
   free_regularization_matrices(&work);
}

void regularization_current_from_gradients(const _FIELD_SOURCE *source,
                                           const _V_ELEMENT *element,
                                           const double (*node_gradients)[3], double scale,
                                           double *J) {
   const _VARIABLE_TYPE   kind = regularization_kind(source);
   const _VOLUME_DOMAINS *domains = domains_of(source);
   for (int d = 0; domains != nullptr && d < domains->count; d++) {
      if (domains->domains[d].material != element->material) continue;
      for (int i = 0; i < element->type->no_nodes; i++) {
         const _VARIABLE *term = find_variable(element->nodes[i]->potential, kind);
         if (term == nullptr) continue;
         for (int c = 0; c < 3; c++) J[c] -= scale * term->coefficient * node_gradients[i][c];
      }
   }
}

void regularization_current(_FIELD_SOURCE *source, _V_ELEMENT *element, double u, double v,
                            double w, double scale, double *J) {
   Jacobian_and_gradients(element, u, v, w, gradients);
   regularization_current_from_gradients(source, element, gradients, scale, J);
}
