// utility/object_array.cpp
// Growth of object arrays. Arrays that grow beyond one block are served by
// the pool's dedicated oversize blocks, so no growth ever overflows a block.
#include "utility/object_array.h"

#include <climits>
#include <cstring>

#include "utility/exit.h"

_BLOCKED_ARRAY_LIST *create_object_allocator(unsigned long element_size) {
   if (element_size > (unsigned long)INT_MAX) {
      error_message("*** create_object_allocator: element size %lu\n", element_size);
      EXIT(1);
   }
   return create_blocked_array_list((int)element_size);
}

void delete_object_allocator(_BLOCKED_ARRAY_LIST **pool) { free_blocked_array_list(pool); }

void *allocate_object(_OBJECT_ARRAY *a, _BLOCKED_ARRAY_LIST *pool, int n) {
   const int old_count = a->no_objects;
   if (n < 0 || n > INT_MAX - old_count) {
      error_message("*** allocate_object: %d objects added to %d\n", n, old_count);
      EXIT(1);
   }
   const size_t size = (size_t)pool->element_size;
   char *run = static_cast<char *>(get_element_from_blocked_array(pool, old_count + n));
   if (old_count > 0) memcpy(run, a->objects, (size_t)old_count * size);
   a->objects = run;
   a->no_objects = old_count + n;
   return run + (size_t)old_count * size;
}

void add_object(const void *object, _OBJECT_ARRAY *a, _BLOCKED_ARRAY_LIST *pool) {
   void *slot = allocate_object(a, pool, 1);
   memcpy(slot, object, (size_t)pool->element_size);
}
