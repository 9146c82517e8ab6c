// utility/object_array.h
// Growable arrays of records carved from a pool. Every growth carves the
// whole array anew and copies the old objects to its start; the old run stays
// with the pool, so an object's address changes when its array grows.
#ifndef ZENDREL_UTILITY_OBJECT_ARRAY_H
#define ZENDREL_UTILITY_OBJECT_ARRAY_H

#include "utility/blocked_array.h"

struct _OBJECT_ARRAY {
   int   no_objects;
   void *objects;   // contiguous, each of the pool's element size; null while empty
};

_BLOCKED_ARRAY_LIST *create_object_allocator(unsigned long element_size);
void                 delete_object_allocator(_BLOCKED_ARRAY_LIST **pool);

// Appends n zero-filled objects and returns the first of them.
void *allocate_object(_OBJECT_ARRAY *a, _BLOCKED_ARRAY_LIST *pool, int n);

// Appends a copy of object (the pool's element size in bytes).
void add_object(const void *object, _OBJECT_ARRAY *a, _BLOCKED_ARRAY_LIST *pool);

#endif
