// utility/blocked_array.cpp
// Carving runs of elements from chained blocks. A block is one labelled
// zero-filled allocation: a head with the link to the next block, then the
// elements. The head is padded to the strictest alignment so that the first
// element can hold any record.
#include "utility/blocked_array.h"

#include <cstddef>
#include <cstring>

#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/exit.h"

struct alignas(std::max_align_t) _BLOCK_HEAD {
   _BLOCK_HEAD *next;   // null for the last block of a chain
};

static char *elements_of(void *block) {
   return reinterpret_cast<char *>(block) + sizeof(_BLOCK_HEAD);
}

static _BLOCK_HEAD *new_block(const _BLOCKED_ARRAY_LIST *pool, int no_elements,
                              int threads = 1) {
   const unsigned long bytes =
       sizeof(_BLOCK_HEAD) + (unsigned long)no_elements * (unsigned long)pool->element_size;
   return static_cast<_BLOCK_HEAD *>(CALLOC_ON_THREADS(1, bytes, threads, "ANY_block"));
}

static void free_chain(void *first) {
   _BLOCK_HEAD *block = static_cast<_BLOCK_HEAD *>(first);
   while (block != nullptr) {
      _BLOCK_HEAD *next = block->next;
      FREE(&block, "ANY_block");
      block = next;
   }
}

_BLOCKED_ARRAY_LIST *create_blocked_array_list(int element_size) {
   if (element_size <= 0) {
      error_message("*** create_blocked_array_list: element size %d\n", element_size);
      EXIT(1);
   }
   _BLOCKED_ARRAY_LIST *pool = static_cast<_BLOCKED_ARRAY_LIST *>(
       CALLOC(1, sizeof(_BLOCKED_ARRAY_LIST), "BLOCKED_ARRAY_LIST"));
   pool->element_size = element_size;
   return pool;
}

// The dedicated block is chained apart from the regular blocks, so the
// current block and its remaining elements are untouched.
static void *oversize_request(_BLOCKED_ARRAY_LIST *pool, int n, int threads = 1) {
   _BLOCK_HEAD *block = new_block(pool, n, threads);
   block->next = static_cast<_BLOCK_HEAD *>(pool->oversize_blocks);
   pool->oversize_blocks = block;
   return elements_of(block);
}

// Makes the block after the current one current, allocating it when the chain
// ends there. A block left over from before a reuse still holds old elements,
// so it is zeroed: every element handed out reads as zeros.
static void move_to_next_block(_BLOCKED_ARRAY_LIST *pool) {
   _BLOCK_HEAD *current = static_cast<_BLOCK_HEAD *>(pool->current_block);
   _BLOCK_HEAD *next = current ? current->next : static_cast<_BLOCK_HEAD *>(pool->first_block);
   if (next == nullptr) {
      next = new_block(pool, ELEMENTS_PER_BLOCK);
      if (current)
         current->next = next;
      else
         pool->first_block = next;
   } else {
      memset(elements_of(next), 0, (size_t)ELEMENTS_PER_BLOCK * (size_t)pool->element_size);
   }
   pool->current_block = next;
   pool->next_element = elements_of(next);
   pool->elements_left = ELEMENTS_PER_BLOCK;
}

void *get_element_from_blocked_array(_BLOCKED_ARRAY_LIST *pool, int n) {
   if (n < 0) {
      error_message("*** get_element_from_blocked_array: %d elements requested\n", n);
      EXIT(1);
   }
   if (n == 0) return pool->next_element;
   if (n > ELEMENTS_PER_BLOCK) return oversize_request(pool, n);
   if (pool->elements_left < n) move_to_next_block(pool);
   char *run = pool->next_element;
   pool->next_element += (size_t)n * (size_t)pool->element_size;
   pool->elements_left -= n;
   return run;
}

void *get_elements_zeroed_on_threads(_BLOCKED_ARRAY_LIST *pool, int n, int threads) {
   if (n > ELEMENTS_PER_BLOCK) return oversize_request(pool, n, threads);
   return get_element_from_blocked_array(pool, n);
}

void free_blocked_array_list(_BLOCKED_ARRAY_LIST **pool) {
   if (*pool == nullptr) return;
   free_chain((*pool)->first_block);
   free_chain((*pool)->oversize_blocks);
   FREE(pool, "BLOCKED_ARRAY_LIST");
}

void reuse_blocked_array_list(_BLOCKED_ARRAY_LIST *pool) {
   free_chain(pool->oversize_blocks);
   pool->oversize_blocks = nullptr;
   pool->current_block = nullptr;
   pool->next_element = nullptr;
   pool->elements_left = 0;
}
