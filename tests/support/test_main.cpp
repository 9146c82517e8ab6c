// The unit tests' main. Death tests re-execute the test program, because the
// OpenMP runtime leaves threads behind that a plain fork would not carry.
#include <gtest/gtest.h>

#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <link.h>
#include <sys/mman.h>

#include <cstdint>

namespace {

// The leak check at exit reads every writable segment of every loaded
// object, some 15 MB (mostly the sanitizer runtimes' own zeroed tables), and
// page by page each first read is a fault that costs about as much as the
// rest of a small test. Mapping them in one call at the start costs a
// fraction; kernels without MADV_POPULATE_READ refuse it and nothing changes.
int map_writable_segments(struct dl_phdr_info *info, size_t, void *) {
   const uintptr_t page = 4096;
   for (int k = 0; k < info->dlpi_phnum; k++) {
      const ElfW(Phdr) &segment = info->dlpi_phdr[k];
      if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0) continue;
      const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
      const uintptr_t first = start & ~(page - 1);
      const uintptr_t end = (start + segment.p_memsz + page - 1) & ~(page - 1);
      madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_READ);
   }
   return 0;
}

}  // namespace
#endif

int main(int argc, char **argv) {
#if defined(__SANITIZE_ADDRESS__)
   dl_iterate_phdr(map_writable_segments, nullptr);
#endif
   ::testing::InitGoogleTest(&argc, argv);
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   prepare_scratch_root();
   return RUN_ALL_TESTS();
}
