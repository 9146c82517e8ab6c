// utility/list_int.cpp
// Sorted insertion and copying of int lists; every new cell is one element of
// linked_int_array_block.
#include "utility/list_int.h"

_BLOCKED_ARRAY_LIST *linked_int_array_block = nullptr;

static _LINKABLE_INT *new_cell(int value, _LINKABLE_INT *next) {
   _LINKABLE_INT *c =
       static_cast<_LINKABLE_INT *>(get_element_from_blocked_array(linked_int_array_block, 1));
   c->value = value;
   c->next = next;
   return c;
}

void initialize_list(_LINKED_LIST_INT *l) { l->first = nullptr; }

void put_sorted(_LINKED_LIST_INT *l, int v) {
   // link is the pointer that will point at the new cell: the list's first,
   // or the next of the last cell below v.
   _LINKABLE_INT **link = &l->first;
   while (*link != nullptr && (*link)->value < v) link = &(*link)->next;
   if (*link != nullptr && (*link)->value == v) return;
   *link = new_cell(v, *link);
}

// Appends copies of the values of s below limit after *tail; returns the last
// new cell, null when none was made.
static _LINKABLE_INT *append_copies(_LINKABLE_INT **tail, const _LINKED_LIST_INT *s,
                                    const int *limit) {
   _LINKABLE_INT *last = nullptr;
   for (const _LINKABLE_INT *c = s->first; c != nullptr; c = c->next) {
      if (limit != nullptr && c->value >= *limit) continue;
      last = new_cell(c->value, nullptr);
      *tail = last;
      tail = &last->next;
   }
   return last;
}

void copy_linkable_int(_LINKED_LIST_INT *d, const _LINKED_LIST_INT *s) {
   if (s->first == nullptr) return;
   d->first = nullptr;
   append_copies(&d->first, s, nullptr);
}

_LINKABLE_INT *copy_linkable_int2(_LINKED_LIST_INT *d, const _LINKED_LIST_INT *s, int limit) {
   return append_copies(&d->first, s, &limit);
}
