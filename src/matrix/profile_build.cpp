// matrix/profile_build.cpp
// The builders of every sparsity pattern: the collector of one element's
// unknowns, the per-row column sets they feed and the compressed rows made
// from the sets (the system pattern of the model: system/system_profile.cpp).
// An element's unknowns are sorted once and kept as one group; the index is
// gathered row by row from the groups that reach each row, so a pair costs
// one look whatever the row's length. Peak memory: the groups (about one
// int per unknown of every element, twice) beside the finished index.
#include "matrix/matrix_profile.h"

#include <omp.h>

#include <algorithm>
#include <vector>

#include "element/element.h"
#include "matrix/profile_kernels.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/exit.h"
#include "utility/processor_load.h"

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

// ---- the groups -------------------------------------------------------------------
// Each group is stored once, as put: its numbers ascending and distinct,
// and for a rectangular group the rows it reaches after them. The index
// is made by turning the groups into, per row, the groups that reach it,
// and gathering each row's columns with a marker array: every pair is
// looked at once, and no row grows by copies.

struct _PROFILE_GROUP {
   long first;        // in the number pool
   int  no_columns;   // distinct, ascending
   int  no_rows;      // rectangular: the rows after the columns; -1 symmetric
};

struct _PROFILE_ROWS {
   int             no_rows;
   int             max_column;   // the largest number put
   int            *numbers;      // the pool of every group's numbers
   long            no_numbers, numbers_capacity;
   _PROFILE_GROUP *groups;
   int             no_groups, groups_capacity;
};

_PROFILE_ROWS *create_profile_rows(int no_rows) {
   _PROFILE_ROWS *rows =
       static_cast<_PROFILE_ROWS *>(CALLOC(1, sizeof(_PROFILE_ROWS), "PROFILE_ROWS"));
   rows->no_rows = no_rows;
   rows->max_column = no_rows;
   return rows;
}

void free_profile_rows(_PROFILE_ROWS **rows) {
   _PROFILE_ROWS *r = *rows;
   if (r == nullptr) return;
   FREE(&r->numbers, "profile group numbers");
   FREE(&r->groups, "profile groups");
   FREE(rows, "PROFILE_ROWS");
}

// Room for `more` numbers in the pool; it grows by half its size.
static int *reserve_numbers(_PROFILE_ROWS *rows, long more) {
   if (rows->no_numbers + more > rows->numbers_capacity) {
      rows->numbers_capacity =
          std::max(rows->no_numbers + more, rows->numbers_capacity + rows->numbers_capacity / 2);
      rows->numbers = static_cast<int *>(
          REALLOC(rows->numbers, sizeof(int) * (unsigned long)rows->numbers_capacity,
                  "profile group numbers"));
   }
   return rows->numbers + rows->no_numbers;
}

void reserve_profile_rows(_PROFILE_ROWS *rows, int more_groups, long more_numbers) {
   reserve_numbers(rows, more_numbers);
   if (rows->no_groups + more_groups > rows->groups_capacity) {
      rows->groups_capacity = rows->no_groups + more_groups;
      rows->groups = static_cast<_PROFILE_GROUP *>(
          REALLOC(rows->groups, sizeof(_PROFILE_GROUP) * (unsigned long)rows->groups_capacity,
                  "profile groups"));
   }
}

static _PROFILE_GROUP *new_group(_PROFILE_ROWS *rows) {
   if (rows->no_groups == rows->groups_capacity) {
      rows->groups_capacity = std::max(64, rows->groups_capacity + rows->groups_capacity / 2);
      rows->groups = static_cast<_PROFILE_GROUP *>(
          REALLOC(rows->groups, sizeof(_PROFILE_GROUP) * (unsigned long)rows->groups_capacity,
                  "profile groups"));
   }
   _PROFILE_GROUP *group = &rows->groups[rows->no_groups++];
   group->first = rows->no_numbers;
   return group;
}

// The vector's numbers, ascending and distinct, at the end of the pool
// (not yet counted in it); returns how many.
static int sort_connections(const _CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   int *sorted = reserve_numbers(rows, vector->length);
   std::copy(vector->v, vector->v + vector->length, sorted);
   std::sort(sorted, sorted + vector->length);
   return (int)(std::unique(sorted, sorted + vector->length) - sorted);
}

// A number outside the rows would write past them; the maps come from the
// numbering or from a work file, so this is damage, not a caller's slip.
static void check_row_number(const _PROFILE_ROWS *rows, int number) {
   if (number >= 1 && number <= rows->no_rows) return;
   error_message("*** Unknown %d outside the %d rows of the matrix profile\n", number,
                 rows->no_rows);
   EXIT(1);
}

void symmetric_put_numbers_in_list(const _CONNECTION_VECTOR *vector, _PROFILE_ROWS *rows) {
   const int count = sort_connections(vector, rows);
   if (count == 0) return;
   const int *sorted = rows->numbers + rows->no_numbers;
   check_row_number(rows, sorted[0]);
   check_row_number(rows, sorted[count - 1]);
   if (count == 1) return;   // a single number pairs with nothing
   _PROFILE_GROUP *group = new_group(rows);
   group->no_columns = count;
   group->no_rows = -1;
   rows->no_numbers += count;
}

void append_profile_rows(_PROFILE_ROWS *into, const _PROFILE_ROWS *from) {
   append_profile_parts(into, &from, 1);
}

// Below this many numbers a team costs more than the copy.
static const long least_numbers_for_team = 1l << 20;

void append_profile_parts(_PROFILE_ROWS *into, const _PROFILE_ROWS *const *parts, int no_parts) {
   std::vector<long> number_at((size_t)no_parts + 1), group_at((size_t)no_parts + 1);
   number_at[0] = into->no_numbers;
   group_at[0] = into->no_groups;
   for (int p = 0; p < no_parts; p++) {
      number_at[(size_t)p + 1] = number_at[(size_t)p] + parts[p]->no_numbers;
      group_at[(size_t)p + 1] = group_at[(size_t)p] + parts[p]->no_groups;
      into->max_column = std::max(into->max_column, parts[p]->max_column);
   }
   const long numbers = number_at[(size_t)no_parts] - into->no_numbers;
   reserve_profile_rows(into, (int)(group_at[(size_t)no_parts] - into->no_groups), numbers);
   const int team = no_parts > 1 && numbers >= least_numbers_for_team
                        ? working_team(std::max(1, numthreads)) : 1;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
   for (int p = 0; p < no_parts; p++) {
      const _PROFILE_ROWS *from = parts[p];
      std::copy(from->numbers, from->numbers + from->no_numbers, into->numbers + number_at[(size_t)p]);
      for (int g = 0; g < from->no_groups; g++) {
         _PROFILE_GROUP group = from->groups[g];
         group.first += number_at[(size_t)p];
         into->groups[group_at[(size_t)p] + g] = group;
      }
   }
   into->no_numbers = number_at[(size_t)no_parts];
   into->no_groups = (int)group_at[(size_t)no_parts];
}

void put_numbers_in_list(const _CONNECTION_VECTOR *row_numbers, const _CONNECTION_VECTOR *columns,
                         _PROFILE_ROWS *rows) {
   const int count = sort_connections(columns, rows);
   if (count > 0 && rows->numbers[rows->no_numbers] < 1)
      check_row_number(rows, rows->numbers[rows->no_numbers]);
   for (int i = 0; i < row_numbers->length; i++) check_row_number(rows, row_numbers->v[i]);
   if (count == 0 || row_numbers->length == 0) return;
   rows->max_column = std::max(rows->max_column, rows->numbers[rows->no_numbers + count - 1]);
   _PROFILE_GROUP *group = new_group(rows);
   group->no_columns = count;
   group->no_rows = row_numbers->length;
   rows->no_numbers += count;
   std::copy(row_numbers->v, row_numbers->v + row_numbers->length,
             reserve_numbers(rows, row_numbers->length));
   rows->no_numbers += row_numbers->length;
}

// ---- rows from the groups ----------------------------------------------------------

// Per row (from 0), the groups that put columns in it.
struct _ROW_GROUPS {
   int *start;    // no_rows + 1
   int *groups;
};

// Calls reach(row, group) for every row groups [first, end) put columns
// in; a row of a symmetric group takes its smaller numbers, so its first
// takes none.
template <typename REACH>
static void for_each_reached_row(const _PROFILE_ROWS *rows, int first, int end, REACH reach) {
   for (int g = first; g < end; g++) {
      const _PROFILE_GROUP &group = rows->groups[g];
      const int *numbers = rows->numbers + group.first;
      if (group.no_rows < 0)
         for (int i = 1; i < group.no_columns; i++) reach(numbers[i] - 1, g);
      else
         for (int i = 0; i < group.no_rows; i++) reach(numbers[group.no_columns + i] - 1, g);
   }
}

// The same with the groups in parts taken by a team as its threads come
// free; reach(row, group, shared) is told when other threads reach rows at
// the same time.
template <typename REACH>
static void for_each_reached_row_on_team(const _PROFILE_ROWS *rows, int team, REACH reach) {
   const int parts = balanced_pieces(team);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
   for (int p = 0; p < parts; p++)
      for_each_reached_row(rows, (int)((long)rows->no_groups * p / parts),
                           (int)((long)rows->no_groups * (p + 1) / parts),
                           [&](int row, int g) { reach(row, g, team > 1); });
}

static int fetch_and_add_one(int *slot, bool shared) {
   if (!shared) return (*slot)++;
   return __atomic_fetch_add(slot, 1, __ATOMIC_RELAXED);
}

// The groups that reach each row. On a team a row's groups are in no
// particular order: the gather sorts each row's columns, so the index does
// not depend on it.
static void make_row_groups(const _PROFILE_ROWS *rows, _ROW_GROUPS *by_row) {
   const int n = rows->no_rows;
   const int least_groups_for_team = 20000;
   const int team = rows->no_groups >= least_groups_for_team ? working_team(std::max(1, numthreads)) : 1;
   by_row->start = int_allocate((unsigned long)n + 1, "row groups start");
   for_each_reached_row_on_team(rows, team, [&](int row, int, bool shared) {
      fetch_and_add_one(&by_row->start[row + 1], shared);
   });
   for (int i = 0; i < n; i++) by_row->start[i + 1] += by_row->start[i];
   by_row->groups = int_allocate((unsigned long)std::max(by_row->start[n], 1), "row groups");
   int *next = int_allocate((unsigned long)std::max(n, 1), "row groups next");
   std::copy(by_row->start, by_row->start + n, next);
   for_each_reached_row_on_team(rows, team, [&](int row, int g, bool shared) {
      by_row->groups[fetch_and_add_one(&next[row], shared)] = g;
   });
   FREE(&next, "row groups next");
}

static void free_row_groups(_ROW_GROUPS *by_row) {
   FREE(&by_row->start, "row groups start");
   FREE(&by_row->groups, "row groups");
}

// Gathers the distinct columns of row `row` (from 0) into `columns`,
// ascending; `marker` is set at every column taken and cleared again
// before the return, so it is clear between rows.
static int gather_row(const _PROFILE_ROWS *rows, const _ROW_GROUPS *by_row, int row,
                      unsigned char *marker, int *columns) {
   int length = 0;
   for (int k = by_row->start[row]; k < by_row->start[row + 1]; k++) {
      const _PROFILE_GROUP &group = rows->groups[by_row->groups[k]];
      const int *numbers = rows->numbers + group.first;
      for (int i = 0; i < group.no_columns; i++) {
         const int column = numbers[i];
         if (group.no_rows < 0 && column > row) break;   // the smaller numbers only
         if (marker[column] != 0) continue;
         marker[column] = 1;
         columns[length++] = column;
      }
   }
   for (int k = 0; k < length; k++) marker[columns[k]] = 0;
   std::sort(columns, columns + length);
   return length;
}

// ---- the compressed rows ---------------------------------------------------------

// What each thread of the gathering team works in: a byte marker per
// column and room for the longest row's columns. Eight threads' markers of
// int stamps and rows as long as the matrix took as many bytes as the
// index itself at the peak of the matrix making. The markers' pages are
// first touched by the threads that use them: they are cleared there, once.
struct _GATHER_WORK {
   int                          team = 1;
   unsigned long                size = 0;      // of each marker array
   unsigned long                longest = 0;   // room in each column array
   unsigned char               *markers_block = nullptr;
   int                         *columns_block = nullptr;
   std::vector<unsigned char *> markers;
   std::vector<int *>           columns;
   std::vector<char>            cleared;   // per marker array
};

// No row takes more columns than the groups that reach it hold together.
static unsigned long longest_row_bound(const _PROFILE_ROWS *rows, const _ROW_GROUPS *by_row) {
   long longest = 0;
#pragma omp parallel for schedule(static) num_threads(working_team(std::max(1, numthreads))) \
    reduction(max : longest) if (rows->no_rows >= (1 << 16))
   for (int row = 0; row < rows->no_rows; row++) {
      long columns = 0;
      for (int k = by_row->start[row]; k < by_row->start[row + 1]; k++)
         columns += rows->groups[by_row->groups[k]].no_columns;
      longest = std::max(longest, columns);
   }
   return (unsigned long)longest + 1;
}

static void create_gather_work(_GATHER_WORK *work, const _PROFILE_ROWS *rows,
                               const _ROW_GROUPS *by_row, int T) {
   work->team = T > 1 ? working_team(T) : 1;
   work->size = (unsigned long)rows->max_column + 1;
   work->longest = longest_row_bound(rows, by_row);
   const unsigned long team = (unsigned long)work->team;
   work->markers_block = static_cast<unsigned char *>(
       REALLOC(nullptr, work->size * team, "profile gathering markers"));
   work->columns_block = static_cast<int *>(
       REALLOC(nullptr, sizeof(int) * work->longest * team, "profile gathering columns"));
   for (unsigned long k = 0; k < team; k++) {
      work->markers.push_back(work->markers_block + work->size * k);
      work->columns.push_back(work->columns_block + work->longest * k);
   }
   work->cleared.assign((size_t)work->team, 0);
}

static void free_gather_work(_GATHER_WORK *work) {
   work->markers.clear();
   work->columns.clear();
   FREE(&work->markers_block, "profile gathering markers");
   FREE(&work->columns_block, "profile gathering columns");
}

// Calls take(i, columns, length, t) for every row i (from 0) with its
// gathered columns: the rows in T contiguous ranges (t the range), taken
// by the work's team as its threads come free, each thread with its own
// marker and column arrays, so a row's columns do not depend on the thread
// that gathers them.
template <typename TAKE>
static void for_each_gathered_row(const _PROFILE_ROWS *rows, const _ROW_GROUPS *by_row, int T,
                                  _GATHER_WORK *work, TAKE take) {
   const int n = rows->no_rows;
#pragma omp parallel num_threads(work->team) if (work->team > 1)
   {
      const int id = omp_get_thread_num();
      unsigned char *marker = work->markers[(size_t)id];
      int *columns = work->columns[(size_t)id];
      if (!work->cleared[(size_t)id]) std::fill(marker, marker + work->size, 0);
      work->cleared[(size_t)id] = 1;
#pragma omp for schedule(dynamic, 1)
      for (int t = 0; t < T; t++) {
         const _ROW_BLOCK range = row_block(t, T, n);
         for (int i = range.first; i < range.end; i++)
            take(i, columns, gather_row(rows, by_row, i, marker, columns), t);
      }
   }
}

// The mirrored storage puts each row's later partners after its own
// columns and diagonal. A row range counts the partners it gives every row;
// the counts of the ranges before it say where its own go, so every row's
// partners stay ascending whatever the thread count. The counts take an
// int per row and range: the ranges are few.
struct _MIRROR_SLOTS {
   int              ranges = 1;
   // given[t * n + r]: the partners range t gives row r, then its first slot
   int             *given = nullptr;
   std::vector<int> own;   // the row's own columns and diagonal

   _MIRROR_SLOTS() = default;
   _MIRROR_SLOTS(const _MIRROR_SLOTS &) = delete;
   _MIRROR_SLOTS &operator=(const _MIRROR_SLOTS &) = delete;
   ~_MIRROR_SLOTS() { FREE(&given, "profile mirror slots"); }

   int &at(int t, int n, int r) { return given[(size_t)t * (size_t)n + (size_t)r]; }
};

static int gather_ranges() { return balanced_pieces(std::max(1, numthreads)); }

static int gathering_ranges(const _MIRROR_SLOTS *mirror) {
   return mirror != nullptr ? mirror->ranges : gather_ranges();
}

// Each range's first slot among every row's partners; returns into
// partners each row's count.
static void place_mirror_ranges(_MIRROR_SLOTS *m, int n, int *partners) {
#pragma omp parallel for schedule(static) num_threads(working_team(m->ranges)) if (m->ranges > 1)
   for (int r = 0; r < n; r++) {
      int before = 0;
      for (int t = 0; t < m->ranges; t++) {
         const int given = m->at(t, n, r);
         m->at(t, n, r) = before;
         before += given;
      }
      partners[r] = before;
   }
}

// Row lengths under the storage kind, from one gather of every row; for
// the mirrored kind each range's first partner slot in every row too.
static void count_row_lengths(_MATRIX_PROFILE *profile, const _PROFILE_ROWS *rows,
                              const _ROW_GROUPS *by_row, _MIRROR_SLOTS *mirror,
                              _GATHER_WORK *work) {
   const int  n = profile->no_rows;
   const bool diagonal = profile->storage_kind != PROFILE_LOWER_WITHOUT_DIAGONAL;
   int       *count = profile->no_elements_in_rows;
   std::fill(count, count + n, 0);
   for_each_gathered_row(rows, by_row, gathering_ranges(mirror), work,
                         [&](int i, const int *columns, int length, int t) {
                            count[i] = length + (diagonal ? 1 : 0);
                            if (mirror != nullptr)
                               for (int k = 0; k < length; k++) mirror->at(t, n, columns[k] - 1)++;
                         });
   if (mirror != nullptr) {
      mirror->own.assign(count, count + n);
      std::vector<int> partners((size_t)n);
      place_mirror_ranges(mirror, n, partners.data());
      for (int i = 0; i < n; i++) count[i] += partners[(size_t)i];
   }
   profile->row_head_pointers[0] = 0;
   for (int i = 0; i < n; i++)
      profile->row_head_pointers[i + 1] = profile->row_head_pointers[i] + count[i];
   profile->no_entries = profile->row_head_pointers[n];
}

static void fill_index(_MATRIX_PROFILE *profile, const _PROFILE_ROWS *rows,
                       const _ROW_GROUPS *by_row, _MIRROR_SLOTS *mirror, _GATHER_WORK *work) {
   const int  n = profile->no_rows;
   const bool diagonal = profile->storage_kind != PROFILE_LOWER_WITHOUT_DIAGONAL;
   const int *head = profile->row_head_pointers;
   int       *index = profile->index;
   for_each_gathered_row(
       rows, by_row, gathering_ranges(mirror), work,
       [&](int i, const int *columns, int length, int t) {
          std::copy(columns, columns + length, index + head[i]);
          if (diagonal) index[head[i] + length] = i + 1;
          if (mirror == nullptr) return;
          for (int k = 0; k < length; k++) {
             const int r = columns[k] - 1;
             index[head[r] + mirror->own[(size_t)r] + mirror->at(t, n, r)++] = i + 1;
          }
       });
}

void set_profile_index(_MATRIX_PROFILE *profile, const _PROFILE_ROWS *rows) {
   const unsigned long n = (unsigned long)profile->no_rows;
   FREE(&profile->no_elements_in_rows, "prof->no_elements_in_rows");
   FREE(&profile->row_head_pointers, "prof->row_head_pointers");
   FREE(&profile->index, "index");
   profile->no_elements_in_rows = int_allocate(std::max(n, 1ul), "prof->no_elements_in_rows");
   profile->row_head_pointers = int_allocate(n + 1, "prof->row_head_pointers");
   _ROW_GROUPS by_row;
   make_row_groups(rows, &by_row);
   _MIRROR_SLOTS mirror_slots, *mirror = nullptr;
   if (profile->storage_kind == PROFILE_FULL_SYMMETRIC) {
      mirror = &mirror_slots;
      mirror->ranges = std::min(std::max(1, numthreads), 8);
      // A count per range and row: cleared on the team, as large as the
      // rows' pointers eight times over.
      mirror->given = static_cast<int *>(CALLOC_ON_THREADS(
          (unsigned long)mirror->ranges * n, sizeof(int), numthreads, "profile mirror slots"));
   }
   _GATHER_WORK work;
   create_gather_work(&work, rows, &by_row, gathering_ranges(mirror));
   count_row_lengths(profile, rows, &by_row, mirror, &work);
   // Every slot is filled: the index needs no clearing.
   profile->index = static_cast<int *>(
       REALLOC(nullptr, sizeof(int) * (unsigned long)std::max(profile->no_entries, 1), "index"));
   profile->index[0] = 0;
   fill_index(profile, rows, &by_row, mirror, &work);
   free_gather_work(&work);
   free_row_groups(&by_row);
}

// ---- the patterns of the scalar-potential runs --------------------------------
// One PHI_NODE per free node: a volume element couples the unknowns of its
// nodes (a floating electrode's shared unknown among them); in heat runs a
// heat-transfer surface element couples those of its nodes as well.

template <typename ELEMENT>
static void put_element_nodes(const ELEMENT &element, _CONNECTION_VECTOR *vector,
                              _PROFILE_ROWS *rows) {
   reset_connection(vector);
   for (int i = 0; i < element.type->no_nodes; i++)
      add_connection(element.nodes[i]->potential, PHI_NODE, vector);
   symmetric_put_numbers_in_list(vector, rows);
}

static bool on_heat_transfer_surface(const _S_ELEMENT &s) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != TEMPSUF_SOURCE) continue;
      const _THERMAL_SURFACE *surface = thermal_surface_of(&source);
      if (surface->type == HEAT_TRANSFER && surface->surface_mat_id == s.material_id) return true;
   }
   return false;
}

static void set_scalar_profile(_MATRIX_PROFILE *profile, bool with_transfer_surfaces) {
   _CONNECTION_VECTOR *vector = create_connection_vector(54);
   _PROFILE_ROWS      *rows = create_profile_rows(profile->no_rows);
   for (int e = 0; e < no_v_elements; e++) put_element_nodes(v_elements[e], vector, rows);
   for (int k = 0; with_transfer_surfaces && k < no_input_s_elements; k++)
      if (on_heat_transfer_surface(input_s_elements[k]))
         put_element_nodes(input_s_elements[k], vector, rows);
   set_profile_index(profile, rows);
   free_profile_rows(&rows);
   free_connection_vector(&vector);
}

void set_global_matrix_profile_electro_static(_MATRIX_PROFILE *profile) {
   set_scalar_profile(profile, false);
}

void set_global_matrix_profile_thermal_static(_MATRIX_PROFILE *profile) {
   set_scalar_profile(profile, true);
}
