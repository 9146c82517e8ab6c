// source/conduction_solve.cpp
// One conduction solve: numbering, profile, assembly, ICCG at a hundredth
// of the field tolerance, unit conductance and scaling. The unit drive is a
// term of kind UNIT_POTENTIAL_NODE on every terminal node, all sharing the
// unknown U = N + 1, which is never a row: its couplings move to the load
// vector and its own energy to E0, so G = E0 - load . y is the power of the
// unit drive. A terminal may also be a cut of gap elements inside the
// conductor: the second side's nodes share the first side's unknowns and
// add the unit term, so the potential jumps by one across the cut.
#include "source/conduction_solve.h"

#include <cmath>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "settings/boundary_conditions.h"
#include "settings/solver_settings.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "source/coil_regularization.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {

// Gap surfaces carrying the terminal's number are left to the cut functions, which treat the two
// sides differently. First-side nodes keep their flags after a cut is numbered, so accepting gap
// surfaces here could drive them as well and lose the jump.
bool is_plain_terminal(const _S_ELEMENT *element, int terminal) {
   return element->property != S_IMPEDANCE && element->property != S_GAP &&
          element->property != S_THIN_CONDUCTOR && element->material_id == terminal;
}

// The entry is told from a solved term by its type UNIT_POTENTIAL_NODE; the coefficient 1.0 is the
// potential it stands for until scale_potentials turns it into volts.
void add_unit_entry(_NODE *node, int U) {
   node->potential = add_variable_to_potential(node->potential, U, 1.0, UNIT_POTENTIAL_NODE,
                                               nullptr);
}

// A gap element of the cut: on the terminal's surface material.
bool on_cut(const _GAP_ELEMENT &gap, int terminal) {
   const _S_ELEMENT *s = gap.s_element;
   return s != nullptr && s->property == S_GAP && s->material != nullptr &&
          s->material->id == terminal;
}

// The first side's nodes facing a conductor node of the second side get
// their unknowns first (a cut through the conductor has both sides).
int number_first_side_of_cut(const _CONDUCTION_DRIVE &drive, const unsigned char *flags) {
   int N = 0;
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT &gap = gap_elements[g];
      if (!on_cut(gap, drive.terminal) || gap.v_element1 == nullptr || gap.v_element2 == nullptr)
         continue;
      // The test is on the second side's node, but the unknown goes to the first side's. Flags are
      // not cleared here, so these nodes reach the general numbering loop of
      // define_unknowns_of_conductor again unless a terminal surface claims them first.
      for (int j = 0; j < gap.s_element->type->no_nodes; j++)
         if (flags[gap.nodes2[j] - nodes])
            N = define_unknowns_to_node(gap.nodes1[j], N, drive.kind);
   }
   return N;
}

void copy_term(const _NODE *from, _NODE *to, _VARIABLE_TYPE kind) {
   const _VARIABLE *term = find_variable(from->potential, kind);
   if (term == nullptr) return;
   // Taken by value, so that nothing here still points into a node map when
   // add_variable_to_potential changes one.
   const _VARIABLE copy = *term;
   to->potential = add_variable_to_potential(to->potential, copy.unknown, copy.coefficient,
                                             copy.type, nullptr);
}

// The second side takes the first side's value plus the unit drive; a cut
// on the conductor's rim (no first-side element) drives its nodes alone.
void drive_second_side_of_cut(const _CONDUCTION_DRIVE &drive, int U, unsigned char *flags) {
   // Must run after number_first_side_of_cut, because copy_term takes over the terms made there.
   // With both sides present a second-side node ends up with two terms, the shared unknown and the
   // unit entry, so its potential is y + 1 where the first side has y.
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT &gap = gap_elements[g];
      if (!on_cut(gap, drive.terminal)) continue;
      for (int j = 0; j < gap.s_element->type->no_nodes; j++) {
         if (gap.v_element1 != nullptr) {
            _NODE *second = gap.nodes2[j];
            if (!flags[second - nodes]) continue;
            if (gap.v_element2 != nullptr) copy_term(gap.nodes1[j], second, drive.kind);
            add_unit_entry(second, U);
            // Neighbouring gap elements share nodes; clearing the flag keeps a node from getting a
            // second unit entry, which would drive it at 2 instead of 1.
            flags[second - nodes] = 0;
         } else if (gap.v_element2 != nullptr) {
            _NODE *first = gap.nodes1[j];
            if (!flags[first - nodes]) continue;
            add_unit_entry(first, U);
            flags[first - nodes] = 0;
         }
      }
   }
}

// A held node simply gets no term, and assembly reads a missing term as zero potential. Terminal
// nodes have lost their flag before this test is reached, so on a node that is both, the drive
// wins.
bool held_at_zero(const _NODE *node) {
   return node->Bn0 || node->gap || (node->bnd && far_boundary_condition == 0);
}

// A node map can also hold terms of other kinds, such as another source's potentials; these must
// not enter this solve.
bool drive_term(const _VARIABLE &v, _VARIABLE_TYPE kind) {
   return v.type == kind || v.type == UNIT_POTENTIAL_NODE;
}

// The element's packed lower triangle, row by row.
void conduction_element_matrix(const _V_ELEMENT *element, const _CONDUCTION_DRIVE &drive,
                               double *Ke) {
   // Three cases: no callback means unit conductivity, a callback that returns a tensor uses it,
   // and a callback that returns null gives a zero matrix, so the element conducts nothing
   // although its nodes stay in the profile. Ke must be filled in that case too, since the caller
   // reuses one buffer for all elements.
   double volume = 0.0;
   const _LinearProperty *sigma =
       drive.conductivity != nullptr ? drive.conductivity(element) : nullptr;
   if (sigma != nullptr) grad_grad_matrix_tensor(element, sigma, Ke, &volume);
   else if (drive.conductivity == nullptr) grad_grad_matrix(element, Ke, &volume);
   else
      for (int k = 0; k < element->type->no_nodes * (element->type->no_nodes + 1) / 2; k++)
         Ke[k] = 0.0;
}

// Sorts one product by the types of its two terms: solved with solved goes to the matrix, solved
// with unit moves to the load with its sign changed, unit with unit adds to the drive energy. The
// factor f is left off the load, because a mixed pair belongs to one row and counts once there.
void scatter_pair(const _VARIABLE &B, const _VARIABLE &G, double k, double f,
                  _VARIABLE_TYPE kind, const _MATRIX_PROFILE *profile, double *values,
                  double *load, double *E0) {
   const double x = k * B.coefficient * G.coefficient;
   if (B.type == kind && G.type == kind)
      values[location_in_symmetric_matrix(B.unknown, G.unknown, profile->row_head_pointers,
                                          profile->index)] += x * f;
   else if (B.type == kind) load[B.unknown - 1] -= x;
   else if (G.type == kind) load[G.unknown - 1] -= x;
   else *E0 += x * f;
}

// Visits each unordered pair of terms once, using the packed triangle: i = 2, m = 1 reads Ke[2 * 3
// / 2 + 1] = Ke[4]. On the diagonal, m == i, the inner loop stops at b for the same reason.
void scatter_element(const _V_ELEMENT *element, const double *Ke, _VARIABLE_TYPE kind,
                     const _MATRIX_PROFILE *profile, double *values, double *load, double *E0) {
   const int n = element->type->no_nodes;
   for (int i = 0; i < n; i++) {
      const _POTENTIAL *P = element->nodes[i]->potential;
      if (P == nullptr) continue;
      for (int m = 0; m <= i; m++) {
         const _POTENTIAL *Q = element->nodes[m]->potential;
         if (Q == nullptr) continue;
         const double k = Ke[i * (i + 1) / 2 + m];
         for (int b = 0; b < P->no_variables; b++) {
            const _VARIABLE &B = P->variables[b];
            if (!drive_term(B, kind)) continue;
            const int last = m == i ? b + 1 : Q->no_variables;
            for (int g = 0; g < last; g++) {
               const _VARIABLE &G = Q->variables[g];
               if (!drive_term(G, kind)) continue;
               // Two different terms with one unknown stand for both mirror entries, which fall on
               // the same place, so they count twice. Take a two-node element with Ke = 2, -2, 2
               // and both nodes at the unit drive: E0 gets 2 - 4 + 2 = 0, as a uniform potential
               // must give; without the doubling 2 would remain.
               const bool twin = B.unknown == G.unknown && !(m == i && g == b);
               scatter_pair(B, G, k, twin ? 2.0 : 1.0, kind, profile, values, load, E0);
            }
         }
      }
   }
}

// The field solver's cg_iteration is only read, so its own settings stay as they were. A field
// tolerance of 1e-5 gives 1e-7 here. The caller frees the record.
_CG_ITERATION *conduction_solver_settings() {
   _CG_ITERATION *cg = static_cast<_CG_ITERATION *>(CALLOC(1, sizeof(_CG_ITERATION), "cg"));
   cg->iccg_conv = 0.01 * cg_iteration->iccg_conv;
   cg->accel_factor = 1.0;
   cg->div_factor = 10.0;
   cg->div_iterations = 10;
   cg->solver = 0;
   cg->scaling = cg_iteration->scaling;
   cg->update_lhs_norm = 1;
   return cg;
}

// Solves K y = load; y: N values, zero when N is 0.
void solve_conduction_system(int N, _MATRIX_PROFILE *profile, double *values, const double *load,
                             double *y) {
   // Happens when every conductor node is driven or held. The function takes over profile and
   // values on this path as well, so the caller must not touch them afterwards; y is left
   // unwritten.
   if (N == 0) {
      free_matrix_profile(&profile);
      FREE(&values, "h_matrix");
      return;
   }
   _SPARSE_MATRIX *matrix = create_sparse_matrix_for_regularization(N, profile->no_entries);
   set_numbers_elements_in_rows_without_diagonal(profile);
   matrix->profile = profile;
   matrix->matrix_lower = values;
   _SYSTEM_EQUATION *equation = create_system_equation_for_regularization(matrix);
   _CG_ITERATION    *cg = conduction_solver_settings();
   for (int k = 0; k < N; k++) equation->RHS[k] = load[k], equation->solution[k] = 0.0;
   sparse_matrix_solver(matrix, equation->RHS, equation->solution, equation, cg, nullptr);
   for (int k = 0; k < N; k++) y[k] = equation->solution[k];
   FREE(&cg, "cg");
   // Detaches the matrix before the equation is freed, because the matrix is released by its own
   // call below.
   equation->t_matrix = nullptr;
   system_equation_free(&equation);
   free_sparse_matrix(&matrix);
}

// Turns the coefficients from multipliers of unknowns into potentials, so it may run once per
// solve and needs each node listed once. With y = 0.5 and s = 5, a solved term becomes 2.5 and a
// unit entry 5; a second-side node of a cut holds both and sums to 7.5.
void scale_potentials(const _VOLUME_DOMAIN *domain, _VARIABLE_TYPE kind, const double *y,
                      double s) {
   for (int k = 0; k < domain->nodes->no_nodes; k++) {
      _POTENTIAL *map = domain->nodes->nodes[k]->potential;
      for (int v = 0; map != nullptr && v < map->no_variables; v++) {
         _VARIABLE &term = map->variables[v];
         if (term.type == UNIT_POTENTIAL_NODE) term.type = kind, term.coefficient = s;
         else if (term.type == kind) term.coefficient *= y[term.unknown - 1] * s;
      }
   }
}

// The inner arrays go before the lists that point to them. The nodes and elements themselves are
// not freed, nor is the domain.
void free_domain_lists(_VOLUME_DOMAIN *domain) {
   if (domain->nodes != nullptr) FREE(&domain->nodes->nodes, " domain->nodes->nodes");
   FREE(&domain->nodes, "part->nodes");
   if (domain->v_elements != nullptr)
      FREE(&domain->v_elements->elements, "domain->v_elements->elements");
   FREE(&domain->v_elements, "part->v_elements");
}

[[noreturn]] void stop_without_path(const _CONDUCTION_DRIVE &drive) {
   error_message(" *** Error in %s( %d-th series, %d-th part): no conducting path from surface %d\n",
                 drive.source_name, drive.series_no, drive.part_no, drive.terminal);
   EXIT(1);
}

}   // namespace

// Summing matters at a cut, where a node has two terms of the kind after scaling. A null map or a
// node without such a term gives 0, the value of a held node.
double node_potential_of_kind(const _POTENTIAL *map, _VARIABLE_TYPE kind) {
   double phi = 0.0;
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == kind) phi += map->variables[v].coefficient;
   return phi;
}

// A flag of 1 marks a conductor node still waiting for its role, indexed by its position in the
// global node array. The order decides conflicts: cut first, then plain terminal surfaces, then
// the free nodes.
int define_unknowns_of_conductor(_VOLUME_DOMAIN *domain, const _CONDUCTION_DRIVE &drive) {
   unsigned char *flags =
       static_cast<unsigned char *>(CALLOC((size_t)no_nodes + 1, 1, "node_flags"));
   for (int k = 0; k < domain->nodes->no_nodes; k++) flags[domain->nodes->nodes[k] - nodes] = 1;
   int       N = number_first_side_of_cut(drive, flags);
   // Fixed before the remaining nodes are numbered, so a later unknown can carry the same number.
   // Code that handles these terms must therefore tell them apart by type, not by number.
   const int U = N + 1;
   drive_second_side_of_cut(drive, U, flags);
   for (int s = 0; s < no_input_s_elements; s++) {
      const _S_ELEMENT *element = &input_s_elements[s];
      if (!is_plain_terminal(element, drive.terminal)) continue;
      for (int i = 0; i < element->type->no_nodes; i++) {
         _NODE *node = element->nodes[i];
         if (!flags[node - nodes]) continue;
         add_unit_entry(node, U);
         flags[node - nodes] = 0;
      }
   }
   for (int k = 0; k < domain->nodes->no_nodes; k++) {
      _NODE *node = domain->nodes->nodes[k];
      if (!flags[node - nodes] || held_at_zero(node)) continue;
      N = define_unknowns_to_node(node, N, drive.kind);
      flags[node - nodes] = 0;
   }
   FREE(&flags, "node_flags");
   return N;
}

// Collects terms of the given kind alone, so unit entries get no place in the matrix. It needs the
// finished numbering, and assembly must use the same kind and domain, since scatter_pair looks up
// its places in this profile.
_MATRIX_PROFILE *matrix_profile_for_conductor(int N, const _VOLUME_DOMAIN *domain,
                                              _VARIABLE_TYPE kind) {
   _MATRIX_PROFILE *profile = create_matrix_profile(N);
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   _PROFILE_ROWS      *rows = create_profile_rows(N);
   _CONNECTION_VECTOR *vector = create_connection_vector(27);
   for (int e = 0; e < domain->v_elements->no_v_elements; e++) {
      const _V_ELEMENT *element = domain->v_elements->elements[e];
      reset_connection(vector);
      for (int i = 0; i < element->type->no_nodes; i++)
         add_connection(element->nodes[i]->potential, kind, vector);
      symmetric_put_numbers_in_list(vector, rows);
   }
   set_profile_index(profile, rows);
   free_connection_vector(&vector);
   free_profile_rows(&rows);
   return profile;
}

double *assemble_conduction_matrix(const _VOLUME_DOMAIN *domain, const _MATRIX_PROFILE *profile,
                                   const _CONDUCTION_DRIVE &drive, double *load,
                                   double *drive_energy) {
   // The extra entry keeps the allocation from being empty when there are no unknowns.
   double *values = real_allocate((unsigned long)profile->no_entries + 1, "h_matrix");
   for (int k = 0; k < profile->no_rows; k++) load[k] = 0.0;
   *drive_energy = 0.0;
   double Ke[MAX_V_ELEMENT_NODES * (MAX_V_ELEMENT_NODES + 1) / 2];
   for (int e = 0; e < domain->v_elements->no_v_elements; e++) {
      const _V_ELEMENT *element = domain->v_elements->elements[e];
      conduction_element_matrix(element, drive, Ke);
      scatter_element(element, Ke, drive.kind, profile, values, load, drive_energy);
   }
   return values;
}

// The numbering must come first, as the profile, the load length and the assembly all rest on its
// N and node terms. The domain's lists are gone on return, while the scaled potentials stay in the
// node maps.
double solve_conduction_of_domain(_VOLUME_DOMAIN *domain, const _CONDUCTION_DRIVE &drive) {
   const int        N = define_unknowns_of_conductor(domain, drive);
   _MATRIX_PROFILE *profile = matrix_profile_for_conductor(N, domain, drive.kind);
   double          *load = real_allocate((unsigned long)N + 1, "load_vector");
   double           E0 = 0.0;
   double          *values = assemble_conduction_matrix(domain, profile, drive, load, &E0);
   double          *y = real_allocate((unsigned long)N + 1, "solution");
   solve_conduction_system(N, profile, values, load, y);
   // Two bars of 2 S in series, driven at one end and held at the other, give K = 4, load = 2, y =
   // 0.5 and E0 = 2, so G = 2 - 2 * 0.5 = 1 S. The check below is written as a negated comparison
   // so that a NaN, or E0 = 0, also stops the run.
   double G = E0;
   for (int k = 0; k < N; k++) G -= load[k] * y[k];
   // A floating conductor (nothing held at zero) or a terminal naming
   // nothing leaves G at round-off size against the drive's own energy.
   if (!(G > 1e-9 * E0) || !std::isfinite(G)) stop_without_path(drive);
   // Power at unit drive equals the current at unit drive, so the factor CURRENT / G is the
   // terminal potential: 5 A through 1 S puts the terminal at 5 V.
   scale_potentials(domain, drive.kind, y, drive.current / G);
   FREE(&y, "solution");
   FREE(&load, "load_vector");
   free_domain_lists(domain);
   return G;
}
