#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Where new scratch directories go, with a trailing "/"; set in a forked
// child to the parent's directory for it.
static std::string scratch_parent;

// The environment variable that hands a test program's scratch root to the
// programs it starts again (a death test re-executes the test program).
static const char scratch_root_variable[] = "ZENDREL_TEST_SCRATCH_ROOT";

static std::string temporary_directory() {
   const char *tmp = std::getenv("TMPDIR");
   return std::string(tmp && *tmp ? tmp : "/tmp") + "/";
}

// Every scratch directory of a test program lies in one root that the
// program makes at its start and removes at its end. A death test's child
// leaves through exit() or a signal, past every destructor, with the
// directories its test made (its fixture's included): they lie in the root
// too and go with it. Only the process that made the root removes it: a
// child forked without exec carries the record but not the ownership.
class ScratchRoot {
 public:
   ScratchRoot() {
      const char *inherited = std::getenv(scratch_root_variable);
      std::error_code ignored;
      if (inherited != nullptr && *inherited != '\0' &&
          std::filesystem::is_directory(inherited, ignored)) {
         path_ = inherited;
         return;
      }
      std::string pattern = temporary_directory() + "zendrel-tests-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
      path_ = pattern + "/";
      owner_ = getpid();
      setenv(scratch_root_variable, path_.c_str(), 1);
   }
   ~ScratchRoot() {
      if (owner_ != getpid()) return;
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
      unsetenv(scratch_root_variable);
   }
   ScratchRoot(const ScratchRoot &) = delete;
   ScratchRoot &operator=(const ScratchRoot &) = delete;
   const std::string &path() const { return path_; }

 private:
   std::string path_;
   pid_t       owner_ = -1;
};

static const ScratchRoot &scratch_root() {
   static const ScratchRoot root;
   return root;
}

void prepare_scratch_root() { scratch_root(); }

ScratchDirectory::ScratchDirectory() {
   std::string pattern =
       (scratch_parent.empty() ? scratch_root().path() : scratch_parent) + "zendrel-test-XXXXXX";
   if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
   path_ = pattern + "/";
}

ScratchDirectory::~ScratchDirectory() {
   std::error_code ignored;
   std::filesystem::remove_all(path_, ignored);
}

std::string read_whole_file(const std::string &path) {
   std::ifstream in(path, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

void write_whole_file(const std::string &path, const std::string &text) {
   std::ofstream out(path, std::ios::binary);
   out << text;
}

bool file_exists(const std::string &path) { return std::filesystem::exists(path); }

ChildResult run_in_child(const std::function<void()> &body) {
   ScratchDirectory captured;
   const std::string out = captured.file("stdout"), err = captured.file("stderr");
   fflush(stdout);
   fflush(stderr);
   const pid_t child = fork();
   if (child == 0) {
      scratch_parent = captured.path();
      // A stop ends the child through exit(): flush its streams and leave at
      // once. The parent's leak check, static destructors and the sanitizer's
      // global unregistering would otherwise cost a fifth of a second per
      // child and prove nothing about the code under test.
      on_exit([](int status, void *) {
         fflush(nullptr);
         _exit(status);
      }, nullptr);
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
      body();
      fflush(stdout);
      fflush(stderr);
      _exit(0);
   }
   int wait_status = 0;
   waitpid(child, &wait_status, 0);
   const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
   return {status, read_whole_file(out), read_whole_file(err)};
}
