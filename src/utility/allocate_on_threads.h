// utility/allocate_on_threads.h
// Large zero-filled arrays whose zeros are written by a thread team.
#ifndef ZENDREL_UTILITY_ALLOCATE_ON_THREADS_H
#define ZENDREL_UTILITY_ALLOCATE_ON_THREADS_H

// As CALLOC, for a large array that is filled soon after: the zeros are
// written by up to `threads` threads (as many as are free), each over its
// own slice, so the pages the block needs are made and cleared on all of
// them at once instead of one by one where the array is first filled.
// Small blocks, one thread and calls from inside a team take CALLOC.
void *CALLOC_ON_THREADS(unsigned long n, unsigned long size, int threads, const char *label);

#endif
