// source/coil_regularization.cpp
// K is the surface stiffness of grad_s N_i . grad_s N_j over every boundary
// and interface surface element, C the coupling of grad_s N_i with the
// tangential edge functions. A node on a Bn0 plane, or on the outer
// boundary without a far-boundary condition, keeps phi = 0 and gets no
// unknown. K is scaled and factorised at its first solve after reading and
// reused for every later COIL load vector of that record.
#include "source/coil_regularization.h"

#include <cstdint>
#include <cmath>
#include <cstdio>

#include "element/element_types.h"
#include "io/file_type.h"
#include "matrix/element_scatter.h"
#include "matrix/floating_sets.h"
#include "matrix/matrix_files.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "source/source_matrix.h"
#include "source/surface_point.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

// Builds, stores and applies a surface potential that corrects coil load vectors. The building
// pass numbers the surface nodes, assembles K and C, and writes them to a file, which also
// releases the work record. A later read restores the matrices and adds the solver objects that
// the building pass doesn't create. For each load vector, the node terms gathered from the surface
// elements form the right-hand side, K is solved for the potential, and C times that potential is
// taken off the load. Gathering and output find their unknowns through the REGULARIZATION_NODE
// terms in the node maps, so these must stay until both are finished.
_REGULARIZATION_WORK *external_field_regularization_work = nullptr;

static int step_no = 0;   // steps appended to "regularization" by this process

static const char regularization_file_name[] = "regularization";
// The offset is added to surface element numbers both in the element list and in the result steps,
// so that the two match: element 7 appears as 1000007 in each.
enum { SURFACE_ELEMENT_OFFSET = 1000000, SURFACE_PROPERTY = 10000 };

// Any non-zero setting adds the regularization terms to the right-hand side; only the value 2 also
// writes the file.
static bool writes_diagnostic_file() { return cg_iteration->regularization == 2; }

static bool keeps_zero_potential(const _NODE *node) {
   return node->Bn0 || (node->bnd && far_boundary_condition == 0);
}

static _POTENTIAL *edge_map(const _S_ELEMENT *element, int k) {
   return element->edges != nullptr ? element->edges[k]->potential : nullptr;
}

// ---- records ---------------------------------------------------------------------------

_SPARSE_MATRIX *create_sparse_matrix_for_regularization(int rows, int entries) {
   // Prepares the record and its work arrays, but no profile and no values: both pointers stay
   // null from CALLOC until calculate_regularization_matrices attaches them.
   _SPARSE_MATRIX *m =
       static_cast<_SPARSE_MATRIX *>(CALLOC(1, sizeof(_SPARSE_MATRIX), "sparse_matrix"));
   m->no_unknowns = rows;
   m->no_nonzeros = m->allocated_nonzeros = entries;
   m->asymmetric = 0;
   m->scaling = cg_iteration->scaling != 0 ? 1 : 0;
   m->renumbering_mode = 0;
   m->scaled = m->preconditioned = 0;
   // Together with the cleared scaled and preconditioned flags, this marks the scaling and
   // factorisation as still to be done.
   m->factorize = 1;
   m->status_flag = 1, m->renumbered = 1, m->profile_changed = 0;
   m->D = real_allocate((unsigned long)rows, "sparse_matrix->D");
   m->L = real_allocate((unsigned long)entries, "sparse_matrix->L");
   m->Diag = real_allocate((unsigned long)rows, "sparse_matrix->Diag");
   return m;
}

// The equation only refers to the matrix. The work record holds it as well, which is why the
// release routine separates the two first.
_SYSTEM_EQUATION *create_system_equation_for_regularization(_SPARSE_MATRIX *matrix) {
   _SYSTEM_EQUATION *e =
       static_cast<_SYSTEM_EQUATION *>(CALLOC(1, sizeof(_SYSTEM_EQUATION), "system_equation"));
   e->no_unknowns = matrix->no_unknowns;
   e->no_nonzeros = matrix->no_nonzeros;
   e->solver_type = 0;
   e->t_matrix = matrix;
   e->solution = real_allocate((unsigned long)e->no_unknowns, "system_equation->solution");
   e->RHS = real_allocate((unsigned long)e->no_unknowns, "system_equation->RHS");
   system_equation_work_allocate(e);
   return e;
}

// The tolerance is relative to that of the main solver: a factor of 0.1 with a main value of 1e-6
// gives 1e-7, and 1.0 keeps it unchanged. Settings not named here are zero from CALLOC. The record
// is released with the work record that holds it.
_CG_ITERATION *create_regularization_solver_settings(double tolerance_factor) {
   _CG_ITERATION *cg =
       static_cast<_CG_ITERATION *>(CALLOC(1, sizeof(_CG_ITERATION), "cg_for_regularization"));
   cg->iccg_conv = tolerance_factor * cg_iteration->iccg_conv;
   cg->accel_factor = 1.0;
   cg->accel_fixed = 0;
   cg->div_factor = 10.0;
   cg->div_iterations = 10;
   cg->solver = 0;
   cg->update_lhs_norm = 1;
   return cg;
}

// Also accepts a record from the building pass, which has no system equation, and does nothing for
// a null one. The potential gets no release of its own, since it is only a second pointer to the
// equation's solution.
void free_regularization_matrices(_REGULARIZATION_WORK **work) {
   _REGULARIZATION_WORK *w = *work;
   if (w == nullptr) return;
   free_sparse_matrix(&w->node_to_node_matrix);
   // The matrix is already gone at this point. Clearing the pointer keeps system_equation_free
   // from reaching it again.
   if (w->system_equation != nullptr) w->system_equation->t_matrix = nullptr;
   system_equation_free(&w->system_equation);
   free_matrix_profile(&w->node_to_edge_profile);
   FREE(&w->node_to_edge_matrix, "node_to_edge_matrix");
   FREE(&w->cg_for_regularization, "cg_for_regularization");
   FREE(work, "REGULARIZATION_WORK");
}

// ---- building ---------------------------------------------------------------------------

static int number_surface_nodes() {
   // The running count passes through every call, and its last value is the size of K. Nodes
   // shared by several elements are met more than once. Held nodes are passed over and get no
   // term, so node_term_value later returns 0 for them, which is the potential they are held at.
   int counter = 0;
   for (int s = 0; s < no_s_elements; s++) {
      const _S_ELEMENT *element = &s_elements[s];
      for (int i = 0; i < element->type->no_nodes; i++) {
         _NODE *node = element->nodes[i];
         if (keeps_zero_potential(node)) continue;
         counter = define_unknowns_to_node(node, counter, REGULARIZATION_NODE);
      }
   }
   return counter;
}

static void collect_node_unknowns(const _S_ELEMENT *element, _CONNECTION_VECTOR *vector) {
   // One vector serves all elements, so the unknowns of the previous element must be cleared
   // first.
   reset_connection(vector);
   for (int i = 0; i < element->type->no_nodes; i++)
      add_connection(element->nodes[i]->potential, REGULARIZATION_NODE, vector);
}

// Two unknowns are coupled in K when some surface element contains both. The numbering has to be
// finished before this, because the unknowns are read from the node maps.
static _MATRIX_PROFILE *node_to_node_profile(int m) {
   _MATRIX_PROFILE *profile = create_matrix_profile(m);
   // The rows must include the diagonal, as the packed element matrices scattered into them do.
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   _PROFILE_ROWS *rows = create_profile_rows(m);
   _CONNECTION_VECTOR *nodes_of = create_connection_vector(MAX_SURFACE_NODES);
   for (int s = 0; s < no_s_elements; s++) {
      collect_node_unknowns(&s_elements[s], nodes_of);
      symmetric_put_numbers_in_list(nodes_of, rows);
   }
   set_profile_index(profile, rows);
   free_connection_vector(&nodes_of);
   free_profile_rows(&rows);
   return profile;
}

// Rows are the n unknowns of the main system, columns the regularization unknowns. A row whose
// unknown lies on no surface edge stays empty, and the later correction leaves its load alone.
static _MATRIX_PROFILE *node_to_edge_profile(int n) {
   _MATRIX_PROFILE *profile = create_matrix_profile(n);
   profile->storage_kind = PROFILE_LOWER_WITHOUT_DIAGONAL;
   _PROFILE_ROWS *rows = create_profile_rows(n);
   _CONNECTION_VECTOR *edges_of = create_connection_vector(MAX_SURFACE_EDGES);
   _CONNECTION_VECTOR *nodes_of = create_connection_vector(MAX_SURFACE_NODES);
   for (int s = 0; s < no_s_elements; s++) {
      const _S_ELEMENT *element = &s_elements[s];
      reset_connection(edges_of);
      for (int k = 0; k < element->type->no_edges; k++)
         add_connection(edge_map(element, k), A_EDGE, edges_of);
      collect_node_unknowns(element, nodes_of);
      put_numbers_in_list(edges_of, nodes_of, rows);
   }
   set_profile_index(profile, rows);
   free_connection_vector(&edges_of);
   free_connection_vector(&nodes_of);
   free_profile_rows(&rows);
   return profile;
}

// K_e packed by rows (row i: columns 0..i) and C_e edge-major (k * N + i).
static void regularization_element_matrices(const _S_ELEMENT *element, double *Ke, double *Ce) {
   // With three nodes, Ke has 6 entries and the pair i = 2, j = 1 lies at 2 x 3 / 2 + 1 = 4; in
   // Ce, edge 1 and node 2 lie at 1 x 3 + 2 = 5. Both arrays are cleared first because the caller
   // reuses them for every element.
   const int N = element->type->no_nodes, E = element->type->no_edges;
   for (int k = 0; k < N * (N + 1) / 2; k++) Ke[k] = 0.0;
   for (int k = 0; k < E * N; k++) Ce[k] = 0.0;
   const GAUSSN *rule = *element->type->gauss;
   for (int q = 0; q < rule->no_points; q++) {
      _SURFACE_POINT p;
      evaluate_surface_point(element, rule->p[0][q], rule->p[1][q], &p);
      // The node and edge vectors come without their division by J. Two such factors in each
      // product against one J from the area element leave 1 / J.
      const double weight = rule->w[q] / p.J;
      double g[MAX_SURFACE_NODES][3];
      // The vectors are surface gradients turned about the normal. Turning both factors by the
      // same angle keeps their dot product, so K is still the stiffness of the gradients. They are
      // computed once per Gauss point and serve both matrices.
      for (int i = 0; i < N; i++) surface_node_vector(&p, i, g[i]);
      for (int i = 0; i < N; i++)
         for (int j = 0; j <= i; j++)
            Ke[i * (i + 1) / 2 + j] +=
                weight * (g[i][0] * g[j][0] + g[i][1] * g[j][1] + g[i][2] * g[j][2]);
      for (int k = 0; k < E; k++) {
         double e[3];
         surface_edge_vector(&p, k, e);
         for (int i = 0; i < N; i++)
            Ce[k * N + i] += weight * (e[0] * g[i][0] + e[1] * g[i][1] + e[2] * g[i][2]);
      }
   }
}

// Adds one element's matrices to K and C, whose profiles must already contain every position
// addressed here. Only C depends on edge directions; node terms have none.
static void scatter_regularization_element(const _S_ELEMENT *element, const double *Ke,
                                           const double *Ce, const _MATRIX_PROFILE *K_profile,
                                           double *K, const _MATRIX_PROFILE *C_profile, double *C) {
   const int N = element->type->no_nodes, E = element->type->no_edges;
   _POTENTIAL *node_maps[MAX_SURFACE_NODES];
   for (int i = 0; i < N; i++) node_maps[i] = element->nodes[i]->potential;
   add_element_matrix_to_system_matrix(Ke, K, K_profile->row_head_pointers, K_profile->index,
                                       nullptr, node_maps, 0, 0, N, A_EDGE, REGULARIZATION_NODE);
   for (int k = 0; k < E; k++) {
      const _POTENTIAL *edge = edge_map(element, k);
      // An edge without a potential map has no row in C.
      if (edge == nullptr) continue;
      // The sign applies to the whole row k of Ce, and load_vector_by_external_field_source treats
      // its edge terms in the same way. The two must agree, since C times the potential is taken
      // off that load: a value of 0.5 on a reversed edge enters C as -0.5.
      const double sign = edge_direction(element, k) ? 1.0 : -1.0;
      for (int i = 0; i < N; i++)
         if (node_maps[i] != nullptr)
            add_element_to_system_matrix(sign * Ce[k * N + i], C, C_profile->row_head_pointers,
                                         C_profile->index, edge, node_maps[i], A_EDGE,
                                         REGULARIZATION_NODE);
   }
}

// A failed open ends the run through EXIT, so callers use the stream without testing it.
static FILE *open_diagnostic_file(const char *mode) {
   FILE *file = fopen(regularization_file_name, mode);
   if (file == nullptr) {
      error_message("****  file %s cannot be opened **** \n", regularization_file_name);
      EXIT(1);
   }
   return file;
}

// Returns the caller's buffer so that the call can stand as an argument. The buffer needs room for
// all nodes of the element.
static int *node_numbers(const _S_ELEMENT *element, int *numbers) {
   for (int i = 0; i < element->type->no_nodes; i++) numbers[i] = element->nodes[i]->number;
   return numbers;
}

static void write_surface_list() {
   // Mode "w" discards an earlier file. The result steps are appended later, so the list has to be
   // written before the first of them.
   FILE *file = open_diagnostic_file("w");
   output_file_type.write_file_header(file, 0);
   output_file_type.write_v_element_header(file);
   int numbers[MAX_SURFACE_NODES];
   for (int s = 0; s < no_s_elements; s++)
      output_file_type.write_s_element(file, s_elements[s].number + SURFACE_ELEMENT_OFFSET,
                                       s_elements[s].type, node_numbers(&s_elements[s], numbers),
                                       SURFACE_PROPERTY);
   output_file_type.write_terminator(file);
   fclose(file);
}

// Here n is the number of unknowns of the main system and becomes the row count of C. The result
// is meant for write_regularization_matrices; it can't be solved with yet, because the system
// equation and solver settings are created on reading.
_REGULARIZATION_WORK *calculate_regularization_matrices(int n) {
   _REGULARIZATION_WORK *work = static_cast<_REGULARIZATION_WORK *>(
       CALLOC(1, sizeof(_REGULARIZATION_WORK), "REGULARIZATION_WORK"));
   // Numbering comes first: it puts the unknowns into the node maps from which both profiles and
   // the scattering take their row and column numbers.
   const int m = work->no_regularization_unknowns = number_surface_nodes();
   _MATRIX_PROFILE *K_profile = node_to_node_profile(m);
   _MATRIX_PROFILE *C_profile = node_to_edge_profile(n);
   double *K = real_allocate((unsigned long)K_profile->no_entries, "node_to_node_matrixn");
   double *C = real_allocate((unsigned long)C_profile->no_entries, "node_to_edge_matrix");
   // 45 doubles hold a packed triangle of up to nine nodes, 9 x 10 / 2, and 108 hold twelve edges
   // times nine nodes. A larger surface element type would need both counts raised.
   double *Ke = real_allocate(45, "node_to_node_element_matrix");
   double *Ce = real_allocate(108, "node_to_edge_element_matrix");
   for (int s = 0; s < no_s_elements; s++) {
      regularization_element_matrices(&s_elements[s], Ke, Ce);
      scatter_regularization_element(&s_elements[s], Ke, Ce, K_profile, K, C_profile, C);
   }
   FREE(&Ke, "node_to_node_element_matrix");
   FREE(&Ce, "node_to_edge_element_matrix");
   _SPARSE_MATRIX *matrix = create_sparse_matrix_for_regularization(m, K_profile->no_entries);
   set_numbers_elements_in_rows_without_diagonal(K_profile);
   // From here on the profile and the values of K are reached through the matrix only, and they
   // are released with it.
   matrix->profile = K_profile;
   matrix->matrix_lower = K;
   work->node_to_node_matrix = matrix;
   work->node_to_edge_profile = C_profile;
   work->node_to_edge_matrix = C;
   if (writes_diagnostic_file()) write_surface_list();
   return work;
}

// ---- the file records --------------------------------------------------------------------

void write_regularization_matrices(_FFILE *file, _REGULARIZATION_WORK **work) {
   // Order in the file: K, the profile of C, the values of C. read_regularization_matrices relies
   // on the same order, so a change here needs its counterpart there.
   const _REGULARIZATION_WORK *w = *work;
   write_sparse_matrix(file, w->node_to_node_matrix);
   write_matrix_profile(file, w->node_to_edge_profile);
   blocked_write(w->node_to_edge_matrix, sizeof(double),
                 (unsigned long)w->node_to_edge_profile->no_entries, file);
   // The record is gone after writing, so the caller can't go on to solve with it.
   free_regularization_matrices(work);
}

// Counts are stored as 32-bit integers. Zero is accepted, for instance for a coupling without
// entries; a negative count stops the run before it can become a huge unsigned size.
static int read_count(_FFILE *file, const char *item) {
   int32_t value = 0;
   read_checked(&value, sizeof value, 1, file, item);
   if (value < 0) stop_damaged_item(file, item, "negative");
   return value;
}

// Keeps an array that came with the matrix and allocates only a missing one, so nothing read is
// lost or leaked.
static double *allocate_if_absent(double *values, unsigned long count, const char *label) {
   return values != nullptr ? values : real_allocate(count, label);
}

static _SPARSE_MATRIX *read_node_to_node_matrix(_FFILE *file) {
   _SPARSE_MATRIX *K = read_sparse_matrix(file, nullptr);
   if (K->asymmetric != 0) stop_damaged_item(file, "regularization matrix", "not symmetric");
   // The sizes are taken from the profile just read, so they agree with the arrays that the solver
   // walks through.
   K->no_unknowns = K->profile->no_rows;
   K->no_nonzeros = K->profile->no_entries;
   // The storage kind is set anew here, and before the row counts without diagonal are formed.
   K->profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   set_numbers_elements_in_rows_without_diagonal(K->profile);
   const unsigned long m = (unsigned long)K->no_unknowns, nnz = (unsigned long)K->no_nonzeros;
   K->D = allocate_if_absent(K->D, m, "node_to_node_matrix->D");
   K->L = allocate_if_absent(K->L, nnz, "node_to_node_matrix->L");
   K->Diag = allocate_if_absent(K->Diag, m, "node_to_node_matrix->Diag");
   return K;
}

// Restores what the building pass wrote and completes it for solving. The number of regularization
// unknowns comes from K itself, so the node maps must carry the same numbering when right-hand
// sides are gathered.
_REGULARIZATION_WORK *read_regularization_matrices(_FFILE *file, int n) {
   _REGULARIZATION_WORK *work = static_cast<_REGULARIZATION_WORK *>(
       CALLOC(1, sizeof(_REGULARIZATION_WORK), "REGULARIZATION_WORK"));
   _SPARSE_MATRIX *K = work->node_to_node_matrix = read_node_to_node_matrix(file);
   const int m = work->no_regularization_unknowns = K->no_unknowns;
   // Each row of C corrects one entry of the load vector, so a file made for another number of
   // unknowns can't be used.
   if (read_count(file, "regularization coupling rows") != n)
      stop_damaged_item(file, "regularization coupling rows", "differ from the unknowns");
   const int c = read_count(file, "regularization coupling entries");
   _MATRIX_PROFILE *C_profile = work->node_to_edge_profile = create_matrix_profile(n);
   C_profile->storage_kind = PROFILE_LOWER_WITHOUT_DIAGONAL;
   C_profile->no_entries = c;
   // Column numbers count from 1 to m, because the correction uses them, less one, to index the
   // potential.
   read_general_profile_arrays(file, n, c, m, &C_profile->row_head_pointers, &C_profile->index,
                               "regularization coupling profile");
   // The bytes left are checked before the allocation, so a damaged count stops here and not in a
   // huge request for memory.
   require_bytes_left(file, sizeof(double), (unsigned long)c, "regularization coupling values");
   work->node_to_edge_matrix = real_allocate((unsigned long)c, "n_e_matrix");
   read_checked(work->node_to_edge_matrix, sizeof(double), (unsigned long)c, file,
                "regularization coupling values");
   work->system_equation = create_system_equation_for_regularization(K);
   work->cg_for_regularization = create_regularization_solver_settings(1.0);
   return work;
}

// ---- right-hand side and solve ------------------------------------------------------------

void add_to_node_terms(_NODE *const *nodes, int no_nodes, const double *node_values,
                       _VARIABLE_TYPE kind, double *rhs) {
   // The transpose of node_term_value. A node value of 3 on a map with unknowns 4 and 7, each with
   // coefficient 0.5, adds 1.5 to rhs[3] and to rhs[6]. Nodes without a map, or without a term of
   // this kind, add nothing.
   for (int i = 0; i < no_nodes; i++) {
      const _POTENTIAL *map = nodes[i]->potential;
      for (int v = 0; map != nullptr && v < map->no_variables; v++)
         if (map->variables[v].type == kind)
            rhs[map->variables[v].unknown - 1] += node_values[i] * map->variables[v].coefficient;
   }
}

void regularization_load_vector(const _S_ELEMENT *element, const double *node_values,
                                double *rhs) {
   add_to_node_terms(element->nodes, element->type->no_nodes, node_values, REGULARIZATION_NODE,
                     rhs);
}

// Interpolates a node's value from its terms: with unknowns 4 and 7 at coefficient 0.5 each,
// phi[3] = 2 and phi[6] = 4 give 3. Without a matching term the result is 0, the value of a held
// node.
double node_term_value(const _NODE *node, _VARIABLE_TYPE kind, const double *phi) {
   const _POTENTIAL *map = node->potential;
   double            value = 0.0;
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == kind)
         value += map->variables[v].coefficient * phi[map->variables[v].unknown - 1];
   return value;
}

static double node_potential(const _NODE *node, const double *phi) {
   return node_term_value(node, REGULARIZATION_NODE, phi);
}

// F = -sum phi_i g_i / J at the element's centre: minus the surface
// gradient of phi turned about the normal.
static void surface_field_at_center(const _S_ELEMENT *element, const double *phi, double F[4]) {
   _SURFACE_POINT p;
   evaluate_surface_point(element, element->type->center[0], element->type->center[1], &p);
   F[0] = F[1] = F[2] = 0.0;
   for (int i = 0; i < p.no_nodes; i++) {
      const double value = node_potential(element->nodes[i], phi);
      double g[3];
      surface_node_vector(&p, i, g);
      for (int c = 0; c < 3; c++) F[c] -= value * g[c] / p.J;
   }
   // The fourth component is the magnitude: (3, 0, 4) gives 5.
   F[3] = std::sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]);
}

static void append_diagnostic_step(const double *phi) {
   FILE *file = open_diagnostic_file("a");
   // The step number rises with every call and also serves as the time, so successive load vectors
   // appear as successive steps.
   step_no++;
   const double time = step_no;
   int node_entries = 0;
   // Nodes are counted once per element, not once per mesh node: two four-node elements give 8
   // even if they share an edge. The potential loop below writes the same number of rows.
   for (int s = 0; s < no_s_elements; s++) node_entries += s_elements[s].type->no_nodes;
   output_file_type.set_stored_area(no_s_elements, 4, node_entries, 1, post_file_out.ELEM_OUT,
                                    post_file_out.NODE_OUT);
   output_file_type.write_step(file, step_no, 15, time);
   output_file_type.write_eval_header(file, step_no, 16, time, "REGULARIZATION - FIELDS", 4);
   for (int s = 0; s < no_s_elements; s++) {
      double F[4];
      surface_field_at_center(&s_elements[s], phi, F);
      output_file_type.write_eval_data(file, s_elements[s].number + SURFACE_ELEMENT_OFFSET, 4, F,
                                       s_elements[s].type->no_nodes);
   }
   output_file_type.write_terminator2(file);
   output_file_type.write_nval_header(file, step_no, 15, time, "REGULARIZATION - POT", 1);
   for (int s = 0; s < no_s_elements; s++)
      for (int i = 0; i < s_elements[s].type->no_nodes; i++) {
         // A node shared by several elements is written again for each, with the same value every
         // time.
         double value = node_potential(s_elements[s].nodes[i], phi);
         output_file_type.write_nval_data(file, s_elements[s].nodes[i]->number, 1, &value);
      }
   output_file_type.write_terminator2(file);
   output_file_type.post_data_output(file, step_no, "REG", 160, 0, time);
   fclose(file);
}

// Solves K for one right-hand side and leaves the result in work->potential. rhs is changed on the
// way, so it can't serve for a second solve. The work record must come from
// read_regularization_matrices, which supplies the equation and the settings.
void solve_regularization(double *rhs, _REGULARIZATION_WORK *work) {
   _SYSTEM_EQUATION *equation = work->system_equation;
   const int m = work->no_regularization_unknowns;
   // Starting from zero keeps the result independent of the source solved before.
   for (int i = 0; i < m; i++) equation->solution[i] = 0.0;
   FILE *listing = listing_stream();
   if (listing != nullptr) fputs("--- Calculation of regularization potential -----\n", listing);
   if (m > 0) {   // an empty system has nothing to iterate
      // A surface or conductor that touches no held node floats: K is
      // singular there, and the right-hand side, a small difference of large
      // element terms, keeps a rounding component along the constant that
      // the solve would amplify.
      remove_floating_set_means(work->node_to_node_matrix, rhs);
      sparse_matrix_solver(work->node_to_node_matrix, rhs, equation->solution, equation,
                           work->cg_for_regularization, nullptr);
   }
   if (listing != nullptr) {
      fputs("\n", listing);
      fflush(listing);
   }
   // This is a pointer to the solution, not a copy; the next solve overwrites it. It is also set
   // for an empty system.
   work->potential = equation->solution;
}

// Subtracts C times the potential from the load, which must have as many entries as C has rows. A
// row with 0.5 in column 3 and -0.5 in column 4, at potentials 2 and 6, sums to -2 and so raises
// its load by 2.
void solve_regularization_and_correct(double *rhs, double *load, _REGULARIZATION_WORK *work) {
   solve_regularization(rhs, work);
   const _MATRIX_PROFILE *C = work->node_to_edge_profile;
   for (int r = 0; r < C->no_rows; r++) {
      double sum = 0.0;
      for (int p = C->row_head_pointers[r]; p < C->row_head_pointers[r + 1]; p++)
         sum += work->node_to_edge_matrix[p] * work->potential[C->index[p] - 1];
      load[r] -= sum;
   }
}

void regularize_load_vector(double *rhs, double *load, _REGULARIZATION_WORK *work) {
   solve_regularization_and_correct(rhs, load, work);
   // Written straight after the solve, while the potential still belongs to this load vector.
   if (writes_diagnostic_file()) append_diagnostic_step(work->potential);
}

// Takes the regularization terms out of every node's map, not only those on the surface. After
// this, gathering adds nothing and node_term_value returns 0 for this kind, so it belongs after
// the last load vector and its output.
void remove_regularization_variable() {
   for (int k = 0; k < no_nodes; k++) remove_variable(nodes[k].potential, REGULARIZATION_NODE);
}
