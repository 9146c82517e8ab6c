// matrix/profile_build.cpp
// The builders of every sparsity pattern: the collector of one element's
// unknowns, the per-row column sets they feed, the compressed rows made
// from the sets, and the system pattern from the unknown maps of the model.
// Each row keeps its distinct columns as one sorted, growable array; an
// element's unknowns are sorted once and merged into each row in a single
// walk, so a row is touched once per element and never holds a duplicate.
// Peak memory stays near the finished index: the sets grow by half their
// size and are freed only after the index is made.
#include "matrix/matrix_profile.h"

#include <algorithm>

#include "boundary/boundary_cond.h"
#include "boundary/regular_mesh.h"
#include "element/element_types.h"
#include "io/read_control_input.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/surface.h"
#include "source/circuit.h"
#include "source/field_sources.h"
#include "source/network.h"
#include "utility/allocate.h"
#include "utility/exit.h"

// ---- the connection vector ---------------------------------------------------

_CONNECTION_VECTOR *create_connection_vector(int capacity) {
   _CONNECTION_VECTOR *vector = static_cast<_CONNECTION_VECTOR *>(
       CALLOC(1, sizeof(_CONNECTION_VECTOR), "CONNECTION_VECTOR"));
   vector->capacity = std::max(capacity, 1);
   vector->v = int_allocate(vector->capacity, "c->v");
   return vector;
}

void reset_connection(_CONNECTION_VECTOR *vector) { vector->length = 0; }

void free_connection_vector(_CONNECTION_VECTOR **vector) {
   if (*vector == nullptr) return;
   FREE(&(*vector)->v, "c->v");
   FREE(vector, "CONNECTION_VECTOR");
}

static void append_number(_CONNECTION_VECTOR *vector, int number) {
   if (vector->length == vector->capacity) {
      vector->capacity *= 2;
      vector->v = static_cast<int *>(
          REALLOC(vector->v, sizeof(int) * (unsigned long)vector->capacity,
                  "CONNECTION_VECTOR->v"));
   }
   vector->v[vector->length++] = number;
}

void add_connection(const _POTENTIAL *map, int kind, _CONNECTION_VECTOR *vector) {
   if (map == nullptr) return;
   for (int j = 0; j < map->no_variables; j++)
      if (map->variables[j].type == kind) append_number(vector, map->variables[j].unknown);
}

// ---- the row sets --------------------------------------------------------------

struct _PROFILE_ROW {
   int *columns;   // ascending, distinct
   int  length;
   int  capacity;
};

struct _PROFILE_ROWS {
   int           no_rows;
   _PROFILE_ROW *rows;
   int          *sorted;   // scratch: one vector's numbers, sorted and distinct
   int           sorted_capacity;
};

_PROFILE_ROWS *create_profile_rows(int no_rows) {
   _PROFILE_ROWS *rows =
       static_cast<_PROFILE_ROWS *>(CALLOC(1, sizeof(_PROFILE_ROWS), "PROFILE_ROWS"));
   rows->no_rows = no_rows;
   rows->rows = static_cast<_PROFILE_ROW *>(
       CALLOC((unsigned long)std::max(no_rows, 1), sizeof(_PROFILE_ROW), "lists"));
   return rows;
}

void free_profile_rows(_PROFILE_ROWS **rows) {
   _PROFILE_ROWS *r = *rows;
   if (r == nullptr) return;
   for (int i = 0; i < r->no_rows; i++) FREE(&r->rows[i].columns, "list columns");
   FREE(&r->rows, "lists");
   FREE(&r->sorted, "sorted connections");
   FREE(rows, "PROFILE_ROWS");
}

// The vector's numbers, ascending and distinct, in the rows' scratch;
// returns how many.
static int sort_connections(const _CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   if (vector->length > rows->sorted_capacity) {
      rows->sorted_capacity = vector->length;
      rows->sorted = static_cast<int *>(REALLOC(
          rows->sorted, sizeof(int) * (unsigned long)rows->sorted_capacity, "sorted connections"));
   }
   std::copy(vector->v, vector->v + vector->length, rows->sorted);
   std::sort(rows->sorted, rows->sorted + vector->length);
   return (int)(std::unique(rows->sorted, rows->sorted + vector->length) - rows->sorted);
}

// A number outside the rows would write past them; the maps come from the
// numbering or from a work file, so this is damage, not a caller's slip.
static void check_row_number(const _PROFILE_ROWS *rows, int number) {
   if (number >= 1 && number <= rows->no_rows) return;
   error_message("*** Unknown %d outside the %d rows of the matrix profile\n", number,
                 rows->no_rows);
   EXIT(1);
}

static int count_missing(const _PROFILE_ROW *row, const int *add, int no_add) {
   int missing = 0, k = 0;
   for (int i = 0; i < no_add; i++) {
      while (k < row->length && row->columns[k] < add[i]) k++;
      if (k == row->length || row->columns[k] != add[i]) missing++;
   }
   return missing;
}

// Merges the ascending, distinct columns of `add` into the row. Once an
// element's neighbours have met a row, most merges find nothing new and
// end after one read-only walk.
static void merge_into_row(_PROFILE_ROW *row, const int *add, int no_add) {
   const int missing = count_missing(row, add, no_add);
   if (missing == 0) return;
   const int length = row->length + missing;
   if (length > row->capacity) {
      row->capacity = std::max(length, row->capacity + row->capacity / 2);
      row->columns = static_cast<int *>(
          REALLOC(row->columns, sizeof(int) * (unsigned long)row->capacity, "list columns"));
   }
   int *c = row->columns;
   int  r = row->length - 1, a = no_add - 1, w = length - 1;
   while (a >= 0) {   // from the back, so nothing is moved twice
      if (r >= 0 && c[r] >= add[a]) {
         if (c[r] == add[a]) a--;
         c[w--] = c[r--];
      } else {
         c[w--] = add[a--];
      }
   }
   row->length = length;
}

void symmetric_put_numbers_in_list(const _CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   const int  count = sort_connections(vector, rows);
   const int *sorted = rows->sorted;
   if (count == 0) return;
   check_row_number(rows, sorted[0]);
   check_row_number(rows, sorted[count - 1]);
   // Row sorted[i] takes every smaller number: the first i of the sorted set.
   for (int i = 1; i < count; i++) merge_into_row(&rows->rows[sorted[i] - 1], sorted, i);
}

void put_numbers_in_list(const _CONNECTION_VECTOR *row_numbers, const _CONNECTION_VECTOR *columns,
                         _PROFILE_ROWS *rows) {
   const int count = sort_connections(columns, rows);
   if (count > 0 && rows->sorted[0] < 1) check_row_number(rows, rows->sorted[0]);
   for (int i = 0; i < row_numbers->length; i++) {
      check_row_number(rows, row_numbers->v[i]);
      merge_into_row(&rows->rows[row_numbers->v[i] - 1], rows->sorted, count);
   }
}

// ---- the compressed rows ---------------------------------------------------------

static void count_row_lengths(_MATRIX_PROFILE *profile, const _PROFILE_ROWS *rows) {
   const int  n = profile->no_rows;
   const bool diagonal = profile->storage_kind != PROFILE_LOWER_WITHOUT_DIAGONAL;
   const bool mirror = profile->storage_kind == PROFILE_FULL_SYMMETRIC;
   int       *count = profile->no_elements_in_rows;
   std::fill(count, count + n, 0);
   for (int i = 0; i < n; i++) {
      const _PROFILE_ROW &row = rows->rows[i];
      count[i] += row.length + (diagonal ? 1 : 0);
      if (mirror)
         for (int k = 0; k < row.length; k++) count[row.columns[k] - 1]++;
   }
   profile->row_head_pointers[0] = 0;
   for (int i = 0; i < n; i++)
      profile->row_head_pointers[i + 1] = profile->row_head_pointers[i] + count[i];
   profile->no_entries = profile->row_head_pointers[n];
}

// Rows are filled in increasing order, so the mirrored columns a row
// receives from later rows arrive after its diagonal and ascending.
static void fill_index(_MATRIX_PROFILE *profile, const _PROFILE_ROWS *rows) {
   const int  n = profile->no_rows;
   const bool diagonal = profile->storage_kind != PROFILE_LOWER_WITHOUT_DIAGONAL;
   const bool mirror = profile->storage_kind == PROFILE_FULL_SYMMETRIC;
   int       *next = int_allocate((unsigned long)std::max(n, 1), "next free slots");
   std::copy(profile->row_head_pointers, profile->row_head_pointers + n, next);
   for (int i = 0; i < n; i++) {
      const _PROFILE_ROW &row = rows->rows[i];
      for (int k = 0; k < row.length; k++) {
         const int column = row.columns[k];
         profile->index[next[i]++] = column;
         if (mirror) profile->index[next[column - 1]++] = i + 1;
      }
      if (diagonal) profile->index[next[i]++] = i + 1;
   }
   FREE(&next, "next free slots");
}

void set_profile_index(_MATRIX_PROFILE *profile, const _PROFILE_ROWS *rows) {
   const unsigned long n = (unsigned long)profile->no_rows;
   FREE(&profile->no_elements_in_rows, "prof->no_elements_in_rows");
   FREE(&profile->row_head_pointers, "prof->row_head_pointers");
   FREE(&profile->index, "index");
   profile->no_elements_in_rows = int_allocate(std::max(n, 1ul), "prof->no_elements_in_rows");
   profile->row_head_pointers = int_allocate(n + 1, "prof->row_head_pointers");
   count_row_lengths(profile, rows);
   profile->index = int_allocate((unsigned long)std::max(profile->no_entries, 1), "index");
   fill_index(profile, rows);
}

// ---- the system pattern ------------------------------------------------------------

static bool circuit_couplings_present() {
   if (circuit.on == 1 || network != nullptr) return true;
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (field_sources.data[i].in_circuit != 0) return true;
   return false;
}

static void add_edge_connections(_EDGE *const *element_edges, int no_element_edges, int kind,
                                 _CONNECTION_VECTOR *vector) {
   if (element_edges == nullptr) return;
   for (int j = 0; j < no_element_edges; j++)
      add_connection(element_edges[j]->potential, kind, vector);
}

static void add_node_connections(_NODE *const *element_nodes, int no_element_nodes, int kind,
                                 _CONNECTION_VECTOR *vector) {
   for (int j = 0; j < no_element_nodes; j++)
      add_connection(element_nodes[j]->potential, kind, vector);
}

// A moving conductor of a steady-current run couples its elements along
// the motion: up-wind unknowns for a positive crossing rate, down-wind ones
// for a negative.
static void add_motion_connections(const _V_ELEMENT *v, _CONNECTION_VECTOR *vector) {
   const double rate = get_delta_time_inverse(v);
   if (rate == 0.0) return;
   const int kind = rate > 0.0 ? UPWIND : DOWNWIND;
   add_edge_connections(v->edges, v->type->no_edges, kind, vector);
   add_node_connections(v->nodes, v->type->no_nodes, kind, vector);
}

static void connect_volume_element(const _V_ELEMENT *v, _CONNECTION_VECTOR *vector) {
   const _MAT_PROPERTY *material = v->material;
   const bool conducts = material != nullptr && material->sigma != nullptr;
   const bool permits = material != nullptr && material->eps != nullptr;
   add_edge_connections(v->edges, v->type->no_edges, A_EDGE, vector);
   if (conducts || permits) add_node_connections(v->nodes, v->type->no_nodes, PHI_NODE, vector);
   if (calculation.STEADY_CURRENT != 0 && conducts) add_motion_connections(v, vector);
   if (Potential_in_reduced_region == 1 && v->rgn != 0)
      add_node_connections(v->nodes, v->type->no_nodes, OMEGA_NODE, vector);
}

// One surface element's edges of edge_kind and nodes of node_kind, as one group.
static void connect_surface_element(const _S_ELEMENT *s, int edge_kind, int node_kind,
                                    _CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   reset_connection(vector);
   add_edge_connections(s->edges, s->type->no_edges, edge_kind, vector);
   add_node_connections(s->nodes, s->type->no_nodes, node_kind, vector);
   symmetric_put_numbers_in_list(vector, rows);
}

static void connect_volume_elements(_CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   for (int k = 0; k < no_v_elements; k++) {
      reset_connection(vector);
      connect_volume_element(&v_elements[k], vector);
      symmetric_put_numbers_in_list(vector, rows);
   }
}

static void connect_surface_elements(_CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   // The reduced region meets the total region and the outer surface
   // through these elements' edges and scalar-potential nodes.
   if (Potential_in_reduced_region == 1)
      for (int k = 0; k < no_s_elements; k++)
         connect_surface_element(&s_elements[k], A_EDGE, OMEGA_NODE, vector, rows);
   if ((no_impedance_elements != 0 || no_thin_conductor_elements != 0) && Phi_gauge == 0)
      for (int k = 0; k < no_input_s_elements; k++) {
         const _S_ELEMENT *s = &input_s_elements[k];
         if (s->property == S_IMPEDANCE || s->property == S_THIN_CONDUCTOR)
            connect_surface_element(s, A_EDGE, PHI_NODE, vector, rows);
      }
   // With the normal term the outer nodes carry expansion terms (kind
   // A_EDGE on a node) that no volume element collects.
   if (normal_boundary_term != 0 && far_boundary_condition == 2)
      for (int k = 0; k < no_boundary_elements; k++)
         connect_surface_element(&boundary_elements[k], A_EDGE, A_EDGE, vector, rows);
}

void set_global_matrix_profile(_MATRIX_PROFILE *profile) {
   // The loop currents of circuits, networks and circuit-driven sources
   // enter only the system pattern; the full pattern of the reordering
   // covers the field unknowns alone.
   if (profile->storage_kind == PROFILE_LOWER_WITH_DIAGONAL && circuit_couplings_present())
      stop_not_built("the circuit part of the matrix profile");
   _CONNECTION_VECTOR *vector = create_connection_vector(81);
   _PROFILE_ROWS      *rows = create_profile_rows(profile->no_rows);
   connect_volume_elements(vector, rows);
   connect_surface_elements(vector, rows);
   set_profile_index(profile, rows);
   free_profile_rows(&rows);
   free_connection_vector(&vector);
}
