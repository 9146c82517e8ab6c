// utility/list_int.h
// Ascending lists of distinct ints, the rows of a matrix profile under
// construction. Cells come from the global pool linked_int_array_block, which
// the builder creates before its lists and frees after; the lists have no
// release of their own.
#ifndef ZENDREL_UTILITY_LIST_INT_H
#define ZENDREL_UTILITY_LIST_INT_H

#include "utility/blocked_array.h"

struct _LINKABLE_INT {
   int            value;
   _LINKABLE_INT *next;   // null for the last cell
};

struct _LINKED_LIST_INT {
   _LINKABLE_INT *first;
};

// Element size sizeof(_LINKABLE_INT) (16 bytes).
extern _BLOCKED_ARRAY_LIST *linked_int_array_block;

void initialize_list(_LINKED_LIST_INT *l);
void put_sorted(_LINKED_LIST_INT *l, int v);   // nothing when v is already there

// d becomes a copy of s with new cells; an empty s leaves d as it was.
void copy_linkable_int(_LINKED_LIST_INT *d, const _LINKED_LIST_INT *s);

// The empty d receives the values of s below limit, in order; returns the
// last new cell, null when none is below limit.
_LINKABLE_INT *copy_linkable_int2(_LINKED_LIST_INT *d, const _LINKED_LIST_INT *s, int limit);

#endif
