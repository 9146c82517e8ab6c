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

#include <algorithm>
#include <type_traits>
#include <utility>

#include "matrix/matrix_profile.h"

// Rows with more entries below the diagonal than this are long.
constexpr int LONG_ROW = 64;

struct _LONG_ROWS {
   int  count;
   int *rows;     // from 0, ascending
   int *first;    // per long row, the slot of its first entry taking part
   int *cursor;   // per long row, the slot of its next entry
   int *end;      // per long row, its diagonal slot
   // per long row, the first slot of the run of consecutive columns that
   // ends at its cursor
   int *run;
   // A min-heap of the long rows by the column (from 1) of their next
   // entry; past their last entry, no_more_long_row_entries.
   int *due_column;
   int *due_row;
};

constexpr int no_more_long_row_entries = 0x7fffffff;

// The long row at the top of the heap, its walk held apart from the arrays
// (which have its state as it was when it came to the top) so that it stays
// in registers while it is the only one. Inside the run of consecutive
// columns that ends at the cursor a column's slot is found by counting.
struct _DUE_LONG_ROW {
   int row;      // its position in rows
   int column;   // of the entry at the cursor, from 1; or no_more_long_row_entries
   int first, cursor, run, end;
   bool several;   // whether there are other long rows
};

// The long rows among rows [from, to) of p; without any, count 0 and no
// arrays.
_LONG_ROWS find_long_rows(const _MATRIX_PROFILE *p, int from, int to);
void       free_long_rows(_LONG_ROWS *lr);
// Every long row from its first entry in a column (from 0) of at least
// first_column on; returns the one due first.
_DUE_LONG_ROW start_long_rows(_LONG_ROWS *lr, const _MATRIX_PROFILE *p, int first_column);

// The walk below is inline and holds no calls: a call in a factor's column
// loop would push the loop's values out of registers on every column.

// Restores the heap below `at` after the column at `at` grew.
inline void sift_long_row_heap(_LONG_ROWS *lr, int at) {
   for (int child; (child = 2 * at + 1) < lr->count; at = child) {
      if (child + 1 < lr->count && lr->due_column[child + 1] < lr->due_column[child]) child++;
      if (lr->due_column[at] <= lr->due_column[child]) return;
      std::swap(lr->due_column[at], lr->due_column[child]);
      std::swap(lr->due_row[at], lr->due_row[child]);
   }
}

inline _DUE_LONG_ROW top_of_long_row_heap(const _LONG_ROWS *lr) {
   const int o = lr->due_row[0];
   return {o,         lr->due_column[0], lr->first[o], lr->cursor[o],
           lr->run[o], lr->end[o],       lr->count > 1};
}

// Puts the due row back into the heap and takes out the one due next.
inline _DUE_LONG_ROW next_due_long_row(_LONG_ROWS *lr, const _DUE_LONG_ROW &due) {
   lr->cursor[due.row] = due.cursor;
   lr->run[due.row] = due.run;
   lr->due_column[0] = due.column;
   sift_long_row_heap(lr, 0);
   return top_of_long_row_heap(lr);
}

// Whether the due long row has its next entry in column c (from 0).
inline bool long_row_due(const _DUE_LONG_ROW &due, int c) { return due.column == c + 1; }

// Moves the due long row past its entry.
inline void pass_long_row_entry(_LONG_ROWS *lr, _DUE_LONG_ROW *due, const int *index) {
   const int next = ++due->cursor;
   if (next < due->end) {
      const int column = index[next];
      if (column != due->column + 1) due->run = next;
      due->column = column;
   } else {
      due->column = no_more_long_row_entries;
   }
   if (due->several) *due = next_due_long_row(lr, *due);
}

// The slot of `column` among the slots [first, below), -1 if none is:
// galloping upward from the lowest possible slot, then halving.
inline int searched_slot_in_long_row(const int *index, int first, int below, int lowest,
                                     int column) {
   if (below == first) return -1;
   int low = std::max(first, lowest);
   if (index[low] >= column) return index[low] == column ? low : -1;
   int step = 1, high = low + 1;   // index[low] < column from here on
   while (high < below && index[high] < column) {
      low = high;
      step *= 2;
      high = low + step;
   }
   high = std::min(high, below);   // index[high] >= column, or high is `below`
   while (high - low > 1) {
      const int middle = low + (high - low) / 2;
      if (index[middle] < column) low = middle;
      else high = middle;
   }
   return high < below && index[high] == column ? high : -1;
}

// The slot of column `column` (from 1) in the due long row, among its
// entries before the cursor; -1 when the row has none there.
inline int slot_in_long_row(const _DUE_LONG_ROW &due, const int *index, int column) {
   const int counted = due.cursor - (due.column - column);
   if (counted >= due.run) return counted;
   return searched_slot_in_long_row(index, due.first, due.run, counted, column);
}

// Whether every column from `column` (from 1) up to the cursor's is in the
// due long row, so that their slots are counted, not searched for.
inline bool long_row_dense_from(const _DUE_LONG_ROW &due, int column) {
   return due.cursor - (due.column - column) >= due.run;
}

// A long row's pivot as its entries come: each entry takes its square over
// its column's Diag off the pivot. In real arithmetic that term is held
// until the next entry, whose first term it shares a packed division with
// (see dense_long_row_entry_sum); the terms still go off in column order.
template <typename SCALAR>
struct _LONG_ROW_PIVOT {
   SCALAR value;   // so far, the held term not yet taken off
   SCALAR held_square, held_divisor;
   bool   held;
};

template <typename SCALAR>
inline _LONG_ROW_PIVOT<SCALAR> long_row_pivot_from(SCALAR value) {
   _LONG_ROW_PIVOT<SCALAR> pivot = {};
   pivot.value = value;
   return pivot;
}

template <typename SCALAR>
inline void take_off_held_term(_LONG_ROW_PIVOT<SCALAR> *pivot) {
   if (!pivot->held) return;
   pivot->value -= pivot->held_square / pivot->held_divisor;
   pivot->held = false;
}

// The term l^2 / divisor of the entry l just formed.
template <typename SCALAR>
inline void take_off_pivot_term(_LONG_ROW_PIVOT<SCALAR> *pivot, SCALAR l, SCALAR divisor) {
   if constexpr (std::is_same<SCALAR, double>::value) {
      pivot->held_square = l * l;
      pivot->held_divisor = divisor;
      pivot->held = true;
   } else {
      pivot->value -= l * l / divisor;
   }
}

// The pivot with every term taken off.
template <typename SCALAR>
inline SCALAR long_row_pivot(_LONG_ROW_PIVOT<SCALAR> *pivot) {
   take_off_held_term(pivot);
   return pivot->value;
}

// The dense case in real arithmetic, two terms per division: a packed
// division rounds each lane exactly as the scalar one does and costs about
// what one scalar division costs, which is most of a term's cost. The
// pivot's held term goes first, paired with the entry's first term.
typedef double _DOUBLE_PAIR __attribute__((vector_size(16)));

template <typename TAKES>
inline double dense_long_row_entry_sum(const _DUE_LONG_ROW &due, const int *index, int k_first,
                                       int k_end, const double *L, const double *Diag, double a,
                                       TAKES takes, _LONG_ROW_PIVOT<double> *pivot) {
   double       l = a;
   _DOUBLE_PAIR numerator = {pivot->held_square, 0.0}, denominator = {pivot->held_divisor, 1.0};
   bool         half = pivot->held, pivot_in_lane = pivot->held;
   pivot->held = false;
   for (int k = k_first; k < k_end; k++) {
      if (!takes(k)) continue;
      const double term = L[due.cursor - (due.column - index[k])] * L[k];
      const double divisor = Diag[index[k] - 1];
      if (!half) {
         numerator[0] = term;
         denominator[0] = divisor;
         half = true;
         continue;
      }
      numerator[1] = term;
      denominator[1] = divisor;
      const _DOUBLE_PAIR quotient = numerator / denominator;
      if (pivot_in_lane) pivot->value -= quotient[0];
      else l -= quotient[0];
      l -= quotient[1];
      half = pivot_in_lane = false;
   }
   if (half) {
      const double quotient = numerator[0] / denominator[0];
      if (pivot_in_lane) pivot->value -= quotient;
      else l -= quotient;
   }
   return l;
}

// The due long row's entry in column c before its scaling by Diag_c: its
// value `a` less L_m L_k / Diag_p over the entries k in [k_first, k_end) of
// row c, ascending, whose column p the long row has too and `takes(k)`
// admits; the merge's terms in the merge's order. Where the long row is
// dense over row c's columns their slots are counted in a loop without
// searches. The row's pivot gets its held term off on the way.
template <typename SCALAR, typename TAKES>
inline SCALAR long_row_entry_sum(const _DUE_LONG_ROW &due, const int *index, int k_first,
                                 int k_end, const SCALAR *L, const SCALAR *Diag, SCALAR a,
                                 TAKES takes, _LONG_ROW_PIVOT<SCALAR> *pivot) {
   const bool dense = k_first == k_end || long_row_dense_from(due, index[k_first]);
   if constexpr (std::is_same<SCALAR, double>::value)
      if (dense)
         return dense_long_row_entry_sum(due, index, k_first, k_end, L, Diag, a, takes, pivot);
   take_off_held_term(pivot);
   SCALAR l = a;
   for (int k = k_first; k < k_end; k++) {
      if (!takes(k)) continue;
      const int m = dense ? due.cursor - (due.column - index[k])
                          : slot_in_long_row(due, index, index[k]);
      if (m >= 0) l -= L[m] * L[k] / Diag[index[k] - 1];
   }
   return l;
}

#endif
