// solver/long_rows.cpp
// The long rows of a profile and their walk in step with the columns.
#include "solver/long_rows.h"

#include <algorithm>

#include "utility/allocate.h"

// Selects the rows with more than LONG_ROW entries below the diagonal and prepares their walk.
// find_long_rows fills only rows and end; start_long_rows must follow, setting the cursors and
// heap the inline walk reads. It rewrites these each time, so a walk can be restarted.
static bool is_long(const _MATRIX_PROFILE *p, int row) {
   return p->no_elements_in_rows[row] > LONG_ROW;
}

_LONG_ROWS find_long_rows(const _MATRIX_PROFILE *p, int from, int to) {
   _LONG_ROWS lr = {};
   for (int i = from; i < to; i++)
      if (is_long(p, i)) lr.count++;
   if (lr.count == 0) return lr;
   const unsigned long count = (unsigned long)lr.count;
   lr.rows = int_allocate(count, "long rows");
   lr.first = int_allocate(count, "long row starts");
   lr.cursor = int_allocate(count, "long row cursors");
   lr.end = int_allocate(count, "long row ends");
   lr.run = int_allocate(count, "long row runs");
   lr.due_column = int_allocate(count, "long row due columns");
   lr.due_row = int_allocate(count, "long row heap");
   for (int i = from, o = 0; i < to; i++)
      if (is_long(p, i)) {
         lr.rows[o] = i;
         lr.end[o++] = p->row_head_pointers[i] + p->no_elements_in_rows[i];
      }
   return lr;
}

void free_long_rows(_LONG_ROWS *lr) {
   FREE(&lr->rows, "long rows");
   FREE(&lr->first, "long row starts");
   FREE(&lr->cursor, "long row cursors");
   FREE(&lr->end, "long row ends");
   FREE(&lr->run, "long row runs");
   FREE(&lr->due_column, "long row due columns");
   FREE(&lr->due_row, "long row heap");
   lr->count = 0;
}

_DUE_LONG_ROW start_long_rows(_LONG_ROWS *lr, const _MATRIX_PROFILE *p, int first_column) {
   // Without long rows there is no due_row[0] to read; the sentinel column keeps long_row_due
   // false.
   if (lr->count == 0) return {0, no_more_long_row_entries, 0, 0, 0, 0, false};
   for (int o = 0; o < lr->count; o++) {
      const int *start = p->index + p->row_head_pointers[lr->rows[o]];
      const int *end = p->index + lr->end[o];
      // Index columns count from 1: first_column 4 searches for 5. The diagonal slot is excluded.
      lr->first[o] = (int)(std::lower_bound(start, end, first_column + 1) - p->index);
      lr->cursor[o] = lr->first[o];
      // The run starts as the cursor's slot alone; earlier slots take no part.
      lr->run[o] = lr->first[o];
      lr->due_column[o] =
          lr->first[o] < lr->end[o] ? p->index[lr->first[o]] : no_more_long_row_entries;
      lr->due_row[o] = o;
   }
   // Sifts parents bottom-up, so both subtrees are already heaps; five rows start at position 1.
   for (int at = lr->count / 2 - 1; at >= 0; at--) sift_long_row_heap(lr, at);
   return top_of_long_row_heap(lr);
}
