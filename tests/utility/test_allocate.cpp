// Labelled allocation: null for zero counts, the stop message of a failed
// request, the fault hook, the used region under OpenMP threads, and blocks
// zeroed by a thread team, and pages given back while the block stays.
#include <gtest/gtest.h>
#include <omp.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/files.h"
#include "utility/processor_load.h"

TEST(Allocate, ZeroCountGivesNullSilentlyAndTracksNothing) {
   const uintptr_t before = maximum_used_address();
   const ChildResult child = run_in_child([] {
      if (CALLOC(0, 8, "zero") || int_allocate(0, "zero") || real_allocate(0, "zero") ||
          IF_CALLOC(0, 8, "zero"))
         _exit(3);
   });
   EXPECT_EQ(child.status, 0);
   EXPECT_EQ(child.err, "");
   EXPECT_EQ(CALLOC(0, 8, "zero"), nullptr);
   EXPECT_EQ(maximum_used_address(), before);
}

TEST(Allocate, BlocksAreZeroFilled) {
   double *values = real_allocate(1000, "values");
   int *counts = int_allocate(1000, "counts");
   EXPECT_TRUE(std::all_of(values, values + 1000, [](double v) { return v == 0.0; }));
   EXPECT_TRUE(std::all_of(counts, counts + 1000, [](int v) { return v == 0; }));
   FREE(&values, "values");
   FREE(&counts, "counts");
}

TEST(Allocate, FreeNullsThePointerAndAcceptsNull) {
   int *block = int_allocate(4, "block");
   ASSERT_NE(block, nullptr);
   FREE(&block, "block");
   EXPECT_EQ(block, nullptr);
   FREE(&block, "block");
   EXPECT_EQ(block, nullptr);
}

TEST(Allocate, FailedRequestStopsWithLabelAndByteCount) {
   // 2^58 doubles cannot be had; the message counts bytes, not doubles.
   const unsigned long n = 1UL << 58;
   const ChildResult child = run_in_child([=] { real_allocate(n, "sparse_matrix->D"); });
   EXPECT_EQ(child.status, 1);
   // The sanitizer of the test build may add a warning line of its own.
   const std::string message = "*** Calloc error name:sparse_matrix->D, size:" +
                               std::to_string(8 * n) + "\nexception error occured!! no.= 1\n";
   EXPECT_NE(child.err.find(message), std::string::npos) << child.err;
   EXPECT_EQ(child.out, "job is finished\n");
}

TEST(Allocate, FaultHookFailsTheRequestAfterN) {
   const ChildResult child = run_in_child([] {
      fail_allocation_after(2);
      CALLOC(1, 16, "first");
      int_allocate(3, "second");
      CALLOC(5, 16, "nodes");
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.rfind("*** Calloc error name:nodes, size:80\n", 0), 0u) << child.err;
}

TEST(Allocate, IfFormsReturnNullAndPrintNothing) {
   const ChildResult child = run_in_child([] {
      fail_allocation_after(0);
      if (IF_CALLOC(4, 4, "optional") != nullptr) _exit(3);
      int *kept = int_allocate(4, "kept");
      kept[0] = 7;
      fail_allocation_after(0);
      if (IF_REALLOC(kept, 1000, "optional") != nullptr || kept[0] != 7) _exit(4);
   });
   EXPECT_EQ(child.status, 0);
   EXPECT_EQ(child.err, "");
}

TEST(Allocate, ReallocToZeroNeverPrints) {
   const ChildResult child = run_in_child([] {
      void *block = CALLOC(4, 4, "block");
      fail_allocation_after(0);   // even an injected failure is no failure at size 0
      REALLOC(block, 0, "block");
   });
   EXPECT_EQ(child.status, 0);
   EXPECT_EQ(child.err, "");
}

TEST(Allocate, FailedReallocStopsWithItsMessage) {
   const ChildResult child = run_in_child([] {
      void *block = CALLOC(4, 4, "block");
      fail_allocation_after(0);
      REALLOC(block, 4096, "table->x");
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, "*** Realloc error name:table->x, size:4096\n"
                        "exception error occured!! no.= 1\n");
}

TEST(Allocate, UsedRegionIsATrueMaximumUnderThreads) {
   const int no_blocks = 4000;
   std::vector<void *> blocks(no_blocks);
   std::vector<uintptr_t> ends(no_blocks);
   const uintptr_t before = maximum_used_address();
#pragma omp parallel for num_threads(4) schedule(dynamic, 7)
   for (int k = 0; k < no_blocks; k++) {
      const unsigned long bytes = 16 + 64 * (unsigned long)(k % 97);
      blocks[k] = CALLOC(1, bytes, "block");
      ends[k] = reinterpret_cast<uintptr_t>(blocks[k]) + bytes;
   }
   const uintptr_t expected = std::max(before, *std::max_element(ends.begin(), ends.end()));
   EXPECT_EQ(maximum_used_address(), expected);
   EXPECT_GT(used_region_bytes(), 0);
   for (void *&block : blocks) FREE(&block, "block");
}

TEST(Allocate, PrintUsedRegionWritesTheFramedLines) {
   ScratchDirectory dir;
   FILE *stream = fopen(dir.file("region").c_str(), "w");
   print_used_region(stream);
   fclose(stream);
   const std::string text = read_whole_file(dir.file("region"));
   EXPECT_EQ(text.rfind("\n\n*****", 0), 0u);
   EXPECT_NE(text.find("*                      Used region                      "), std::string::npos);
   EXPECT_NE(text.find(" byte :                     *\n*      "), std::string::npos);
}

// Present when the sanitizer's runtime (and its allocator) is linked in;
// the tests themselves are built without it.
extern "C" int __asan_address_is_poisoned(void const volatile *address) __attribute__((weak));

// A large block asked for again after it was freed comes from the pages
// the process already holds, zero-filled, without a fault per page. In a
// child: the setting lasts for the process.
TEST(Allocate, FreedLargeBlocksAreReusedZeroFilledWithoutFaults) {
#if !defined(__GLIBC__)
   GTEST_SKIP() << "the C library's allocator only";
#else
   if (&__asan_address_is_poisoned != nullptr)
      GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
   const ChildResult child = run_in_child([] {
      keep_freed_memory();
      const unsigned long n = 8ul << 20;   // 64 MiB of doubles
      double *block = real_allocate(n, "block");
      std::fill(block, block + n, 1.0);
      FREE(&block, "block");
      rusage before, after;
      getrusage(RUSAGE_SELF, &before);
      block = real_allocate(n, "block");
      const bool zero = std::all_of(block, block + n, [](double v) { return v == 0.0; });
      getrusage(RUSAGE_SELF, &after);
      FREE(&block, "block");
      // A fresh mapping would fault 16384 times (4 KiB pages) or 32 (huge ones)
      // and, being fresh, need no clearing; a handful of faults is the heap.
      if (!zero) _exit(3);
      if (after.ru_minflt - before.ru_minflt > 8) _exit(4);
   });
   EXPECT_EQ(child.status, 0);
#endif
}

// What a team thread frees serves the calling thread's next large request:
// the threads share one heap. In a new process, where no thread has had
// an arena yet (a forked child inherits the parent's threads' arenas).
static int one_heap_probe() {
   keep_freed_memory();
   const size_t bytes = 3ul << 20;
   char *freed_there = nullptr;
   std::thread helper([&] {
      freed_there = static_cast<char *>(malloc(bytes));
      memset(freed_there, 1, bytes);
      free(freed_there);
   });
   helper.join();
   char *here = static_cast<char *>(malloc(bytes));
   // The helper's own small first blocks may sit just before its block.
   const bool reused = here <= freed_there && freed_there - here < (64 << 10);
   free(here);
   return reused ? 0 : 3;
}

TEST(Allocate, ABlockAnotherThreadFreedServesTheNextRequest) {
#if !defined(__GLIBC__)
   GTEST_SKIP() << "the C library's allocator only";
#else
   if (&__asan_address_is_poisoned != nullptr)
      GTEST_SKIP() << "the sanitizer's allocator keeps its own heaps";
   if (getenv("ZENDREL_ONE_HEAP_PROBE") != nullptr) _exit(one_heap_probe());
   const ChildResult child = run_in_child([] {
      setenv("ZENDREL_ONE_HEAP_PROBE", "1", 1);
      execl("/proc/self/exe", "test_utility",
            "--gtest_filter=Allocate.ABlockAnotherThreadFreedServesTheNextRequest", nullptr);
      _exit(127);
   });
   EXPECT_EQ(child.status, 0) << child.err;
#endif
}

// A block zeroed by a team reads as zeros to its last byte, also where the
// heap hands back memory that held other data, and is tracked as the
// others are; small requests and one thread take the plain path. In the
// test's own process: a forked child cannot start a team once the parent
// has had one.
TEST(Allocate, BlocksZeroedOnThreadsAreZeroToTheirEnd) {
   keep_freed_memory();
   const bool followed = follow_processor_load;
   follow_processor_load = false;
   const unsigned long n = (20ul << 20) + 7;   // bytes, not a multiple of the team
   for (int threads : {1, 3, 4}) {
      char *dirty = static_cast<char *>(CALLOC(n, 1, "dirty"));
      memset(dirty, 0x5a, n);
      FREE(&dirty, "dirty");
      char *block = static_cast<char *>(CALLOC_ON_THREADS(n, 1, threads, "block"));
      EXPECT_GE(maximum_used_address(), reinterpret_cast<uintptr_t>(block) + n) << threads;
      EXPECT_TRUE(std::all_of(block, block + n, [](char c) { return c == 0; })) << threads;
      FREE(&block, "block");
   }
   int *small = static_cast<int *>(CALLOC_ON_THREADS(5, sizeof(int), 4, "small"));
   EXPECT_TRUE(std::all_of(small, small + 5, [](int v) { return v == 0; }));
   FREE(&small, "small");
   follow_processor_load = followed;
}

// The whole 2 MiB pages inside a block go back: they are no longer
// resident and read as zeros, while the bytes before the first boundary
// and after the last keep their values, and the block takes writes again.
TEST(Allocate, GivenBackPagesReadAsZerosAndTheEndsKeepTheirBytes) {
   const uintptr_t huge = 2ul << 20;
   const unsigned long n = 5 * huge + 12345;
   unsigned char *block = static_cast<unsigned char *>(CALLOC(n, 1, "given back"));
   memset(block, 0x5a, n);
   give_back_pages(block, n);
   const uintptr_t address = reinterpret_cast<uintptr_t>(block);
   const size_t first = ((address + huge - 1) & ~(huge - 1)) - address;
   const size_t end = ((address + n) & ~(huge - 1)) - address;
   ASSERT_LT(first, end);
   EXPECT_TRUE(std::all_of(block, block + first, [](unsigned char c) { return c == 0x5a; }));
   EXPECT_TRUE(std::all_of(block + end, block + n, [](unsigned char c) { return c == 0x5a; }));
   std::vector<unsigned char> resident((end - first) / (size_t)sysconf(_SC_PAGESIZE));
   ASSERT_EQ(mincore(block + first, end - first, resident.data()), 0);
   EXPECT_TRUE(std::none_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
   EXPECT_TRUE(std::all_of(block + first, block + end, [](unsigned char c) { return c == 0; }));
   memset(block, 0x33, n);
   EXPECT_TRUE(std::all_of(block, block + n, [](unsigned char c) { return c == 0x33; }));
   give_back_pages(nullptr, n);   // nothing to give
   give_back_pages(block + 1, huge);   // from an odd address no whole page lies inside
   EXPECT_TRUE(std::all_of(block, block + n, [](unsigned char c) { return c == 0x33; }));
   FREE(&block, "given back");
}
