// utility/linked_list.h
// Singly linked lists whose cells point at values owned elsewhere, and arrays
// of such lists that draw their cells from one shared buffer: a pool plus a
// free list of given-back cells, reused first. A buffer counts the arrays
// that use it and goes with the last of them.
#ifndef ZENDREL_UTILITY_LINKED_LIST_H
#define ZENDREL_UTILITY_LINKED_LIST_H

#include "utility/blocked_array.h"

struct _LINKABLE {
   _LINKABLE *next;    // null for the last cell
   void      *value;   // never owned by the list
   // A cell from a buffer may be larger; the bytes after value are the user's.
};

// A doubly linked cell, kept only in list 0 of an array of lists. next comes
// first as in _LINKABLE, so the link to a cell is either its previous cell's
// next or the list's first.
struct _BI_LINKABLE {
   _BI_LINKABLE *next;
   _BI_LINKABLE *previous;   // null for the first cell
};

struct _LINKED_LIST {
   _LINKABLE *first;
   _LINKABLE *last;   // both null when empty
};

struct _ARRAY_LIST {
   int                  no_users;       // arrays of lists sharing this buffer
   int                  element_size;   // bytes per cell
   _BLOCKED_ARRAY_LIST *pool;
   _LINKED_LIST        *free_list;      // a stack through first
};

struct _LINKED_LIST_WITH_BUFFER {
   _LINKED_LIST *lists;
   int           no_lists;
   _ARRAY_LIST  *array_list;
};

void       initialize_linked_list(_LINKED_LIST *l);
_LINKABLE *get_first(const _LINKED_LIST *l);
_LINKABLE *get_next(const _LINKABLE *c);
void      *get_value(const _LINKABLE *c);

void put_linkable_top(_LINKABLE *c, _LINKED_LIST *l);
void put_linkable_bottom(_LINKABLE *c, _LINKED_LIST *l);

// A cell from the buffer's free list, else a new one from its pool; next and
// value are cleared, the user's bytes after them are not.
_LINKABLE *get_linkable(_ARRAY_LIST *b);

void put_first(_LINKED_LIST *l, void *value, _ARRAY_LIST *b);
void put_linkable(_LINKED_LIST *l, void *value, _BLOCKED_ARRAY_LIST *pool);
void put_value(_LINKED_LIST *l, void *value);   // one CALLOC per cell

void my_remove(_LINKED_LIST *l, _LINKABLE *c);   // nothing when c is not in l
void remove_linkable(_LINKED_LIST *l, void *value, _ARRAY_LIST *b);
void delete_all(_LINKED_LIST *l);   // for lists built by put_value on a CALLOC'd record
void inverse_list_order(_LINKED_LIST *l);

// b null makes a new buffer of cells of size bytes; a given b must have that
// element size, else the run stops.
_LINKED_LIST_WITH_BUFFER *create_linked_list_with_buffer(int n, int size, _ARRAY_LIST *b);
void                      free_linked_list_with_buffer(_LINKED_LIST_WITH_BUFFER *a);
_LINKABLE                *get_linkable_from_buffer(_LINKED_LIST_WITH_BUFFER *a);
void                      put_n_top(_LINKED_LIST_WITH_BUFFER *a, _LINKABLE *c, int i);
void                      remove_n_linkable(_LINKED_LIST_WITH_BUFFER *a, void *value, int i);

// Unlinks c from list 0 and gives it back to the buffer; returns the cell
// that headed the free list before (null when it was empty).
_LINKABLE *remove_bi_linkable(_BI_LINKABLE *c, _LINKED_LIST_WITH_BUFFER *a);

#endif
