// source/coil_load_vector.cpp
// The surface loop evaluates the source field once per Gauss point of
// every selected surface element; that is the cost of a COIL load vector.
// The direct-current mode hands over to its own coupling.
#include "source/coil_load_vector.h"

#include <vector>

#include "element/element_types.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "source/coil_kernels.h"
#include "source/coil_regularization.h"
#include "source/direct_current_coupling.h"
#include "source/external_field.h"
#include "source/source_fields.h"
#include "source/source_matrix.h"
#include "source/surface_point.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/ordered_parallel.h"

// Builds a coil's load vector in two steps and later uses stored load vectors to correct the
// inductance matrix. Surface integrals of the elements on the source's interface are computed
// separately and then scattered into q through the potential maps of edges and nodes. Unless the
// reduced scalar potential is on, the source's edge potentials are then filled in and their
// product with the source matrix is taken off q. The inductance correction combines the load
// vector of one source with the edge potentials of another, so it has an effect only once both are
// stored.
static const double mu0 = 1.2566370614359173e-6;

// The tangents tu and tv are used without normalising: b1 and b2 are the field's projections on
// them, and the area factor cancels against the one in the tangential basis. This is why no
// Jacobian appears beside the weight w. E, N and R are overwritten, not added to.
void surface_integration_of_external_field(const _EXTERNAL_FIELD *source,
                                           const _S_ELEMENT *element, int regularization,
                                           double *E, double *N, double *R) {
   const int no_nodes = element->type->no_nodes, no_edges = element->type->no_edges;
   for (int k = 0; k < no_edges; k++) E[k] = 0.0;
   // N and R are cleared even when their terms are switched off, so their first no_nodes entries
   // are defined in every mode.
   for (int j = 0; j < no_nodes; j++) N[j] = R[j] = 0.0;
   const GAUSSN *rule = *element->type->gauss;
   for (int g = 0; g < rule->no_points; g++) {
      _SURFACE_POINT p;
      evaluate_surface_point(element, rule->p[0][g], rule->p[1][g], &p);
      const double w = rule->w[g];
      double B[3];
      B_source_field_at_a_point(source, p.x, B);
      const double b1 = B[0] * p.tu[0] + B[1] * p.tu[1] + B[2] * p.tu[2];
      const double b2 = B[0] * p.tv[0] + B[1] * p.tv[1] + B[2] * p.tv[2];
      for (int k = 0; k < no_edges; k++) E[k] += w * (p.W[k][0] * b2 - p.W[k][1] * b1);
      if (regularization != 0)
         for (int j = 0; j < no_nodes; j++) R[j] += w * (p.dN[j][0] * b2 - p.dN[j][1] * b1);
      if (Potential_in_reduced_region != 0) {
         // The cross product of tu and tv already carries the area element, so the flux needs the
         // weight only.
         const double normal[3] = {p.tu[1] * p.tv[2] - p.tu[2] * p.tv[1],
                                   p.tu[2] * p.tv[0] - p.tu[0] * p.tv[2],
                                   p.tu[0] * p.tv[1] - p.tu[1] * p.tv[0]};
         const double flux = B[0] * normal[0] + B[1] * normal[1] + B[2] * normal[2];
         for (int j = 0; j < no_nodes; j++) N[j] += w * p.N[j] * flux;
      }
   }
   // The field routine delivers B, while the terms are defined with H. One division after the loop
   // replaces one per Gauss point.
   for (int k = 0; k < no_edges; k++) E[k] /= mu0;
   for (int j = 0; j < no_nodes; j++) N[j] /= mu0, R[j] /= mu0;
}

// Spreads a value over the unknowns of one kind, weighted by their coefficients. Unknowns count
// from 1: value 2 with coefficient -1 on unknown 5 takes 2 off q[4]. A missing map adds nothing.
static void add_terms_of_kind(const _POTENTIAL *map, int kind, double value, double *q) {
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == kind)
         q[map->variables[v].unknown - 1] += value * map->variables[v].coefficient;
}

static void add_surface_element(const _S_ELEMENT *element, const double *E, const double *N,
                                double *q) {
   for (int k = 0; k < element->type->no_edges; k++) {
      if (E[k] == 0.0 || element->edges == nullptr) continue;
      // The integral follows the element's local edge direction, the unknown that of the mesh
      // edge. Without the sign, neighbours that run along a shared edge in opposite directions
      // would add terms of inconsistent sign.
      const double sign = edge_direction(element, k) ? 1.0 : -1.0;
      add_terms_of_kind(element->edges[k]->potential, A_EDGE, sign * E[k], q);
   }
   if (Potential_in_reduced_region != 0)
      for (int j = 0; j < element->type->no_nodes; j++)
         add_terms_of_kind(element->nodes[j]->potential, OMEGA_NODE, N[j], q);
}

// One surface element's terms: edges, nodes, regularization nodes.
struct _SURFACE_TERMS {
   // Fixed arrays keep each element's result self-contained between computing and adding. Only the
   // first no_edges or no_nodes entries are filled.
   double E[MAX_SURFACE_EDGES], N[MAX_SURFACE_NODES], R[MAX_SURFACE_NODES];
};

// q[i] -= sum over row i of value x a_s[column - 1].
static void subtract_source_matrix_product(int n, const SOURCE_H_MATRIX *matrix,
                                           const double *a_s, double *q) {
   // With p_ksum starting 0, 2, row 0 reads entries 0 and 1; a column number of 3 there picks
   // a_s[2]. An empty row leaves q[i] as it was.
   for (int i = 0; i < n; i++) {
      double sum = 0.0;
      for (int p = matrix->p_ksum[i]; p < matrix->p_ksum[i + 1]; p++)
         sum += matrix->matrix[p] * a_s[matrix->p_index[p] - 1];
      q[i] -= sum;
   }
}

// q is cleared here, but regularization_rhs is only added to, so the caller must set its starting
// values. The direct-current branch gets neither the source matrix nor regularization_rhs.
void load_vector_by_external_field_source(int n, const _EXTERNAL_FIELD *source, double *q,
                                          const SOURCE_H_MATRIX *source_matrix, double *a_s,
                                          int *A_flags, double *regularization_rhs) {
   if (Direct_Current != 0) {
      load_vector_by_external_field_source_direct_current2(n, source, q, a_s, A_flags);
      return;
   }
   for (int i = 0; i < n; i++) q[i] = 0.0;
   const int regularization = cg_iteration->regularization;
   std::vector<const _S_ELEMENT *> selected;
   // The first node alone decides whether an element belongs to the source's region.
   for (int s = 0; s < no_s_elements; s++)
      if (s_elements[s].nodes[0]->int_code == source->potential_region)
         selected.push_back(&s_elements[s]);
   const _HELD_COIL_MESSAGES held;
   // The field at the Gauss points is the cost: computed on PARALLEL_NO
   // threads, added in element order, so q is that of one thread bit for bit.
   compute_in_parallel_take_in_order<_SURFACE_TERMS>(
       (int)selected.size(), no_parallel_calculation,
       [&](int i, _SURFACE_TERMS &t) {
          // Several elements may be in work at once, so this step writes to its own t only.
          surface_integration_of_external_field(source, selected[i], regularization, t.E, t.N, t.R);
       },
       [&](int i, const _SURFACE_TERMS &t) {
          // Neighbouring elements share unknowns, so q and regularization_rhs are updated only in
          // this ordered step.
          add_surface_element(selected[i], t.E, t.N, q);
          if (regularization != 0 && regularization_rhs != nullptr)
             regularization_load_vector(selected[i], t.R, regularization_rhs);
       });
   if (Potential_in_reduced_region != 0) return;
   // Must come before the product, which reads a_s. The potentials are filled even without a
   // source matrix.
   external_field_source_A_on_edges(source, a_s, A_flags);
   if (source_matrix != nullptr) subtract_source_matrix_product(n, source_matrix, a_s, q);
}

// ---- inductance correction --------------------------------------------------------------

static bool is_coil(const _FIELD_SOURCE *source) { return source->source_type == COIL_SOURCE; }

// x less the coupling of source i's load vector q_i with source j's edge
// potentials, through the first A_EDGE term of every interface edge that
// has no periodic partner.
static double corrected_entry(double x, const double *q_i, const double *a_s_j) {
   for (int k = 0; k < no_edges; k++) {
      const _EDGE *edge = &edges[k];
      if (edge->int_code == 0 || edge->potential == nullptr || edge->cyclic != nullptr) continue;
      const _VARIABLE *free_term = find_variable(edge->potential, A_EDGE);
      if (free_term == nullptr) continue;
      const _POTENTIAL *map = edge->potential;
      // Each source term takes off load times source potential times the free term's coefficient:
      // x = 10, load 2, potential 3 and coefficient 1 leave 4.
      for (int v = 0; v < map->no_variables; v++)
         if (map->variables[v].type == A_EDGE_SOURCE)
            x -= q_i[free_term->unknown - 1] * a_s_j[map->variables[v].unknown - 1] *
                 free_term->coefficient;
   }
   return x;
}

// Corrects the m x m matrix in place, addressed by the sources' own index. For m = 3, the pair of
// indices 0 and 2 changes entry 2 x 3 + 0 = 6; the mirrored entry 2 is not written.
void external_field_source_internal_inductance(int n, double *inductance) {
   double *q = real_allocate((unsigned long)n, "values in external_field_source_internal_inductance");
   const int m = field_sources.no_field_sources;
   for (int a = 0; a < m; a++) {
      const _FIELD_SOURCE *si = &field_sources.data[a];
      if (!is_coil(si)) continue;
      // A source without a stored load vector gets zeros, which also wipe the values left by the
      // previous source.
      if (si->load_vector != nullptr) expand_sparse_vector(si->load_vector, n, q);
      else for (int i = 0; i < n; i++) q[i] = 0.0;
      const _EXTERNAL_FIELD *fi = external_field_of(si);
      for (int b = 0; b < m; b++) {
         const _FIELD_SOURCE *sj = &field_sources.data[b];
         if (!is_coil(sj) || sj->index < si->index) continue;
         const _EXTERNAL_FIELD *fj = external_field_of(sj);
         // Sources of different regions, or a partner without edge potentials, keep their entry
         // unchanged.
         if (fj->potential_region != fi->potential_region || fj->A_source == nullptr) continue;
         double &entry = inductance[sj->index * m + si->index];
         entry = corrected_entry(entry, q, fj->A_source);
      }
   }
   FREE(&q, "values in external_field_source_internal_inductance");
}
