// solver/long_rows.h
// Rows of a profile too long to be factorised entry by entry, each entry
// merged with its column's row: that costs the square of the row's length
// and reads every row it couples with once more, and a supply row couples
// with a whole conductor. The incomplete factors form a long row's entry in
// column c right after row c, while row c's factor is still in cache: the
// long rows advance with the columns, a heap naming the rows due at each
// column, and their terms come in the same (ascending column) order as the
// merge's, so the bits agree.
#ifndef ZENDREL_SOLVER_LONG_ROWS_H
#define ZENDREL_SOLVER_LONG_ROWS_H

#include "matrix/matrix_profile.h"

// Rows with more entries below the diagonal than this are long.
constexpr int LONG_ROW = 64;

struct _LONG_ROWS {
   int  count;
   int *rows;     // from 0, ascending
   int *first;    // per long row, the slot of its first entry taking part
   int *cursor;   // per long row, the slot of its next entry
   int *end;      // per long row, its diagonal slot
   // A min-heap of the long rows by the column (from 1) of their next
   // entry; past their last entry, no_more_long_row_entries.
   int *due_column;
   int *due_row;
};

constexpr int no_more_long_row_entries = 0x7fffffff;

// The long rows among rows [from, to) of p; without any, count 0 and no
// arrays.
_LONG_ROWS find_long_rows(const _MATRIX_PROFILE *p, int from, int to);
void       free_long_rows(_LONG_ROWS *lr);
// Every long row from its first entry in a column (from 0) of at least
// first_column on.
void start_long_rows(_LONG_ROWS *lr, const _MATRIX_PROFILE *p, int first_column);

void sift_long_row_heap(_LONG_ROWS *lr);

// The long row (its position in rows) whose next entry is in column c
// (from 0), or -1 when none is.
inline int long_row_due(const _LONG_ROWS &lr, int c) {
   return lr.count > 0 && lr.due_column[0] == c + 1 ? lr.due_row[0] : -1;
}

// Moves the long row long_row_due named past its entry.
inline void pass_long_row_entry(_LONG_ROWS *lr, const int *index) {
   const int o = lr->due_row[0];
   const int next = ++lr->cursor[o];
   lr->due_column[0] = next < lr->end[o] ? index[next] : no_more_long_row_entries;
   if (lr->count > 1) sift_long_row_heap(lr);
}

int searched_slot_in_long_row(const int *index, int first, int cursor, int lowest, int column);

// The slot of column `column` (from 1) in a long row, among its entries from
// `first` up to `cursor`, all in columns below c (from 1); -1 when the row
// has none there. The entries from that slot up to the cursor are distinct
// columns in [column, c), so the slot is at least cursor - (c - column),
// where a row dense there has it.
inline int slot_in_long_row(const int *index, int first, int cursor, int c, int column) {
   const int lowest = cursor - (c - column);
   if (lowest >= first && index[lowest] == column) return lowest;
   return searched_slot_in_long_row(index, first, cursor, lowest, column);
}

#endif
