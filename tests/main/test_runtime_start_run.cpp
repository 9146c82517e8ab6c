// The program chooses how idle threads wait before the OpenMP runtime
// starts: the runtime's own report of its settings (OMP_DISPLAY_ENV, printed
// when it loads, before any parallel region) shows the choice in force, and
// a user's setting is kept. The heap's pages are settled in the same fresh
// start: a program started again shows two reports, one that the user
// settled wholly one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

const std::string display_begin = "OPENMP DISPLAY ENVIRONMENT BEGIN";

// The value the runtime reports for a setting, in its last report: the one
// of the process that ran the job.
std::string reported(const std::string &err, const std::string &name) {
   const size_t last = err.rfind(display_begin);
   if (last == std::string::npos) return "no report";
   const size_t at = err.find("  " + name + " = '", last);
   if (at == std::string::npos) return "not reported";
   const size_t start = at + name.size() + 6;
   return err.substr(start, err.find('\'', start) - start);
}

int count_of(const std::string &text, const std::string &what) {
   int n = 0;
   for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
   return n;
}

}   // namespace

TEST(RuntimeStart, ChosenBeforeTheLibrariesLoad) {
   static const struct {
      const char *environment;   // what the user set; the rest is unset
      const char *policy, *spin_count;
      int         no_starts;
   } cases[] = {
      {"", "PASSIVE", "0", 2},
      {"OMP_WAIT_POLICY= GOMP_SPINCOUNT=", "PASSIVE", "0", 2},   // empty is no choice
      {"OMP_WAIT_POLICY=active", "ACTIVE", "30000000000", 2},
      {"GOMP_SPINCOUNT=1234", "PASSIVE", "1234", 2},
      {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0", "PASSIVE", "0", 2},
      {"OMP_WAIT_POLICY=active GLIBC_TUNABLES=glibc.malloc.hugetlb=0", "ACTIVE", "30000000000", 1},
      {"GOMP_SPINCOUNT=1234 GLIBC_TUNABLES=glibc.malloc.hugetlb=1", "PASSIVE", "1234", 1},
   };
   const std::string input = std::string(ZENDREL_FIXTURE_DIR) +
                             "/../cases/block_mesh_pre_processing/work/run/input";
   for (const auto &c : cases) {
      SCOPED_TRACE(c.environment);
      ScratchDirectory dir;
      write_whole_file(dir.path() + "input", read_whole_file(input));
      const std::string command = std::string("env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT -u GLIBC_TUNABLES ") +
                                  "-u ZENDREL_THREAD_WAIT_CHOSEN OMP_DISPLAY_ENV=VERBOSE " +
                                  c.environment + " " + ZENDREL_PROGRAM + " -d " + dir.path() +
                                  " > " + dir.path() + "out 2> " + dir.path() + "err";
      EXPECT_EQ(std::system(command.c_str()), 0);
      const std::string err = read_whole_file(dir.path() + "err");
      EXPECT_EQ(read_whole_file(dir.path() + "out"), "job is finished\n");
      EXPECT_EQ(reported(err, "OMP_WAIT_POLICY"), c.policy) << err;
      EXPECT_EQ(reported(err, "GOMP_SPINCOUNT"), c.spin_count) << err;
      EXPECT_EQ(count_of(err, display_begin), c.no_starts);
   }
}
