// utility/allocate.cpp
// The labelled allocation funnel and its used-region tracking. The tracking
// runs from OpenMP threads too, so the highest block end is kept with an
// atomic maximum rather than a plain compare and store.
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"

#include <malloc.h>
#include <omp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "utility/exit.h"
#include "utility/processor_load.h"

static std::atomic<uintptr_t> initial_ptr{0};
static std::atomic<bool>      first_request_done{false};
static std::atomic<uintptr_t> maximum_ptr{0};
static std::atomic<long>      requests_before_failure{-1};

static void raise_maximum(uintptr_t end) {
   uintptr_t seen = maximum_ptr.load(std::memory_order_relaxed);
   while (end > seen &&
          !maximum_ptr.compare_exchange_weak(seen, end, std::memory_order_relaxed)) {
   }
}

static void track_zero_filled(void *block, unsigned long bytes) {
   const uintptr_t address = reinterpret_cast<uintptr_t>(block);
   // Read first: a compare-exchange on every request would make the flag's
   // cache line bounce between threads.
   bool expected = false;
   if (!first_request_done.load(std::memory_order_relaxed) &&
       first_request_done.compare_exchange_strong(expected, true))
      initial_ptr.store(address, std::memory_order_relaxed);
   raise_maximum(address + bytes);
}

// True when the test hook says this request must fail.
static bool injected_failure() {
   if (requests_before_failure.load(std::memory_order_relaxed) < 0) return false;
   return requests_before_failure.fetch_sub(1, std::memory_order_relaxed) == 0;
}

// A large block asks for huge pages: its pages are then faulted in 2 MiB at
// a time, and a first touch of a big array costs a few faults instead of
// one per 4 KiB, which on a virtual machine can outweigh the filling itself.
static void advise_huge_pages(void *block, unsigned long bytes) {
   const uintptr_t huge = 2ul << 20;
   if (block == nullptr || bytes < 2 * huge) return;
   const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + huge - 1) & ~(huge - 1);
   const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(huge - 1);
   if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

void give_back_pages(void *block, unsigned long bytes) {
   const uintptr_t huge = 2ul << 20;
   if (block == nullptr) return;
   const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + huge - 1) & ~(huge - 1);
   const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(huge - 1);
   if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

static void *zero_filled(unsigned long n, unsigned long size, const char *label,
                         bool may_fail) {
   if (n == 0) return nullptr;
   void *block = injected_failure() ? nullptr : std::calloc(n, size);
   track_zero_filled(block, n * size);
   advise_huge_pages(block, n * size);
   if (block == nullptr && !may_fail) {
      error_message("*** Calloc error name:%s, size:%ld\n", label, (long)(n * size));
      EXIT(1);
   }
   return block;
}

static void *resized(void *p, unsigned long size, const char *label, bool may_fail) {
   void *block = (size > 0 && injected_failure()) ? nullptr : std::realloc(p, size);
   if (size > 0 && block == nullptr) {
      if (may_fail) return nullptr;
      error_message("*** Realloc error name:%s, size:%ld\n", label, (long)size);
      EXIT(1);
   }
   raise_maximum(reinterpret_cast<uintptr_t>(block) + (block ? size : 0));
   advise_huge_pages(block, size);
   return block;
}

int *int_allocate(unsigned long n, const char *label) {
   return static_cast<int *>(zero_filled(n, sizeof(int), label, false));
}

double *real_allocate(unsigned long n, const char *label) {
   return static_cast<double *>(zero_filled(n, sizeof(double), label, false));
}

double *double_allocate(unsigned long n, const char *label) { return real_allocate(n, label); }

void *CALLOC(unsigned long n, unsigned long size, const char *label) {
   return zero_filled(n, size, label, false);
}

// Below this a thread team costs more than the pages it would share.
static const unsigned long TEAM_ZEROED_BYTES = 16ul << 20;

void *CALLOC_ON_THREADS(unsigned long n, unsigned long size, int threads, const char *label) {
   unsigned long bytes = 0;
   if (__builtin_mul_overflow(n, size, &bytes) || bytes < TEAM_ZEROED_BYTES || threads <= 1 ||
       omp_in_parallel())
      return zero_filled(n, size, label, false);
   const int team = working_team(threads);
   if (team <= 1) return zero_filled(n, size, label, false);
   char *block = injected_failure() ? nullptr : static_cast<char *>(std::malloc(bytes));
   if (block == nullptr) {
      error_message("*** Calloc error name:%s, size:%ld\n", label, (long)bytes);
      EXIT(1);
   }
   track_zero_filled(block, bytes);
   advise_huge_pages(block, bytes);
#pragma omp parallel num_threads(team)
   {
      const unsigned long t = (unsigned long)omp_get_thread_num(),
                          T = (unsigned long)omp_get_num_threads();
      const unsigned long first = bytes / T * t, last = t + 1 == T ? bytes : bytes / T * (t + 1);
      memset(block + first, 0, last - first);
   }
   return block;
}

#ifdef ZENDREL_TEST_HOOKS
// The test build refuses the request ZENDREL_TEST_FAIL_IF_CALLOC names, as
// a machine short of memory would.
static bool refused_for_test(const char *label) {
   const char *name = getenv("ZENDREL_TEST_FAIL_IF_CALLOC");
   return name != nullptr && label != nullptr && strcmp(name, label) == 0;
}
#else
static bool refused_for_test(const char *) { return false; }
#endif

void *IF_CALLOC(unsigned long n, unsigned long size, const char *label) {
   if (refused_for_test(label)) return nullptr;
   return zero_filled(n, size, label, true);
}

void *REALLOC(void *p, unsigned long size, const char *label) {
   return resized(p, size, label, false);
}

void *IF_REALLOC(void *p, unsigned long size, const char *label) {
   return resized(p, size, label, true);
}

// Large blocks would each get a mapping of their own, unmapped when freed;
// from the heap they are reused, and a heap that is not trimmed keeps its
// pages for the next large block. One heap for every thread: what a team
// thread frees would otherwise stay in an arena of its own, out of reach
// of the calling thread's next large block, and raise the run's peak.
void keep_freed_memory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
   mallopt(M_MMAP_MAX, 0);
   mallopt(M_TRIM_THRESHOLD, INT_MAX);
   mallopt(M_ARENA_MAX, 1);
#endif
}

void give_back_free_memory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
   malloc_trim(0);
#endif
}

long used_region_bytes() {
   return (long)(maximum_ptr.load() - initial_ptr.load());
}

uintptr_t maximum_used_address() { return maximum_ptr.load(); }

void print_used_region(FILE *stream) {
   fputs("\n\n*************************************************************************************************\n",
         stream);
   fprintf(stream, "*                      Used region                      %15ld byte :                     *\n",
           used_region_bytes());
   fputs("*                                                                                               *\n",
         stream);
}

void fail_allocation_after(long n) { requests_before_failure.store(n < 0 ? -1 : n); }
