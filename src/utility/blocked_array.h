// utility/blocked_array.h
// Pools of fixed-size elements. Nodes, edges, list cells and unknown maps are
// carved in runs from zero-filled blocks of 40000 elements and released only
// all at once, with the pool; nothing a pool hands out is freed on its own.
#ifndef ZENDREL_UTILITY_BLOCKED_ARRAY_H
#define ZENDREL_UTILITY_BLOCKED_ARRAY_H

enum { ELEMENTS_PER_BLOCK = 40000 };

struct _BLOCKED_ARRAY_LIST {
   void *first_block;     // null while the pool has no block
   void *current_block;   // the block being carved; null before the first request
   int   elements_left;   // in the current block
   char *next_element;    // first free element of the current block
   int   element_size;    // bytes, fixed at creation
   // A request above ELEMENTS_PER_BLOCK gets a block of its own here, so the
   // regular chain keeps its fixed block size and its current block.
   void *oversize_blocks;
};

_BLOCKED_ARRAY_LIST *create_blocked_array_list(int element_size);

// n consecutive zero-filled elements. n above ELEMENTS_PER_BLOCK gets a
// dedicated block of exactly n elements; a negative n stops the run.
void *get_element_from_blocked_array(_BLOCKED_ARRAY_LIST *pool, int n);

// The same, a dedicated block zero-filled on up to `threads` threads (see
// CALLOC_ON_THREADS): for a large run the caller's team fills at once.
void *get_elements_zeroed_on_threads(_BLOCKED_ARRAY_LIST *pool, int n, int threads);

// Frees every block and the record, and nulls the caller's pointer.
void free_blocked_array_list(_BLOCKED_ARRAY_LIST **pool);

// Gives every element back at once: later requests carve the existing chain
// again from its first block (zeroing each block as carving enters it), and
// the dedicated oversize blocks are freed.
void reuse_blocked_array_list(_BLOCKED_ARRAY_LIST *pool);

#endif
