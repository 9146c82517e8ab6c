// matrix/scalar_assembly.cpp
// Scatter of the nodal element matrices of the scalar-potential runs. The
// file holds packed lower triangles; one stored term (i, j), i > j, stands
// for both symmetric terms, so where the two nodes meet in one unknown (or
// one given potential) it counts twice.
#include "matrix/scalar_assembly.h"

#include <algorithm>
#include <cstdint>

#include "element/element.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_vector.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

static int packed(int i, int j) { return i * (i + 1) / 2 + j; }

void create_given_potential_terms(_GIVEN_POTENTIAL_TERMS *t, int no_unknowns) {
   t->no_unknowns = no_unknowns;
   t->no_given = no_given_potentials;
   t->coupling = static_cast<double **>(
       CALLOC((unsigned long)std::max(t->no_given, 1), sizeof(double *), "coupling"));
   for (int k = 0; k < t->no_given; k++)
      t->coupling[k] = static_cast<double *>(
          CALLOC((unsigned long)std::max(no_unknowns, 1), sizeof(double), "coupling[i]"));
   t->mutual = static_cast<double *>(CALLOC(
       (unsigned long)std::max(packed(t->no_given, 0), 1), sizeof(double), "mutual"));
}

void free_given_potential_terms(_GIVEN_POTENTIAL_TERMS *t) {
   for (int k = 0; k < t->no_given; k++) FREE(&t->coupling[k], "coupling[i]");
   FREE(&t->coupling, "coupling");
   FREE(&t->mutual, "mutual");
}

// A term whose number lies outside the run's counts comes from a file of
// another numbering.
static void check_number(int number, int limit, const char *what) {
   if (number >= 1 && number <= limit) return;
   error_message("*** %s %d is not numbered (%d in the run).\n", what, number, limit);
   EXIT(1);
}

static void add_pair(const _VARIABLE &a, const _VARIABLE &b, double v, double f, double factor,
                     double *values, const _MATRIX_PROFILE *profile, _GIVEN_POTENTIAL_TERMS *t) {
   const bool a_free = a.type == PHI_NODE, b_free = b.type == PHI_NODE;
   const bool a_given = a.type == PHI_NODE_GIVEN, b_given = b.type == PHI_NODE_GIVEN;
   const double m = v * a.coefficient * b.coefficient;
   if (a_free && b_free) {
      values[location_in_symmetric_matrix(a.unknown, b.unknown, profile->row_head_pointers,
                                          profile->index)] += m * f * factor;
   } else if ((a_free && b_given) || (a_given && b_free)) {
      const _VARIABLE &given = a_given ? a : b, &free = a_given ? b : a;
      check_number(given.unknown, t->no_given, "Given potential");
      check_number(free.unknown, t->no_unknowns, "Unknown");
      t->coupling[given.unknown - 1][free.unknown - 1] -= m;
   } else if (a_given && b_given) {
      check_number(a.unknown, t->no_given, "Given potential");
      check_number(b.unknown, t->no_given, "Given potential");
      const int k = std::max(a.unknown, b.unknown) - 1, l = std::min(a.unknown, b.unknown) - 1;
      t->mutual[packed(k, l)] += m * f;
   }
}

// The general pair loop of one (i, j) term of the element matrix.
static void scatter_term(int i, int j, double v, const _POTENTIAL *pi, const _POTENTIAL *pj,
                         double factor, double *values, const _MATRIX_PROFILE *profile,
                         _GIVEN_POTENTIAL_TERMS *t) {
   for (int a = 0; a < pi->no_variables; a++) {
      const _VARIABLE &va = pi->variables[a];
      const int last = i == j ? a + 1 : pj->no_variables;
      for (int b = 0; b < last; b++) {
         const _VARIABLE &vb = pj->variables[b];
         const bool two_entries = i != j || a != b;
         const double f = two_entries && va.unknown == vb.unknown && va.type == vb.type ? 2.0 : 1.0;
         add_pair(va, vb, v, f, factor, values, profile, t);
      }
   }
}

// The nodes of one free unknown each, all unknowns distinct (the common
// case): node indices by rising unknown into order, true. Each node pair
// then meets one slot of its own, so the order the pairs are added in
// changes nothing.
static bool order_by_unknown(const _VARIABLE *const *single, int n, int *order) {
   for (int i = 0; i < n; i++) {
      if (single[i] == nullptr) return false;
      int k = i;
      for (; k > 0 && single[order[k - 1]]->unknown > single[i]->unknown; k--) order[k] = order[k - 1];
      if (k > 0 && single[order[k - 1]]->unknown == single[i]->unknown) return false;
      order[k] = i;
   }
   return true;
}

// The pairs of distinct free unknowns, row after row of the profile: the
// columns of a row come in rising order, so one walk along the row's
// stored columns finds all their slots (a search per pair costs more).
static void scatter_distinct_unknowns(const double *K, const _VARIABLE *const *single,
                                      const int *order, int n, double factor, double *values,
                                      const _MATRIX_PROFILE *profile) {
   for (int p = 0; p < n; p++) {
      const int a = order[p], row = single[a]->unknown;
      if (row > profile->no_rows || single[order[0]]->unknown < 1) {
         for (int q = 0; q <= p; q++) {
            const int b = order[q], i = std::max(a, b), j = std::min(a, b);
            const double v = K[packed(i, j)];
            if (v == 0.0) continue;
            const double m = v * single[a]->coefficient * single[b]->coefficient;
            values[inline_symmetric_slot(profile, row, single[b]->unknown)] += m * factor;
         }
         continue;
      }
      const int *column = profile->index + profile->row_head_pointers[row - 1];
      const int *end = profile->index + profile->row_head_pointers[row];
      for (int q = 0; q <= p; q++) {
         const int b = order[q], i = std::max(a, b), j = std::min(a, b);
         const int wanted = single[b]->unknown;
         while (column != end && *column < wanted) column++;
         const double v = K[packed(i, j)];
         if (v == 0.0) continue;
         const int slot = column != end && *column == wanted
                              ? (int)(column - profile->index)
                              : location_in_symmetric_matrix(row, wanted, profile->row_head_pointers,
                                                             profile->index);
         // The products in the order of the general loop, row node first.
         const _VARIABLE &va = *single[i], &vb = *single[j];
         values[slot] += v * va.coefficient * vb.coefficient * factor;
      }
   }
}

// The node's one free term, or null (no unknown, several, a given one).
static const _VARIABLE *single_free_term(const _NODE *node) {
   const _POTENTIAL *map = node->potential;
   const bool one_free =
       map != nullptr && map->no_variables == 1 && map->variables[0].type == PHI_NODE;
   return one_free ? &map->variables[0] : nullptr;
}

// The one free term of every node of the mesh, gathered in node order
// before the element walk. The walk then reads one pointer a node where it
// would follow node, map and term through three pools: on large meshes
// those lines have left the caches since the elements one plane of cells
// below touched them, and each miss waits on the one before.
struct _NODE_TERMS {
   const _VARIABLE **single;   // [no_nodes]
};

static _NODE_TERMS gather_node_terms() {
   _NODE_TERMS terms;
   terms.single = static_cast<const _VARIABLE **>(
       CALLOC((unsigned long)std::max(no_nodes, 1), sizeof(const _VARIABLE *), "node terms"));
   for (int k = 0; k < no_nodes; k++) terms.single[k] = single_free_term(&nodes[k]);
   return terms;
}

static void free_node_terms(_NODE_TERMS *terms) { FREE(&terms->single, "node terms"); }

// A node outside the mesh's array (or no table) is asked directly.
static const _VARIABLE *single_term_of(const _NODE *node, const _NODE_TERMS *terms) {
   if (terms != nullptr) {
      const uintptr_t k = ((uintptr_t)node - (uintptr_t)nodes) / sizeof(_NODE);
      if ((uintptr_t)node >= (uintptr_t)nodes && k < (uintptr_t)no_nodes && &nodes[k] == node)
         return terms->single[k];
   }
   return single_free_term(node);
}

// nodes[0..n): the element's nodes in the order of the packed matrix. Row i
// of the packed triangle follows row i - 1, so a running pointer meets the
// terms in order. A term between two nodes of one free unknown each (the
// common case) goes straight to its slot with the very operations of the
// general loop.
static void scatter_nodal_matrix(const double *K, _NODE *const *nodes, int n, double factor,
                                 double *values, const _MATRIX_PROFILE *profile,
                                 _GIVEN_POTENTIAL_TERMS *t, const _NODE_TERMS *node_terms) {
   const _VARIABLE *single[MAX_V_ELEMENT_NODES] = {};   // the one free term, or null
   for (int i = 0; i < n; i++) single[i] = single_term_of(nodes[i], node_terms);
   int order[MAX_V_ELEMENT_NODES];
   if (order_by_unknown(single, n, order)) {
      scatter_distinct_unknowns(K, single, order, n, factor, values, profile);
      return;
   }
   const _POTENTIAL *maps[MAX_V_ELEMENT_NODES];
   for (int i = 0; i < n; i++) maps[i] = nodes[i]->potential;
   const double *row = K;
   for (int i = 0; i < n; row += ++i) {
      if (maps[i] == nullptr) continue;
      for (int j = 0; j <= i; j++) {
         const double v = row[j];
         if (maps[j] == nullptr || v == 0.0) continue;
         if (single[i] == nullptr || single[j] == nullptr) {
            scatter_term(i, j, v, maps[i], maps[j], factor, values, profile, t);
            continue;
         }
         const _VARIABLE &va = *single[i], &vb = *single[j];
         const double f = i != j && va.unknown == vb.unknown ? 2.0 : 1.0;
         const double m = v * va.coefficient * vb.coefficient;
         values[inline_symmetric_slot(profile, va.unknown, vb.unknown)] += m * f * factor;
      }
   }
}

void scatter_scalar_element_matrix(const double *K, _V_ELEMENT *element, double factor,
                                   double *values, const _MATRIX_PROFILE *profile,
                                   _GIVEN_POTENTIAL_TERMS *terms) {
   scatter_nodal_matrix(K, element->nodes, element->type->no_nodes, factor, values, profile, terms,
                        nullptr);
}

static double *full_copy_of_mutual(const _GIVEN_POTENTIAL_TERMS *t) {
   const int n = t->no_given;
   double   *full = static_cast<double *>(CALLOC((unsigned long)std::max(n * n, 1), sizeof(double),
                                                 "given_potential_matrix"));
   for (int i = 0; i < n; i++)
      for (int j = 0; j <= i; j++) full[i * n + j] = full[j * n + i] = t->mutual[packed(i, j)];
   return full;
}

static void set_load_vector(_FIELD_SOURCE *source, SPARSE_VECTOR *vector) {
   free_sparse_vector(source->load_vector);
   source->load_vector = vector;
}

// The given potential or shared unknown of a source's map; null without.
static const _VARIABLE *first_variable(const _POTENTIAL *map) {
   return map != nullptr && map->no_variables > 0 ? &map->variables[0] : nullptr;
}

void store_electrode_terms(_FIELD_SOURCES *sources, const _GIVEN_POTENTIAL_TERMS *t) {
   for (int s = 0; s < sources->no_field_sources; s++) {
      _FIELD_SOURCE *source = &sources->data[s];
      if (source->source_type != EPOTSUF_SOURCE && source->source_type != TEMPSUF_SOURCE) continue;
      _POTENTIAL *const *map = unknown_map_of_source(source);
      const _VARIABLE   *v = map != nullptr ? first_variable(*map) : nullptr;
      if (v == nullptr) continue;   // a charge electrode inside the mesh, a transfer surface
      if (v->type == PHI_NODE_GIVEN) {
         check_number(v->unknown, t->no_given, "Given potential");
         set_load_vector(source, shrink_vector_to_sparse(t->no_unknowns, t->coupling[v->unknown - 1]));
      } else {
         set_load_vector(source, one_component_sparse_vector(v->unknown - 1, 1.0));
      }
   }
   FREE(&sources->given_potential_matrix, "given_potential_matrix");
   sources->given_potential_matrix = full_copy_of_mutual(t);
}

static double *open_buffer(const char *label) {
   ffile_open(ffile_element_h_matrices, "r");
   return double_allocate((unsigned long)ELEMENT_NODE_BUFFER_SIZE, label);
}

static int packed_length(int n) { return n * (n + 1) / 2; }

// The profile rows of the element some records ahead are asked for while
// this one is added. Elements follow the nodes, so each element's rows were
// last touched by the element one plane of cells below; on large meshes
// they have left the caches by then, and the scatter would wait on memory
// at every element.
static void fetch_rows_ahead(int number, const double *values, const _MATRIX_PROFILE *profile,
                             const _NODE_TERMS *node_terms) {
   constexpr int AHEAD = 4;
   const int k = number - 1 + AHEAD;
   if (k >= no_v_elements) return;
   const _V_ELEMENT *element = &v_elements[k];
   for (int j = 0; j < element->type->no_nodes; j++) {
      const _VARIABLE *term = single_term_of(element->nodes[j], node_terms);
      if (term == nullptr) continue;
      const int row = term->unknown;
      if (row < 1 || row > profile->no_rows) continue;
      const int head = profile->row_head_pointers[row - 1];
      const int last = profile->row_head_pointers[row] - 1;   // the row's end may start a line
      __builtin_prefetch(profile->index + head);
      __builtin_prefetch(profile->index + last);
      __builtin_prefetch(values + head, 1);
      __builtin_prefetch(values + head + 8, 1);
      __builtin_prefetch(values + last, 1);
   }
}

static void assemble_volume_section(_ELEMENT_MATRIX_READER *reader, double *values,
                                    const _MATRIX_PROFILE *profile, _GIVEN_POTENTIAL_TERMS *t) {
   _NODE_TERMS node_terms = gather_node_terms();
   int         number = 0, n = 0;
   while (next_element_matrix_record(reader, &number, &n)) {
      _V_ELEMENT *element = &v_elements[number - 1];
      const int   expected = packed_length(element->type->no_nodes);
      if (n != expected) stop_element_matrix_misfit(reader, number, n, expected);
      fetch_rows_ahead(number, values, profile, &node_terms);
      if (element->material == nullptr || element->material->eps == nullptr) continue;
      scatter_nodal_matrix(reader->buffer, element->nodes, element->type->no_nodes, 1.0, values,
                           profile, t, &node_terms);
   }
   free_node_terms(&node_terms);
}

static void assemble_transfer_section(_ELEMENT_MATRIX_READER *reader, double *values,
                                      const _MATRIX_PROFILE *profile, _GIVEN_POTENTIAL_TERMS *t) {
   int number = 0, n = 0;
   while (next_element_matrix_record(reader, &number, &n)) {
      _S_ELEMENT *element = &input_s_elements[number - 1];
      const int   expected = packed_length(element->type->no_nodes);
      if (n != expected) stop_element_matrix_misfit(reader, number, n, expected);
      scatter_nodal_matrix(reader->buffer, element->nodes, element->type->no_nodes, 1.0, values,
                           profile, t, nullptr);
   }
}

static double *assemble_scalar_matrix(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources,
                                      bool transfer_section) {
   double *values = static_cast<double *>(
       CALLOC((unsigned long)std::max(profile->no_entries, 1), sizeof(double), "c_matrix"));
   _GIVEN_POTENTIAL_TERMS terms;
   create_given_potential_terms(&terms, profile->no_rows);
   double *K = open_buffer("element_matrix in assemble_c_matrix");
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, ffile_element_h_matrices, no_v_elements, K,
                                ELEMENT_NODE_BUFFER_SIZE);
   assemble_volume_section(&reader, values, profile, &terms);
   if (transfer_section) {
      begin_element_matrix_section(&reader, ffile_element_h_matrices, no_input_s_elements, K,
                                   ELEMENT_NODE_BUFFER_SIZE);
      assemble_transfer_section(&reader, values, profile, &terms);
   }
   ffile_close(ffile_element_h_matrices);
   FREE(&K, "element_matrix");
   store_electrode_terms(sources, &terms);
   free_given_potential_terms(&terms);
   return values;
}

double *assemble_h_matrix_electro_static(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources) {
   return assemble_scalar_matrix(profile, sources, false);
}

double *assemble_h_matrix_thermal_static(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources) {
   return assemble_scalar_matrix(profile, sources, true);
}
