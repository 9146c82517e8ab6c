// The solve's own opening of "system_matrices" while the matrix job's writer
// is still busy with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "main/transient.h"
#include "mesh/potentials_file.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/files.h"
#include "utility/processor_load.h"
#include "utility/write_behind.h"

namespace {

// "system_matrices" made a pipe in a scratch run directory, and a record
// of a million words whose first two are the row and entry counts, which
// the job's writer is to put into it behind the run.
class SystemMatricesOfTheSolve : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      set_run_threads(2);   // files are written behind from two threads on
      follow_processor_load = false;
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
   }
   void TearDown() override {
      no_unknowns = 0;
      set_run_threads(1);
      follow_processor_load = true;
      run_directory = "";
   }
   std::vector<int32_t> record_of(int rows, int entries) {
      std::vector<int32_t> record(1u << 20, 7);
      record[0] = rows;
      record[1] = entries;
      return record;
   }
   // The job's writing and close; the writer then waits for the pipe.
   void write_behind_the_job(const std::vector<int32_t> &record) {
      ffile_open(ffile_system_matrices, "w");
      write_behind(ffile_system_matrices);
      blocked_write(record.data(), sizeof(int32_t), record.size(), ffile_system_matrices);
      ffile_close(ffile_system_matrices);
   }
   ScratchDirectory  dir;
   const std::string path = dir.file("system_matrices");
};

// The file is a pipe, so its writer is busy until a reader drains it. The
// drain starts a while after the job's close; then the same bytes go into
// the pipe again for the solve's own reader. The solve must wait for the
// writer and read the file itself.
TEST_F(SystemMatricesOfTheSolve, TheSolveWaitsForTheWriterAndReadsTheFileItself) {
   const std::vector<int32_t> record = record_of(3, 11);
   const size_t bytes = record.size() * sizeof(int32_t);
   std::thread pipe([&] {
      const int in = open(path.c_str(), O_RDONLY);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::vector<char> chunk(1 << 16);
      while (read(in, chunk.data(), chunk.size()) > 0) {
      }
      close(in);
      // The bytes again once a reader opens the pipe; a solve that did not
      // open it never does, and the test fails, not hangs.
      int out = -1;
      for (int tries = 0; out < 0 && tries < 3000; tries++) {
         out = open(path.c_str(), O_WRONLY | O_NONBLOCK);
         if (out < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (out < 0) return;
      fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
      const char *from = reinterpret_cast<const char *>(record.data());
      for (size_t done = 0; done < bytes;) {
         const ssize_t n = write(out, from + done, bytes - done);
         if (n <= 0) break;
         done += (size_t)n;
      }
      close(out);
   });
   write_behind_the_job(record);
   EXPECT_EQ(open_system_matrices(), 11);
   EXPECT_EQ(no_unknowns, 3);
   EXPECT_GE(fileno(ffile_system_matrices->stream), 0);   // the pipe itself
   std::vector<int32_t> rest(record.size() - 2);
   EXPECT_GT(blocked_read(rest.data(), sizeof(int32_t), rest.size(), ffile_system_matrices), 0);
   EXPECT_EQ(rest, std::vector<int32_t>(record.begin() + 2, record.end()));
   ffile_close(ffile_system_matrices);
   pipe.join();
   wait_for_all_writers();
}

}   // namespace
