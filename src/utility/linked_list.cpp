// utility/linked_list.cpp
// General lists and arrays of lists on a shared cell buffer. Every push goes
// on the front; a free list is used as a stack through its first cell.
#include "utility/linked_list.h"

#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

// Moves cells between a pool that hands out new ones, the lists that use them and a free list that
// takes them back. get_linkable looks at the free list before the pool; remove_linkable and
// remove_bi_linkable push cells back there, while my_remove only unlinks and leaves the cell to
// its caller. Both put_linkable functions read a null last as an empty list, so a list must be
// initialized or zero-filled before its first push. Arrays of lists share one buffer through its
// user count.
void initialize_linked_list(_LINKED_LIST *l) {
   l->first = nullptr;
   l->last = nullptr;
}

_LINKABLE *get_first(const _LINKED_LIST *l) { return l->first; }
_LINKABLE *get_next(const _LINKABLE *c) { return c->next; }
void *get_value(const _LINKABLE *c) { return c->value; }

void put_linkable_top(_LINKABLE *c, _LINKED_LIST *l) {
   c->next = l->first;
   l->first = c;
   // Only a push on an empty list sets last; otherwise the tail stays where it was.
   if (l->last == nullptr) l->last = c;
}

void put_linkable_bottom(_LINKABLE *c, _LINKED_LIST *l) {
   c->next = nullptr;
   if (l->last == nullptr)
      l->first = c;
   else
      l->last->next = c;
   l->last = c;
}

static _LINKABLE *pop_free_cell(_LINKED_LIST *free_list) {
   _LINKABLE *c = free_list->first;
   if (c == nullptr) return nullptr;
   free_list->first = c->next;
   // Taking the only cell must clear last too, or the next push would leave it pointing at a cell
   // already handed out.
   if (free_list->first == nullptr) free_list->last = nullptr;
   return c;
}

_LINKABLE *get_linkable(_ARRAY_LIST *b) {
   _LINKABLE *c = pop_free_cell(b->free_list);
   if (c == nullptr) c = static_cast<_LINKABLE *>(get_element_from_blocked_array(b->pool, 1));
   // A reused cell still carries its free-list link and its former value.
   c->next = nullptr;
   c->value = nullptr;
   return c;
}

void put_first(_LINKED_LIST *l, void *value, _ARRAY_LIST *b) {
   _LINKABLE *c = get_linkable(b);
   c->value = value;
   put_linkable_top(c, l);
}

void put_linkable(_LINKED_LIST *l, void *value, _BLOCKED_ARRAY_LIST *pool) {
   _LINKABLE *c = static_cast<_LINKABLE *>(get_element_from_blocked_array(pool, 1));
   c->value = value;
   put_linkable_top(c, l);
}

void put_value(_LINKED_LIST *l, void *value) {
   _LINKABLE *c = static_cast<_LINKABLE *>(CALLOC(1, sizeof(_LINKABLE), "linkable"));
   c->value = value;
   put_linkable_top(c, l);
}

// Unlinks the cell after previous (or the first cell when previous is null).
static void unlink_after(_LINKED_LIST *l, _LINKABLE *previous, _LINKABLE *c) {
   if (previous == nullptr)
      l->first = c->next;
   else
      previous->next = c->next;
   // When c was the only cell, previous is null, so first and last both become null.
   if (l->last == c) l->last = previous;
}

void my_remove(_LINKED_LIST *l, _LINKABLE *c) {
   _LINKABLE *previous = nullptr;
   for (_LINKABLE *p = l->first; p != nullptr; previous = p, p = p->next) {
      if (p == c) {
         unlink_after(l, previous, c);
         return;
      }
   }
}

// Unlinks the first cell holding value and returns it; null when none does.
static _LINKABLE *unlink_value(_LINKED_LIST *l, const void *value) {
   _LINKABLE *previous = nullptr;
   for (_LINKABLE *p = l->first; p != nullptr; previous = p, p = p->next) {
      if (p->value == value) {
         unlink_after(l, previous, p);
         return p;
      }
   }
   return nullptr;
}

// Only the first cell holding value goes, so a value pushed twice stays once. The cell joins b's
// free list, so it must have b's element size.
void remove_linkable(_LINKED_LIST *l, void *value, _ARRAY_LIST *b) {
   _LINKABLE *c = unlink_value(l, value);
   if (c != nullptr) put_linkable_top(c, b->free_list);
}

void delete_all(_LINKED_LIST *l) {
   _LINKABLE *c = l->first;
   while (c != nullptr) {
      // The link is read before the cell that holds it is released.
      _LINKABLE *next = c->next;
      FREE(&c, "linkable");
      c = next;
   }
   // The record goes as well, and l is a local copy, so the caller must drop its own pointer.
   FREE(&l, "linked_list");
}

void inverse_list_order(_LINKED_LIST *l) {
   _LINKABLE *reversed = nullptr;
   _LINKABLE *c = l->first;
   // The old first cell ends up last. For A, B, C the loop builds A, then B A, then C B A; an
   // empty list keeps both ends null.
   l->last = c;
   while (c != nullptr) {
      _LINKABLE *next = c->next;
      c->next = reversed;
      reversed = c;
      c = next;
   }
   l->first = reversed;
}

static _ARRAY_LIST *create_array_list(int size) {
   _ARRAY_LIST *b = static_cast<_ARRAY_LIST *>(CALLOC(1, sizeof(_ARRAY_LIST), "ARRAY_LIST"));
   b->element_size = size;
   b->pool = create_blocked_array_list(size);
   b->free_list =
       static_cast<_LINKED_LIST *>(CALLOC(1, sizeof(_LINKED_LIST), "ARRAY_LIST->free_list"));
   return b;
}

static void free_array_list(_ARRAY_LIST **b) {
   // Cells on the free list were carved from the pool, so only the list's record is released
   // separately.
   free_blocked_array_list(&(*b)->pool);
   FREE(&(*b)->free_list, "ARRAY_LIST->free_list");
   FREE(b, "ARRAY_LIST");
}

_LINKED_LIST_WITH_BUFFER *create_linked_list_with_buffer(int n, int size, _ARRAY_LIST *b) {
   if (b != nullptr && b->element_size != size) {
      error_message("*** error in create_linked_list_with_buffer: size conflict **********\n");
      error_message(" size = %d, buffer->size = %d\n", size, b->element_size);
      EXIT(1);
   }
   // A smaller cell could not hold next and value: clearing them would write
   // past the element.
   if (size < (int)sizeof(_LINKABLE) || n < 0) {
      error_message("*** error in create_linked_list_with_buffer: %d lists of %d-byte cells\n",
                    n, size);
      EXIT(1);
   }
   _LINKED_LIST_WITH_BUFFER *a = static_cast<_LINKED_LIST_WITH_BUFFER *>(
       CALLOC(1, sizeof(_LINKED_LIST_WITH_BUFFER), "LINKED_LIST_WITH_BUFFER"));
   a->lists = static_cast<_LINKED_LIST *>(CALLOC((unsigned long)n, sizeof(_LINKED_LIST),
                                                 "LINKED_LIST"));
   a->no_lists = n;
   a->array_list = b != nullptr ? b : create_array_list(size);
   // A new buffer starts at 0 users from CALLOC and so reaches 1 here; a shared one goes from 1 to
   // 2.
   a->array_list->no_users++;
   return a;
}

void free_linked_list_with_buffer(_LINKED_LIST_WITH_BUFFER *a) {
   if (a == nullptr) return;
   _ARRAY_LIST *b = a->array_list;
   // With two arrays on one buffer, the first release leaves a count of 1 and keeps the cells; the
   // second reaches 0 and frees them.
   if (--b->no_users == 0) free_array_list(&b);
   FREE(&a->lists, "LINKED_LIST");
   FREE(&a, "LINKED_LIST_WITH_BUFFER");
}

_LINKABLE *get_linkable_from_buffer(_LINKED_LIST_WITH_BUFFER *a) {
   return get_linkable(a->array_list);
}

// No check is made on i, which must lie in 0 .. no_lists - 1.
void put_n_top(_LINKED_LIST_WITH_BUFFER *a, _LINKABLE *c, int i) {
   put_linkable_top(c, &a->lists[i]);
}

void remove_n_linkable(_LINKED_LIST_WITH_BUFFER *a, void *value, int i) {
   remove_linkable(&a->lists[i], value, a->array_list);
}

// Needs no search, since c knows both neighbours. They are joined before the push on the free
// list, which overwrites c->next.
_LINKABLE *remove_bi_linkable(_BI_LINKABLE *c, _LINKED_LIST_WITH_BUFFER *a) {
   _LINKED_LIST *list0 = &a->lists[0];
   if (c->previous != nullptr)
      c->previous->next = c->next;
   else
      list0->first = reinterpret_cast<_LINKABLE *>(c->next);
   if (c->next != nullptr) c->next->previous = c->previous;

   _LINKED_LIST *free_list = a->array_list->free_list;
   _LINKABLE *former_first = free_list->first;
   put_linkable_top(reinterpret_cast<_LINKABLE *>(c), free_list);
   return former_first;
}
