// support/test_support.h
// What every unit test may use: a scratch directory that removes itself, and
// file helpers for comparing what the system wrote.
#ifndef ZENDREL_TESTS_SUPPORT_H
#define ZENDREL_TESTS_SUPPORT_H

#include <functional>
#include <string>

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
// One made inside run_in_child's child lies in the parent's own scratch
// directory: the child may stop through exit() or a signal, past every
// destructor, and the parent still removes it. All of a test program's
// scratch directories lie in one root of its own, which the program removes
// when it ends: a death test's child, which ends past every destructor,
// leaves nothing behind either.
class ScratchDirectory {
 public:
   ScratchDirectory();
   ~ScratchDirectory();
   ScratchDirectory(const ScratchDirectory &) = delete;
   ScratchDirectory &operator=(const ScratchDirectory &) = delete;
   // The directory with a trailing "/", ready to be the run directory.
   const std::string &path() const { return path_; }
   std::string file(const std::string &name) const { return path_ + name; }

 private:
   std::string path_;
};

// Runs body in a forked child with its standard output and error captured.
// A body that returns ends the child with status 0; one that stops the run
// ends it with the run's own status.
struct ChildResult {
   int         status;   // exit status, or 128 + signal number
   std::string out;
   std::string err;
};
ChildResult run_in_child(const std::function<void()> &body);

// Makes the test program's scratch root now (the unit tests' main does,
// before any test runs, so that a death test's child finds it made).
void prepare_scratch_root();

std::string read_whole_file(const std::string &path);
void        write_whole_file(const std::string &path, const std::string &text);
bool        file_exists(const std::string &path);

#endif
