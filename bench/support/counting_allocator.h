// bench/support/counting_allocator.h
// Included once by a benchmark program that must show its timed loops make
// no allocation: it replaces the C allocator entry points and operator new
// of that program, counting every request and passing it on to the C
// library. A sanitizer build owns the allocator itself, so there the counter
// reads -1 (not counted); figures come from the Release tree anyway.
#ifndef ZENDREL_BENCH_COUNTING_ALLOCATOR_H
#define ZENDREL_BENCH_COUNTING_ALLOCATOR_H

#include <atomic>
#include <cstddef>
#include <new>

static std::atomic<long> no_allocations{0};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
static const bool allocations_counted = false;
#else
static const bool allocations_counted = true;

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void  __libc_free(void *);

void *malloc(size_t size) {
   no_allocations.fetch_add(1, std::memory_order_relaxed);
   return __libc_malloc(size);
}
void *calloc(size_t n, size_t size) {
   no_allocations.fetch_add(1, std::memory_order_relaxed);
   return __libc_calloc(n, size);
}
void *realloc(void *p, size_t size) {
   no_allocations.fetch_add(1, std::memory_order_relaxed);
   return __libc_realloc(p, size);
}
void free(void *p) { __libc_free(p); }
}

void *operator new(size_t size) {
   no_allocations.fetch_add(1, std::memory_order_relaxed);
   if (void *p = __libc_malloc(size ? size : 1)) return p;
   throw std::bad_alloc();   // the bench binary's own allocator, not the program's
}
void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete(void *p, size_t) noexcept { __libc_free(p); }
#endif

static double allocations_since(long before) {
   return allocations_counted ? (double)(no_allocations.load() - before) : -1.0;
}

#endif
