// The shared run log: its line format, its file mode, links and special
// files at its path, and many runs appending at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "utility/files.h"
#include "utility/release.h"

// Runs open_files and close_files in child processes and judges them by what they leave on disk:
// the shared log, its mode, and the run's own check file. An environment variable set in the
// parent and inherited by the forked children points the log at a scratch directory. The log lines
// carry the user and release, so a helper rebuilds that text and compares. One test forks many
// children itself so that their appends overlap.
class RunLog : public ::testing::Test {
 protected:
   void SetUp() override {
      mkdir(log_dir.c_str(), 0755);
      mkdir(run_dir.c_str(), 0755);
      setenv("ZENDREL_TEST_RUN_LOG_DIR", log_dir.c_str(), 1);
   }
   void TearDown() override { unsetenv("ZENDREL_TEST_RUN_LOG_DIR"); }
   // One whole run of files in a child: open, close, status 0 expected.
   ChildResult run_once() {
      return run_in_child([&] {
         run_directory = run_dir.c_str();
         open_files();
         close_files();
      });
   }
   std::string log() const { return read_whole_file(log_path); }
   ScratchDirectory dir;
   // The paths are built from dir and from each other, so the members must stay declared in this
   // order.
   const std::string log_dir = dir.path() + "log/";
   const std::string run_dir = dir.path() + "run/";
   const std::string log_path = log_dir + "zdl.log";
};

static bool is_log_line(const std::string &line, const char *kind) {
   char user[256];
   getUsername(user, sizeof user);
   const std::string tail = std::string("[") + user + "][ZNDRL r" + exec_release.release_no + "." +
                            std::to_string(exec_release.build_no) + "  " +
                            exec_release.build_date + "]";
   const std::string head = std::string(kind) + "@";
   // The length is compared first, so the substr below cannot start before the line does. Of the
   // 24 characters after the head only the fourth is checked: for START@ that is index 9, which
   // must be a space.
   return line.size() == head.size() + 24 + tail.size() && line.rfind(head, 0) == 0 &&
          line.substr(line.size() - tail.size()) == tail && line[head.size() + 3] == ' ';
}

TEST_F(RunLog, AbsentLogIsCreatedForEveryUser) {
   const ChildResult child = run_in_child([&] {
      // Under this mask a plain create with 0666 would give 0600, so the 0666 expected below shows
      // the mode does not depend on the caller's umask.
      umask(077);
      run_directory = run_dir.c_str();
      open_files();
      close_files();
   });
   ASSERT_EQ(child.status, 0) << child.err;
   struct stat status;
   ASSERT_EQ(stat(log_path.c_str(), &status), 0);
   EXPECT_EQ(status.st_mode & 0777, 0666u);
   std::istringstream lines(log());
   std::string start, end, more;
   std::getline(lines, start);
   std::getline(lines, end);
   EXPECT_TRUE(is_log_line(start, "START")) << start;
   EXPECT_TRUE(is_log_line(end, "END")) << end;
   EXPECT_FALSE(std::getline(lines, more));
   EXPECT_EQ(read_whole_file(run_dir + "check"), "");
}

TEST_F(RunLog, ExistingLogKeepsItsModeAndGrows) {
   write_whole_file(log_path, "earlier line\n");
   chmod(log_path.c_str(), 0600);
   ASSERT_EQ(run_once().status, 0);
   struct stat status;
   ASSERT_EQ(stat(log_path.c_str(), &status), 0);
   EXPECT_EQ(status.st_mode & 0777, 0600u);
   const std::string text = log();
   EXPECT_EQ(text.rfind("earlier line\nSTART@", 0), 0u) << text;
   EXPECT_NE(text.find("\nEND@"), std::string::npos);
}

TEST_F(RunLog, RefusedPathsCostAWarningNotTheRun) {
   const std::string target = dir.path() + "target";
   write_whole_file(target, "precious\n");
   static const char *const kinds[] = {"symbolic link", "FIFO", "directory"};
   for (const char *kind : kinds) {
      SCOPED_TRACE(kind);
      // Which call succeeds depends on what the last round left, so neither result is checked; a
      // path still occupied makes the creation below fail.
      unlink(log_path.c_str());
      rmdir(log_path.c_str());
      int made = -1;
      // Comparing pointers works because kind is copied from the array itself.
      if (kind == kinds[0]) made = symlink(target.c_str(), log_path.c_str());
      if (kind == kinds[1]) made = mkfifo(log_path.c_str(), 0666);
      if (kind == kinds[2]) made = mkdir(log_path.c_str(), 0755);
      ASSERT_EQ(made, 0);
      const ChildResult child = run_once();   // a FIFO must not make it hang
      EXPECT_EQ(child.status, 0);
      const std::string warning =
          "*** warning *** error of opening zdl.log file in " + log_path + "!\n";
      // One run gives the warning twice. The rounds share run_dir, so the exact match also shows
      // that check starts afresh in each run.
      EXPECT_EQ(read_whole_file(run_dir + "check"), warning + warning);
   }
   EXPECT_EQ(read_whole_file(target), "precious\n");
}

TEST_F(RunLog, ConcurrentRunsLeaveWholeLines) {
   const int no_runs = 32;
   std::vector<pid_t> children;
   for (int k = 0; k < no_runs; k++) {
      const std::string own_dir = dir.path() + "run" + std::to_string(k) + "/";
      mkdir(own_dir.c_str(), 0755);
      const pid_t child = fork();
      if (child == 0) {
         if (!freopen("/dev/null", "w", stdout)) _exit(126);
         run_directory = strdup(own_dir.c_str());
         open_files();
         close_files();
         // _exit keeps the child from returning into the test or flushing output buffers inherited
         // from the parent.
         _exit(0);
      }
      children.push_back(child);
   }
   for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
   }
   std::istringstream lines(log());
   int starts = 0, ends = 0;
   // The order of lines is left open; two appends mixed into one line match neither kind and fail.
   for (std::string line; std::getline(lines, line);) {
      if (is_log_line(line, "START")) starts++;
      else if (is_log_line(line, "END")) ends++;
      else ADD_FAILURE() << "broken line: " << line;
   }
   EXPECT_EQ(starts, no_runs);
   EXPECT_EQ(ends, no_runs);
}
