// source/source_matrix.cpp
// Source variables, the source matrix and its work file. The matrix is
// general (rows: unknowns of the system; columns: source variables) and
// is assembled over the interface elements only, from their stored
// curl-curl matrices. The file carries no record of the number of
// unknowns, so the reader is given it and checks everything else: a cut
// or altered file ends in the damaged-file stop, never in a wrong matrix.
#include "source/source_matrix.h"

#include <cstdint>

#include "element/element_types.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_profile.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "source/coil_regularization.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/files.h"

// Numbers the source variables on the edges, finds which unknowns they couple with, and carries
// the resulting matrix through a binary file between phases. The making side appends the variables
// first, because the profile is collected from the edge potentials, then assembles, writes and
// frees the matrix. The reading side takes the same items in the same order and rebuilds the
// counts in the globals, so a change to one side needs the same change in the other. The last part
// works apart from the file: it adds matrix rows for the loop currents of circuit-driven coils.
int              source_matrix_length = 0;
SOURCE_H_MATRIX *source_h_matrix = nullptr;

// This setting alone decides here whether regularization records follow the matrix values, so it
// must be the same when the file is written and when it is read.
static bool regularization_on() { return cg_iteration->regularization != 0; }

// ---- source variables ---------------------------------------------------------------

static int append_source_variables() {
   const double coefficient = Direct_Current != 0 ? 1.0 : -1.0;
   int count = 0;
   for (int k = 0; k < no_edges; k++) {
      _EDGE *edge = &edges[k];
      // With edge codes 0, 5, 7 the second and third edges get variables 1 and 2 and the count is
      // 2; in direct-current mode all three are numbered and the count is 3.
      if (edge->int_code == 0 && Direct_Current == 0) continue;
      // The new variable goes into the last slot, behind those the edge already has. A second run
      // would append another set, numbered from 1 again.
      edge->potential = potential_reallocate(edge->potential, 1);
      edge->potential->variables[edge->potential->no_variables - 1] =
          _VARIABLE{coefficient, ++count, A_EDGE_SOURCE};
   }
   return count;
}

// ---- the matrix ------------------------------------------------------------------------

static _MATRIX_PROFILE *source_matrix_profile(int n) {
   _MATRIX_PROFILE *profile = create_matrix_profile(n);
   profile->storage_kind = PROFILE_LOWER_WITHOUT_DIAGONAL;
   _PROFILE_ROWS *rows = create_profile_rows(n);
   _CONNECTION_VECTOR *unknowns = create_connection_vector(64);
   _CONNECTION_VECTOR *sources = create_connection_vector(64);
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (!element->interface) continue;
      // Both lists start afresh for each element, so an unknown is coupled only with sources of an
      // element it shares.
      reset_connection(unknowns);
      reset_connection(sources);
      for (int j = 0; j < element->type->no_edges; j++) {
         // One edge potential can hold both kinds of variable: its A_EDGE numbers become rows, its
         // A_EDGE_SOURCE numbers columns.
         add_connection(element->edges[j]->potential, A_EDGE, unknowns);
         add_connection(element->edges[j]->potential, A_EDGE_SOURCE, sources);
      }
      // An element with unknowns 4 and 9 and sources 2 and 3 puts columns 2 and 3 into both row 4
      // and row 9.
      put_numbers_in_list(unknowns, sources, rows);
   }
   set_profile_index(profile, rows);
   free_connection_vector(&unknowns);
   free_connection_vector(&sources);
   free_profile_rows(&rows);
   return profile;
}

// The parameter type fixes the width at four bytes, which is what read_count takes back.
static void write_int(int32_t value, _FFILE *file) { blocked_write(&value, sizeof value, 1, file); }

static void write_source_matrix(int n, const _MATRIX_PROFILE *profile, const double *values) {
   const unsigned long length = (unsigned long)profile->no_entries;
   // The count repeats the last row start, which lets the reader check one against the other. For
   // n = 3 and rows of 2, 0 and 1 entries, the file gets 3, then starts 0 2 2 3, three columns and
   // three values.
   write_int(profile->no_entries, ffile_source_matrix);
   blocked_write(profile->row_head_pointers, sizeof(int32_t), (unsigned long)n + 1,
                 ffile_source_matrix);
   blocked_write(profile->index, sizeof(int32_t), length, ffile_source_matrix);
   blocked_write(values, sizeof(double), length, ffile_source_matrix);
}

void make_external_field_source_matrices(int n) {
   no_source_variables = append_source_variables();
   ffile_open(ffile_source_matrix, "w");
   write_int(no_source_variables, ffile_source_matrix);
   // In direct-current mode the file holds nothing but the variable count: no profile is made and
   // source_matrix_length keeps its value.
   if (Direct_Current != 0) {
      ffile_close(ffile_source_matrix);
      return;
   }
   _MATRIX_PROFILE *profile = source_matrix_profile(n);
   source_matrix_length = profile->no_entries;
   double *values = assemble_source_h_matrix(profile);
   write_source_matrix(n, profile, values);
   if (regularization_on()) {
      external_field_regularization_work = calculate_regularization_matrices(n);
      write_regularization_matrices(ffile_source_matrix, &external_field_regularization_work);
   }
   FREE(&values, "source_h_matrix");
   free_matrix_profile(&profile);
   ffile_close(ffile_source_matrix);
}

// ---- reading back ------------------------------------------------------------------------

static int read_count(_FFILE *file, const char *item) {
   int32_t value = 0;
   read_checked(&value, sizeof value, 1, file, item);
   // Counts are later converted to unsigned long, where -1 would become an enormous size. Zero is
   // accepted.
   if (value < 0) stop_damaged_item(file, item, "negative");
   return value;
}

void read_general_profile_arrays(_FFILE *file, int no_rows, int no_entries, int max_column,
                                 int **row_starts, int **columns, const char *item) {
   // Checked before allocating, so a damaged count cannot ask for memory the file could never
   // fill. Three rows and three entries need 4 + 3 integers, 28 bytes.
   require_bytes_left(file, sizeof(int32_t), (unsigned long)no_rows + 1 + (unsigned long)no_entries,
                      item);
   int *starts = int_allocate((unsigned long)no_rows + 1, "p_ksum");
   int *index = int_allocate((unsigned long)no_entries, "p_index");
   read_checked(starts, sizeof(int32_t), (unsigned long)no_rows + 1, file, item);
   read_checked(index, sizeof(int32_t), (unsigned long)no_entries, file, item);
   // The three checks on the starts together prove that each k used below lies inside index; the
   // column loop must stay after them.
   if (starts[0] != 0) stop_damaged_item(file, item, "row starts do not begin at 0");
   for (int i = 0; i < no_rows; i++)
      if (starts[i + 1] < starts[i]) stop_damaged_item(file, item, "row starts fall");
   if (starts[no_rows] != no_entries)
      stop_damaged_item(file, item, "row starts do not end at the entry count");
   for (int i = 0; i < no_rows; i++)
      for (int k = starts[i]; k < starts[i + 1]; k++) {
         if (index[k] < 1 || index[k] > max_column)
            stop_damaged_item(file, item, "column out of range");
         // The comparison stays within a row, since a new row may begin at a lower column. Starts
         // 0 2 3 with columns 2 5 1 pass; columns 2 2 1 stop, as a repeat is refused too.
         if (k > starts[i] && index[k] <= index[k - 1])
            stop_damaged_item(file, item, "columns out of order");
      }
   *row_starts = starts;
   *columns = index;
}

SOURCE_H_MATRIX *read_source_h_matrix(int n) {
   SOURCE_H_MATRIX *record =
       static_cast<SOURCE_H_MATRIX *>(CALLOC(1, sizeof(SOURCE_H_MATRIX), "source_h_matrix"));
   _FFILE *file = ffile_source_matrix;
   ffile_open(file, "r");
   // The global is set along with the record, so a phase that did not number the variables itself
   // learns their count here.
   record->no_source_variables = no_source_variables = read_count(file, "source variables");
   record->length = source_matrix_length = read_count(file, "entry count");
   read_general_profile_arrays(file, n, record->length, record->no_source_variables,
                               &record->p_ksum, &record->p_index, "source matrix profile");
   require_bytes_left(file, sizeof(double), (unsigned long)record->length, "source matrix values");
   record->matrix = real_allocate((unsigned long)record->length, "source_h_matrix->matrix");
   read_checked(record->matrix, sizeof(double), (unsigned long)record->length, file,
                "source matrix values");
   if (regularization_on()) external_field_regularization_work = read_regularization_matrices(file, n);
   ffile_close(file);
   return record;
}

void free_source_h_matrix(SOURCE_H_MATRIX **matrix) {
   // A null record returns before the regularization record is touched.
   if (*matrix == nullptr) return;
   // The arrays go before the record, which holds the only pointers to them used here.
   FREE(&(*matrix)->p_ksum, "source_h_matrix->p_ksum");
   FREE(&(*matrix)->p_index, "source_h_matrix->p_index");
   FREE(&(*matrix)->matrix, "source_h_matrix->matrix");
   FREE(matrix, "source_h_matrix");
   if (regularization_on()) free_regularization_matrices(&external_field_regularization_work);
}

// ---- circuit rows ----------------------------------------------------------------------

// The A_EDGE unknowns of the interface elements and the loop currents of
// every COIL source, in that order.
static void collect_COIL_connections(_CONNECTION_VECTOR *scratch, const _FIELD_SOURCES *sources,
                                     const _V_ELEMENT *elements, int no_elements) {
   reset_connection(scratch);
   for (int e = 0; e < no_elements; e++) {
      if (!elements[e].interface) continue;
      for (int j = 0; j < elements[e].type->no_edges; j++)
         add_connection(elements[e].edges[j]->potential, A_EDGE, scratch);
   }
   for (int i = 0; i < sources->no_field_sources; i++) {
      const _FIELD_SOURCE *source = &sources->data[i];
      if (source->source_type == COIL_SOURCE && source->circuit_parm != nullptr)
         add_connection(source->circuit_parm->potential, LOOP_CURRENT, scratch);
   }
}

void put_COIL_connection_in_list(_CONNECTION_VECTOR *scratch, _PROFILE_ROWS *rows,
                                 const _FIELD_SOURCES *sources, const _V_ELEMENT *elements,
                                 int no_elements) {
   // A null row also marks that nothing has been collected yet: the collection is made once, at
   // the first loop current found, and serves all later ones.
   _CONNECTION_VECTOR *row = nullptr, *lower = nullptr;
   for (int i = 0; i < sources->no_field_sources; i++) {
      const _FIELD_SOURCE *source = &sources->data[i];
      if (source->source_type != COIL_SOURCE || source->circuit_parm == nullptr) continue;
      const _POTENTIAL *map = source->circuit_parm->potential;
      for (int v = 0; map != nullptr && v < map->no_variables; v++) {
         if (map->variables[v].type != LOOP_CURRENT) continue;
         if (row == nullptr) {
            collect_COIL_connections(scratch, sources, elements, no_elements);
            if (scratch->length > 0) scratch->length--;   // all but the last one collected
            row = create_connection_vector(1);
            // The filter below copies at most scratch->length numbers; the extra place keeps the
            // size above zero when nothing was collected.
            lower = create_connection_vector(scratch->length + 1);
         }
         // The rows hold distinct columns, so a loop current shared by two
         // sources in series fills its row once whatever is put twice.
         const int u = map->variables[v].unknown;
         row->v[0] = u, row->length = 1;
         lower->length = 0;
         // Only lower-numbered unknowns are kept, so a pair of loop currents is entered once, in
         // the row of the higher. If 3, 7, 20, 21 were collected, 21 is dropped above; row 20 gets
         // 3 and 7, and row 21 gets 3, 7 and 20.
         for (int k = 0; k < scratch->length; k++)
            if (scratch->v[k] < u) lower->v[lower->length++] = scratch->v[k];
         put_numbers_in_list(row, lower, rows);
      }
   }
   free_connection_vector(&row);
   free_connection_vector(&lower);
}
