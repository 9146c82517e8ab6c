// The allocation-log reader: peak live bytes, duplicate addresses ignored,
// frees of unknown addresses ignored.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/files.h"

// These tests check the peak of live bytes that count_alloc gets from a log, and the address list
// behind such bookkeeping. The helper writes a log in a child process, with run_directory set
// before the file is opened there, and hands back the printed peak as text. The list test calls
// the list functions directly, with CreateList first.
static std::string peak_of_log(const std::string &log) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      open_alloc_file();
      fputs(log.c_str(), file_alloc_out);
      printf("%ld", count_alloc());
   });
   EXPECT_EQ(child.status, 0) << child.err;
   return child.out;
}

TEST(CountAlloc, NoLogGivesZero) {
   const ChildResult child = run_in_child([] { printf("%ld", count_alloc()); });
   EXPECT_EQ(child.out, "0");
}

TEST(CountAlloc, PeakOfLiveBytes) {
   static const struct {
      const char *log;
      const char *peak;
   } cases[] = {
      {"A 1000 100\nA 2000 50\nF 1000\nA 3000 10\n", "150"},
      {"A 1000 100\nA 1000 70\nA 2000 50\nF 1000\nA 3000 10\n", "150"},   // a listed address
      {"A 1000 100\nF 5000\nF 1000\nA 3000 10\nA 4000 20\n", "100"},      // an unknown free
      {"# comment\nA 10 5\nX 1 2\nA 20 5\n", "10"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.log);
      EXPECT_EQ(peak_of_log(c.log), c.peak);
   }
}

TEST(CountAlloc, ListKeepsAscendingUniqueAddresses) {
   CreateList();
   const Node a = {3000, 10, nullptr}, b = {1000, 100, nullptr}, c = {1000, 5, nullptr};
   EXPECT_EQ(AddNodeAscend(&a), 1);
   EXPECT_EQ(AddNodeAscend(&b), 1);
   // Address 1000 is already listed, yet the call still returns 1. That nothing was added shows
   // below, where a second delete of 1000 finds no node.
   EXPECT_EQ(AddNodeAscend(&c), 1);
   EXPECT_EQ(DeleteNode(&b), 1);
   EXPECT_EQ(DeleteNode(&b), 0);
   EXPECT_EQ(DeleteNode(&a), 1);
   EXPECT_LT(NodeCmp(&b, &a), 0);
}
