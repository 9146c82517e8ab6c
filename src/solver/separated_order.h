// solver/separated_order.h
// A row order under which the block-parallel incomplete factor drops
// nothing: the rows split along a breadth-first level structure of the
// matrix graph into groups of consecutive levels, with the one level
// between neighbouring groups held back as their separator. Groups come
// first, in group order, then the separators; inside a group the rows keep
// their relative order, inside a separator those with the most neighbours
// in the two groups come first. A group's rows then couple only to their own
// group and to the separators on either side, and a separator's rows only
// to itself and its two groups, so the groups are factorised and swept
// side by side and the separators after them, side by side again.
#ifndef ZENDREL_SOLVER_SEPARATED_ORDER_H
#define ZENDREL_SOLVER_SEPARATED_ORDER_H

#include <vector>

#include "utility/filled_later.h"

struct _MATRIX_PROFILE;

struct _SEPARATED_ORDER {
   int              groups = 0;   // 0: the graph has too few levels for the split
   std::vector<int> new_of_old;   // new row (from 0) of every row
   // 2 groups offsets: group g holds rows [first[g], first[g + 1]), separator
   // g (between groups g and g + 1) rows [first[groups + g], first[groups + g + 1]).
   std::vector<int> first;
};

// The split into `groups` groups; groups 0 when groups < 2 or the graph
// has fewer than 2 groups - 1 levels. Depends on the pattern alone.
_SEPARATED_ORDER separated_order(const _MATRIX_PROFILE *p, int groups);

// The lower profile of the matrix in the new order: per row its
// off-diagonal entries by ascending column (from 1) and then the diagonal;
// source holds the entry of the old profile each new entry takes its value
// from (the matrix is symmetric, so a transposed entry is the same value).
struct _PERMUTED_PROFILE {
   std::vector<int> row_head_pointers, no_elements_in_rows, index, source;
};
_PERMUTED_PROFILE permuted_profile(const _MATRIX_PROFILE *p, const std::vector<int> &new_of_old);

// Both from one build of the matrix graph, the rows of the permuted
// profile gathered on up to `threads` threads (as the processor load
// allows); the same order and profile as the two calls above. The pattern
// is empty when the order has no groups. Given the matrix's values (per_entry
// doubles an entry, in the old profile's order), they come in the new order
// in `values` and the pattern keeps no source: the copy is made without a
// second array of the profile's size.
struct _SEPARATED_LAYOUT {
   _SEPARATED_ORDER      order;
   _PERMUTED_PROFILE     pattern;
   _FILLED_LATER_DOUBLES values;
};
_SEPARATED_LAYOUT separated_layout(const _MATRIX_PROFILE *p, int groups, int threads,
                                   const double *values = nullptr, int per_entry = 1);

#endif
