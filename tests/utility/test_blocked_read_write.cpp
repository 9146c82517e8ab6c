// Raw binary transfer: piece results, clean ends, and the stops for cut files,
// stream errors and lost writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <numeric>
#include <thread>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/files.h"
#include "utility/processor_load.h"
#include "utility/write_behind.h"

class BlockedTransfer : public ::testing::Test {
 protected:
   void SetUp() override { run_directory = dir.path().c_str(); }
   void TearDown() override {
      ffile_free(&f);
      run_directory = "";
   }
   void write_bytes(size_t n) {
      f = ffile_create("data", BINARY_FILE);
      ffile_open(f, "w");
      std::vector<char> bytes(n, 'x');
      blocked_write(bytes.data(), 1, n, f);
      ffile_open(f, "r");
   }
   ScratchDirectory dir;
   _FFILE *f = nullptr;
};

TEST_F(BlockedTransfer, ReadResultIsTheLastPieceThenZeroAtTheEnd) {
   write_bytes(2500);
   std::vector<char> buffer(2500);
   EXPECT_EQ(blocked_read(buffer.data(), 1, 2500, f), 452);
   EXPECT_EQ(blocked_read(buffer.data(), 4, 1, f), 0);
   EXPECT_EQ(blocked_read(buffer.data(), 0, 10, f), -1);
   EXPECT_EQ(blocked_read(buffer.data(), 10, 0, f), -1);
}

TEST_F(BlockedTransfer, ZeroByteWriteTouchesNothing) {
   f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   blocked_write(nullptr, 0, 5, f);
   ffile_close(f);
   EXPECT_EQ(read_whole_file(dir.file("data")), "");
}

TEST_F(BlockedTransfer, AnyPieceSizesReadBackByteForByte) {
   std::vector<unsigned char> data(10000);
   for (size_t k = 0; k < data.size(); k++) data[k] = (unsigned char)(k * 131 + k / 7);
   static const size_t write_sizes[] = {1, 1023, 1024, 1025, 2900, 3000, 1027};
   static const size_t read_sizes[] = {3000, 7, 1024, 2049, 3920};
   f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   size_t at = 0;
   for (size_t n : write_sizes) {
      blocked_write(data.data() + at, 1, n, f);
      at += n;
   }
   ASSERT_EQ(at, data.size());
   ffile_open(f, "r");
   std::vector<unsigned char> back(data.size());
   at = 0;
   for (size_t n : read_sizes) {
      EXPECT_GT(blocked_read(back.data() + at, 1, n, f), 0);
      at += n;
   }
   ASSERT_EQ(at, data.size());
   EXPECT_EQ(back, data);
}

// Checked reads of a few bytes come from the stream's buffer where it holds
// them: pieces of every size across the buffer's refills, a seek and a
// write between reads, give the file's bytes in order and the position
// after them; a read past the end stops as cut short.
TEST_F(BlockedTransfer, CheckedReadsOfAnySizeFollowTheFileAcrossRefillsAndSeeks) {
   std::vector<unsigned char> data(3 * BUFSIZ + 777);
   for (size_t k = 0; k < data.size(); k++) data[k] = (unsigned char)(k * 29 + k / 5);
   f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   blocked_write(data.data(), 1, data.size(), f);
   ffile_open(f, "r+");
   std::vector<unsigned char> got;
   for (size_t piece = 1, at = 0; at < data.size(); piece = piece % 13 + 1) {
      if (at == 2 * BUFSIZ + 5) {   // a seek back and forth between reads
         blocked_fseek(f, 0, SEEK_SET);
         blocked_fseek(f, (unsigned long)at, SEEK_SET);
      }
      const size_t n = std::min(piece, data.size() - at);
      unsigned char bytes[16];
      read_checked(bytes, 1, n, f, "piece");
      got.insert(got.end(), bytes, bytes + n);
      at += n;
      ASSERT_EQ(ftell(f->stream), (long)at);
   }
   EXPECT_EQ(got, data);
   // A write at the start, then reads after positioning: the new bytes.
   blocked_fseek(f, 0, SEEK_SET);
   const unsigned char written[3] = {1, 2, 3};
   blocked_write(written, 1, 3, f);
   blocked_fseek(f, 0, SEEK_SET);
   unsigned char back[4];
   read_checked(back, 1, 4, f, "piece");
   EXPECT_EQ(std::vector<unsigned char>(back, back + 4),
             (std::vector<unsigned char>{1, 2, 3, data[3]}));
   blocked_fseek(f, (unsigned long)data.size() - 2, SEEK_SET);
   const ChildResult r = run_in_child([&] { read_checked(back, 1, 4, f, "last piece"); });
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("last piece cut short"), std::string::npos) << r.err;
}

TEST_F(BlockedTransfer, SeekSkipsForwardFromHere) {
   std::vector<int> values(100);
   std::iota(values.begin(), values.end(), 0);
   f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   blocked_write(values.data(), sizeof(int), values.size(), f);
   ffile_open(f, "r");
   int value = -1;
   blocked_read(&value, sizeof value, 1, f);
   EXPECT_EQ(blocked_fseek(f, 10 * sizeof(int), SEEK_CUR), 0);
   blocked_read(&value, sizeof value, 1, f);
   EXPECT_EQ(value, 11);
   blocked_rewind(f);
   blocked_read(&value, sizeof value, 1, f);
   EXPECT_EQ(value, 0);
}

TEST_F(BlockedTransfer, PartlyPresentRequestStopsWithReadError) {
   static const struct {
      size_t stored, first_read, second_read;
   } cases[] = {{3000, 2048, 2048}, {6, 4, 4}, {100, 0, 200}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.stored);
      const ChildResult child = run_in_child([&] {
         write_bytes(c.stored);
         std::vector<char> buffer(4096);
         if (c.first_read) blocked_read(buffer.data(), 1, c.first_read, f);
         blocked_read(buffer.data(), 1, c.second_read, f);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, "****  file data read error **** \nexception error occured!! no.= 1\n");
   }
}

TEST_F(BlockedTransfer, StreamErrorStopsWithReadError) {
   const ChildResult child = run_in_child([&] {
      f = ffile_create("data", BINARY_FILE);
      ffile_open(f, "w");
      char byte;
      blocked_read(&byte, 1, 1, f);   // a stream open for writing cannot be read
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.rfind("****  file data read error **** \n", 0), 0u) << child.err;
}

TEST(BlockedWrite, LostWritesOnAFullDeviceStop) {
   // One write too large for the stream buffer fails in fwrite; a small one
   // only fails when the buffer is flushed at close.
   for (size_t n : {size_t(100000), size_t(10)}) {
      SCOPED_TRACE(n);
      const ChildResult child = run_in_child([n] {
         run_directory = "/dev/";
         _FFILE *full = ffile_create("full", BINARY_FILE);
         ffile_open(full, "w");
         std::vector<char> bytes(n, 'x');
         blocked_write(bytes.data(), 1, n, full);
         ffile_close(full);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, "****  file full write error **** \nexception error occured!! no.= 1\n");
   }
}

// A file written behind the run: the run's threads set to 2 and the team
// fixed, so the writer is made whatever the machine's load.
class WrittenBehind : public BlockedTransfer {
 protected:
   void SetUp() override {
      BlockedTransfer::SetUp();
      set_run_threads(2);
      follow_processor_load = false;
   }
   void TearDown() override {
      BlockedTransfer::TearDown();
      set_run_threads(1);
      follow_processor_load = true;
   }
   // The file, closed and opened again, holds `expected` and nothing more.
   void expect_file_holds(const std::string &expected) {
      ffile_close(f);
      ffile_open(f, "r");
      std::string back(expected.size(), '\0');
      EXPECT_GT(blocked_read(back.data(), 1, back.size(), f), 0);
      EXPECT_EQ(blocked_read(back.data(), 1, 1, f), 0);
      EXPECT_TRUE(back == expected);
   }
};

TEST_F(WrittenBehind, SmallAndLargeWritesArriveInOrderBeforeTheFileIsOpenedAgain) {
   // Pieces below, at and far above the writer's piece size, one beyond
   // what its queue holds, and runs of small ones that gather into a piece.
   std::vector<unsigned char> data(64u << 20);
   for (size_t k = 0; k < data.size(); k++) data[k] = (unsigned char)(k * 131 + k / 4099);
   std::vector<size_t> sizes = {3, 1000, 4u << 20, 17, (4u << 20) - 1, 9u << 20, (37u << 20) + 5};
   for (int k = 0; k < 3000; k++) sizes.push_back(700);
   f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   write_behind(f);
   ASSERT_TRUE(writes_behind(f));
   size_t at = 0;
   for (size_t n : sizes) {
      blocked_write(data.data() + at, 1, n, f);
      at += n;
   }
   data.resize(at);
   ffile_close(f);
   EXPECT_FALSE(writes_behind(f));
   ffile_open(f, "r");
   std::vector<unsigned char> back(at);
   EXPECT_GT(blocked_read(back.data(), 1, at, f), 0);
   EXPECT_EQ(blocked_read(back.data(), 1, 1, f), 0);   // nothing after the last write
   EXPECT_TRUE(back == data);
}

// Buffers handed over whole keep their place among the writes around
// them, gathered small ones included, and come back empty to be filled
// again.
TEST_F(WrittenBehind, HandedBuffersKeepTheirPlaceAmongTheWrites) {
   f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   write_behind(f);
   ASSERT_TRUE(writes_behind(f));
   std::string expected;
   std::vector<char> buffer;
   for (int k = 0; k < 200; k++) {
      const std::string small = "w" + std::to_string(k);
      blocked_write(small.data(), 1, small.size(), f);
      expected += small;
      buffer.assign((size_t)(k * 997 % 70000 + 1), (char)('a' + k % 26));
      expected.append(buffer.begin(), buffer.end());
      hand_behind(f, &buffer);
      EXPECT_TRUE(buffer.empty()) << k;
   }
   expect_file_holds(expected);
}

// A queue held to its least (one piece) makes the caller wait for the
// writer, far more often than the bytes it hands: every byte still
// arrives, in order, and the close waits for the last.
TEST_F(WrittenBehind, AHeldQueueTakesEveryByteInOrder) {
   f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   write_behind(f);
   ASSERT_TRUE(writes_behind(f));
   hold_queue_behind(f, 1);
   std::string expected;
   std::vector<char> buffer;
   for (int k = 0; k < 48; k++) {
      buffer.assign((size_t)(1 << 20) + (size_t)k, (char)('a' + k % 26));
      buffer[(size_t)k] = '#';
      expected.append(buffer.begin(), buffer.end());
      hand_behind(f, &buffer);
   }
   expect_file_holds(expected);
}

TEST_F(WrittenBehind, AFileWrittenOverItsOldBytesHoldsTheNewOnesOnly) {
   // Shorter and longer than before, by the caller and by a writer, and the
   // same file opened over twice in a row; the file keeps its inode.
   struct Case {
      size_t old_bytes, new_bytes;
      bool   behind;
   };
   const Case cases[] = {{5u << 20, 1000, false}, {5u << 20, 1000, true}, {1000, 9u << 20, false},
                         {1000, 9u << 20, true},  {0, 3000, true}};
   for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.old_bytes << " -> " << c.new_bytes << " behind " << c.behind);
      ffile_free(&f);
      f = ffile_create("data", BINARY_FILE);
      std::vector<unsigned char> old(c.old_bytes, 0xee), fresh(c.new_bytes);
      for (size_t k = 0; k < fresh.size(); k++) fresh[k] = (unsigned char)(k * 29 + k / 251);
      ffile_open(f, "w");
      blocked_write(old.data(), 1, old.size(), f);
      ffile_close(f);
      struct stat before, after;
      ASSERT_EQ(stat(dir.file("data").c_str(), &before), 0);
      for (int pass = 0; pass < 2; pass++) {
         ffile_open_over(f);
         if (c.behind) write_behind(f);
         EXPECT_EQ(writes_behind(f), c.behind);
         blocked_write(fresh.data(), 1, fresh.size(), f);
         ffile_close(f);
      }
      ffile_open(f, "r");   // waits for the writer
      ffile_close(f);
      ASSERT_EQ(stat(dir.file("data").c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      const std::string back = read_whole_file(dir.file("data"));
      EXPECT_TRUE(back == std::string(fresh.begin(), fresh.end()));
   }
}

TEST_F(WrittenBehind, AMissingFileOrAPipeIsOpenedAsANewFile) {
   f = ffile_create("data", BINARY_FILE);
   fputs("first", ffile_open_over(f));
   ffile_close(f);
   EXPECT_EQ(read_whole_file(dir.file("data")), "first");

   // A pipe is not cut (a reader drains it); its bytes arrive in order.
   _FFILE *pipe = ffile_create("pipe", BINARY_FILE);
   ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
   std::string drained;
   std::thread reader([&] { drained = read_whole_file(dir.file("pipe")); });
   fputs("through a pipe", ffile_open_over(pipe));
   ffile_close(pipe);
   reader.join();
   ffile_free(&pipe);
   EXPECT_EQ(drained, "through a pipe");
}

TEST_F(WrittenBehind, OneThreadOrAReadingFileKeepsItsWritesOnTheCaller) {
   f = ffile_create("data", BINARY_FILE);
   set_run_threads(1);
   ffile_open(f, "w");
   write_behind(f);
   EXPECT_FALSE(writes_behind(f));
   set_run_threads(2);
   ffile_open(f, "r");
   write_behind(f);
   EXPECT_FALSE(writes_behind(f));
}

TEST_F(WrittenBehind, ALostWriteStopsTheRunWhenItsWriterIsAwaited) {
   // At the next open of the file, and at the end of the run for a file no
   // one opens again.
   for (const bool opened_again : {true, false}) {
      SCOPED_TRACE(opened_again);
      const ChildResult child = run_in_child([opened_again] {
         run_directory = "/dev/";
         _FFILE *full = ffile_create("full", BINARY_FILE);
         ffile_open(full, "w");
         write_behind(full);
         std::vector<char> bytes(5u << 20, 'x');
         blocked_write(bytes.data(), 1, bytes.size(), full);
         ffile_close(full);
         if (opened_again) ffile_open(full, "r");
         else wait_for_all_writers();
         _exit(0);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, "****  file full write error **** \nexception error occured!! no.= 1\n");
   }
}

TEST_F(WrittenBehind, LargeReadsOnThreadsGoOnFromTheStreamsPositionAndKeepItsEnds) {
   // 40 MiB behind a 3-byte head: the large read starts inside the stream's
   // buffer, the next small read goes on after it, and a large read past the
   // end is the stream's own partial read.
   std::vector<unsigned char> data((40u << 20) + 3);
   for (size_t k = 0; k < data.size(); k++) data[k] = (unsigned char)(k * 7 + k / 65537);
   f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   blocked_write(data.data(), 1, data.size(), f);
   ffile_open(f, "r");
   std::vector<unsigned char> back(data.size());
   ASSERT_GT(blocked_read(back.data(), 1, 3, f), 0);
   ASSERT_GT(blocked_read(back.data() + 3, 1, 20u << 20, f), 0);
   const size_t at = 3 + (20u << 20);
   EXPECT_EQ(read_bytes(back.data() + at, 1000, f->stream), 1000u);
   EXPECT_EQ(read_bytes(back.data() + at + 1000, 32u << 20, f->stream), data.size() - at - 1000);
   EXPECT_TRUE(back == data);
}

