// solver/long_rows.cpp
// The long rows of a profile and their walk in step with the columns.
#include "solver/long_rows.h"

#include <algorithm>

#include "utility/allocate.h"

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
   FREE(&lr->due_column, "long row due columns");
   FREE(&lr->due_row, "long row heap");
   lr->count = 0;
}

// Restores the heap below `at` after the column at `at` grew.
static void sift_down(_LONG_ROWS *lr, int at) {
   for (int child; (child = 2 * at + 1) < lr->count; at = child) {
      if (child + 1 < lr->count && lr->due_column[child + 1] < lr->due_column[child]) child++;
      if (lr->due_column[at] <= lr->due_column[child]) return;
      std::swap(lr->due_column[at], lr->due_column[child]);
      std::swap(lr->due_row[at], lr->due_row[child]);
   }
}

void sift_long_row_heap(_LONG_ROWS *lr) { sift_down(lr, 0); }

void start_long_rows(_LONG_ROWS *lr, const _MATRIX_PROFILE *p, int first_column) {
   for (int o = 0; o < lr->count; o++) {
      const int *start = p->index + p->row_head_pointers[lr->rows[o]];
      const int *end = p->index + lr->end[o];
      lr->first[o] = (int)(std::lower_bound(start, end, first_column + 1) - p->index);
      lr->cursor[o] = lr->first[o];
      lr->due_column[o] =
          lr->first[o] < lr->end[o] ? p->index[lr->first[o]] : no_more_long_row_entries;
      lr->due_row[o] = o;
   }
   for (int at = lr->count / 2 - 1; at >= 0; at--) sift_down(lr, at);
}

// Galloping upward from the lowest possible slot, then halving.
int searched_slot_in_long_row(const int *index, int first, int cursor, int lowest, int column) {
   if (cursor == first) return -1;
   int low = std::max(first, lowest);
   if (index[low] >= column) return index[low] == column ? low : -1;
   int step = 1, high = low + 1;   // index[low] < column from here on
   while (high < cursor && index[high] < column) {
      low = high;
      step *= 2;
      high = low + step;
   }
   high = std::min(high, cursor);   // index[high] >= column, or high is the cursor
   while (high - low > 1) {
      const int middle = low + (high - low) / 2;
      if (index[middle] < column) low = middle;
      else high = middle;
   }
   return high < cursor && index[high] == column ? high : -1;
}
